/*
 * Adds a counted reference to audio data, which several instances may share, to the spatial level.
 * Searches, data updates and grafts run the CSpatial step first and then go on to the audio data.
 * A failed CSpatial step ends an update or graft before the audio data is touched.
 */
#include "ZTAudioInstance.h"

#include <new>

namespace ZT {

// The copy shares the source's audio data instead of duplicating the samples.
CAudioInstance::CAudioInstance(const CAudioInstance& other)
    : CSpatial(other),
      m_nID(other.m_nID),
      m_fStart(other.m_fStart),
      m_fHeadTrim(0.0f),
      m_fTailTrim(other.m_fTailTrim),
      m_fFadeIn(other.m_fFadeIn),
      m_fFadeOut(other.m_fFadeOut),
      m_fParamA(other.m_fParamA),
      m_fVolume(other.m_fVolume),
      m_fParamB(other.m_fParamB),
      m_pAudioData(other.m_pAudioData)
{}

CAudioInstance::~CAudioInstance() { m_pAudioData.Reset(); }

Result CAudioInstance::Factory(CPointer<CBase>& out)
{
    CAudioInstance* instance = new (std::nothrow) CAudioInstance();
    // Assigned on failure too, so the caller then finds null here and not an earlier object.
    out = instance;
    return instance ? ZT_OK : ZT_E_OUTOFMEMORY;
}

CBase* CAudioInstance::GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    if (CBase* found = CSpatial::GetObjectByNameRtti(name, type, kindOf)) return found;
    return SearchHeld(this, m_pAudioData.Get(), name, type, kindOf);
}

void CAudioInstance::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                             bool kindOf) const
{
    CSpatial::GetAllObjectsByNameRtti(found, name, type, kindOf);
    SearchAllHeld(this, m_pAudioData.Get(), found, name, type, kindOf);
}

const CRtti* CAudioInstance::GetRtti() const noexcept { return &g_CAudioInstanceRtti; }

CVersion CAudioInstance::Version() const noexcept { return CVersion(2, 2); }

uint32_t CAudioInstance::GetMemoryUsed() const { return 272; }

Result CAudioInstance::UpdateWorldData(float time)
{
    const Result r = CSpatial::UpdateWorldData(time);
    if (r.IsFailed()) return r;
    if (m_pAudioData) {
        // Instances sharing this data may be updated at the same time by different tasks; the lock
        // makes their calls into it take turns.
        std::lock_guard<std::mutex> hold(StepLockOf(m_pAudioData.Get()));
        m_pAudioData->UpdateWorldData(time);
    }
    return ZT_OK;
}

Result CAudioInstance::GraftTo(CTirak* target)
{
    const Result r = CSpatial::GraftTo(target);
    // Without audio data the CSpatial result is returned as it is; otherwise the audio data's
    // result takes its place.
    if (r.IsFailed() || !m_pAudioData) return r;
    return m_pAudioData->GraftTo(target);
}

Result CAudioInstance::GraftToByMap(std::map<CBase*, CBase*>& copies)
{
    const Result r = CSpatial::GraftToByMap(copies);
    if (r.IsFailed() || !m_pAudioData) return r;
    return m_pAudioData->GraftToByMap(copies);
}

// CSpatial declares this step pure yet gives it a body, so a concrete class must override it and
// call that body by name.
Result CAudioInstance::CollectRtsUpdateObjs(std::vector<CSpatial*>& list)
{
    return CSpatial::CollectRtsUpdateObjs(list);
}

Result CAudioInstance::GetDepth(float time, int& depth) { return CSpatial::GetDepth(time, depth); }

Result CAudioInstance::UpdateWorldBound() { return ZT_OK; }

}  // namespace ZT

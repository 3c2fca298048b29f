/*
 * Holds what the mixer plays: for each audio data object a version in the mixing format, for each
 * audio instance a voice that points to it, and a gain per instance id. Adding or removing scene
 * objects closes the players of the attached views before the maps change. Audio data is converted
 * before voices are made, because a voice looks up its converted sound when it is created. The
 * volume lock covers the gain map alone; the other containers are used without it.
 */
#include "ZTWaveformManager.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "ZTRtti.h"
#include "ZTWave.h"
#include "ZTWaveAudioData.h"

namespace ZT::sound {

namespace {

// Every object of `type` below (and including) `object`, each once, in the
// order first found.
template <class T>
std::vector<T*> Collect(ZT::CBase* object, const ZT::CRtti* type)
{
    // The search goes by type only, with no name. `object` must not be null, which the callers
    // check beforehand.
    std::vector<ZT::CBase*> found;
    object->GetAllObjectsByNameRtti(found, nullptr, type, false);
    std::vector<T*> out;
    std::set<ZT::CBase*> seen;
    for (ZT::CBase* hit : found) {
        // insert reports false for an object already seen, so one reachable by several routes is
        // kept once. The kind check is what makes the static_cast below valid.
        if (!hit || !hit->IsKindOf(type) || !seen.insert(hit).second) continue;
        out.push_back(static_cast<T*>(hit));
    }
    return out;
}

}  // namespace

// The size field takes no part. A difference in any of the six others, even just the byte rate,
// counts as another format and leads to a conversion.
bool IsSamePcmFormat(const WAVEFORMATEX& a, const ZTPCMFormat& b)
{
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec
           && a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.wBitsPerSample == b.wBitsPerSample
           && a.nBlockAlign == b.nBlockAlign;
}

CWaveformManager::CWaveformManager() : m_Format(ToWaveFormat(ZT::CAudioData::DefaultFormat)) {}

CWaveformManager::~CWaveformManager()
{
    // Players read the gain map from their callback threads and views keep
    // a pointer here: close the players and clear the pointers before
    // anything goes away.
    const std::set<CManagedView*> views = m_Views;
    // Walks a copy, so a view that detaches itself during these calls cannot invalidate the loop.
    for (CManagedView* view : views) {
        view->ClosePlayer();
        view->ManagerGone(this);
    }
    {
        std::lock_guard<std::mutex> lock(m_VolumeLock);
        m_Volumes.clear();
    }
    m_Voices.clear();
    m_ConvertedData.clear();
    m_Views.clear();
}

ZT::Result CWaveformManager::SetFormat(const WAVEFORMATEX* format)
{
    if (!format) return SOUND_E_INVALIDARG;
    RemoveAll();
    // The size field is not taken from the caller; m_Format keeps the 18 it got in the
    // constructor.
    m_Format.wFormatTag = format->wFormatTag;
    m_Format.nChannels = format->nChannels;
    m_Format.nSamplesPerSec = format->nSamplesPerSec;
    m_Format.nAvgBytesPerSec = format->nAvgBytesPerSec;
    m_Format.nBlockAlign = format->nBlockAlign;
    m_Format.wBitsPerSample = format->wBitsPerSample;
    return ZT::Result{};
}

ZT::Result CWaveformManager::GetFormat(WAVEFORMATEX* format)
{
    if (!format) return SOUND_E_INVALIDARG;
    // The caller's cbSize is left as it was, so it has to be set by whoever needs it.
    format->wFormatTag = m_Format.wFormatTag;
    format->nChannels = m_Format.nChannels;
    format->nSamplesPerSec = m_Format.nSamplesPerSec;
    format->nAvgBytesPerSec = m_Format.nAvgBytesPerSec;
    format->nBlockAlign = m_Format.nBlockAlign;
    format->wBitsPerSample = m_Format.wBitsPerSample;
    return ZT::Result{};
}

// Does the same as AddObject for an object held by a smart pointer. A null pointer inside the
// reference is refused only by AddAudioData, when the players are already closed.
ZT::Result CWaveformManager::AddHeldObject(const ZT::CPointer<ZT::CBase>* reference)
{
    if (!reference) return SOUND_E_INVALIDARG;
    ZT::Result result = StopViews();
    if (result.IsFailed()) return result;
    result = AddAudioData(reference->Get());
    if (result.IsFailed()) return result;
    return AddAudioInstances(reference->Get());
}

ZT::Result CWaveformManager::RemoveAll()
{
    const ZT::Result result = StopViews();
    if (result.IsFailed()) return result;
    m_ConvertedData.clear();
    m_Voices.clear();
    return ZT::Result{};
}

ZT::Result CWaveformManager::AddObject(ZT::CBase* object)
{
    if (!object) return SOUND_E_INVALIDARG;
    ZT::Result result = StopViews();
    if (result.IsFailed()) return result;
    // Data before instances: a voice made first would find no converted sound in the map. If a
    // step fails, the entries added so far stay, and a second call passes over them.
    result = AddAudioData(object);
    if (result.IsFailed()) return result;
    return AddAudioInstances(object);
}

ZT::Result CWaveformManager::RemoveObject(ZT::CBase* object)
{
    if (!object) return SOUND_E_INVALIDARG;
    const std::vector<ZT::CAudioData*> data = Collect<ZT::CAudioData>(object, &ZT::g_CAudioDataRtti);
    // Code 1 tells that there was no audio data below the object. It is returned before any player
    // is closed.
    if (data.empty()) return ZT::Result{1};
    const ZT::Result result = StopViews();
    if (result.IsFailed()) return result;
    for (ZT::CAudioData* d : data) m_ConvertedData.erase(d);
    for (ZT::CAudioInstance* i : Collect<ZT::CAudioInstance>(object, &ZT::g_CAudioInstanceRtti)) m_Voices.erase(i);
    return ZT::Result{};
}

// Stops at the first voice that fails, for instance one without converted data, and leaves the
// voices after it as they were. The flag is passed on, but the voice's Update does not read it.
// Players are not closed here.
ZT::Result CWaveformManager::UpdateInstances(int flag)
{
    for (auto& [instance, voice] : m_Voices) {
        const ZT::Result result = voice->Update(flag);
        if (result.IsFailed()) return result;
    }
    return ZT::Result{};
}

void CWaveformManager::SetVolume(uint32_t id, float gain)
{
    std::lock_guard<std::mutex> lock(m_VolumeLock);
    // Gains go by id, so instances with the same id share one, and an id can be given a gain
    // before any voice has it.
    m_Volumes[id] = gain;
}

float CWaveformManager::GetVolume(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_VolumeLock);
    // find instead of operator[], which would add an entry and make HasVolume answer true for an
    // id nobody has set.
    const auto it = m_Volumes.find(id);
    return it == m_Volumes.end() ? 1.0f : it->second;
}

bool CWaveformManager::HasVolume(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_VolumeLock);
    return m_Volumes.count(id) != 0;
}

void CWaveformManager::AttachView(CManagedView* view)
{
    if (view) m_Views.insert(view);
}

// A null or unknown view counts as success. A known one is removed even if its player fails to
// close, and that failure is still returned.
ZT::Result CWaveformManager::DetachView(CManagedView* view)
{
    if (!view || !m_Views.count(view)) return ZT::Result{};
    const ZT::Result result = view->ClosePlayer();
    m_Views.erase(view);
    return result;
}

// Runs over m_Views itself, so ClosePlayer must not attach or detach views. On a failure the views
// before it stay closed and the rest are not asked.
ZT::Result CWaveformManager::StopViews()
{
    for (CManagedView* view : m_Views) {
        const ZT::Result result = view->ClosePlayer();
        if (result.IsFailed()) return result;
    }
    return ZT::Result{};
}

ZT::Result CWaveformManager::AddAudioData(ZT::CBase* object)
{
    if (!object) return SOUND_E_INVALIDARG;
    for (ZT::CAudioData* data : Collect<ZT::CAudioData>(object, &ZT::g_CAudioDataRtti)) {
        // Data already in the map is not converted again, so sounds shared by several objects cost
        // one conversion.
        if (m_ConvertedData.count(data)) continue;
        ZT::CPointer<ZT::CAudioData> converted;
        const ZT::Result result = ConvertAudioData(data, converted);
        if (result.IsFailed()) return result;
        m_ConvertedData.emplace(data, converted);
    }
    return ZT::Result{};
}

ZT::Result CWaveformManager::AddAudioInstances(ZT::CBase* object)
{
    if (!object) return SOUND_E_INVALIDARG;
    for (ZT::CAudioInstance* instance : Collect<ZT::CAudioInstance>(object, &ZT::g_CAudioInstanceRtti)) {
        if (m_Voices.count(instance)) continue;
        ZT::CPointer<ZT::CWaveformAudioInstance> voice = new (std::nothrow) ZT::CWaveformAudioInstance();
        if (!voice) return SOUND_E_OUTOFMEMORY;
        // An instance without audio data fails here with SOUND_E_NODATA and ends the loop; the
        // instances after it get no voice.
        const ZT::Result result = voice->Init(m_Format, instance);
        if (result.IsFailed()) return result;
        const auto found = m_ConvertedData.find(instance->GetAudioData());
        // If the data was not found, the voice is kept without a converted sound, and its Update
        // returns SOUND_E_NODATA.
        if (found != m_ConvertedData.end()) voice->SetConvertedData(found->second);
        m_Voices.emplace(instance, voice);
        // A negative id maps to a large key: -1 becomes 4294967295. SetVolume and GetVolume have
        // to be called with the same cast.
        const auto id = static_cast<uint32_t>(instance->m_nID);
        std::lock_guard<std::mutex> lock(m_VolumeLock);
        // emplace does not overwrite, so a gain set earlier for this id survives, also when an
        // object is removed and added again.
        m_Volumes.emplace(id, 1.0f);
    }
    return ZT::Result{};
}

// Goes through two temporary waves: the source bytes are copied into one, converted into another
// and copied into new audio data. On a failure `out` may already hold an empty object, so it
// counts only when the result is a success.
ZT::Result CWaveformManager::ConvertAudioData(ZT::CAudioData* data, ZT::CPointer<ZT::CAudioData>& out)
{
    if (!data) return SOUND_E_INVALIDARG;
    if (IsSamePcmFormat(m_Format, *data->GetFormat())) {
        // No copy is made for a matching format: the map entry is then the scene's own object, and
        // a change to its bytes reaches the mixer directly.
        out = data;
        return ZT::Result{};
    }
    out = new (std::nothrow) ZT::CAudioData();
    if (!out) return SOUND_E_OUTOFMEMORY;
    CZTWave wave;
    wave.SetMemoryMode(0);
    ZT::Result result = AudioDataToWave(data, &wave);
    if (result.IsFailed()) return result;
    WAVEFORMATEX target{};
    CopyWaveFormatEx(&m_Format, &target);
    target.cbSize = 18;
    std::unique_ptr<CZTWave> converted(wave.Convert(&target, 0xFFFFFFFF, nullptr));
    if (!converted) return SOUND_E_NODATA;
    // The bytes are copied into `out`, so the converted wave can be freed on return.
    return WaveToAudioData(converted.get(), out.Get());
}

}  // namespace ZT::sound

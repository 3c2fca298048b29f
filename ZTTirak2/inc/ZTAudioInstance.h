// ZT::CAudioInstance: one placement of a sound on the audio timeline: start
// time, trims at both ends, fade lengths and volume (times in ms), and a
// counted reference to the ZT::CAudioData it plays (several instances may
// share one).
#pragma once

#include "ZTAudioData.h"
#include "ZTSpatial.h"

namespace ZT {

class CAudioInstance : public CSpatial {
public:
    CAudioInstance() noexcept = default;
    // Everything but the head trim, which starts at 0; the audio data is
    // shared.
    CAudioInstance(const CAudioInstance& other);
    ~CAudioInstance() override;

    // A new default instance into out: 0, or 0x80000002 (out null).
    static Result Factory(CPointer<CBase>& out);

    CAudioData* GetAudioData() const noexcept { return m_pAudioData.Get(); }
    void SetAudioData(CAudioData* data) { m_pAudioData = data; }

    int32_t m_nID = 0;
    float m_fStart = 0.0f;
    float m_fHeadTrim = 0.0f;
    float m_fTailTrim = 0.0f;
    float m_fFadeIn = 0.0f;
    float m_fFadeOut = 0.0f;
    float m_fParamA = 1.0f;
    float m_fVolume = 1.0f;
    float m_fParamB = 1.0f;

    // The spatial search, then the audio data's.
    CBase* GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const override;
    void GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                 bool kindOf) const override;
    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    uint32_t GetMemoryUsed() const override;
    // Persistence of this level (the frame and its rules are in ZTStream.h).
    Result SaveVersion(CStream& stream) const;
    const CVersion& Version(CStream& stream) const;
    Result Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result RegisterUniqueObject(CStream& stream, CProgress* progress) const override;
    Result Save(CStream& stream, CProgress* progress) const override;
    uint32_t GetDiskUsed() const override;
    bool IsLinkObjectRequired() const override;
    void GetHeldObjects(std::vector<CBase*>& held) const override;
    void DropHeldObject(size_t index) override;
    // A new instance by the copy constructor: 0, or 0x80000002 (out null).
    Result CopyConstructTo(CPointer<CBase>& copy) const override;
    // The spatial copy, then a copy of the audio data through the same map,
    // so instances sharing data share its copy.
    Result DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const override;
    // The spatial level, then (onto an instance, else 0x80000005) the timing
    // values; the audio data is shared and the target's old one released.
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;
    // The spatial data step, then the audio data's (its result not used).
    Result UpdateWorldData(float time) override;
    // The spatial graft, then the audio data's, whose result stands.
    Result GraftTo(CTirak* target) override;
    Result GraftToByMap(std::map<CBase*, CBase*>& copies) override;
    Result CollectRtsUpdateObjs(std::vector<CSpatial*>& list) override;
    Result GetDepth(float time, int& depth) override;

protected:
    // An instance has no bound of its own to compute: 0, nothing changed.
    Result UpdateWorldBound() override;

    CPointer<CAudioData> m_pAudioData;
};

}  // namespace ZT

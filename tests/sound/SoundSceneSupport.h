// Small scenes for the sound engine's tests: audio data of a given format
// and samples, instances placing it, a node holding them, and a stand-in
// view that records what the manager asks of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "WaveTestSupport.h"
#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTNode.h"
#include "ZTWaveformManager.h"

namespace soundtest {

inline ZTPCMFormat PcmFields(const WAVEFORMATEX& f)
{
    return ZTPCMFormat{f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.nAvgBytesPerSec, f.nBlockAlign, f.wBitsPerSample};
}

// Audio data holding exactly these bytes.
inline ZT::CPointer<ZT::CAudioData> MakeData(const WAVEFORMATEX& format, const std::vector<uint8_t>& bytes)
{
    ZT::CPointer<ZT::CAudioData> data = new ZT::CAudioData();
    *data->GetFormat() = PcmFields(format);
    data->SetRawData(static_cast<int32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
    return data;
}

// `frames` frames of 16-bit mono at one value.
inline std::vector<uint8_t> Constant16(size_t frames, int16_t value)
{
    return wavetest::Le16(std::vector<int16_t>(frames, value));
}

struct Placement {
    float start = 0.0f;
    float headTrim = 0.0f;
    float tailTrim = 0.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    float volume = 1.0f;
    int32_t id = 0;
};

inline ZT::CPointer<ZT::CAudioInstance> MakeInstance(ZT::CAudioData* data, const Placement& p = {})
{
    ZT::CPointer<ZT::CAudioInstance> instance = new ZT::CAudioInstance();
    instance->SetAudioData(data);
    instance->m_fStart = p.start;
    instance->m_fHeadTrim = p.headTrim;
    instance->m_fTailTrim = p.tailTrim;
    instance->m_fFadeIn = p.fadeIn;
    instance->m_fFadeOut = p.fadeOut;
    instance->m_fVolume = p.volume;
    instance->m_nID = p.id;
    return instance;
}

inline ZT::CPointer<ZT::CNode> MakeNode(const std::vector<ZT::CPointer<ZT::CAudioInstance>>& instances)
{
    ZT::CPointer<ZT::CNode> node = new ZT::CNode();
    for (const auto& i : instances) node->AttachChild(i.Get());
    return node;
}

// Records the manager's calls; ClosePlayer answers `closeResult`.
class CFakeView : public ZT::sound::CManagedView {
public:
    // A view leaves its manager when it goes, as a real one does.
    ~CFakeView() override
    {
        if (attached) attached->DetachView(this);
    }
    ZT::Result ClosePlayer() override
    {
        ++closes;
        return closeResult;
    }
    void ManagerGone(ZT::sound::CWaveformManager* manager) override
    {
        gone = manager;
        if (attached == manager) attached = nullptr;
    }
    void Attach(ZT::sound::CWaveformManager& manager)
    {
        manager.AttachView(this);
        attached = &manager;
    }

    int closes = 0;
    ZT::Result closeResult{};
    ZT::sound::CWaveformManager* attached = nullptr;
    ZT::sound::CWaveformManager* gone = nullptr;
};

}  // namespace soundtest

// What the player's tests share: a player whose record the tests can read,
// a sound view that records what the player asks of it (and can be told to
// fail or to report a play state), and small waves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "JTPlayerObject.h"
#include "SoundView.h"
#include "ZTAudioInstance.h"
#include "ZTNode.h"

namespace playertest {

// The player with its record in reach.
class PlayerProbe : public CJTPlayerObject {
public:
    using CJTPlayerObject::m_bCalibrating;
    using CJTPlayerObject::m_bForceRender;
    using CJTPlayerObject::m_bPreviewPending;
    using CJTPlayerObject::m_bRenderSuspended;
    using CJTPlayerObject::m_Characters;
    using CJTPlayerObject::m_dwLifeStartTick;
    using CJTPlayerObject::m_nCalibrationLength;
    using CJTPlayerObject::m_nEndMs;
    using CJTPlayerObject::m_nFps;
    using CJTPlayerObject::m_nLifeClockMode;
    using CJTPlayerObject::m_nPreviewMode;
    using CJTPlayerObject::m_nProp25;
    using CJTPlayerObject::m_nProp34;
    using CJTPlayerObject::m_nRenderTime;
    using CJTPlayerObject::m_nSlowDown;
    using CJTPlayerObject::m_nStartMs;
    using CJTPlayerObject::m_nTotalMs;
    using CJTPlayerObject::m_pAudioRoot;
    using CJTPlayerObject::m_pGlobalArea;
    using CJTPlayerObject::m_pLifeWave;
    using CJTPlayerObject::m_pSoundEvent;
    using CJTPlayerObject::m_pSoundManager;
    using CJTPlayerObject::m_pSoundView;
    using CJTPlayerObject::m_pTargetImage;
    using CJTPlayerObject::m_pTaskScheduler;

    _JTPCWorkingArea* Area(size_t i) const { return m_Characters.at(i)->m_pWorkingArea; }

    // Track node t of the audio root.
    ZT::CNode* Track(uint32_t t) const { return static_cast<ZT::CNode*>(m_pAudioRoot->GetChild(t).Get()); }
    ZT::CAudioInstance* Sound(uint32_t t, uint32_t i) const
    {
        return static_cast<ZT::CAudioInstance*>(Track(t)->GetChild(i).Get());
    }
};

// What a recording view saw, kept apart from the view (the player deletes
// the view) so that a test can read it afterwards.
struct ViewLog {
    std::vector<std::string> calls;  // in order, with arguments
    std::set<std::string> failing;   // call names that fail
    int state = 2;                   // what GetState answers
    unsigned long properties[5] = {4, 22050, 4, 2, 1};
    bool deleted = false;
    CISoundEvent* sink = nullptr;
    CSoundManager* manager = nullptr;
    unsigned long position = 0;

    bool Called(const std::string& call) const
    {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }
};

// A view that records its calls. With an inner view it passes every call on
// (and fails only those named failing); without one it answers by itself.
class RecordingView : public CSoundView {
public:
    explicit RecordingView(std::shared_ptr<ViewLog> log, CSoundView* inner = nullptr)
        : m_Log(std::move(log)), m_pInner(inner)
    {}
    ~RecordingView() override
    {
        m_Log->deleted = true;
        delete m_pInner;
    }

    bool IsAvailable() override { return true; }
    ZT::Result SelectDevice(const wchar_t*) override { return Answer("SelectDevice"); }
    ZT::Result Prepare(int a, int b) override
    {
        if (m_pInner && !Fails("Prepare"))
            return Log("Prepare " + std::to_string(a) + " " + std::to_string(b), m_pInner->Prepare(a, b));
        return Answer("Prepare " + std::to_string(a) + " " + std::to_string(b), "Prepare");
    }
    ZT::Result SetPlayRange(float start, float length) override
    {
        const std::string call = "SetPlayRange " + Number(start) + " " + Number(length);
        if (m_pInner && !Fails("SetPlayRange")) return Log(call, m_pInner->SetPlayRange(start, length));
        return Answer(call, "SetPlayRange");
    }
    ZT::Result GetPosition(unsigned long* ms) override
    {
        if (m_pInner) return m_pInner->GetPosition(ms);
        if (Fails("GetPosition")) return SOUND_E_DEVICE;
        *ms = m_Log->position;
        return ZT::Result{};
    }
    ZT::Result GetPlayTime(float* ms) override { return m_pInner ? m_pInner->GetPlayTime(ms) : SOUND_E_DEVICE; }
    ZT::Result Play() override { return Forward("Play", &CSoundView::Play); }
    ZT::Result Stop() override { return Forward("Stop", &CSoundView::Stop); }
    ZT::Result Pause() override { return Forward("Pause", &CSoundView::Pause); }
    ZT::Result RenderToBuffer(unsigned char* data, unsigned long* bytes, float start, float length,
                              ZT::CProgress* progress) override
    {
        const std::string call = "RenderToBuffer " + Number(start) + " " + Number(length);
        if (m_pInner && !Fails("RenderToBuffer"))
            return Log(call, m_pInner->RenderToBuffer(data, bytes, start, length, progress));
        return Answer(call, "RenderToBuffer");
    }
    unsigned long GetRenderSize(float ms) override
    {
        if (m_pInner) return m_pInner->GetRenderSize(ms);
        return static_cast<unsigned long>(ms) * 44ul;
    }
    int GetState() override { return m_pInner ? m_pInner->GetState() : m_Log->state; }
    ZT::Result Close() override { return Forward("Close", &CSoundView::Close); }
    ZT::Result SetManager(CSoundManager* manager) override
    {
        m_Log->manager = manager;
        if (m_pInner && !Fails("SetManager")) return Log("SetManager", m_pInner->SetManager(manager));
        return Answer("SetManager");
    }
    ZT::Result SetEventSink(CISoundEvent* sink) override
    {
        const std::string call = sink ? "SetEventSink sink" : "SetEventSink null";
        if (Fails("SetEventSink")) return Answer(call, "SetEventSink");
        m_Log->sink = sink;
        if (m_pInner) return Log(call, m_pInner->SetEventSink(sink));
        return Answer(call, "SetEventSink");
    }
    ZT::Result SetProperty(unsigned id, unsigned long value) override
    {
        const std::string call = "SetProperty " + std::to_string(id) + " " + std::to_string(value);
        if (Fails(call) || Fails("SetProperty")) {
            m_Log->calls.push_back(call);
            return SOUND_E_DEVICE;
        }
        if (m_pInner) return Log(call, m_pInner->SetProperty(id, value));
        if (id > 4 || (id == 4 && (value < 1 || value > 4))) {
            m_Log->calls.push_back(call);
            return SOUND_E_INVALIDARG;
        }
        m_Log->properties[id] = value;
        return Answer(call);
    }
    unsigned long GetProperty(unsigned id) override
    {
        if (m_pInner) return m_pInner->GetProperty(id);
        return id < 5 ? m_Log->properties[id] : 0;
    }

private:
    static std::string Number(float v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
        return text;
    }
    bool Fails(const std::string& name) const { return m_Log->failing.count(name) != 0; }
    ZT::Result Log(const std::string& call, ZT::Result result)
    {
        m_Log->calls.push_back(call);
        return result;
    }
    ZT::Result Answer(const std::string& call, const std::string& name = "")
    {
        m_Log->calls.push_back(call);
        return Fails(name.empty() ? call : name) ? SOUND_E_DEVICE : ZT::Result{};
    }
    ZT::Result Forward(const std::string& name, ZT::Result (CSoundView::*call)())
    {
        if (m_pInner && !Fails(name)) return Log(name, (m_pInner->*call)());
        return Answer(name);
    }

    std::shared_ptr<ViewLog> m_Log;
    CSoundView* m_pInner;
};

// A PCM wave of the given format holding these 16-bit samples (interleaved).
inline std::unique_ptr<CZTWave> MakeWave16(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples)
{
    auto wave = std::make_unique<CZTWave>(0);
    WAVEFORMATEX format{1, channels, rate, rate * channels * 2u, static_cast<uint16_t>(channels * 2u), 16, 0};
    wave->SetFormat(&format);
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    wave->Allocate(bytes);
    wave->SetDataLength(bytes);
    if (bytes) std::memcpy(wave->Lock(), samples.data(), bytes);
    wave->Unlock(wave->m_pWaveData);
    return wave;
}

// A silent mono 22,050 Hz wave of `ms` milliseconds.
inline std::unique_ptr<CZTWave> SilentWave(uint32_t ms)
{
    return MakeWave16(22050, 1, std::vector<int16_t>(static_cast<size_t>(22050u) * ms / 1000u, 0));
}

// A player with a recording view installed before the audio engine starts,
// so that the engine's set-up runs on it.
inline void StartWithRecordingView(PlayerProbe& player, const std::shared_ptr<ViewLog>& log)
{
    player.m_pSoundView = new RecordingView(log);
    ASSERT_EQ(player.Initialize(), 0u);
}

}  // namespace playertest

// The mixer a wave-out player runs: its own copies of a manager's voice and
// converted-data maps (holding references, so they stay valid while the
// device is open), mixed one window at a time into a buffer or offline over
// a whole range.
//
// Voices are visited in the order of the manager's voice map (ascending
// audio instance address). The gain of a voice is the manager's entry for
// its id, read under the manager's lock on every window.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "SoundView.h"
#include "ZTWaveformAudioInstance.h"

namespace ZT::sound {

class CWaveformManager;

class CWaveformMixer {
public:
    // Frames mixed per window of an offline render, and its voice limit.
    static constexpr uint32_t RenderPieceFrames = 11025;
    static constexpr uint32_t RenderVoiceLimit = 256;

    // Copies the manager's format and maps; the manager must outlive the
    // mixer's use of its gains (it closes its views' players first).
    void Configure(CWaveformManager& manager);
    // Drops the copies and the manager.
    void Clear();
    bool IsConfigured() const noexcept { return m_pManager != nullptr; }
    const WAVEFORMATEX& Format() const noexcept { return m_Format; }

    // Adds the voices' parts of the window [windowStart, windowEnd) into
    // `buffer` (bytes long, already silence), at most `voiceLimit` voices;
    // a slow-down factor k above 1 then repeats each of the first
    // floor(frames / k) frames k times. SOUND_E_INVALIDARG for a null
    // buffer; SOUND_E_NOMANAGER unconfigured; SOUND_E_NODATA (the buffer
    // partly mixed) when a voice's part would reach past the buffer.
    ZT::Result MixVoices(unsigned char* buffer, uint64_t bytes, uint64_t windowStart, uint64_t windowEnd,
                         uint32_t voiceLimit, uint32_t slowDown = 1) const;
    // Mixes the range [start, start + frames) into `data` (*bytes long,
    // already silence) in windows of RenderPieceFrames, reporting the
    // integer percent done after each. Offline mixes are never slowed down:
    // the soundtrack keeps every frame. SOUND_E_INVALIDARG for null
    // arguments or a buffer shorter than the range (*bytes unchanged).
    ZT::Result Render(unsigned char* data, unsigned long* bytes, uint64_t start, uint64_t frames,
                      ZT::CProgress* progress) const;

private:
    CWaveformManager* m_pManager = nullptr;
    WAVEFORMATEX m_Format{};
    std::vector<ZT::CPointer<ZT::CWaveformAudioInstance>> m_Voices;
    std::map<ZT::CAudioData*, ZT::CPointer<ZT::CAudioData>> m_ConvertedData;
};

}  // namespace ZT::sound

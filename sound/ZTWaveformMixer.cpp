/*
 * Mixes a snapshot of the manager's voices into a caller's buffer, one timeline window at a time.
 * Configure takes the snapshot and must come before MixVoices or Render, which splits a long range
 * into MixVoices calls. Gains stay outside the snapshot, so a changed gain is heard from the next
 * window, while changed voices or formats need another Configure.
 */
#include "ZTWaveformMixer.h"

#include <algorithm>
#include <limits>

#include "ZTWaveformManager.h"
#include "ZTWaveformMix.h"

namespace ZT::sound {

void CWaveformMixer::Configure(CWaveformManager& manager)
{
    m_pManager = &manager;
    m_Format = manager.Format();
    m_Voices.clear();
    for (const auto& [instance, voice] : manager.Voices()) m_Voices.push_back(voice);
    m_ConvertedData = manager.ConvertedData();
}

void CWaveformMixer::Clear()
{
    m_pManager = nullptr;
    m_Voices.clear();
    m_ConvertedData.clear();
}

ZT::Result CWaveformMixer::MixVoices(unsigned char* buffer, uint64_t bytes, uint64_t windowStart, uint64_t windowEnd,
                                     uint32_t voiceLimit, uint32_t slowDown) const
{
    if (!buffer) return SOUND_E_INVALIDARG;
    if (!m_pManager) return SOUND_E_NOMANAGER;
    const uint32_t frames = BytesToFrames(m_Format, bytes);
    constexpr uint64_t lastFrame = std::numeric_limits<uint32_t>::max();
    // Voices lie in 32-bit frame positions: a window past them hears none.
    if (windowStart < lastFrame && windowEnd > windowStart) {
        const auto ws = static_cast<uint32_t>(windowStart);
        // Cutting the window's end at the last 32-bit position makes both casts lossless.
        const auto wn = static_cast<uint32_t>(std::min(windowEnd, lastFrame) - windowStart);
        for (const auto& voice : m_Voices) {
            if (voiceLimit == 0) break;
            const unsigned char* data = voice->GetMixData();
            if (!data) continue;
            const float gain = m_pManager->GetVolume(static_cast<uint32_t>(voice->m_nID));
            bool mixed = false;
            if (!MixVoiceWindow(m_Format, buffer, frames, ws, wn, voice->GetSpan(), data, gain, mixed))
                return SOUND_E_NODATA;
            // Only voices with frames in this window use up the limit; those skipped or out of
            // range cost nothing.
            if (mixed) --voiceLimit;
        }
    }
    if (slowDown > 1) StretchSamples(m_Format, buffer, frames, slowDown);
    return ZT::Result{};
}

ZT::Result CWaveformMixer::Render(unsigned char* data, unsigned long* bytes, uint64_t start, uint64_t frames,
                                  ZT::CProgress* progress) const
{
    if (!data || !bytes) return SOUND_E_INVALIDARG;
    if (*bytes < FramesToBytes(m_Format, frames)) return SOUND_E_INVALIDARG;
    if (!m_pManager) return SOUND_E_NOMANAGER;
    for (uint64_t p = start; p < start + frames;) {
        // 25000 frames become pieces of 11025, 11025 and 2950, reporting 44, 88 and 100 percent.
        // The voice limit starts afresh in each piece. With zero frames the loop is skipped, so
        // the percentage never divides by zero.
        const uint64_t piece = std::min<uint64_t>(start + frames - p, RenderPieceFrames);
        const ZT::Result result = MixVoices(data + FramesToBytes(m_Format, p - start), FramesToBytes(m_Format, piece),
                                            p, p + piece, RenderVoiceLimit, 1);
        if (result.IsFailed()) return result;
        p += piece;
        if (progress) progress->SetPercent(static_cast<float>((p - start) * 100 / frames));
    }
    return ZT::Result{};
}

}  // namespace ZT::sound

// The clip's speech: a WAV file given on the command line, or a speech-like
// sound the program makes itself (voiced syllables with pauses between words
// and sentences), always the same for the same length and seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostErrors.h"

class CZTWave;

namespace jtphost {

inline constexpr uint32_t kSpeechRate = 22050;       // the player's own mixing rate
inline constexpr uint32_t kSpeechSeed = 0x5EEC4A11;  // fixed: the same clip every run

// 16-bit mono speech at `rate`, round(seconds x rate) samples. Pauses are
// exact silence (0); the first 300 ms and the last 400 ms are pauses.
std::vector<int16_t> SynthesiseSpeech(double seconds, uint32_t rate = kSpeechRate, uint32_t seed = kSpeechSeed);

// Fills wave with the samples as 16-bit mono PCM at rate. kExitFailed when
// the wave cannot hold them.
Status MakeSpeechWave(const std::vector<int16_t>& samples, uint32_t rate, CZTWave& wave);

// The speech to animate: the wave handed to the player and, for the
// loudness rule, its first channel in the 16-bit domain.
struct Speech {
    std::vector<int16_t> mono;
    uint32_t rate = 0;
    uint32_t frames = 0;  // sample frames of the wave
    uint32_t ms = 0;      // its length in whole ms, rounded up
};

// Loads a PCM WAV (UTF-8 path) into wave and speech. A missing, truncated or
// unusable file (no channels, no samples, a rate or width the wave buffer
// refuses) gives kExitBadInput with a message naming the file.
Status LoadSpeechFile(const std::string& path, CZTWave& wave, Speech& speech);

// speech from a wave made by MakeSpeechWave (or loaded).
Status DescribeSpeech(CZTWave& wave, Speech& speech);

// The speech both hosts animate: the WAV at `path` when one is given,
// otherwise `seconds` of synthesised speech at kSpeechRate.
Status LoadOrSynthesiseSpeech(const std::string& path, double seconds, CZTWave& wave, Speech& speech);

// Frames of a clip of `ms` at fps: ceil(ms x fps / 1000).
uint32_t FrameCountFor(uint32_t ms, int fps);

// The frame time of frame k: k x 1000 / fps, from k (never accumulated).
inline uint32_t FrameTimeMs(uint32_t k, int fps)
{
    return static_cast<uint32_t>(uint64_t{k} * 1000 / static_cast<uint64_t>(fps));
}

}  // namespace jtphost

// The software mixer's arithmetic: frame arithmetic of a format block, the
// sample operations that add a voice into a buffer (every sample scaled by
// the float 0.7f, sums clipped per width), the stretch of a slowed-down
// buffer, and the three segments (fade-in, sustain, fade-out) in which one
// voice is mixed into one window of the timeline.
//
// All of it works on caller-owned memory and keeps no state: any thread may
// call it. Buffers hold interleaved PCM frames as CZTWave keeps them (8-bit
// unsigned around 128; 16, 24 and 32-bit signed little-endian). Results are
// bit-exact: each float step is rounded to float in the order written below.
#pragma once

#include <cstdint>

#include "ZTWave.h"

namespace ZT::sound {

// ---- Frame arithmetic (a format without a rate or frame width gives 0) ----

// s = ms / 1000 in float; floor(s) x rate + truncate((s - floor(s)) x rate).
// Negative and NaN ms give 0; a result past 32 bits saturates at 0xFFFFFFFF.
uint32_t MsToFrames(const WAVEFORMATEX& format, float ms);
// (frames / rate + float(frames mod rate) / rate) x 1000, in float.
float FramesToMs(const WAVEFORMATEX& format, uint32_t frames);
// frames x channels x (bits / 8), in 64 bits so that no frame count wraps a
// size check.
uint64_t FramesToBytes(const WAVEFORMATEX& format, uint64_t frames);
// bytes / (channels x (bits / 8)).
uint32_t BytesToFrames(const WAVEFORMATEX& format, uint64_t bytes);

// ---- Sample operations (count in frames: count x channels samples) ----

// destination += truncate(source x gain x 0.7f), clipped: 8-bit around 128
// to -128..127, 16-bit to -32768..32767, 24-bit to -0x800000..0x7FFFFF,
// 32-bit to -0x40000000..0x3FFFFFFF. Other widths mix nothing. A NaN gain
// adds nothing; a huge one clips.
void MixAdd(const WAVEFORMATEX& format, unsigned char* destination, const unsigned char* source, float gain,
            uint32_t count);
// As MixAdd with the gain of sample i of n = count x channels:
// start x 0.7f + (end - start) x 0.7f x i / n; the end gain is never reached,
// so a ramp split into pieces continues where the last piece stopped only
// when each piece's gains are those of its own start and end.
void MixAddRamp(const WAVEFORMATEX& format, unsigned char* destination, const unsigned char* source, float startGain,
                float endGain, uint32_t count);
// In place: each of the first floor(count / factor) frames is repeated
// factor times (frame f fills frames f x factor .. f x factor + factor - 1);
// the frames past factor x floor(count / factor) keep their own mix.
// Factors 0 and 1 and widths other than 8 to 32 bits change nothing.
void StretchSamples(const WAVEFORMATEX& format, unsigned char* buffer, uint32_t count, uint32_t factor);
// StretchSamples by 2.
void DoubleSamples(const WAVEFORMATEX& format, unsigned char* buffer, uint32_t count);

// ---- One voice in one window ----------------------------------------------

// A voice's frame positions on the timeline: its sound's first frame lies at
// origin, it is heard from begin to end (exclusive), fading in up to
// fadeInEnd and out from fadeOutStart, at `volume`; its converted sound
// holds dataFrames frames. Valid when origin <= begin <= end and both fade
// marks lie in [begin, end]. The fades may overlap (fadeOutStart before
// fadeInEnd): the sustain between them is then empty.
struct VoiceSpan {
    uint32_t origin = 0;
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t fadeInEnd = 0;
    uint32_t fadeOutStart = 0;
    float volume = 1.0f;
    uint32_t dataFrames = 0;
};

bool IsValidSpan(const VoiceSpan& span);

// A run of frames mixed at one gain or one ramp.
struct MixSegment {
    uint32_t start = 0;
    uint32_t length = 0;
    float startGain = 0.0f;
    float endGain = 0.0f;
};

// The part of the window [windowStart, windowStart + windowLength) that is
// heard and inside the sound's data: `start` and `length` (length 0: none).
void ClipVoiceWindow(const VoiceSpan& span, uint32_t windowStart, uint32_t windowLength, uint32_t& start,
                     uint32_t& length);
// The segments of a clipped window [s, s + n): fade-in from s, fade-out up
// to s + n, and the sustain between them at the fade-in's end gain.
MixSegment FadeInSegment(const VoiceSpan& span, uint32_t s, uint32_t n);
MixSegment FadeOutSegment(const VoiceSpan& span, uint32_t s, uint32_t n);
MixSegment SustainSegment(const MixSegment& fadeIn, const MixSegment& fadeOut);

// Adds the voice's part of the window [windowStart, windowStart +
// windowLength) into `buffer`, whose frame 0 is timeline frame windowStart
// and which holds bufferFrames frames: the voice's three segments, the fades
// with MixAddRamp and the sustain with MixAdd, every gain times `gain` (the
// voice's entry in the gain map). `data` is the voice's converted sound
// (dataFrames frames). Sets `mixed` when any frame was heard. False, with
// the buffer partly mixed, when a segment would reach past the buffer; an
// invalid span, a null pointer or an unusable format mix nothing and give
// false.
bool MixVoiceWindow(const WAVEFORMATEX& format, unsigned char* buffer, uint32_t bufferFrames, uint32_t windowStart,
                    uint32_t windowLength, const VoiceSpan& span, const unsigned char* data, float gain, bool& mixed);

}  // namespace ZT::sound

/*
 * Adds voices to a PCM buffer as integer sums with float gains, and converts between milliseconds,
 * frames and bytes. MixVoiceWindow does the work for one voice: it clips the voice to the window,
 * cuts what is left into three segments, then passes them to MixAdd or MixAddRamp, which choose a
 * loop by sample width. Each loop reads a source sample, scales and truncates it, and adds it to
 * what the buffer already holds. Clipping happens at every addition, so once a sum reaches a
 * bound, the order of the voices can change the result.
 */
#include "ZTWaveformMix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "ZTWaveFormat.h"

namespace ZT::sound {

namespace {

// At gain 1 a 16-bit sample of 30000 adds 21000; a second equal voice would make 42000 and is
// clipped to 32767.
constexpr float kMixScale = 0.7f;

// Whole frames of one sample per channel, 8 to 32 bits.
bool CanMix(const WAVEFORMATEX& format)
{
    const uint16_t bits = format.wBitsPerSample;
    return format.nChannels != 0 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// Gives a sample as a signed value around zero, so all widths share the same gain arithmetic: an
// 8-bit 128 reads as 0. The copies through memcpy let p lie at any byte address.
template <unsigned Bits>
int32_t Read(const unsigned char* p)
{
    if constexpr (Bits == 8) {
        return static_cast<int32_t>(p[0]) - 128;
    } else if constexpr (Bits == 16) {
        int16_t v;
        std::memcpy(&v, p, 2);  // little-endian host
        return v;
    } else if constexpr (Bits == 24) {
        const uint32_t raw = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
                             | (static_cast<uint32_t>(p[2]) << 16);
        // Moves the sample's sign bit up to bit 31, and the signed shift back copies it down:
        // bytes FF FF FF become 0xFFFFFF00, then -1.
        return static_cast<int32_t>(raw << 8) >> 8;
    } else {
        uint32_t raw;
        std::memcpy(&raw, p, 4);  // little-endian host
        return static_cast<int32_t>(raw);
    }
}

// The sum of a stored sample and an added value, clipped to the width's
// bounds (32-bit mixes keep a bit of headroom: half the full range). Widths
// below 32 bits add in 32 bits: the values reaching them are clamped first.
template <unsigned Bits>
using Sum = std::conditional_t<Bits == 32, int64_t, int32_t>;

// The 32-bit case sums in 64 bits because the added value may reach 2^33, far outside int32_t.
template <unsigned Bits>
void AddClipped(unsigned char* p, Sum<Bits> added)
{
    using S = Sum<Bits>;
    const S sum = static_cast<S>(Read<Bits>(p)) + added;
    auto clip = [](S v, S low, S high) { return v < low ? low : (v > high ? high : v); };
    if constexpr (Bits == 8) {
        // A stored 200 stands for 72; adding 100 gives 172, which clips to 127 and is stored as
        // 255.
        p[0] = static_cast<unsigned char>(clip(sum, -128, 127) + 128);
    } else if constexpr (Bits == 16) {
        const auto v = static_cast<int16_t>(clip(sum, -32768, 32767));
        std::memcpy(p, &v, 2);  // little-endian host
    } else if constexpr (Bits == 24) {
        const auto v = static_cast<uint32_t>(clip(sum, -0x800000, 0x7FFFFF));
        p[0] = static_cast<unsigned char>(v & 0xFF);
        p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
        p[2] = static_cast<unsigned char>((v >> 16) & 0xFF);
    } else {
        // The clip applies to the whole sum, so a stored sample beyond the headroom is pulled
        // inside it even when 0 is added.
        const auto v = static_cast<uint32_t>(static_cast<int32_t>(clip(sum, -0x40000000, 0x3FFFFFFF)));
        std::memcpy(p, &v, 4);
    }
}

// |value| past which a sum clips whatever the stored sample: clamping to it
// first keeps the truncation in 32 bits and changes no result.
template <unsigned Bits>
constexpr float kAddLimit = Bits == 32 ? 8589934592.0f : static_cast<float>(1u << (Bits + 1));

// Cuts toward zero. The clamp must come before the cast, since converting a float outside the
// integer's range is undefined. For 16 bits the limit is 131072: added to the lowest sample,
// -32768, it still gives 98304 and clips. NaN fails both comparisons and would reach the cast, so
// callers must keep it out.
template <unsigned Bits>
Sum<Bits> TruncateClamped(float value)
{
    value = value < -kAddLimit<Bits> ? -kAddLimit<Bits> : value;
    value = value > kAddLimit<Bits> ? kAddLimit<Bits> : value;
    return static_cast<Sum<Bits>>(value);
}

// The careful truncation, for gains that are not finite: NaN adds nothing.
template <unsigned Bits>
Sum<Bits> TruncateAny(float value)
{
    // NaN appears here when a zero sample meets an infinite gain; other samples give an infinity,
    // which the clamp turns into the limit.
    if (std::isnan(value)) return 0;
    return TruncateClamped<Bits>(value);
}

// One loop per width, so that the width is no test inside the loop. A gain
// that is not finite takes the careful truncation (NaN adds nothing); a
// finite one never makes a NaN from a finite sample.
template <unsigned Bits>
void MixAddSamples(unsigned char* destination, const unsigned char* source, float gain, uint64_t n)
{
    constexpr unsigned kStep = Bits / 8;
    if (!std::isfinite(gain)) {
        for (uint64_t i = 0; i < n; ++i) {
            const float value = static_cast<float>(Read<Bits>(source + i * kStep)) * gain * kMixScale;
            AddClipped<Bits>(destination + i * kStep, TruncateAny<Bits>(value));
        }
        return;
    }
    for (uint64_t i = 0; i < n; ++i) {
        // The order of the factors decides the float rounding, so folding gain and scale together
        // first could change the output. A product too large for float becomes infinity and is
        // clamped.
        const float value = static_cast<float>(Read<Bits>(source + i * kStep)) * gain * kMixScale;
        AddClipped<Bits>(destination + i * kStep, TruncateClamped<Bits>(value));
    }
}

template <unsigned Bits>
void MixRampSamples(unsigned char* destination, const unsigned char* source, float startGain, float endGain, uint64_t n)
{
    constexpr unsigned kStep = Bits / 8;
    // The scale goes into both ends once, before the loop. That rounds differently from MixAdd, so
    // a ramp with equal ends need not match it bit for bit.
    const float base = startGain * kMixScale;
    const float rise = (endGain - startGain) * kMixScale;
    const float total = static_cast<float>(n);
    // Every sample gain stays finite when these are (|rise x i / n| <= |rise|).
    const bool finite = std::isfinite(base) && std::isfinite(rise * total)
                        && std::isfinite(std::fabs(base) + std::fabs(rise));
    for (uint64_t i = 0; i < n; ++i) {
        // i counts samples, not frames, so the channels of one frame get slightly different gains.
        // Two stereo frames from 0 to 1 give n = 4 and gains of about 0, 0.175, 0.35 and 0.525.
        // With n = 0 the loop never reaches the division.
        const float sampleGain = base + rise * static_cast<float>(i) / total;
        const float value = static_cast<float>(Read<Bits>(source + i * kStep)) * sampleGain;
        AddClipped<Bits>(destination + i * kStep, finite ? TruncateClamped<Bits>(value) : TruncateAny<Bits>(value));
    }
}

uint64_t Min64(uint64_t a, uint64_t b) { return a < b ? a : b; }

}  // namespace

// ---- Frame arithmetic --------------------------------------------------------

uint32_t MsToFrames(const WAVEFORMATEX& format, float ms)
{
    const float s = ms / 1000.0f;
    if (!(s > 0.0f)) return 0;  // negative, zero and NaN
    constexpr float kTwoTo32 = 4294967296.0f;
    // Also keeps infinity away from the cast below. Under this bound, whole seconds times a 32-bit
    // rate plus the part fits in 64 bits.
    if (s >= kTwoTo32) return format.nSamplesPerSec ? 0xFFFFFFFFu : 0;
    // Whole seconds are multiplied as integers, so only the fraction is subject to float rounding.
    // 1000.5 s at 44100 Hz gives 44100000 + 22050 = 44122050 frames, a number a float cannot hold
    // exactly.
    const auto whole = static_cast<uint64_t>(s);
    const float fraction = s - static_cast<float>(whole);
    const auto part = static_cast<uint64_t>(fraction * static_cast<float>(format.nSamplesPerSec));
    const uint64_t frames = whole * format.nSamplesPerSec + part;
    return frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
}

float FramesToMs(const WAVEFORMATEX& format, uint32_t frames)
{
    const uint32_t rate = format.nSamplesPerSec;
    if (rate == 0) return 0.0f;
    // Splitting off whole seconds keeps the remainder precise: 66150 frames at 44100 Hz are 1 +
    // 22050 / 44100 = 1.5 s.
    const float seconds = static_cast<float>(frames / rate)
                          + static_cast<float>(frames % rate) / static_cast<float>(rate);
    return seconds * 1000.0f;
}

uint64_t FramesToBytes(const WAVEFORMATEX& format, uint64_t frames) { return frames * FrameBytes(format); }

uint32_t BytesToFrames(const WAVEFORMATEX& format, uint64_t bytes)
{
    const uint32_t frameBytes = FrameBytes(format);
    if (frameBytes == 0) return 0;
    // Rounds down, so a partial frame at the end is not counted: 10 bytes of 4-byte frames give 2.
    const uint64_t frames = bytes / frameBytes;
    return frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
}

// ---- Sample operations -------------------------------------------------------

void MixAdd(const WAVEFORMATEX& format, unsigned char* destination, const unsigned char* source, float gain,
            uint32_t count)
{
    if (!CanMix(format) || !destination || !source) return;
    const uint64_t n = static_cast<uint64_t>(count) * format.nChannels;
    switch (format.wBitsPerSample) {
    case 8:
        MixAddSamples<8>(destination, source, gain, n);
        break;
    case 16:
        MixAddSamples<16>(destination, source, gain, n);
        break;
    case 24:
        MixAddSamples<24>(destination, source, gain, n);
        break;
    // CanMix has let only four widths through, so this is the 32-bit case.
    default:
        MixAddSamples<32>(destination, source, gain, n);
        break;
    }
}

void MixAddRamp(const WAVEFORMATEX& format, unsigned char* destination, const unsigned char* source, float startGain,
                float endGain, uint32_t count)
{
    if (!CanMix(format) || !destination || !source) return;
    const uint64_t n = static_cast<uint64_t>(count) * format.nChannels;
    switch (format.wBitsPerSample) {
    case 8:
        MixRampSamples<8>(destination, source, startGain, endGain, n);
        break;
    case 16:
        MixRampSamples<16>(destination, source, startGain, endGain, n);
        break;
    case 24:
        MixRampSamples<24>(destination, source, startGain, endGain, n);
        break;
    default:
        MixRampSamples<32>(destination, source, startGain, endGain, n);
        break;
    }
}

void StretchSamples(const WAVEFORMATEX& format, unsigned char* buffer, uint32_t count, uint32_t factor)
{
    if (!CanMix(format) || !buffer || factor < 2) return;
    const uint64_t frameBytes = FrameBytes(format);
    // Backwards, so that no frame is overwritten before it is copied: frame
    // f goes to f x factor and later, never below f.
    for (uint64_t f = count / factor; f-- > 0;) {
        const unsigned char* from = buffer + f * frameBytes;
        unsigned char* to = buffer + f * factor * frameBytes;
        // With 7 frames and factor 3, frame 1 fills 3 to 5, then frame 0 fills 0 to 2, and frame 6
        // stays. Frame 0 is finally copied onto itself, which memmove allows and memcpy does not.
        for (uint32_t k = factor; k-- > 0;) std::memmove(to + k * frameBytes, from, frameBytes);
    }
}

void DoubleSamples(const WAVEFORMATEX& format, unsigned char* buffer, uint32_t count)
{
    StretchSamples(format, buffer, count, 2);
}

// ---- One voice in one window -------------------------------------------------

bool IsValidSpan(const VoiceSpan& span)
{
    // The segment functions subtract these unsigned positions without further checks; this order
    // keeps the differences from wrapping.
    return span.origin <= span.begin && span.begin <= span.end && span.begin <= span.fadeInEnd
           && span.fadeInEnd <= span.end && span.begin <= span.fadeOutStart && span.fadeOutStart <= span.end;
}

void ClipVoiceWindow(const VoiceSpan& span, uint32_t windowStart, uint32_t windowLength, uint32_t& start,
                     uint32_t& length)
{
    const uint64_t w = windowStart, windowEnd = w + windowLength;
    uint64_t s = span.origin, n = 0;
    // Either the voice is already sounding when the window opens, or it begins inside it. For a
    // voice from 1000 to 5000, window [4000, 6000) gives start 4000 and length 1000; window [0,
    // 1500) gives 1000 and 500. Otherwise the length stays 0.
    if (span.begin <= w && w < span.end) {
        s = w;
        n = Min64(windowLength, span.end - w);
    } else if (w < span.begin && span.begin < windowEnd) {
        s = span.begin;
        n = Min64(windowEnd - span.begin, span.end - span.begin);
    }
    // Never past the sound's last frame, whatever the positions say.
    const uint64_t offset = s - span.origin;
    n = offset >= span.dataFrames ? 0 : Min64(n, span.dataFrames - offset);
    start = static_cast<uint32_t>(s);
    length = static_cast<uint32_t>(n);
}

MixSegment FadeInSegment(const VoiceSpan& span, uint32_t s, uint32_t n)
{
    // An empty segment still carries the volume as its end gain, which the sustain takes over.
    if (span.fadeInEnd == span.begin) return {s, 0, 0.0f, span.volume};
    const float span_ = static_cast<float>(span.fadeInEnd - span.begin);
    auto gain = [&](uint64_t x) { return static_cast<float>(x - span.begin) * span.volume / span_; };
    if (s < span.fadeInEnd) {
        // The gains belong to this window's own ends, so consecutive windows join up. In a fade
        // over frames 0 to 1000 at volume 1, the window [250, 750) ramps from 0.25 to 0.75, and
        // the next one starts at 0.75.
        const uint64_t e = Min64(static_cast<uint64_t>(s) + n, span.fadeInEnd);
        return {s, static_cast<uint32_t>(e - s), gain(s), gain(e)};
    }
    const float full = gain(span.fadeInEnd);
    return {s, 0, full, full};
}

MixSegment FadeOutSegment(const VoiceSpan& span, uint32_t s, uint32_t n)
{
    const uint64_t windowEnd = static_cast<uint64_t>(s) + n;
    // Without a fade-out the empty segment sits at the window's end, so the sustain runs that far.
    if (span.end == span.fadeOutStart) return {static_cast<uint32_t>(windowEnd), 0, span.volume, 0.0f};
    const float span_ = static_cast<float>(span.end - span.fadeOutStart);
    auto gain = [&](uint64_t x) { return static_cast<float>(span.end - x) * span.volume / span_; };
    if (span.fadeOutStart < windowEnd) {
        const uint64_t x0 = std::max<uint64_t>(s, span.fadeOutStart);
        // For a fade from 4000 to 5000 at volume 1, the window [3800, 4500) gives start 4000,
        // length 500 and gains 1 to 0.5. The comparison stops the subtraction from wrapping when
        // x0 lies past the end.
        const uint64_t length = Min64(windowEnd - x0, span.end > x0 ? span.end - x0 : 0);
        return {static_cast<uint32_t>(x0), static_cast<uint32_t>(length), gain(x0), gain(x0 + length)};
    }
    const float full = gain(span.fadeOutStart);
    return {static_cast<uint32_t>(windowEnd), 0, full, full};
}

MixSegment SustainSegment(const MixSegment& fadeIn, const MixSegment& fadeOut)
{
    const uint64_t start = static_cast<uint64_t>(fadeIn.start) + fadeIn.length;
    // Overlapping fades put the fade-out's start before the fade-in's end:
    // nothing is sustained then.
    const uint32_t length = fadeOut.start > start ? static_cast<uint32_t>(fadeOut.start - start) : 0;
    return {static_cast<uint32_t>(start), length, fadeIn.endGain, fadeOut.startGain};
}

bool MixVoiceWindow(const WAVEFORMATEX& format, unsigned char* buffer, uint32_t bufferFrames, uint32_t windowStart,
                    uint32_t windowLength, const VoiceSpan& span, const unsigned char* data, float gain, bool& mixed)
{
    mixed = false;
    if (!CanMix(format) || !buffer || !data || !IsValidSpan(span)) return false;
    uint32_t c = 0, m = 0;
    ClipVoiceWindow(span, windowStart, windowLength, c, m);
    // A voice not heard in this window is a success, with mixed left false.
    if (m == 0) return true;
    const unsigned char* source = data + FramesToBytes(format, c - span.origin);
    const MixSegment fadeIn = FadeInSegment(span, c, m);
    const MixSegment fadeOut = FadeOutSegment(span, c, m);
    const MixSegment sustain = SustainSegment(fadeIn, fadeOut);
    const MixSegment* segments[] = {&fadeIn, &sustain, &fadeOut};
    for (const MixSegment* segment : segments) {
        // Cannot wrap: the clipped start is never before the window, and no segment starts before
        // it. Empty segments pass the bounds check below too.
        const uint64_t offset = segment->start - static_cast<uint64_t>(windowStart);
        if (offset + segment->length > bufferFrames) return false;
        unsigned char* to = buffer + FramesToBytes(format, offset);
        const unsigned char* from = source + FramesToBytes(format, segment->start - static_cast<uint64_t>(c));
        if (segment == &sustain)
            MixAdd(format, to, from, segment->startGain * gain, segment->length);
        else
            MixAddRamp(format, to, from, segment->startGain * gain, segment->endGain * gain, segment->length);
        // Counts frames, not loudness: a voice at gain 0 still sets mixed.
        mixed = mixed || segment->length != 0;
    }
    return true;
}

}  // namespace ZT::sound

// The mixer's arithmetic. Expected values are worked by hand or come from
// the single-precision model in reference/mix_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "WaveTestSupport.h"
#include "ZTWaveformMix.h"

using namespace ZT::sound;
using wavetest::Pcm;

namespace {

// ---- Sample bytes ------------------------------------------------------------

std::vector<unsigned char> Encode(const std::vector<int32_t>& samples, unsigned bits)
{
    std::vector<unsigned char> out;
    for (int32_t v : samples) {
        // 8-bit samples are stored unsigned around 128: -128 becomes 0, 0 becomes 128 and 127
        // becomes 255.
        if (bits == 8) {
            out.push_back(static_cast<unsigned char>(v + 128));
            continue;
        }
        // The unsigned copy makes the shifts take plain bits. For 24 bits, -1000 is 0xFFFFFC18 and
        // gives the bytes 0x18, 0xFC, 0xFF, with the top byte left out.
        const auto u = static_cast<uint32_t>(v);
        for (unsigned b = 0; b < bits / 8; ++b) out.push_back(static_cast<unsigned char>(u >> (8 * b)));
    }
    return out;
}

// The inverse of Encode for 8, 16, 24 and 32 bits. Bytes at the end that do not fill a whole
// sample are ignored.
std::vector<int32_t> Decode(const std::vector<unsigned char>& bytes, unsigned bits)
{
    std::vector<int32_t> out;
    const unsigned step = bits / 8;
    for (size_t i = 0; i + step <= bytes.size(); i += step) {
        if (bits == 8) {
            out.push_back(static_cast<int32_t>(bytes[i]) - 128);
            continue;
        }
        uint32_t u = 0;
        for (unsigned b = 0; b < step; ++b) u |= static_cast<uint32_t>(bytes[i + b]) << (8 * b);
        // Shifting by 32 is undefined, hence the test for less than 32 bits. In 24 bits, 0xFFFC18
        // has its top bit set, so 0xFF000000 is added and the value reads -1000 again.
        if (bits < 32 && (u & (1u << (bits - 1)))) u |= ~0u << bits;  // sign-extend
        out.push_back(static_cast<int32_t>(u));
    }
    return out;
}

// ---- Frame arithmetic --------------------------------------------------------

TEST(WaveformFrames, MsToFramesTruncatesAndSaturates)
{
    struct Case {
        float ms;
        uint32_t rate;
        uint32_t frames;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 999.9 ms at 22,050 Hz is 22,047.8 frames and counts as 22,047, and 0.05 ms is 1.1 frames and
    // counts as 1. The large value 4,294,965,494 is 344 frames above 194,783 x 22,050, because at
    // that size a float counts seconds in steps of 1/64, which is about 344 frames.
    const Case cases[] = {
        {0.0f, 22050, 0},
        {1.0f, 22050, 22},
        {999.9f, 22050, 22047},
        {1000.0f, 22050, 22050},
        {100000.5f, 22050, 2205011},
        {1.0f, 44100, 44},
        {999.9f, 44100, 44095},
        {100000.5f, 44100, 4410022},
        {2200.0f, 22050, 48510},
        {100.0f, 22050, 2205},  // a 100 ms fade
        {0.05f, 22050, 1},
        {0.01f, 22050, 0},
        // Faults mended: negative and NaN times give 0, times past 32 bits
        // of frames saturate instead of wrapping or converting out of range.
        {-0.5f, 22050, 0},
        {-500.0f, 22050, 0},
        {-inf, 22050, 0},
        {nan, 22050, 0},
        {194783000.0f, 22050, 4294965494u},  // the last whole second that fits
        {194784000.0f, 22050, 0xFFFFFFFFu},
        {1e10f, 22050, 0xFFFFFFFFu},
        {1e30f, 44100, 0xFFFFFFFFu},
        {inf, 22050, 0xFFFFFFFFu},
        {1000.0f, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MsToFrames(Pcm(c.rate, 16, 1), c.ms), c.frames) << c.ms << " ms at " << c.rate << " Hz";
}

TEST(WaveformFrames, FramesToMsInSinglePrecision)
{
    struct Case {
        uint32_t frames;
        uint32_t rate;
        float ms;
    };
    // The results are compared exactly, so a change in the order of the float operations can fail
    // a row by its last bit. A rate of 0 gives 0 ms instead of a division by zero.
    const Case cases[] = {
        {0, 22050, 0.0f},        {1, 22050, 0.04535147175192833f},   {22050, 22050, 1000.0f},
        {33075, 22050, 1500.0f}, {22049, 22050, 999.9546508789062f}, {4410000, 44100, 100000.0f},
        {100, 0, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FramesToMs(Pcm(c.rate, 16, 1), c.frames), c.ms) << c.frames << " frames at " << c.rate << " Hz";
}

TEST(WaveformFrames, FramesAndBytes)
{
    struct Case {
        WAVEFORMATEX format;
        uint64_t frames;
        uint64_t bytes;
    };
    // The block align stays 2 here. That 0 bytes are expected shows that the frame size depends on
    // the channel count and not on the block align alone.
    WAVEFORMATEX noChannels = Pcm(22050, 16, 1);
    noChannels.nChannels = 0;
    const Case cases[] = {
        {Pcm(22050, 16, 1), 11025, 22050},
        {Pcm(22050, 8, 1), 11025, 11025},
        {Pcm(44100, 24, 2), 10, 60},
        {Pcm(44100, 32, 2), 0xFFFFFFFFull, 0xFFFFFFFFull * 8},  // no 32-bit wrap
        {noChannels, 100, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FramesToBytes(c.format, c.frames), c.bytes) << c.frames;
        // Without channels both terms below are 0, and subtracting 1 would wrap to a huge byte
        // count.
        if (c.bytes) {
            // One byte short of another frame must still count as the same number of frames: for
            // 24-bit stereo, 60 + 6 - 1 = 65 bytes are 10 frames.
            EXPECT_EQ(BytesToFrames(c.format, c.bytes + FramesToBytes(c.format, 1) - 1), c.frames);
        }
    }
    EXPECT_EQ(BytesToFrames(noChannels, 100), 0u);
    EXPECT_EQ(BytesToFrames(Pcm(22050, 16, 1), 45), 22u);
}

// ---- Sample operations -------------------------------------------------------

struct MixCase {
    const char* name;
    uint16_t bits;
    uint16_t channels;
    std::vector<int32_t> destination;
    std::vector<int32_t> source;
    float gain;     // MixAdd; for ramps the start gain
    float endGain;  // ramps only
    std::vector<int32_t> expected;
};

TEST(WaveformMix, MixAddScalesBySevenTenthsAndClipsPerWidth)
{
    // Each result is destination + source x gain x 0.7, with the scaled part cut towards zero
    // before the sum is clipped. At gain 0.5, 32767 gives 11,468.45 and so 11468, and -32768 gives
    // -11,468.8 and so -11468. In 8 bits, 127 gives 44.45, and 10 + 44 is 54.
    const MixCase cases[] = {
        // 32767 x 0.7f truncates to 22,936; two voices clip at 32,767, not 45,872.
        {"16-bit two full-scale voices", 16, 1, {22936}, {32767}, 1.0f, 0, {32767}},
        {"16-bit first full-scale voice", 16, 1, {0}, {32767}, 1.0f, 0, {22936}},
        {"16-bit gain 0.5", 16, 1, {0, 0, 0, 0}, {1000, -1000, 32767, -32768}, 0.5f, 0, {350, -350, 11468, -11468}},
        {"16-bit negative clip", 16, 1, {-30000}, {-32768}, 1.0f, 0, {-32768}},
        {"16-bit stereo", 16, 2, {0, 100}, {10000, -10000}, 1.0f, 0, {7000, -6900}},
        // 8-bit around 128: the values are sample - 128.
        {"8-bit clips both ways", 8, 1, {100, -100, 0}, {127, -128, 50}, 1.0f, 0, {127, -128, 35}},
        {"8-bit gain 0.5", 8, 1, {0, 0, 10}, {100, -100, 127}, 0.5f, 0, {35, -35, 54}},
        // 24-bit mixes (they rendered silence before) clip at the 24-bit range.
        {"24-bit", 24, 1, {0x7FFFFF, -0x800000, 5}, {0x7FFFFF, -0x800000, 1000}, 1.0f, 0, {0x7FFFFF, -0x800000, 705}},
        // 32-bit sums stop at half the full range.
        {"32-bit extremes",
         32,
         1,
         {0, 0, 0},
         {0x7FFFFFFF, INT32_MIN, 1000000},
         1.0f,
         0,
         {0x3FFFFFFF, -0x40000000, 700000}},
        {"32-bit sum past the bound", 32, 1, {0x30000000}, {0x30000000}, 1.0f, 0, {0x3FFFFFFF}},
        {"huge gain clips", 16, 1, {0, 0}, {1, -1}, 1e30f, 0, {32767, -32768}},
        {"NaN gain adds nothing", 16, 1, {5, -5}, {1000, 1000}, std::numeric_limits<float>::quiet_NaN(), 0, {5, -5}},
        // 0 x infinity is NaN: that sample adds nothing, the others clip.
        {"infinite gain", 16, 1, {0, 0, 0}, {0, 1, -1}, std::numeric_limits<float>::infinity(), 0, {0, 32767, -32768}},
    };
    for (const MixCase& c : cases) {
        const WAVEFORMATEX format = Pcm(22050, c.bits, c.channels);
        std::vector<unsigned char> destination = Encode(c.destination, c.bits);
        const std::vector<unsigned char> source = Encode(c.source, c.bits);
        // The function counts frames, not samples, so the size of the source is divided by the
        // channels. Passing the number of samples would run past both buffers for stereo.
        MixAdd(format, destination.data(), source.data(), c.gain, static_cast<uint32_t>(c.source.size() / c.channels));
        EXPECT_EQ(Decode(destination, c.bits), c.expected) << c.name;
    }
}

TEST(WaveformMix, MixAddRampStepsPerSampleAndNeverReachesTheEndGain)
{
    // Sample i of n gets the gain start + (end - start) x i / n, so the last one stops a step
    // short of the end gain. In the rise over 8 samples of 10000 a step adds 7000 / 8 = 875 and
    // the last value is 6125. In the fall the second value is -11899 and not -11900, because the
    // float product lies just below 11,900 in size and is cut.
    const MixCase cases[] = {
        {"16-bit rise",
         16,
         1,
         std::vector<int32_t>(8, 0),
         std::vector<int32_t>(8, 10000),
         0.0f,
         1.0f,
         {0, 875, 1750, 2625, 3500, 4375, 5250, 6125}},
        {"16-bit fall",
         16,
         1,
         std::vector<int32_t>(5, 0),
         std::vector<int32_t>(5, -20000),
         1.0f,
         0.25f,
         {-14000, -11899, -9800, -7700, -5600}},
        // The step is per sample, not per frame: the channels of a frame differ.
        {"16-bit stereo", 16, 2, {0, 0, 0, 0}, {10000, 10000, 10000, 10000}, 0.0f, 1.0f, {0, 1750, 3500, 5250}},
        {"24-bit fall",
         24,
         1,
         {0, 0, 0, 0},
         std::vector<int32_t>(4, 0x400000),
         1.0f,
         0.0f,
         {2936012, 2202009, 1468006, 734003}},
        {"NaN start gain adds nothing",
         16,
         1,
         {3, 3},
         {1000, 1000},
         std::numeric_limits<float>::quiet_NaN(),
         1.0f,
         {3, 3}},
        // Sample 0 gets 0 + infinity x 0 / 4, NaN: nothing; the rest clip.
        {"infinite end gain",
         16,
         1,
         {0, 0, 0, 0},
         {1000, 1000, -1000, 1000},
         0.0f,
         std::numeric_limits<float>::infinity(),
         {0, 32767, -32768, 32767}},
    };
    for (const MixCase& c : cases) {
        const WAVEFORMATEX format = Pcm(22050, c.bits, c.channels);
        std::vector<unsigned char> destination = Encode(c.destination, c.bits);
        const std::vector<unsigned char> source = Encode(c.source, c.bits);
        MixAddRamp(format, destination.data(), source.data(), c.gain, c.endGain,
                   static_cast<uint32_t>(c.source.size() / c.channels));
        EXPECT_EQ(Decode(destination, c.bits), c.expected) << c.name;
    }
}

TEST(WaveformMix, OtherWidthsMixNothing)
{
    WAVEFORMATEX twelveBits = Pcm(22050, 16, 1);
    twelveBits.wBitsPerSample = 12;
    // Four frames of two bytes fill these 8 bytes exactly, and the two patterns differ, so mixing
    // them as 16-bit samples would change the destination.
    std::vector<unsigned char> destination(8, 0x11), source(8, 0x7F);
    MixAdd(twelveBits, destination.data(), source.data(), 1.0f, 4);
    MixAddRamp(twelveBits, destination.data(), source.data(), 1.0f, 0.0f, 4);
    EXPECT_EQ(destination, std::vector<unsigned char>(8, 0x11));
}

// ---- Stretch -----------------------------------------------------------------

TEST(WaveformStretch, EachOfTheFirstFramesIsRepeatedFactorTimes)
{
    struct Case {
        uint16_t bits, channels;
        uint32_t frames, factor;
    };
    // 11,025 frames leave one over for the factors 2 and 4 and none for 3. Two frames by 4 are too
    // few for a single group, so nothing moves, and the factors 1 and 0 must leave the buffer as
    // it is.
    const Case cases[] = {
        {16, 1, 11025, 2}, {16, 2, 11025, 2}, {16, 1, 11025, 3}, {16, 1, 11025, 4}, {16, 2, 11025, 3}, {8, 1, 11025, 4},
        {24, 2, 11025, 3}, {32, 1, 11025, 2}, {16, 1, 7, 3},     {16, 1, 2, 4},     {16, 1, 100, 1},   {16, 1, 100, 0},
    };
    for (const Case& c : cases) {
        const WAVEFORMATEX format = Pcm(22050, c.bits, c.channels);
        const uint32_t frameBytes = c.channels * c.bits / 8u;
        // Every frame holds its own index in every byte pair, so that each
        // output frame shows which input frame it came from.
        std::vector<unsigned char> buffer(static_cast<size_t>(c.frames) * frameBytes);
        // Adding b makes the bytes within a frame differ too, so swapped channels would show.
        // Frame 300 in 16-bit stereo holds 44, 2, 46, 4.
        for (uint32_t f = 0; f < c.frames; ++f)
            for (uint32_t b = 0; b < frameBytes; ++b)
                buffer[f * frameBytes + b] = static_cast<unsigned char>((b % 2 ? f >> 8 : f) + b);
        // The stretch works in place and overwrites frames it was given, so the expected ones must
        // come from a copy.
        const std::vector<unsigned char> before = buffer;
        StretchSamples(format, buffer.data(), c.frames, c.factor);

        const uint32_t k = c.factor < 2 ? 1 : c.factor;
        // Only whole groups of k are filled. For 7 frames by 3 this is 6: the output takes frames
        // 0, 0, 0, 1, 1, 1, and the last frame keeps its own content, frame 6.
        const uint32_t stretched = c.frames / k * k;
        // Mismatches are counted and checked once, so one bad case gives one message instead of
        // thousands.
        size_t wrong = 0;
        for (uint32_t f = 0; f < c.frames; ++f) {
            const uint32_t from = f < stretched ? f / k : f;
            wrong += std::memcmp(&buffer[f * frameBytes], &before[from * frameBytes], frameBytes) != 0;
        }
        EXPECT_EQ(wrong, 0u) << c.bits << "-bit " << c.channels << " ch " << c.frames << " frames by " << c.factor;
    }
}

TEST(WaveformStretch, DoubleSamplesIsTheStretchByTwo)
{
    // Of 11,025 frames the first 11,024 play the first 5,512 twice; the
    // last keeps its own mix.
    const WAVEFORMATEX format = Pcm(22050, 16, 2);
    std::vector<int32_t> samples(11025 * 2);
    // There are 22,050 values, fewer than the modulus, so no value occurs twice and a sample taken
    // from a wrong place cannot match by chance.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int32_t>(i % 30000) - 15000;
    std::vector<unsigned char> buffer = Encode(samples, 16);
    DoubleSamples(format, buffer.data(), 11025);
    const std::vector<int32_t> out = Decode(buffer, 16);
    EXPECT_EQ(out[0], samples[0]);
    // Indexes count samples, two to a frame: out[2] and out[3] are the left and right of frame 1,
    // which repeats frame 0. Further down, frames 11,022 and 11,023 both come from frame 5,511.
    EXPECT_EQ(out[2], samples[0]);
    EXPECT_EQ(out[3], samples[1]);
    EXPECT_EQ(out[11022 * 2], samples[5511 * 2]);
    EXPECT_EQ(out[11023 * 2 + 1], samples[5511 * 2 + 1]);
    EXPECT_EQ(out[11024 * 2], samples[11024 * 2]);
    EXPECT_EQ(out[11024 * 2 + 1], samples[11024 * 2 + 1]);

    // As in mixing, a width of 12 bits is not handled and the bytes stay as they were.
    WAVEFORMATEX twelveBits = format;
    twelveBits.wBitsPerSample = 12;
    std::vector<unsigned char> untouched = {1, 2, 3, 4, 5, 6};
    DoubleSamples(twelveBits, untouched.data(), 2);
    EXPECT_EQ(untouched, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
}

// ---- Segments and one voice in one window ------------------------------------

VoiceSpan Span(uint32_t origin, uint32_t begin, uint32_t end, uint32_t fadeInEnd, uint32_t fadeOutStart, float volume,
               uint32_t dataFrames)
{
    // All positions are frames on the timeline, while dataFrames is a length counted from the
    // origin. Timeline frame t plays frame t - origin of the sound, so a begin later than the
    // origin skips the head of the data.
    VoiceSpan span;
    span.origin = origin;
    span.begin = begin;
    span.end = end;
    span.fadeInEnd = fadeInEnd;
    span.fadeOutStart = fadeOutStart;
    span.volume = volume;
    span.dataFrames = dataFrames;
    return span;
}

void ExpectSegment(const MixSegment& got, const MixSegment& want, const char* what)
{
    // The gains are compared exactly, which works because the expected ones, such as 0.5 and 1.0,
    // have exact float values.
    EXPECT_EQ(got.start, want.start) << what;
    EXPECT_EQ(got.length, want.length) << what;
    EXPECT_EQ(got.startGain, want.startGain) << what;
    EXPECT_EQ(got.endGain, want.endGain) << what;
}

TEST(WaveformVoice, WindowsAreClippedToTheHeardPartAndTheData)
{
    struct Case {
        const char* name;
        VoiceSpan span;
        uint32_t w, n;
        uint32_t start, length;
    };
    // With 400 frames of data from origin 1000 the sound ends at 1400, the same as the heard end.
    // The rows with 250 and 50 frames move the data's end to 1250 and 1050, which then limits the
    // window instead.
    const VoiceSpan heard = Span(1000, 1100, 1400, 1100, 1400, 1.0f, 400);
    // A window from 1350 over 100 frames keeps 1350 to 1400, so 50 remain. In the last row the
    // window's end lies past 32 bits: a wrapped sum would end before the start, while the true
    // overlap up to 0xFFFFFFFF is 15 frames.
    const Case cases[] = {
        {"inside", heard, 1200, 50, 1200, 50},
        {"over the end", heard, 1350, 100, 1350, 50},
        {"before the begin", heard, 900, 1000, 1100, 300},
        {"ends at the begin", heard, 1000, 100, 1000, 0},
        {"past the end", heard, 1400, 100, 1000, 0},
        {"the data is shorter", Span(1000, 1100, 1400, 1100, 1400, 1.0f, 250), 1200, 100, 1200, 50},
        {"the data ends before", Span(1000, 1100, 1400, 1100, 1400, 1.0f, 50), 1200, 100, 1200, 0},
        {"near 2^32", Span(0, 0xFFFFFF00u, 0xFFFFFFFFu, 0xFFFFFF00u, 0xFFFFFFFFu, 1.0f, 0xFFFFFFFFu), 0xFFFFFFF0u,
         0x100, 0xFFFFFFF0u, 0xF},
    };
    for (const Case& c : cases) {
        // Both start at 7, a value no row expects, so an output the function left unset would be
        // seen.
        uint32_t start = 7, length = 7;
        ClipVoiceWindow(c.span, c.w, c.n, start, length);
        EXPECT_EQ(length, c.length) << c.name;
        // For an empty window the start carries no meaning, and only the length is checked.
        if (c.length) {
            EXPECT_EQ(start, c.start) << c.name;
        }
    }
}

TEST(WaveformVoice, SegmentsOfTheFadesAndTheSustain)
{
    // Heard 100..1000, fading in to 200 and out from 900, at volume 1.
    const VoiceSpan span = Span(0, 100, 1000, 200, 900, 1.0f, 1000);
    // At 150 the fade has covered 50 of its 100 frames, so the segment starts at gain 0.5 and
    // reaches 1.0 at frame 200. Starting each window at the gain reached so far is what keeps a
    // fade smooth over several windows.
    ExpectSegment(FadeInSegment(span, 150, 100), {150, 50, 0.5f, 1.0f}, "fade-in ends in the window");
    ExpectSegment(FadeInSegment(span, 100, 50), {100, 50, 0.0f, 0.5f}, "fade-in goes on");
    ExpectSegment(FadeInSegment(span, 300, 100), {300, 0, 1.0f, 1.0f}, "fade-in over");
    // The fade-out covers 900 to 1000. The window ends at 950, halfway through, which gives the
    // end gain 0.5.
    ExpectSegment(FadeOutSegment(span, 850, 100), {900, 50, 1.0f, 0.5f}, "fade-out starts in the window");
    // A fade-out that has not begun yields an empty segment at the window's end, 400. The sustain
    // stops where the fade-out starts, so this position lets it fill the rest of the window.
    ExpectSegment(FadeOutSegment(span, 300, 100), {400, 0, 1.0f, 1.0f}, "fade-out to come");
    ExpectSegment(SustainSegment(FadeInSegment(span, 150, 800), FadeOutSegment(span, 150, 800)), {200, 700, 1.0f, 1.0f},
                  "sustain between the fades");

    // A fade is absent when fadeInEnd equals begin or fadeOutStart equals end. The segments are
    // then empty, so their gains from 0 to the volume and back touch no sample.
    const VoiceSpan noFades = Span(0, 100, 1000, 100, 1000, 0.5f, 1000);
    ExpectSegment(FadeInSegment(noFades, 100, 50), {100, 0, 0.0f, 0.5f}, "no fade-in");
    ExpectSegment(FadeOutSegment(noFades, 950, 50), {1000, 0, 0.5f, 0.0f}, "no fade-out");

    // Fault mended: fades that overlap (in to 800, out from 300) leave no
    // room for a sustain; its length is 0, not 300 - 800 wrapped.
    const VoiceSpan overlap = Span(0, 100, 1000, 800, 300, 1.0f, 1000);
    // The two segments share the frames 300 to 800, where the voice is subject to both ramps.
    const MixSegment in = FadeInSegment(overlap, 100, 900), out = FadeOutSegment(overlap, 100, 900);
    ExpectSegment(in, {100, 700, 0.0f, 1.0f}, "overlapping fade-in");
    ExpectSegment(out, {300, 700, 1.0f, 0.0f}, "overlapping fade-out");
    EXPECT_EQ(SustainSegment(in, out).length, 0u);
}

// A buffer with guard bytes on both sides, so that a write or read past the
// span shows in a release build too (and under AddressSanitizer at once).
struct Guarded {
    // The whole block gets the guard pattern first, then only the middle gets the fill byte. The
    // order matters, since the pattern would otherwise cover the contents.
    explicit Guarded(size_t bytes, unsigned char fill) : all(bytes + 2 * kGuard, kPattern)
    {
        std::memset(all.data() + kGuard, fill, bytes);
    }
    unsigned char* data() { return all.data() + kGuard; }
    bool GuardsIntact() const
    {
        // One index walks both guards at once, from the front and from the back.
        for (size_t i = 0; i < kGuard; ++i)
            if (all[i] != kPattern || all[all.size() - 1 - i] != kPattern) return false;
        return true;
    }
    std::vector<int32_t> Samples16() const
    {
        // Decodes the middle part alone, so index 0 is the first frame of the span and not a guard
        // byte.
        return Decode(std::vector<unsigned char>(all.begin() + kGuard, all.end() - kGuard), 16);
    }
    static constexpr size_t kGuard = 64;
    static constexpr unsigned char kPattern = 0xA5;
    std::vector<unsigned char> all;
};

TEST(WaveformVoice, AWindowBeforeTheBeginMixesFromTheBeginAtItsOffset)
{
    // The sound's frame k holds 10 k, so its mix at gain 1 is exactly 7 k.
    const WAVEFORMATEX format = Pcm(22050, 16, 1);
    Guarded data(400 * 2, 0);
    for (int k = 0; k < 400; ++k) {
        // The largest value is 3990, which fits a positive 16-bit sample, so its low and high
        // bytes can be written directly.
        data.data()[2 * k] = static_cast<unsigned char>((10 * k) & 0xFF);
        data.data()[2 * k + 1] = static_cast<unsigned char>((10 * k) >> 8);
    }
    // Origin 1000, heard 1100..1400 (100 frames trimmed at the head).
    const VoiceSpan span = Span(1000, 1100, 1400, 1100, 1400, 1.0f, 400);
    Guarded buffer(1000 * 2, 0);
    // Set to false before the call, so the true expected afterwards must come from the mixer.
    bool mixed = false;
    // The buffer covers the timeline from 900 to 1900, while the voice is heard from 1100 to 1400.
    // Both ends of the window therefore hang over, and source and destination need different
    // offsets.
    ASSERT_TRUE(MixVoiceWindow(format, buffer.data(), 1000, 900, 1000, span, data.data(), 1.0f, mixed));
    EXPECT_TRUE(mixed);
    EXPECT_TRUE(buffer.GuardsIntact());
    EXPECT_TRUE(data.GuardsIntact());
    const std::vector<int32_t> out = buffer.Samples16();
    size_t wrong = 0;
    for (int f = 0; f < 1000; ++f) {
        const int timeline = 900 + f;
        // Timeline frame 1100 is buffer frame 200 and plays data frame 100, so it holds 700. The
        // last heard frame, 1399, holds 2793, and everything around the heard part must stay 0.
        const int32_t expected = timeline >= 1100 && timeline < 1400 ? 7 * (timeline - 1000) : 0;
        wrong += out[f] != expected;
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(WaveformVoice, TwoFullScaleVoicesClipInsteadOfAdding)
{
    const WAVEFORMATEX format = Pcm(22050, 16, 1);
    const std::vector<unsigned char> data = Encode({32767, 32767}, 16);
    // The fade-in ends at the begin and the fade-out starts at the end, so both frames are sustain
    // at full volume.
    const VoiceSpan span = Span(0, 0, 2, 0, 2, 1.0f, 2);
    std::vector<unsigned char> buffer(4, 0);
    bool mixed = false;
    ASSERT_TRUE(MixVoiceWindow(format, buffer.data(), 2, 0, 2, span, data.data(), 1.0f, mixed));
    EXPECT_EQ(Decode(buffer, 16), (std::vector<int32_t>{22936, 22936}));
    // Mixing the same voice into the same buffer again stands for a second voice, because the
    // mixer adds to what is already there.
    ASSERT_TRUE(MixVoiceWindow(format, buffer.data(), 2, 0, 2, span, data.data(), 1.0f, mixed));
    EXPECT_EQ(Decode(buffer, 16), (std::vector<int32_t>{32767, 32767}));
}

TEST(WaveformVoice, AFadeSplitOverTwoWindowsContinuesTheRamp)
{
    // A 100 ms fade-in at 22,050 Hz (2,205 frames) to volume 0.8, mixed in
    // one window and in two windows split at frame 1,102. Each window's ramp
    // starts at the gain the fade has reached there; the float steps of the
    // two ramps differ from those of one by at most one unit in one sample
    // (the model gives the sums -31,720 and -31,719 for this sound).
    const WAVEFORMATEX format = Pcm(22050, 16, 1);
    std::vector<int32_t> sound(4410);
    // A repeatable sequence that jumps over the whole 16-bit range, so that a wrong gain or a
    // shifted frame changes the sums.
    for (int i = 0; i < 4410; ++i) sound[i] = (i * 7919) % 65536 - 32768;
    const std::vector<unsigned char> data = Encode(sound, 16);
    const VoiceSpan span = Span(0, 0, 4410, 2205, 4410, 0.8f, 4410);

    std::vector<unsigned char> one(2205 * 2, 0), two(2205 * 2, 0);
    bool mixed = false;
    ASSERT_TRUE(MixVoiceWindow(format, one.data(), 2205, 0, 2205, span, data.data(), 1.0f, mixed));
    ASSERT_TRUE(MixVoiceWindow(format, two.data(), 1102, 0, 1102, span, data.data(), 1.0f, mixed));
    // The target pointer moves on by 1,102 frames of two bytes and the window start moves by the
    // same 1,102 frames. If the two disagreed, the second half would land in the wrong place or
    // restart the sound. 1,102 + 1,103 gives the full 2,205.
    ASSERT_TRUE(MixVoiceWindow(format, two.data() + 1102 * 2, 1103, 1102, 1103, span, data.data(), 1.0f, mixed));
    const std::vector<int32_t> a = Decode(one, 16), b = Decode(two, 16);
    int64_t sumA = 0, sumB = 0;
    int maxDiff = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sumA += a[i];
        sumB += b[i];
        // The sums alone could hide differences that cancel out, so the largest difference of a
        // single sample is tracked as well.
        maxDiff = std::max(maxDiff, std::abs(a[i] - b[i]));
    }
    EXPECT_EQ(sumA, -31720);
    EXPECT_EQ(sumB, -31719);
    EXPECT_LE(maxDiff, 1);
    // These positions are the start of the fade, both sides of the split and the last frame. Frame
    // 0 has gain 0. Frame 1 holds -24849 at gain 0.8 / 2205, which times 0.7 is -6.3 and so -6.
    const std::vector<int32_t> atOne = {a[0], a[1], a[1101], a[1102], a[2204]};
    EXPECT_EQ(atOne, (std::vector<int32_t>{0, -6, -8454, -6246, -6643}));
    const std::vector<int32_t> atTwo = {b[1101], b[1102], b[2204]};
    EXPECT_EQ(atTwo, (std::vector<int32_t>{-8454, -6246, -6643}));
}

TEST(WaveformVoice, OverlappingFadesStayInsideTheBufferAndTheData)
{
    // Heard 0..100, fading in to 80 and out from 20: windows over the whole
    // voice and inside the overlap.
    const WAVEFORMATEX format = Pcm(22050, 16, 2);
    Guarded data(100 * 4, 0x40);
    // The fades overlap from 20 to 80, so no frame of this voice is plain sustain.
    const VoiceSpan span = Span(0, 0, 100, 80, 20, 1.0f, 100);
    struct Window {
        uint32_t start, length;
    };
    // The windows take in the whole voice, a part entirely within the overlap, the start of the
    // fade-out at 20 and the end of the fade-in at 80. Only the bounds are checked here, not the
    // mixed values.
    for (const Window w : {Window{0, 100}, Window{50, 10}, Window{0, 30}, Window{70, 30}}) {
        // The buffer is exactly as long as the window, four bytes to a stereo frame, so one frame
        // too many would land in the guard.
        Guarded buffer(w.length * 4, 0);
        bool mixed = false;
        EXPECT_TRUE(MixVoiceWindow(format, buffer.data(), w.length, w.start, w.length, span, data.data(), 1.0f, mixed));
        EXPECT_TRUE(mixed);
        EXPECT_TRUE(buffer.GuardsIntact()) << w.start;
        EXPECT_TRUE(data.GuardsIntact()) << w.start;
    }
}

TEST(WaveformVoice, ASegmentPastTheBufferIsRefused)
{
    const WAVEFORMATEX format = Pcm(22050, 16, 1);
    const std::vector<unsigned char> data(200 * 2, 0x10);
    const VoiceSpan span = Span(0, 0, 200, 0, 200, 1.0f, 200);
    // The voice has sound for all 100 frames of the window, so only the size of the buffer can
    // stop the mixing. Without that limit, 100 bytes would be written past the end.
    Guarded buffer(50 * 2, 0);
    bool mixed = false;
    // A window of 100 frames over a buffer of 50.
    EXPECT_FALSE(MixVoiceWindow(format, buffer.data(), 50, 0, 100, span, data.data(), 1.0f, mixed));
    EXPECT_TRUE(buffer.GuardsIntact());
    // A span that breaks its own order mixes nothing.
    const VoiceSpan broken = Span(0, 150, 100, 150, 100, 1.0f, 200);
    EXPECT_FALSE(MixVoiceWindow(format, buffer.data(), 50, 0, 50, broken, data.data(), 1.0f, mixed));
    // The flag is not reset between the two calls, so this also shows that the refused window did
    // not report a mix.
    EXPECT_FALSE(mixed);
}

TEST(WaveformVoice, TwentyFourBitVoicesAreMixedAndStretched)
{
    const WAVEFORMATEX format = Pcm(22050, 24, 1);
    const std::vector<unsigned char> data = Encode({1000, -1000, 0x7FFFFF, 10}, 24);
    // The volume 0.5 times 0.7 scales each sample by 0.35: 1000 becomes 350, 0x7FFFFF becomes
    // 2936012 and 10 becomes 3.5, cut to 3.
    const VoiceSpan span = Span(0, 0, 4, 0, 4, 0.5f, 4);
    std::vector<unsigned char> buffer(4 * 3, 0);
    bool mixed = false;
    ASSERT_TRUE(MixVoiceWindow(format, buffer.data(), 4, 0, 4, span, data.data(), 1.0f, mixed));
    EXPECT_EQ(Decode(buffer, 24), (std::vector<int32_t>{350, -350, 2936012, 3}));
    DoubleSamples(format, buffer.data(), 4);
    // Four frames doubled in place keep only the first two, each played twice. The frames 2936012
    // and 3 are overwritten.
    EXPECT_EQ(Decode(buffer, 24), (std::vector<int32_t>{350, 350, -350, -350}));
}

}  // namespace

// Convert: hand-worked edge cases, the progress sequence, a long conversion
// whose positions pass 32 bits, and every pair of format-bit formats (and
// 24/32-bit ones) against a literal per-frame model of the algorithm.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "WaveTestSupport.h"
#include "ZTProgress.h"
#include "ZTWave.h"

using namespace wavetest;

namespace {

// The algorithm step by step through GetSample and SetSample, one frame at a
// time, with 64-bit positions.
std::unique_ptr<CZTWave> ModelConvert(CZTWave& s, const WAVEFORMATEX& f)
{
    const WAVEFORMATEX& sf = *s.GetFormat();
    // Whole frames only: the division drops an incomplete last frame, such as the third byte of
    // 16-bit mono data.
    const uint64_t sourceFrames = s.GetDataLength() / (sf.nChannels * sf.wBitsPerSample / 8);
    CZTWave t;
    t.SetFormat(&f);
    // The source rate is doubled until it reaches the target. For 8,000 to 48,000 it goes 16,000,
    // 32,000, 64,000, so r is 64,000 and e below is 8. A target at or below the source rate leaves
    // r unchanged and e at 1.
    uint64_t r = sf.nSamplesPerSec;
    while (r < f.nSamplesPerSec) r *= 2;
    t.SetSampleRate(static_cast<uint32_t>(r));
    uint64_t e = r / sf.nSamplesPerSec;
    const uint64_t tLength = sourceFrames * e * f.nChannels * f.wBitsPerSample / 8;
    t.Allocate(static_cast<uint32_t>(tLength));
    t.SetDataLength(static_cast<uint32_t>(tLength));
    const uint64_t tFrames = sourceFrames * e;
    if (tLength > 0) {
        // With equal formats the bytes are copied directly. tLength counts whole frames, so taking
        // the smaller length leaves out an incomplete last frame.
        if (t.FormatEquals(s)) {
            unsigned char* to = t.Lock();
            unsigned char* from = s.Lock();
            std::memcpy(to, from, std::min<uint64_t>(tLength, s.GetDataLength()));
            s.Unlock(from);
            t.Unlock(to);
        } else {
            for (uint64_t i = 0; i < sourceFrames; ++i) {
                const auto [l, rr] = s.GetSample(static_cast<uint32_t>(i));
                // Source frames land e apart; the frames between them are filled by the midpoint
                // passes below.
                t.SetSample(static_cast<uint32_t>(i * e), l, rr);
            }
            // Each pass fills the middle of the gaps and halves them. With e = 8 it writes frames
            // 4, 12, 20 and so on, then 2, 6, 10, then the odd frames. The wide gaps must come
            // first, because later passes read the midpoints written earlier.
            while (e > 1) {
                const uint64_t h = (e + 1) / 2;
                for (uint64_t v = 0; v < tFrames; v += e) {
                    const auto a = t.GetSample(static_cast<uint32_t>(v));
                    const auto b = t.GetSample(static_cast<uint32_t>(v + e));
                    // The sum is an int, so it cannot overflow 16 bits, and the division rounds
                    // toward zero: (-3 + -4) / 2 is -3.
                    t.SetSample(static_cast<uint32_t>(v + h), static_cast<int16_t>((a.first + b.first) / 2),
                                static_cast<int16_t>((a.second + b.second) / 2));
                }
                e /= 2;
            }
        }
    }
    // The byte length is scaled by the two average byte rates, rounded to nearest, then raised to
    // a whole block. Ten bytes of 44,100 Hz 16-bit mono going to 22,050 Hz give (441,000 + 44,100)
    // / 88,200 = 5, raised to 6, which is three frames.
    uint64_t length = (static_cast<uint64_t>(f.nAvgBytesPerSec) * s.GetDataLength() + sf.nAvgBytesPerSec / 2) /
                      sf.nAvgBytesPerSec;
    length = (length + f.nBlockAlign - 1) / f.nBlockAlign * f.nBlockAlign;
    auto w = std::make_unique<CZTWave>();
    w->SetFormat(&f);
    w->Allocate(static_cast<uint32_t>(length));
    w->SetDataLength(static_cast<uint32_t>(length));
    const uint64_t wFrames = length / (f.nChannels * f.wBitsPerSample / 8);
    // Output is made in blocks of 8,192 frames because the block start takes part in the rounding
    // of the position below.
    for (uint64_t s0 = 0; s0 < wFrames; s0 += 8192) {
        for (uint64_t i = 0; i < 8192 && s0 + i < wFrames; ++i) {
            // k is a position in quarter frames of t. Block start and offset are divided
            // separately and each is truncated, so the two must not be merged: with r = 64,000 and
            // a target of 48,000, frame 8,193 gives 43,690 + 5 = 43,695, while a single division
            // would give 43,696.
            const uint64_t k = (r * s0 * 4) / f.nSamplesPerSec + (i * r * 4) / f.nSamplesPerSec;
            int16_t l = 0;
            int16_t rr = 0;
            // The reads below can reach frame k / 4 + 1, so that frame must exist; otherwise the
            // output stays silent. This is why a same-rate conversion ends in a zero frame.
            if (k / 4 + 1 < tFrames) {
                int sl = 0;
                int sr = 0;
                // Four quarter steps make a weighted mean of two neighbours: k = 5 reads frames 1,
                // 1, 1 and 2, which is three parts of frame 1 to one of frame 2.
                for (uint64_t q = 0; q < 4; ++q) {
                    const auto p = t.GetSample(static_cast<uint32_t>((k + q) / 4));
                    sl += p.first;
                    sr += p.second;
                }
                // The shift rounds down, unlike the division in the midpoint passes: a sum of -5
                // gives -2 here, where -5 / 4 would give -1.
                l = static_cast<int16_t>(sl >> 2);
                rr = static_cast<int16_t>(sr >> 2);
            }
            w->SetSample(static_cast<uint32_t>(s0 + i), l, rr);
        }
    }
    return w;
}

// Repeatable noise: the generator's output is fixed by the standard, so a given seed yields the
// same bytes on each run and a failing pair can be reproduced.
std::vector<uint8_t> Noise(size_t bytes, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(bytes);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// One conversion with its samples written out; stereo samples are interleaved, left first.
struct EdgeCase {
    const char* name;
    WAVEFORMATEX from, to;
    std::vector<int16_t> source, expected;
};

TEST(WaveConvert, EdgeCases)
{
    // In the halving case the output frames sit at quarter positions 0, 8 and 16, that is at
    // source frames 0, 2 and 4. Frame 4 is the last and has no successor, so the result is 10, 30,
    // 0.
    const EdgeCase cases[] = {
        {"same format: last frame silent", Pcm(22050, 16, 1), Pcm(22050, 16, 1), {1, 2, 3, 4}, {1, 2, 3, 0}},
        {"doubling: means halved toward zero", Pcm(11025, 16, 1), Pcm(22050, 16, 1), {3, 4}, {3, 3, 4, 0}},
        {"doubling of negatives", Pcm(11025, 16, 1), Pcm(22050, 16, 1), {-3, -4}, {-3, -3, -4, 0}},
        {"halving with odd M", Pcm(44100, 16, 1), Pcm(22050, 16, 1), {10, 20, 30, 40, 50}, {10, 30, 0}},
        {"stereo to mono keeps left", Pcm(22050, 16, 2), Pcm(22050, 16, 1), {100, -100, 200, -200, 300, -300},
         {100, 200, 0}},
        {"mono to stereo duplicates", Pcm(22050, 16, 1), Pcm(22050, 16, 2), {100, 200, 300},
         {100, 100, 200, 200, 0, 0}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CZTWave source;
        Fill(source, c.from, Le16(c.source));
        std::unique_ptr<CZTWave> out(source.Convert(&c.to));
        ASSERT_NE(out, nullptr);
        // The 18 bytes take in cbSize as well, so the result must carry the requested format in
        // full.
        EXPECT_EQ(std::memcmp(out->GetFormat(), &c.to, 18), 0);
        EXPECT_EQ(Samples16(*out), c.expected);
    }
}

TEST(WaveConvert, LengthRoundsUpToTheTargetBlock)
{
    // (16,000 x 20 + 22,050) / 44,100 = 7 bytes, one more for a whole frame.
    CZTWave source;
    Fill(source, Pcm(22050, 16, 1), Le16(std::vector<int16_t>(10, 5)));
    const WAVEFORMATEX to = Pcm(8000, 16, 1);
    std::unique_ptr<CZTWave> out(source.Convert(&to));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetDataLength(), 8u);
    // 8-bit target: silence is written as 128.
    const WAVEFORMATEX to8 = Pcm(22050, 8, 1);
    std::unique_ptr<CZTWave> out8(source.Convert(&to8));
    ASSERT_NE(out8, nullptr);
    // A 16-bit value of 5 is too small to move an 8-bit sample off its midpoint, so the nine
    // converted frames and the silent last one look alike.
    EXPECT_EQ(Bytes(*out8), (std::vector<uint8_t>{128, 128, 128, 128, 128, 128, 128, 128, 128, 128}));
}

// Keeps percentages and cancel queries in one list, so that a test also checks how the two
// interleave. No expected percentage is negative, which leaves -1 free as the marker.
class CRecorder : public ZT::CProgress {
public:
    void SetPercent(float percent) override { events.push_back(percent); }
    ZT::Result QueryCancel() override
    {
        events.push_back(-1.0f);  // marks a query
        return ZT::Result(1);     // ignored by conversion
    }
    std::vector<float> events;
};

TEST(WaveConvert, ProgressSequences)
{
    {
        SCOPED_TRACE("8,000 to 48,000: three midpoint passes, two blocks");
        CZTWave source;
        Fill(source, Pcm(8000, 16, 1), Le16(std::vector<int16_t>(2000, 7)));
        const WAVEFORMATEX to = Pcm(48000, 16, 1);
        CRecorder progress;
        std::unique_ptr<CZTWave> out(source.Convert(&to, 0xFFFFFFFF, &progress));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetDataLength(), 24000u);
        // 12,000 frames: blocks end at 8,192 (50 + 34) and 12,000.
        EXPECT_EQ(progress.events,
                  (std::vector<float>{10, -1, 50, 30, 20, 50, -1, 84, -1, 100, -1, 100, -1}));
    }
    {
        SCOPED_TRACE("same format");
        CZTWave source;
        Fill(source, Pcm(22050, 16, 1), Le16({1, 2, 3, 4}));
        const WAVEFORMATEX to = Pcm(22050, 16, 1);
        CRecorder progress;
        std::unique_ptr<CZTWave> out(source.Convert(&to, 0xFFFFFFFF, &progress));
        ASSERT_NE(out, nullptr);
        // Without a rate change there are no midpoint passes, and the four frames fit in one
        // block, so the sequence is shorter.
        EXPECT_EQ(progress.events, (std::vector<float>{20, -1, 50, -1, 100, -1, 100, -1}));
    }
}

TEST(WaveConvert, LongConversionPastThirtyTwoBitPositions)
{
    // 60 s at 22,050 Hz doubled: output frame 2i is source frame i, 2i + 1
    // the mean of i and i + 1. The quarter-frame positions pass 2^32 after
    // about 24,000 frames.
    const uint32_t n = 60 * 22050;
    std::vector<int16_t> samples(n);
    // Values run from -7,000 to 6,986 and fit 16 bits. The inner cast to int keeps the subtraction
    // signed. The period of 1,999 does not divide the block length, so a block read from the wrong
    // place shows up.
    for (uint32_t i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(static_cast<int>(i % 1999) * 7 - 7000);
    CZTWave source;
    Fill(source, Pcm(22050, 16, 1), Le16(samples));
    const WAVEFORMATEX to = Pcm(44100, 16, 1);
    std::unique_ptr<CZTWave> out(source.Convert(&to));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->GetDataLength(), 4u * n);
    // Checks the tail, where positions are largest. It stops before n - 1 because the mean needs
    // frame i + 1.
    for (uint32_t i = n - 20; i < n - 1; ++i) {
        EXPECT_EQ(out->GetSample(2 * i).first, samples[i]) << i;
        EXPECT_EQ(out->GetSample(2 * i + 1).first, static_cast<int16_t>((samples[i] + samples[i + 1]) / 2)) << i;
    }
    EXPECT_EQ(out->GetSample(2 * n - 1).first, 0);
}

TEST(WaveConvert, EveryPairOfFlagFormatsMatchesTheModel)
{
    std::vector<uint32_t> flags;
    // One flag for each of the 32 bits, which makes 1,024 conversions below; the unsigned 1 lets
    // the shift reach the top bit.
    for (int b = 0; b < 32; ++b) flags.push_back(1u << b);
    uint32_t seed = 1;
    for (uint32_t fromFlag : flags) {
        CZTWave source;
        source.SetFormatFlag(fromFlag);
        const WAVEFORMATEX from = *source.GetFormat();
        // About 12 ms, with an odd frame count.
        const uint32_t frames = from.nSamplesPerSec / 80 | 1;
        Fill(source, from, Noise(frames * from.nBlockAlign, seed++));
        for (uint32_t toFlag : flags) {
            SCOPED_TRACE(testing::Message() << std::hex << fromFlag << " -> " << toFlag);
            std::unique_ptr<CZTWave> out(source.ConvertByFlag(toFlag));
            // This wave only turns the flag into a format for the model, so both conversions aim
            // at the same target.
            CZTWave format;
            format.SetFormatFlag(toFlag);
            std::unique_ptr<CZTWave> model = ModelConvert(source, *format.GetFormat());
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(out->GetDataLength(), model->GetDataLength());
            ASSERT_EQ(Bytes(*out), Bytes(*model));
        }
    }
    CZTWave source;
    source.SetFormatFlag(0x40);
    Fill(source, *source.GetFormat(), Noise(100, 3));
    // A flag with no bit set, or with two bits set, names no single format and gives null.
    EXPECT_EQ(source.ConvertByFlag(0), nullptr);
    EXPECT_EQ(source.ConvertByFlag(0x3), nullptr);
}

TEST(WaveConvert, WideSamplesMatchTheModel)
{
    // Beyond the wider samples, the pairs cover six channels, an unchanged format and 12,345 Hz, a
    // rate that divides none of the source rates evenly.
    const std::pair<WAVEFORMATEX, WAVEFORMATEX> pairs[] = {
        {Pcm(44100, 24, 2), Pcm(22050, 16, 1)}, {Pcm(16000, 32, 1), Pcm(48000, 24, 2)},
        {Pcm(8000, 24, 1), Pcm(44100, 32, 2)},  {Pcm(48000, 32, 2), Pcm(11025, 8, 2)},
        {Pcm(22050, 8, 1), Pcm(96000, 24, 1)},  {Pcm(32000, 24, 2), Pcm(32000, 24, 2)},
        {Pcm(22050, 16, 6), Pcm(44100, 16, 6)}, {Pcm(44100, 32, 2), Pcm(12345, 24, 1)},
    };
    uint32_t seed = 100;
    for (const auto& [from, to] : pairs) {
        // Copies: the packed fields of the pair's second block are not aligned.
        const uint32_t fromRate = from.nSamplesPerSec, toRate = to.nSamplesPerSec;
        const unsigned fromBits = from.wBitsPerSample, toBits = to.wBitsPerSample;
        SCOPED_TRACE(testing::Message() << fromRate << "/" << fromBits << " -> " << toRate << "/" << toBits);
        CZTWave source;
        Fill(source, from, Noise(from.nBlockAlign * 1001u, seed++));
        std::unique_ptr<CZTWave> out(source.Convert(&to));
        std::unique_ptr<CZTWave> model = ModelConvert(source, to);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Bytes(*out), Bytes(*model));
    }
}

TEST(WaveConvert, RefusesRunawayTargetsAndMasksTheLength)
{
    CZTWave source;
    Fill(source, Pcm(8000, 16, 1), Le16({1, 2, 3, 4, 5, 6}));
    WAVEFORMATEX huge = Pcm(22050, 16, 1);
    // 8,000 doubled 19 times is 4,194,304,000, still below the target, and the next doubling no
    // longer fits 32 bits.
    huge.nSamplesPerSec = 0xFFFFFFF0u;  // doubling 8,000 to reach it passes 32 bits
    EXPECT_EQ(source.Convert(&huge), nullptr);
    WAVEFORMATEX noAlign = Pcm(22050, 16, 1);
    // The length is rounded up to whole blocks, which has no meaning for a block of 0 bytes.
    noAlign.nBlockAlign = 0;
    EXPECT_EQ(source.Convert(&noAlign), nullptr);
    EXPECT_EQ(source.Convert(nullptr), nullptr);
    const WAVEFORMATEX to = Pcm(8000, 16, 1);
    // The second argument is a bit mask on the output length: 12 & 0xFFFFFFFC stays 12, while 12 &
    // 0x4 below is 4, or two samples. That cut also removes the silent last frame, leaving 1, 2.
    std::unique_ptr<CZTWave> masked(source.Convert(&to, 0xFFFFFFFC));
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(masked->GetDataLength(), 12u);
    std::unique_ptr<CZTWave> cut(source.Convert(&to, 0x4));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->GetDataLength(), 0x4u);
    EXPECT_EQ(Samples16(*cut), (std::vector<int16_t>{1, 2}));
}

}  // namespace

// The wave buffer: sample domain, format bits, validity, ranges, pooled
// memory, mixing and the path and format helpers. Expected values are
// worked by hand from the sample rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "WaveTestSupport.h"
#include "ZTMMF.h"
#include "ZTProgress.h"
#include "ZTWave.h"

using namespace wavetest;

namespace {

// One stored frame, low byte first, and the pair GetSample should give for it. Mono frames give
// the same value on both sides.
struct SampleCase {
    const char* name;
    uint16_t bits;
    uint16_t channels;
    std::vector<uint8_t> stored;  // one frame
    int16_t left, right;          // as read
};

// All widths read as signed 16-bit values. 8-bit samples are unsigned around 128 and scaled by
// 256, so 0xFF gives 127 * 256 = 32512 and can't reach 32767. 24-bit and 32-bit samples give their
// upper two bytes, with the rest dropped and not rounded: 00 01 FF gives 0xFF01, which is -255.
TEST(WaveSamples, ReadsEveryWidthInThe16BitDomain)
{
    const SampleCase cases[] = {
        {"8-bit lowest", 8, 1, {0x00}, -32768, -32768},
        {"8-bit centre", 8, 1, {0x80}, 0, 0},
        {"8-bit highest", 8, 1, {0xFF}, 32512, 32512},
        {"8-bit stereo", 8, 2, {0x81, 0x7F}, 256, -256},
        {"16-bit", 16, 1, {0x34, 0x12}, 0x1234, 0x1234},
        {"16-bit stereo", 16, 2, {0xFE, 0xFF, 0x00, 0x80}, -2, -32768},
        {"24-bit most negative", 24, 1, {0x00, 0x00, 0x80}, -32768, -32768},
        {"24-bit negative", 24, 1, {0x00, 0x01, 0xFF}, -255, -255},
        {"24-bit minus one", 24, 1, {0xFF, 0xFF, 0xFF}, -1, -1},
        {"32-bit upper half", 32, 1, {0xFF, 0xFF, 0x34, 0x12}, 0x1234, 0x1234},
        {"32-bit negative", 32, 2, {0, 0, 0xFE, 0xFF, 0, 0, 0, 0x80}, -2, -32768},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        CZTWave wave;
        Fill(wave, Pcm(22050, c.bits, c.channels), c.stored);
        const auto [l, r] = wave.GetSample(0);
        EXPECT_EQ(l, c.left);
        EXPECT_EQ(r, c.right);
        // Past the end of the data.
        EXPECT_EQ(wave.GetSample(1), std::make_pair(int16_t{0}, int16_t{0}));
        // Reading past the end gives a pair of zeros, which looks like silence. The write does
        // report the failure, by its 0.
        EXPECT_EQ(wave.SetSample(1, 5, 5), 0);
    }
}

// The reverse of SampleCase: the pair to write and the bytes one frame should then hold.
struct WriteCase {
    const char* name;
    uint16_t bits;
    uint16_t channels;
    int16_t left, right;
    std::vector<uint8_t> stored;
};

TEST(WaveSamples, WritesEveryWidth)
{
    // For 8 bits the value is divided by 256 rounding down, then moved by 128: 1000 gives 3 and
    // 0x83, while -1 gives -1 and 0x7F. Rounding towards zero would turn -1 into 0x80. Wider
    // samples take the value in their upper two bytes and zeros below.
    const WriteCase cases[] = {
        {"8-bit positive", 8, 1, 1000, 0, {0x83}},
        {"8-bit minus one", 8, 1, -1, 0, {0x7F}},
        {"8-bit stereo right in second byte", 8, 2, 0x100, 0x200, {0x81, 0x82}},
        {"16-bit mono writes left only", 16, 1, -2, 77, {0xFE, 0xFF}},
        {"24-bit", 24, 1, -2, 0, {0x00, 0xFE, 0xFF}},
        {"24-bit stereo", 24, 2, 0x1234, -1, {0x00, 0x34, 0x12, 0x00, 0xFF, 0xFF}},
        {"32-bit", 32, 1, -2, 0, {0x00, 0x00, 0xFE, 0xFF}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        CZTWave wave;
        // The 0x55 filling shows that the low bytes of 24-bit and 32-bit samples are really set to
        // zero and not just left.
        Fill(wave, Pcm(22050, c.bits, c.channels), std::vector<uint8_t>(c.stored.size(), 0x55));
        EXPECT_EQ(wave.SetSample(0, c.left, c.right), 1);
        EXPECT_EQ(Bytes(wave), c.stored);
    }
}

TEST(WaveSamples, FrameMustBeWholeInsideTheData)
{
    CZTWave wave;
    // Six bytes with a block of four: the half frame at the end has data but can be neither read
    // nor written.
    Fill(wave, Pcm(22050, 16, 2), {1, 0, 2, 0, 3, 0});  // one frame and a half
    EXPECT_EQ(wave.GetSample(0), std::make_pair(int16_t{1}, int16_t{2}));
    EXPECT_EQ(wave.GetSample(1), std::make_pair(int16_t{0}, int16_t{0}));
    EXPECT_EQ(wave.SetSample(1, 9, 9), 0);
    // In 32 bits the end of this frame, (0xFFFFFFFF + 1) * 4, wraps to 0 and would seem to lie
    // inside the data. The range check has to avoid that.
    EXPECT_EQ(wave.GetSample(0xFFFFFFFFu), std::make_pair(int16_t{0}, int16_t{0}));
}

struct FlagRow {
    uint32_t flag;
    uint32_t rate;
    uint16_t bits;
    uint16_t channels;
};

TEST(WaveFormatFlags, EveryBitBothWays)
{
    // Most groups of four bits run 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo. The 8,000
    // and 16,000 Hz formats break the pattern, with their 16-bit pairs from 0x100000 and their
    // 8-bit pairs from 0x10000000, so a format can't be worked out from the bit's position by one
    // rule.
    const FlagRow rows[] = {
        {0x1, 11025, 8, 1},        {0x2, 11025, 8, 2},        {0x4, 11025, 16, 1},      {0x8, 11025, 16, 2},
        {0x10, 22050, 8, 1},       {0x20, 22050, 8, 2},       {0x40, 22050, 16, 1},     {0x80, 22050, 16, 2},
        {0x100, 44100, 8, 1},      {0x200, 44100, 8, 2},      {0x400, 44100, 16, 1},    {0x800, 44100, 16, 2},
        {0x1000, 48000, 8, 1},     {0x2000, 48000, 8, 2},     {0x4000, 48000, 16, 1},   {0x8000, 48000, 16, 2},
        {0x10000, 96000, 8, 1},    {0x20000, 96000, 8, 2},    {0x40000, 96000, 16, 1},  {0x80000, 96000, 16, 2},
        {0x100000, 8000, 16, 1},   {0x200000, 8000, 16, 2},   {0x400000, 16000, 16, 1}, {0x800000, 16000, 16, 2},
        {0x1000000, 32000, 8, 1},  {0x2000000, 32000, 8, 2},  {0x4000000, 32000, 16, 1}, {0x8000000, 32000, 16, 2},
        {0x10000000, 8000, 8, 1},  {0x20000000, 8000, 8, 2},  {0x40000000, 16000, 8, 1}, {0x80000000, 16000, 8, 2},
    };
    for (const FlagRow& row : rows) {
        SCOPED_TRACE(row.flag);
        CZTWave wave;
        ASSERT_EQ(wave.SetFormatFlag(row.flag), 1);
        const WAVEFORMATEX* f = wave.GetFormat();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->wFormatTag, 1);
        EXPECT_EQ(f->nSamplesPerSec, row.rate);
        EXPECT_EQ(f->wBitsPerSample, row.bits);
        EXPECT_EQ(f->nChannels, row.channels);
        EXPECT_EQ(f->nBlockAlign, row.channels * row.bits / 8);
        EXPECT_EQ(f->nAvgBytesPerSec, row.rate * (row.channels * row.bits / 8));
        // cbSize is expected to hold 18, the byte size of the structure itself.
        EXPECT_EQ(f->cbSize, 18);
        EXPECT_EQ(wave.GetFormatFlag(), row.flag);
        // Block align and average bytes are not compared.
        wave.GetFormat()->nBlockAlign = 7;
        wave.GetFormat()->nAvgBytesPerSec = 1;
        // The flag depends on tag, rate, bits and channels, so damaged derived fields still give
        // the same bit.
        EXPECT_EQ(wave.GetFormatFlag(), row.flag);
    }
    // 16,000 Hz 8-bit mono, worked out in full.
    CZTWave w;
    w.SetFormatFlag(0x40000000);
    EXPECT_EQ(w.GetFormat()->nBlockAlign, 1);
    EXPECT_EQ(w.GetFormat()->nAvgBytesPerSec, 16000u);
}

TEST(WaveFormatFlags, ZeroUnknownAndOtherTags)
{
    CZTWave zero;
    EXPECT_EQ(zero.GetFormatFlag(), 0u);  // no format
    // Flag 0 is accepted and makes a format of zeros apart from cbSize. That differs from having
    // no format, though GetFormatFlag answers 0 for no format as well.
    EXPECT_EQ(zero.SetFormatFlag(0), 1);
    ASSERT_NE(zero.GetFormat(), nullptr);
    const WAVEFORMATEX empty = *zero.GetFormat();
    EXPECT_EQ(empty.wFormatTag, 0);
    EXPECT_EQ(empty.nSamplesPerSec, 0u);
    EXPECT_EQ(empty.cbSize, 18);

    CZTWave unknown;
    EXPECT_EQ(unknown.SetFormatFlag(0x3), 0);
    // The failed call on a new wave still leaves a format behind, with its rate at 0. On a wave
    // that already has one, the failure below changes nothing.
    EXPECT_EQ(unknown.GetFormat()->nSamplesPerSec, 0u);
    unknown.SetFormatFlag(0x40);
    EXPECT_EQ(unknown.SetFormatFlag(0x3), 0);
    EXPECT_EQ(unknown.GetFormatFlag(), 0x40u);  // unchanged
    // The other fields still match 0x40, so this shows that any tag but 1 rules out a format bit.
    unknown.GetFormat()->wFormatTag = 3;
    EXPECT_EQ(unknown.GetFormatFlag(), 0u);
    // The tag is 1 here, but no bit stands for this rate.
    WAVEFORMATEX odd = Pcm(12345, 16, 1);
    unknown.SetFormat(&odd);
    EXPECT_EQ(unknown.GetFormatFlag(), 0u);
}

TEST(WaveFormat, SetFormatCopiesAllEighteenBytesAndSampleRateKeepsAlign)
{
    CZTWave wave;
    WAVEFORMATEX f = Pcm(22050, 16, 2);
    // An unusual value, so the comparison of 18 bytes shows that cbSize is copied from the source
    // and not replaced by 18.
    f.cbSize = 5;
    ASSERT_EQ(wave.SetFormat(&f), 1);
    EXPECT_EQ(std::memcmp(wave.GetFormat(), &f, 18), 0);
    EXPECT_EQ(wave.SetFormat(nullptr), 0);
    // The average is worked out again from the block align: 8000 * 4 = 32000. The align itself
    // doesn't depend on the rate and stays.
    wave.SetSampleRate(8000);
    EXPECT_EQ(wave.GetFormat()->nAvgBytesPerSec, 32000u);
    EXPECT_EQ(wave.GetFormat()->nBlockAlign, 4);

    CZTWave fresh;
    // With no format yet, setting the rate creates one with a single channel. Its bits are still
    // 0, so the average comes out as 0.
    fresh.SetSampleRate(11025);
    EXPECT_EQ(fresh.GetFormat()->nChannels, 1);
    EXPECT_EQ(fresh.GetFormat()->cbSize, 18);
    EXPECT_EQ(fresh.GetFormat()->nAvgBytesPerSec, 0u);  // no bits yet

    CZTWave other;
    WAVEFORMATEX g = f;
    g.cbSize = 99;  // not compared
    other.SetFormat(&g);
    CZTWave none;
    CZTWave a;
    a.SetFormat(&f);
    EXPECT_EQ(a.FormatEquals(other), 1);
    EXPECT_EQ(a.FormatEquals(none), 0);
    // FormatEquals compares the block align, which GetFormatFlag ignores. Two waves can thus share
    // a format bit and still not be equal here.
    g.nBlockAlign = 3;
    other.SetFormat(&g);
    EXPECT_EQ(a.FormatEquals(other), 0);
}

TEST(WaveValidity, FormatsNoFrameCanBeMadeOfAreNotValid)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // spoils a single field of a good format, so a failure points at that field.
        void (*spoil)(WAVEFORMATEX&);
    };
    const Case cases[] = {
        {"channels 0", [](WAVEFORMATEX& f) { f.nChannels = 0; }},
        {"average bytes 0", [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 0; }},
        {"rate 0", [](WAVEFORMATEX& f) { f.nSamplesPerSec = 0; }},
        {"bits 0", [](WAVEFORMATEX& f) { f.wBitsPerSample = 0; }},
        {"bits 12", [](WAVEFORMATEX& f) { f.wBitsPerSample = 12; }},
        {"bits 64", [](WAVEFORMATEX& f) { f.wBitsPerSample = 64; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAVEFORMATEX f = Pcm(22050, 16, 1);
        c.spoil(f);
        CZTWave wave;
        Fill(wave, f, {1, 2, 3, 4, 5, 6, 7, 8});
        EXPECT_EQ(wave.IsValid(), 0);
        EXPECT_EQ(wave.GetSample(0), std::make_pair(int16_t{0}, int16_t{0}));
        EXPECT_EQ(wave.SetSample(0, 1, 1), 0);
        EXPECT_EQ(wave.GetDuration(), 0.0f);
        // FramesToMs marks an invalid wave with 0xFFFFFFFF, since 0 ms is a real result. The
        // largest value for a valid wave is one less, as the time test shows. The other helpers
        // answer 0.
        EXPECT_EQ(wave.FramesToMs(10), 0xFFFFFFFFu);
        EXPECT_EQ(wave.MsToFrames(10), 0u);
        EXPECT_EQ(wave.SamplesToBytes(1), 0u);
        EXPECT_EQ(wave.DeleteRange(0, 1), 0u);
        const WAVEFORMATEX target = Pcm(22050, 16, 1);
        EXPECT_EQ(wave.Convert(&target), nullptr);
        CZTWave copy;
        // Even a plain copy is refused when the source's format is not valid.
        EXPECT_EQ(copy.CopyFrom(wave), 0);
        // A valid wave is not converted to such a target either.
        CZTWave good;
        // Now the spoiled format is the target, so Convert has to check both ends and not just its
        // own wave.
        Fill(good, Pcm(22050, 16, 1), {1, 0, 2, 0});
        EXPECT_EQ(good.Convert(&f), nullptr);
    }
    CZTWave empty;
    EXPECT_EQ(empty.IsValid(), 0);
    // A good format isn't enough: a wave without data is not valid either.
    Fill(empty, Pcm(22050, 16, 1), {});
    EXPECT_EQ(empty.IsValid(), 0);
}

TEST(WaveTime, DurationFramesAndMilliseconds)
{
    CZTWave wave;
    // 44,100 bytes at 44,100 bytes per second are exactly one second.
    Fill(wave, Pcm(22050, 16, 1), std::vector<uint8_t>(44100, 0));
    EXPECT_EQ(wave.GetDuration(), 1000.0f);
    EXPECT_EQ(wave.FramesToMs(22050), 1000u);
    // 4,294,967,295 * 1000 / 22,050 is 194,783,097.3. A 32-bit product would wrap before the
    // division and give a far smaller number.
    EXPECT_EQ(wave.FramesToMs(0xFFFFFFFFu), 194783097u);  // 64-bit product
    EXPECT_EQ(wave.MsToFrames(1000.0f), 22050u);
    EXPECT_EQ(wave.MsToFrames(0.5f), 11u);  // 11.025 truncated
    EXPECT_EQ(wave.MsToFrames(-5.0f), 0u);
    // Converting NaN or a float outside the integer's range is undefined in C++, so these inputs
    // have to be sorted out before the cast. NaN counts as 0, and too large values stop at the
    // top.
    EXPECT_EQ(wave.MsToFrames(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(wave.MsToFrames(1e30f), 0xFFFFFFFFu);
    EXPECT_EQ(wave.MsToFrames(std::numeric_limits<float>::infinity()), 0xFFFFFFFFu);
    EXPECT_EQ(wave.SamplesToBytes(22050), 44100u);
    // One sample more than the data holds gives 0. The count is not cut to the end, as CopyRange
    // does with its own.
    EXPECT_EQ(wave.SamplesToBytes(22051), 0u);

    CZTWave fast;
    // At 1 Hz a frame lasts 1000 ms, so the result can't fit in 32 bits.
    Fill(fast, Pcm(1, 16, 1), std::vector<uint8_t>(2, 0));
    EXPECT_EQ(fast.FramesToMs(0xFFFFFFFFu), 0xFFFFFFFEu);  // saturates
}

// Each value is ten times its frame number, so a result shows which frames it came from. Up to
// 3,277 frames fit in 16 bits.
std::vector<int16_t> Ramp(int n)
{
    std::vector<int16_t> s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<int16_t>(i * 10));
    return s;
}

TEST(WaveRanges, CopyRangeBoundaries)
{
    CZTWave source;
    Fill(source, Pcm(22050, 16, 1), Le16(Ramp(10)));

    CZTWave part;
    // The copy takes the source's format as well as its frames. The return value is the number of
    // frames copied.
    EXPECT_EQ(part.CopyRange(source, 3, 4), 4u);
    EXPECT_EQ(Samples16(part), (std::vector<int16_t>{30, 40, 50, 60}));
    EXPECT_EQ(part.FormatEquals(source), 1);

    CZTWave cut;
    EXPECT_EQ(cut.CopyRange(source, 8, 100), 2u);  // cut at the end
    EXPECT_EQ(Samples16(cut), (std::vector<int16_t>{80, 90}));

    CZTWave atEnd;
    Fill(atEnd, Pcm(8000, 8, 1), {1, 2, 3});
    // A start right at the end is a valid, empty range: the target loses its old data and takes
    // the source's format.
    EXPECT_EQ(atEnd.CopyRange(source, 10, 5), 0u);
    EXPECT_EQ(atEnd.GetDataLength(), 0u);
    EXPECT_EQ(atEnd.GetFormat()->nSamplesPerSec, 22050u);

    CZTWave past;
    Fill(past, Pcm(8000, 8, 1), {1, 2, 3});
    // One frame further the start is refused and the target stays as it was. Both cases return 0,
    // so the return value alone doesn't tell them apart.
    EXPECT_EQ(past.CopyRange(source, 11, 5), 0u);
    EXPECT_EQ(Bytes(past), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(past.GetFormat()->nSamplesPerSec, 8000u);

    CZTWave all;
    // CopyFrom answers 1 for success and not the number of frames.
    EXPECT_EQ(all.CopyFrom(source, 0xFFFFFFFF), 1);
    EXPECT_EQ(Samples16(all), Ramp(10));

    // Onto itself.
    CZTWave self;
    Fill(self, Pcm(22050, 16, 1), Le16(Ramp(10)));
    // Source and target are one object, so the old data must stay readable until the range has
    // been copied out.
    EXPECT_EQ(self.CopyRange(self, 2, 3), 3u);
    EXPECT_EQ(Samples16(self), (std::vector<int16_t>{20, 30, 40}));
}

TEST(WaveRanges, DeleteRangeBoundaries)
{
    struct Case {
        const char* name;
        uint32_t start, count, removed;
        std::vector<int16_t> left;
    };
    // The count is cut at the end of the data, so 8 and 100 remove just the last 2 frames. The
    // return value is what was removed, and 0 leaves the wave unchanged.
    const Case cases[] = {
        {"middle", 3, 4, 4, {0, 10, 20, 70, 80, 90}},
        {"cut at the end", 8, 100, 2, {0, 10, 20, 30, 40, 50, 60, 70}},
        {"at the end", 10, 1, 0, Ramp(10)},
        {"past the end", 11, 1, 0, Ramp(10)},
        {"nothing", 2, 0, 0, Ramp(10)},
        {"everything", 0, 10, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZTWave wave;
        Fill(wave, Pcm(22050, 16, 1), Le16(Ramp(10)));
        EXPECT_EQ(wave.DeleteRange(c.start, c.count), c.removed);
        EXPECT_EQ(Samples16(wave), c.left);
    }
}

TEST(WaveRanges, InsertWaveBoundaries)
{
    CZTWave insert;
    Fill(insert, Pcm(22050, 16, 1), Le16({-1, -2}));
    struct Case {
        const char* name;
        uint32_t at, inserted;
        std::vector<int16_t> result;
    };
    // The position is a frame number and may equal the frame count, which appends. One past that
    // is refused, with nothing inserted.
    const Case cases[] = {
        {"front", 0, 2, {-1, -2, 0, 10, 20}},
        {"inside", 1, 2, {0, -1, -2, 10, 20}},
        {"at the frame count", 3, 2, {0, 10, 20, -1, -2}},
        {"past the end", 4, 0, {0, 10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZTWave wave;
        Fill(wave, Pcm(22050, 16, 1), Le16(Ramp(3)));
        EXPECT_EQ(wave.InsertWave(insert, c.at), c.inserted);
        EXPECT_EQ(Samples16(wave), c.result);
    }
    CZTWave otherFormat;
    Fill(otherFormat, Pcm(11025, 16, 1), Le16(Ramp(3)));
    // Waves of different formats are refused and not converted, unlike the overlay in MixWaves.
    EXPECT_EQ(otherFormat.InsertWave(insert, 0), 0u);
    EXPECT_EQ(Samples16(otherFormat), Ramp(3));

    CZTWave invalid;
    // A wave with no data has 0 frames, so 0 is the only position it accepts. The insert then
    // gives it both format and data.
    EXPECT_EQ(invalid.InsertWave(insert, 1), 0u);
    EXPECT_EQ(invalid.IsValid(), 0);
    EXPECT_EQ(invalid.InsertWave(insert, 0), 2u);
    EXPECT_EQ(Samples16(invalid), (std::vector<int16_t>{-1, -2}));

    CZTWave self;
    Fill(self, Pcm(22050, 16, 1), Le16({1, 2}));
    // The whole wave goes between its own two frames: 1, then 1 and 2, then 2. The source bytes
    // have to survive the growth and the shifting of the target.
    EXPECT_EQ(self.InsertWave(self, 1), 2u);
    EXPECT_EQ(Samples16(self), (std::vector<int16_t>{1, 1, 2, 2}));
}

TEST(WaveRanges, InsertRefusesTotalsPastFourGiB)
{
    CZTWave big;
    Fill(big, Pcm(22050, 16, 1), Le16({1, 2}));
    // The length claims more than the buffer holds; the total is refused
    // before any byte is touched.
    big.SetDataLength(0xFFFFFFF0u);
    CZTWave insert;
    // 16 frames are 32 bytes, and 0xFFFFFFF0 + 32 wraps to 16 in 32 bits. A check on the wrapped
    // total would pass, so the sum has to be tested in a wider type or before adding.
    Fill(insert, Pcm(22050, 16, 1), Le16(Ramp(16)));
    EXPECT_EQ(big.InsertWave(insert, 0), 0u);
    EXPECT_EQ(big.GetDataLength(), 0xFFFFFFF0u);
    // Back to the true 4 bytes, so nothing that runs later, the destructor included, sees the
    // false length.
    big.SetDataLength(4);
}

TEST(WavePooled, ModeOneTakesAZeroFilledPooledBlock)
{
    CZTWave wave(1);
    wave.SetFormatFlag(0x40);
    // Allocate provides the block but the length is set separately. Both steps are needed before
    // the wave has data.
    ASSERT_EQ(wave.Allocate(100000), 1);
    wave.SetDataLength(100000);
    EXPECT_GT(wave.m_hMMF, 0x10000u);
    // Pooled data is known by its handle. m_pWaveData stays null, so the bytes can be reached only
    // through Lock.
    EXPECT_EQ(wave.m_pWaveData, nullptr);
    EXPECT_EQ(wave.IsValid(), 1);
    unsigned char* p = wave.Lock();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(wave.m_pLock, nullptr);
    // A second Lock gives null and not the same address, so code that holds the lock mustn't call
    // methods that take it themselves.
    EXPECT_EQ(wave.Lock(), nullptr);  // nested
    bool zero = true;
    for (uint32_t i = 0; i < 100000; ++i) zero = zero && p[i] == 0;
    EXPECT_TRUE(zero);
    // Bytes 2 and 3 are frame 1 of 16-bit mono, low byte first, and make 0x1234.
    p[2] = 0x34;
    p[3] = 0x12;
    // While it is locked, operations that lock find nothing.
    EXPECT_EQ(wave.GetSample(1), std::make_pair(int16_t{0}, int16_t{0}));
    // An address that Lock didn't give out is ignored and the wave stays locked. Only the exact
    // pointer ends the lock.
    wave.Unlock(p + 1);  // not the address handed out
    EXPECT_NE(wave.m_pLock, nullptr);
    wave.Unlock(p);
    EXPECT_EQ(wave.m_pLock, nullptr);
    EXPECT_EQ(wave.GetSample(1).first, 0x1234);

    // To the heap and back, keeping the bytes.
    wave.SetMemoryMode(0);
    // Changing the mode moves the bytes, so a heap wave has a pointer and no handle, and a pooled
    // wave the reverse. Pointers taken before the change are no longer good.
    EXPECT_EQ(wave.m_nMemoryMode, 0);
    EXPECT_EQ(wave.m_hMMF, 0u);
    EXPECT_NE(wave.m_pWaveData, nullptr);
    EXPECT_EQ(wave.GetSample(1).first, 0x1234);
    EXPECT_EQ(wave.GetDataLength(), 100000u);
    wave.SetMemoryMode(1);
    EXPECT_GT(wave.m_hMMF, 0x10000u);
    EXPECT_EQ(wave.m_pWaveData, nullptr);
    EXPECT_EQ(wave.GetSample(1).first, 0x1234);

    // Conversions and copies keep the mode.
    std::unique_ptr<CZTWave> converted(wave.ConvertByFlag(0x4));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->m_nMemoryMode, 1);
    EXPECT_GT(converted->m_hMMF, 0x10000u);

    // FreeData sets the member to 0, so the handle is kept here to ask the pool about it
    // afterwards. A size of 0 shows that the block was really given back.
    const ZTMMFHandle held = wave.m_hMMF;
    wave.FreeData();
    EXPECT_EQ(wave.m_hMMF, 0u);
    EXPECT_EQ(ZTMMFGetSize(held), 0u);
}

TEST(WavePooled, AllocateZeroLeavesNoData)
{
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        CZTWave wave(mode);
        // Data is put in first, so Allocate(0) has something to release in either mode. It counts
        // as a success although the wave is no longer valid.
        Fill(wave, Pcm(22050, 16, 1), {1, 2});
        EXPECT_EQ(wave.Allocate(0), 1);
        EXPECT_EQ(wave.m_pWaveData, nullptr);
        EXPECT_EQ(wave.m_hMMF, 0u);
        EXPECT_EQ(wave.IsValid(), 0);
    }
}

TEST(WaveLifetime, ClearKeepsTheFormat)
{
    CZTWave wave;
    Fill(wave, Pcm(22050, 16, 1), {1, 2});
    CopyWavePath(wave.m_szPath, L"a.wav");
    wave.Clear();
    EXPECT_EQ(wave.GetDataLength(), 0u);
    EXPECT_EQ(wave.m_pWaveData, nullptr);
    EXPECT_EQ(wave.m_szPath[0], L'\0');
    // Clear drops data, length and path, but the format survives, so new data can be put in
    // without setting it again.
    EXPECT_NE(wave.GetFormat(), nullptr);
}

// ---- MixWaves ---------------------------------------------------------

struct MixCase {
    const char* name;
    uint16_t bits;
    std::vector<uint8_t> main, overlay;
    // With both at 1 the overlay counts in full and the main wave at half: 1000 / 2 + 100 = 600.
    float gain, ratio;
    // A non-zero flag starts the overlay again when it runs out. The fades are in milliseconds.
    int32_t flag, fadeIn, fadeOut;
    std::vector<uint8_t> expected;
};

TEST(WaveMix, Table)
{
    // In the first case the overlay ends after two samples, yet the main wave stays at half to its
    // end: 3000 gives 1500. 8-bit samples are mixed as distances from 128: 178 and 148 are 50 and
    // 20, so 25 + 20 = 45 gives 173. Sums clip and don't wrap: 15000 + 30000 gives 32767. An
    // overlay of one byte has no whole 16-bit sample, so even looping adds nothing.
    const MixCase cases[] = {
        {"short overlay stops the mix", 16, Le16({1000, 2000, 3000, 4000}), Le16({100, 200}), 1, 1, 0, 0, 0,
         Le16({600, 1200, 1500, 2000})},
        {"flag loops the overlay", 16, Le16({1000, 2000, 3000, 4000}), Le16({100, 200}), 1, 1, 1, 0, 0,
         Le16({600, 1200, 1600, 2200})},
        {"gain and ratio", 16, Le16({1000, -1000}), Le16({400, 400}), 0.5f, 0.5f, 0, 0, 0,
         // 0.5*0.5*400 + 0.75*0.5*1000 = 475; 100 - 375 = -275
         Le16({475, -275})},
        {"sums clip high", 16, Le16({30000}), Le16({30000}), 1, 1, 0, 0, 0, Le16({32767})},
        {"sums clip low", 16, Le16({-30000}), Le16({-30000}), 1, 1, 0, 0, 0, Le16({-32768})},
        {"negative fades count as 0", 16, Le16({0, 0}), Le16({1000, 1000}), 1, 1, 0, -5, -5, Le16({1000, 1000})},
        {"overlay shorter than a sample", 16, Le16({1000, 2000}), {0x7F}, 1, 1, 1, 0, 0, Le16({500, 1000})},
        {"8-bit around 128", 8, {178, 78}, {148}, 1, 1, 1, 0, 0, {173, 123}},
        {"8-bit clips high", 8, {255}, {255}, 1, 1, 0, 0, 0, {255}},
        {"8-bit clips low", 8, {0}, {0}, 1, 1, 0, 0, 0, {0}},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.name);
        CZTWave main;
        CZTWave overlay;
        Fill(main, Pcm(22050, c.bits, 1), c.main);
        Fill(overlay, Pcm(22050, c.bits, 1), c.overlay);
        // The output wave starts without a format and takes what it needs from the main wave.
        CZTWave out;
        ASSERT_EQ(out.MixWaves(&main, &overlay, c.gain, c.ratio, c.flag, c.fadeIn, c.fadeOut), 1);
        EXPECT_EQ(Bytes(out), c.expected);
        EXPECT_EQ(Bytes(main), c.main);  // inputs untouched
    }
}

TEST(WaveMix, FadeRamps)
{
    // 22,050 Hz 16-bit mono: 44 bytes, so 22 samples, per millisecond.
    CZTWave main;
    CZTWave overlay;
    // The main wave is silent, so the output is the overlay times the ramp and nothing else.
    Fill(main, Pcm(22050, 16, 1), Le16(std::vector<int16_t>(100, 0)));
    Fill(overlay, Pcm(22050, 16, 1), Le16(std::vector<int16_t>(100, 1000)));
    CZTWave out;
    ASSERT_EQ(out.MixWaves(&main, &overlay, 1, 1, 0, 1, 1), 1);
    const std::vector<int16_t> s = Samples16(out);
    ASSERT_EQ(s.size(), 100u);
    // The fade-in multiplies sample i by i / 22, so it starts from silence and reaches full
    // strength at sample 22.
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 45);  // 1000 x 1/22
    EXPECT_EQ(s[11], 500);
    EXPECT_EQ(s[21], 954);  // 1000 x 21/22
    EXPECT_EQ(s[22], 1000);
    EXPECT_EQ(s[77], 1000);
    EXPECT_EQ(s[78], 1000);  // (100 - 78) / 22
    // The fade-out uses the samples left, counting the current one: (100 - 89) / 22 is a half. The
    // last sample is therefore 1/22 and not silent.
    EXPECT_EQ(s[89], 500);
    EXPECT_EQ(s[99], 45);
}

TEST(WaveMix, ConvertsTheOverlayAndRefusesInvalidWaves)
{
    CZTWave main;
    Fill(main, Pcm(22050, 16, 1), Le16({1000, 1000, 1000, 1000}));
    CZTWave overlay;  // 11,025 Hz: converted to 22,050 first
    // Half of 1000 plus 400 gives 900. The main wave's 4 frames set the length, so the silent
    // sixth frame of the converted overlay isn't reached.
    Fill(overlay, Pcm(11025, 16, 1), Le16({400, 400, 400}));
    CZTWave out;
    ASSERT_EQ(out.MixWaves(&main, &overlay, 1, 1, 0, 0, 0), 1);
    // The conversion doubles 3 frames into 6 (the last silent).
    EXPECT_EQ(Samples16(out), (std::vector<int16_t>{900, 900, 900, 900}));

    CZTWave empty;
    // Either wave being empty refuses the mix, whichever side it is on.
    EXPECT_EQ(out.MixWaves(&main, &empty, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(out.MixWaves(&empty, &main, 1, 1, 0, 0, 0), 0);
    CZTWave offTable;  // a main format no format bit names
    // This format is valid in itself, but 12,000 Hz has no bit in the format table, and the mix
    // needs one for the main wave.
    Fill(offTable, Pcm(12000, 16, 1), Le16({1, 2}));
    EXPECT_EQ(out.MixWaves(&offTable, &overlay, 1, 1, 0, 0, 0), 0);

    // 24-bit data stays a copy of the main wave.
    CZTWave main24;
    Fill(main24, Pcm(22050, 24, 1), {1, 2, 3});
    CZTWave over24;
    Fill(over24, Pcm(22050, 24, 1), {9, 9, 9});
    // The result is still 1, so success doesn't prove that anything was mixed: only 8-bit and
    // 16-bit data appear with mixed results in these tests.
    ASSERT_EQ(out.MixWaves(&main24, &over24, 1, 1, 0, 0, 0), 1);
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{1, 2, 3}));
}

// Puts percentages and cancel queries into one list, so their order can be checked too. -1 stands
// for a query and can't be mistaken for a percentage here.
class CMixProgress : public ZT::CProgress {
public:
    void SetPercent(float percent) override { events.push_back(percent); }
    ZT::Result QueryCancel() override
    {
        events.push_back(-1.0f);
        // Asks to cancel every time, and the test below still expects a finished mix.
        return ZT::Result(1);  // mixing does not stop
    }
    std::vector<float> events;
};

TEST(WaveMix, ReportsBeforeEverySustainedSample)
{
    // Without fades all 5 samples are sustained: 10 + 90 x i / 5 before each.
    CZTWave main;
    CZTWave overlay;
    Fill(main, Pcm(22050, 16, 1), Le16({1, 2, 3, 4, 5}));
    Fill(overlay, Pcm(22050, 16, 1), Le16({1, 2, 3, 4, 5}));
    CMixProgress progress;
    CZTWave out;
    ASSERT_EQ(out.MixWaves(&main, &overlay, 1, 1, 0, 0, 0, &progress), 1);
    // The first pair, 10 and a query, comes before the samples. Then come 10, 28, 46, 64 and 82,
    // in steps of 90 / 5 = 18, each followed by a query. There is no closing 100.
    EXPECT_EQ(progress.events, (std::vector<float>{10, -1, 10, -1, 28, -1, 46, -1, 64, -1, 82, -1}));
    // Both waves are the same, so each sample is 1.5 times itself: 1.5 gives 1, 4.5 gives 4 and
    // 7.5 gives 7.
    EXPECT_EQ(Samples16(out), (std::vector<int16_t>{1, 3, 4, 6, 7}));  // 1.5 x, truncated
}

// ---- Path and format helpers ------------------------------------------

TEST(WaveHelpers, CopyWavePathRefusesPathsThatDoNotFit)
{
    wchar_t field[ZT_WAVE_PATH_CHARS];
    // The field is filled with x so that a missing terminator would show up in the comparison. The
    // first character is then cleared to make it an empty path.
    std::wmemset(field, L'x', ZT_WAVE_PATH_CHARS);
    field[0] = L'\0';
    // The longest path that fits, since the terminator needs the last place in the field.
    const std::wstring fits(259, L'a');
    EXPECT_EQ(CopyWavePath(field, fits.c_str()), 1);
    EXPECT_EQ(std::wstring(field), fits);
    const std::wstring tooLong(260, L'b');
    EXPECT_EQ(CopyWavePath(field, tooLong.c_str()), 0);
    // The refused path must not leave a shortened copy: the field still has the earlier one.
    EXPECT_EQ(std::wstring(field), fits);
    EXPECT_EQ(CopyWavePath(field, nullptr), 0);
}

TEST(WaveHelpers, CopyWaveFormatLeavesOrSetsTheSizeField)
{
    WAVEFORMATEX source = Pcm(44100, 16, 2);
    source.cbSize = 0;
    WAVEFORMATEX dest{};
    dest.cbSize = 7;
    // The source comes first here, while CopyWavePath takes the target first. It copies the 16
    // bytes before cbSize and leaves the target's 7 alone.
    CopyWaveFormat(&source, &dest);
    EXPECT_EQ(std::memcmp(&dest, &source, 16), 0);
    EXPECT_EQ(dest.cbSize, 7);
    CopyWaveFormatEx(&source, &dest);
    EXPECT_EQ(std::memcmp(&dest, &source, 16), 0);
    // The Ex form sets cbSize to 18 itself and doesn't copy the source's 0.
    EXPECT_EQ(dest.cbSize, 18);
}

}  // namespace

// The glue between waves and the scene graph's audio data: both directions
// for every sample width and both memory modes, and the inputs each side
// refuses, which must leave the other side as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WaveTestSupport.h"
#include "ZTAudioData.h"
#include "ZTPointer.h"
#include "ZTWave.h"
#include "ZTWaveAudioData.h"

using namespace wavetest;
using ZT::CAudioData;
using ZT::CPointer;

namespace {

// Expected when the contents of the wave or the audio data cannot be copied. The casts keep the
// bit patterns while making the constants signed, to compare with Code().
constexpr int32_t kWrongKind = static_cast<int32_t>(0x80000005u);
// Expected for null arguments and for a wave too long for the audio data's signed length.
constexpr int32_t kInvalidArg = static_cast<int32_t>(0x80000003u);

// Because 37 is odd, any 256 bytes in a row are all different, so shifted or truncated copies do
// not compare equal.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

// Gives an empty vector for a zero or negative size or missing bytes, so that it can be used on
// audio data in any of those states.
std::vector<uint8_t> RawBytes(const CAudioData& data)
{
    const int32_t n = data.GetRawDataSize();
    if (n <= 0 || !data.GetRawData()) return {};
    return std::vector<uint8_t>(data.GetRawData(), data.GetRawData() + n);
}

// The audio data's format has no cbSize, so that field stays 0 here and comparisons have to leave
// it out.
WAVEFORMATEX FormatOf(const CAudioData& data)
{
    const ZTPCMFormat& f = *data.GetFormat();
    WAVEFORMATEX w{};
    w.wFormatTag = f.wFormatTag;
    w.nChannels = f.nChannels;
    w.nSamplesPerSec = f.nSamplesPerSec;
    w.nAvgBytesPerSec = f.nAvgBytesPerSec;
    w.nBlockAlign = f.nBlockAlign;
    w.wBitsPerSample = f.wBitsPerSample;
    return w;
}

// The fields take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes; cbSize follows them and is not compared.
bool SameSixFields(const WAVEFORMATEX& a, const WAVEFORMATEX& b) { return std::memcmp(&a, &b, 16) == 0; }

// Audio data holding something other than what a test hands it.
CPointer<CAudioData> PreparedAudioData()
{
    CPointer<CAudioData> data = new CAudioData();
    *data->GetFormat() = ZTPCMFormat{1, 2, 8000, 32000, 4, 16};
    // Eight known bytes in a format of their own, so a refused copy that still wrote something is
    // noticed, and a successful one has to replace everything.
    const std::vector<uint8_t> old = {9, 8, 7, 6, 5, 4, 3, 2};
    EXPECT_EQ(data->SetRawData(static_cast<int32_t>(old.size()), old.data()).Code(), 0);
    return data;
}

// One sound to carry from a wave to audio data and back. For example, 1,764 bytes at 176,400 bytes
// per second last 10 ms.
struct RoundTripCase {
    const char* name;
    WAVEFORMATEX format;
    size_t bytes;
    float ms;  // the audio data's duration, worked by hand
};

WAVEFORMATEX Tagged(WAVEFORMATEX f, uint16_t tag)
{
    f.wFormatTag = tag;
    return f;
}

TEST(WaveAudioData, RoundTripsEveryWidthInBothMemoryModes)
{
    // The durations count whole frames: 3 bytes of 16-bit mono last one frame, 1 / 22,050 s or
    // about 0.045 ms, yet all 3 bytes must survive the trip. 70,000 bytes are 17,500 frames, or
    // 396.8 ms.
    const RoundTripCase cases[] = {
        {"8-bit mono, 1 s", Pcm(11025, 8, 1), 11025, 1000.0f},
        {"16-bit stereo 44.1 kHz, 10 ms", Pcm(44100, 16, 2), 1764, 10.0f},
        {"24-bit mono 48 kHz, 10 ms", Pcm(48000, 24, 1), 1440, 10.0f},
        {"32-bit stereo 96 kHz, 1 ms", Pcm(96000, 32, 2), 768, 1.0f},
        {"tag 0 (the audio data's default), 1 s", Tagged(Pcm(22050, 16, 1), 0), 44100, 1000.0f},
        {"odd length: one whole frame and a byte", Pcm(22050, 16, 1), 3, 0.04535147f},
        {"empty", Pcm(22050, 16, 1), 0, 0.0f},
        {"above the 64 KiB pool unit", Pcm(44100, 16, 2), 70000, 396.82540f},
    };
    for (int32_t mode : {0, 1}) {
        for (const RoundTripCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode ? ", pooled" : ", heap"));
            const std::vector<uint8_t> bytes = Pattern(c.bytes);
            CZTWave source(mode);
            WAVEFORMATEX sourceFormat = c.format;
            // Starts from 0 so that the 18 expected after the way back cannot have been carried
            // over from the source.
            sourceFormat.cbSize = 0;
            Fill(source, sourceFormat, bytes);
            if (mode == 1 && !bytes.empty()) {
                // Makes sure the pooled run really has its data in the pool before the copy is
                // tested.
                ASSERT_GT(source.m_hMMF, 0x10000u);
            }

            CPointer<CAudioData> data = PreparedAudioData();
            ASSERT_EQ(WaveToAudioData(&source, data.Get()).Code(), 0);
            EXPECT_TRUE(SameSixFields(FormatOf(*data), c.format));
            EXPECT_EQ(data->GetRawDataSize(), static_cast<int32_t>(c.bytes));
            EXPECT_EQ(RawBytes(*data), bytes);
            EXPECT_FLOAT_EQ(data->GetLength(), c.ms);
            EXPECT_EQ(source.m_pLock, nullptr);  // unlocked again
            EXPECT_EQ(Bytes(source), bytes);     // the wave keeps its own

            // Into a wave that held another sound, another format and a path.
            CZTWave back(mode);
            Fill(back, Pcm(8000, 8, 2), {1, 2, 3, 4, 5, 6});
            // An unusual value that the copy must overwrite with 18, while the path set next must
            // stay.
            back.GetFormat()->cbSize = 7;
            ASSERT_EQ(CopyWavePath(back.m_szPath, L"/tmp/kept.wav"), 1);
            ASSERT_EQ(AudioDataToWave(data.Get(), &back).Code(), 0);
            ASSERT_NE(back.GetFormat(), nullptr);
            EXPECT_TRUE(SameSixFields(*back.GetFormat(), c.format));
            EXPECT_EQ(back.GetFormat()->cbSize, 18);
            EXPECT_EQ(back.GetDataLength(), c.bytes);
            EXPECT_EQ(Bytes(back), bytes);
            EXPECT_EQ(back.m_pLock, nullptr);
            // The path and the memory mode belong to the wave rather than to the sound, so they
            // outlast the change of contents.
            EXPECT_EQ(std::wstring(back.m_szPath), L"/tmp/kept.wav");
            EXPECT_EQ(back.GetMemoryMode(), mode);
            EXPECT_EQ(back.IsValid(), c.bytes ? 1 : 0);
            // An empty sound leaves no storage of either kind, although the wave held six bytes
            // before.
            if (c.bytes == 0) {
                EXPECT_EQ(back.m_pWaveData, nullptr);
                EXPECT_EQ(back.m_hMMF, 0u);
            } else if (mode == 1) {
                EXPECT_GT(back.m_hMMF, 0x10000u);
                // The two kinds of storage exclude each other: a pooled wave has a handle and no
                // data pointer, a heap wave has no handle.
                EXPECT_EQ(back.m_pWaveData, nullptr);
            } else {
                EXPECT_EQ(back.m_hMMF, 0u);
            }
        }
    }
}

// Each wave is refused for one reason, and the refusal must leave the audio data, the wave's bytes
// and a lock held by the caller as they were.
TEST(WaveAudioData, WaveToAudioDataRefusesWavesItCannotCopy)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool hasFormat;
        WAVEFORMATEX format;
        size_t bytes;      // allocated and filled
        uint32_t claimed;  // the length the wave reports
        bool heldLocked;   // the caller still holds a Lock of pooled data
        int32_t code;
    };
    WAVEFORMATEX noChannels = Pcm(22050, 16, 1), noRate = Pcm(22050, 16, 1), noAverage = Pcm(22050, 16, 1),
                 noBits = Pcm(22050, 16, 1), bits12 = Pcm(22050, 16, 1);
    noChannels.nChannels = 0;
    noRate.nSamplesPerSec = 0;
    noAverage.nAvgBytesPerSec = 0;
    noBits.wBitsPerSample = 0;
    bits12.wBitsPerSample = 12;
    const WAVEFORMATEX good = Pcm(22050, 16, 1);
    // The last length, 0x80000000, is one more than a signed 32-bit size can hold. It is reported
    // as a bad argument, unlike the others, which concern the wave's own state.
    const Case cases[] = {
        {"no format", 0, false, good, 4, 4, false, kWrongKind},
        {"channels 0", 0, true, noChannels, 4, 4, false, kWrongKind},
        {"rate 0", 0, true, noRate, 4, 4, false, kWrongKind},
        {"average bytes 0", 0, true, noAverage, 4, 4, false, kWrongKind},
        {"bits 0", 0, true, noBits, 4, 4, false, kWrongKind},
        {"bits 12", 0, true, bits12, 4, 4, false, kWrongKind},
        {"a length but no data", 0, true, good, 0, 4, false, kWrongKind},
        {"pooled data still locked", 1, true, good, 4, 4, true, kWrongKind},
        {"longer than audio data can hold", 0, true, good, 4, 0x80000000u, false, kInvalidArg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZTWave wave(c.mode);
        if (c.hasFormat) {
            ASSERT_EQ(wave.SetFormat(&c.format), 1);
        }
        ASSERT_EQ(wave.Allocate(static_cast<uint32_t>(c.bytes)), 1);
        wave.SetDataLength(static_cast<uint32_t>(c.bytes));
        if (c.bytes) {
            unsigned char* p = wave.Lock();
            ASSERT_NE(p, nullptr);
            std::memcpy(p, Pattern(c.bytes).data(), c.bytes);
            wave.Unlock(p);
        }
        // The claimed length replaces the true one only after the bytes are in place, so the
        // filling above stays within the allocated block.
        wave.SetDataLength(c.claimed);
        unsigned char* held = c.heldLocked ? wave.Lock() : nullptr;
        if (c.heldLocked) {
            ASSERT_NE(held, nullptr);
        }

        CPointer<CAudioData> data = PreparedAudioData();
        const WAVEFORMATEX before = FormatOf(*data);
        const std::vector<uint8_t> beforeBytes = RawBytes(*data);
        EXPECT_EQ(WaveToAudioData(&wave, data.Get()).Code(), c.code);
        EXPECT_TRUE(SameSixFields(FormatOf(*data), before));
        EXPECT_EQ(RawBytes(*data), beforeBytes);

        // The caller's own lock is still the one it holds.
        if (c.heldLocked) {
            // A refusal must not release a lock it did not take; the caller's pointer stays usable
            // until the Unlock below.
            EXPECT_NE(wave.m_pLock, nullptr);
            wave.Unlock(held);
            EXPECT_EQ(wave.m_pLock, nullptr);
        }
        // The true length goes back before the wave's bytes are compared, since some cases claim
        // more than was allocated.
        wave.SetDataLength(static_cast<uint32_t>(c.bytes));
        EXPECT_EQ(Bytes(wave), Pattern(c.bytes));
    }

    CZTWave wave;
    Fill(wave, good, {1, 2});
    CPointer<CAudioData> data = new CAudioData();
    EXPECT_EQ(WaveToAudioData(nullptr, data.Get()).Code(), kInvalidArg);
    EXPECT_EQ(WaveToAudioData(&wave, nullptr).Code(), kInvalidArg);
    // The failed calls with a null on either side must not have put anything into the data.
    EXPECT_EQ(data->GetRawDataSize(), 0);
}

// Audio data whose length and bytes disagree, which only a broken stream
// reader or a derived class could leave behind.
class InconsistentAudioData : public CAudioData {
public:
    // Changes the length alone and leaves the bytes untouched, which is how the two come to
    // disagree.
    void Break(int32_t length) { m_nLength = length; }
};

TEST(WaveAudioData, AudioDataToWaveRefusesAudioDataItCannotCopy)
{
    struct Case {
        const char* name;
        ZTPCMFormat format;
        int32_t brokenLength;  // 0: the audio data is consistent
        int32_t code;
    };
    const ZTPCMFormat good{1, 1, 22050, 44100, 2, 16};
    // The cases with a bad format hold no bytes and a length of 0, so the format alone must cause
    // the refusal; the last two have a good format and fail on the length.
    const Case cases[] = {
        {"channels 0", {1, 0, 22050, 44100, 2, 16}, 0, kWrongKind},
        {"rate 0", {1, 1, 0, 44100, 2, 16}, 0, kWrongKind},
        {"average bytes 0", {1, 1, 22050, 0, 2, 16}, 0, kWrongKind},
        {"bits 4", {1, 1, 22050, 44100, 2, 4}, 0, kWrongKind},
        {"bits 12", {1, 1, 22050, 44100, 2, 12}, 0, kWrongKind},
        {"a length without bytes", good, 6, kWrongKind},
        {"a negative length", good, -6, kWrongKind},
    };
    for (int32_t mode : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode ? ", pooled" : ", heap"));
            CPointer<InconsistentAudioData> data = new InconsistentAudioData();
            *data->GetFormat() = c.format;
            if (c.brokenLength) data->Break(c.brokenLength);

            CZTWave wave(mode);
            const WAVEFORMATEX oldFormat = Pcm(8000, 8, 2);
            const std::vector<uint8_t> oldBytes = {1, 2, 3, 4, 5, 6};
            Fill(wave, oldFormat, oldBytes);
            // Compared afterwards to show that a pooled wave keeps the very same block, not a new
            // one with equal contents.
            const ZTMMFHandle oldHandle = wave.m_hMMF;
            EXPECT_EQ(AudioDataToWave(data.Get(), &wave).Code(), c.code);
            ASSERT_NE(wave.GetFormat(), nullptr);
            // Compares the whole structure, cbSize included, because a refused copy must not touch
            // the old format at all.
            EXPECT_EQ(std::memcmp(wave.GetFormat(), &oldFormat, sizeof oldFormat), 0);
            EXPECT_EQ(wave.GetDataLength(), oldBytes.size());
            EXPECT_EQ(wave.m_hMMF, oldHandle);
            EXPECT_EQ(Bytes(wave), oldBytes);
            // Brings the length back in line with the missing bytes before the object is released
            // at the end of this pass.
            data->Break(0);
        }
    }

    CZTWave wave;
    CPointer<CAudioData> data = new CAudioData();
    EXPECT_EQ(AudioDataToWave(nullptr, &wave).Code(), kInvalidArg);
    EXPECT_EQ(AudioDataToWave(data.Get(), nullptr).Code(), kInvalidArg);
    // The wave was never given a format, and the refused call must not have set one.
    EXPECT_EQ(wave.GetFormat(), nullptr);
}

TEST(WaveAudioData, FreshAudioDataGivesAnEmptyWaveOfTheDefaultFormat)
{
    CPointer<CAudioData> data = new CAudioData();
    CZTWave wave(1);
    // Fills the pooled wave first, so the test shows old contents being cleared and not merely a
    // new wave staying empty.
    Fill(wave, Pcm(44100, 16, 2), Pattern(1000));
    ASSERT_EQ(AudioDataToWave(data.Get(), &wave).Code(), 0);
    // The default tag is 0 and is handed on as it is, not turned into 1; cbSize is filled in with
    // 18.
    const WAVEFORMATEX expected{0, 1, 22050, 44100, 2, 16, 18};
    EXPECT_EQ(std::memcmp(wave.GetFormat(), &expected, sizeof expected), 0);
    EXPECT_EQ(wave.GetDataLength(), 0u);
    EXPECT_EQ(wave.m_hMMF, 0u);  // the old pooled block is given back
    EXPECT_EQ(wave.m_pWaveData, nullptr);
    EXPECT_EQ(wave.IsValid(), 0);
}

}  // namespace

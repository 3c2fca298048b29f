// Audio data and audio instances: defaults, raw data, durations, copies and
// lookups.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "SceneTestKit.h"

using namespace ZT;
using scenetest::g_Destroyed;
using scenetest::TestAudioData;
using scenetest::TestControl;

// Checks audio data objects, which hold a PCM format and a byte buffer, and audio instances, which
// refer to such data and add timing and volume values. Lengths are worked out from the current
// format and byte count, so a test may store bytes first and change the format afterwards. Copies
// are compared field by field because some values do not carry over. Ownership is followed through
// reference counts and through the shared counter g_Destroyed, which is compared with a value read
// beforehand.
TEST(AudioDataTest, FreshObjectDefaults)
{
    CPointer<CBase> made;
    ASSERT_EQ(CAudioData::Factory(made), ZT_OK);
    // The raw pointer is valid only while made holds its reference.
    const CAudioData* data = static_cast<CAudioData*>(made.Get());
    const ZTPCMFormat* f = data->GetFormat();
    EXPECT_EQ(f->wFormatTag, 0);
    EXPECT_EQ(f->nChannels, 1);
    // The defaults agree with each other: one 16-bit channel makes a 2-byte block, and 22,050
    // blocks a second make 44,100 bytes.
    EXPECT_EQ(f->nSamplesPerSec, 22050u);
    EXPECT_EQ(f->nAvgBytesPerSec, 44100u);
    EXPECT_EQ(f->nBlockAlign, 2);
    EXPECT_EQ(f->wBitsPerSample, 16);
    EXPECT_EQ(data->GetRawDataSize(), 0);
    EXPECT_EQ(data->GetRawData(), nullptr);
    EXPECT_EQ(data->GetLength(), 0.0f);
}

// Expected values follow frames = bytes / (channels * bits / 8), rounded down, then frames * 1000
// / rate. With 88,201 bytes of 8-bit stereo, a frame is 2 bytes, so 44,100 whole frames at 44,100
// Hz give 1000 ms and the odd byte drops out.
TEST(AudioDataTest, GetLengthCountsWholeFrames)
{
    struct Case {
        const char* label;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        int32_t bytes;
        float ms;
    };
    const Case cases[] = {
        {"one second of 16-bit mono", 1, 22050, 16, 44100, 1000.0f},
        // One frame of 1/22,050 s; the trailing byte is ignored.
        {"three bytes: one frame", 1, 22050, 16, 3, 0.0453514718f},
        {"8-bit stereo at 44.1 kHz with a partial frame", 2, 44100, 8, 88201, 1000.0f},
        {"a second and a half", 1, 22050, 16, 66150, 1500.0f},
        {"32-bit stereo, two seconds", 2, 8000, 32, 128000, 2000.0f},
        // Formats with no whole frame or no rate have no duration.
        {"no channels", 0, 22050, 16, 44100, 0.0f},
        {"under eight bits", 1, 22050, 4, 44100, 0.0f},
        {"rate zero", 1, 0, 16, 44100, 0.0f},
        {"no bytes", 1, 22050, 16, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CPointer<CAudioData> data = new CAudioData();
        std::vector<unsigned char> bytes(static_cast<size_t>(c.bytes), 0x5A);
        ASSERT_EQ(data->SetRawData(c.bytes, bytes.data()), ZT_OK);
        ZTPCMFormat* f = data->GetFormat();
        // Block align and average bytes keep their defaults, so the length has to come from these
        // three fields. The 32-bit stereo row shows it: 128,000 / 8 is 16,000 frames, or 2 s at
        // 8,000 Hz, while the default block of 2 would give 8 s.
        f->nChannels = c.channels;
        f->nSamplesPerSec = c.rate;
        f->wBitsPerSample = c.bits;
        EXPECT_FLOAT_EQ(data->GetLength(), c.ms);
    }
}

// One object passes through all the steps, so each check builds on the state the previous one
// left.
TEST(AudioDataTest, SetRawDataCases)
{
    CPointer<CAudioData> data = new CAudioData();
    const unsigned char three[3] = {1, 2, 3};
    data->GetFormat()->wFormatTag = 1;
    // Writing the format or creating the object may have set the flag; clearing it ties the next
    // check to SetRawData alone.
    data->ClearModified();
    ASSERT_EQ(data->SetRawData(3, three), ZT_OK);
    EXPECT_TRUE(data->IsModified());
    ASSERT_EQ(data->GetRawDataSize(), 3);
    EXPECT_EQ(std::vector<unsigned char>(data->GetRawData(), data->GetRawData() + 3),
              (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_NE(data->GetRawData(), three);  // its own copy

    // A negative length is refused and the object stays as it was.
    for (int32_t bad : {-1, INT_MIN}) {
        data->ClearModified();
        EXPECT_EQ(data->SetRawData(bad, three), ZT_E_INVALIDARG);
        EXPECT_EQ(data->GetRawDataSize(), 3);
        EXPECT_EQ(data->GetRawData()[2], 3);
        EXPECT_FALSE(data->IsModified());
    }

    // Null data frees the bytes; the format is not touched.
    ASSERT_EQ(data->SetRawData(3, nullptr), ZT_OK);
    EXPECT_EQ(data->GetRawData(), nullptr);
    EXPECT_EQ(data->GetRawDataSize(), 0);
    EXPECT_EQ(data->GetFormat()->wFormatTag, 1);
    // Null data takes precedence over the length check: -5 is refused with a real pointer but
    // accepted here.
    ASSERT_EQ(data->SetRawData(-5, nullptr), ZT_OK);
    EXPECT_EQ(data->GetRawDataSize(), 0);
    // Zero is a valid length even with a real pointer, and leaves the object empty.
    ASSERT_EQ(data->SetRawData(0, three), ZT_OK);
    EXPECT_EQ(data->GetRawDataSize(), 0);
}

// The source gets a name, a control and a dirty flag so that their absence from the copy means
// something.
TEST(AudioDataTest, CopyConstructorKeepsFormatAndLengthOnly)
{
    CPointer<CAudioData> data = new CAudioData();
    data->SetName(L"voice");
    data->AttachControl(new TestControl());
    data->SetDepthDirty(true);
    data->GetFormat()->nChannels = 2;
    data->GetFormat()->wBitsPerSample = 8;
    const unsigned char bytes[4] = {1, 2, 3, 4};
    data->SetRawData(4, bytes);
    CPointer<CAudioData> copy = new CAudioData(*data);
    EXPECT_TRUE(copy->GetName().empty());
    EXPECT_NE(copy->GetObjectID(), data->GetObjectID());
    EXPECT_EQ(copy->GetControllers(), nullptr);
    EXPECT_FALSE(copy->IsDepthDirty());
    EXPECT_EQ(copy->GetFormat()->nChannels, 2);
    EXPECT_EQ(copy->GetFormat()->wBitsPerSample, 8);
    // The copy reports 4 bytes but has no buffer, so code that reads a copy must test the pointer
    // and not rely on the size.
    EXPECT_EQ(copy->GetRawDataSize(), 4);
    EXPECT_EQ(copy->GetRawData(), nullptr);
}

TEST(AudioInstanceTest, DefaultsCopyAndLookups)
{
    CPointer<CBase> made;
    ASSERT_EQ(CAudioInstance::Factory(made), ZT_OK);
    CPointer<CAudioInstance> inst = static_cast<CAudioInstance*>(made.Get());
    EXPECT_EQ(inst->m_nID, 0);
    EXPECT_EQ(inst->m_fStart, 0.0f);
    EXPECT_EQ(inst->m_fHeadTrim, 0.0f);
    EXPECT_EQ(inst->m_fTailTrim, 0.0f);
    EXPECT_EQ(inst->m_fFadeIn, 0.0f);
    EXPECT_EQ(inst->m_fFadeOut, 0.0f);
    EXPECT_EQ(inst->m_fParamA, 1.0f);
    EXPECT_EQ(inst->m_fVolume, 1.0f);
    EXPECT_EQ(inst->m_fParamB, 1.0f);
    EXPECT_EQ(inst->GetAudioData(), nullptr);
    // With no data attached the search has nowhere to go beyond the instance, whose own type does
    // not match.
    EXPECT_EQ(inst->GetObjectByNameRtti(nullptr, &g_CAudioDataRtti, false), nullptr);

    CPointer<CAudioData> data = new CAudioData();
    data->SetName(L"d");
    inst->SetAudioData(data);
    // Each field gets a different value, so a copy that mixed up two of them would fail.
    inst->m_nID = 3;
    inst->m_fStart = 10;
    inst->m_fHeadTrim = 20;
    inst->m_fTailTrim = 30;
    inst->m_fFadeIn = 40;
    inst->m_fFadeOut = 50;
    inst->m_fParamA = 0.5f;
    inst->m_fVolume = 0.25f;
    inst->m_fParamB = 2;
    CPointer<CAudioInstance> copy = new CAudioInstance(*inst);
    EXPECT_EQ(copy->m_nID, 3);
    EXPECT_EQ(copy->m_fStart, 10.0f);
    EXPECT_EQ(copy->m_fHeadTrim, 0.0f);  // not carried by the copy
    EXPECT_EQ(copy->m_fTailTrim, 30.0f);
    EXPECT_EQ(copy->m_fFadeIn, 40.0f);
    EXPECT_EQ(copy->m_fFadeOut, 50.0f);
    EXPECT_EQ(copy->m_fParamA, 0.5f);
    EXPECT_EQ(copy->m_fVolume, 0.25f);
    EXPECT_EQ(copy->m_fParamB, 2.0f);
    EXPECT_EQ(copy->GetAudioData(), data.Get());
    // The three references are the local pointer, the original and the copy: copying an instance
    // shares its data instead of duplicating it.
    EXPECT_EQ(data->GetRefCount(), 3);

    EXPECT_EQ(inst->GetObjectByNameRtti(nullptr, &g_CAudioDataRtti, false), data.Get());
    EXPECT_EQ(inst->GetObjectByNameRtti(L"d", nullptr, false), data.Get());
    std::vector<CBase*> found;
    inst->GetAllObjectsByNameRtti(found, nullptr, nullptr, false);
    // The instance comes before the data it refers to, and both wildcards let each of them match.
    EXPECT_EQ(found, (std::vector<CBase*>{inst, data}));
}

TEST(AudioInstanceTest, ReleasingTheLastInstanceFreesSharedDataOnce)
{
    const int before = g_Destroyed;
    // Held by a raw pointer only, so the two instances own the sole references and data must not
    // be used after the inner scope.
    TestAudioData* data = new TestAudioData();
    {
        CPointer<CAudioInstance> a = new CAudioInstance(), b = new CAudioInstance();
        a->SetAudioData(data);
        b->SetAudioData(data);
        // This drops one of two references; the data has to survive until b goes.
        a = nullptr;
        EXPECT_EQ(g_Destroyed, before);
    }
    EXPECT_EQ(g_Destroyed, before + 1);
}

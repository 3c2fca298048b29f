// The sound manager: which sounds it keeps, in which format, and the views
// it closes before it changes them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SoundSceneSupport.h"
#include "ZTWaveformManager.h"

using namespace soundtest;
using wavetest::Pcm;
using ZT::sound::CWaveformManager;

namespace {

// Drives a CWaveformManager through its public calls and checks what its two maps hold after each
// add, removal, format change and failure: ConvertedData, keyed by the source data, and Voices,
// keyed by the instance. The fixture hands each test a manager already set to this format, while
// tests of defaults, of destruction or of many independent cases make their own. Several later
// tests attach CFakeView objects, which count how often a change closes them and can be told to
// refuse.
const WAVEFORMATEX kMix = Pcm(22050, 16, 1);  // the player's mixing format, tag 1

class WaveformManagerTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a manager
    // left in its default format, whose tag is 0.
    void SetUp() override { ASSERT_EQ(manager.SetFormat(&kMix), ZT::Result{}); }

    CWaveformManager manager;
};

TEST_F(WaveformManagerTest, TwoInstancesOfOneDataConvertItOnceAndMakeTwoVoices)
{
    // 100 frames of 8-bit 11,025 Hz become 200 frames of 16-bit 22,050 Hz.
    auto data = MakeData(Pcm(11025, 8, 1), std::vector<uint8_t>(100, 128));
    // Two instances with different ids share one data object. The conversion belongs to the data
    // and the voice to the instance, so one converted copy and two voices must come out.
    auto a = MakeInstance(data, {.id = 1}), b = MakeInstance(data, {.id = 2});
    ASSERT_EQ(manager.AddObject(MakeNode({a, b})), ZT::Result{});

    ASSERT_EQ(manager.ConvertedData().size(), 1u);
    ZT::CAudioData* converted = manager.ConvertedData().at(data.Get());
    ASSERT_NE(converted, nullptr);
    EXPECT_NE(converted, data.Get());
    EXPECT_TRUE(ZT::sound::IsSamePcmFormat(kMix, *converted->GetFormat()));
    // 200 frames of one channel with two bytes each make 400 bytes.
    EXPECT_EQ(converted->GetRawDataSize(), 400);
    ASSERT_EQ(manager.Voices().size(), 2u);
    EXPECT_EQ(manager.Voices().at(a.Get())->GetConvertedData(), converted);
    EXPECT_EQ(manager.Voices().at(b.Get())->GetConvertedData(), converted);
    EXPECT_EQ(manager.Voices().at(a.Get())->GetSourceInstance(), a.Get());
}

// Each format but the first differs from the mixing format in one property. A single difference,
// even in the tag alone, is enough to make the manager build a copy instead of using the source
// data.
TEST_F(WaveformManagerTest, OnlyDataInTheMixingFormatMapsToItself)
{
    WAVEFORMATEX tag0 = kMix;
    tag0.wFormatTag = 0;
    WAVEFORMATEX align4 = kMix;
    align4.nBlockAlign = 4;  // a field the copy rule compares besides the frame layout
    const struct {
        const char* what;
        WAVEFORMATEX format;
        bool same;
    } cases[] = {
        {"the mixing format", kMix, true},          {"tag 0", tag0, false},
        {"another rate", Pcm(11025, 16, 1), false}, {"stereo", Pcm(22050, 16, 2), false},
        {"8-bit", Pcm(22050, 8, 1), false},         {"another block align", align4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case keeps earlier data out of the map, so the size of 1 below
        // counts this case alone.
        CWaveformManager m;
        ASSERT_EQ(m.SetFormat(&kMix), ZT::Result{});
        auto data = MakeData(c.format, std::vector<uint8_t>(400, 0));
        ASSERT_EQ(m.AddObject(MakeNode({MakeInstance(data)})), ZT::Result{});
        ASSERT_EQ(m.ConvertedData().size(), 1u);
        // The map has an entry either way. Identity of the pointers tells whether the source
        // itself is used or a converted copy.
        EXPECT_EQ(m.ConvertedData().at(data.Get()).Get() == data.Get(), c.same);
    }
    // The default format (tag 0) treats tag-1 data as another format.
    CWaveformManager fresh;
    // Zeroed first, so the non-zero values below must come from GetFormat. 44,100 bytes a second
    // is 22,050 frames of one 16-bit channel.
    WAVEFORMATEX f{};
    fresh.GetFormat(&f);
    EXPECT_EQ(f.wFormatTag, 0);
    EXPECT_EQ(f.nSamplesPerSec, 22050u);
    EXPECT_EQ(f.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(f.wBitsPerSample, 16);
}

TEST_F(WaveformManagerTest, EdgesOfAddingAndRemoving)
{
    auto data = MakeData(kMix, Constant16(50, 1000));
    // At half the rate this data needs a conversion, while the data above maps to itself. The node
    // thus covers both kinds of entry.
    auto other = MakeData(Pcm(11025, 16, 1), Constant16(50, 1000));
    auto a = MakeInstance(data, {.id = 0}), b = MakeInstance(other, {.id = 5});
    auto node = MakeNode({a, b});

    // Adding the same node twice adds nothing the second time.
    ASSERT_EQ(manager.AddObject(node), ZT::Result{});
    // The address is kept because the map's size alone would not show a second conversion that
    // replaced the first copy.
    const ZT::CAudioData* firstCopy = manager.ConvertedData().at(other.Get());
    ASSERT_EQ(manager.AddObject(node), ZT::Result{});
    EXPECT_EQ(manager.ConvertedData().size(), 2u);
    EXPECT_EQ(manager.Voices().size(), 2u);
    EXPECT_EQ(manager.ConvertedData().at(other.Get()).Get(), firstCopy);

    // New ids get the gain 1.0; an id never set reads 1.0.
    EXPECT_TRUE(manager.HasVolume(0));
    EXPECT_TRUE(manager.HasVolume(5));
    EXPECT_FALSE(manager.HasVolume(6));
    EXPECT_EQ(manager.GetVolume(6), 1.0f);

    // A node without audio data: 1, nothing changes.
    ZT::CPointer<ZT::CNode> empty = new ZT::CNode();
    EXPECT_EQ(manager.RemoveObject(empty), ZT::Result{1});
    EXPECT_EQ(manager.ConvertedData().size(), 2u);
    EXPECT_EQ(manager.Voices().size(), 2u);

    // Removing one instance forgets its data and its voice; gains stay.
    manager.SetVolume(5, 0.25f);
    EXPECT_EQ(manager.RemoveObject(b), ZT::Result{});
    EXPECT_EQ(manager.ConvertedData().count(other.Get()), 0u);
    // The voice goes with its own instance only: the one of a, in the same node, must stay.
    EXPECT_EQ(manager.Voices().count(b.Get()), 0u);
    EXPECT_EQ(manager.Voices().count(a.Get()), 1u);
    EXPECT_EQ(manager.GetVolume(5), 0.25f);

    // A gain set before the instance is added is kept.
    ASSERT_EQ(manager.AddObject(b), ZT::Result{});
    EXPECT_EQ(manager.GetVolume(5), 0.25f);

    // RemoveAll forgets the sounds and keeps the gains.
    EXPECT_EQ(manager.RemoveAll(), ZT::Result{});
    EXPECT_TRUE(manager.ConvertedData().empty());
    EXPECT_TRUE(manager.Voices().empty());
    EXPECT_EQ(manager.GetVolume(5), 0.25f);

    // Null objects.
    EXPECT_EQ(manager.AddObject(nullptr), SOUND_E_INVALIDARG);
    EXPECT_EQ(manager.RemoveObject(nullptr), SOUND_E_INVALIDARG);
    EXPECT_EQ(manager.SetFormat(nullptr), SOUND_E_INVALIDARG);
    EXPECT_EQ(manager.GetFormat(nullptr), SOUND_E_INVALIDARG);
}

TEST_F(WaveformManagerTest, SetFormatForgetsTheSoundsAndTheNextAddConvertsToTheNewFormat)
{
    // In the first format this data is used as it is. After the change the same data must be
    // converted, so an entry left over from the old format would be noticed.
    auto data = MakeData(kMix, Constant16(100, 1000));
    auto node = MakeNode({MakeInstance(data)});
    ASSERT_EQ(manager.AddObject(node), ZT::Result{});
    EXPECT_EQ(manager.ConvertedData().at(data.Get()).Get(), data.Get());

    const WAVEFORMATEX stereo44 = Pcm(44100, 16, 2);
    ASSERT_EQ(manager.SetFormat(&stereo44), ZT::Result{});
    EXPECT_TRUE(manager.ConvertedData().empty());
    EXPECT_TRUE(manager.Voices().empty());
    WAVEFORMATEX f{};
    // A marker that shows whether GetFormat writes this field. The caller's value has to survive
    // the call.
    f.cbSize = 77;
    manager.GetFormat(&f);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.cbSize, 77);  // the size field is not the manager's

    ASSERT_EQ(manager.AddObject(node), ZT::Result{});
    const ZT::CAudioData* converted = manager.ConvertedData().at(data.Get());
    EXPECT_NE(converted, data.Get());
    EXPECT_TRUE(ZT::sound::IsSamePcmFormat(stereo44, *converted->GetFormat()));
    // 100 frames doubled in rate, two channels of two bytes.
    EXPECT_EQ(converted->GetRawDataSize(), 800);
}

TEST_F(WaveformManagerTest, FailuresKeepWhatWasAddedBefore)
{
    auto good = MakeData(kMix, Constant16(10, 1));
    WAVEFORMATEX broken = kMix;
    // Only the channel count is cleared and the block align stays 2, so the count alone decides
    // that this format cannot be used.
    broken.nChannels = 0;
    auto bad = MakeData(broken, Constant16(10, 1));
    // The manager holds no reference on the scene: the caller keeps it alive.
    auto goodNode = MakeNode({MakeInstance(good)}), badNode = MakeNode({MakeInstance(bad)});
    ASSERT_EQ(manager.AddObject(goodNode), ZT::Result{});

    // Data no frame can be made of is refused by the conversion.
    const ZT::Result r = manager.AddObject(badNode);
    EXPECT_TRUE(r.IsFailed());
    // The failed add leaves no half-made entry: neither the bad data nor a voice for its instance
    // appears beside the good ones.
    EXPECT_EQ(manager.ConvertedData().size(), 1u);
    EXPECT_EQ(manager.Voices().size(), 1u);

    // An instance without audio data gives no voice.
    auto silent = MakeInstance(nullptr);
    // The instance is passed directly, without a node around it. The call reports the missing data
    // as an error and leaves the voices alone.
    EXPECT_EQ(manager.AddObject(silent), SOUND_E_NODATA);
    EXPECT_EQ(manager.Voices().count(silent.Get()), 0u);
    EXPECT_EQ(manager.Voices().size(), 1u);
}

TEST_F(WaveformManagerTest, HeldObjectsAreTakenThroughATypedReference)
{
    auto data = MakeData(kMix, Constant16(10, 1));
    // The reference is typed as the base class although it holds a node, so the manager has to
    // find out the real type itself. It also keeps the node alive once the temporary from MakeNode
    // is gone.
    ZT::CPointer<ZT::CBase> held = MakeNode({MakeInstance(data), MakeInstance(data)}).Get();
    CFakeView view;
    view.Attach(manager);

    EXPECT_EQ(manager.AddHeldObject(nullptr), SOUND_E_INVALIDARG);
    // A null pointer to the reference is refused before any view is touched, unlike the empty
    // reference below, which is refused only after the views were closed.
    EXPECT_EQ(view.closes, 0);
    const ZT::CPointer<ZT::CBase> none;
    EXPECT_EQ(manager.AddHeldObject(&none), SOUND_E_INVALIDARG);
    EXPECT_EQ(view.closes, 1);  // the views are stopped before the reference is followed
    EXPECT_EQ(manager.AddHeldObject(&held), ZT::Result{});
    EXPECT_EQ(manager.Voices().size(), 2u);
    // Both instances point to one data object, hence two voices but one entry here.
    EXPECT_EQ(manager.ConvertedData().size(), 1u);
}

TEST_F(WaveformManagerTest, EveryChangeOfFormatOrSoundsClosesTheViewsFirst)
{
    auto data = MakeData(kMix, Constant16(10, 1));
    auto node = MakeNode({MakeInstance(data)});
    ZT::CPointer<ZT::CBase> held = node.Get();
    ZT::CPointer<ZT::CNode> empty = new ZT::CNode();
    // Each row gives a call and the number of closes it must cause in each view. Calls that
    // replace the format or touch the set of sounds close once, while reading, updating and
    // setting a gain leave the players running.
    const struct {
        const char* what;
        std::function<ZT::Result(CWaveformManager&)> call;
        int closes;
    } cases[] = {
        {"SetFormat", [](CWaveformManager& m) { return m.SetFormat(&kMix); }, 1},
        {"RemoveAll", [](CWaveformManager& m) { return m.RemoveAll(); }, 1},
        {"AddObject", [&](CWaveformManager& m) { return m.AddObject(node); }, 1},
        {"AddHeldObject", [&](CWaveformManager& m) { return m.AddHeldObject(&held); }, 1},
        {"RemoveObject with data", [&](CWaveformManager& m) { return m.RemoveObject(node); }, 1},
        {"RemoveObject without data", [&](CWaveformManager& m) { return m.RemoveObject(empty); }, 0},
        {"UpdateInstances", [](CWaveformManager& m) { return m.UpdateInstances(0); }, 0},
        {"GetFormat",
         [](CWaveformManager& m) {
             WAVEFORMATEX f{};
             return m.GetFormat(&f);
         },
         0},
        {"SetVolume",
         [](CWaveformManager& m) {
             m.SetVolume(1, 0.5f);
             return ZT::Result{};
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Manager and views are new for each row, so the counts start at zero and do not depend on
        // the order of the rows.
        CWaveformManager m;
        // Two views show that the manager goes through its whole list rather than closing just
        // one.
        CFakeView first, second;
        first.Attach(m);
        second.Attach(m);
        // The result is ignored here, since a call may report something else on an empty manager.
        // Only the closes are compared.
        c.call(m);
        EXPECT_EQ(first.closes, c.closes);
        EXPECT_EQ(second.closes, c.closes);
    }
}

TEST_F(WaveformManagerTest, AViewThatCannotBeClosedStopsTheChange)
{
    auto data = MakeData(kMix, Constant16(10, 1));
    auto node = MakeNode({MakeInstance(data)});
    // The sound goes in before the view is attached. Afterwards the view would refuse this add as
    // well.
    ASSERT_EQ(manager.AddObject(node), ZT::Result{});
    CFakeView view;
    view.closeResult = SOUND_E_NOMANAGER;
    view.Attach(manager);

    // The view's own error comes back unchanged, and the sizes checked after each call show that
    // the refusal came before any change to the maps.
    EXPECT_EQ(manager.RemoveAll(), SOUND_E_NOMANAGER);
    EXPECT_EQ(manager.Voices().size(), 1u);
    EXPECT_EQ(manager.RemoveObject(node), SOUND_E_NOMANAGER);
    EXPECT_EQ(manager.ConvertedData().size(), 1u);
    // A new instance on known data would add a voice but no data entry, so the number of voices is
    // what would give away an add that went through.
    auto more = MakeNode({MakeInstance(data)});
    EXPECT_EQ(manager.AddObject(more), SOUND_E_NOMANAGER);
    EXPECT_EQ(manager.Voices().size(), 1u);
}

TEST(WaveformManagerViews, ADestroyedManagerLeavesNoViewPointingAtIt)
{
    CFakeView a, b;
    CWaveformManager* address = nullptr;
    {
        // Owned through the base class, so the end of the scope destroys the manager the way an
        // owner that knows only CSoundManager would.
        std::unique_ptr<CSoundManager> manager(new CWaveformManager());
        auto* m = static_cast<CWaveformManager*>(manager.get());
        // Kept for the comparison after the manager is gone. It is only compared, never followed.
        address = m;
        a.Attach(*m);
        b.Attach(*m);
        auto data = MakeData(kMix, Constant16(10, 1));
        ASSERT_EQ(m->AddObject(MakeNode({MakeInstance(data)})), ZT::Result{});
        // AddObject has closed both views already. Clearing the counts leaves only the closes that
        // the destruction causes.
        a.closes = b.closes = 0;
    }
    // Each player closed, each pointer cleared.
    EXPECT_EQ(a.closes, 1);
    EXPECT_EQ(b.closes, 1);
    EXPECT_EQ(a.gone, address);
    EXPECT_EQ(b.gone, address);
    EXPECT_EQ(a.attached, nullptr);
    EXPECT_EQ(b.attached, nullptr);
}

TEST(WaveformManagerViews, AViewHandedToAnotherManagerHasItsPlayerClosed)
{
    CWaveformManager first, second;
    CFakeView view;
    view.Attach(first);
    EXPECT_EQ(first.DetachView(&view), ZT::Result{});
    // Detaching closes the player although no sound changed, because the player was working with
    // this manager's sounds.
    EXPECT_EQ(view.closes, 1);
    EXPECT_TRUE(first.Views().empty());
    view.Attach(second);
    EXPECT_EQ(first.DetachView(&view), ZT::Result{});  // not attached there: nothing to do
    EXPECT_EQ(view.closes, 1);
    // The first manager may not touch a view that now belongs to the second, so the second still
    // lists it.
    EXPECT_EQ(second.Views().size(), 1u);
    // The first manager's changes no longer reach the view.
    first.RemoveAll();
    EXPECT_EQ(view.closes, 1);
}

}  // namespace

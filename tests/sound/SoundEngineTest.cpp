// Engine set-up, the factories, the result codes and the view's settings.
#include <gtest/gtest.h>

#include <memory>

#include "SoundSceneSupport.h"
#include "SoundView.h"
#include "ZTSoundViewProperties.h"

namespace {

TEST(SoundEngine, ResultCodesHaveTheirValues)
{
    const struct {
        ZT::Result result;
        uint32_t code;
    } cases[] = {
        {SOUND_E_DEVICE, 0x80090001u},  {SOUND_E_INVALIDARG, 0x80090002u},      {SOUND_E_NOMANAGER, 0x80090004u},
        {SOUND_E_NODATA, 0x80090005u},  {SOUND_E_OUTOFMEMORY, 0x80090006u},     {SOUND_E_SYNC, 0x80090007u},
        {SOUND_E_WAVEOUT, 0x80090008u}, {SOUND_E_UNKNOWNPROPERTY, 0x80090009u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<uint32_t>(c.result.Code()), c.code);
        EXPECT_TRUE(c.result.IsFailed());
    }
}

// Each test runs in a process of its own under ctest, so the engine is not
// yet set up here; run alone from a shared process it cannot show that.
TEST(SoundEngine, FactoriesGiveNullUntilTheEngineIsSetUp)
{
    if (IsSoundEngineReady()) GTEST_SKIP() << "the engine was set up by an earlier test in this process";
    EXPECT_EQ(CreateSoundManager(), nullptr);
    EXPECT_EQ(CreateSoundView(), nullptr);
    // A wrong type leaves the engine as it was.
    EXPECT_EQ(InitSoundEngine(2), SOUND_E_INVALIDARG);
    EXPECT_FALSE(IsSoundEngineReady());
    EXPECT_EQ(CreateSoundManager(), nullptr);

    ASSERT_EQ(InitSoundEngine(1), ZT::Result{});
    EXPECT_TRUE(IsSoundEngineReady());
    std::unique_ptr<CSoundManager> manager(CreateSoundManager());
    EXPECT_NE(manager, nullptr);
    std::unique_ptr<CSoundView> view(CreateSoundView());
    ASSERT_NE(view, nullptr);
    // The view keeps its settings: a bad slow-down keeps the old one.
    EXPECT_EQ(view->SetProperty(SoundViewSlowDown, 3), ZT::Result{});
    EXPECT_EQ(view->SetProperty(SoundViewSlowDown, 5), SOUND_E_INVALIDARG);
    EXPECT_EQ(view->GetProperty(SoundViewSlowDown), 3u);
    EXPECT_EQ(view->SetProperty(7, 1), SOUND_E_UNKNOWNPROPERTY);
    EXPECT_EQ(view->GetProperty(7), 0u);
}

TEST(SoundEngine, EngineTypes)
{
    const struct {
        int type;
        ZT::Result result;
    } cases[] = {
        {2, SOUND_E_INVALIDARG}, {0, ZT::Result{}}, {-1, SOUND_E_INVALIDARG},
        {1, ZT::Result{}},       {0, ZT::Result{}}, {7, SOUND_E_INVALIDARG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InitSoundEngine(c.type), c.result) << "type " << c.type;
        // Once ready, a wrong type does not undo it.
        if (c.result == ZT::Result{}) {
            EXPECT_TRUE(IsSoundEngineReady());
        }
    }
    EXPECT_TRUE(IsSoundEngineReady());
}

TEST(SoundEngine, AManagerDeletedThroughTheInterfaceReleasesItsSounds)
{
    ASSERT_EQ(InitSoundEngine(0), ZT::Result{});
    const WAVEFORMATEX mix = wavetest::Pcm(22050, 16, 1);
    auto data = soundtest::MakeData(wavetest::Pcm(11025, 8, 1), std::vector<uint8_t>(1000, 200));
    auto node = soundtest::MakeNode({soundtest::MakeInstance(data), soundtest::MakeInstance(data)});
    const int32_t before = data->GetRefCount();
    CSoundManager* manager = CreateSoundManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->SetFormat(&mix), ZT::Result{});
    ASSERT_EQ(manager->AddObject(node), ZT::Result{});
    manager->SetVolume(3, 0.5f);
    // The converted copy and the voices are the manager's; the leak check
    // of the sanitizer build sees anything left behind.
    delete manager;
    EXPECT_EQ(data->GetRefCount(), before);
}

TEST(SoundViewProperties, SetAndGet)
{
    ZT::sound::CSoundViewProperties properties;
    const unsigned long defaults[] = {4, 22050, 4, 2, 1};
    for (unsigned id = 0; id < 5; ++id) EXPECT_EQ(properties.Get(id), defaults[id]) << "id " << id;

    const struct {
        unsigned id;
        unsigned long value;
        ZT::Result result;
        unsigned long after;  // Get(id) afterwards
    } cases[] = {
        {4, 5, SOUND_E_INVALIDARG, 1},
        {4, 0, SOUND_E_INVALIDARG, 1},
        {4, 3, ZT::Result{}, 3},
        {4, 4, ZT::Result{}, 4},
        {4, 9, SOUND_E_INVALIDARG, 4},
        {0, 8, ZT::Result{}, 8},
        {1, 11025, ZT::Result{}, 11025},
        {2, 0, ZT::Result{}, 0},
        {3, 1, ZT::Result{}, 1},
        {7, 1, SOUND_E_UNKNOWNPROPERTY, 0},
        {5, 1, SOUND_E_UNKNOWNPROPERTY, 0},
        {0xFFFFFFFFu, 1, SOUND_E_UNKNOWNPROPERTY, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(properties.Set(c.id, c.value), c.result) << "id " << c.id << " value " << c.value;
        EXPECT_EQ(properties.Get(c.id), c.after) << "id " << c.id;
    }
}

}  // namespace

// The frame's parallel section under ThreadSanitizer: eight fitted
// characters prepared and morphed at once, with idle clocks of their own,
// live data for one character, calibration of another and the host's
// GetCurrentMan asked from the workers; and the same frames beside the
// sound view's callback and drain threads, with the player finalised right
// after the drain. Nothing is drawn (the OpenGL flag is off), so no OpenGL
// runs beside the workers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "FrameStage.h"
#include "PrepareFixture.h"
#include "ZTPlatformWaveOut.h"
#include "ZTPlatformWaveOutInternal.h"

namespace {

using namespace playertest;

// Eight characters fitted from the synthetic face, each with an idle
// animation of a period of its own, one clip and a mouth pair; every other
// one closes its mouth, so the frame saves and restores the host's record.
struct EightCharacters {
    static constexpr int kCount = 8;
    zttest::SyntheticFace face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), 240, 200);
    Picture photo{240, 200, ZT_PIXEL_BGRA32};
    Picture target{240, 200, ZT_PIXEL_BGR24};
    std::vector<_JTPCControlPoint> records = std::vector<_JTPCControlPoint>(kCount);
    std::vector<zttest::Animation> idle = std::vector<zttest::Animation>(kCount);
    std::vector<zttest::Animation> clips = std::vector<zttest::Animation>(kCount);
    std::vector<_tmpJTPTrackJTSClipData> clipRecords = std::vector<_tmpJTPTrackJTSClipData>(
        kCount, _tmpJTPTrackJTSClipData{0, 800, 20});

    // Sets the player up for them; call after the player has started.
    void Fit(FramePlayer& player)
    {
        ASSERT_EQ(player.SetNumOfChar(kCount), 0u);
        player.m_pGlobalArea->flags = JTPC_GLOBAL_FIT_RESIZE;  // no OpenGL drawing
        player.m_pGlobalArea->viewWidth = 240;
        player.m_pGlobalArea->viewHeight = 200;
        for (int y = 0; y < 200; ++y)
            std::memcpy(photo.Px(0, y), &face.bgra[static_cast<size_t>(y) * 240 * 4], 240 * 4);
        player.m_ImageSetting.mainImage = &photo.img;
        player.m_pTargetImage = &target.img;
        for (int i = 0; i < kCount; ++i) {
            CJTPlayerDataMember* m = player.m_Characters[static_cast<size_t>(i)];
            _JTPCControlPoint& r = records[static_cast<size_t>(i)];
            std::memset(&r, 0, sizeof r);
            CJTPlayerCoreAPI::JTPCTFInitCtlPts(&r);
            r.type = 0;
            for (int p = 0; p < 4; ++p) r.points[p] = {face.points[p][0], face.points[p][1]};
            ASSERT_EQ(JTPCDetect(m->m_pWorkingArea, &r, &photo.img), 0);
            m->m_pControlPoint = &r;
            m->m_bCloseMouth = i % 2;
            m->m_nInitMouthA = i * 5;
            // Idle periods of their own: each character restarts only its clock.
            idle[static_cast<size_t>(i)].head = {{0, 0, 0, 0, 0}, {400, static_cast<int16_t>(20 * i), 10, 0, 0}};
            m->m_pLifeAnimation = idle[static_cast<size_t>(i)].Build();
            m->m_nLifePeriod = 30 + 17 * static_cast<uint32_t>(i);
            clips[static_cast<size_t>(i)].viseme = {{0, 0, 0}, {300, static_cast<int16_t>(1 + i), 255}};
            m->m_ClipIndex.assign(1, {&clipRecords[static_cast<size_t>(i)], 0});
            m->m_ClipContents.assign(1, _tmpJTPClipContent{clips[static_cast<size_t>(i)].Build(), nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr});
        }
    }

    // Every host record is the host's again after the frames.
    void ExpectRecordsRestored(FramePlayer& player) const
    {
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(
                std::memcmp(&records[static_cast<size_t>(i)],
                            &player.m_Characters[static_cast<size_t>(i)]->m_CtrlPointCopy, sizeof(_JTPCControlPoint)),
                0)
                << "record " << i << " is the host's again";
    }
};

TEST(PlayerParallelFrame, EightCharactersWithIdleClocksLiveDataAndCalibration)
{
    constexpr int kCount = EightCharacters::kCount;
    auto log = std::make_shared<ViewLog>();
    FramePlayer player;
    StartWithRecordingView(player, log);
    EightCharacters cast;
    cast.Fit(player);
    if (HasFatalFailure()) return;
    CountingEvents events;
    events.man = 2;
    player.RegistEventInterface(&events);

    // Live data drives character 3; character 5 is calibrated with a track
    // of weight 100, which the frame sets to full on the host's thread.
    _JTPCWUMorphData live{};
    live.characterIndex = 3;
    live.liveHeadX = 30;
    live.liveScale = 1.0;
    live.liveStrength = 255;
    live.liveTemplate.channelCount = 0;
    player.m_pLiveMorphData = &live;
    zttest::Animation calibration;
    calibration.expression = {{0, 0, 255, 0}};
    _JTPCAnimationData* calibrated = calibration.Build(100);
    player.m_Characters[5]->m_Calibration = _tmpJTPClipContent{calibrated, nullptr, nullptr, nullptr,
                                                               nullptr,    nullptr, nullptr};
    player.m_nCalibrationChar = 5;

    for (int frame = 0; frame < 12; ++frame) {
        log->state = frame % 3 == 0 ? 1 : 2;  // playing and stopped frames
        player.m_bCalibrating = frame >= 6;
        player.m_nRenderTime = 100u * static_cast<uint32_t>(frame);
        ASSERT_EQ(player.Render(0), 0u);
    }
    EXPECT_EQ(events.manCalls.load(), 12 * kCount);
    EXPECT_EQ(calibrated->expressionTrack->weight, 255);
    EXPECT_EQ(player.m_Characters[3]->m_pCurLiveMorph, &live);
    EXPECT_EQ(player.m_Characters[5]->m_pCurLiveMorph, nullptr) << "the calibrated character takes no live data";
    EXPECT_EQ(player.m_Characters[5]->m_pCurAnimation, calibrated);
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(player.m_Characters[static_cast<size_t>(i)]->m_nCurrentClip, 0) << i;
    cast.ExpectRecordsRestored(player);
    player.RegistEventInterface(nullptr);
    player.Finalize();
}

// The host's loop beside the sound view's threads: the play position as the
// render time, then a frame of eight characters in parallel, while another
// thread moves the virtual device's clock, so that buffers come back on the
// callback thread and the range drains on the drain thread in mid-frame.
// The frames read the view's state, the workers ask GetCurrentMan, and the
// player is finalised as soon as the drain shows.
TEST(PlayerParallelFrame, FramesBesideTheSoundThreadsUntilTheDrainThenFinalize)
{
    if (InitSoundEngine(0).IsFailed()) GTEST_SKIP() << "no sound engine";
    namespace wo = ZT::platform;
    auto clock = std::make_shared<wo::internal::CManualWaveOutClock>();
    wo::internal::SetVirtualWaveOutClock(clock);
    struct ClockBack {
        ~ClockBack() { wo::internal::SetVirtualWaveOutClock(nullptr); }
    } clockBack;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        FramePlayer player;
        ASSERT_EQ(player.Initialize(), 0u);
        ASSERT_NE(player.m_pSoundView, nullptr);
        ASSERT_TRUE(player.m_pSoundView->SelectDevice(wo::kVirtualWaveOutName).IsSucceeded());
        EightCharacters cast;
        cast.Fit(player);
        if (HasFatalFailure()) return;
        CountingEvents events;
        events.man = 3;
        player.RegistEventInterface(&events);
        auto wave = MakeWave16(22050, 1, std::vector<int16_t>(22050 / 2, 100));  // 500 ms
        ASSERT_EQ(player.SetAudio(wave.get()), 0u);
        ASSERT_EQ(player.ProcessAudio(), 0u);
        player.m_nStartMs = 0;
        player.m_nEndMs = 400;
        ASSERT_EQ(player.Play(), 0u);
        ASSERT_TRUE(player.IsPlaying());

        std::atomic<bool> stop{false};
        std::thread mover([&] {
            while (!stop.load()) {
                clock->AdvanceMs(2);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        int frames = 0, playingFrames = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (player.IsPlaying() && std::chrono::steady_clock::now() < until) {
            ASSERT_EQ(player.SetPlayerProperty(20, 0, player.GetPosition(), 0), 0u);
            uint32_t wait = 0;
            ASSERT_EQ(player.ProcessRender(wait), 1);
            ++frames;
            if (player.m_nPlayState == 1) ++playingFrames;
        }
        const bool drained = !player.IsPlaying();
        cast.ExpectRecordsRestored(player);
        // The teardown at once, the drain thread perhaps still finishing
        // (the clock keeps moving until the player is gone).
        player.RegistEventInterface(nullptr);
        EXPECT_EQ(player.Finalize(), 0u);
        stop = true;
        mover.join();

        EXPECT_TRUE(drained) << "the range did not drain";
        EXPECT_GT(playingFrames, 0);
        EXPECT_EQ(events.manCalls.load(), frames * EightCharacters::kCount);
    }
}

}  // namespace

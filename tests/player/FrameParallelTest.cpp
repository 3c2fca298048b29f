// The frame's parallel section under ThreadSanitizer: eight fitted
// characters prepared and morphed at once, with idle clocks of their own,
// live data for one character, calibration of another and the host's
// GetCurrentMan asked from the workers. Nothing is drawn (the OpenGL flag is
// off), so no OpenGL runs beside the workers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "FrameStage.h"
#include "PrepareFixture.h"

namespace {

using namespace playertest;

TEST(PlayerParallelFrame, EightCharactersWithIdleClocksLiveDataAndCalibration)
{
    constexpr int kCount = 8;
    auto log = std::make_shared<ViewLog>();
    FramePlayer player;
    StartWithRecordingView(player, log);
    ASSERT_EQ(player.SetNumOfChar(kCount), 0u);
    player.m_pGlobalArea->flags = JTPC_GLOBAL_FIT_RESIZE;  // no OpenGL drawing
    player.m_pGlobalArea->viewWidth = 240;
    player.m_pGlobalArea->viewHeight = 200;
    CountingEvents events;
    events.man = 2;
    player.RegistEventInterface(&events);

    const zttest::SyntheticFace face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), 240, 200);
    Picture photo(240, 200, ZT_PIXEL_BGRA32), target(240, 200, ZT_PIXEL_BGR24);
    for (int y = 0; y < 200; ++y) std::memcpy(photo.Px(0, y), &face.bgra[static_cast<size_t>(y) * 240 * 4], 240 * 4);
    player.m_ImageSetting.mainImage = &photo.img;
    player.m_pTargetImage = &target.img;

    std::vector<_JTPCControlPoint> records(kCount);
    std::vector<zttest::Animation> idle(kCount), clips(kCount);
    std::vector<_tmpJTPTrackJTSClipData> clipRecords(kCount, _tmpJTPTrackJTSClipData{0, 800, 20});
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
        m->m_ClipContents.assign(1, _tmpJTPClipContent{clips[static_cast<size_t>(i)].Build(), nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr});
    }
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
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(player.m_Characters[static_cast<size_t>(i)]->m_nCurrentClip, 0) << i;
        EXPECT_EQ(std::memcmp(&records[static_cast<size_t>(i)],
                              &player.m_Characters[static_cast<size_t>(i)]->m_CtrlPointCopy, sizeof(_JTPCControlPoint)),
                  0)
            << "record " << i << " is the host's again";
    }
    player.RegistEventInterface(nullptr);
    player.Finalize();
}

}  // namespace

// The frame driver's clock and callbacks without drawing: the wait of each
// tick on a fake clock, the play state the frames follow, preview requests
// and the refusals of the public frames.
#include <gtest/gtest.h>

#include <vector>

#include "FrameStage.h"
#include "JTPlayerFrameTables.h"

namespace {

using namespace playertest;

constexpr uint32_t kFailed = 0x80000000u;

// A player without characters on a recording view: its frames draw nothing
// and read the clock only for their own pacing.
class Ticks : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<ViewLog>();
        StartWithRecordingView(player, log);
        ASSERT_EQ(player.SetNumOfChar(0), 0u);
    }
    void TearDown() override
    {
        ZT::internal::JTPOSetClockForTest(nullptr);
        player.RegistEventInterface(nullptr);
        player.Finalize();
    }

    static double Clock()
    {
        const double v = s_Script.at(s_Next);
        if (s_Next + 1 < s_Script.size()) ++s_Next;
        return v;
    }
    static inline std::vector<double> s_Script;
    static inline size_t s_Next = 0;

    FramePlayer player;
    std::shared_ptr<ViewLog> log;
    CountingEvents events;
};

TEST_F(Ticks, TheWaitBeforeTheNextTick)
{
    struct Case {
        const char* name;
        unsigned fps;
        int state;
        double start, end;  // the clock before and after the frame
        uint32_t wait;
    };
    const Case cases[] = {
        {"30 fps, stopped", 30, 2, 1000, 1000, 83},
        {"30 fps, paused", 30, 3, 1000, 1400, 83},
        {"60 fps, playing, a 5 ms frame", 60, 1, 1000, 1005, 11},
        {"30 fps, playing, a 20 ms frame", 30, 1, 1000, 1020, 13},
        {"30 fps, playing, a 50 ms frame", 30, 1, 1000, 1050, 10},
    };
    player.RegistEventInterface(&events);
    ZT::internal::JTPOSetClockForTest(&Ticks::Clock);
    for (const Case& c : cases) {
        s_Script = {c.start, c.end};
        s_Next = 0;
        player.m_nFps = c.fps;
        log->state = c.state;
        uint32_t wait = 0;
        EXPECT_EQ(player.ProcessRender(wait), 1) << c.name;
        EXPECT_EQ(wait, c.wait) << c.name;
    }
    EXPECT_EQ(events.before, 5) << "every tick renders a frame";
    EXPECT_EQ(events.after, 5);
    EXPECT_EQ(events.fps, 0) << "a frame while playing returns 0: nothing to show";
}

TEST_F(Ticks, TheFramesFollowThePlayStateOnlyWithAnEventInterface)
{
    player.m_nStartMs = 500;
    struct Step {
        int view;
        uint32_t timeBefore;
        int state;
        uint32_t timeAfter;
    };
    const Step steps[] = {
        {1, 4000, 1, 4000},                      // playing
        {3, 4000, 3, 4000},                      // paused while playing
        {1, 4000, 1, 4000}, {2, 4000, 2, 500},   // stopped: back to the start of the range
        {3, 4000, 2, 4000},                      // stays stopped until playing again
        {2, 4000, 2, 4000},                      // no second return to the start
        {1, 4000, 1, 4000}, {0, 4000, 1, 4000},  // no view state: no change
        {2, 4000, 2, 500},
    };
    // Without an event interface nothing is followed.
    for (const Step& s : steps) {
        log->state = s.view;
        player.m_nRenderTime = s.timeBefore;
        ASSERT_EQ(player.Render(0), 0u);
        EXPECT_EQ(player.m_nPlayState, 0);
        EXPECT_EQ(player.m_nRenderTime, s.timeBefore);
    }
    player.RegistEventInterface(&events);
    int k = 0;
    for (const Step& s : steps) {
        log->state = s.view;
        player.m_nRenderTime = s.timeBefore;
        ASSERT_EQ(player.Render(0), 0u);
        EXPECT_EQ(player.m_nPlayState, s.state) << "step " << k;
        EXPECT_EQ(player.m_nRenderTime, s.timeAfter) << "step " << k;
        ++k;
    }
}

TEST_F(Ticks, PreviewRequests)
{
    player.RegistEventInterface(&events);
    log->state = 2;
    // Mode 6 names no preset: refused before drawing, the request stays.
    player.m_nPreviewMode = 6;
    player.m_bPreviewPending = 1;
    EXPECT_EQ(player.Render(0), kFailed);
    EXPECT_EQ(player.m_bPreviewPending, 1);
    EXPECT_EQ(events.before, 1);
    EXPECT_EQ(events.after, 0);
    player.m_nPreviewMode = -1;  // taken as unsigned: above 5 too
    EXPECT_EQ(player.Render(0), kFailed);
    // A valid mode serves the request once.
    for (int mode : {0, 1, 2, 3, 4, 5}) {
        player.m_nPreviewMode = mode;
        player.m_bPreviewPending = 1;
        EXPECT_EQ(player.Render(0), 0u) << mode;
        EXPECT_EQ(player.m_bPreviewPending, 0) << mode;
    }
    // While playing a request is not served but still cleared.
    log->state = 1;
    player.m_nPreviewMode = 6;
    player.m_bPreviewPending = 1;
    EXPECT_EQ(player.Render(0), 0u);
    EXPECT_EQ(player.m_bPreviewPending, 0);
}

TEST_F(Ticks, PropertyTwelveDrawsThePreviewAtOnce)
{
    player.RegistEventInterface(&events);
    log->state = 2;
    EXPECT_EQ(player.SetPlayerProperty(12, 0, 2, 0), 0u);
    EXPECT_EQ(events.before, 1);
    EXPECT_EQ(events.after, 1);
    EXPECT_EQ(player.m_bPreviewPending, 0) << "served";
    EXPECT_EQ(player.m_nPreviewMode, 2);
    EXPECT_EQ(player.SetPlayerProperty(12, 0, 9, 0), 0u) << "the frame's refusal is not the property's";
    EXPECT_EQ(events.after, 1);
    EXPECT_EQ(player.m_bPreviewPending, 1);
}

TEST_F(Ticks, TheCameraOfTheFrameState)
{
    // Index -1: only the camera of the track, into the record's camera.
    const _tmpJTPCCameraDataf keys[2] = {{0, 0, 0.0, 0.0, 0.0, 1.0f, 0, 0.0}, {1000, 0, 100.0, -40.0, 8.0, 2.0f, 0, 30.0}};
    _JTPCGlobalCameraTrack track{2, keys};
    player.m_pGlobalCameraTrack = &track;
    player.SetTotalMilliSec(2000);
    _JTPCWUMorphData out{};
    out.characterIndex = 77;
    out.liveHeadX = 5;
    EXPECT_EQ(player.GetCurrentFrameState(-1, 500, &out), 0u);
    EXPECT_DOUBLE_EQ(out.camera.x, 50.0);
    EXPECT_DOUBLE_EQ(out.camera.y, -20.0);
    EXPECT_DOUBLE_EQ(out.camera.z, 4.0);
    EXPECT_FLOAT_EQ(out.camera.zoom, 1.5f);
    EXPECT_DOUBLE_EQ(out.camera.angle, 15.0);
    EXPECT_EQ(out.characterIndex, 77) << "nothing else of the record";
    EXPECT_EQ(out.liveHeadX, 5);
    EXPECT_EQ(player.GetCurrentFrameState(0, 500, &out), kFailed) << "no character 0";
    EXPECT_EQ(player.GetCurrentFrameState(-1, 500, nullptr), kFailed);
    player.m_pGlobalCameraTrack = nullptr;
}

TEST_F(Ticks, RefusedAndSuspendedFrames)
{
    player.RegistEventInterface(&events);
    EXPECT_EQ(player.Render(0, nullptr), kFailed);
    _ZTImage empty{};
    EXPECT_EQ(player.Render(0, &empty), kFailed);
    EXPECT_EQ(events.before, 0) << "a direct render makes no callback";
    player.m_bRenderSuspended = 1;
    EXPECT_EQ(player.Render(0), 0u);
    uint32_t wait = 0;
    EXPECT_EQ(player.ProcessRender(wait), 1);
    EXPECT_EQ(events.before, 0) << "a suspended player draws nothing";
    EXPECT_EQ(events.after, 0);
}

}  // namespace

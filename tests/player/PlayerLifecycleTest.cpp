// The player's start-up, its characters and its teardown.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PlayerTestSupport.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"

using playertest::PlayerProbe;
using playertest::RecordingView;
using playertest::ViewLog;

namespace {

// The probe is only constructed here: no start-up runs and no view is put in, so each value read
// is what the constructor leaves behind.
TEST(PlayerLifecycle, AFreshPlayerHoldsTheDefaultsAndAllocatesNothing)
{
    PlayerProbe player;
    EXPECT_EQ(player.GetNumberOfChar(), 0u);
    EXPECT_EQ(player.m_nFps, 30u);
    EXPECT_EQ(player.m_nSlowDown, 1);
    EXPECT_EQ(player.m_nProp34, 1);
    EXPECT_EQ(player.m_pGlobalArea, nullptr);
    EXPECT_EQ(player.m_pTaskScheduler, nullptr);
    EXPECT_EQ(player.m_pSoundView, nullptr);
    EXPECT_EQ(player.m_pAudioRoot.Get(), nullptr);
    EXPECT_EQ(player.GetEventInterface(), nullptr);
    // Without characters, every operation on one is refused.
    EXPECT_EQ(player.SetPlayerProperty(3, 0, 10, 0), 0x80000000u);
    // Asking for zero characters succeeds even before start-up, while property 3 for index 0 is
    // refused above because the count is 0.
    EXPECT_EQ(player.SetNumOfChar(0), 0u);
}

TEST(PlayerLifecycle, TheAudioEngineIsSetUpInItsOrder)
{
    // The log is shared with the view, so it can still be read once the player has deleted that
    // view; other tests rely on this to check log->deleted.
    auto log = std::make_shared<ViewLog>();
    PlayerProbe player;
    playertest::StartWithRecordingView(player, log);

    // The whole list is compared, so an extra, missing or reordered call fails the test, not just
    // a wrong argument.
    const std::vector<std::string> expected = {
        "SetProperty 1 11025", "SetProperty 3 2", "SetProperty 0 6", "SetProperty 2 6",
        "SetProperty 4 1",     "Prepare 0 0",     "SetManager",      "SetEventSink sink",
    };
    EXPECT_EQ(log->calls, expected);
    EXPECT_EQ(log->manager, player.m_pSoundManager);
    EXPECT_EQ(log->sink, reinterpret_cast<CISoundEvent*>(player.m_pSoundEvent));

    // The derived fields must agree with the basic ones: 1 channel of 16 bits gives a block of 2
    // bytes, and 22050 blocks a second times 2 bytes gives 44100 bytes a second.
    WAVEFORMATEX format{};
    ASSERT_TRUE(player.m_pSoundManager->GetFormat(&format).IsSucceeded());
    EXPECT_EQ(format.wFormatTag, 1);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(format.nBlockAlign, 2);
    EXPECT_EQ(format.wBitsPerSample, 16);

    ASSERT_NE(player.m_pAudioRoot.Get(), nullptr);
    ASSERT_EQ(player.m_pAudioRoot->GetChildCount(), 6u);
    for (uint32_t t = 0; t < 6; ++t) {
        ASSERT_NE(player.Track(t), nullptr);
        EXPECT_TRUE(player.Track(t)->IsKindOf(&ZT::g_CNodeRtti));
        EXPECT_EQ(player.Track(t)->GetChildCount(), 0u);
    }
    // The one character of Initialize carries no base-layer mark.
    ASSERT_EQ(player.GetNumberOfChar(), 1u);
    // SetNumOfChar(1) leaves 1 in this field, since a single character is also the last one. The
    // character made by Initialize is therefore not the same as one made by SetNumOfChar.
    EXPECT_EQ(player.Area(0)->glDrawing, 0);
    EXPECT_EQ(player.Area(0)->globalArea, player.m_pGlobalArea);

    // A second start keeps the sink it has: nothing is registered again.
    log->calls.clear();
    CISoundEvent* sink = log->sink;
    // InitAudioEngine is called directly, on a player that already has its root. The child count
    // of 6 afterwards shows that the tracks are not added a second time.
    EXPECT_EQ(player.InitAudioEngine(), 0u);
    EXPECT_FALSE(log->Called("SetEventSink sink"));
    EXPECT_EQ(log->sink, sink);
    EXPECT_EQ(player.m_pAudioRoot->GetChildCount(), 6u);
}

TEST(PlayerLifecycle, AFailingEngineStepStopsTheStartUp)
{
    struct Case {
        const char* failing;
        const char* lastCall;
    };
    // Calls can be made to fail by their full text or by name alone. The SetProperty rows need the
    // full text because five calls share that name, and the last call recorded must be the failing
    // one.
    const Case cases[] = {
        {"SetProperty 1 11025", "SetProperty 1 11025"},
        {"SetProperty 2 6", "SetProperty 2 6"},
        {"SetProperty 4 1", "SetProperty 4 1"},
        {"Prepare", "Prepare 0 0"},
        {"SetManager", "SetManager"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        auto log = std::make_shared<ViewLog>();
        log->failing.insert(c.failing);
        {
            PlayerProbe player;
            // The view is put in by hand because the log must hold the failing step before
            // Initialize makes its first engine call.
            player.m_pSoundView = new RecordingView(log);
            EXPECT_EQ(player.Initialize(), 0x80000000u);
            ASSERT_FALSE(log->calls.empty());
            EXPECT_EQ(log->calls.back(), c.lastCall);
            // Even in the last row, where SetManager fails after all the earlier steps succeeded,
            // neither the root nor the sink object is left behind.
            EXPECT_EQ(player.m_pAudioRoot.Get(), nullptr);
            EXPECT_EQ(player.m_pSoundEvent, nullptr);
            // What was made stays until the teardown releases it.
            EXPECT_NE(player.m_pSoundManager, nullptr);
            EXPECT_EQ(player.GetNumberOfChar(), 1u);
            EXPECT_EQ(player.Finalize(), 0u);
            EXPECT_TRUE(log->deleted);
        }
    }
}

// Marks every character of the player with values no new character has.
void MarkCharacters(PlayerProbe& player)
{
    for (CJTPlayerDataMember* member : player.m_Characters) {
        // New characters have 0 here, flags of 0x23, and glDrawing 0 unless they are last. A
        // character kept from the previous round would thus show up in at least one of the checks
        // that follow.
        member->m_nInitMouthA = 77;
        member->m_pWorkingArea->flags = 0x5A;
        member->m_pWorkingArea->glDrawing = 1;
    }
}

TEST(PlayerLifecycle, SetNumOfCharReplacesEveryCharacterAndMarksOnlyTheLast)
{
    auto log = std::make_shared<ViewLog>();
    PlayerProbe player;
    playertest::StartWithRecordingView(player, log);
    // Starting from the one character of Initialize, the counts grow, repeat, shrink and grow
    // again. The repeated 3 matters: returning early on an unchanged count would keep the marked
    // characters and fail.
    for (unsigned int n : {3u, 3u, 1u, 5u}) {
        SCOPED_TRACE(n);
        MarkCharacters(player);
        ASSERT_EQ(player.SetNumOfChar(n), 0u);
        ASSERT_EQ(player.GetNumberOfChar(), n);
        for (unsigned int i = 0; i < n; ++i) {
            const CJTPlayerDataMember* member = player.m_Characters[i];
            EXPECT_EQ(member->m_nInitMouthA, 0) << i;
            // A fresh area: laid out, initialised, pointing at the global area.
            EXPECT_EQ(JTPCCheckWorkingArea(member->m_pWorkingArea), 1) << i;
            // 0x23 is 0x20, 0x02 and 0x01 together, the bits that properties 10, 16 and 2 switch,
            // so a new character starts with all three on.
            EXPECT_EQ(member->m_pWorkingArea->flags, 0x23u) << i;
            EXPECT_EQ(member->m_pWorkingArea->globalArea, player.m_pGlobalArea) << i;
            // With n = 3 the expected marks are 0, 0, 1; with n = 1 the only character is also the
            // last and gets 1.
            EXPECT_EQ(member->m_pWorkingArea->glDrawing, i + 1 == n ? 1 : 0) << i;
        }
    }
    MarkCharacters(player);
    EXPECT_EQ(player.SetNumOfChar(0), 0u);
    EXPECT_EQ(player.GetNumberOfChar(), 0u);
}

TEST(PlayerLifecycle, TheEventInterfaceIsStoredAsGiven)
{
    PlayerProbe player;
    CJTPOEventInterface callbacks;
    EXPECT_EQ(player.RegistEventInterface(&callbacks), 0u);
    EXPECT_EQ(player.GetEventInterface(), &callbacks);
    // Null is accepted and clears the pointer. It also matters for lifetime here: callbacks is
    // declared after player and so is destroyed first.
    EXPECT_EQ(player.RegistEventInterface(nullptr), 0u);
    EXPECT_EQ(player.GetEventInterface(), nullptr);
    // The hooks do nothing, whatever they are given.
    player.DebugString(nullptr);
    player.DebugString(L"text");
    player.PlaybackProcess(1, 2, -3);
    EXPECT_EQ(player.GetNumberOfChar(), 0u);
}

TEST(PlayerLifecycle, FinalizeReleasesEverythingInItsOrder)
{
    auto log = std::make_shared<ViewLog>();
    PlayerProbe player;
    playertest::StartWithRecordingView(player, log);
    ASSERT_EQ(player.SetNumOfChar(2), 0u);
    // Dropping the start-up calls leaves just those of the teardown for the comparison below.
    log->calls.clear();
    EXPECT_EQ(player.Finalize(), 0u);
    EXPECT_EQ(player.m_bRenderSuspended, 1);
    EXPECT_EQ(player.GetNumberOfChar(), 0u);
    EXPECT_EQ(player.m_pGlobalArea, nullptr);
    EXPECT_EQ(player.m_pSoundManager, nullptr);
    EXPECT_EQ(player.m_pSoundView, nullptr);
    EXPECT_EQ(player.m_pSoundEvent, nullptr);
    EXPECT_EQ(player.m_pAudioRoot.Get(), nullptr);
    EXPECT_EQ(player.m_pTaskScheduler, nullptr);
    // The sink is detached before the view is closed, so the view no longer refers to the sink
    // object when that is released.
    const std::vector<std::string> expected = {"SetEventSink null", "Close"};
    EXPECT_EQ(log->calls, expected);
    EXPECT_TRUE(log->deleted);
    // A second teardown finds nothing left to release.
    EXPECT_EQ(player.Finalize(), 0u);
}

TEST(PlayerLifecycle, AViewThatRefusesToLetGoStopsTheTeardownAtThatStep)
{
    for (const char* failing : {"SetEventSink", "Close"}) {
        SCOPED_TRACE(failing);
        auto log = std::make_shared<ViewLog>();
        {
            PlayerProbe player;
            playertest::StartWithRecordingView(player, log);
            // The failure is set after the start-up, which itself calls SetEventSink and would
            // otherwise stop there.
            log->failing.insert(failing);
            EXPECT_EQ(player.Finalize(), 0x80000000u);
            // Characters, global area and manager are gone; the view, the
            // sink, the root and the scheduler remain.
            EXPECT_EQ(player.GetNumberOfChar(), 0u);
            EXPECT_EQ(player.m_pGlobalArea, nullptr);
            EXPECT_EQ(player.m_pSoundManager, nullptr);
            EXPECT_NE(player.m_pSoundView, nullptr);
            EXPECT_NE(player.m_pSoundEvent, nullptr);
            EXPECT_NE(player.m_pAudioRoot.Get(), nullptr);
            EXPECT_NE(player.m_pTaskScheduler, nullptr);
            EXPECT_FALSE(log->deleted);
        }
        // The destructor deletes the view all the same (and the sanitizer
        // run finds nothing leaked).
        EXPECT_TRUE(log->deleted);
    }
}

TEST(PlayerLifecycle, DestroyingWithoutFinalizeReleasesTheAudioAndTheMemory)
{
    auto log = std::make_shared<ViewLog>();
    {
        PlayerProbe player;
        playertest::StartWithRecordingView(player, log);
        ASSERT_EQ(player.SetNumOfChar(3), 0u);
        ASSERT_EQ(player.CreateLifeAnimationWave(), 0u);
        log->calls.clear();
    }
    // The destructor makes the same two calls in the same order as Finalize, so leaving Finalize
    // out does not leave the view open or still attached to the sink.
    const std::vector<std::string> expected = {"SetEventSink null", "Close"};
    EXPECT_EQ(log->calls, expected);
    EXPECT_TRUE(log->deleted);
}

}  // namespace

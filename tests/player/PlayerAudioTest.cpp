// The soundtrack's six tracks and the playback calls, on a recording view:
// what the player places on the tracks and asks of the view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "PlayerTestSupport.h"
#include "ZTVector3.h"

using playertest::PlayerProbe;
using playertest::ViewLog;

namespace {

// The vector argument AddAudio takes; no test here checks anything that depends on it.
const ZT::CVector3<float> kOrigin(0.0f, 0.0f, 0.0f);

// Each test gets a fresh player and log. The log works both ways: a test sets the state, position
// and failing calls the view reports, and reads back the calls and properties the player sent to
// it.
class PlayerAudio : public ::testing::Test {
protected:
    void SetUp() override { playertest::StartWithRecordingView(player, log); }

    // Covers all six tracks, so a comparison also catches a sound that landed on the wrong one.
    std::vector<uint32_t> ChildCounts() const
    {
        std::vector<uint32_t> counts;
        for (uint32_t t = 0; t < 6; ++t) counts.push_back(player.Track(t)->GetChildCount());
        return counts;
    }

    // Declared before the player and so destroyed after it.
    std::shared_ptr<ViewLog> log = std::make_shared<ViewLog>();
    PlayerProbe player;
};

TEST_F(PlayerAudio, RepetitionsFollowEachOtherAndShareTheirData)
{
    auto wave = playertest::SilentWave(2000);
    ASSERT_EQ(player.AddAudio(1, 1000.0f, wave.get(), 0.5f, 3, kOrigin), 0u);
    ASSERT_EQ(player.Track(1)->GetChildCount(), 3u);
    // Each repetition starts where the one before it ends: 1000 plus i times the wave's 2000 ms.
    const float starts[] = {1000.0f, 3000.0f, 5000.0f};
    for (uint32_t i = 0; i < 3; ++i) {
        ZT::CAudioInstance* sound = player.Sound(1, i);
        EXPECT_EQ(sound->m_fStart, starts[i]) << i;
        EXPECT_EQ(sound->m_fVolume, 0.5f);
        EXPECT_EQ(sound->m_fTailTrim, 0.0f);
        EXPECT_EQ(sound->m_fHeadTrim, 0.0f);
        // Compares pointers: the three instances hold one copy of the audio data between them.
        EXPECT_EQ(sound->GetAudioData(), player.Sound(1, 0)->GetAudioData());
    }
    EXPECT_EQ(player.Sound(1, 0)->GetAudioData()->GetLength(), 2000.0f);
}

TEST_F(PlayerAudio, AnOverlapOnOneTrackIsCutWhereTheNextSoundStarts)
{
    auto wave = playertest::SilentWave(2000);
    // The later sound is added first: the children keep that order, only the
    // trim of the earlier one changes.
    ASSERT_EQ(player.AddAudio(2, 1500.0f, wave.get(), 1.0f, 1, kOrigin), 0u);
    // Ends at 2500 and so runs 1000 ms into the sound at 1500. Adding it is enough to set its
    // trim; no separate arranging call is needed.
    ASSERT_EQ(player.AddAudio(2, 500.0f, wave.get(), 1.0f, 1, kOrigin), 0u);
    ASSERT_EQ(player.AddAudio(3, 1000.0f, wave.get(), 1.0f, 1, kOrigin), 0u);
    EXPECT_EQ(player.Sound(2, 0)->m_fStart, 1500.0f);
    EXPECT_EQ(player.Sound(2, 0)->m_fTailTrim, 0.0f);
    EXPECT_EQ(player.Sound(2, 1)->m_fStart, 500.0f);
    // 500 + 2000 - 1500: it ends where the other begins.
    EXPECT_EQ(player.Sound(2, 1)->m_fTailTrim, 1000.0f);
    // Other tracks overlap freely.
    EXPECT_EQ(player.Sound(3, 0)->m_fTailTrim, 0.0f);
}

TEST_F(PlayerAudio, FadesShortenTheCut)
{
    auto wave = playertest::SilentWave(2000);
    ASSERT_EQ(player.AddAudio(0, 0.0f, wave.get(), 1.0f, 1, kOrigin), 0u);
    ASSERT_EQ(player.AddAudio(0, 1000.0f, wave.get(), 1.0f, 1, kOrigin), 0u);
    // Setting a fade does not arrange the track. The trim is still the 1000 that the second
    // AddAudio gave it until AudioArrange runs again.
    player.Sound(0, 0)->m_fFadeOut = 400.0f;
    player.Sound(0, 1)->m_fFadeIn = 250.0f;
    ASSERT_EQ(player.AudioArrange(player.Track(0)), 0u);
    // end = min(1000 + min(400, 250, 0.3 x 2000), 2000) = 1250.
    EXPECT_EQ(player.Sound(0, 0)->m_fTailTrim, 750.0f);
    // The last sound on a track has nothing after it to be cut by.
    EXPECT_EQ(player.Sound(0, 1)->m_fTailTrim, 0.0f);
}

TEST_F(PlayerAudio, SetAudioLeavesOneSoundAndItsLength)
{
    auto other = playertest::SilentWave(300);
    // Puts two sounds on another track first, to show that SetAudio empties all six and not just
    // the one it fills.
    ASSERT_EQ(player.AddAudio(4, 0.0f, other.get(), 1.0f, 2, kOrigin), 0u);
    auto wave = playertest::SilentWave(10500);
    EXPECT_EQ(player.SetAudio(wave.get()), 0u);
    EXPECT_EQ(player.GetTotalMillisec(), 10500u);
    EXPECT_EQ(ChildCounts(), (std::vector<uint32_t>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(player.Sound(0, 0)->m_fStart, 0.0f);
    EXPECT_EQ(player.Sound(0, 0)->m_fVolume, 1.0f);
    // A null wave counts as success here and means no soundtrack, whereas AddAudio refuses one.
    EXPECT_EQ(player.SetAudio(nullptr), 0u);
    EXPECT_EQ(player.GetTotalMillisec(), 0u);
    EXPECT_EQ(ChildCounts(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
}

TEST_F(PlayerAudio, RefusedSoundsChangeNothing)
{
    auto wave = playertest::SilentWave(1000);
    // The sound that must survive: every refused call below has to leave it as the only one, with
    // its trim unchanged.
    ASSERT_EQ(player.AddAudio(5, 0.0f, wave.get(), 1.0f, 1, kOrigin), 0u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        int track;
        float start;
        CZTWave* wave;
        float volume;
    };
    const Case cases[] = {
        {"track 6", 6, 0.0f, wave.get(), 1.0f},        {"track -1", -1, 0.0f, wave.get(), 1.0f},
        {"no wave", 0, 0.0f, nullptr, 1.0f},           {"NaN start", 0, nan, wave.get(), 1.0f},
        {"infinite start", 0, -inf, wave.get(), 1.0f}, {"NaN volume", 0, 0.0f, wave.get(), nan},
        {"infinite volume", 0, 0.0f, wave.get(), inf},
    };
    // With calibration on, an accepted sound would replace 4321 with its own length of 1000, so
    // the unchanged number shows that the refusal came before that step.
    player.m_bCalibrating = 1;
    player.m_nCalibrationLength = 4321;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(player.AddAudio(c.track, c.start, c.wave, c.volume, 2, kOrigin), 0x80000000u);
        EXPECT_EQ(ChildCounts(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 1}));
        EXPECT_EQ(player.Sound(5, 0)->m_fTailTrim, 0.0f);
        EXPECT_EQ(player.m_nCalibrationLength, 4321u);
    }
}

TEST_F(PlayerAudio, NoRepetitionAddsNothingAndANegativeStartIsKept)
{
    auto wave = playertest::SilentWave(1000);
    // Zero or fewer repetitions are not an error: the call succeeds and the track stays empty.
    EXPECT_EQ(player.AddAudio(0, 0.0f, wave.get(), 1.0f, 0, kOrigin), 0u);
    EXPECT_EQ(player.AddAudio(0, 0.0f, wave.get(), 1.0f, -3, kOrigin), 0u);
    EXPECT_EQ(player.Track(0)->GetChildCount(), 0u);
    EXPECT_EQ(player.AddAudio(0, -250.0f, wave.get(), 1.0f, 2, kOrigin), 0u);
    ASSERT_EQ(player.Track(0)->GetChildCount(), 2u);
    EXPECT_EQ(player.Sound(0, 0)->m_fStart, -250.0f);
    // -250 + 1000 = 750; the negative start is not raised to 0 before the repetitions are laid
    // out.
    EXPECT_EQ(player.Sound(0, 1)->m_fStart, 750.0f);
}

TEST_F(PlayerAudio, WhileCalibratingASoundSetsTheCalibrationLength)
{
    auto wave = playertest::SilentWave(1500);
    player.m_bCalibrating = 1;
    ASSERT_EQ(player.AddAudio(0, 0.0f, wave.get(), 1.0f, 1, kOrigin), 0u);
    // The length is in milliseconds, taken from the wave that was just added.
    EXPECT_EQ(player.m_nCalibrationLength, 1500u);
}

TEST_F(PlayerAudio, TheTracksGoToTheManagerAndAreClearedFromIt)
{
    auto wave = playertest::SilentWave(1000);
    ASSERT_EQ(player.AddAudio(0, 0.0f, wave.get(), 1.0f, 1, kOrigin), 0u);
    EXPECT_EQ(player.ProcessAudio(), 0u);
    // A total other than 0, so that its reset by ClearAudio can be seen.
    player.SetTotalMilliSec(1234);
    EXPECT_EQ(player.ClearAudio(), 0u);
    EXPECT_EQ(player.GetTotalMillisec(), 0u);
    EXPECT_EQ(ChildCounts(), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));

    // A player that never went through the fixture's setup. The same three calls that succeed
    // above fail on it.
    PlayerProbe bare;
    EXPECT_EQ(bare.ClearAudio(), 0x80000000u);
    EXPECT_EQ(bare.ProcessAudio(), 0x80000000u);
    EXPECT_EQ(bare.AddAudio(0, 0.0f, wave.get(), 1.0f, 1, kOrigin), 0x80000000u);
}

TEST_F(PlayerAudio, PlayAsksTheViewForTheRange)
{
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t end;
        int state;
        std::vector<std::string> calls;
    };
    // The view is given a start and a length, not an end: 1000 to 4000 becomes 1000 and 3000.
    // State 1 is playing, and only then does a Stop come first. For 5000 to 1000 the unsigned
    // difference would wrap to 4,294,963,296, so 0 is sent instead.
    const Case cases[] = {
        {"a range", 1000, 4000, 2, {"SetPlayRange 1000 3000", "Play"}},
        {"while playing: stopped first", 1000, 4000, 1, {"Stop", "SetPlayRange 1000 3000", "Play"}},
        {"start = end: a stop", 2000, 2000, 2, {"Stop"}},
        // The wrapped length would not fit the engine's frame count: no end.
        {"end before start", 5000, 1000, 2, {"SetPlayRange 5000 0", "Play"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player.m_nStartMs = c.start;
        player.m_nEndMs = c.end;
        // Both life ticks start at a value other than 0, so that the reset can be seen. It happens
        // in every case, even where Play only stops.
        player.m_dwLifeStartTick = 99;
        player.m_Characters[0]->m_dwLifeStartTick = 99;
        log->state = c.state;
        log->calls.clear();
        EXPECT_EQ(player.Play(), 0u);
        EXPECT_EQ(log->calls, c.calls);
        EXPECT_EQ(player.m_dwLifeStartTick, 0u);
        EXPECT_EQ(player.m_Characters[0]->m_dwLifeStartTick, 0u);
    }
}

TEST_F(PlayerAudio, StopReturnsToNormalSpeed)
{
    // Property 1003 is the slow-down factor on the player's side; it reaches the view as property
    // 4.
    ASSERT_EQ(player.SetPlayerProperty(1003, 0, 2, 0), 0u);
    EXPECT_EQ(log->properties[4], 2u);
    log->calls.clear();
    EXPECT_EQ(player.Stop(), 0u);
    // Because the factor was 2, Stop does more than stop: it closes the view, sets the factor to 1
    // and prepares it again from the start. The order of these calls is part of the check.
    const std::vector<std::string> expected = {"Stop", "Close", "SetProperty 4 1", "Prepare 0 0"};
    EXPECT_EQ(log->calls, expected);
    EXPECT_EQ(player.m_nSlowDown, 1);
    uint32_t factor = 0;
    EXPECT_EQ(player.GetPlayerProperty(1003, 0, &factor), 0u);
    EXPECT_EQ(factor, 1u);
    EXPECT_EQ(log->properties[4], 1u);

    // A view whose factor was changed behind the player's back is put back.
    log->properties[4] = 3;
    log->calls.clear();
    EXPECT_EQ(player.Stop(), 0u);
    // The player's own factor was already 1 this time, so the view is corrected without being
    // closed and prepared again.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"Stop", "SetProperty 4 1"}));
}

TEST_F(PlayerAudio, ARefusedFactorIsNotKept)
{
    ASSERT_EQ(player.SetPlayerProperty(1003, 0, 3, 0), 0u);
    // The failure must leave the earlier 3 in place, both in what the query returns and in the
    // player's field.
    EXPECT_EQ(player.SetPlayerProperty(1003, 0, 7, 0), 0x80000000u);
    uint32_t factor = 0;
    EXPECT_EQ(player.GetPlayerProperty(1003, 0, &factor), 0u);
    EXPECT_EQ(factor, 3u);
    EXPECT_EQ(player.m_nSlowDown, 3);
}

TEST_F(PlayerAudio, TheQueriesFollowTheView)
{
    struct Case {
        int state;
        bool playing;
        bool pausing;
    };
    // Only state 1 counts as playing and only state 3 as pausing; 0 and 2 are neither.
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, false}, Case{3, false, true}}) {
        log->state = c.state;
        EXPECT_EQ(player.IsPlaying(), c.playing) << c.state;
        EXPECT_EQ(player.IsPausing(), c.pausing) << c.state;
    }
    log->position = 4567;
    EXPECT_EQ(player.GetPosition(), 4567u);
    // Makes the view's call of that name fail. The player then reports 0 and not the 4567 it
    // returned just before.
    log->failing.insert("GetPosition");
    EXPECT_EQ(player.GetPosition(), 0u);
    // The queries above also go through the view, so the log is emptied to leave only what Pause
    // sends.
    log->calls.clear();
    EXPECT_EQ(player.Pause(), 0u);
    EXPECT_EQ(log->calls, std::vector<std::string>{"Pause"});
}

// Without a view the playback calls still report success and do nothing, while the calls that must
// produce something, an engine or a wave, report failure.
TEST(PlayerAudioWithoutView, PlaybackDoesNothing)
{
    PlayerProbe player;
    player.m_nStartMs = 10;
    player.m_nEndMs = 5;
    player.m_dwLifeStartTick = 42;
    EXPECT_EQ(player.Play(), 0u);
    EXPECT_EQ(player.Pause(), 0u);
    EXPECT_EQ(player.Stop(), 0u);
    // Play leaves the tick alone here, whereas with a view it sets it to 0.
    EXPECT_EQ(player.m_dwLifeStartTick, 42u);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsPausing());
    EXPECT_EQ(player.GetPosition(), 0u);
    EXPECT_EQ(player.RestartAudioEngine(), 0x80000000u);
    EXPECT_EQ(player.CreateLifeAnimationWave(), 0x80000000u);
    CZTWave wave(0);
    WAVEFORMATEX format{1, 1, 22050, 44100, 2, 16, 0};
    EXPECT_EQ(player.GetPlayerWave(wave, 0.0f, 1.0f, &format, nullptr), 0x80000000u);
}

TEST_F(PlayerAudio, TheIdleWaveIsSilenceAsLongAsTheLongestPeriod)
{
    ASSERT_EQ(player.SetNumOfChar(3), 0u);
    // The longest period belongs to the middle character, so using just the first or the last one
    // would give the wrong length.
    player.m_Characters[0]->m_nLifePeriod = 1000;
    player.m_Characters[1]->m_nLifePeriod = 4000;
    player.m_Characters[2]->m_nLifePeriod = 2500;
    ASSERT_EQ(player.CreateLifeAnimationWave(), 0u);
    CZTWave* wave = player.m_pLifeWave;
    ASSERT_NE(wave, nullptr);
    // 4000 / 1000 x 44,100 bytes per second.
    ASSERT_EQ(wave->GetDataLength(), 176400u);
    const WAVEFORMATEX* format = wave->GetFormat();
    EXPECT_EQ(format->wFormatTag, 1);
    EXPECT_EQ(format->nChannels, 1);
    EXPECT_EQ(format->nSamplesPerSec, 22050u);
    EXPECT_EQ(format->wBitsPerSample, 16);
    EXPECT_EQ(format->cbSize, 18);
    const unsigned char* data = wave->m_pWaveData;
    ASSERT_NE(data, nullptr);
    // Stops at the first byte that is not 0 instead of reporting up to 176,400 failures.
    for (uint32_t i = 0; i < wave->GetDataLength(); ++i) ASSERT_EQ(data[i], 0) << i;
    // A second one replaces the first.
    for (CJTPlayerDataMember* member : player.m_Characters) member->m_nLifePeriod = 10;
    ASSERT_EQ(player.CreateLifeAnimationWave(), 0u);
    // 10 / 1000 x 44,100 = 441 bytes. All three periods were shortened, since the longest alone
    // decides.
    EXPECT_EQ(player.m_pLifeWave->GetDataLength(), 441u);
}

TEST_F(PlayerAudio, FractionsOutsideTheTimelineAreRefusedBeforeAnythingChanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a;
        float b;
    };
    // One case for each way to be wrong: below 0, above 1, and start after end. NaN needs its own
    // cases because every ordered comparison with it is false, so a plain check for values out of
    // range lets it through.
    const Case cases[] = {{-0.1f, 1.0f}, {0.0f, 1.1f}, {0.6f, 0.5f}, {nan, 1.0f}, {0.0f, nan}, {nan, nan}};
    // Differs from the manager's 22,050 Hz, so a switch of format made before the refusal would
    // show in the check at the end of the loop.
    WAVEFORMATEX format{1, 2, 44100, 176400, 4, 16, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        CZTWave wave(0);
        log->calls.clear();
        EXPECT_EQ(player.GetPlayerWave(wave, c.a, c.b, &format, nullptr), 0x80000000u);
        // The output wave is still as constructed, without a format.
        EXPECT_EQ(wave.GetFormat(), nullptr);
        EXPECT_TRUE(log->calls.empty());
        WAVEFORMATEX managerFormat{};
        ASSERT_TRUE(player.m_pSoundManager->GetFormat(&managerFormat).IsSucceeded());
        EXPECT_EQ(managerFormat.nSamplesPerSec, 22050u);
    }
}

TEST_F(PlayerAudio, AFailedMixPutsTheManagerBackIntoItsFormat)
{
    auto wave = playertest::SilentWave(1000);
    // Gives the manager a sound to mix, so that the call gets as far as the mixing that is made to
    // fail.
    ASSERT_EQ(player.SetAudio(wave.get()), 0u);
    ASSERT_EQ(player.ProcessAudio(), 0u);
    log->failing.insert("RenderToBuffer");
    CZTWave out(0);
    WAVEFORMATEX format{1, 2, 44100, 176400, 4, 16, 0};
    EXPECT_EQ(player.GetPlayerWave(out, 0.0f, 1.0f, &format, nullptr), 0x80000000u);
    // The requested format differs from the manager's own in all four fields checked below, so a
    // manager left in it would fail each of them. Its own is mono at 22,050 Hz with 2 bytes a
    // frame, hence 44,100 bytes per second.
    WAVEFORMATEX managerFormat{};
    ASSERT_TRUE(player.m_pSoundManager->GetFormat(&managerFormat).IsSucceeded());
    EXPECT_EQ(managerFormat.nChannels, 1);
    EXPECT_EQ(managerFormat.nSamplesPerSec, 22050u);
    EXPECT_EQ(managerFormat.nAvgBytesPerSec, 44100u);
    EXPECT_EQ(managerFormat.nBlockAlign, 2);
}

}  // namespace

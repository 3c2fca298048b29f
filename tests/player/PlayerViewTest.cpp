// The player on the sound engine's own view: the virtual output device on a
// manual clock, the offline mix against an independent model, and the
// teardown of the device's threads.
//
// These run once the engine hands out a view; before that they are skipped.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "PlayerTestSupport.h"
#include "ZTPlatformWaveOut.h"
#include "ZTPlatformWaveOutInternal.h"

using playertest::PlayerProbe;
using playertest::RecordingView;
using playertest::ViewLog;
namespace wo = ZT::platform;

namespace {

bool EngineHasAView()
{
    if (InitSoundEngine(0).IsFailed()) return false;
    CSoundView* view = CreateSoundView();
    delete view;
    return view != nullptr;
}

// Waits (up to two seconds) for the view's threads to get somewhere.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(2))
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int ThreadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// A mono 22,050 Hz wave of these samples.
std::unique_ptr<CZTWave> Samples(const std::vector<int16_t>& samples)
{
    return playertest::MakeWave16(22050, 1, samples);
}

std::vector<int16_t> Pattern(size_t frames)
{
    std::vector<int16_t> samples(frames);
    const int16_t values[] = {0, 1000, -1000, 32767, -32768, 12345, -7, 3, 21845, -21846};
    for (size_t i = 0; i < frames; ++i) samples[i] = values[i % std::size(values)];
    return samples;
}

std::vector<int16_t> Read16(const CZTWave& wave)
{
    std::vector<int16_t> samples(wave.GetDataLength() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), wave.m_pWaveData, samples.size() * 2);
    return samples;
}

class PlayerView : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EngineHasAView()) GTEST_SKIP() << "the sound engine hands out no view yet";
        m_Clock = std::make_shared<wo::internal::CManualWaveOutClock>();
        wo::internal::SetVirtualWaveOutClock(m_Clock);
        ASSERT_EQ(player.Initialize(), 0u);
        ASSERT_TRUE(player.m_pSoundView->SelectDevice(wo::kVirtualWaveOutName).IsSucceeded());
    }
    void TearDown() override
    {
        if (m_Clock) {
            EXPECT_EQ(player.Finalize(), 0u);
            wo::internal::SetVirtualWaveOutClock(nullptr);
        }
    }

    void Advance(int64_t ms) { m_Clock->AdvanceMs(ms); }

    PlayerProbe player;
    std::shared_ptr<wo::internal::CManualWaveOutClock> m_Clock;
};

TEST_F(PlayerView, TheViewIsSetUpAsThePlayerPlays)
{
    EXPECT_EQ(player.m_pSoundView->GetProperty(SoundViewBufferFrames), 11025u);
    EXPECT_EQ(player.m_pSoundView->GetProperty(SoundViewPrimedBuffers), 2u);
    EXPECT_EQ(player.m_pSoundView->GetProperty(SoundViewBufferCount), 6u);
    EXPECT_EQ(player.m_pSoundView->GetProperty(SoundViewVoiceLimit), 6u);
    EXPECT_EQ(player.m_pSoundView->GetProperty(SoundViewSlowDown), 1u);
    ASSERT_EQ(player.m_pAudioRoot->GetChildCount(), 6u);
    WAVEFORMATEX format{};
    ASSERT_TRUE(player.m_pSoundManager->GetFormat(&format).IsSucceeded());
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.nChannels, 1);
    EXPECT_EQ(format.wBitsPerSample, 16);
}

TEST_F(PlayerView, TheOfflineMixIsTheModelsMix)
{
    const std::vector<int16_t> samples = Pattern(11025);  // 500 ms
    auto wave = Samples(samples);
    ASSERT_EQ(player.SetAudio(wave.get()), 0u);
    ASSERT_EQ(player.ProcessAudio(), 0u);
    ASSERT_EQ(player.GetTotalMillisec(), 500u);
    CZTWave out(0);
    WAVEFORMATEX format{1, 1, 22050, 44100, 2, 16, 0};
    ASSERT_EQ(player.GetPlayerWave(out, 0.0f, 1.0f, &format, nullptr), 0u);
    const std::vector<int16_t> mixed = Read16(out);
    ASSERT_EQ(mixed.size(), samples.size());
    // One voice at volume 1: each sample scaled by the mixer's 0.7,
    // truncated toward zero.
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(mixed[i], static_cast<int16_t>(std::trunc(static_cast<float>(samples[i]) * 0.7f))) << i;
}

TEST_F(PlayerView, TheManagerReturnsToItsFormatAfterAMixInAnother)
{
    auto wave = Samples(Pattern(22050));  // 1 s
    ASSERT_EQ(player.SetAudio(wave.get()), 0u);
    ASSERT_EQ(player.ProcessAudio(), 0u);
    WAVEFORMATEX stereo{1, 2, 44100, 176400, 4, 16, 0};
    auto managerIsBack = [&]() {
        WAVEFORMATEX format{};
        EXPECT_TRUE(player.m_pSoundManager->GetFormat(&format).IsSucceeded());
        EXPECT_EQ(format.nChannels, 1);
        EXPECT_EQ(format.nSamplesPerSec, 22050u);
        EXPECT_EQ(format.nAvgBytesPerSec, 44100u);
        EXPECT_EQ(format.nBlockAlign, 2);
    };
    CZTWave out(0);
    ASSERT_EQ(player.GetPlayerWave(out, 0.0f, 1.0f, &stereo, nullptr), 0u);
    EXPECT_EQ(out.GetFormat()->nSamplesPerSec, 44100u);
    EXPECT_EQ(out.GetFormat()->nChannels, 2);
    EXPECT_EQ(out.GetDataLength(), 176400u);
    managerIsBack();

    // The same with the mix failing half-way.
    auto log = std::make_shared<ViewLog>();
    log->failing.insert("RenderToBuffer");
    player.m_pSoundView = new RecordingView(log, player.m_pSoundView);
    CZTWave failed(0);
    EXPECT_EQ(player.GetPlayerWave(failed, 0.0f, 1.0f, &stereo, nullptr), 0x80000000u);
    managerIsBack();
    // The timeline still plays in the player's format.
    log->failing.clear();
    CZTWave again(0);
    WAVEFORMATEX mono{1, 1, 22050, 44100, 2, 16, 0};
    EXPECT_EQ(player.GetPlayerWave(again, 0.0f, 0.5f, &mono, nullptr), 0u);
    EXPECT_EQ(again.GetDataLength(), 22050u);
}

TEST_F(PlayerView, PlaybackFollowsTheManualClock)
{
    auto wave = Samples(Pattern(44100));  // 2 s
    ASSERT_EQ(player.SetAudio(wave.get()), 0u);
    ASSERT_EQ(player.ProcessAudio(), 0u);
    ASSERT_EQ(player.SetPlayerProperty(56, 0, 0, 0), 0u);
    ASSERT_EQ(player.SetPlayerProperty(58, 0, 1000, 0), 0u);
    ASSERT_EQ(player.Play(), 0u);
    EXPECT_TRUE(player.IsPlaying());
    // Property 20 at the end of the range stops playback.
    ASSERT_EQ(player.SetPlayerProperty(20, 0, 1000, 0), 0u);
    EXPECT_TRUE(WaitFor([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(player.m_nRenderTime, 1000u);

    // Start equal to end stops; an end before the start plays without end.
    player.m_nStartMs = 500;
    player.m_nEndMs = 500;
    ASSERT_EQ(player.Play(), 0u);
    EXPECT_FALSE(player.IsPlaying());
    player.m_nEndMs = 100;
    ASSERT_EQ(player.Play(), 0u);
    EXPECT_TRUE(player.IsPlaying());
    Advance(3000);
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_EQ(player.Stop(), 0u);
    EXPECT_TRUE(WaitFor([&] { return !player.IsPlaying(); }));

    // A range with an end drains on its own.
    player.m_nStartMs = 0;
    player.m_nEndMs = 600;
    ASSERT_EQ(player.Play(), 0u);
    EXPECT_TRUE(player.IsPlaying());
    for (int i = 0; i < 40 && player.IsPlaying(); ++i) {
        Advance(250);
        WaitFor([&] { return !player.IsPlaying(); }, std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(PlayerView, StopAfterASlowDownPlaysAtNormalSpeedAgain)
{
    auto wave = Samples(Pattern(22050));
    ASSERT_EQ(player.SetAudio(wave.get()), 0u);
    ASSERT_EQ(player.ProcessAudio(), 0u);
    ASSERT_EQ(player.SetPlayerProperty(1003, 0, 2, 0), 0u);
    EXPECT_EQ(player.m_pSoundView->GetProperty(SoundViewSlowDown), 2u);
    player.m_nEndMs = 1000;
    ASSERT_EQ(player.Play(), 0u);
    ASSERT_EQ(player.Stop(), 0u);
    EXPECT_EQ(player.m_nSlowDown, 1);
    EXPECT_EQ(player.m_pSoundView->GetProperty(SoundViewSlowDown), 1u);
    ASSERT_EQ(player.Play(), 0u);
    EXPECT_TRUE(player.IsPlaying());
    // A factor the engine refuses leaves the one in force.
    EXPECT_EQ(player.SetPlayerProperty(1003, 0, 9, 0), 0x80000000u);
    uint32_t factor = 0;
    ASSERT_EQ(player.GetPlayerProperty(1003, 0, &factor), 0u);
    EXPECT_EQ(factor, 1u);
}

// Plays a short range to its drain, then tears the player down at once:
// the view's threads are still finishing the drain.
TEST(PlayerAudioThreads, FinalizeRightAfterADrain)
{
    if (!EngineHasAView()) GTEST_SKIP() << "the sound engine hands out no view yet";
    auto clock = std::make_shared<wo::internal::CManualWaveOutClock>();
    wo::internal::SetVirtualWaveOutClock(clock);
    for (int round = 0; round < 3; ++round) {
        PlayerProbe player;
        ASSERT_EQ(player.Initialize(), 0u);
        ASSERT_TRUE(player.m_pSoundView->SelectDevice(wo::kVirtualWaveOutName).IsSucceeded());
        auto wave = Samples(Pattern(4410));
        ASSERT_EQ(player.SetAudio(wave.get()), 0u);
        ASSERT_EQ(player.ProcessAudio(), 0u);
        player.m_nEndMs = 200;
        ASSERT_EQ(player.Play(), 0u);
        ASSERT_TRUE(player.IsPlaying());
        for (int i = 0; i < 40 && player.IsPlaying(); ++i) clock->AdvanceMs(100);
        // The last round waits for the drain's end before the teardown.
        if (round == 2) {
            EXPECT_TRUE(WaitFor([&] { return !player.IsPlaying(); }));
        }
        EXPECT_EQ(player.Finalize(), 0u);
    }
    wo::internal::SetVirtualWaveOutClock(nullptr);
}

TEST(PlayerAudioThreads, DestroyingWithoutFinalizeLeavesNoThreadRunning)
{
    if (!EngineHasAView()) GTEST_SKIP() << "the sound engine hands out no view yet";
    // A sanitizer runtime starts a thread of its own with the first thread
    // the process makes: that one is there before the count.
    std::thread([] {}).join();
    const int before = ThreadCount();
    {
        PlayerProbe player;
        ASSERT_EQ(player.Initialize(), 0u);
        ASSERT_TRUE(player.m_pSoundView->SelectDevice(wo::kVirtualWaveOutName).IsSucceeded());
        auto wave = Samples(Pattern(22050));
        ASSERT_EQ(player.SetAudio(wave.get()), 0u);
        ASSERT_EQ(player.ProcessAudio(), 0u);
        player.m_nEndMs = 1000;
        ASSERT_EQ(player.Play(), 0u);
        ASSERT_TRUE(player.IsPlaying());
        EXPECT_GT(ThreadCount(), before);
    }
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == before; }))
        << ThreadCount() << " threads, " << before << " before";
}

}  // namespace

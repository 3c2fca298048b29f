// A hundred lives of the player as a host lives them: Initialize, one fitted
// character, a frame read back from the OpenGL context, the soundtrack mixed
// into a pooled wave, a short play on the virtual output device (drained, or
// cut short by Finalize; in some lives after a slowed-down play that pauses,
// goes on and stops), Finalize. After the first life the process must be
// back where it was each time: descriptors, threads, the pool's files and
// bytes, mappings of files, and live texture names in the host's context;
// and the heap's bytes in use after the last life are those after the
// first. The sanitizer build runs the same lives under leak detection.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "LeakCounts.h"
#include "LeakHost.h"
#include "OSMesaFixture.h"
#include "ZTPlatformWaveOutInternal.h"

namespace {

namespace wo = ZT::platform::internal;
using leaktest::Counts;

constexpr int kCycles = 100;
constexpr int kWidth = 160, kHeight = 120;
// Player properties a host sets.
constexpr unsigned kPropTargetImage = 13, kPropRenderTime = 20, kPropStartMs = 56, kPropEndMs = 58,
                   kPropSlowDown = 1003;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class PlayerLives : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Frame.ok()) << m_Frame.why();
        ASSERT_TRUE(m_Pool.ok());
        wo::SetVirtualWaveOutClock(m_Clock);
    }
    void TearDown() override { wo::SetVirtualWaveOutClock(nullptr); }

    // One life of a player, start to end, with its own host inputs.
    void Live(int cycle)
    {
        leaktest::HostInputs inputs;
        inputs.Make(kWidth, kHeight, 1.5);
        if (HasFatalFailure()) return;
        leaktest::FrameImage frame(kWidth, kHeight);
        jtphost::PlayerModel model;
        CJTPlayerObject player;
        bool audio = false;
        // Most lives read their frames back into images (viewport flag 1);
        // every fourth draws them into the context's own buffer (flag 0).
        const int viewportFlag = cycle % 4 == 1 ? 0 : 1;
        const jtphost::Status set = jtphost::SetUpPlayer(player, inputs.job, viewportFlag, model, audio);
        ASSERT_TRUE(set.Ok()) << "cycle " << cycle << ": " << set.message;
        ASSERT_TRUE(audio) << "cycle " << cycle << ": the audio engine did not start";

        // A frame with the face in it: more than the backdrop's colour (the
        // buffer cleared first, so an earlier life's frame cannot stand in).
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_EQ(player.Render(700, &frame.image), 0u) << "cycle " << cycle;
        const std::vector<uint8_t> drawn = m_Frame.TopDown();
        const size_t colours = viewportFlag == 1
                                   ? frame.DistinctColours()
                                   : leaktest::DistinctColours(drawn.data(), kWidth, kHeight, size_t(kWidth) * 4);
        EXPECT_GT(colours, 16u) << "cycle " << cycle << ": a blank frame";

        // The soundtrack as the example saves it, mixed into a pooled wave.
        CZTWave soundtrack(1);
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, jtphost::kSpeechRate, jtphost::kSpeechRate * 2, 2, 16, 0};
        ASSERT_EQ(player.GetPlayerWave(soundtrack, 0.0f, 1.0f, &format, nullptr), 0u) << "cycle " << cycle;
        EXPECT_EQ(soundtrack.GetMemoryMode(), 1);
        EXPECT_GT(soundtrack.GetDataLength(), 0u);

        ASSERT_EQ(player.SetPlayerProperty(kPropTargetImage, 0, 0, reinterpret_cast<intptr_t>(&frame.image)), 0u);
        ASSERT_EQ(player.SetPlayerProperty(kPropStartMs, 0, 0, 0), 0u);
        ASSERT_EQ(player.SetPlayerProperty(kPropEndMs, 0, 300, 0), 0u);
        // Every third life first plays slowed down (the device closed and
        // opened again), pauses, goes on and stops.
        if (cycle % 3 == 0) {
            ASSERT_EQ(player.SetPlayerProperty(kPropSlowDown, 0, 2, 0), 0u) << "cycle " << cycle;
            ASSERT_EQ(player.Play(), 0u);
            m_Clock->AdvanceMs(50);
            ASSERT_EQ(player.Pause(), 0u);
            ASSERT_EQ(player.Play(), 0u);
            ASSERT_EQ(player.Stop(), 0u);
            EXPECT_TRUE(WaitFor([&] { return !player.IsPlaying(); }, std::chrono::seconds(2))) << "cycle " << cycle;
        }

        // A short play, each tick's frame read back into the image. Every
        // other life ends while it plays: Finalize must stop the device.
        const bool endWhilePlaying = cycle % 2 == 1;
        ASSERT_EQ(player.Play(), 0u);
        ASSERT_TRUE(player.IsPlaying()) << "cycle " << cycle;
        for (int tick = 0; tick < (endWhilePlaying ? 2 : 40) && player.IsPlaying(); ++tick) {
            m_Clock->AdvanceMs(50);
            uint32_t wait = 0;
            player.SetPlayerProperty(kPropRenderTime, 0, player.GetPosition(), 0);
            player.ProcessRender(wait);
        }
        if (endWhilePlaying) {
            EXPECT_TRUE(player.IsPlaying()) << "cycle " << cycle;
        } else {
            EXPECT_TRUE(WaitFor([&] { return !player.IsPlaying(); }, std::chrono::seconds(2)))
                << "cycle " << cycle << ": the play did not drain";
        }
        EXPECT_EQ(player.Finalize(), 0u) << "cycle " << cycle;
    }

    // The counts once the threads a life ended have gone: they leave on
    // their own time, so a changed count is read again for a while.
    Counts Settled(const Counts& want)
    {
        Counts now = leaktest::Measure(m_Textures, m_Pool.Folder());
        WaitFor(
            [&] {
                now = leaktest::Measure(m_Textures, m_Pool.Folder());
                return now == want;
            },
            std::chrono::seconds(5));
        return now;
    }

    zttest::OSMesaFrame m_Frame{kWidth, kHeight};
    leaktest::PrivatePoolFolder m_Pool;
    leaktest::TextureNames m_Textures;
    std::shared_ptr<wo::CManualWaveOutClock> m_Clock = std::make_shared<wo::CManualWaveOutClock>();
};

TEST_F(PlayerLives, EveryLifeGivesBackWhatItTook)
{
    // The first life starts what stays for the process (the task
    // scheduler's workers, the sound engine, the context's own objects).
    Live(0);
    ASSERT_FALSE(HasFailure());
    const Counts base = Settled(leaktest::Measure(m_Textures, m_Pool.Folder()));
    // Between lives nothing of a life is left: no texture, no pooled
    // picture or soundtrack.
    EXPECT_EQ(base.textures, 0) << base;
    EXPECT_EQ(base.pooledFiles, 0) << base;
    EXPECT_EQ(base.pooledBytes, 0u) << base;

    const uint64_t heapBase = leaktest::HeapBytesInUse();
    const auto started = std::chrono::steady_clock::now();
    for (int cycle = 1; cycle < kCycles; ++cycle) {
        Live(cycle);
        ASSERT_FALSE(HasFailure()) << "cycle " << cycle;
        const Counts now = Settled(base);
        ASSERT_EQ(now, base) << "after cycle " << cycle;
    }
    // A life's heap comes back too: 64 KiB over 99 lives is a leak of 700
    // bytes a life; the allocator's own bookkeeping moves by a few KiB.
    const int64_t heapGrowth = static_cast<int64_t>(leaktest::HeapBytesInUse()) - static_cast<int64_t>(heapBase);
    EXPECT_LT(heapGrowth, 64 << 10) << "heap bytes in use grew over " << kCycles - 1 << " lives";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("SecondsPerCycle", std::to_string(seconds / (kCycles - 1)));
    // Textures were made and named every life: the names handed out grew.
    EXPECT_GT(m_Textures.Highest(), 2u * kCycles) << "the lives made no textures";
}

// While a life holds them, the counts do see its textures, pooled blocks,
// their descriptors and views, and the device's thread: the checks above
// would catch their growth.
TEST_F(PlayerLives, TheCountsSeeALifesTexturesAndPool)
{
    const Counts before = leaktest::Measure(m_Textures, m_Pool.Folder());
    leaktest::HostInputs inputs;
    inputs.Make(kWidth, kHeight, 1.0);
    ASSERT_FALSE(HasFatalFailure());
    jtphost::PlayerModel model;
    CJTPlayerObject player;
    bool audio = false;
    ASSERT_TRUE(jtphost::SetUpPlayer(player, inputs.job, 1, model, audio).Ok());
    const Counts during = leaktest::Measure(m_Textures, m_Pool.Folder());
    EXPECT_GT(during.textures, before.textures);
    EXPECT_GT(during.pooledFiles, before.pooledFiles);
    EXPECT_GT(during.pooledBytes, before.pooledBytes);
    EXPECT_GT(during.descriptors, before.descriptors) << "each pooled file is held open";
    ASSERT_NE(ZTImageLock(&inputs.face.image), nullptr);
    EXPECT_GT(leaktest::Measure(m_Textures, m_Pool.Folder()).fileMappings, during.fileMappings)
        << "a locked pooled picture is a view of its file";
    ZTImageUnlock(&inputs.face.image);
    EXPECT_EQ(leaktest::Measure(m_Textures, m_Pool.Folder()).fileMappings, during.fileMappings);
    ASSERT_EQ(player.SetPlayerProperty(kPropEndMs, 0, 500, 0), 0u);
    ASSERT_EQ(player.Play(), 0u);
    ASSERT_TRUE(player.IsPlaying());
    EXPECT_GT(leaktest::Measure(m_Textures, m_Pool.Folder()).threads, during.threads) << "the device plays on a thread";
    EXPECT_EQ(player.Finalize(), 0u);
    EXPECT_EQ(leaktest::Measure(m_Textures, m_Pool.Folder()).textures, before.textures);
}

}  // namespace

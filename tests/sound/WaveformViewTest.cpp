// The sound view and its wave-out player on the virtual device with a
// manual clock: what plays is captured and compared with the offline
// render of the same range (a different path through the mixer: other
// window boundaries, one call), positions with hand-worked figures.
// Every test has a hard time limit, so a deadlock fails instead of hanging.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SoundSceneSupport.h"
#include "SoundView.h"
#include "ZTPlatformWaveOutInternal.h"
#include "ZTTestWatchdog.h"
#include "ZTWaveformView.h"

using namespace soundtest;
using namespace std::chrono_literals;
using ZT::sound::CWaveformManager;
using ZT::sound::CWaveformView;
namespace wo = ZT::platform;

namespace {

const WAVEFORMATEX kMix = wavetest::Pcm(22050, 16, 1);

// `frames` frames of 16-bit mono whose values differ from frame to frame.
std::vector<uint8_t> Pattern16(size_t frames, int seed)
{
    std::vector<int16_t> samples(frames);
    uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
    for (auto& s : samples) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<int16_t>(static_cast<int32_t>(x >> 16) - 32768);
    }
    return wavetest::Le16(samples);
}

// Records what a view tells its sink.
class CRecordingSink : public CISoundEvent {
public:
    void SoundViewStop(int value) override
    {
        EXPECT_EQ(value, 0);
        std::lock_guard<std::mutex> lock(mutex);
        ++stops;
        changed.notify_all();
    }
    void SoundStreamDone(unsigned long bytes, void* data) override
    {
        EXPECT_NE(data, nullptr);
        std::lock_guard<std::mutex> lock(mutex);
        ++buffers;
        doneBytes += bytes;
    }
    int Stops()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stops;
    }
    int Buffers()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return buffers;
    }
    // Waits until `count` stops were heard.
    bool WaitStops(int count, std::chrono::milliseconds limit = 5s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return stops >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    int stops = 0;
    int buffers = 0;
    uint64_t doneBytes = 0;
};

// Two voices of 16-bit mono at 22,050 Hz: one from 0 for 2 s, one from
// 700 ms for 2.5 s at half volume; a view on the virtual device, a manual
// clock and a capture of what the device plays.
class WaveformView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitSoundEngine(0), ZT::Result{});
        clock = std::make_shared<wo::internal::CManualWaveOutClock>();
        capture = std::make_shared<wo::internal::CWaveOutCapture>();
        wo::internal::SetVirtualWaveOutClock(clock);
        wo::internal::SetVirtualWaveOutCapture(capture);
        wo::internal::SetTestWaveOutDevices(true);

        dataA = MakeData(kMix, Pattern16(44100, 1));
        dataB = MakeData(kMix, Pattern16(55125, 2));
        instances = {MakeInstance(dataA.Get(), {}), MakeInstance(dataB.Get(), {700.0f, 0, 0, 0, 0, 0.5f, 1})};
        node = MakeNode(instances);
        manager.reset(static_cast<CWaveformManager*>(CreateSoundManager()));
        ASSERT_TRUE(manager);
        ASSERT_EQ(manager->SetFormat(&kMix), ZT::Result{});
        ASSERT_EQ(manager->AddObject(node.Get()), ZT::Result{});

        view.reset(static_cast<CWaveformView*>(CreateSoundView()));
        ASSERT_TRUE(view);
        ASSERT_EQ(view->SetManager(manager.get()), ZT::Result{});
        ASSERT_EQ(view->SelectDevice(wo::kVirtualWaveOutName), ZT::Result{});
        ASSERT_EQ(view->SetEventSink(&sink), ZT::Result{});
        // The player object's settings, but 200 ms buffers so that playback
        // windows fall elsewhere than the render's 11,025-frame pieces.
        SetProperties(6, 4410, 6, 2, 1);
    }

    void TearDown() override
    {
        view.reset();
        manager.reset();
        wo::internal::SetTestWaveOutDevices(false);
        wo::internal::SetVirtualWaveOutClock(nullptr);
        wo::internal::SetVirtualWaveOutCapture(nullptr);
    }

    void SetProperties(unsigned long buffers, unsigned long frames, unsigned long voices, unsigned long primed,
                       unsigned long slow)
    {
        ASSERT_EQ(view->SetProperty(SoundViewBufferCount, buffers), ZT::Result{});
        ASSERT_EQ(view->SetProperty(SoundViewBufferFrames, frames), ZT::Result{});
        ASSERT_EQ(view->SetProperty(SoundViewVoiceLimit, voices), ZT::Result{});
        ASSERT_EQ(view->SetProperty(SoundViewPrimedBuffers, primed), ZT::Result{});
        ASSERT_EQ(view->SetProperty(SoundViewSlowDown, slow), ZT::Result{});
    }

    // Time passes on the device; the buffers it returned are refilled.
    void Advance(int64_t ms)
    {
        for (int64_t left = ms; left > 0; left -= 100) {
            clock->AdvanceMs(std::min<int64_t>(left, 100));
            ASSERT_TRUE(view->Player()->Sync(5s));
        }
    }

    // Advances until the player drains, at most `limitMs`.
    void PlayOut(int64_t limitMs = 20000)
    {
        for (int64_t t = 0; t < limitMs && view->GetState() != 2; t += 100) Advance(100);
        ASSERT_EQ(view->GetState(), 2);
    }

    unsigned long Position()
    {
        unsigned long ms = 0;
        EXPECT_EQ(view->GetPosition(&ms), ZT::Result{});
        return ms;
    }

    // The offline render of [startMs, startMs + lengthMs).
    std::vector<unsigned char> Render(float startMs, float lengthMs)
    {
        std::vector<unsigned char> out(view->GetRenderSize(lengthMs), 0);
        unsigned long bytes = static_cast<unsigned long>(out.size());
        EXPECT_EQ(view->RenderToBuffer(out.data(), &bytes, startMs, lengthMs, nullptr), ZT::Result{});
        return out;
    }

    ZT::test::CTestWatchdog watchdog{60s, "sound view test"};
    std::shared_ptr<wo::internal::CManualWaveOutClock> clock;
    std::shared_ptr<wo::internal::CWaveOutCapture> capture;
    ZT::CPointer<ZT::CAudioData> dataA, dataB;
    std::vector<ZT::CPointer<ZT::CAudioInstance>> instances;
    ZT::CPointer<ZT::CNode> node;
    CRecordingSink sink;
    std::unique_ptr<CWaveformManager> manager;
    std::unique_ptr<CWaveformView> view;
};

TEST_F(WaveformView, PlaybackEqualsTheOfflineRender)
{
    // 500 ms + 3 s: frames 11,025 to 77,175, fifteen 4,410-frame buffers.
    const std::vector<unsigned char> expected = Render(500.0f, 3000.0f);
    ASSERT_EQ(expected.size(), 66150u * 2);
    ASSERT_EQ(view->SetPlayRange(500.0f, 3000.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    EXPECT_EQ(view->GetState(), 1);
    PlayOut();
    EXPECT_EQ(capture->Bytes(), expected);
    ASSERT_TRUE(sink.WaitStops(1));
    EXPECT_EQ(sink.Buffers(), 15);
    EXPECT_EQ(sink.doneBytes, expected.size());
}

TEST_F(WaveformView, PauseThenPlayResumesWithoutGapAndThePositionContinues)
{
    const std::vector<unsigned char> expected = Render(500.0f, 3000.0f);
    ASSERT_EQ(view->SetPlayRange(500.0f, 3000.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    Advance(1000);
    EXPECT_EQ(Position(), 1500u);
    ASSERT_EQ(view->Pause(), ZT::Result{});
    EXPECT_EQ(view->GetState(), 3);
    Advance(700);
    EXPECT_EQ(Position(), 1500u);  // frozen
    // Paused again: nothing changes.
    EXPECT_EQ(view->Pause(), ZT::Result{});
    EXPECT_EQ(view->GetState(), 3);
    ASSERT_EQ(view->Play(), ZT::Result{});
    EXPECT_EQ(view->GetState(), 1);
    EXPECT_EQ(Position(), 1500u);  // no jump back to the range start
    Advance(300);
    EXPECT_EQ(Position(), 1800u);
    PlayOut();
    EXPECT_EQ(capture->Bytes(), expected);  // nothing queued before the pause was lost
    ASSERT_TRUE(sink.WaitStops(1));
}

TEST_F(WaveformView, SetPlayRangeWhilePlayingRestartsFromTheNewStart)
{
    ASSERT_EQ(view->SetPlayRange(0.0f, 3000.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    Advance(600);
    const std::vector<unsigned char> head = Render(0.0f, 600.0f);
    ASSERT_EQ(view->SetPlayRange(1500.0f, 1000.0f), ZT::Result{});
    ASSERT_TRUE(view->Player()->Sync(5s));
    EXPECT_EQ(Position(), 1500u);
    Advance(300);
    EXPECT_EQ(Position(), 1800u);  // new start + time played since
    PlayOut();
    std::vector<unsigned char> expected = head;
    const std::vector<unsigned char> tail = Render(1500.0f, 1000.0f);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(capture->Bytes(), expected);
}

TEST_F(WaveformView, ARangeSetWhilePausedIsPlayedByTheNextPlay)
{
    ASSERT_EQ(view->SetPlayRange(0.0f, 3000.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    Advance(600);
    ASSERT_EQ(view->Pause(), ZT::Result{});
    ASSERT_EQ(view->SetPlayRange(1500.0f, 1000.0f), ZT::Result{});
    Advance(300);  // paused: nothing plays, nothing moves
    EXPECT_EQ(Position(), 600u);
    ASSERT_EQ(view->Play(), ZT::Result{});
    ASSERT_TRUE(view->Player()->Sync(5s));
    EXPECT_EQ(Position(), 1500u);
    PlayOut();
    std::vector<unsigned char> expected = Render(0.0f, 600.0f);
    const std::vector<unsigned char> tail = Render(1500.0f, 1000.0f);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(capture->Bytes(), expected);
}

TEST_F(WaveformView, PlayRightAfterStopStartsTheRangeAgain)
{
    // The buffers the stop returns may still be on their way to the
    // callback thread when Play queues new ones: what plays stays the range.
    ASSERT_EQ(view->SetPlayRange(500.0f, 3000.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    Advance(300);
    ASSERT_EQ(view->Stop(), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    PlayOut();
    std::vector<unsigned char> expected = Render(500.0f, 300.0f);
    const std::vector<unsigned char> whole = Render(500.0f, 3000.0f);
    expected.insert(expected.end(), whole.begin(), whole.end());
    EXPECT_EQ(capture->Bytes(), expected);
    EXPECT_EQ(Position(), 3500u);
}

TEST_F(WaveformView, AViewDestroyedWhilePlayingStopsItsDevice)
{
    ASSERT_EQ(view->SetPlayRange(0.0f, 0.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    Advance(300);
    view.reset();
    const size_t played = capture->Bytes().size();
    EXPECT_EQ(played, 300u * 22050 / 1000 * 2);
    clock->AdvanceMs(2000);
    EXPECT_EQ(capture->Bytes().size(), played);  // nothing left playing
    EXPECT_TRUE(manager->Views().empty());
    EXPECT_EQ(sink.Stops(), 0);  // closing: no sink call
}

TEST_F(WaveformView, ARangeDrainsOnceAndStops)
{
    // The player object's ring: six 500 ms buffers, two primed.
    SetProperties(6, 11025, 6, 2, 1);
    ASSERT_EQ(view->SetPlayRange(0.0f, 2200.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    PlayOut();
    ASSERT_TRUE(sink.WaitStops(1));
    // Five buffers: 2,500 ms played, the range end within one buffer.
    const unsigned long position = Position();
    EXPECT_GE(position, 2200u);
    EXPECT_LE(position, 2200u + 500u);
    EXPECT_EQ(position, 2500u);
    EXPECT_EQ(sink.Buffers(), 5);
    // Stopped again and paused while stopped: nothing changes, no second stop.
    EXPECT_EQ(view->Stop(), ZT::Result{});
    EXPECT_EQ(view->Pause(), ZT::Result{});
    EXPECT_EQ(view->GetState(), 2);
    Advance(1000);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sink.Stops(), 1);
    // Playing again starts from the range start.
    capture->Clear();
    ASSERT_EQ(view->Play(), ZT::Result{});
    PlayOut();
    const std::vector<unsigned char> expected = Render(0.0f, 2200.0f);
    const std::vector<unsigned char> played = capture->Bytes();
    ASSERT_EQ(played.size(), 5u * 11025 * 2);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin()));
    EXPECT_TRUE(std::all_of(played.begin() + expected.size(), played.end(), [](unsigned char b) { return b == 0; }));
    ASSERT_TRUE(sink.WaitStops(2));
}

TEST_F(WaveformView, LengthZeroPlaysSilenceUntilStop)
{
    ASSERT_EQ(view->SetPlayRange(2000.0f, 0.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    Advance(5000);  // the last voice ends at 3,200 ms
    EXPECT_EQ(view->GetState(), 1);
    EXPECT_EQ(Position(), 7000u);
    const std::vector<unsigned char> played = capture->Bytes();
    ASSERT_EQ(played.size(), 5u * 22050 * 2);
    const std::vector<unsigned char> voices = Render(2000.0f, 1200.0f);
    EXPECT_TRUE(std::equal(voices.begin(), voices.end(), played.begin()));
    EXPECT_TRUE(std::all_of(played.begin() + voices.size(), played.end(), [](unsigned char b) { return b == 0; }));
    EXPECT_EQ(sink.Stops(), 0);
    ASSERT_EQ(view->Stop(), ZT::Result{});
    ASSERT_TRUE(view->Player()->Sync(5s));
    EXPECT_EQ(view->GetState(), 2);
    ASSERT_TRUE(sink.WaitStops(1));  // a stop drains too
}

TEST_F(WaveformView, PositionPastTwoHundredSecondsIsExact)
{
    // 250 s = 5,512,500 frames; x 1,000 needs more than 32 bits.
    ASSERT_EQ(view->SetPlayRange(250000.0f, 0.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    EXPECT_EQ(Position(), 250000u);
    Advance(1000);
    EXPECT_EQ(Position(), 251000u);
    float playTime = 0.0f;
    ASSERT_EQ(view->GetPlayTime(&playTime), ZT::Result{});
    EXPECT_EQ(playTime, 1000.0f);
}

TEST_F(WaveformView, SlowDownStepsTheCursorAndStretchesEachBuffer)
{
    // 11,025-frame buffers: the cursor moves 11,025 / k per buffer and the
    // first floor(11,025 / k) frames of each window are each heard k times.
    const struct {
        unsigned long k;
        uint64_t step;
    } cases[] = {{2, 5512}, {3, 3675}, {4, 2756}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        capture->Clear();
        SetProperties(6, 11025, 6, 2, c.k);
        ASSERT_EQ(view->Close(), ZT::Result{});
        ASSERT_EQ(view->SetPlayRange(0.0f, 0.0f), ZT::Result{});
        ASSERT_EQ(view->Play(), ZT::Result{});
        EXPECT_EQ(view->Player()->Cursor(), 2 * c.step);
        Advance(1000);  // two buffers back, two more queued
        EXPECT_EQ(view->Player()->Cursor(), 4 * c.step);
        EXPECT_EQ(Position(), 1000u / c.k);

        const std::vector<unsigned char> played = capture->Bytes();
        ASSERT_EQ(played.size(), 2u * 11025 * 2);
        // The timeline at slow-down 1 (offline renders never slow down).
        const std::vector<unsigned char> wide = Render(0.0f, 1000.0f);
        const uint32_t heard = static_cast<uint32_t>(11025 / c.k);
        for (uint32_t b = 0; b < 2; ++b) {
            for (uint32_t j = 0; j < 11025; ++j) {
                const uint64_t source = b * c.step + (j < heard * c.k ? j / c.k : j);
                const size_t at = (b * 11025 + j) * 2;
                if (played[at] != wide[source * 2] || played[at + 1] != wide[source * 2 + 1]) {
                    ADD_FAILURE() << "buffer " << b << " frame " << j << " is not timeline frame " << source;
                    b = 2;
                    break;
                }
            }
        }
        ASSERT_EQ(view->Stop(), ZT::Result{});
        ASSERT_TRUE(view->Player()->Sync(5s));
    }
}

TEST_F(WaveformView, RenderIgnoresTheSlowDown)
{
    const std::vector<unsigned char> atOne = Render(250.0f, 2500.0f);
    ASSERT_EQ(view->SetProperty(SoundViewSlowDown, 2), ZT::Result{});
    ASSERT_EQ(view->Close(), ZT::Result{});
    EXPECT_EQ(Render(250.0f, 2500.0f), atOne);
    // A buffer one byte short is refused and its count kept.
    std::vector<unsigned char> out(atOne.size() - 1, 0);
    unsigned long bytes = static_cast<unsigned long>(out.size());
    EXPECT_EQ(view->RenderToBuffer(out.data(), &bytes, 250.0f, 2500.0f, nullptr), SOUND_E_INVALIDARG);
    EXPECT_EQ(bytes, out.size());
    EXPECT_EQ(view->RenderToBuffer(nullptr, &bytes, 250.0f, 2500.0f, nullptr), SOUND_E_INVALIDARG);
    EXPECT_EQ(view->GetRenderSize(1000.0f), 44100u);
}

TEST_F(WaveformView, CloseWhilePlayingWaitsForEveryBufferAndCallsNoSinkAfter)
{
    ASSERT_EQ(view->SetPlayRange(0.0f, 3000.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    Advance(300);
    ASSERT_EQ(view->Player()->Queued(), 2u);
    const int buffersBefore = sink.Buffers();
    ASSERT_EQ(view->Close(), ZT::Result{});
    EXPECT_EQ(view->Player()->Queued(), 0u);
    EXPECT_FALSE(view->Player()->HasDevice());
    EXPECT_FALSE(view->Player()->Sync(10ms));  // the callback thread has ended
    EXPECT_EQ(view->GetState(), 2);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sink.Buffers(), buffersBefore);
    EXPECT_EQ(sink.Stops(), 0);
    // Without a device the controls say so; the next play reopens.
    EXPECT_EQ(view->Stop(), SOUND_E_DEVICE);
    ASSERT_EQ(view->Play(), ZT::Result{});
    EXPECT_EQ(view->GetState(), 1);
}

TEST_F(WaveformView, FailingDevices)
{
    // An open that fails: the view stays unopened and Close returns; the
    // maps were copied, so offline rendering still works.
    ASSERT_EQ(view->SelectDevice(wo::internal::kFailingOpenWaveOutName), ZT::Result{});
    EXPECT_EQ(view->EnsureOpen(), SOUND_E_DEVICE);
    EXPECT_FALSE(view->IsOpened());
    EXPECT_EQ(view->Play(), SOUND_E_DEVICE);
    EXPECT_EQ(view->SetPlayRange(0.0f, 1000.0f), SOUND_E_DEVICE);
    EXPECT_EQ(view->GetState(), 2);
    EXPECT_EQ(Render(0.0f, 1000.0f).size(), 44100u);
    EXPECT_EQ(view->Close(), ZT::Result{});

    // Writes that fail: Play says so and the player is stopped, not left
    // playing with nothing queued.
    ASSERT_EQ(view->SelectDevice(wo::internal::kFailingWriteWaveOutName), ZT::Result{});
    ASSERT_EQ(view->Close(), ZT::Result{});
    ASSERT_EQ(view->SetPlayRange(0.0f, 1000.0f), ZT::Result{});
    EXPECT_EQ(view->Play(), SOUND_E_WAVEOUT);
    EXPECT_EQ(view->GetState(), 2);
    ASSERT_TRUE(sink.WaitStops(1));
    EXPECT_EQ(view->Close(), ZT::Result{});
}

TEST_F(WaveformView, SelectDevice)
{
    EXPECT_EQ(view->SelectDevice(L""), ZT::Result{});
    EXPECT_EQ(view->DeviceId(), 0u);  // kept: the virtual device chosen in SetUp
    EXPECT_EQ(view->SelectDevice(L"no such output"), SOUND_E_DEVICE);
    EXPECT_EQ(view->DeviceId(), 0u);
    EXPECT_EQ(view->SelectDevice(L"VIRTUAL output"), ZT::Result{});
    EXPECT_EQ(view->DeviceId(), 0u);
    std::unique_ptr<CSoundView> fresh(CreateSoundView());
    EXPECT_EQ(fresh->SelectDevice(L""), ZT::Result{});
    EXPECT_EQ(static_cast<CWaveformView*>(fresh.get())->DeviceId(), wo::kWaveMapper);
}

TEST_F(WaveformView, WithoutManagerOrPlayer)
{
    std::unique_ptr<CSoundView> fresh(CreateSoundView());
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->IsAvailable());
    EXPECT_EQ(fresh->Prepare(1, 2), ZT::Result{});
    unsigned long ms = 0;
    float playTime = 0.0f;
    unsigned char byte = 0;
    unsigned long bytes = 1;
    EXPECT_EQ(fresh->GetState(), 0);
    EXPECT_EQ(fresh->Play(), SOUND_E_NOMANAGER);
    EXPECT_EQ(fresh->Stop(), SOUND_E_NOMANAGER);
    EXPECT_EQ(fresh->Pause(), SOUND_E_NOMANAGER);
    EXPECT_EQ(fresh->SetPlayRange(0.0f, 1.0f), SOUND_E_NOMANAGER);
    EXPECT_EQ(fresh->GetPosition(&ms), SOUND_E_NOMANAGER);
    EXPECT_EQ(fresh->GetPlayTime(&playTime), SOUND_E_NOMANAGER);
    EXPECT_EQ(fresh->RenderToBuffer(&byte, &bytes, 0.0f, 0.0f, nullptr), SOUND_E_NOMANAGER);
    EXPECT_EQ(fresh->GetRenderSize(1000.0f), 0u);
    EXPECT_EQ(fresh->Close(), ZT::Result{});
    // With a manager but before the first play or render: no player yet.
    ASSERT_EQ(fresh->SetManager(manager.get()), ZT::Result{});
    EXPECT_EQ(fresh->GetState(), 0);
    EXPECT_EQ(fresh->Stop(), SOUND_E_NOMANAGER);
    EXPECT_EQ(fresh->GetRenderSize(1000.0f), 44100u);
    EXPECT_EQ(fresh->GetState(), 2);
}

TEST_F(WaveformView, ManagerHandOver)
{
    ASSERT_EQ(view->SetPlayRange(0.0f, 0.0f), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    ASSERT_EQ(view->GetState(), 1);
    // A change of the manager's sounds closes the playing view.
    ASSERT_EQ(manager->RemoveAll(), ZT::Result{});
    EXPECT_EQ(view->GetState(), 2);
    EXPECT_FALSE(view->Player()->HasDevice());
    EXPECT_FALSE(view->IsOpened());
    ASSERT_EQ(manager->AddObject(node.Get()), ZT::Result{});

    // Handed to another manager: the old one forgets the view, its player
    // is closed, and the next play reads the new one.
    ASSERT_EQ(view->Play(), ZT::Result{});
    std::unique_ptr<CWaveformManager> other(static_cast<CWaveformManager*>(CreateSoundManager()));
    ASSERT_EQ(view->SetManager(other.get()), ZT::Result{});
    EXPECT_EQ(manager->Views().count(view.get()), 0u);
    EXPECT_EQ(other->Views().count(view.get()), 1u);
    EXPECT_FALSE(view->Player()->HasDevice());

    // The manager goes while the view plays: the view is closed and forgets it.
    ASSERT_EQ(view->Play(), ZT::Result{});
    EXPECT_EQ(view->GetState(), 1);
    other.reset();
    EXPECT_EQ(view->Manager(), nullptr);
    EXPECT_EQ(view->GetState(), 0);
    EXPECT_FALSE(view->Player()->HasDevice());
    EXPECT_EQ(view->Play(), SOUND_E_NOMANAGER);

    // A view that goes leaves its manager.
    ASSERT_EQ(view->SetManager(manager.get()), ZT::Result{});
    ASSERT_EQ(view->Play(), ZT::Result{});
    view.reset();
    EXPECT_TRUE(manager->Views().empty());
    clock->AdvanceMs(1000);  // nothing is left playing into the view
}

// A sink whose end-of-playback call waits until released.
class CBlockingSink : public CISoundEvent {
public:
    void SoundViewStop(int) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        inside = false;
        finished = true;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, released = false, finished = false;
};

TEST_F(WaveformView, RemovingTheSinkWaitsForACallUnderWayAndCloseJoinsIt)
{
    for (const bool closeInstead : {false, true}) {
        SCOPED_TRACE(closeInstead ? "Close" : "SetEventSink");
        auto blocking = std::make_unique<CBlockingSink>();
        ASSERT_EQ(view->SetEventSink(blocking.get()), ZT::Result{});
        ASSERT_EQ(view->SetPlayRange(0.0f, 100.0f), ZT::Result{});
        ASSERT_EQ(view->Play(), ZT::Result{});
        Advance(200);
        {
            std::unique_lock<std::mutex> lock(blocking->mutex);
            ASSERT_TRUE(blocking->changed.wait_for(lock, 5s, [&] { return blocking->inside; }));
        }
        std::thread releaser([&] {
            std::this_thread::sleep_for(50ms);
            std::lock_guard<std::mutex> lock(blocking->mutex);
            blocking->released = true;
            blocking->changed.notify_all();
        });
        if (closeInstead)
            ASSERT_EQ(view->Close(), ZT::Result{});
        else
            ASSERT_EQ(view->SetEventSink(nullptr), ZT::Result{});
        {
            std::lock_guard<std::mutex> lock(blocking->mutex);
            EXPECT_TRUE(blocking->finished);  // the call ended before the sink was let go
        }
        releaser.join();
        ASSERT_EQ(view->SetEventSink(nullptr), ZT::Result{});
        blocking.reset();
    }
}

// Threads meet: the host plays, pauses, moves the range and stops on the
// steady clock while a frame worker polls the state and another writes gains.
TEST(WaveformViewThreads, PlayPauseRangeStopBesideAStatePollerAndAGainWriter)
{
    ZT::test::CTestWatchdog watchdog{60s, "sound view threads"};
    ASSERT_EQ(InitSoundEngine(0), ZT::Result{});
    wo::internal::SetVirtualWaveOutClock(nullptr);
    wo::internal::SetVirtualWaveOutCapture(nullptr);
    ZT::CPointer<ZT::CAudioData> data = MakeData(kMix, Pattern16(22050, 3));
    std::vector<ZT::CPointer<ZT::CAudioInstance>> instances = {MakeInstance(data.Get(), {}),
                                                               MakeInstance(data.Get(), {300.0f, 0, 0, 0, 0, 1, 1})};
    ZT::CPointer<ZT::CNode> node = MakeNode(instances);
    std::unique_ptr<CSoundManager> manager(CreateSoundManager());
    ASSERT_EQ(manager->SetFormat(&kMix), ZT::Result{});
    ASSERT_EQ(manager->AddObject(node.Get()), ZT::Result{});
    std::unique_ptr<CSoundView> view(CreateSoundView());
    CRecordingSink sink;
    ASSERT_EQ(view->SetManager(manager.get()), ZT::Result{});
    ASSERT_EQ(view->SelectDevice(wo::kVirtualWaveOutName), ZT::Result{});
    ASSERT_EQ(view->SetEventSink(&sink), ZT::Result{});
    // 10 ms buffers so that many come back during the run.
    ASSERT_EQ(view->SetProperty(SoundViewBufferFrames, 220), ZT::Result{});
    ASSERT_EQ(view->SetPlayRange(0.0f, 400.0f), ZT::Result{});

    std::atomic<bool> done{false};
    std::atomic<int> badStates{0};
    std::thread poller([&] {
        while (!done) {
            const int state = view->GetState();
            if (state < 1 || state > 3) ++badStates;
        }
    });
    std::thread gains([&] {
        for (int i = 0; !done; ++i) manager->SetVolume(static_cast<uint32_t>(i & 1), (i % 10) / 10.0f);
    });
    for (int i = 0; i < 60; ++i) {
        switch (i % 5) {
        case 0:
            EXPECT_EQ(view->Play(), ZT::Result{});
            break;
        case 1:
            EXPECT_EQ(view->Pause(), ZT::Result{});
            break;
        case 2:
            EXPECT_EQ(view->Play(), ZT::Result{});
            break;
        case 3:
            EXPECT_EQ(view->SetPlayRange(static_cast<float>(i * 10), 200.0f), ZT::Result{});
            break;
        default:
            EXPECT_EQ(view->Stop(), ZT::Result{});
            break;
        }
        unsigned long ms = 0;
        EXPECT_EQ(view->GetPosition(&ms), ZT::Result{});
        std::this_thread::sleep_for(3ms);
    }
    EXPECT_EQ(view->Play(), ZT::Result{});
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(view->Close(), ZT::Result{});
    done = true;
    poller.join();
    gains.join();
    EXPECT_EQ(badStates.load(), 0);
    EXPECT_EQ(view->GetState(), 2);
    EXPECT_GT(sink.Buffers(), 0);
}

}  // namespace

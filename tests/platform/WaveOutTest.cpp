// The wave-out layer: the virtual device on a manual clock (1,000 Hz mono
// 16-bit, so one frame is one millisecond and two bytes), the device list
// and the failing devices, and ALSA's "null" and "default" PCMs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ZTPlatformWaveOut.h"
#include "ZTPlatformWaveOutInternal.h"
#include "ZTTestWatchdog.h"

using namespace ZT::platform;
using namespace std::chrono_literals;

namespace {

constexpr WaveOutFormat kMilliFormat{1, 1000, 16};

// A buffer of `frames` frames whose bytes tell where they came from.
struct Buffer {
    Buffer(uint32_t frames, unsigned char seed) : bytes(frames * 2)
    {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(seed + i * 7);
        header.data = bytes.data();
        header.length = static_cast<uint32_t>(bytes.size());
    }
    std::vector<unsigned char> bytes;
    WaveOutHeader header;
};

class VirtualWaveOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<internal::CManualWaveOutClock>();
        capture = std::make_shared<internal::CWaveOutCapture>();
        ASSERT_EQ(internal::OpenVirtualWaveOut(kMilliFormat, queue, clock, capture, device), WaveOutResult::Ok);
        WaveOutMessage first;
        ASSERT_TRUE(queue.WaitFor(first, 0ms));
        EXPECT_EQ(first.message, kWaveOutOpen);
    }

    // The headers returned so far, in order; none may be anything but a done.
    std::vector<WaveOutHeader*> Returned()
    {
        std::vector<WaveOutHeader*> headers;
        WaveOutMessage message;
        while (queue.WaitFor(message, 0ms)) {
            EXPECT_EQ(message.message, kWaveOutDone);
            headers.push_back(message.header);
        }
        return headers;
    }

    uint64_t Position()
    {
        uint64_t bytes = ~0ull;
        EXPECT_EQ(device->GetPosition(bytes), WaveOutResult::Ok);
        return bytes;
    }

    ZT::test::CTestWatchdog watchdog{10s, "wave-out test"};
    CWaveOutQueue queue;
    std::shared_ptr<internal::CManualWaveOutClock> clock;
    std::shared_ptr<internal::CWaveOutCapture> capture;
    std::unique_ptr<CWaveOutDevice> device;
};

TEST_F(VirtualWaveOut, ReturnsEachHeaderInOrderOnlyOnceItsLastFrameHasPlayed)
{
    Buffer a(100, 1), b(50, 2);
    ASSERT_EQ(device->Write(&a.header), WaveOutResult::Ok);
    ASSERT_EQ(device->Write(&b.header), WaveOutResult::Ok);
    EXPECT_TRUE(a.header.flags & kWaveHeaderInQueue);

    struct Step {
        int64_t advanceMs;
        uint64_t position;
        std::vector<WaveOutHeader*> returned;
    };
    const Step steps[] = {
        {99, 198, {}},                                                  // one frame of a still to play
        {1, 200, {&a.header}},                                          // a's last frame played
        {49, 298, {}},         {1, 300, {&b.header}}, {1000, 300, {}},  // never past what was written
    };
    for (const Step& step : steps) {
        clock->AdvanceMs(step.advanceMs);
        EXPECT_EQ(Position(), step.position) << "after +" << step.advanceMs << " ms";
        EXPECT_EQ(Returned(), step.returned) << "after +" << step.advanceMs << " ms";
    }
    EXPECT_TRUE(a.header.flags & kWaveHeaderDone);
    EXPECT_FALSE(a.header.flags & kWaveHeaderInQueue);

    std::vector<unsigned char> expected = a.bytes;
    expected.insert(expected.end(), b.bytes.begin(), b.bytes.end());
    EXPECT_EQ(capture->Bytes(), expected);
}

TEST_F(VirtualWaveOut, StarvedTimeIsNotCountedAgainstTheNextWrite)
{
    Buffer a(10, 1), b(10, 2);
    ASSERT_EQ(device->Write(&a.header), WaveOutResult::Ok);
    clock->AdvanceMs(500);  // a played after 10 ms, then 490 ms of starving
    EXPECT_EQ(Returned(), std::vector<WaveOutHeader*>{&a.header});
    ASSERT_EQ(device->Write(&b.header), WaveOutResult::Ok);
    clock->AdvanceMs(9);
    EXPECT_EQ(Position(), 38u);
    EXPECT_TRUE(Returned().empty());
    clock->AdvanceMs(1);
    EXPECT_EQ(Returned(), std::vector<WaveOutHeader*>{&b.header});
}

TEST_F(VirtualWaveOut, PauseFreezesPlaybackAndPositionUntilRestart)
{
    Buffer a(100, 1);
    ASSERT_EQ(device->Write(&a.header), WaveOutResult::Ok);
    clock->AdvanceMs(30);
    ASSERT_EQ(device->Pause(), WaveOutResult::Ok);
    clock->AdvanceMs(1000);
    EXPECT_EQ(Position(), 60u);
    EXPECT_TRUE(Returned().empty());

    ASSERT_EQ(device->Restart(), WaveOutResult::Ok);
    ASSERT_EQ(device->Restart(), WaveOutResult::Ok);  // not paused: nothing
    clock->AdvanceMs(69);
    EXPECT_EQ(Position(), 198u);
    EXPECT_TRUE(Returned().empty());
    clock->AdvanceMs(1);
    EXPECT_EQ(Returned(), std::vector<WaveOutHeader*>{&a.header});
    EXPECT_EQ(capture->Bytes(), a.bytes);  // nothing lost or repeated around the pause
}

TEST_F(VirtualWaveOut, ResetReturnsEveryQueuedHeaderAtOnceAndZeroesThePosition)
{
    Buffer a(20, 1), b(20, 2), c(20, 3);
    for (Buffer* buffer : {&a, &b, &c}) ASSERT_EQ(device->Write(&buffer->header), WaveOutResult::Ok);
    clock->AdvanceMs(10);
    ASSERT_EQ(device->Reset(), WaveOutResult::Ok);
    EXPECT_EQ(Returned(), (std::vector<WaveOutHeader*>{&a.header, &b.header, &c.header}));
    EXPECT_EQ(Position(), 0u);
    EXPECT_EQ(capture->Bytes(), std::vector<unsigned char>(a.bytes.begin(), a.bytes.begin() + 20));

    // The returned headers can be written again and play from position 0.
    ASSERT_EQ(device->Write(&a.header), WaveOutResult::Ok);
    clock->AdvanceMs(5);
    EXPECT_EQ(Position(), 10u);
}

TEST_F(VirtualWaveOut, APausedDeviceStaysPausedAcrossAReset)
{
    Buffer a(20, 1), b(20, 2);
    ASSERT_EQ(device->Write(&a.header), WaveOutResult::Ok);
    ASSERT_EQ(device->Pause(), WaveOutResult::Ok);
    ASSERT_EQ(device->Reset(), WaveOutResult::Ok);
    EXPECT_EQ(Returned(), std::vector<WaveOutHeader*>{&a.header});
    ASSERT_EQ(device->Write(&b.header), WaveOutResult::Ok);
    clock->AdvanceMs(100);
    EXPECT_EQ(Position(), 0u);
    ASSERT_EQ(device->Restart(), WaveOutResult::Ok);
    clock->AdvanceMs(20);
    EXPECT_EQ(Returned(), std::vector<WaveOutHeader*>{&b.header});
}

TEST_F(VirtualWaveOut, CloseIsRefusedWhileHeadersAreQueued)
{
    Buffer a(10, 1);
    ASSERT_EQ(device->Write(&a.header), WaveOutResult::Ok);
    EXPECT_EQ(device->Close(), WaveOutResult::StillPlaying);
    clock->AdvanceMs(10);
    EXPECT_EQ(Returned(), std::vector<WaveOutHeader*>{&a.header});
    ASSERT_EQ(device->Close(), WaveOutResult::Ok);
    WaveOutMessage message;
    ASSERT_TRUE(queue.WaitFor(message, 0ms));
    EXPECT_EQ(message.message, kWaveOutClose);

    uint64_t bytes = 0;
    EXPECT_EQ(device->Write(&a.header), WaveOutResult::Closed);
    EXPECT_EQ(device->GetPosition(bytes), WaveOutResult::Closed);
    EXPECT_EQ(device->Close(), WaveOutResult::Closed);
    EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(VirtualWaveOut, RefusesHeadersItCannotPlay)
{
    Buffer a(10, 1);
    WaveOutHeader odd = a.header;
    odd.length = 3;  // one and a half frames
    WaveOutHeader noData;
    noData.length = 2;
    EXPECT_EQ(device->Write(nullptr), WaveOutResult::BadHeader);
    EXPECT_EQ(device->Write(&odd), WaveOutResult::BadHeader);
    EXPECT_EQ(device->Write(&noData), WaveOutResult::BadHeader);
    ASSERT_EQ(device->Write(&a.header), WaveOutResult::Ok);
    EXPECT_EQ(device->Write(&a.header), WaveOutResult::BadHeader);  // already queued
    clock->AdvanceMs(100);
    EXPECT_EQ(Returned(), std::vector<WaveOutHeader*>{&a.header});
    EXPECT_EQ(Position(), 20u);
}

// The player's pattern: a thread that takes the returns and writes each
// header again at once, while another advances time, pauses, restarts and
// reads the position. Everything written plays once, in order, without a
// gap, and the position never runs backwards.
TEST_F(VirtualWaveOut, RefillsFromTheQueueThreadPlayInOrderWhileTheClockRuns)
{
    constexpr uint32_t kFrames = 50;
    std::vector<Buffer> ring;
    for (unsigned char i = 0; i < 4; ++i) ring.emplace_back(kFrames, i);
    std::mutex gate;  // no refill is half done once draining is set
    bool draining = false;
    std::atomic<int> returned{0};
    uint16_t next = 0;  // written by the refill thread only, after the primed buffers
    auto fill = [&](Buffer& buffer) {
        for (uint32_t f = 0; f < kFrames; ++f) {
            buffer.bytes[2 * f] = static_cast<unsigned char>(next & 0xFF);
            buffer.bytes[2 * f + 1] = static_cast<unsigned char>(next >> 8);
        }
        ++next;
    };
    for (Buffer& buffer : ring) {
        fill(buffer);
        ASSERT_EQ(device->Write(&buffer.header), WaveOutResult::Ok);
    }
    std::thread refill([&] {
        for (;;) {
            const WaveOutMessage message = queue.Wait();
            if (message.message == kWaveOutClose) return;
            ++returned;
            std::lock_guard<std::mutex> lock(gate);
            if (draining) continue;
            for (Buffer& buffer : ring)
                if (&buffer.header == message.header) fill(buffer);
            EXPECT_EQ(device->Write(message.header), WaveOutResult::Ok);
        }
    });

    uint64_t last = 0;
    for (int step = 0; step < 300; ++step) {
        clock->AdvanceMs(7);
        if (step % 25 == 0) {
            ASSERT_EQ(device->Pause(), WaveOutResult::Ok);
            const uint64_t paused = Position();
            clock->AdvanceMs(100);
            EXPECT_EQ(Position(), paused);
            ASSERT_EQ(device->Restart(), WaveOutResult::Ok);
        }
        const uint64_t position = Position();
        EXPECT_GE(position, last);
        last = position;
    }
    {
        std::lock_guard<std::mutex> lock(gate);
        draining = true;
    }
    // Let every written buffer play out, then close.
    for (int i = 0; i < 100 && device->Close() == WaveOutResult::StillPlaying; ++i) clock->AdvanceMs(kFrames);
    refill.join();

    const std::vector<unsigned char> played = capture->Bytes();
    ASSERT_EQ(played.size() % (2 * kFrames), 0u);
    ASSERT_EQ(played.size(), size_t{next} * kFrames * 2);  // every buffer written played whole
    size_t wrong = 0;
    for (size_t f = 0; f < played.size() / 2; ++f) {
        const uint16_t value = static_cast<uint16_t>(played[2 * f] | (played[2 * f + 1] << 8));
        wrong += value != f / kFrames;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(static_cast<size_t>(returned.load()), played.size() / (2 * kFrames));
}

TEST(WaveOutFormat, OnlyPlayableFormatsOpen)
{
    ZT::test::CTestWatchdog watchdog{10s, "format test"};
    struct Case {
        WaveOutFormat format;
        bool playable;
    };
    const Case cases[] = {
        {{1, 22050, 16}, true},  {{2, 44100, 8}, true},    {{2, 48000, 24}, true}, {{1, 8000, 32}, true},
        {{0, 22050, 16}, false}, {{3, 22050, 16}, false},  {{1, 0, 16}, false},    {{1, 22050, 12}, false},
        {{1, 22050, 0}, false},  {{1, 400000, 16}, false},
    };
    for (const Case& c : cases) {
        CWaveOutQueue queue;
        std::unique_ptr<CWaveOutDevice> device;
        const WaveOutResult result = internal::OpenVirtualWaveOut(c.format, queue, nullptr, nullptr, device);
        EXPECT_EQ(result == WaveOutResult::Ok, c.playable)
            << c.format.channels << " ch " << c.format.samplesPerSec << " Hz " << c.format.bitsPerSample << " bits";
        EXPECT_EQ(device != nullptr, c.playable);
        EXPECT_EQ(queue.Size(), c.playable ? 1u : 0u);
    }
}

TEST(WaveOutSteadyClock, AHeaderComesBackAfterItsPlayingTime)
{
    ZT::test::CTestWatchdog watchdog{10s, "steady clock test"};
    CWaveOutQueue queue;
    std::unique_ptr<CWaveOutDevice> device;
    ASSERT_EQ(internal::OpenVirtualWaveOut(kMilliFormat, queue, nullptr, nullptr, device), WaveOutResult::Ok);
    WaveOutMessage message;
    ASSERT_TRUE(queue.WaitFor(message, 0ms));
    Buffer a(80, 1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(device->Write(&a.header), WaveOutResult::Ok);
    ASSERT_TRUE(queue.WaitFor(message, 5s));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(message.message, kWaveOutDone);
    EXPECT_GE(took, 80ms);
    uint64_t bytes = 0;
    EXPECT_EQ(device->GetPosition(bytes), WaveOutResult::Ok);
    EXPECT_EQ(bytes, 160u);
    EXPECT_EQ(device->Close(), WaveOutResult::Ok);
}

class WaveOutDeviceList : public ::testing::Test {
protected:
    void TearDown() override
    {
        internal::SetTestWaveOutDevices(false);
        internal::SetVirtualWaveOutClock(nullptr);
        internal::SetVirtualWaveOutCapture(nullptr);
    }
    static uint32_t IdOf(const std::wstring& wanted)
    {
        std::wstring name;
        for (uint32_t id = 0; GetWaveOutDeviceName(id, name); ++id)
            if (name == wanted) return id;
        return kWaveMapper - 1;
    }
    ZT::test::CTestWatchdog watchdog{10s, "device list test"};
};

TEST_F(WaveOutDeviceList, TheVirtualDeviceIsAlwaysDeviceZero)
{
    std::wstring name;
    ASSERT_GE(GetWaveOutDeviceCount(), 1u);
    ASSERT_TRUE(GetWaveOutDeviceName(0, name));
    EXPECT_EQ(name, kVirtualWaveOutName);
    EXPECT_FALSE(GetWaveOutDeviceName(GetWaveOutDeviceCount(), name));
    EXPECT_EQ(IdOf(internal::kFailingOpenWaveOutName), kWaveMapper - 1);  // test devices off by default
}

TEST_F(WaveOutDeviceList, DevicesOpenedByIdUseTheInstalledClockAndCapture)
{
    auto clock = std::make_shared<internal::CManualWaveOutClock>();
    auto capture = std::make_shared<internal::CWaveOutCapture>();
    internal::SetVirtualWaveOutClock(clock);
    internal::SetVirtualWaveOutCapture(capture);
    CWaveOutQueue queue;
    std::unique_ptr<CWaveOutDevice> device;
    ASSERT_EQ(OpenWaveOut(0, kMilliFormat, queue, device), WaveOutResult::Ok);
    Buffer a(10, 9);
    ASSERT_EQ(device->Write(&a.header), WaveOutResult::Ok);
    clock->AdvanceMs(10);
    EXPECT_EQ(capture->Bytes(), a.bytes);
    EXPECT_EQ(queue.Size(), 2u);  // open, done
    EXPECT_EQ(OpenWaveOut(GetWaveOutDeviceCount(), kMilliFormat, queue, device), WaveOutResult::BadDeviceId);
    EXPECT_EQ(device, nullptr);
}

TEST_F(WaveOutDeviceList, TheMapperOpensADeviceEvenWithoutASoundCard)
{
    CWaveOutQueue queue;
    std::unique_ptr<CWaveOutDevice> device;
    ASSERT_EQ(OpenWaveOut(kWaveMapper, {1, 22050, 16}, queue, device), WaveOutResult::Ok);
    WaveOutMessage message;
    ASSERT_TRUE(queue.WaitFor(message, 0ms));
    EXPECT_EQ(message.message, kWaveOutOpen);
    EXPECT_EQ(device->Close(), WaveOutResult::Ok);
}

TEST_F(WaveOutDeviceList, TestDevicesFailToOpenOrToWrite)
{
    internal::SetTestWaveOutDevices(true);
    const uint32_t failingOpen = IdOf(internal::kFailingOpenWaveOutName);
    const uint32_t failingWrite = IdOf(internal::kFailingWriteWaveOutName);
    ASSERT_LT(failingOpen, GetWaveOutDeviceCount());
    ASSERT_LT(failingWrite, GetWaveOutDeviceCount());

    CWaveOutQueue queue;
    std::unique_ptr<CWaveOutDevice> device;
    EXPECT_EQ(OpenWaveOut(failingOpen, kMilliFormat, queue, device), WaveOutResult::DeviceError);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(queue.Size(), 0u);  // a failed open posts nothing

    ASSERT_EQ(OpenWaveOut(failingWrite, kMilliFormat, queue, device), WaveOutResult::Ok);
    Buffer a(10, 1);
    EXPECT_EQ(device->Write(&a.header), WaveOutResult::DeviceError);
    EXPECT_EQ(a.header.flags, 0u);
    EXPECT_EQ(device->Reset(), WaveOutResult::Ok);
    EXPECT_EQ(device->Close(), WaveOutResult::Ok);
    WaveOutMessage message;
    ASSERT_TRUE(queue.WaitFor(message, 0ms));
    EXPECT_EQ(message.message, kWaveOutOpen);
    ASSERT_TRUE(queue.WaitFor(message, 0ms));
    EXPECT_EQ(message.message, kWaveOutClose);
}

// ALSA's "null" PCM swallows sound at once: the backend's calls run, but no
// timing can be checked on it.
TEST(AlsaWaveOut, TheNullPcmRunsOpenWritePauseResetAndClose)
{
    ZT::test::CTestWatchdog watchdog{20s, "ALSA null test"};
    CWaveOutQueue queue;
    std::unique_ptr<CWaveOutDevice> device;
    const WaveOutFormat format{1, 22050, 16};
    if (internal::OpenAlsaWaveOut("null", format, queue, device) != WaveOutResult::Ok)
        GTEST_SKIP() << "ALSA's \"null\" PCM does not open here (no alsa-lib configuration)";
    WaveOutMessage message;
    ASSERT_TRUE(queue.WaitFor(message, 0ms));
    EXPECT_EQ(message.message, kWaveOutOpen);

    std::vector<unsigned char> bytes(2205 * 2, 0);
    WaveOutHeader a{bytes.data(), static_cast<uint32_t>(bytes.size())};
    WaveOutHeader b = a;
    ASSERT_EQ(device->Write(&a), WaveOutResult::Ok);
    ASSERT_EQ(device->Write(&b), WaveOutResult::Ok);
    for (WaveOutHeader* expected : {&a, &b}) {
        ASSERT_TRUE(queue.WaitFor(message, 5s));
        EXPECT_EQ(message.message, kWaveOutDone);
        EXPECT_EQ(message.header, expected);
    }
    uint64_t position = 0;
    ASSERT_EQ(device->GetPosition(position), WaveOutResult::Ok);
    EXPECT_EQ(position, 2 * bytes.size());

    ASSERT_EQ(device->Pause(), WaveOutResult::Ok);
    ASSERT_EQ(device->Write(&a), WaveOutResult::Ok);
    EXPECT_FALSE(queue.WaitFor(message, 50ms));  // paused: nothing plays
    ASSERT_EQ(device->GetPosition(position), WaveOutResult::Ok);
    EXPECT_EQ(position, 2 * bytes.size());
    EXPECT_EQ(device->Close(), WaveOutResult::StillPlaying);
    ASSERT_EQ(device->Reset(), WaveOutResult::Ok);
    ASSERT_TRUE(queue.WaitFor(message, 0ms));
    EXPECT_EQ(message.message, kWaveOutDone);
    EXPECT_EQ(message.header, &a);
    ASSERT_EQ(device->GetPosition(position), WaveOutResult::Ok);
    EXPECT_EQ(position, 0u);

    ASSERT_EQ(device->Restart(), WaveOutResult::Ok);
    ASSERT_EQ(device->Write(&b), WaveOutResult::Ok);
    ASSERT_TRUE(queue.WaitFor(message, 5s));
    EXPECT_EQ(message.header, &b);
    ASSERT_EQ(device->Close(), WaveOutResult::Ok);
    ASSERT_TRUE(queue.WaitFor(message, 0ms));
    EXPECT_EQ(message.message, kWaveOutClose);
}

// Real pacing where a sound card answers to "default".
TEST(AlsaWaveOut, DefaultPlaysAtAboutRealTime)
{
    ZT::test::CTestWatchdog watchdog{20s, "ALSA default test"};
    CWaveOutQueue queue;
    std::unique_ptr<CWaveOutDevice> device;
    const WaveOutFormat format{1, 22050, 16};
    if (internal::OpenAlsaWaveOut("default", format, queue, device) != WaveOutResult::Ok)
        GTEST_SKIP() << "ALSA \"default\" does not open here (no sound card or sound server): pacing not checked";
    WaveOutMessage message;
    ASSERT_TRUE(queue.WaitFor(message, 0ms));
    std::vector<unsigned char> silence(22050 * 2, 0);  // 1 s
    WaveOutHeader header{silence.data(), static_cast<uint32_t>(silence.size())};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(device->Write(&header), WaveOutResult::Ok);
    std::this_thread::sleep_for(500ms);
    uint64_t position = 0;
    ASSERT_EQ(device->GetPosition(position), WaveOutResult::Ok);
    EXPECT_GT(position, 22050u * 2 / 10);
    EXPECT_LT(position, 22050u * 2 * 9 / 10);
    ASSERT_TRUE(queue.WaitFor(message, 5s));
    EXPECT_EQ(message.header, &header);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GT(took, 800ms);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(device->Close(), WaveOutResult::Ok);
}

}  // namespace

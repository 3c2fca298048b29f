// Inside the wave-out layer: the backends by name, the virtual device's time
// source and byte capture, and the failing devices tests reach by id. Not
// for the library's own callers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ZTPlatformWaveOut.h"

namespace ZT::platform::internal {

// What a clock tells the devices it paces when its time jumps.
class CWaveOutClockListener {
public:
    virtual ~CWaveOutClockListener() = default;
    virtual void OnClockAdvanced() = 0;
};

// The virtual device's time source, in nanoseconds.
class CWaveOutClock {
public:
    virtual ~CWaveOutClock() = default;
    virtual int64_t NowNs() = 0;
    // A manual clock drives its listeners itself; a real one leaves the
    // device to sleep until its next buffer ends.
    virtual bool IsManual() const { return false; }
    virtual void Attach(CWaveOutClockListener*) {}
    virtual void Detach(CWaveOutClockListener*) {}
};

// std::chrono::steady_clock.
std::shared_ptr<CWaveOutClock> MakeSteadyWaveOutClock();

// Time that moves only when told. Each Advance brings every attached device
// up to the new time before it returns: the buffers that have played by then
// are already posted. Threads: any.
class CManualWaveOutClock : public CWaveOutClock {
public:
    int64_t NowNs() override { return m_nowNs.load(); }
    bool IsManual() const override { return true; }
    void Attach(CWaveOutClockListener* listener) override;
    void Detach(CWaveOutClockListener* listener) override;
    void AdvanceNs(int64_t ns);
    void AdvanceMs(int64_t ms) { AdvanceNs(ms * 1000000); }

private:
    std::atomic<int64_t> m_nowNs{0};
    std::mutex m_mutex;  // held while listeners are told: Detach waits for that
    std::set<CWaveOutClockListener*> m_listeners;
};

// The bytes a virtual device played, in the order it played them. Threads: any.
class CWaveOutCapture {
public:
    void Append(const unsigned char* data, size_t count);
    std::vector<unsigned char> Bytes() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<unsigned char> m_bytes;
};

// A virtual device on the given clock (null: steady), capturing into
// `capture` when one is given.
WaveOutResult OpenVirtualWaveOut(const WaveOutFormat& format, CWaveOutQueue& queue,
                                 std::shared_ptr<CWaveOutClock> clock, std::shared_ptr<CWaveOutCapture> capture,
                                 std::unique_ptr<CWaveOutDevice>& device);
// The clock and capture that virtual devices opened by id from now on get
// (null: steady clock, no capture).
void SetVirtualWaveOutClock(std::shared_ptr<CWaveOutClock> clock);
void SetVirtualWaveOutCapture(std::shared_ptr<CWaveOutCapture> capture);

// An ALSA playback PCM by name ("default", "null", "hw:0,0", ...). The open
// does not wait for a busy device: it fails with DeviceError.
WaveOutResult OpenAlsaWaveOut(const std::string& pcmName, const WaveOutFormat& format, CWaveOutQueue& queue,
                              std::unique_ptr<CWaveOutDevice>& device);
// The ALSA playback PCMs the configuration names.
std::vector<std::string> ListAlsaPlaybackPcms();

// Test devices listed after the others while switched on: one whose open
// always fails, one that opens but refuses every write.
inline constexpr wchar_t kFailingOpenWaveOutName[] = L"Failing Open Output";
inline constexpr wchar_t kFailingWriteWaveOutName[] = L"Failing Write Output";
void SetTestWaveOutDevices(bool listed);

}  // namespace ZT::platform::internal

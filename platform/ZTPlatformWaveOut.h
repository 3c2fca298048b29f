// Wave-out playback: one device interface over ALSA, a clock-paced virtual
// device (always present, so playback runs headless) and, for tests, devices
// that fail. A device plays the headers written to it in order and reports
// back only by posting messages to the queue it was opened with; it never
// calls its owner, so the owner may hold its own lock around any device call
// except Reset, whose returns it must be free to take in.
//
// What every device keeps to:
// - a header comes back (kWaveOutDone, in write order) only once its last
//   byte has been played;
// - Reset returns every queued header at once, in order, and the position
//   becomes 0; a paused device stays paused across a reset;
// - Pause freezes playback and position; Restart resumes (nothing when not
//   paused);
// - the position never passes the bytes written since open or the last reset;
// - Close is refused while headers are queued, and posts kWaveOutClose.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace ZT::platform {

// The PCM format a device plays: interleaved frames, 8-bit samples unsigned,
// wider ones signed little-endian.
struct WaveOutFormat {
    uint16_t channels = 1;
    uint32_t samplesPerSec = 22050;
    uint16_t bitsPerSample = 16;
};

// 1 or 2 channels, 8, 16, 24 or 32 bits, a rate of 1 to 384,000 Hz.
bool IsPlayableFormat(const WaveOutFormat& format);
inline uint32_t FrameBytes(const WaveOutFormat& format)
{
    return static_cast<uint32_t>(format.channels) * (format.bitsPerSample / 8u);
}

// Header flags.
inline constexpr uint32_t kWaveHeaderDone = 0x1;
inline constexpr uint32_t kWaveHeaderInQueue = 0x10;

// One buffer handed to a device. Owned by the caller, who must leave it and
// its data alone from Write until it comes back.
struct WaveOutHeader {
    unsigned char* data = nullptr;
    uint32_t length = 0;  // bytes, a whole number of frames
    uint32_t flags = 0;
    uintptr_t user = 0;
};

// Messages a device posts (the values the player's thread knows).
inline constexpr uint32_t kWaveOutOpen = 0x3BB;
inline constexpr uint32_t kWaveOutClose = 0x3BC;
inline constexpr uint32_t kWaveOutDone = 0x3BD;  // header: the buffer played
// Posted by the device's owner itself when opening failed.
inline constexpr uint32_t kWaveOutOpenFailed = 0x409;

struct WaveOutMessage {
    uint32_t message = 0;
    WaveOutHeader* header = nullptr;
};

// The queue a device posts to. It must exist before the device is opened and
// outlive it, so that nothing posted is lost. Threads: any.
class CWaveOutQueue {
public:
    // False only when memory runs out (the message is lost).
    bool Post(uint32_t message, WaveOutHeader* header = nullptr) noexcept;
    // Blocks until a message is there and takes it.
    WaveOutMessage Wait();
    // Takes a message, waiting at most `timeout`; false when none came.
    bool WaitFor(WaveOutMessage& out, std::chrono::milliseconds timeout);
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<WaveOutMessage> m_messages;
};

enum class WaveOutResult : int {
    Ok = 0,
    BadDeviceId,   // no device with that id or name
    BadFormat,     // the device cannot play the format
    DeviceError,   // the device failed (busy, gone, refused the data)
    BadHeader,     // null data, a length not of whole frames, already queued
    StillPlaying,  // Close with headers queued
    Closed,        // the device was closed
    NoMemory,
};

// A device may be called from any thread.
class CWaveOutDevice {
public:
    virtual ~CWaveOutDevice() = default;
    // Queues the header behind the others; playback starts unless paused.
    virtual WaveOutResult Write(WaveOutHeader* header) = 0;
    virtual WaveOutResult Pause() = 0;
    virtual WaveOutResult Restart() = 0;
    // Returns every queued header (posted, in order); position 0.
    virtual WaveOutResult Reset() = 0;
    // Bytes played since open or the last reset.
    virtual WaveOutResult GetPosition(uint64_t& bytes) = 0;
    // StillPlaying while headers are queued; else posts kWaveOutClose and
    // every later call gives Closed. Destroying a device that was not closed
    // stops it and posts nothing.
    virtual WaveOutResult Close() = 0;
};

// The wave mapper: ALSA "default" when it opens, else the virtual device.
inline constexpr uint32_t kWaveMapper = 0xFFFFFFFF;
// The virtual device's name; it is always device 0.
inline constexpr wchar_t kVirtualWaveOutName[] = L"Virtual Output";

// Devices 0 .. count - 1: the virtual device, then the ALSA playback PCMs by
// name ("null", "default", ...), then any test devices switched on.
uint32_t GetWaveOutDeviceCount();
// False for an id past the count.
bool GetWaveOutDeviceName(uint32_t id, std::wstring& name);
// Opens a device for the format; the device posts kWaveOutOpen to the queue
// once open. On failure `device` is left empty and nothing is posted.
WaveOutResult OpenWaveOut(uint32_t id, const WaveOutFormat& format, CWaveOutQueue& queue,
                          std::unique_ptr<CWaveOutDevice>& device);

}  // namespace ZT::platform

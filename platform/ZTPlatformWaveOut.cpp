// The device list, the message queue, the virtual device and the failing
// test devices. The ALSA backend is in ZTPlatformWaveOutAlsa.cpp.
#include "ZTPlatformWaveOut.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>

#include "ZTPlatformWaveOutInternal.h"

namespace ZT::platform {

bool IsPlayableFormat(const WaveOutFormat& format)
{
    const uint16_t bits = format.bitsPerSample;
    return (format.channels == 1 || format.channels == 2) && format.samplesPerSec >= 1 && format.samplesPerSec <= 384000
           && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// ---- Queue ----------------------------------------------------------------

bool CWaveOutQueue::Post(uint32_t message, WaveOutHeader* header) noexcept
{
    try {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back({message, header});
    } catch (...) {
        return false;
    }
    m_ready.notify_one();
    return true;
}

WaveOutMessage CWaveOutQueue::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ready.wait(lock, [this] { return !m_messages.empty(); });
    const WaveOutMessage front = m_messages.front();
    m_messages.pop_front();
    return front;
}

bool CWaveOutQueue::WaitFor(WaveOutMessage& out, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_ready.wait_for(lock, timeout, [this] { return !m_messages.empty(); })) return false;
    out = m_messages.front();
    m_messages.pop_front();
    return true;
}

size_t CWaveOutQueue::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.size();
}

namespace internal {

// ---- Clocks and capture ----------------------------------------------------

namespace {

class CSteadyWaveOutClock final : public CWaveOutClock {
public:
    int64_t NowNs() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

std::shared_ptr<CWaveOutClock> MakeSteadyWaveOutClock() { return std::make_shared<CSteadyWaveOutClock>(); }

void CManualWaveOutClock::Attach(CWaveOutClockListener* listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.insert(listener);
}

void CManualWaveOutClock::Detach(CWaveOutClockListener* listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.erase(listener);
}

void CManualWaveOutClock::AdvanceNs(int64_t ns)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nowNs.fetch_add(ns > 0 ? ns : 0);
    for (CWaveOutClockListener* listener : m_listeners) listener->OnClockAdvanced();
}

void CWaveOutCapture::Append(const unsigned char* data, size_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytes.insert(m_bytes.end(), data, data + count);
}

std::vector<unsigned char> CWaveOutCapture::Bytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

void CWaveOutCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bytes.clear();
}

namespace {

// ---- Virtual device ----------------------------------------------------------

// Played bytes = min(written, rate x unpaused time since the data began),
// the clock standing still while the device starves.
class CVirtualWaveOut final : public CWaveOutDevice, public CWaveOutClockListener {
public:
    CVirtualWaveOut(const WaveOutFormat& format, CWaveOutQueue& queue, std::shared_ptr<CWaveOutClock> clock,
                    std::shared_ptr<CWaveOutCapture> capture)
        : m_format(format),
          m_frameBytes(FrameBytes(format)),
          m_queue(queue),
          m_clock(std::move(clock)),
          m_capture(std::move(capture))
    {
        m_anchorNs = m_clock->NowNs();
    }

    // Separate from the constructor: a worker or a clock may call in only
    // once the object is whole.
    bool Start()
    {
        if (m_clock->IsManual()) {
            m_clock->Attach(this);
            m_attached = true;
            return true;
        }
        try {
            m_worker = std::thread([this] { Run(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    ~CVirtualWaveOut() override { Stop(); }

    WaveOutResult Write(WaveOutHeader* header) override
    {
        if (!header || (header->length != 0 && !header->data) || header->length % m_frameBytes != 0
            || (header->flags & kWaveHeaderInQueue))
            return WaveOutResult::BadHeader;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return WaveOutResult::Closed;
            const int64_t now = m_clock->NowNs();
            Update(now);
            if (m_played == m_written) {  // starved or empty: the new data begins now
                m_anchorPlayed = m_played;
                m_anchorNs = now;
            }
            try {
                m_entries.push_back({header, m_written, m_written + header->length});
            } catch (...) {
                return WaveOutResult::NoMemory;
            }
            header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
            m_written += header->length;
            PostPlayed();
        }
        m_wake.notify_one();
        return WaveOutResult::Ok;
    }

    WaveOutResult Pause() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return WaveOutResult::Closed;
        Update(m_clock->NowNs());
        m_paused = true;
        return WaveOutResult::Ok;
    }

    WaveOutResult Restart() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return WaveOutResult::Closed;
            if (!m_paused) return WaveOutResult::Ok;
            m_paused = false;
            m_anchorPlayed = m_played;
            m_anchorNs = m_clock->NowNs();
        }
        m_wake.notify_one();
        return WaveOutResult::Ok;
    }

    WaveOutResult Reset() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return WaveOutResult::Closed;
            const int64_t now = m_clock->NowNs();
            Update(now);
            for (const Entry& entry : m_entries) ReturnHeader(entry.header);
            m_entries.clear();
            m_written = m_played = m_anchorPlayed = 0;
            m_anchorNs = now;
        }
        m_wake.notify_one();
        return WaveOutResult::Ok;
    }

    WaveOutResult GetPosition(uint64_t& bytes) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return WaveOutResult::Closed;
        Update(m_clock->NowNs());
        bytes = m_played;
        return WaveOutResult::Ok;
    }

    WaveOutResult Close() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return WaveOutResult::Closed;
            Update(m_clock->NowNs());
            if (!m_entries.empty()) return WaveOutResult::StillPlaying;
            m_closed = true;
        }
        Stop();
        m_queue.Post(kWaveOutClose);
        return WaveOutResult::Ok;
    }

    void OnClockAdvanced() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_closed) Update(m_clock->NowNs());
    }

private:
    struct Entry {
        WaveOutHeader* header;
        uint64_t start, end;  // bytes since the last reset
    };

    void Stop()
    {
        if (m_attached) {
            m_clock->Detach(this);
            m_attached = false;
        }
        if (m_worker.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_stop = true;
            }
            m_wake.notify_one();
            m_worker.join();
        }
    }

    // Brings the played count up to `now`, captures what played and
    // returns the headers that have played whole. Under m_mutex.
    void Update(int64_t now)
    {
        if (!m_paused && m_played < m_written) {
            const int64_t elapsed = now > m_anchorNs ? now - m_anchorNs : 0;
            const unsigned __int128 frames = static_cast<unsigned __int128>(elapsed) * m_format.samplesPerSec
                                             / 1000000000u;
            const unsigned __int128 target = m_anchorPlayed + frames * m_frameBytes;
            const uint64_t played = target < m_written ? static_cast<uint64_t>(target) : m_written;
            Capture(m_played, played);
            m_played = played;
            if (m_played == m_written) {  // starving: time stops counting
                m_anchorPlayed = m_played;
                m_anchorNs = now;
            }
        }
        PostPlayed();
    }

    void Capture(uint64_t from, uint64_t to)
    {
        if (!m_capture || from >= to) return;
        for (const Entry& entry : m_entries) {
            const uint64_t a = std::max(from, entry.start), b = std::min(to, entry.end);
            if (a < b) m_capture->Append(entry.header->data + (a - entry.start), static_cast<size_t>(b - a));
        }
    }

    void PostPlayed()
    {
        while (!m_entries.empty() && m_entries.front().end <= m_played) {
            ReturnHeader(m_entries.front().header);
            m_entries.pop_front();
        }
    }

    void ReturnHeader(WaveOutHeader* header)
    {
        header->flags = (header->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
        m_queue.Post(kWaveOutDone, header);
    }

    // Sleeps until the front header ends on the steady clock, or until a
    // call changes what plays.
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            Update(m_clock->NowNs());
            if (m_paused || m_entries.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const uint64_t bytesLeft = m_entries.front().end - m_anchorPlayed;
            const uint64_t framesLeft = (bytesLeft + m_frameBytes - 1) / m_frameBytes;
            const unsigned __int128 ns = (static_cast<unsigned __int128>(framesLeft) * 1000000000u
                                          + m_format.samplesPerSec - 1)
                                         / m_format.samplesPerSec;
            const int64_t deadline = m_anchorNs + static_cast<int64_t>(std::min<unsigned __int128>(ns, INT64_MAX / 4));
            m_wake.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
        }
    }

    const WaveOutFormat m_format;
    const uint32_t m_frameBytes;
    CWaveOutQueue& m_queue;
    std::shared_ptr<CWaveOutClock> m_clock;
    std::shared_ptr<CWaveOutCapture> m_capture;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_entries;
    uint64_t m_written = 0, m_played = 0;
    uint64_t m_anchorPlayed = 0;  // played count at m_anchorNs
    int64_t m_anchorNs = 0;
    bool m_paused = false, m_closed = false, m_stop = false;
    bool m_attached = false;
    std::thread m_worker;
};

// ---- Failing devices ---------------------------------------------------------

// Opens, refuses every write, and otherwise behaves as an idle device.
class CFailingWriteWaveOut final : public CWaveOutDevice {
public:
    explicit CFailingWriteWaveOut(CWaveOutQueue& queue) : m_queue(queue) {}
    WaveOutResult Write(WaveOutHeader*) override
    {
        return m_closed ? WaveOutResult::Closed : WaveOutResult::DeviceError;
    }
    WaveOutResult Pause() override { return Idle(); }
    WaveOutResult Restart() override { return Idle(); }
    WaveOutResult Reset() override { return Idle(); }
    WaveOutResult GetPosition(uint64_t& bytes) override
    {
        bytes = 0;
        return Idle();
    }
    WaveOutResult Close() override
    {
        if (m_closed.exchange(true)) return WaveOutResult::Closed;
        m_queue.Post(kWaveOutClose);
        return WaveOutResult::Ok;
    }

private:
    WaveOutResult Idle() const { return m_closed ? WaveOutResult::Closed : WaveOutResult::Ok; }
    CWaveOutQueue& m_queue;
    std::atomic<bool> m_closed{false};
};

// ---- Device list -------------------------------------------------------------

enum class DeviceKind { Virtual, Alsa, FailingOpen, FailingWrite };

struct DeviceEntry {
    std::wstring name;
    DeviceKind kind;
    std::string pcm;
};

std::mutex g_listMutex;
bool g_testDevices = false;
std::shared_ptr<CWaveOutClock> g_virtualClock;
std::shared_ptr<CWaveOutCapture> g_virtualCapture;

std::wstring Widen(const std::string& text)
{
    std::wstring wide;
    for (unsigned char c : text) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

const std::vector<std::string>& AlsaPcms()
{
    // The configuration is read once: ids must stay what SelectDevice saw.
    static const std::vector<std::string> pcms = ListAlsaPlaybackPcms();
    return pcms;
}

std::vector<DeviceEntry> Devices()
{
    std::vector<DeviceEntry> devices;
    devices.push_back({kVirtualWaveOutName, DeviceKind::Virtual, {}});
    for (const std::string& pcm : AlsaPcms()) devices.push_back({Widen(pcm), DeviceKind::Alsa, pcm});
    std::lock_guard<std::mutex> lock(g_listMutex);
    if (g_testDevices) {
        devices.push_back({kFailingOpenWaveOutName, DeviceKind::FailingOpen, {}});
        devices.push_back({kFailingWriteWaveOutName, DeviceKind::FailingWrite, {}});
    }
    return devices;
}

WaveOutResult OpenListedVirtual(const WaveOutFormat& format, CWaveOutQueue& queue,
                                std::unique_ptr<CWaveOutDevice>& device)
{
    std::shared_ptr<CWaveOutClock> clock;
    std::shared_ptr<CWaveOutCapture> capture;
    {
        std::lock_guard<std::mutex> lock(g_listMutex);
        clock = g_virtualClock;
        capture = g_virtualCapture;
    }
    return OpenVirtualWaveOut(format, queue, std::move(clock), std::move(capture), device);
}

}  // namespace

WaveOutResult OpenVirtualWaveOut(const WaveOutFormat& format, CWaveOutQueue& queue,
                                 std::shared_ptr<CWaveOutClock> clock, std::shared_ptr<CWaveOutCapture> capture,
                                 std::unique_ptr<CWaveOutDevice>& device)
{
    device.reset();
    if (!IsPlayableFormat(format)) return WaveOutResult::BadFormat;
    try {
        if (!clock) clock = MakeSteadyWaveOutClock();
        auto opened = std::make_unique<CVirtualWaveOut>(format, queue, std::move(clock), std::move(capture));
        if (!opened->Start()) return WaveOutResult::NoMemory;
        device = std::move(opened);
    } catch (...) {
        return WaveOutResult::NoMemory;
    }
    queue.Post(kWaveOutOpen);
    return WaveOutResult::Ok;
}

void SetVirtualWaveOutClock(std::shared_ptr<CWaveOutClock> clock)
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    g_virtualClock = std::move(clock);
}

void SetVirtualWaveOutCapture(std::shared_ptr<CWaveOutCapture> capture)
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    g_virtualCapture = std::move(capture);
}

void SetTestWaveOutDevices(bool listed)
{
    std::lock_guard<std::mutex> lock(g_listMutex);
    g_testDevices = listed;
}

}  // namespace internal

uint32_t GetWaveOutDeviceCount()
{
    try {
        return static_cast<uint32_t>(internal::Devices().size());
    } catch (...) {
        return 0;
    }
}

bool GetWaveOutDeviceName(uint32_t id, std::wstring& name)
{
    try {
        const auto devices = internal::Devices();
        if (id >= devices.size()) return false;
        name = devices[id].name;
        return true;
    } catch (...) {
        return false;
    }
}

WaveOutResult OpenWaveOut(uint32_t id, const WaveOutFormat& format, CWaveOutQueue& queue,
                          std::unique_ptr<CWaveOutDevice>& device)
{
    using internal::DeviceKind;
    device.reset();
    if (!IsPlayableFormat(format)) return WaveOutResult::BadFormat;
    if (id == kWaveMapper) {
        if (internal::OpenAlsaWaveOut("default", format, queue, device) == WaveOutResult::Ok) return WaveOutResult::Ok;
        return internal::OpenListedVirtual(format, queue, device);
    }
    std::vector<internal::DeviceEntry> devices;
    try {
        devices = internal::Devices();
    } catch (...) {
        return WaveOutResult::NoMemory;
    }
    if (id >= devices.size()) return WaveOutResult::BadDeviceId;
    const internal::DeviceEntry& entry = devices[id];
    switch (entry.kind) {
    case DeviceKind::Virtual:
        return internal::OpenListedVirtual(format, queue, device);
    case DeviceKind::Alsa:
        return internal::OpenAlsaWaveOut(entry.pcm, format, queue, device);
    case DeviceKind::FailingOpen:
        return WaveOutResult::DeviceError;
    case DeviceKind::FailingWrite:
        try {
            device = std::make_unique<internal::CFailingWriteWaveOut>(queue);
        } catch (...) {
            return WaveOutResult::NoMemory;
        }
        queue.Post(kWaveOutOpen);
        return WaveOutResult::Ok;
    }
    return WaveOutResult::BadDeviceId;
}

}  // namespace ZT::platform

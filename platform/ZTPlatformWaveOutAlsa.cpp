// The ALSA backend: one writer thread per open PCM feeds the queued headers
// to the PCM without blocking and returns each header once the PCM's delay
// says its last frame has left the speaker. Every PCM call is made under the
// device's lock, so the PCM is never used by two threads at once.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <thread>

#include "ZTPlatformWaveOut.h"
#include "ZTPlatformWaveOutInternal.h"

namespace ZT::platform::internal {

namespace {

// The library reports by codes alone; alsa-lib would print every failed
// open (a headless machine has no "default") to stderr.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(SilentAlsaErrors); });
}

bool AlsaFormat(const WaveOutFormat& format, snd_pcm_format_t& out)
{
    switch (format.bitsPerSample) {
    case 8:
        out = SND_PCM_FORMAT_U8;
        return true;
    case 16:
        out = SND_PCM_FORMAT_S16_LE;
        return true;
    case 24:
        out = SND_PCM_FORMAT_S24_3LE;
        return true;
    case 32:
        out = SND_PCM_FORMAT_S32_LE;
        return true;
    default:
        return false;
    }
}

// How much sound the PCM holds ahead of the speaker.
constexpr unsigned kLatencyUs = 100000;
// How often the writer looks at the PCM when nothing wakes it.
constexpr std::chrono::milliseconds kWriterTick{10};

class CAlsaWaveOut final : public CWaveOutDevice {
public:
    CAlsaWaveOut(snd_pcm_t* pcm, const WaveOutFormat& format, CWaveOutQueue& queue)
        : m_pcm(pcm), m_frameBytes(FrameBytes(format)), m_queue(queue)
    {
        (void)format;
    }

    bool Start()
    {
        try {
            m_worker = std::thread([this] { Run(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    ~CAlsaWaveOut() override
    {
        StopWorker();
        if (m_pcm) snd_pcm_close(m_pcm);
    }

    WaveOutResult Write(WaveOutHeader* header) override
    {
        if (!header || (header->length != 0 && !header->data) || header->length % m_frameBytes != 0
            || (header->flags & kWaveHeaderInQueue))
            return WaveOutResult::BadHeader;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return WaveOutResult::Closed;
            try {
                m_entries.push_back({header, m_queuedEnd, m_queuedEnd + header->length});
            } catch (...) {
                return WaveOutResult::NoMemory;
            }
            header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
            m_queuedEnd += header->length;
        }
        m_wake.notify_one();
        return WaveOutResult::Ok;
    }

    // Drops what the PCM holds and rewrites it on restart from the played
    // position, which works on every PCM, pausable or not.
    WaveOutResult Pause() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return WaveOutResult::Closed;
        if (m_paused) return WaveOutResult::Ok;
        UpdatePlayed();
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
        m_sent = m_played;
        m_pcmBase = m_played;
        m_pcmFrames = 0;
        m_paused = true;
        PostPlayed();
        return WaveOutResult::Ok;
    }

    WaveOutResult Restart() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return WaveOutResult::Closed;
            m_paused = false;
        }
        m_wake.notify_one();
        return WaveOutResult::Ok;
    }

    WaveOutResult Reset() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return WaveOutResult::Closed;
            snd_pcm_drop(m_pcm);
            snd_pcm_prepare(m_pcm);
            for (const Entry& entry : m_entries) ReturnHeader(entry.header);
            m_entries.clear();
            m_queuedEnd = m_sent = m_played = m_pcmBase = 0;
            m_pcmFrames = 0;
        }
        m_wake.notify_one();
        return WaveOutResult::Ok;
    }

    WaveOutResult GetPosition(uint64_t& bytes) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return WaveOutResult::Closed;
        if (!m_paused) UpdatePlayed();
        bytes = m_played;
        return WaveOutResult::Ok;
    }

    WaveOutResult Close() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed) return WaveOutResult::Closed;
            if (!m_entries.empty()) return WaveOutResult::StillPlaying;
            m_closed = true;
        }
        StopWorker();
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
        m_queue.Post(kWaveOutClose);
        return WaveOutResult::Ok;
    }

private:
    struct Entry {
        WaveOutHeader* header;
        uint64_t start, end;  // bytes since the last reset
    };

    void StopWorker()
    {
        if (!m_worker.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_worker.join();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (!m_paused) {
                WriteQueued();
                UpdatePlayed();
                PostPlayed();
            }
            m_wake.wait_for(lock, kWriterTick);
        }
    }

    // Hands the PCM as much of the queued data as it takes now. Under m_mutex.
    void WriteQueued()
    {
        int recoveries = 0;
        while (m_sent < m_queuedEnd) {
            const Entry* entry = nullptr;
            for (const Entry& e : m_entries)
                if (e.end > m_sent) {
                    entry = &e;
                    break;
                }
            if (!entry) break;
            const snd_pcm_uframes_t frames = (entry->end - m_sent) / m_frameBytes;
            const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, entry->header->data + (m_sent - entry->start), frames);
            if (n == -EAGAIN || n == 0) break;
            if (n < 0) {
                if (++recoveries <= 2 && snd_pcm_recover(m_pcm, static_cast<int>(n), 1) == 0) {
                    // An underrun: what the PCM held has played out.
                    m_pcmBase = m_sent;
                    m_pcmFrames = 0;
                    m_played = std::max(m_played, m_sent);
                    continue;
                }
                Fail();
                return;
            }
            m_sent += static_cast<uint64_t>(n) * m_frameBytes;
            m_pcmFrames += static_cast<uint64_t>(n);
        }
        // Less than a buffer's worth never reaches the start threshold.
        if (m_pcmFrames > 0 && m_sent == m_queuedEnd && snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED)
            snd_pcm_start(m_pcm);
    }

    // played = written - delay, never backwards, never past what was sent.
    void UpdatePlayed()
    {
        snd_pcm_sframes_t delay = 0;
        const int err = snd_pcm_delay(m_pcm, &delay);
        uint64_t played;
        if (err == 0) {
            const uint64_t pending = delay > 0 ? static_cast<uint64_t>(delay) : 0;
            played = m_pcmBase + (m_pcmFrames > pending ? m_pcmFrames - pending : 0) * m_frameBytes;
        } else if (err == -EPIPE) {
            played = m_sent;
            if (snd_pcm_recover(m_pcm, err, 1) == 0) {
                m_pcmBase = m_sent;
                m_pcmFrames = 0;
            }
        } else {
            return;
        }
        m_played = std::min(std::max(m_played, played), m_sent);
    }

    // The PCM is gone: the queued data counts as played, so that every
    // header comes back and no owner waits for it forever.
    void Fail()
    {
        m_sent = m_played = m_pcmBase = m_queuedEnd;
        m_pcmFrames = 0;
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

    snd_pcm_t* m_pcm;
    const uint32_t m_frameBytes;
    CWaveOutQueue& m_queue;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_entries;
    uint64_t m_queuedEnd = 0;  // bytes written to this device since the last reset
    uint64_t m_sent = 0;       // of them, bytes handed to the PCM
    uint64_t m_played = 0;
    uint64_t m_pcmBase = 0;    // the byte at which the PCM was last prepared
    uint64_t m_pcmFrames = 0;  // frames handed to the PCM since then
    bool m_paused = false, m_closed = false, m_stop = false;
    std::thread m_worker;
};

}  // namespace

WaveOutResult OpenAlsaWaveOut(const std::string& pcmName, const WaveOutFormat& format, CWaveOutQueue& queue,
                              std::unique_ptr<CWaveOutDevice>& device)
{
    device.reset();
    snd_pcm_format_t alsaFormat;
    if (!IsPlayableFormat(format) || !AlsaFormat(format, alsaFormat)) return WaveOutResult::BadFormat;
    SilenceAlsa();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return WaveOutResult::DeviceError;
    if (snd_pcm_set_params(pcm, alsaFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels, format.samplesPerSec, 1,
                           kLatencyUs)
        < 0) {
        snd_pcm_close(pcm);
        return WaveOutResult::BadFormat;
    }
    std::unique_ptr<CAlsaWaveOut> opened;
    try {
        opened = std::make_unique<CAlsaWaveOut>(pcm, format, queue);
    } catch (...) {
        snd_pcm_close(pcm);
        return WaveOutResult::NoMemory;
    }
    if (!opened->Start()) return WaveOutResult::NoMemory;
    device = std::move(opened);
    queue.Post(kWaveOutOpen);
    return WaveOutResult::Ok;
}

std::vector<std::string> ListAlsaPlaybackPcms()
{
    SilenceAlsa();
    std::vector<std::string> names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) return names;
    try {
        for (void** hint = hints; *hint; ++hint) {
            char* name = snd_device_name_get_hint(*hint, "NAME");
            char* io = snd_device_name_get_hint(*hint, "IOID");
            // No IOID: both directions.
            if (name && (!io || std::string(io) == "Output")
                && std::find(names.begin(), names.end(), name) == names.end())
                names.emplace_back(name);
            free(name);
            free(io);
        }
    } catch (...) {
        names.clear();
    }
    snd_device_name_free_hint(hints);
    return names;
}

}  // namespace ZT::platform::internal

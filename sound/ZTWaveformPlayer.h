// CWaveformPlayer: the work behind a sound view. It owns one wave-out
// device, a ring of buffers mixed just in time from its own copies of a
// manager's maps and written to the device, a play range and a mix cursor
// in timeline frames, and a play state.
//
// Threads:
// - the host's thread calls every operation below;
// - one callback thread per open device takes the buffers the device hands
//   back and refills them (SoundStreamDone is called there);
// - a short-lived drain thread tells the sink, once per drain, that the
//   range has played out (SoundViewStop).
// One lock serialises the ring, the state, the range and the cursor; it is
// taken once per operation and never held across a device reset, so the
// callback thread can take the returned buffers in. The sink is read and
// called only under a second lock that SetEventSink takes, so a sink
// removed there is never called afterwards. GetState may be called from
// any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "SoundView.h"
#include "ZTPlatformWaveOut.h"
#include "ZTWaveformMixer.h"

namespace ZT::sound {

class CWaveformManager;

class CWaveformPlayer {
public:
    enum State : int { Playing = 0, Paused = 1, Stopped = 2 };

    CWaveformPlayer();
    // Closes the device first.
    ~CWaveformPlayer();
    CWaveformPlayer(const CWaveformPlayer&) = delete;
    CWaveformPlayer& operator=(const CWaveformPlayer&) = delete;

    // Intrusive reference count (see CWaveformPlayerPtr); the last Release
    // deletes the player.
    void AddRef() noexcept { m_nRefCount.fetch_add(1); }
    void Release() noexcept;

    // Copies the manager's maps and format, makes `bufferCount` buffers of
    // `samplesPerBuffer` frames and opens `device`. SOUND_E_INVALIDARG for a
    // null manager, a slow-down of 0, no buffers or empty buffers;
    // SOUND_E_OUTOFMEMORY; then Open's result. A primed count of 0 counts
    // as 1. The maps stay copied when only the device fails, so offline
    // rendering still works.
    ZT::Result Configure(CWaveformManager* manager, uint32_t device, uint32_t bufferCount, uint32_t primedCount,
                         uint32_t samplesPerBuffer, uint32_t slowDown, uint32_t voiceLimit);
    // CloseDevice, then the callback thread and the device. SOUND_E_SYNC when
    // the thread cannot start, SOUND_E_DEVICE when the device cannot open
    // (the thread is ended again).
    ZT::Result Open(uint32_t device);
    // Stops, waits (without a time limit) until every queued buffer has come
    // back, closes the device, ends the callback and drain threads. No sink
    // call is made once closing has begun. 0.
    ZT::Result CloseDevice();
    // CloseDevice, then frees the ring and drops the map copies (so nothing
    // reads the manager any more). 0.
    ZT::Result Close();

    ZT::Result SetEventSink(CISoundEvent* sink);
    // The range Play plays (length 0: no end); applied by the next buffer
    // prepared. While playing the device is reset so that the buffers come
    // back and are refilled from the new range. SOUND_E_DEVICE without a
    // device; SOUND_E_WAVEOUT when the reset fails.
    ZT::Result SetRange(float startMs, float lengthMs);
    // Stopped: from the range start, `primedCount` buffers queued. Paused:
    // resumes where the device stopped (the queued buffers play on and the
    // position continues), unless a new range waits, which resets the device
    // and refills from the range. Playing: starts the range again.
    // SOUND_E_DEVICE without a device; SOUND_E_WAVEOUT when a device call
    // fails or nothing could be queued (the player is then stopped).
    ZT::Result Play();
    // Only while playing; 0 otherwise.
    ZT::Result Pause();
    // Only while not stopped: the device returns every buffer and the player
    // drains (SoundViewStop). 0 when already stopped.
    ZT::Result Stop();
    // Timeline ms: bytes played since the last reset, as ms slowed down,
    // plus the play start; 64-bit throughout.
    ZT::Result GetPosition(unsigned long* ms);
    // The device's played ms since the last reset over the slow-down factor.
    ZT::Result GetPlayTime(float* ms);
    // Mixes [start, start + frames) offline at slow-down 1 (see
    // CWaveformMixer::Render). Safe beside playback.
    ZT::Result Render(unsigned char* data, unsigned long* bytes, uint64_t start, uint64_t frames,
                      ZT::CProgress* progress) const;

    ZT::Result SetSlowFactor(uint32_t factor);
    uint32_t GetSlowFactor() const;

    // Any thread.
    State GetState() const noexcept { return static_cast<State>(m_nState.load()); }
    bool HasDevice() const;

    // For tests: waits until the callback thread has handled every message
    // the device posted before this call (false after `timeout`, or without
    // a running callback thread). The cursor under the lock.
    bool Sync(std::chrono::milliseconds timeout);
    uint64_t Cursor() const;
    uint32_t Queued() const;

private:
    enum class QueueResult { Queued, Refused, WriteFailed };

    // Under m_lock.
    bool PrepareBuffer(platform::WaveOutHeader*& header);
    QueueResult QueueNextBuffer();
    void Drained();
    void OnBufferDone(platform::WaveOutHeader* header);

    void ThreadProc();
    void StartDrainThread();
    void JoinDrainThreads(bool all);
    void CallStop();

    std::atomic<int32_t> m_nRefCount{0};
    bool m_bRangePending = false;
    uint32_t m_nRangeStart = 0, m_nRangeLength = 0;
    uint32_t m_nPlayStart = 0, m_nPlayLength = 0;
    uint64_t m_nCursor = 0;
    uint32_t m_nSamplesPerBuffer = 11025;
    uint32_t m_nMaxVoices = 4;
    uint32_t m_nBufferCount = 8;
    uint32_t m_nPrimedCount = 3;
    uint32_t m_nNextBuffer = 0;
    uint32_t m_nDoneBuffer = 0;
    uint32_t m_nQueued = 0;
    std::vector<platform::WaveOutHeader> m_Headers;
    std::vector<std::unique_ptr<unsigned char[]>> m_Buffers;
    // Exists before the callback thread starts and outlives the device, so
    // no message the device posts is lost.
    std::unique_ptr<platform::CWaveOutQueue> m_pQueue;
    std::unique_ptr<platform::CWaveOutDevice> m_pDevice;
    std::atomic<int> m_nState{Stopped};
    mutable std::mutex m_lock;
    std::condition_variable m_drained;  // m_nQueued reached 0
    std::thread m_thread;
    std::atomic<bool> m_bClosing{false};
    std::atomic<bool> m_bEndThread{false};
    uint32_t m_nSlowFactor = 1;
    WAVEFORMATEX m_Format{};
    CWaveformMixer m_Mixer;

    std::mutex m_sinkLock;
    CISoundEvent* m_pSink = nullptr;

    struct DrainThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_drainLock;
    std::vector<DrainThread> m_DrainThreads;

    // Test synchronisation: the sync messages posted and handled.
    std::mutex m_syncLock;
    std::condition_variable m_synced;
    uint64_t m_nSyncHandled = 0;
    uint64_t m_nSyncPosted = 0;
};

// The intrusive pointer to a player: each holder adds a reference.
class CWaveformPlayerPtr {
public:
    CWaveformPlayerPtr() noexcept = default;
    explicit CWaveformPlayerPtr(CWaveformPlayer* player) noexcept : m_p(player)
    {
        if (m_p) m_p->AddRef();
    }
    CWaveformPlayerPtr(const CWaveformPlayerPtr& other) noexcept : CWaveformPlayerPtr(other.m_p) {}
    CWaveformPlayerPtr& operator=(const CWaveformPlayerPtr& other) noexcept
    {
        CWaveformPlayerPtr copy(other);
        std::swap(m_p, copy.m_p);
        return *this;
    }
    ~CWaveformPlayerPtr()
    {
        if (m_p) m_p->Release();
    }
    void Reset() noexcept
    {
        CWaveformPlayerPtr empty;
        std::swap(m_p, empty.m_p);
    }
    CWaveformPlayer* Get() const noexcept { return m_p; }
    CWaveformPlayer* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

private:
    CWaveformPlayer* m_p = nullptr;
};

}  // namespace ZT::sound

/*
 * Plays a stretch of a timeline by mixing it piece by piece into a ring of buffers and feeding
 * them to a wave-out device. Play fills the first buffers; after that, a buffer the device hands
 * back arrives as a queue message in ThreadProc, passes through OnBufferDone and is replaced by
 * QueueNextBuffer until PrepareBuffer refuses. Once the last one is back, Drained marks the player
 * stopped and a separate thread tells the sink. Where locks nest, the order is m_lock,
 * m_drainLock, m_sinkLock, and device resets run without m_lock. Configure has to succeed before
 * Play can work.
 */
#include "ZTWaveformPlayer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ZTWaveformManager.h"
#include "ZTWaveformMix.h"

namespace ZT::sound {

namespace {

using platform::WaveOutHeader;
using platform::WaveOutResult;

// Private messages of the callback thread's queue: a wake-up that makes the
// loop look at its end flag, and the tests' sync mark.
constexpr uint32_t kWakeMessage = 0x7FF0;
constexpr uint32_t kSyncMessage = 0x7FF1;

platform::WaveOutFormat DeviceFormat(const WAVEFORMATEX& format)
{
    platform::WaveOutFormat out;
    out.channels = format.nChannels;
    out.samplesPerSec = format.nSamplesPerSec;
    out.bitsPerSample = format.wBitsPerSample;
    return out;
}

}  // namespace

// Format until Configure copies the manager's: mono 16-bit, so 1 x 2 = 2 bytes per frame and 22050
// x 2 = 44100 bytes per second.
CWaveformPlayer::CWaveformPlayer()
{
    m_Format.wFormatTag = 0;
    m_Format.nChannels = 1;
    m_Format.nSamplesPerSec = 22050;
    m_Format.nAvgBytesPerSec = 44100;
    m_Format.nBlockAlign = 2;
    m_Format.wBitsPerSample = 16;
    m_Format.cbSize = 18;
}

CWaveformPlayer::~CWaveformPlayer() { Close(); }

// fetch_sub returns the count before the decrement, so 1 means the last holder has gone. The
// destructor joins the callback thread, so the last Release must not happen on that thread.
void CWaveformPlayer::Release() noexcept
{
    if (m_nRefCount.fetch_sub(1) == 1) delete this;
}

ZT::Result CWaveformPlayer::Configure(CWaveformManager* manager, uint32_t device, uint32_t bufferCount,
                                      uint32_t primedCount, uint32_t samplesPerBuffer, uint32_t slowDown,
                                      uint32_t voiceLimit)
{
    if (!manager || slowDown == 0 || bufferCount == 0 || samplesPerBuffer == 0) return SOUND_E_INVALIDARG;
    // Ends the callback thread first: the mixer, headers and blocks below are rebuilt without
    // m_lock, which works only while nobody else reads them.
    CloseDevice();
    const uint64_t bytes = FramesToBytes(manager->Format(), samplesPerBuffer);
    // PrepareBuffer narrows this size to 32 bits for the header length, so a larger block is
    // refused here. By now the old device is already closed, unlike after the argument check
    // above.
    if (bytes == 0 || bytes > UINT32_MAX) return SOUND_E_INVALIDARG;
    try {
        m_Mixer.Configure(*manager);
        m_Headers.assign(bufferCount, WaveOutHeader{});
        m_Buffers.clear();
        m_Buffers.resize(bufferCount);
    } catch (...) {
        m_Mixer.Clear();
        m_Headers.clear();
        m_Buffers.clear();
        return SOUND_E_OUTOFMEMORY;
    }
    m_Format = manager->Format();
    m_Format.cbSize = 18;
    for (auto& block : m_Buffers) {
        block.reset(new (std::nothrow) unsigned char[bytes]);
        if (!block) {
            // An empty m_Buffers makes PrepareBuffer refuse, so a half-built ring is never played.
            m_Headers.clear();
            m_Buffers.clear();
            return SOUND_E_OUTOFMEMORY;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nBufferCount = bufferCount;
        // Nothing primed would leave the player playing with nothing queued,
        // so no buffer would ever come back to drain it.
        m_nPrimedCount = std::max<uint32_t>(primedCount, 1);
        m_nSamplesPerBuffer = samplesPerBuffer;
        m_nSlowFactor = slowDown;
        m_nMaxVoices = voiceLimit;
        m_nNextBuffer = m_nDoneBuffer = m_nQueued = 0;
    }
    return Open(device);
}

ZT::Result CWaveformPlayer::Open(uint32_t device)
{
    CloseDevice();
    // Must follow CloseDevice, which leaves its end flags set, and precede the thread, which would
    // quit at its first wake-up or sync message if m_bEndThread were still true.
    m_bClosing = false;
    m_bEndThread = false;
    m_pQueue.reset(new (std::nothrow) platform::CWaveOutQueue());
    if (!m_pQueue) return SOUND_E_SYNC;
    try {
        m_thread = std::thread([this] { ThreadProc(); });
    } catch (...) {
        m_pQueue.reset();
        return SOUND_E_SYNC;
    }
    std::unique_ptr<platform::CWaveOutDevice> opened;
    if (platform::OpenWaveOut(device, DeviceFormat(m_Format), *m_pQueue, opened) != WaveOutResult::Ok) {
        // The thread is already waiting on the queue and no device exists to post a close message,
        // so this message is what lets the join return.
        m_pQueue->Post(platform::kWaveOutOpenFailed);
        m_thread.join();
        m_pQueue.reset();
        return SOUND_E_DEVICE;
    }
    // The callback thread reads m_pDevice under m_lock in QueueNextBuffer, so it is published
    // under the same lock.
    std::lock_guard<std::mutex> lock(m_lock);
    m_pDevice = std::move(opened);
    return ZT::Result{};
}

// Shuts down in a fixed order: refuse refills, bring the buffers home, close the device, end the
// callback thread, then free device, drain threads and queue. Without a device it still ends a
// leftover thread, and calling it twice does no harm.
ZT::Result CWaveformPlayer::CloseDevice()
{
    if (m_pDevice) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bClosing = true;
            // Stopped makes PrepareBuffer refuse, so buffers returned by the reset below are not
            // queued again and m_nQueued can fall to 0.
            m_nState = Stopped;
        }
        // A sink call already under way ends before closing goes on; none
        // starts after.
        {
            std::lock_guard<std::mutex> sink(m_sinkLock);
        }
        m_pDevice->Reset();
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // The wait gives up m_lock, which OnBufferDone needs to count the buffers down on the
            // callback thread.
            m_drained.wait(lock, [this] { return m_nQueued == 0; });
        }
        // After a successful close the thread leaves on the device's close message. If closing
        // fails that message cannot be relied on, so the flag and a wake-up end the thread
        // instead.
        if (m_pDevice->Close() != WaveOutResult::Ok) {
            m_bEndThread = true;
            m_pQueue->Post(kWakeMessage);
        }
    } else {
        m_bEndThread = true;
        if (m_pQueue) m_pQueue->Post(kWakeMessage);
    }
    if (m_thread.joinable()) m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pDevice.reset();
    }
    // Comes after the callback thread has ended, since its last buffers could otherwise still
    // start a drain thread.
    JoinDrainThreads(true);
    m_pQueue.reset();
    return ZT::Result{};
}

ZT::Result CWaveformPlayer::Close()
{
    CloseDevice();
    m_Headers.clear();
    m_Buffers.clear();
    m_Mixer.Clear();
    return ZT::Result{};
}

// Blocks while a sink call is under way, so once it returns the old sink is no longer in use.
// Calling it from inside a sink call would deadlock, as those run under m_sinkLock.
ZT::Result CWaveformPlayer::SetEventSink(CISoundEvent* sink)
{
    std::lock_guard<std::mutex> lock(m_sinkLock);
    m_pSink = sink;
    return ZT::Result{};
}

bool CWaveformPlayer::HasDevice() const { return m_pDevice != nullptr; }

ZT::Result CWaveformPlayer::SetRange(float startMs, float lengthMs)
{
    if (!m_pDevice) return SOUND_E_DEVICE;
    bool playing;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_nRangeStart = MsToFrames(m_Format, startMs);
        m_nRangeLength = MsToFrames(m_Format, lengthMs);
        m_bRangePending = true;
        playing = m_nState == Playing;
    }
    // Done after m_lock is released, because the returned buffers are taken in under it. The first
    // refill picks up the pending range; paused or stopped, the range simply waits for Play.
    if (playing && m_pDevice->Reset() != WaveOutResult::Ok) return SOUND_E_WAVEOUT;
    return ZT::Result{};
}

ZT::Result CWaveformPlayer::Play()
{
    if (!m_pDevice) return SOUND_E_DEVICE;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nState == Paused && !m_bRangePending) {
            // The queued buffers play on from where the device paused.
            m_nState = Playing;
            bool failed = false;
            // Tops the queue up to the primed count. With 1 buffer left and 3 primed, two more are
            // mixed from the cursor, fewer if the range ends first.
            while (m_nQueued < m_nPrimedCount) {
                const QueueResult queued = QueueNextBuffer();
                if (queued == QueueResult::WriteFailed) failed = true;
                if (queued != QueueResult::Queued) break;
            }
            if (failed && m_nQueued == 0) return SOUND_E_WAVEOUT;
            return m_pDevice->Restart() == WaveOutResult::Ok ? ZT::Result{} : SOUND_E_WAVEOUT;
        }
    }
    if (m_pDevice->Reset() != WaveOutResult::Ok) return SOUND_E_WAVEOUT;
    std::lock_guard<std::mutex> lock(m_lock);
    bool writeFailed = false;
    // The state is read again because m_lock was free during the reset, when the callback thread
    // may already have begun refilling from the new range.
    if (m_nState == Paused) {
        // A new range waits: the returned buffers are refilled from it.
        m_nState = Playing;
        while (m_nQueued < m_nPrimedCount) {
            const QueueResult queued = QueueNextBuffer();
            if (queued == QueueResult::WriteFailed) writeFailed = true;
            if (queued != QueueResult::Queued) break;
        }
    } else {
        // A pending range replaces this cursor in the first PrepareBuffer; otherwise the last
        // range starts over.
        m_nCursor = m_nPlayStart;
        m_nState = Playing;
        // Counts attempts instead of testing m_nQueued, which may still include buffers the reset
        // returned but the callback thread has not yet taken in.
        for (uint32_t i = 0; i < m_nPrimedCount; ++i) {
            const QueueResult queued = QueueNextBuffer();
            if (queued == QueueResult::WriteFailed) writeFailed = true;
            if (queued != QueueResult::Queued) break;
        }
    }
    // A failed write is an error only if nothing is queued; with at least one buffer in the
    // device, its return triggers the next attempt.
    if (writeFailed && m_nQueued == 0) return SOUND_E_WAVEOUT;
    return m_pDevice->Restart() == WaveOutResult::Ok ? ZT::Result{} : SOUND_E_WAVEOUT;
}

ZT::Result CWaveformPlayer::Pause()
{
    if (!m_pDevice) return SOUND_E_DEVICE;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nState != Playing) return ZT::Result{};
    // The queued buffers stay in the device, which is what lets Play resume mid-buffer.
    m_nState = Paused;
    return m_pDevice->Pause() == WaveOutResult::Ok ? ZT::Result{} : SOUND_E_WAVEOUT;
}

ZT::Result CWaveformPlayer::Stop()
{
    if (!m_pDevice) return SOUND_E_DEVICE;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nState == Stopped) return ZT::Result{};
        // Set before the reset so that returning buffers are not refilled; the last one then
        // reaches Drained, which notifies the sink.
        m_nState = Stopped;
    }
    return m_pDevice->Reset() == WaveOutResult::Ok ? ZT::Result{} : SOUND_E_WAVEOUT;
}

ZT::Result CWaveformPlayer::GetPosition(unsigned long* ms)
{
    if (!ms) return SOUND_E_INVALIDARG;
    if (!m_pDevice) return SOUND_E_DEVICE;
    uint64_t bytes = 0;
    if (m_pDevice->GetPosition(bytes) != WaveOutResult::Ok) return SOUND_E_WAVEOUT;
    std::lock_guard<std::mutex> lock(m_lock);
    const uint64_t avg = m_Format.nAvgBytesPerSec, rate = m_Format.nSamplesPerSec;
    // 88200 bytes at 44100 bytes per second are 2000 ms of device time, or 1000 ms of timeline at
    // slow-down 2. A play start of 11025 frames at 22050 Hz adds 500, giving 1500.
    const uint64_t played = avg ? bytes * 1000u / avg / m_nSlowFactor : 0;
    const uint64_t start = rate ? uint64_t{m_nPlayStart} * 1000u / rate : 0;
    *ms = static_cast<unsigned long>(played + start);
    return ZT::Result{};
}

ZT::Result CWaveformPlayer::GetPlayTime(float* ms)
{
    if (!ms) return SOUND_E_INVALIDARG;
    if (!m_pDevice) return SOUND_E_DEVICE;
    uint64_t bytes = 0;
    if (m_pDevice->GetPosition(bytes) != WaveOutResult::Ok) return SOUND_E_WAVEOUT;
    std::lock_guard<std::mutex> lock(m_lock);
    const uint64_t avg = m_Format.nAvgBytesPerSec;
    // Both divisions are whole-number ones, so the float holds whole milliseconds: 1000 ms at
    // slow-down 3 gives 333. The play start is not added.
    const uint64_t deviceMs = avg ? bytes * 1000u / avg : 0;
    *ms = static_cast<float>(deviceMs / m_nSlowFactor);
    return ZT::Result{};
}

// Reads just the mixer's map copies, so it needs an earlier Configure but neither a device nor
// m_lock.
ZT::Result CWaveformPlayer::Render(unsigned char* data, unsigned long* bytes, uint64_t start, uint64_t frames,
                                   ZT::CProgress* progress) const
{
    return m_Mixer.Render(data, bytes, start, frames, progress);
}

ZT::Result CWaveformPlayer::SetSlowFactor(uint32_t factor)
{
    // The factor is a divisor in the cursor step and both time queries. A change affects buffers
    // mixed from now on; queued ones keep their old speed.
    if (factor == 0) return SOUND_E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    m_nSlowFactor = factor;
    return ZT::Result{};
}

uint32_t CWaveformPlayer::GetSlowFactor() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nSlowFactor;
}

bool CWaveformPlayer::Sync(std::chrono::milliseconds timeout)
{
    if (!m_thread.joinable() || !m_pQueue) return false;
    uint64_t target;
    {
        std::lock_guard<std::mutex> lock(m_syncLock);
        target = ++m_nSyncPosted;
    }
    // Posted behind the device's earlier messages, so by the time the thread counts it, those have
    // been handled.
    if (!m_pQueue->Post(kSyncMessage)) return false;
    std::unique_lock<std::mutex> lock(m_syncLock);
    return m_synced.wait_for(lock, timeout, [&] { return m_nSyncHandled >= target; });
}

uint64_t CWaveformPlayer::Cursor() const
{
    // This is where the next buffer will be mixed from, so during playback it runs ahead of what
    // is heard.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nCursor;
}

uint32_t CWaveformPlayer::Queued() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_nQueued;
}

// ---- The ring (under m_lock) -----------------------------------------------

bool CWaveformPlayer::PrepareBuffer(WaveOutHeader*& header)
{
    // Taken over before the refusals below, so a range set just before a stop still becomes the
    // one Play starts from.
    if (m_bRangePending) {
        m_bRangePending = false;
        m_nPlayStart = m_nRangeStart;
        m_nPlayLength = m_nRangeLength;
        m_nCursor = m_nPlayStart;
    }
    if (m_Buffers.empty() || m_nQueued >= m_nBufferCount || m_nState == Stopped) return false;
    // Added in 64 bits, since two 32-bit frame counts can exceed 32 bits. A length of 0 skips the
    // end test, so playback has no end of its own.
    const uint64_t end = uint64_t{m_nPlayStart} + m_nPlayLength;
    if (m_nPlayLength != 0 && m_nCursor >= end) return false;
    WaveOutHeader& h = m_Headers[m_nNextBuffer];
    unsigned char* block = m_Buffers[m_nNextBuffer].get();
    const auto bytes = static_cast<uint32_t>(FramesToBytes(m_Format, m_nSamplesPerBuffer));
    // Silence is the midpoint of the sample range: 128 for unsigned 8-bit samples, 0 for signed
    // 16-bit ones.
    std::memset(block, m_Format.wBitsPerSample == 8 ? 128 : 0, bytes);
    uint64_t windowEnd = m_nCursor + m_nSamplesPerBuffer;
    // With 11025 frames per buffer, slow-down 1 and a range of 0 to 12000, the second window is
    // 11025 to 12000 and the third call is refused at 22050. The header still carries the full
    // block length.
    if (m_nPlayLength != 0) windowEnd = std::min(windowEnd, end);
    if (m_Mixer.MixVoices(block, bytes, m_nCursor, windowEnd, m_nMaxVoices, m_nSlowFactor).IsFailed()) return false;
    h.data = block;
    h.length = bytes;
    h.flags = 0;
    header = &h;
    return true;
}

CWaveformPlayer::QueueResult CWaveformPlayer::QueueNextBuffer()
{
    WaveOutHeader* header = nullptr;
    bool writeFailed = false;
    if (PrepareBuffer(header)) {
        if (m_pDevice && m_pDevice->Write(header) == WaveOutResult::Ok) {
            // The cursor counts timeline frames, not device frames: at slow-down 2 a buffer of
            // 8000 frames moves it by 4000. A failed write moves neither cursor nor slot.
            m_nCursor += m_nSamplesPerBuffer / m_nSlowFactor;
            ++m_nQueued;
            // Buffers come back in the order written, so while m_nQueued is below the ring size
            // the slot after the last written one is free.
            m_nNextBuffer = (m_nNextBuffer + 1) % m_nBufferCount;
            return QueueResult::Queued;
        }
        writeFailed = true;
    }
    // Nothing left in the device and nothing more to give it: drained. A
    // failed write takes this path too, or the player would stay playing
    // with no buffer ever coming back.
    if (m_nQueued == 0) Drained();
    return writeFailed ? QueueResult::WriteFailed : QueueResult::Refused;
}

// Runs under m_lock, so the sink is normally told from another thread, where it can call Play
// without blocking on that lock. CloseDevice may be waiting on m_drained, hence the notify before
// the closing test.
void CWaveformPlayer::Drained()
{
    m_nState = Stopped;
    m_drained.notify_all();
    if (m_bClosing) return;
    bool hasSink;
    {
        std::lock_guard<std::mutex> sink(m_sinkLock);
        // The lock ends with this block because StartDrainThread may fall back to CallStop, which
        // takes m_sinkLock itself.
        hasSink = m_pSink != nullptr;
    }
    if (hasSink) StartDrainThread();
}

void CWaveformPlayer::OnBufferDone(WaveOutHeader* header)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_nBufferCount) m_nDoneBuffer = (m_nDoneBuffer + 1) % m_nBufferCount;
    if (m_nQueued) --m_nQueued;
    if (!m_bClosing) {
        std::lock_guard<std::mutex> sink(m_sinkLock);
        // The sink sees the data before the refill, which may mix new sound into this very block
        // when the whole ring was queued. It is called with m_lock held, so it must not call
        // operations that take that lock.
        if (m_pSink && header) m_pSink->SoundStreamDone(header->length, header->data);
    }
    QueueNextBuffer();
    if (m_nQueued == 0) m_drained.notify_all();
}

// ---- Threads ---------------------------------------------------------------

void CWaveformPlayer::ThreadProc()
{
    platform::CWaveOutQueue& queue = *m_pQueue;
    for (;;) {
        const platform::WaveOutMessage message = queue.Wait();
        switch (message.message) {
        case platform::kWaveOutDone:
            OnBufferDone(message.header);
            // Skips the end-flag test, so returned buffers keep being counted while the player
            // shuts down.
            continue;
        case platform::kWaveOutClose:
        case platform::kWaveOutOpenFailed:
            return;
        case kSyncMessage: {
            std::lock_guard<std::mutex> lock(m_syncLock);
            ++m_nSyncHandled;
            m_synced.notify_all();
            break;
        }
        default:
            break;
        }
        // CloseDevice sets the flag before posting the wake-up, so the thread sees it here.
        if (m_bEndThread) return;
    }
}

void CWaveformPlayer::StartDrainThread()
{
    std::lock_guard<std::mutex> lock(m_drainLock);
    // Sweeps finished threads only. Waiting for one still in the sink could deadlock, as the sink
    // may be blocked on the m_lock our caller holds.
    JoinDrainThreads(false);
    try {
        // Shared with the thread, so the flag still exists when a detached thread sets it after
        // its list entry is gone.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, done] {
            CallStop();
            done->store(true);
        });
        m_DrainThreads.push_back({std::move(thread), std::move(done)});
    } catch (...) {
        // No thread: the sink is told on this one rather than not at all.
        CallStop();
    }
}

void CWaveformPlayer::JoinDrainThreads(bool all)
{
    std::unique_lock<std::mutex> lock(m_drainLock, std::defer_lock);
    // StartDrainThread holds the lock already when it sweeps.
    if (all) lock.lock();
    for (auto it = m_DrainThreads.begin(); it != m_DrainThreads.end();) {
        if (all || it->done->load()) {
            // A thread cannot join itself, so if the sweep runs on a drain thread, that one is let
            // go.
            if (it->thread.get_id() == std::this_thread::get_id())
                it->thread.detach();
            else if (it->thread.joinable())
                it->thread.join();
            it = m_DrainThreads.erase(it);
        } else {
            ++it;
        }
    }
}

void CWaveformPlayer::CallStop()
{
    std::lock_guard<std::mutex> sink(m_sinkLock);
    // The closing flag is tested under m_sinkLock, which CloseDevice passes through after setting
    // it, so a late drain thread finds the flag and stays silent.
    if (!m_bClosing && m_pSink) m_pSink->SoundViewStop(0);
}

}  // namespace ZT::sound

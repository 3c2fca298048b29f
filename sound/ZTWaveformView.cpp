/*
 * Connects a sound view's settings and its manager to a player that is created on first use and
 * reconfigured whenever the view is not open. Play, SetPlayRange and the render calls go through
 * EnsureOpen, while Stop, Pause and the position queries act on an existing player without opening
 * anything. Closing or changing the manager just clears m_bOpened, so the next use copies the
 * manager's sounds afresh. The player object itself stays until the destructor, which lets
 * GetState read it from other threads through an atomic pointer.
 */
#include "ZTWaveformView.h"

#include <cwchar>
#include <limits>
#include <new>
#include <string>

#include "ZTWaveformMix.h"

namespace ZT::sound {

namespace {

// Where unsigned long has 64 bits, 5000000000 becomes 4294967295; a plain cast would wrap it to
// 705032704, a plausible but wrong setting.
uint32_t Clamp32(unsigned long value)
{
    return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(value);
}

}  // namespace

CWaveformView::~CWaveformView()
{
    // The callback thread would otherwise go on playing into a view that is
    // gone, and the manager would keep a pointer to it.
    if (CWaveformManager* manager = m_pManager.load()) manager->DetachView(this);
    m_pManager = nullptr;
    // Closed explicitly because another holder's reference could keep the player, and thus its
    // threads, alive after Reset.
    if (m_pPlayer) m_pPlayer->Close();
    m_pStatePlayer = nullptr;
    m_pPlayer.Reset();
}

ZT::Result CWaveformView::SelectDevice(const wchar_t* deviceName)
{
    if (!deviceName || deviceName[0] == L'\0') return ZT::Result{};
    const uint32_t count = platform::GetWaveOutDeviceCount();
    for (uint32_t id = 0; id < count; ++id) {
        std::wstring name;
        if (platform::GetWaveOutDeviceName(id, name) && wcscasecmp(name.c_str(), deviceName) == 0) {
            // Stores the number only; an open player keeps its device until the view is closed and
            // opened again.
            m_nDeviceID = id;
            return ZT::Result{};
        }
    }
    return SOUND_E_DEVICE;
}

// A failed Configure leaves m_bOpened false but keeps the player, so offline rendering can use the
// copied maps and the next call tries the device again.
ZT::Result CWaveformView::EnsureOpen()
{
    CWaveformManager* manager = m_pManager.load();
    if (!manager) return SOUND_E_NOMANAGER;
    if (m_bOpened) return ZT::Result{1};
    if (!m_pPlayer) {
        CWaveformPlayer* player = new (std::nothrow) CWaveformPlayer();
        if (!player) return SOUND_E_OUTOFMEMORY;
        m_pPlayer = CWaveformPlayerPtr(player);
        m_pStatePlayer = player;
    } else {
        const ZT::Result closed = m_pPlayer->Close();
        if (closed.IsFailed()) return closed;
    }
    // Hands over a sink that may have been set before the player existed, ahead of the device
    // opening.
    m_pPlayer->SetEventSink(m_pEventSink);
    const ZT::Result result = m_pPlayer->Configure(
        manager, m_nDeviceID, Clamp32(m_Properties.bufferCount), Clamp32(m_Properties.primedBuffers),
        Clamp32(m_Properties.bufferFrames), Clamp32(m_Properties.slowDown), Clamp32(m_Properties.voiceLimit));
    if (result.IsFailed()) return result;
    m_bOpened = true;
    return ZT::Result{};
}

ZT::Result CWaveformView::ClosePlayer()
{
    if (!m_pManager.load()) return SOUND_E_NOMANAGER;
    // Closed even when the device never opened: the player still holds the
    // manager's maps for offline rendering.
    if (m_pPlayer) {
        const ZT::Result result = m_pPlayer->Close();
        if (result.IsFailed()) return result;
    }
    // Makes the next EnsureOpen configure the player again instead of returning 1.
    m_bOpened = false;
    return ZT::Result{};
}

void CWaveformView::ManagerGone(CWaveformManager* manager)
{
    // The exchange clears the pointer only if it still names this manager, so a late notice from a
    // former one leaves the current one attached. A failed exchange overwrites its first argument,
    // hence the copy.
    CWaveformManager* expected = manager;
    if (m_pManager.compare_exchange_strong(expected, nullptr)) m_bOpened = false;
}

ZT::Result CWaveformView::SetPlayRange(float startMs, float lengthMs)
{
    // The result is dropped because a missing device shows up below: the player's SetRange then
    // answers SOUND_E_DEVICE.
    EnsureOpen();
    if (!m_pPlayer || !m_pManager.load()) return SOUND_E_NOMANAGER;
    return m_pPlayer->SetRange(startMs, lengthMs);
}

ZT::Result CWaveformView::GetPosition(unsigned long* ms)
{
    if (!m_pPlayer || !m_pManager.load()) return SOUND_E_NOMANAGER;
    return m_pPlayer->GetPosition(ms);
}

ZT::Result CWaveformView::GetPlayTime(float* ms)
{
    if (!m_pPlayer || !m_pManager.load()) return SOUND_E_NOMANAGER;
    return m_pPlayer->GetPlayTime(ms);
}

ZT::Result CWaveformView::Play()
{
    // As in SetPlayRange, a failed opening surfaces as the player's own SOUND_E_DEVICE.
    EnsureOpen();
    if (!m_pPlayer || !m_pManager.load()) return SOUND_E_NOMANAGER;
    return m_pPlayer->Play();
}

ZT::Result CWaveformView::Stop()
{
    if (!m_pPlayer || !m_pManager.load()) return SOUND_E_NOMANAGER;
    return m_pPlayer->Stop();
}

ZT::Result CWaveformView::Pause()
{
    if (!m_pPlayer || !m_pManager.load()) return SOUND_E_NOMANAGER;
    return m_pPlayer->Pause();
}

ZT::Result CWaveformView::RenderToBuffer(unsigned char* data, unsigned long* bytes, float startMs, float lengthMs,
                                         ZT::CProgress* progress)
{
    // A device failure is ignored on purpose here, since rendering needs just the player and its
    // map copies.
    EnsureOpen();
    CWaveformManager* manager = m_pManager.load();
    if (!m_pPlayer || !manager) return SOUND_E_NOMANAGER;
    if (!data || !bytes) return SOUND_E_INVALIDARG;
    WAVEFORMATEX format{};
    const ZT::Result result = manager->GetFormat(&format);
    if (result.IsFailed()) return result;
    return m_pPlayer->Render(data, bytes, MsToFrames(format, startMs), MsToFrames(format, lengthMs), progress);
}

unsigned long CWaveformView::GetRenderSize(float ms)
{
    EnsureOpen();
    CWaveformManager* manager = m_pManager.load();
    if (!m_pPlayer || !manager) return 0;
    WAVEFORMATEX format{};
    if (manager->GetFormat(&format).IsFailed()) return 0;
    // Uses the same conversions as RenderToBuffer, so a buffer of this size fits a render of the
    // same length. 0 also stands for no manager or an unreadable format.
    return static_cast<unsigned long>(FramesToBytes(format, MsToFrames(format, ms)));
}

// Touches atomics only, so polling never waits on the player's locks. The numbers differ from the
// enum: Playing 0 becomes 1, Paused 1 becomes 3, Stopped stays 2, and 0 means no player or no
// manager.
int CWaveformView::GetState()
{
    CWaveformPlayer* player = m_pStatePlayer.load();
    if (!player || !m_pManager.load()) return 0;
    switch (player->GetState()) {
    case CWaveformPlayer::Playing:
        return 1;
    case CWaveformPlayer::Paused:
        return 3;
    default:
        return 2;
    }
}

ZT::Result CWaveformView::Close()
{
    // Having no manager is not an error here, so the result is dropped.
    ClosePlayer();
    return ZT::Result{};
}

ZT::Result CWaveformView::SetManager(CSoundManager* manager)
{
    CWaveformManager* next = nullptr;
    if (manager) {
        next = dynamic_cast<CWaveformManager*>(manager);
        // Checked before the old manager is left, so a manager of the wrong kind changes nothing.
        if (!next) return SOUND_E_INVALIDARG;
    }
    CWaveformManager* old = m_pManager.load();
    if (old == next) return ZT::Result{};
    // m_pManager still names the old manager during this call, because ClosePlayer does nothing
    // without one.
    if (old) old->DetachView(this);
    m_bOpened = false;
    m_pManager = next;
    if (next) next->AttachView(this);
    return ZT::Result{};
}

ZT::Result CWaveformView::SetEventSink(CISoundEvent* sink)
{
    // Remembered here as well, so a player created later receives it in EnsureOpen.
    m_pEventSink = sink;
    if (m_pPlayer) return m_pPlayer->SetEventSink(sink);
    return ZT::Result{};
}

// Values reach the player through Configure, so a change made while the view is open waits for the
// next opening.
ZT::Result CWaveformView::SetProperty(unsigned id, unsigned long value) { return m_Properties.Set(id, value); }

unsigned long CWaveformView::GetProperty(unsigned id) { return m_Properties.Get(id); }

}  // namespace ZT::sound

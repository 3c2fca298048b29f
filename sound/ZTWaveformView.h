// CWaveformView: the sound view. It keeps the output settings (device, the
// five view properties, the event sink) and hands the work to its player,
// made on first use and configured from the attached manager whenever the
// view opens; any change of the manager's sounds closes it again.
//
// Host's thread for every call, except GetState, which any thread may call
// (frame workers poll it while the host plays, pauses and stops).
#pragma once

#include <atomic>
#include <cstdint>

#include "SoundView.h"
#include "ZTSoundViewProperties.h"
#include "ZTWaveformManager.h"
#include "ZTWaveformPlayer.h"

namespace ZT::sound {

class CWaveformView : public CSoundView, public CManagedView {
public:
    CWaveformView() = default;
    // Closes the player (device and threads) and leaves the manager first.
    ~CWaveformView() override;
    CWaveformView(const CWaveformView&) = delete;
    CWaveformView& operator=(const CWaveformView&) = delete;

    bool IsAvailable() override { return true; }
    // An empty name keeps the device (0); else the first device whose name
    // matches ignoring case, or SOUND_E_DEVICE with the device unchanged.
    // Takes effect at the next opening.
    ZT::Result SelectDevice(const wchar_t* deviceName) override;
    ZT::Result Prepare(int, int) override { return ZT::Result{}; }
    ZT::Result SetPlayRange(float startMs, float lengthMs) override;
    ZT::Result GetPosition(unsigned long* ms) override;
    ZT::Result GetPlayTime(float* ms) override;
    ZT::Result Play() override;
    ZT::Result Stop() override;
    ZT::Result Pause() override;
    // Mixes [start, start + length) offline, at slow-down 1, into `data`
    // (*bytes long, already silence). Works without a device.
    ZT::Result RenderToBuffer(unsigned char* data, unsigned long* bytes, float startMs, float lengthMs,
                              ZT::CProgress* progress) override;
    unsigned long GetRenderSize(float ms) override;
    int GetState() override;
    ZT::Result Close() override;
    // Leaves the old manager (closing the player, which read its maps and
    // gains) and joins the new one; the next play or render configures the
    // player from it. SOUND_E_INVALIDARG for a manager of another kind.
    ZT::Result SetManager(CSoundManager* manager) override;
    ZT::Result SetEventSink(CISoundEvent* sink) override;
    ZT::Result SetProperty(unsigned id, unsigned long value) override;
    unsigned long GetProperty(unsigned id) override;

    // The manager's side of the hand-over.
    ZT::Result ClosePlayer() override;
    void ManagerGone(CWaveformManager* manager) override;

    // Creates or reconfigures the player and opens the device; 1 when
    // already open; SOUND_E_NOMANAGER without a manager.
    ZT::Result EnsureOpen();

    // For tests.
    CWaveformPlayer* Player() const noexcept { return m_pPlayer.Get(); }
    CWaveformManager* Manager() const noexcept { return m_pManager.load(); }
    uint32_t DeviceId() const noexcept { return m_nDeviceID; }
    bool IsOpened() const noexcept { return m_bOpened; }

private:
    uint32_t m_nDeviceID = platform::kWaveMapper;
    bool m_bOpened = false;
    CISoundEvent* m_pEventSink = nullptr;
    CSoundViewProperties m_Properties;
    std::atomic<CWaveformManager*> m_pManager{nullptr};
    CWaveformPlayerPtr m_pPlayer;
    // The player GetState reads from other threads; set once, when the
    // player is made, and cleared only in the destructor.
    std::atomic<CWaveformPlayer*> m_pStatePlayer{nullptr};
};

}  // namespace ZT::sound

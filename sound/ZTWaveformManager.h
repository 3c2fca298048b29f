// CWaveformManager: the sound manager. It keeps the mixing format, a copy
// of every audio data object of the scene in that format (or the object
// itself when it already has it), one voice per audio instance, a gain per
// instance id, and the views attached to it.
//
// A view's player copies the maps when it opens its device, so every change
// of the format or the sounds first closes the players of all attached
// views; they reopen with the new state on their next play or render. The
// gain map is the one structure the players' callback threads read while
// the host's thread may write it: its lock guards every access.
#pragma once

#include <map>
#include <mutex>
#include <set>

#include "SoundView.h"
#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTPointer.h"
#include "ZTWaveformAudioInstance.h"

namespace ZT::sound {

class CWaveformManager;

// What the manager needs of an attached view. A view attaches itself with
// CWaveformManager::AttachView and leaves with DetachView.
class CManagedView {
public:
    virtual ~CManagedView() = default;
    // Closes the view's player (device, callback thread, map copies).
    virtual ZT::Result ClosePlayer() = 0;
    // The manager is going away: the view must forget it. Its player is
    // already closed.
    virtual void ManagerGone(CWaveformManager* manager) = 0;
};

class CWaveformManager : public CSoundManager {
public:
    using ConvertedDataMap = std::map<ZT::CAudioData*, ZT::CPointer<ZT::CAudioData>>;
    using VoiceMap = std::map<ZT::CAudioInstance*, ZT::CPointer<ZT::CWaveformAudioInstance>>;

    CWaveformManager();
    // Closes every attached view's player and clears the view's pointer to
    // this manager, so nothing is left reading the gain map or pointing here.
    ~CWaveformManager() override;
    CWaveformManager(const CWaveformManager&) = delete;
    CWaveformManager& operator=(const CWaveformManager&) = delete;

    ZT::Result SetFormat(const WAVEFORMATEX* format) override;
    ZT::Result GetFormat(WAVEFORMATEX* format) override;
    ZT::Result AddHeldObject(const ZT::CPointer<ZT::CBase>* reference) override;
    ZT::Result RemoveAll() override;
    ZT::Result AddObject(ZT::CBase* object) override;
    ZT::Result RemoveObject(ZT::CBase* object) override;
    ZT::Result UpdateInstances(int) override;
    void SetVolume(uint32_t id, float gain) override;
    float GetVolume(uint32_t id) override;

    // A view enters and leaves the set; leaving closes its player first, so
    // a view handed to another manager keeps no player reading this one.
    void AttachView(CManagedView* view);
    ZT::Result DetachView(CManagedView* view);

    // For the players' copies and for tests.
    const WAVEFORMATEX& Format() const noexcept { return m_Format; }
    const ConvertedDataMap& ConvertedData() const noexcept { return m_ConvertedData; }
    const VoiceMap& Voices() const noexcept { return m_Voices; }
    const std::set<CManagedView*>& Views() const noexcept { return m_Views; }
    bool HasVolume(uint32_t id);

    ZT::Result StopViews();
    ZT::Result AddAudioData(ZT::CBase* object);
    ZT::Result AddAudioInstances(ZT::CBase* object);
    ZT::Result ConvertAudioData(ZT::CAudioData* data, ZT::CPointer<ZT::CAudioData>& out);

private:
    std::set<CManagedView*> m_Views;
    WAVEFORMATEX m_Format;
    ConvertedDataMap m_ConvertedData;
    VoiceMap m_Voices;
    std::map<uint32_t, float> m_Volumes;
    std::mutex m_VolumeLock;
};

// Tag, channels, rate, byte rate, bits and block align all equal.
bool IsSamePcmFormat(const WAVEFORMATEX& a, const ZTPCMFormat& b);

}  // namespace ZT::sound

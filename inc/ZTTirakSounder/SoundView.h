// The sound engine's interfaces: a manager (which sounds exist and the
// format they are mixed in), a view (one output with a play range, play,
// pause and stop, and offline rendering) and the sink through which a view
// reports buffers played and the end of playback.
//
// The engine is internal to the player: hosts never see these classes, so
// the widths below are this library's own (volume ids are the audio
// instances' 32-bit ids taken as unsigned).
//
// InitSoundEngine must succeed before the factories hand out objects. The
// engine's calls are made on the host's thread; a sink is called on the
// view's own threads while the host's thread calls the view.
#pragma once

#include <cstdint>

#include "ZTResult.h"
#include "ZTWave.h"

namespace ZT {
class CBase;
class CProgress;
template <class T>
class CPointer;
}  // namespace ZT

// ---- Result codes --------------------------------------------------------

// No open output device; opening it failed; no device has the chosen name.
inline constexpr ZT::Result SOUND_E_DEVICE{static_cast<int32_t>(0x80090001u)};
// A null object or buffer, an unknown engine type, a slow-down factor
// outside 1 to 4, a render buffer too small.
inline constexpr ZT::Result SOUND_E_INVALIDARG{static_cast<int32_t>(0x80090002u)};
// The view has no manager (or no player).
inline constexpr ZT::Result SOUND_E_NOMANAGER{static_cast<int32_t>(0x80090004u)};
// Audio data missing or not convertible; a mix segment beyond its buffer.
inline constexpr ZT::Result SOUND_E_NODATA{static_cast<int32_t>(0x80090005u)};
// A player, voice or output buffer cannot be allocated.
inline constexpr ZT::Result SOUND_E_OUTOFMEMORY{static_cast<int32_t>(0x80090006u)};
// An event or the callback thread cannot be created.
inline constexpr ZT::Result SOUND_E_SYNC{static_cast<int32_t>(0x80090007u)};
// A wave-out call (reset, pause, restart, position) failed.
inline constexpr ZT::Result SOUND_E_WAVEOUT{static_cast<int32_t>(0x80090008u)};
// A view property id outside 0 to 4.
inline constexpr ZT::Result SOUND_E_UNKNOWNPROPERTY{static_cast<int32_t>(0x80090009u)};

// ---- View properties (take effect when the view next opens its device) ---

enum SoundViewProperty : unsigned {
    SoundViewBufferCount = 0,    // buffers in the ring, default 4
    SoundViewBufferFrames = 1,   // frames per buffer, default 22,050
    SoundViewVoiceLimit = 2,     // most voices mixed into one buffer, default 4
    SoundViewPrimedBuffers = 3,  // buffers queued when play starts, default 2
    SoundViewSlowDown = 4,       // slow-down factor 1 to 4, default 1
};

// ---- Interfaces ------------------------------------------------------------

class CISoundEvent {
public:
    virtual ~CISoundEvent() = default;
    // Playback has drained at the end of the range (the argument is 0).
    virtual void SoundViewStop(int) {}
    // The device has finished playing this buffer; it is refilled next.
    virtual void SoundStreamDone(unsigned long, void*) {}
};

class CSoundManager {
public:
    virtual ~CSoundManager() = default;
    // The mixing format; setting it first forgets every sound.
    virtual ZT::Result SetFormat(const WAVEFORMATEX* format) = 0;
    virtual ZT::Result GetFormat(WAVEFORMATEX* format) = 0;
    // AddObject of the scene object a reference holds.
    virtual ZT::Result AddHeldObject(const ZT::CPointer<ZT::CBase>* reference) = 0;
    // Closes the attached views' devices and forgets every sound.
    virtual ZT::Result RemoveAll() = 0;
    // Takes in every audio data and audio instance below a scene object.
    virtual ZT::Result AddObject(ZT::CBase* object) = 0;
    // Forgets those below a scene object; 1 when it holds no audio data.
    virtual ZT::Result RemoveObject(ZT::CBase* object) = 0;
    // Recomputes every voice's frame positions.
    virtual ZT::Result UpdateInstances(int) = 0;
    // The gain of an audio instance id (1.0 for an id never set).
    virtual void SetVolume(uint32_t id, float gain) = 0;
    virtual float GetVolume(uint32_t id) = 0;
};

class CSoundView {
public:
    virtual ~CSoundView() = default;
    virtual bool IsAvailable() = 0;
    virtual ZT::Result SelectDevice(const wchar_t* deviceName) = 0;
    virtual ZT::Result Prepare(int, int) = 0;
    virtual ZT::Result SetPlayRange(float startMs, float lengthMs) = 0;
    virtual ZT::Result GetPosition(unsigned long* ms) = 0;
    virtual ZT::Result GetPlayTime(float* ms) = 0;
    virtual ZT::Result Play() = 0;
    virtual ZT::Result Stop() = 0;
    virtual ZT::Result Pause() = 0;
    virtual ZT::Result RenderToBuffer(unsigned char* data, unsigned long* bytes, float startMs, float lengthMs,
                                      ZT::CProgress* progress) = 0;
    virtual unsigned long GetRenderSize(float ms) = 0;
    // 0 no manager or player, 1 playing, 2 stopped, 3 paused.
    virtual int GetState() = 0;
    virtual ZT::Result Close() = 0;
    virtual ZT::Result SetManager(CSoundManager* manager) = 0;
    virtual ZT::Result SetEventSink(CISoundEvent* sink) = 0;
    virtual ZT::Result SetProperty(unsigned id, unsigned long value) = 0;
    virtual unsigned long GetProperty(unsigned id) = 0;
};

// ---- Set-up and factories ------------------------------------------------

// Types 0 and 1 make the engine ready (0); others give SOUND_E_INVALIDARG
// and change nothing. Repeated calls succeed again.
ZT::Result InitSoundEngine(int type);
bool IsSoundEngineReady();
// New objects the caller deletes through the interface; null before the
// engine is ready or when memory runs out.
CSoundManager* CreateSoundManager();
CSoundView* CreateSoundView();

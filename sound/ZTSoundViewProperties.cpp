/*
 * Maps numeric property ids onto the fields of a settings object, one switch to write and one to
 * read, so a new id needs a case in both.
 */
#include "ZTSoundViewProperties.h"

namespace ZT::sound {

ZT::Result CSoundViewProperties::Set(unsigned id, unsigned long value)
{
    switch (id) {
    case SoundViewBufferCount:
        bufferCount = value;
        return ZT::Result{};
    case SoundViewBufferFrames:
        bufferFrames = value;
        return ZT::Result{};
    case SoundViewVoiceLimit:
        voiceLimit = value;
        return ZT::Result{};
    case SoundViewPrimedBuffers:
        primedBuffers = value;
        return ZT::Result{};
    case SoundViewSlowDown:
        // Tested before the assignment, so a refused 0 or 5 leaves the old factor in force.
        if (value < 1 || value > 4) return SOUND_E_INVALIDARG;
        slowDown = value;
        return ZT::Result{};
    default:
        return SOUND_E_UNKNOWNPROPERTY;
    }
}

unsigned long CSoundViewProperties::Get(unsigned id) const
{
    switch (id) {
    case SoundViewBufferCount:
        return bufferCount;
    case SoundViewBufferFrames:
        return bufferFrames;
    case SoundViewVoiceLimit:
        return voiceLimit;
    case SoundViewPrimedBuffers:
        return primedBuffers;
    case SoundViewSlowDown:
        return slowDown;
    default:
        // A stored 0 reads the same, so callers cannot detect an unknown id here.
        return 0;
    }
}

}  // namespace ZT::sound

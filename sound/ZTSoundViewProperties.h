// The five settings of a sound view, checked and kept until the view next
// opens its device.
#pragma once

#include <cstdint>

#include "SoundView.h"

namespace ZT::sound {

struct CSoundViewProperties {
    unsigned long bufferCount = 4;
    unsigned long bufferFrames = 22050;
    unsigned long voiceLimit = 4;
    unsigned long primedBuffers = 2;
    unsigned long slowDown = 1;

    // 0; SOUND_E_INVALIDARG for a slow-down outside 1 to 4 (the old value
    // kept); SOUND_E_UNKNOWNPROPERTY for an id outside 0 to 4.
    ZT::Result Set(unsigned id, unsigned long value);
    // The value, or 0 for an unknown id.
    unsigned long Get(unsigned id) const;
};

}  // namespace ZT::sound

// CJTPOSoundEvent: the player's sound sink. The view calls it from its own
// threads when a buffer has played and when playback drains; the player
// learns the play state by asking the view instead, so both do nothing.
// Private to the library.
#pragma once

#include "SoundView.h"

class CJTPlayerObject;

class CJTPOSoundEvent : public CISoundEvent {
public:
    explicit CJTPOSoundEvent(CJTPlayerObject* owner) : m_pOwner(owner) {}
    ~CJTPOSoundEvent() override = default;

    void SoundViewStop(int) override {}
    void SoundStreamDone(unsigned long, void*) override {}

    CJTPlayerObject* m_pOwner;
};

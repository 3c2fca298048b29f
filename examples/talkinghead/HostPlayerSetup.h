// The player's set-up as a host does it, whatever context it draws into: one
// character made of the face picture, its control points and the painted
// model images, the clip's animation and the idle animation, the speech on
// the player's timeline. Shared by the off-screen renderer and the window.
#pragma once

#include <cstdint>
#include <memory>

#include "HostAnimation.h"
#include "HostClip.h"
#include "JTPlayerObject.h"
#include "ZTImage.h"

namespace jtphost {

// The host's callback object: the one character is the one being edited.
class HostEvents : public CJTPOEventInterface {
public:
    int GetCurrentMan() override { return 0; }
};

// Images released with the scope.
struct OwnedImage {
    _ZTImage image{};
    ~OwnedImage() { ZTImageDestroy(&image); }
};

// The records the player keeps pointers to: they must outlive Finalize.
struct PlayerModel {
    OwnedImage eyeball, teeth;
    std::unique_ptr<_JTPCControlPoint> points = std::make_unique<_JTPCControlPoint>();
    std::unique_ptr<ClipAnimation> clip = std::make_unique<ClipAnimation>();
    std::unique_ptr<IdleAnimation> idle = std::make_unique<IdleAnimation>();
    HostEvents events;
};

// Initialize through ProcessAudio, with an OpenGL context current on this
// thread: OpenGL drawing into the viewport {0, 0, width, height} with the
// given viewport flag (1: read back into images, 0: the context's own
// buffer). `audio` tells whether the player's audio engine started; without
// one the speech is not put on the timeline. kExitFailed when a step fails.
Status SetUpPlayer(CJTPlayerObject& player, const ClipJob& job, int viewportFlag, PlayerModel& model, bool& audio);

// kExitFailed naming the step when the player's result is not 0.
Status CheckPlayer(uint32_t result, const char* step);

}  // namespace jtphost

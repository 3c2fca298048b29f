// Rendering the clip through the player object, as a host drives it: an
// off-screen OpenGL context (OSMesa, BGRA with a 24-bit depth buffer), one
// character made of the face picture, its control points and the painted
// model images, the clip's animation and the idle animation, the speech as
// the soundtrack, and one direct render per frame into an image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HostErrors.h"
#include "HostPicture.h"
#include "HostSpeech.h"
#include "HostVisemes.h"
#include "ZTImage.h"

class CZTWave;

namespace jtphost {

struct ClipJob {
    int width = 0;
    int height = 0;
    int fps = 30;
    long frameLimit = -1;  // -1: every frame of the soundtrack
    FacePicture* face = nullptr;
    CZTWave* speech = nullptr;  // handed to the player as its soundtrack
    const std::vector<VisemeKey>* visemes = nullptr;
};

// Receives the clip as it is made.
class ClipSink {
public:
    virtual ~ClipSink() = default;
    // The soundtrack is ready (the player's mix) and `frames` frames follow.
    virtual Status Begin(CZTWave& soundtrack, uint32_t frames) = 0;
    // Frame k at timeMs, top row first, with the character's 315 face points
    // (x, y, z, 16.16).
    virtual Status Frame(uint32_t k, uint32_t timeMs, const _ZTImage& image, const int32_t* facePoints) = 0;
};

// Renders the clip into the sink. kExitFailed when the context or a step of
// the player fails.
Status RenderClip(const ClipJob& job, ClipSink& sink);

// The clip's place within the speech: from a little before the first key that
// opens the mouth to a little after the last one, so the idle animation shows
// before and after it. Keys are given in speech time; the clip's keys are
// moved to start at startMs.
struct ClipSpan {
    uint32_t startMs = 0;
    uint32_t lengthMs = 0;
};
ClipSpan SpanOfSpeech(const std::vector<VisemeKey>& visemes, uint32_t speechMs);
std::vector<VisemeKey> KeysFrom(const std::vector<VisemeKey>& visemes, uint32_t startMs);

}  // namespace jtphost

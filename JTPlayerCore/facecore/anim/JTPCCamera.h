// The global camera: the camera track at a time, the frame camera scaled to
// the target picture, and a camera offset taken back to picture units.
//
// CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera and
// CJTPlayerCoreAPI::JTPCUpdateGlobalCamera are declared with the player's
// interface (JTPCCoreAPI.h). All of it runs on the host's thread, before the
// characters are prepared.
#pragma once

#include <cstdint>

#include "model/JTPCRecords.h"
#include "anim/JTPCAnimRecords.h"

struct _ZTImage;

// Rescales a camera offset (*x, *y) from view units to the units of
// `image`: by H / viewHeight when the picture is at least as tall as wide,
// else by W / viewWidth, with the longer side's aspect on the other value.
// Leaves both unchanged for a null area, value or picture, and for a picture
// or view with a side of 0. The host's thread.
void JTPCCalcGlobalCameraOffset(const _JTPCGlobalArea* global, double* x, double* y, const _ZTImage* image) noexcept;

// Resets both cameras of the global area: position (0, 0, 0), zoom 1.0,
// angle 0; each record's time word and padding are kept. Nothing for a null
// global area. The host's thread, before every frame.
void JTPCInitCamera(_JTPCGlobalArea* global) noexcept;

// The player's preview camera: resets cameraB as JTPCInitCamera does, then
// gives it the preview's position, zoom and angle and its time word and
// padding; cameraA is not touched. Returns `global` (null for a null global
// area; a null preview leaves cameraB reset). The host's thread.
_JTPCGlobalArea* JTPCCalcPreviewCamera(_JTPCGlobalArea* global, const _tmpJTPCCameraDataf* preview) noexcept;

namespace ZT::internal {

// The camera of the track at `time`: the default camera (0, 0, 0, zoom 1.0,
// angle 0) without a track or keys; key 0's before its time, the last key's
// at or after the last key's time; between two keys x, y, z and angle by
// their fraction in double, zoom in double from the two time differences
// rounded to float, then rounded to float; two keys at one time give the
// first. Writes x, y, z, zoom and angle of `out`, never its time word. Any
// thread.
void JTPCCameraAtTime(const _JTPCGlobalCameraTrack* track, uint32_t time, _tmpJTPCCameraDataf* out) noexcept;

}  // namespace ZT::internal

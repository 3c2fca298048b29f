// Drawing one character with OpenGL: its mesh parts as textured triangle
// lists in the order that stacks them (eyes, surround, mouth interior,
// teeth, face, outer mesh, lashes), each under the character's head
// transform.
//
// Vertices are the parts' 16.16 values as floats (divided by 65,536), z
// negated so that a larger mesh z lies nearer (the projection's near plane
// is at +1000, JTPCGLFrame.h); coordinates likewise. Each part is converted
// into the area's refBlock.drawScratch: its points as 3 floats, then its
// coordinates as 2 floats.
//
// Layers and their textures (modelTextures entries, JTPCGLTextures.h); a
// layer whose model picture is not set is not drawn:
//   eyes (model image 0): eyeballB then eyeballA, each its own coordinates
//     with entry 2, the third-layer coordinates with entry 7 (model image 6),
//     the iris coordinates with entry 6 (model image 5); depth less-or-equal;
//   surround: the scene's foreground texture, depth less-than;
//   mouth interior (model image 2): 32 face vertices copied into
//     mouthInteriorPoints, 30 triangles, entry 0, no depth test;
//   teeth (model image 1): mouthStripA, mouthStripB, entry 1, no depth test;
//   face: the foreground texture, depth less-than; 508 triangles, 560 (the
//     last 52 closing the eye openings) without model image 0;
//   outer mesh (model image 3): entry 4, no depth test;
//   lashes (model image 4): lashB then lashA, entry 5, no depth test, each
//     twice on the model's contour quads: front winding with its front
//     coordinates, reversed winding with its back ones (culling shows one).
// The global flag 0x100 adds an outline round the first four surround points
// (red for the current character, flag 0x40, else grey).
//
// The thread that owns the OpenGL context only, one character at a time.
#pragma once

#include <cstdint>

#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"

struct _ZTImage;

namespace ZT::internal {

// Draws `part` (its pointCount points, triangleCount triangles of its list,
// its coordinates) with the texture bound now, through `scratch` (room for
// 5 floats a point): textured and blended, or green lines in wireframe
// (global flag 0x1), under the head transform of `mainImage` (area flag
// 0x08). `negateZ` false keeps z as it is (the comic quad). Returns 1; 0,
// drawing nothing, for a part without points, triangles or coordinates or
// of more than 315 points.
int JTPCDrawMeshPartGL(const _JTPCWorkingArea* area, const _JTPCMeshPart* part, float* scratch,
                       const _ZTImage* mainImage, bool negateZ = true);

// Draws the character's layers (above) for `target`: 1, setting rasterReady
// to 1, or -401 with rasterReady the failing layer's result. Nothing is drawn
// (1) when the main image is null or 20 pixels or less wide or high.
int JTPCDrawCharacterGL(const _JTPCImageSetting* setting, _JTPCWorkingArea* area, const _ZTImage* target);

// Converts count points and coordinates into scratch (3 floats a point, z
// negated when asked, then 2 floats a coordinate).
void JTPCPartToScratch(const _JTPCPoint3* points, const _JTPCTexCoord* coords, int count, bool negateZ,
                       float* scratch) noexcept;

}  // namespace ZT::internal

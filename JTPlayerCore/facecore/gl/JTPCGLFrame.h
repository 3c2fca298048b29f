// The OpenGL frame of the face core: viewport, projection and camera, the
// matrix of a character's head transform, the base layer of a frame, the
// read-back of the frame into an image, and picking.
//
// OpenGL 1.1 with the 1.2/1.3 enums of <GL/gl.h> (GL_BGR, GL_BGRA,
// GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER) and GLU, in the host's current
// compatibility-profile context. The drawing relies on these defaults of that
// profile and never sets them: no buffer object bound (client arrays are
// plain pointers), the texture environment GL_MODULATE, glCullFace(GL_BACK)
// (back faces culled once GL_CULL_FACE is on), glDepthRange(0, 1).
//
// Scene units: the shorter side of the reference picture spans -100 to 100,
// the longer one +-100 x (longer / shorter); depth runs from near 1000 to far
// -1000, so a larger scene z lies nearer the viewer.
//
// Every routine runs on the thread that owns the current context only. They
// read the global area and write only OpenGL state and the caller's image or
// outputs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/JTPCRecords.h"

struct _ZTImage;

// Picking: the scene point (*x, *y, *z) under window pixel (windowX,
// windowY), rows counted from the top of the viewport. Sets the projection
// of the two pictures (as JTPCSetProjectionGL), reads the depth under the
// pixel (1.0, the far plane, where nothing can be read; the row is clamped
// into the viewport), unprojects it and takes the camera's roll back out of
// x and y. All three outputs are 0.0 when the viewport is empty or the
// unprojection fails. The outputs must not be null; the global area must be
// valid.
void JTPCUnProjectGL(int windowX, int windowY, double* x, double* y, double* z, const _JTPCGlobalArea* global,
                     const _ZTImage* reference, const _ZTImage* fallback);

namespace ZT::internal {

// The orthographic extents of a frame, in scene units.
struct JTPCOrthoExtents {
    double left, right, bottom, top;
};

// The extents of the projection for a picture of width x height with the two
// cameras' zooms: before (raw) and after a zero extent is replaced by -100 or
// 100 (used). The base layer's plain quad covers the raw extents.
void JTPCProjectionExtents(const _JTPCGlobalArea* global, int width, int height, JTPCOrthoExtents* raw,
                           JTPCOrthoExtents* used) noexcept;

// The picture size the projection is set for: the reference's when both its
// sides are non-zero, else the fallback's, else 1 x 1. Null pictures count as
// zero-sided.
void JTPCProjectionSize(const _ZTImage* reference, const _ZTImage* fallback, int* width, int* height) noexcept;

// Viewport, projection and camera of a frame with the proportions of the
// reference picture (see JTPCProjectionSize): culling on with fronts
// counter-clockwise, glOrtho(extents, 1000, -1000), then the modelview reset
// and the two cameras' gluLookAt. Leaves GL_MODELVIEW the matrix mode.
void JTPCSetProjectionGL(const _JTPCGlobalArea* global, const _ZTImage* reference, const _ZTImage* fallback);

// Multiplies the modelview matrix by the character's head transform (when
// headTransformOn) about its roll centre and then by the mesh-space scale of
// `image`: mesh units x 100/256, the longer side stretched by its aspect. A
// head scale that is not a positive finite number counts as 1.0 (a zeroed
// record would otherwise make the matrix singular and hide the character). A
// null or zero-sided image is square. Returns 1. The area must be valid.
int JTPCApplyHeadTransformGL(const _JTPCWorkingArea* area, const _ZTImage* image, bool headTransformOn);

// The base layer of a frame, drawn once by the character whose glDrawing is 1
// (first of the frame): clear to white, the projection of target and second,
// a quad of the background colour over the extents, then, unless the global
// wireframe flag clears to white again or the second picture is the target
// itself: a BGRA target is cleared to the background colour with alpha 0;
// otherwise the foreground picture (global flag 0x80) and the background
// picture in its fit mode (or the plain colour). 1 at once when glDrawing is
// not 1; 0 for a null target or one without pixels; else 1. The area must be
// valid.
int JTPCDrawBaseLayerGL(const _JTPCWorkingArea* area, const _ZTImage* second, const _ZTImage* target);

// Reads the width x height rectangle at (x, y) of the frame buffer (rows
// bottom-up, as OpenGL counts them) into the first rows of `image`, written
// at its stride; pooled pixels are locked for the read. GL_BGR for 3 bytes
// per pixel, GL_BGRA for 4. Returns 1; 0 with nothing written for a null
// image, one without pixels, another pixel size, a negative size or a
// rectangle wider or taller than the image. `unused` is not read.
int JTPCReadPixels(const void* unused, _ZTImage* image, int x, int y, int width, int height);

// glPixelStorei(GL_UNPACK_ALIGNMENT or GL_PACK_ALIGNMENT, a): a = 8 for a
// width in pixels that is a multiple of 8, 4 for a multiple of 4, 2 when even,
// else 1.
int JTPCAlignmentForWidth(int width) noexcept;

// The face core's plain copy and fill of raw memory.
void JTPCMemCopy(void* destination, const void* source, size_t count) noexcept;
void JTPCMemSet(void* destination, int value, size_t count) noexcept;

}  // namespace ZT::internal

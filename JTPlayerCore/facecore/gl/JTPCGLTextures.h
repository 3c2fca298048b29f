// The OpenGL textures of the characters and the scene: each character's
// model pictures (modelTextures of its working area) and the scene's
// foreground and background pictures (the global area), uploaded into the
// host's current context and deleted again.
//
// modelTextures entries and the image-setting slot each holds:
//   0 mouthImage, 1 image1, 2 image0, 3 the comic quad's (made by the
//   drawing), 4 image3, 5 image4, 6 image5, 7 image6.
// Names are 0 until the first upload and again after a release; a new upload
// of a slot deletes and regenerates its name.
//
// Model and foreground pictures are uploaded in the format of their pixel
// type: BGRA (internal format 4) or BGR (3); any other type is converted to
// BGRA first, so the upload never reads past the picture's pixels. Rows are
// read at the picture's stride, pooled pixels locked for the upload.
//
// The routines of CJTPlayerCoreAPI that wrap these are declared with the
// player's interface (JTPCCoreAPI.h). Every routine runs on the thread that
// owns the current OpenGL context, never on the per-character workers.
#pragma once

#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"

struct _ZTImage;

namespace ZT::internal {

// glPixelStorei(GL_UNPACK_ALIGNMENT, a) from the picture's width: 8 for a
// multiple of 8, 4 for a multiple of 4, 2 when even, else 1. Nothing for a
// null picture.
void JTPCSetUnpackAlignment(const _ZTImage* picture);

// For each set slot (mouthImage, image0, image1, image3 to image6 in that
// order) a fresh texture in its modelTextures entry: the old one deleted,
// linear filtering, clamped to the edge. Slots whose picture is null keep
// their texture. A picture without pixels, or of a 16-bit type without a
// converter, gets a name without an image. Returns 1.
int JTPCUploadModelTextures(_JTPCWorkingArea* area, const _JTPCImageSetting* setting);

// The foreground texture: a null picture keeps the current one; otherwise the
// old one is deleted and the picture uploaded (linear, border colour opaque
// black). Returns 1.
int JTPCUploadForegroundTexture(_JTPCGlobalArea* global, const _ZTImage* picture);

// The background texture: the old one is always deleted (name 0); a null
// picture or one without pixels leaves none. BGRA and BGR pictures are
// uploaded as they are; a picture of another type gets a name without an
// image (the base layer then shows the background colour's border).
// Returns 1.
int JTPCUploadBackgroundTexture(_JTPCGlobalArea* global, const _ZTImage* picture);

// Deletes the area's eight model textures (entries 2, 1, 0, 3 to 7), and
// first the global foreground and background textures when the area's
// glDrawing is 1; every deleted name becomes 0. Returns 1.
int JTPCReleaseAreaTextures(_JTPCWorkingArea* area);

// Deletes (and zeroes) the global foreground and background textures. A
// scene with no character whose glDrawing is 1 has no one else to let them
// go. Returns 1; nothing for a null area.
int JTPCReleaseGlobalTextures(_JTPCGlobalArea* global);

// Deletes (and zeroes) the model texture of every slot whose picture is
// null; entry 3 is not touched. Returns 1.
int JTPCReleaseEmptyModelTextures(_JTPCWorkingArea* area, const _JTPCImageSetting* setting);

// Uploads `picture` into the texture bound to GL_TEXTURE_2D, level 0: BGRA
// and BGR as they are, other types converted to BGRA; `whiteTransparent`
// gives pure white pixels alpha 0 (as the software path keys them). Reads
// the rows at the stride, locks pooled pixels. False, with no image given,
// when the picture has no pixels or cannot be converted.
bool JTPCTexImageFromPicture(const _ZTImage* picture, bool whiteTransparent = false);

}  // namespace ZT::internal

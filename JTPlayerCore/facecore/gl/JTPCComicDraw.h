// Drawing the comic-effect slots: each visible layer of a slot becomes one
// textured quad on the area's quadPart, its box interpolated between the
// layer's two keys for the slot's run time, showing one cell of the effect's
// sprite sheet, turned with the head and the face roll as the layer says.
//
// Positions are mesh units (ZTFixed, y up). The records are the host's
// (anim/JTPCComicRecords.h) and only read. Indexes into arrays the records
// give no count for (an effect's imageIndex into `images`, a layer's
// frameListIndex into the picture's frameLists) stay the host's contract: the
// face core cannot check them. A null images, frameLists or frames array and
// an empty frame list hide the layer (nothing drawn, not a failure).
//
// The drawing runs on the thread that owns the OpenGL context, after the
// character's preparation; it points quadPart at the slot's quad arrays and
// rewrites them and the slot's opacity for each layer it draws.
#pragma once

#include <cstdint>

#include "anim/JTPCComicLayer.h"
#include "anim/JTPCComicRecords.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"

struct _ZTImage;

namespace ZT::internal {

// Draws every visible layer of comic slot `slot` (0 to 7) with the stamp
// picture stamps->image[slot]: 1, or 0 at the first layer whose preparation,
// head rotation or quad draw fails (layers drawn before stay drawn).
// `target` is not read.
int JTPCDrawEffectSlotGL(_JTPCWorkingArea* area, const _JTPCImageSetting* setting, const _tmpJTPCStampCollect* stamps,
                         const _JTPCComicEffectTrackDataCollection* collection, const _ZTImage* target, uint16_t slot);

// Draws quadPart as one comic stamp: blended at alpha trunc(comicLevel/255 x
// the slot's opacity), the stamp uploaded afresh into modelTextures entry 3
// (BGRA and BGR as they are; an RGB565 stamp as BGRA with pure white
// transparent, as the software path keys it), depth test off, under the head
// transform when the area's flag 0x08 and followHead are set. Nothing is
// drawn unless the main image is more than 20 pixels wide and high, or
// without a stamp. Returns 1; sets rasterReady to 1 after a draw.
int JTPCDrawComicQuadGL(const _JTPCImageSetting* setting, const _ZTImage* stamp, _JTPCWorkingArea* area,
                        const _ZTImage* mainImage, int slot, bool followHead);

// Debug dumps: the image's width x height x bytesPerPixel pixel bytes (row
// by row at its stride), or a x b x c bytes, written to the file at `path`
// (UTF-8). 1 when written; 0 for a null argument, no pixels or a file that
// cannot be written.
int JTPCDumpImageRaw(const void* unused, const _ZTImage* image, const char* path);
int JTPCDumpBytesRaw(const void* unused, int a, int b, int c, const void* bytes, const char* path);

}  // namespace ZT::internal

// The player's handling of what a host hands a character before it plays:
// the slots its pictures go to, the texture copies made of them, the
// control-point parts kept across a refit, the rescaling of control points,
// the head's box and the tile grid of a read-back. CJTPlayerObject's content
// methods are built on these; they take the player's records as arguments so
// that each rule can be checked on its own.
//
// Threads: the host's thread, between frames; everything that uploads or
// draws needs the host's OpenGL context current on that thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZTFixed.h"
#include "ZTImage.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"

namespace ZT::internal {

// ---- Picture slots ----

// The number of slots of an image setting: 0 the main image, 1 the second
// image, 2 to 8 the model images (4 the mouth image).
inline constexpr int kJTPImageSlotCount = 9;
inline constexpr int kJTPFirstModelSlot = 2;
inline constexpr int kJTPMouthSlot = 4;
inline constexpr int kJTPModelImageCount = 7;

// The slot of SetModel's argument m1 to m7 (index 0 to 6), which is also the
// slot of SetFaceImg's image type 0 to 6: the fourth and fifth go to slots 6
// and 5, crossed.
inline constexpr int kJTPModelSlotOf[kJTPModelImageCount] = {2, 3, 4, 6, 5, 7, 8};

// The slot of an image type, or -1 for a type outside 0 to 6.
constexpr int JTPModelSlotOfType(int type) noexcept
{
    return type >= 0 && type < kJTPModelImageCount ? kJTPModelSlotOf[type] : -1;
}

// The picture pointer of slot 0 to 8 of a setting.
_ZTImage*& JTPImageSlot(_JTPCImageSetting& setting, int slot) noexcept;
_ZTImage* JTPImageSlot(const _JTPCImageSetting& setting, int slot) noexcept;

// ---- Texture copies ----

// The size a picture of width x height is uploaded at. Unless any size is
// allowed, a picture with a side that is not a power of two has each such
// side raised to the power of two of its bit length (300 to 512, 513 to
// 1024) and then both sides capped at textureSize; resize tells whether that
// changes anything. A side of 0 counts as a power of two and stays 0; both
// sides powers of two are kept, even above textureSize.
struct JTPTextureSize {
    int width;
    int height;
    bool resize;
};
JTPTextureSize JTPTextureCopySize(int width, int height, bool anySize, int textureSize) noexcept;

// True for a picture with pixels and both sides at least 1: only those are
// uploaded.
bool JTPHasUploadablePixels(const _ZTImage* picture) noexcept;

// Makes `copy` (a zeroed or destroyed record) the texture copy of `picture`:
// a copy of its own size and type, resized to JTPTextureCopySize (the
// resize reads the picture itself, which gives the same pixels).
// 0 on success; otherwise the image library's failure (0x80000003 for a
// picture without pixels or with a side of 0), `copy` then destroyed. The
// picture is only read.
ZT::Result JTPMakeTextureCopy(const _ZTImage* picture, bool anySize, int textureSize, _ZTImage* copy);

// ---- Uploads (the host's OpenGL context current) ----

// SetFaceImg's work on one character: the slot of `type` receives the
// picture (a type outside 0 to 6 changes no slot); a picture is uploaded as
// its texture copy into the area's texture of that slot alone, and without
// one every empty slot's texture is deleted (status 101). A picture that
// gives no copy (no pixels, a side of 0, a type the resize cannot read)
// uploads nothing.
void JTPSetModelImage(_JTPCWorkingArea* area, _JTPCImageSetting* setting, int type, _ZTImage* picture, bool anySize,
                      int textureSize);

// Uploads texture copies of slots 2 to 8 of `setting` into the area. 0, or
// 0x80000000 when a copy cannot be made of a picture with pixels (nothing of
// the area uploaded then) or the face core refuses the area.
uint32_t JTPUploadModelImages(_JTPCWorkingArea* area, const _JTPCImageSetting& setting, bool anySize,
                              int textureSize);

// The main image's texture copy as the global picture texture. Nothing (0)
// for a picture without pixels or a side of 0; 0x80000000 with the global
// status -103 when no copy can be made, else status 101 and 0.
uint32_t JTPUploadForegroundImage(_JTPCGlobalArea* global, const _ZTImage* picture, int textureSize);

// The second image's texture copy as the global background texture; a null
// picture, or one without pixels, only deletes the old texture. 0x80000000
// with status -103 when a copy of a picture with pixels cannot be made (the
// old texture then kept), else status 101 and 0.
uint32_t JTPUploadBackgroundImage(_JTPCGlobalArea* global, const _ZTImage* picture, int textureSize);

// The character's mouth image: `mouth` (destroyed first when it has
// pixels) wrapped around the 32 x 32 BGR `pixels` and cut from the face
// picture at the record's mouth; on success it becomes the setting's mouth
// slot. False when the face core refuses the cut: the slot is kept and
// `mouth` left without pixels.
bool JTPCutMouthImage(_JTPCWorkingArea* area, _ZTImage* face, _JTPCControlPoint* points, _ZTImage* mouth,
                      uint8_t* pixels, _JTPCImageSetting* setting);

// ---- Control points ----

// The bytes from offset 60 that the host gives for a layout type: 4 points
// (type 0), 23 (type 1), 51 (type 2); type 3 counts as the whole record and
// any other type as nothing (0 bytes).
inline constexpr size_t kJTPCtrlPointPartOffset = 60;
size_t JTPCtrlPointPartBytes(uint16_t type) noexcept;

// The type-dependent part of `source` kept in `keep`: with `part` set, the
// keep's type becomes the source's and the part of that type is copied (the
// whole record for type 3); without it the whole record. Nothing for a null
// record.
void JTPStoreCtrlPoint(const _JTPCControlPoint* source, _JTPCControlPoint* keep, int part) noexcept;

// The reverse: the part selected by the keep's type (or, without `part`, the
// whole record) copied from `keep` into `target`. Nothing for a null record.
void JTPRestoreCtrlPoint(_JTPCControlPoint* target, const _JTPCControlPoint* keep, int part) noexcept;

// A size ratio newSide / oldSide, formed in single precision, as 16.16
// rounded away from zero; 0x80000000 when it does not fit.
ZTFixed JTPSizeRatioToFix(int newSide, int oldSide) noexcept;

// Scales the 315 points and the two extra points of `points` from a picture
// of w0 x h0 to one of w1 x h1 (x by w1 / w0, y by h1 / h0, each factor in
// 16.16, ZTFixMul); the surround triples stay. False with the record
// untouched for a null record, a side that is not positive or a factor that
// does not fit 16.16.
bool JTPOffsetCtrlPoints(_JTPCControlPoint* points, int w0, int h0, int w1, int h1) noexcept;

// ---- Face queries ----

// The head's position and box in the output scale (a normalised 1.0 is
// 100), for a target of width x height pixels, from the area's face centre
// (fitMeasures) and head transform and the record's landmarks 18 and 20
// (left, right) and 14 and 54 (top, bottom). The aspect divisors are in
// single precision. False, nothing written, for a null record or area or a
// target side that is not positive.
struct JTPHeadBox {
    double x, y, left, right, top, bottom;
};
bool JTPHeadPosition(const _JTPCWorkingArea* area, const _JTPCControlPoint* points, int targetWidth,
                     int targetHeight, JTPHeadBox* out) noexcept;

// ---- Tiles of a read-back ----

// The tiles a target of width x height is read back in through a viewport of
// viewWidth x viewHeight: tiles of min(view, textureSize) on each side, the
// column and row counts by a single-precision ceiling. False for a view or
// texture side that is not positive (the tiles would never end) or a target
// side below 0.
struct JTPTileGrid {
    int tileWidth;
    int tileHeight;
    int columns;
    int rows;
};
bool JTPTileGridFor(int width, int height, int viewWidth, int viewHeight, int textureSize, JTPTileGrid* out) noexcept;

// ---- Mesh style and cameras ----

// The zoom factor kept for a preview zoom: 1 / zoom in single precision.
// False, nothing written, for a zoom of 0, one that is not finite or one so
// small that its factor would be infinite.
bool JTPPreviewZoomFactor(float zoom, float* factor) noexcept;

}  // namespace ZT::internal

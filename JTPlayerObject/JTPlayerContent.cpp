/*
 * Turns the pictures and control points a host supplies into what the face core and the OpenGL
 * layer take. The uploads share one path: JTPHasUploadablePixels screens the picture,
 * JTPMakeTextureCopy builds a local copy at the size JTPTextureCopySize gives, the copy is
 * uploaded and then destroyed, so the host's picture is only read. The outcome goes into the
 * status of the area or global record, a return code, or both. The control-point, head-box, tile
 * and zoom functions compute from their arguments alone, and nothing is remembered here between
 * calls.
 */
#include "JTPlayerContent.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "ZTImageResize.h"
#include "fit/JTPCFit.h"
#include "gl/JTPCGLTextures.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCStatus.h"

namespace ZT::internal {

namespace {

// The slots of an image setting in slot order.
constexpr _ZTImage* _JTPCImageSetting::*kSlotMembers[kJTPImageSlotCount] = {
    &_JTPCImageSetting::mainImage,  &_JTPCImageSetting::secondImage, &_JTPCImageSetting::image0,
    &_JTPCImageSetting::image1,     &_JTPCImageSetting::mouthImage,  &_JTPCImageSetting::image3,
    &_JTPCImageSetting::image4,     &_JTPCImageSetting::image5,      &_JTPCImageSetting::image6,
};

// Clearing the lowest set bit leaves 0 only for 0 and single-bit numbers: 512 & 511 is 0, but 300
// & 299 is 296. The sign test comes first, so side - 1 cannot overflow for the smallest int.
constexpr bool IsPowerOfTwoOrZero(int side) noexcept { return side >= 0 && (side & (side - 1)) == 0; }

// The power of two of a side's bit length; a negative side, which no
// picture has, becomes 1.
int RaiseToPowerOfTwo(int side) noexcept
{
    if (side <= 0) return side == 0 ? 0 : 1;
    if (IsPowerOfTwoOrZero(side)) return side;
    // Exact powers have already returned, so shifting by the bit length gives the next power
    // above: 300 has 9 bits and becomes 512.
    const int bits = std::bit_width(static_cast<unsigned>(side));
    // Above 2^30 the bit length is 31, and 1 << 31 does not fit an int. INT32_MAX stands in, and
    // the caller's cap brings it down.
    return bits >= 31 ? INT32_MAX : 1 << bits;
}

}  // namespace

// The slot is not range-checked, so callers pass 0 to 8 only. A reference to the pointer is
// returned, which lets callers assign the slot through it.
_ZTImage*& JTPImageSlot(_JTPCImageSetting& setting, int slot) noexcept { return setting.*kSlotMembers[slot]; }

_ZTImage* JTPImageSlot(const _JTPCImageSetting& setting, int slot) noexcept { return setting.*kSlotMembers[slot]; }

JTPTextureSize JTPTextureCopySize(int width, int height, bool anySize, int textureSize) noexcept
{
    if (anySize || (IsPowerOfTwoOrZero(width) && IsPowerOfTwoOrZero(height))) return {width, height, false};
    int w = RaiseToPowerOfTwo(width);
    int h = RaiseToPowerOfTwo(height);
    // The cap follows the raising, so a picture can end up smaller than it was: with a textureSize
    // of 1024, 1500 x 512 is raised to 2048 x 512 and then cut to 1024 x 512. Each side is treated
    // alone, so the aspect ratio is not kept.
    if (w > textureSize) w = textureSize;
    if (h > textureSize) h = textureSize;
    // The comparison is needed because raising and capping can cancel out: a side of 1500 with a
    // textureSize of 1500 goes to 2048 and back to 1500. If the other side is unchanged too, a
    // plain copy is enough.
    return {w, h, w != width || h != height};
}

bool JTPHasUploadablePixels(const _ZTImage* picture) noexcept
{
    return picture != nullptr && picture->width > 0 && picture->height > 0 && ZTImageHasPixels(picture);
}

ZT::Result JTPMakeTextureCopy(const _ZTImage* picture, bool anySize, int textureSize, _ZTImage* copy)
{
    if (copy == nullptr) return ZT::ZT_E_INVALIDARG;
    if (!JTPHasUploadablePixels(picture)) {
        ZTImageDestroy(copy);
        return ZT::ZT_E_INVALIDARG;
    }
    // Resizing straight from the picture gives the pixels a resize of its
    // exact copy would, without writing the full-size copy first: for a
    // 4000 x 3000 photo that copy costs as much as the upload.
    const JTPTextureSize size = JTPTextureCopySize(picture->width, picture->height, anySize, textureSize);
    ZT::Result r;
    if (size.resize) {
        r = ZTImageResize(picture, size.width, size.height, copy);
    } else {
        r = ZTImageCreate(copy, picture->width, picture->height, static_cast<ZTPixelType>(picture->type));
        // Pixels are copied only once the record exists, and a failure here replaces r, so the
        // single test below covers the resize, the creation and the copy.
        if (r.Code() == 0) r = ZTImageCopy(copy, picture);
    }
    if (r.Code() != 0) {
        ZTImageDestroy(copy);
        return r;
    }
    return ZT::ZT_OK;
}

namespace {

// Destroys the copies of a local setting's slots 2 to 8.
void DestroyCopies(_ZTImage (&copies)[kJTPImageSlotCount])
{
    // Runs over the whole array, not just the filled slots; the entries that got no copy are still
    // the zeroed records they started as.
    for (_ZTImage& c : copies) ZTImageDestroy(&c);
}

}  // namespace

void JTPSetModelImage(_JTPCWorkingArea* area, _JTPCImageSetting* setting, int type, _ZTImage* picture, bool anySize,
                      int textureSize)
{
    const int slot = JTPModelSlotOfType(type);
    // The setting keeps the caller's pointer, not the texture copy, so the picture has to outlive
    // its stay in the slot. Storing a null picture here first means the release at the end already
    // sees this slot as empty.
    if (setting != nullptr && slot >= 0) JTPImageSlot(*setting, slot) = picture;
    if (picture != nullptr) {
        if (slot < 0) return;
        _ZTImage copy{};
        if (JTPMakeTextureCopy(picture, anySize, textureSize, &copy).Code() == 0) {
            // A fresh setting with one slot filled limits the upload to that slot; passing the
            // caller's setting would offer its other pictures too, at their own sizes.
            _JTPCImageSetting local{};
            JTPImageSlot(local, slot) = &copy;
            CJTPlayerCoreAPI::JTPCInitTexOGL(area, &local);
        }
        ZTImageDestroy(&copy);
        return;
    }
    // Only a null picture reaches this point, and it does so even with a type outside 0 to 6, so
    // such a call still releases the textures of empty slots.
    if (area == nullptr || setting == nullptr) return;
    area->status = JTPCReleaseEmptyModelTextures(area, setting) == 1 ? JTPC_STATUS_INIT_OK
                                                                     : JTPC_STATUS_INIT_SETUP_FAILED;
}

uint32_t JTPUploadModelImages(_JTPCWorkingArea* area, const _JTPCImageSetting& setting, bool anySize,
                              int textureSize)
{
    _ZTImage copies[kJTPImageSlotCount]{};
    // The local setting points into copies, so the copies must stay alive until JTPCInitTexOGL has
    // returned.
    _JTPCImageSetting local{};
    for (int slot = kJTPFirstModelSlot; slot < kJTPImageSlotCount; ++slot) {
        const _ZTImage* picture = JTPImageSlot(setting, slot);
        if (picture == nullptr) continue;
        // A picture without pixels leaves its slot null and does not count as a failure, unlike a
        // picture with pixels whose copy cannot be made.
        if (!JTPHasUploadablePixels(picture)) continue;
        if (JTPMakeTextureCopy(picture, anySize, textureSize, &copies[slot]).Code() != 0) {
            // All copies are made before the first upload, so giving up here leaves the area's
            // textures as they were; the copies already made are released first.
            DestroyCopies(copies);
            return 0x80000000u;
        }
        JTPImageSlot(local, slot) = &copies[slot];
    }
    const int16_t r = CJTPlayerCoreAPI::JTPCInitTexOGL(area, &local);
    DestroyCopies(copies);
    return r == 0 ? 0u : 0x80000000u;
}

uint32_t JTPUploadForegroundImage(_JTPCGlobalArea* global, const _ZTImage* picture, int textureSize)
{
    if (global == nullptr || !JTPHasUploadablePixels(picture)) return 0;
    const bool anySize = (global->flags & JTPC_GLOBAL_ANY_TEXTURE_SIZE) != 0;
    _ZTImage copy{};
    const bool made = JTPMakeTextureCopy(picture, anySize, textureSize, &copy).Code() == 0;
    // The upload is tried only when the copy was made, and only a return of 1 counts as success.
    // Either failure ends in the same status and return code.
    const bool uploaded = made && JTPCUploadForegroundTexture(global, &copy) == 1;
    ZTImageDestroy(&copy);
    global->status = uploaded ? JTPC_STATUS_INIT_OK : JTPC_STATUS_INIT_SETUP_FAILED;
    return uploaded ? 0u : 0x80000000u;
}

uint32_t JTPUploadBackgroundImage(_JTPCGlobalArea* global, const _ZTImage* picture, int textureSize)
{
    if (global == nullptr) return 0;
    const bool anySize = (global->flags & JTPC_GLOBAL_ANY_TEXTURE_SIZE) != 0;
    _ZTImage copy{};
    // Starts true because a missing picture is a valid request: the copy then stays empty and is
    // still handed to the upload.
    bool ok = true;
    if (JTPHasUploadablePixels(picture)) ok = JTPMakeTextureCopy(picture, anySize, textureSize, &copy).Code() == 0;
    // An empty copy deletes the old texture and leaves none.
    if (ok) ok = JTPCUploadBackgroundTexture(global, &copy) == 1;
    ZTImageDestroy(&copy);
    global->status = ok ? JTPC_STATUS_INIT_OK : JTPC_STATUS_INIT_SETUP_FAILED;
    return ok ? 0u : 0x80000000u;
}

bool JTPCutMouthImage(_JTPCWorkingArea* area, _ZTImage* face, _JTPCControlPoint* points, _ZTImage* mouth,
                      uint8_t* pixels, _JTPCImageSetting* setting)
{
    if (mouth == nullptr || pixels == nullptr || setting == nullptr) return false;
    if (ZTImageHasPixels(mouth)) ZTImageDestroy(mouth);
    // The image lies over the caller's buffer, which needs at least 32 x 32 x 3 = 3072 bytes and
    // must live as long as the mouth image is in use.
    if (ZTImageWrap(mouth, 32, 32, ZT_PIXEL_BGR24, false, pixels) == nullptr) return false;
    if (CJTPlayerCoreAPI::JTPCGetMouthImage(area, face, points, mouth) != 0) {
        // Unwrapped again, so that the record does not pass for a mouth
        // image already made.
        ZTImageDestroy(mouth);
        return false;
    }
    setting->mouthImage = mouth;
    return true;
}

size_t JTPCtrlPointPartBytes(uint16_t type) noexcept
{
    switch (type) {
        case JTPC_POINTS_TYPE0:
        case JTPC_POINTS_TYPE1:
        case JTPC_POINTS_TYPE2:
            // The type indexes the count table only inside these cases, so an unknown type never
            // reaches the table and falls to 0 bytes.
            return static_cast<size_t>(kJTPCGivenPointCount[type]) * sizeof(_JTPCPoint2);
        case JTPC_POINTS_FITTED:
            return sizeof(_JTPCControlPoint);
        default:
            return 0;
    }
}

namespace {

void CopyTypePart(_JTPCControlPoint* to, const _JTPCControlPoint* from, uint16_t type) noexcept
{
    const size_t bytes = JTPCtrlPointPartBytes(type);
    // The full record size marks the fitted type, which is copied from the start of the record.
    // The smaller parts begin at kJTPCtrlPointPartOffset, and the fields before it stay as they
    // are in the target.
    if (bytes == sizeof(_JTPCControlPoint)) {
        if (to != from) std::memcpy(to, from, bytes);
    } else if (bytes != 0) {
        std::memmove(reinterpret_cast<unsigned char*>(to) + kJTPCtrlPointPartOffset,
                     reinterpret_cast<const unsigned char*>(from) + kJTPCtrlPointPartOffset, bytes);
    }
}

}  // namespace

void JTPStoreCtrlPoint(const _JTPCControlPoint* source, _JTPCControlPoint* keep, int part) noexcept
{
    if (source == nullptr || keep == nullptr || source == keep) return;
    if (part == 0) {
        std::memcpy(keep, source, sizeof *keep);
        return;
    }
    // The keep remembers the type its points were stored under, and JTPRestoreCtrlPoint picks the
    // part by it. A refit that changes the record's own type therefore does not change which bytes
    // come back.
    keep->type = source->type;
    CopyTypePart(keep, source, JTPCControlPointType(*source));
}

void JTPRestoreCtrlPoint(_JTPCControlPoint* target, const _JTPCControlPoint* keep, int part) noexcept
{
    if (target == nullptr || keep == nullptr || target == keep) return;
    if (part == 0) {
        std::memcpy(target, keep, sizeof *target);
        return;
    }
    CopyTypePart(target, keep, JTPCControlPointType(*keep));
}

ZTFixed JTPSizeRatioToFix(int newSide, int oldSide) noexcept
{
    // The quotient is rounded to single precision before it is widened: 320 / 640 is 0.5 and gives
    // 32768. oldSide must not be 0, which JTPOffsetCtrlPoints rules out before calling.
    const float ratio = static_cast<float>(newSide) / static_cast<float>(oldSide);
    return ZTDoubleToFix(static_cast<double>(ratio));
}

bool JTPOffsetCtrlPoints(_JTPCControlPoint* points, int w0, int h0, int w1, int h1) noexcept
{
    if (points == nullptr || w0 <= 0 || h0 <= 0 || w1 <= 0 || h1 <= 0) return false;
    const ZTFixed sx = JTPSizeRatioToFix(w1, w0);
    const ZTFixed sy = JTPSizeRatioToFix(h1, h0);
    // INT32_MIN marks a ratio too large for 16.16, such as 40000 / 1. Both factors are tested
    // before the first point is written, so a refusal never leaves the record half scaled.
    if (sx == INT32_MIN || sy == INT32_MIN) return false;
    auto scale = [sx, sy](_JTPCPoint2& p) {
        p.x = ZTFixMul(p.x, sx);
        p.y = ZTFixMul(p.y, sy);
    };
    for (_JTPCPoint2& p : points->points) scale(p);
    scale(points->extraPointA);
    scale(points->extraPointB);
    return true;
}

bool JTPHeadPosition(const _JTPCWorkingArea* area, const _JTPCControlPoint* points, int targetWidth,
                     int targetHeight, JTPHeadBox* out) noexcept
{
    if (area == nullptr || points == nullptr || out == nullptr || targetWidth <= 0 || targetHeight <= 0) return false;
    // Only the longer side gets a divisor above 1: a target of 800 x 400 has ax = 2 and ay = 1, so
    // a tx of 10 moves the box by 5.
    float ax = 1.0f;
    float ay = 1.0f;
    if (targetWidth > targetHeight)
        ax = static_cast<float>(targetWidth) / static_cast<float>(targetHeight);
    else
        ay = static_cast<float>(targetHeight) / static_cast<float>(targetWidth);
    // A normalised coordinate (2^24 is 1.0) in the output scale (1.0 is 100).
    auto u = [](ZTFixed v) { return static_cast<double>(v) * (1.0 / 65536.0) * 0.390625; };
    // u takes 2^24 to 256 and then, times 0.390625, to 100. The landmarks below pass through the
    // pixel-to-mesh conversion first, so they share this scale with the centre.
    const double cx = u(area->fitMeasures[kJTPCFitFaceCentreX]);
    const double cy = u(area->fitMeasures[kJTPCFitFaceCentreY]);
    const double tx = area->headTransform[0];
    const double ty = area->headTransform[1];
    const double s = area->headTransform[2];
    JTPHeadBox box;
    box.x = cx + tx / ax;
    // The horizontal shift is added but the vertical one is subtracted, so a positive ty lowers y,
    // top and bottom alike.
    box.y = cy - ty / ay;
    // Each edge is the landmark's distance from the face centre divided by s and set off from the
    // shifted centre. With cx 50, a landmark at 40, s 2 and no shift, left is 50 + (40 - 50) / 2 =
    // 45.
    box.left = box.x + (u(JTPCPixelToMeshX(area, points->surround[18].x)) - cx) / s;
    box.right = box.x + (u(JTPCPixelToMeshX(area, points->surround[20].x)) - cx) / s;
    box.top = cy + (u(JTPCPixelToMeshY(area, points->surround[14].y)) - cy) / s - ty / ay;
    box.bottom = cy + (u(JTPCPixelToMeshY(area, points->surround[54].y)) - cy) / s - ty / ay;
    *out = box;
    return true;
}

bool JTPTileGridFor(int width, int height, int viewWidth, int viewHeight, int textureSize, JTPTileGrid* out) noexcept
{
    if (out == nullptr || viewWidth <= 0 || viewHeight <= 0 || textureSize <= 0 || width < 0 || height < 0)
        return false;
    JTPTileGrid grid;
    grid.tileWidth = viewWidth < textureSize ? viewWidth : textureSize;
    grid.tileHeight = viewHeight < textureSize ? viewHeight : textureSize;
    // A partly filled last tile counts as a whole one: a width of 1000 in tiles of 256 gives 3.9
    // and so 4 columns. A width of 0 gives none.
    grid.columns = static_cast<int>(std::ceil(static_cast<float>(width) / static_cast<float>(grid.tileWidth)));
    grid.rows = static_cast<int>(std::ceil(static_cast<float>(height) / static_cast<float>(grid.tileHeight)));
    *out = grid;
    return true;
}

bool JTPPreviewZoomFactor(float zoom, float* factor) noexcept
{
    if (factor == nullptr || zoom == 0.0f || !std::isfinite(zoom)) return false;
    const float f = 1.0f / zoom;
    // The reciprocal of a tiny but finite zoom can overflow: 1e-39 would give 1e39, beyond a
    // float. A negative zoom passes, so -2 gives -0.5.
    if (!std::isfinite(f)) return false;
    *factor = f;
    return true;
}

}  // namespace ZT::internal

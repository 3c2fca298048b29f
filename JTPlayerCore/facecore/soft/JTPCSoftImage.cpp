/*
 * Turns pixel indices into channel values and back through one pair of switch-based accessors, and
 * builds the whole-image operations on top of them or on raw bytes. The mouth interior and the
 * nearest-neighbour resize go through the accessors, so their two images may differ in type;
 * copying, centring and tiling all end in one clipped row copy that moves bytes unconverted. The
 * accessors count pixels along packed rows, while the row copy steps by each image's stride. Sine
 * and cosine share a single lookup in the built-in face model's table.
 */
#include "soft/JTPCSoftImage.h"

#include <algorithm>
#include <cstring>

#include "model/JTPCControlPoint.h"
#include "model/JTPCFaceModel.h"

namespace {

// The shade map is indexed with the same k as the mouth pixels, so it must hold at least 32 x 32 =
// 1,024 entries.
constexpr int kMouthSide = 32;

// Screens a descriptor before its sizes are used as divisors, loop steps or pointer offsets. Type
// and stride are not looked at.
bool Empty(const QD2Image* image) noexcept
{
    return image == nullptr || image->pixels == nullptr || image->width <= 0 || image->height <= 0;
}

// The types JTPCPutPixel has a case for; a mouth image of another type would come out unwritten.
bool Written(int type) noexcept { return type >= 0 && type <= 2; }

}  // namespace

void JTPCGetPixel(const void* pixels, int type, int64_t k, int* red, int* green, int* blue, int* alpha) noexcept
{
    const auto* p = static_cast<const uint8_t*>(pixels);
    switch (type) {
    case 0:
        p += 4 * k;
        *red = p[2], *green = p[1], *blue = p[0], *alpha = p[3];
        break;
    case 1:
        p += 3 * k;
        *red = p[2], *green = p[1], *blue = p[0];
        break;
    case 2: {
        p += 2 * k;
        // The low byte comes first. The masks leave the missing low bits at zero, so full white,
        // 0xFFFF, reads back as 248, 252, 248 and not 255. Alpha is not touched.
        const int w = p[0] | p[1] << 8;
        *red = (w >> 8) & 0xF8, *green = (w >> 3) & 0xFC, *blue = (w << 3) & 0xF8;
        break;
    }
    case 3:
    case 4:
    case 5:
        *red = *green = *blue = 0;
        break;
    // The outputs keep whatever the caller put in them, which is why the callers below set them to
    // 0 first.
    default:
        break;
    }
}

void JTPCPutPixel(void* pixels, int type, int64_t k, int red, int green, int blue, int alpha) noexcept
{
    auto* p = static_cast<uint8_t*>(pixels);
    switch (type) {
    case 0:
        p += 4 * k;
        p[0] = static_cast<uint8_t>(blue), p[1] = static_cast<uint8_t>(green), p[2] = static_cast<uint8_t>(red);
        p[3] = static_cast<uint8_t>(alpha);
        break;
    case 1:
        p += 3 * k;
        p[0] = static_cast<uint8_t>(blue), p[1] = static_cast<uint8_t>(green), p[2] = static_cast<uint8_t>(red);
        break;
    case 2: {
        p += 2 * k;
        // Each channel drops its low bits: 200, 100, 50 gives 25, 25, 6 and packs to 0xCB26, which
        // reads back as 200, 100, 48.
        const int w = ((red & 0xFF) >> 3) << 11 | ((((green & 0xFF) >> 2) << 5) & 0x07E0)
                      | (((blue & 0xFF) >> 3) & 0x1F);
        p[0] = static_cast<uint8_t>(w), p[1] = static_cast<uint8_t>(w >> 8);
        break;
    }
    default:
        break;
    }
}

void QD2ImageGetPixel(const QD2Image* image, int64_t k, int* red, int* green, int* blue, int* alpha) noexcept
{
    JTPCGetPixel(image->pixels, image->type, k, red, green, blue, alpha);
}

void QD2ImagePutPixel(QD2Image* image, int64_t k, int red, int green, int blue, int alpha) noexcept
{
    JTPCPutPixel(image->pixels, image->type, k, red, green, blue, alpha);
}

int JTPCMakeMouthInterior(const QD2Image* face, const _JTPCControlPoint* points, QD2Image* mouth) noexcept
{
    if (face == nullptr || points == nullptr || mouth == nullptr) return 0;
    // Only the low 16 bits of the control point type are compared, so bits above them do not
    // affect the test.
    if ((points->type & 0xFFFF) < 3 || (face->type >= 3 && face->type <= 5)) return 0;
    if (Empty(face) || mouth->pixels == nullptr) return 0;
    // The mouth record's own type: the player's is BGR whatever the face is.
    if (mouth->width != kMouthSide || mouth->height != kMouthSide || !Written(mouth->type)) return 0;

    // The radius of the search: 3 gives the 7 x 7 window, 0 reduces both loops to the point
    // itself.
    const int h = face->width > 20 && face->height > 20 ? 3 : 0;
    // Takes the integer part of a 16.16 coordinate. The cast to 16 bits brings the sign back after
    // the unsigned shift, so -0.5 (0xFFFF8000) becomes -1 and is then skipped as outside the face.
    const int px = static_cast<int16_t>(static_cast<uint32_t>(points->points[14].x) >> 16);
    const int py = static_cast<int16_t>(static_cast<uint32_t>(points->points[14].y) >> 16);
    int bestX = px, bestY = py, darkest = 255;
    for (int y = py - h; y <= py + h; ++y)
        for (int x = px - h; x <= px + h; ++x) {
            // A point near the border searches just the part of the window that lies on the face.
            if (x < 0 || y < 0 || x >= face->width || y >= face->height) continue;
            int r = 0, g = 0, b = 0, a = 0;
            QD2ImageGetPixel(face, x + static_cast<int64_t>(y) * face->width, &r, &g, &b, &a);
            const int v = (r + g + b) / 3;
            // The strict comparison keeps the first of equally dark pixels in row order, and a
            // window that is white throughout leaves the point itself chosen.
            if (v < darkest) darkest = v, bestX = x, bestY = y;
        }
    int r = 0, g = 0, b = 0, a = 0;
    // Tested again because the point may lie off the face with no window pixel on it; the colour
    // then stays black.
    if (bestX >= 0 && bestY >= 0 && bestX < face->width && bestY < face->height)
        QD2ImageGetPixel(face, bestX + static_cast<int64_t>(bestY) * face->width, &r, &g, &b, &a);

    if (QD2ImageInit(mouth, kMouthSide, kMouthSide, mouth->type, mouth->pixels) != 1) return 0;
    const std::span<const uint8_t> map = JTPCGetBuiltInFaceModel().mouthShadeMap;
    if (map.size() < kMouthSide * kMouthSide) return 0;
    // Half the channel plus a share t of it. With c = 200 and a map value of 128, t is 0.25 and
    // the result is 100 + 50 = 150; a map value of 255 gives 100 + 99 = 199, so the sum cannot
    // pass 255.
    auto shade = [](int c, ZTFixed t) { return static_cast<uint8_t>((c >> 1) + (ZTFixMul(c << 16, t) >> 16)); };
    for (int k = 0; k < kMouthSide * kMouthSide; ++k) {
        const ZTFixed t = ZTFixDiv(map[k] << 16, 512 << 16);
        QD2ImagePutPixel(mouth, k, shade(r, t), shade(g, t), shade(b, t), 255);
    }
    return 1;
}

namespace {

// The copy on whole offsets, each inside its image.
void CopyRectAt(QD2Image* target, int dx, int dy, const QD2Image* source, int sx, int sy) noexcept
{
    // Equal pixel sizes are enough, since the bytes are moved as they are.
    if (Empty(target) || Empty(source) || target->bytesPerPixel != source->bytesPerPixel) return;
    if (dx < 0 || dy < 0 || sx < 0 || sy < 0) return;
    if (dx >= target->width || dy >= target->height || sx >= source->width || sy >= source->height) return;
    // The offsets are known to be inside both images by now, so neither difference can be zero or
    // negative. A target 100 wide with dx = 90 takes 10 columns of a source 32 wide.
    const int columns = std::min(target->width - dx, source->width - sx);
    const int rows = std::min(target->height - dy, source->height - sy);
    const size_t bytes = static_cast<size_t>(columns) * target->bytesPerPixel;
    const auto* from = static_cast<const uint8_t*>(source->pixels) + static_cast<size_t>(sx) * source->bytesPerPixel
                       + static_cast<size_t>(sy) * source->stride;
    auto* to = static_cast<uint8_t*>(target->pixels) + static_cast<size_t>(dx) * target->bytesPerPixel
               + static_cast<size_t>(dy) * target->stride;
    for (int i = 0; i < rows; ++i) {
        // Source and target rows may overlap when both descriptors share a buffer, which memcpy
        // would not allow.
        std::memmove(to, from, bytes);
        from += source->stride;
        to += target->stride;
    }
}

}  // namespace

void QD2ImageCopyRect(QD2Image* target, int dx, int dy, const QD2Image* source, int sx, int sy) noexcept
{
    // The mask turns -1 into 65,535, which is beyond an ordinary image and so copies nothing.
    CopyRectAt(target, dx & 0xFFFF, dy & 0xFFFF, source, sx & 0xFFFF, sy & 0xFFFF);
}

void QD2ImageCentre(QD2Image* target, const QD2Image* source) noexcept
{
    if (Empty(target) || Empty(source)) return;
    // On each axis at most one of the two offsets becomes non-zero. A source 7 wide in a target 10
    // wide gets dx = 3 >> 1 = 1, leaving one column free on the left and two on the right.
    int dx = 0, sx = 0, dy = 0, sy = 0;
    if (target->width >= source->width)
        dx = (target->width - source->width) >> 1;
    else
        sx = (source->width - target->width) >> 1;
    if (target->height >= source->height)
        dy = (target->height - source->height) >> 1;
    else
        sy = (source->height - target->height) >> 1;
    CopyRectAt(target, dx, dy, source, sx, sy);
}

void QD2ImageTile(QD2Image* target, const QD2Image* source) noexcept
{
    // An empty source must stop here: a width or height of 0 would keep the loops below from
    // advancing. Tiles that stick out at the right and bottom are trimmed by CopyRectAt.
    if (Empty(target) || Empty(source)) return;
    // Whole-width counters: a 16-bit one never reaches the end of a target
    // 65,536 or more wide.
    for (int y = 0; y < target->height; y += source->height)
        for (int x = 0; x < target->width; x += source->width) CopyRectAt(target, x, y, source, 0, 0);
}

void QD2ImageResizeNearest(QD2Image* target, const QD2Image* source) noexcept
{
    if (Empty(target) || Empty(source)) return;
    const int64_t tw = target->width, th = target->height, sw = source->width, sh = source->height;
    for (int64_t i = 0; i < th; ++i) {
        // Rounds to the nearest row and holds the result inside the source. From 2 rows to 4, the
        // targets 0 to 3 compute 0, 1, 1 and 2, and the last is brought back to 1. The 64-bit
        // products keep large sizes from overflowing.
        const int64_t sy = std::min((i * sh + th / 2) / th, sh - 1);
        for (int64_t j = 0; j < tw; ++j) {
            const int64_t sx = std::min((j * sw + tw / 2) / tw, sw - 1);
            int r = 0, g = 0, b = 0, a = 0;
            QD2ImageGetPixel(source, sx + sy * sw, &r, &g, &b, &a);
            QD2ImagePutPixel(target, j + i * tw, r, g, b, a);
        }
    }
}

void QD2ImageFill(QD2Image* image, int red, int green, int blue, int alpha) noexcept
{
    if (Empty(image)) return;
    QD2ImagePutPixel(image, 0, red, green, blue, alpha);
    auto* p = static_cast<uint8_t*>(image->pixels);
    const size_t n = static_cast<size_t>(image->width) * image->height * image->bytesPerPixel;
    size_t filled = static_cast<size_t>(image->bytesPerPixel);
    while (filled < n) {
        // The finished part is the source of the next block, so the two never overlap. Ten pixels
        // of 4 bytes grow as 4, 8, 16, 32, and then the last 8 bytes complete the 40.
        const size_t length = std::min(filled, n - filled);
        std::memcpy(p + filled, p, length);
        filled += length;
    }
}

namespace {

ZTFixed Quarter(ZTFixed angle, bool cosine) noexcept
{
    const std::span<const ZTFixed> t = JTPCGetBuiltInFaceModel().quarterWaveTable;
    if (t.size() < 128) return 0;
    // The low 7 bits select the table entry and the next two the quarter; higher bits are whole
    // turns and fall away. An integer part of 200 is 128 + 72, so sine reads t[72] and cosine
    // -t[55]; 712 gives the same. The masks also bring negative angles into the turn: -1 becomes
    // entry 127 of the last quarter.
    const int32_t n = angle / 65536;
    const int i = n & 0x7F;
    const int q = n & 0x180;
    const ZTFixed forward = t[i], backward = t[127 - i];
    switch (q) {
    case 0x000:
        return cosine ? forward : backward;
    case 0x080:
        return cosine ? -backward : forward;
    case 0x100:
        return cosine ? -forward : -backward;
    default:
        return cosine ? backward : -forward;
    }
}

}  // namespace

ZTFixed JTPCTableSin(ZTFixed angle) noexcept { return Quarter(angle, false); }
ZTFixed JTPCTableCos(ZTFixed angle) noexcept { return Quarter(angle, true); }

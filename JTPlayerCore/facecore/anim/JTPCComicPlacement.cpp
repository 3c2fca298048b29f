#include "anim/JTPCComicPlacement.h"

#include "ZTFixed.h"

namespace {

constexpr int kMaxSize = 1023;
constexpr int kMaxOffset = 1023;
constexpr int kFaceAnchorCount = 50;  // anchors 0-49 of each family name face vertices
constexpr int kMidpointA = 8;         // anchor 59 lies midway between these two vertices
constexpr int kMidpointB = 11;
constexpr ZTFixed kMeasureUnit = 256 << 16;  // sizes and offsets count 1/256 of a measure

using ZT::internal::WrapAddFix;
using ZT::internal::WrapSubFix;


// A whole number of mesh units. The clip rectangle is a host value, so the
// integer sums and products leading here are formed in 64 bits; any value a
// real picture gives fits in 32.
ZTFixed Whole(int64_t v) { return ZTIntToFix(static_cast<int32_t>(v)); }

// A 16.16 ratio rounded half up to a multiple of 1/64.
int64_t To64th(ZTFixed v) { return (int64_t{v} + 512) >> 10; }

// The frame's size in mesh units and its width/height in face pixels.
struct Frame {
    ZTFixed width;
    ZTFixed height;
    ZTFixed yOffset;
    ZTFixed ratio;
};

// The frame's rectangle in face-picture pixels.
struct FrameRect {
    int64_t x, y, w, h;
};

bool HasClipRect(const _JTPCGlobalArea* global) { return global->clipRectSet != 0; }

// Requires faceWidth and faceHeight above 0.
Frame FrameOf(const _JTPCWorkingArea* area)
{
    const _JTPCGlobalArea* global = area->globalArea;
    const int64_t fw = area->faceWidth, fh = area->faceHeight;
    const ZTFixed faceRatio = ZTFixDiv(ZTIntToFix(area->faceWidth), ZTIntToFix(area->faceHeight));
    if (!HasClipRect(global)) return {area->meshWidth, area->meshHeight, area->meshHalfHeight, faceRatio};
    const int32_t* r = global->clipRect;
    Frame f;
    f.width = Whole(int64_t{r[2]} * 512 / fw);
    f.height = Whole(int64_t{r[3]} * 512 / fh);
    f.yOffset = Whole((int64_t{r[3]} - r[1]) / 2 * 512 / fh);
    // The rectangle's own aspect is a whole number: authored effects were
    // placed against that. A denominator the host left at 0 (or negative)
    // has no aspect; the face picture's stands in.
    f.ratio = r[5] > 0 ? ZTIntToFix(r[4] / r[5]) : faceRatio;
    return f;
}

FrameRect FrameRectOf(const _JTPCWorkingArea* area)
{
    const _JTPCGlobalArea* global = area->globalArea;
    if (!HasClipRect(global)) return {0, 0, area->faceWidth, area->faceHeight};
    const int32_t* r = global->clipRect;
    return {r[0], r[1], r[2], r[3]};
}

// Frame point `digit` (1 to 8; anything else the top-left corner) in mesh
// units. Requires faceWidth and faceHeight above 0.
void FramePoint(const _JTPCWorkingArea* area, int digit, ZTFixed* x, ZTFixed* y)
{
    const FrameRect r = FrameRectOf(area);
    const int64_t fw = area->faceWidth, fh = area->faceHeight;
    const ZTFixed left = Whole(r.x * 512 / fw - 256);
    const ZTFixed centre = Whole((2 * r.x + r.w) * 256 / fw - 256);
    const ZTFixed right = Whole((r.x + r.w) * 512 / fw - 256);
    const ZTFixed top = Whole(256 - r.y * 512 / fh);
    const ZTFixed middle = Whole(256 - (2 * r.y + r.h) * 256 / fh);
    const ZTFixed bottom = Whole(256 - (r.y + r.h) * 512 / fh);
    switch (digit) {
    case 1: *x = centre; *y = top; break;
    case 2: *x = right; *y = top; break;
    case 3: *x = left; *y = middle; break;
    case 4: *x = right; *y = middle; break;
    case 5: *x = left; *y = bottom; break;
    case 6: *x = centre; *y = bottom; break;
    case 7: *x = right; *y = bottom; break;
    case 8: *x = centre; *y = middle; break;
    default: *x = left; *y = top; break;
    }
}

// The anchor point and its vertex; false when the model cannot place it.
bool AnchorPoint(const _JTPCWorkingArea* area, int anchor, const JTPCFaceModel& model, ZTFixed* x, ZTFixed* y,
                 int* vertex)
{
    // The three families 0.., 100.. and 180.. name the same points.
    const int point = anchor < 100 ? anchor : anchor < 180 ? anchor - 100 : anchor - 180;
    const _JTPCPoint3* v = area->arrays.vertices;
    if (point < kFaceAnchorCount) {
        if (static_cast<size_t>(point) >= model.comicAnchors.size()) return false;
        const int n = model.comicAnchors[point];
        if (n >= kJTPCFaceVertexCount) return false;
        *x = v[n].x;
        *y = v[n].y;
        *vertex = n;
        return true;
    }
    if (point == 59) {
        *x = static_cast<ZTFixed>((int64_t{v[kMidpointA].x} + v[kMidpointB].x) / 2);
        *y = static_cast<ZTFixed>((int64_t{v[kMidpointA].y} + v[kMidpointB].y) / 2);
        *vertex = kJTPCComicMidVertex;
        return true;
    }
    FramePoint(area, point > 50 && point < 59 ? point - 50 : 0, x, y);
    *vertex = kJTPCComicFrameVertex;
    return true;
}

// Moves the box's top-left corner (x, y) so that point `align` of a box of
// wd by ht sits where the corner was.
void Align(int align, ZTFixed wd, ZTFixed ht, ZTFixed* x, ZTFixed* y)
{
    const ZTFixed halfW = wd / 2, halfH = ht / 2;
    switch (align) {
    case 1: *x = WrapSubFix(*x, halfW); break;
    case 2: *x = WrapSubFix(*x, wd); break;
    case 3: *y = WrapAddFix(*y, halfH); break;
    case 4: *x = WrapSubFix(*x, wd); *y = WrapAddFix(*y, halfH); break;
    case 5: *y = WrapAddFix(*y, ht); break;
    case 6: *x = WrapSubFix(*x, halfW); *y = WrapAddFix(*y, ht); break;
    case 7: *x = WrapSubFix(*x, wd); *y = WrapAddFix(*y, ht); break;
    case 8: *x = WrapSubFix(*x, halfW); *y = WrapAddFix(*y, halfH); break;
    default: break;
    }
}

}  // namespace

int JTPCEffectMeasure(const _JTPCWorkingArea* area, int measure, int horizontal, int value, ZTFixed ratio,
                      ZTFixed* out)
{
    if (area == nullptr || out == nullptr || area->globalArea == nullptr) return 0;
    if (value == 0) {
        *out = 0;
        return 1;
    }
    if (measure < 0 || measure >= kJTPCEffectMeasureCount) return 0;
    // An unfitted area has no face to measure, and every frame value below
    // divides by its size.
    if (area->faceWidth == 0 || area->faceHeight == 0) return 0;

    const _JTPCPoint3* v = area->arrays.vertices;
    const Frame frame = FrameOf(area);
    bool isHorizontal = measure % 2 == 0;
    ZTFixed m = 0;
    switch (measure) {
    case 0: m = WrapSubFix(v[16].x, v[15].x); break;
    case 1: m = WrapSubFix(v[168].y, v[32].y); break;
    case 2: m = WrapSubFix(v[8].x, v[0].x); break;
    case 3: m = WrapSubFix(v[9].y, v[10].y); break;
    case 4: m = WrapSubFix(v[1].x, v[11].x); break;
    case 5: m = WrapSubFix(v[12].y, v[13].y); break;
    case 6: m = WrapSubFix(v[2].x, v[3].x); break;
    case 7: m = WrapSubFix(v[32].y, v[33].y); break;
    case 8: m = WrapSubFix(v[21].x, v[19].x); break;
    case 9: m = WrapSubFix(v[17].y, v[18].y); break;
    case 10: m = frame.width; break;
    case 11: m = frame.height; break;
    case 12: m = WrapSubFix(v[1].x, v[0].x); break;
    case 13: m = WrapAddFix(v[10].y, frame.yOffset); break;
    default:
        // A box at least as tall for its width as the frame takes the frame's
        // height, a wider one its width.
        isHorizontal = To64th(ratio) < To64th(frame.ratio);
        m = isHorizontal ? frame.width : frame.height;
        break;
    }
    const ZTFixed fw = ZTIntToFix(area->faceWidth), fh = ZTIntToFix(area->faceHeight);
    if (isHorizontal && horizontal == 0) m = ZTFixMul(m, ZTFixDiv(fw, fh));
    if (!isHorizontal && horizontal != 0) m = ZTFixMul(m, ZTFixDiv(fh, fw));
    *out = ZTFixMul(ZTFixDiv(ZTIntToFix(value), kMeasureUnit), m);
    return 1;
}

int JTPCEffectKeyBox(const _JTPCWorkingArea* area, const _JTPCComicLayerKey* key, ZTFixed* left, ZTFixed* top,
                     ZTFixed* right, ZTFixed* bottom, uint16_t* vertex, const JTPCFaceModel& model)
{
    if (area == nullptr || key == nullptr || left == nullptr || top == nullptr || right == nullptr
        || bottom == nullptr || vertex == nullptr || area->globalArea == nullptr)
        return 0;
    if (key->width > kMaxSize || key->height > kMaxSize) return 0;
    if (key->xOffset < -kMaxOffset || key->xOffset > kMaxOffset || key->yOffset < -kMaxOffset
        || key->yOffset > kMaxOffset)
        return 0;
    if (area->faceWidth == 0 || area->faceHeight == 0) return 0;

    const ZTFixed ratio = ZTFixDiv(ZTIntToFix(key->width), ZTIntToFix(key->height));
    ZTFixed wd = 0, ht = 0;
    if (JTPCEffectMeasure(area, key->widthMeasure, 1, key->width, ratio, &wd) == 0) return 0;
    if (JTPCEffectMeasure(area, key->heightMeasure, 0, key->height, ratio, &ht) == 0) return 0;

    ZTFixed x = 0, y = 0;
    int n = kJTPCComicFrameVertex;
    if (!AnchorPoint(area, key->anchor, model, &x, &y, &n)) return 0;
    Align(key->align, wd, ht, &x, &y);

    ZTFixed dx = 0, dy = 0;
    if (JTPCEffectMeasure(area, key->xMeasure, 1, key->xOffset, ZTFIX_ONE, &dx) == 0) return 0;
    if (JTPCEffectMeasure(area, key->yMeasure, 0, key->yOffset, ZTFIX_ONE, &dy) == 0) return 0;
    *left = WrapAddFix(x, dx);
    *top = WrapSubFix(y, dy);
    *right = WrapAddFix(*left, wd);
    *bottom = WrapSubFix(*top, ht);
    *vertex = static_cast<uint16_t>(n < 0 ? kJTPCComicFrameVertex : n);
    return 1;
}

JTPCAnchorFollow JTPCEffectAnchorFollow(int anchor) noexcept
{
    const bool head = !(anchor >= 50 && anchor <= 58) && anchor < 100;
    const bool roll = !(anchor >= 180 && anchor <= 239);
    return {static_cast<uint8_t>(head ? 1 : 0), static_cast<uint8_t>(roll ? 1 : 0)};
}

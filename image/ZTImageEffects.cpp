// Blending, colour effects, auto levels and the sketch.
#include "ZTImageEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZTImageInternal.h"

// Blends one image onto another and applies pixel effects to BGR24 and BGRA32 images: colour
// balance, sharpening, hue and contrast changes, auto levels and a pencil-like sketch. The effects
// check their arguments first and then settle which record is read and which is written. Most
// leave that choice to CEffectPair, while the sketch makes its own copy because it starts from a
// white page. Per-channel work is reduced to tables or a histogram before the pixel loop. The HLS
// conversions serve the hue adjustment and give the sketch its lightness. Blending works directly
// on the two images with a kernel chosen by their pixel types.
static_assert((-1 >> 1) == -1, "the blend kernels shift negative values arithmetically");

namespace {

using ZT::internal::CImagePixels;

// ---- The record pair an effect reads and writes ----

// With a distinct destination: the source is read and the destination, a
// copy of it, written. In place: the source record is written while its copy
// (same row alignment, so the same stride) is read; effects that read only
// the pixel they write skip the copy.
class CEffectPair {
public:
    ~CEffectPair() { ZTImageDestroy(&m_temporary); }
    // A null dst, or dst equal to &src, means in place. Pass readsNeighbours as true when op reads
    // pixels other than the one it writes, or it would read results already stored. Source and
    // Target may be used only after this has succeeded, since both pointers start as null. With a
    // distinct dst the copy also carries over what the effect does not write, such as alpha or
    // border pixels.
    ZT::Result Prepare(const _ZTImage& src, _ZTImage* dst, bool readsNeighbours)
    {
        if (dst && dst != &src) {
            const ZT::Result copied = ZTImageCopy(dst, &src);
            if (copied.IsFailed()) return copied;
            m_pSource = &src;
            m_pTarget = dst;
            return ZT::ZT_OK;
        }
        // In place the pixels are written through a const reference, so the caller must own an
        // image that may be changed.
        m_pTarget = const_cast<_ZTImage*>(&src);
        m_pSource = &src;
        if (!readsNeighbours) return ZT::ZT_OK;
        ZTImageReset(&m_temporary, ZT_MEMORY_HEAP, src.alignRows != 0, src.dpiX, src.dpiY);
        const ZT::Result copied = ZTImageCopy(&m_temporary, &src);
        if (copied.IsFailed()) return copied;
        m_pSource = &m_temporary;
        return ZT::ZT_OK;
    }
    const _ZTImage& Source() const { return *m_pSource; }
    _ZTImage& Target() const { return *m_pTarget; }

private:
    _ZTImage m_temporary{};
    const _ZTImage* m_pSource = nullptr;
    _ZTImage* m_pTarget = nullptr;
};

// Calls op(in, out) for every pixel of two images of one size.
template <class Op>
ZT::Result ForEachPixelPair(const _ZTImage& source, _ZTImage& target, Op&& op)
{
    const CImagePixels from(&source);
    const CImagePixels to(&target);
    if (!from || !to) return ZT::ZT_E_INVALIDARG;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* in = from.Row(y);
        uint8_t* out = to.Row(y);
        for (int32_t x = 0; x < source.width; ++x, in += source.bytesPerPixel, out += target.bytesPerPixel) op(in, out);
    }
    return ZT::ZT_OK;
}

uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// A float 0..255 (or beyond) as a byte: clamped, truncated; NaN gives 0.
uint8_t FloatToByte(float v)
{
    // Written as a negated comparison so that NaN, which fails every comparison, lands here
    // instead of reaching the cast.
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

// ---- Blend kernels ----

void BlendBgraOverBgra(uint8_t* d, const uint8_t* s, int opacity)
{
    const int32_t sa = s[3];
    if (sa == 0) return;
    int32_t i;
    if (opacity == 255) {
        if (sa == 255) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
            return;
        }
        i = sa + 1;
    } else {
        i = ((sa + 1) * (opacity + 1)) >> 8;
    }
    const int32_t h = d[3] + 1;
    // k stays within 1..256: h is at least 1 and the product term never exceeds i, so the division
    // below cannot be by zero and k - 1 fits a byte. With i = 0 the result is h, which leaves the
    // pixel as it was.
    const int32_t k = h - ((h * i) >> 8) + i;
    for (int c = 0; c < 3; ++c) {
        const int32_t dc = d[c];
        d[c] = ClampByte((dc * h + s[c] * i - ((dc * h * i) >> 8)) / k);
    }
    d[3] = ClampByte(k - 1);
}

// Replaces rather than mixes: the colour is copied, and opacity becomes the alpha of the
// destination whatever alpha was there before.
void BlendBgrIntoBgra(uint8_t* d, const uint8_t* s, int opacity)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = static_cast<uint8_t>(opacity);
}

// The destination has no alpha, so this is a plain interpolation with weight k out of 256. At
// opacity 255 and source alpha 127, k is 128, and 200 under 100 becomes 200 + ((-100 * 128) >> 8)
// = 150.
void BlendBgraOverBgr(uint8_t* d, const uint8_t* s, int opacity)
{
    const int32_t sa = s[3];
    if (sa == 0) return;
    int32_t k;
    if (opacity == 255) {
        if (sa == 255) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            return;
        }
        k = sa + 1;
    } else {
        k = sa == 255 ? opacity + 1 : ((sa + 1) * (opacity + 1)) >> 8;
    }
    // No clamp is needed: k is at most 256, so the shifted difference lies between 0 and s[c] -
    // d[c], and the sum stays between the two channel values. The difference may be negative,
    // which is why the shift has to be arithmetic.
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((s[c] - d[c]) * k) >> 8));
}

void BlendBgrOverBgr(uint8_t* d, const uint8_t* s, int opacity)
{
    if (opacity == 255) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        return;
    }
    const int32_t k = opacity + 1;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] + (((s[c] - d[c]) * k) >> 8));
}

// ---- Colour balance tables ----

struct BalanceTables {
    float highlightsAdd[256];
    float shadowsSubtract[256];
    float bell[256];  // midtones add and subtract, shadows add, highlights subtract
};

BalanceTables MakeBalanceTables()
{
    BalanceTables t{};
    for (int i = 0; i < 256; ++i) {
        const float value = static_cast<float>(1.075 - 1.0 / (i / 16.0 + 1.0));
        t.highlightsAdd[i] = value;
        t.shadowsSubtract[255 - i] = value;
        const float u = static_cast<float>((i - 127) / 127.0);
        t.bell[i] = static_cast<float>((1.0 - static_cast<double>(u) * u) * 0.667);
    }
    return t;
}

// One tonal step: v + trunc(amount x table[v]), clamped.
int32_t BalanceStep(int32_t v, float amount, const float* table)
{
    const float moved = amount * table[v];
    // Converting a float outside the int32_t range is undefined, so such a product, and NaN,
    // counts as no step.
    const int32_t step = moved > -2147483648.0f && moved < 2147483648.0f ? static_cast<int32_t>(moved) : 0;
    return std::clamp(v + step, 0, 255);
}

// ---- The byte-to-fraction table of the HSL adjustment ----

struct FractionTable {
    float value[256];
};

// Fractions are rounded to six decimals, so 128 becomes 0.501961. The ends stay exactly 0 and 1,
// which the hue adjustment relies on when it compares a mask weight with 0.
FractionTable MakeFractionTable()
{
    FractionTable t{};
    for (int i = 0; i < 256; ++i) t.value[i] = static_cast<float>(std::round(i / 255.0 * 1e6) / 1e6);
    return t;
}

// ---- The sketch's generator: 0..32767, the same sequence for every sketch ----

class CSketchRandom {
public:
    int Next()
    {
        m_nState = m_nState * 214013u + 2531011u;
        return static_cast<int>((m_nState >> 16) & 0x7FFFu);
    }

private:
    uint32_t m_nState = 1;
};

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
ZTFixed ClampFix01(ZTFixed v) { return std::clamp<ZTFixed>(v, 0, 0x10000); }

}  // namespace

// ---- Blending ----

ZT::Result ZTImageBlend(_ZTImage& dst, const _ZTImage& src, int dstX, int dstY, int srcX, int srcY, int width,
                        int height, uint8_t opacity)
{
    void (*kernel)(uint8_t*, const uint8_t*, int) = nullptr;
    if (dst.type == ZT_PIXEL_BGRA32 && src.type == ZT_PIXEL_BGRA32)
        kernel = BlendBgraOverBgra;
    else if (dst.type == ZT_PIXEL_BGRA32 && src.type == ZT_PIXEL_BGR24)
        kernel = BlendBgrIntoBgra;
    else if (dst.type == ZT_PIXEL_BGR24 && src.type == ZT_PIXEL_BGRA32)
        kernel = BlendBgraOverBgr;
    else if (dst.type == ZT_PIXEL_BGR24 && src.type == ZT_PIXEL_BGR24)
        kernel = BlendBgrOverBgr;
    else
        return ZT::ZT_E_FAIL;

    const CImagePixels to(&dst);
    const CImagePixels from(&src);
    if (!to || !from) return ZT::ZT_E_INVALIDARG;
    if (dstX >= dst.width || dstY >= dst.height || srcX >= src.width || srcY >= src.height) {
        return ZT::ZT_E_INVALIDARG;
    }
    // In 64 bits: a position near INT32_MIN must not overflow the clip.
    const int64_t clipX = std::max<int64_t>(dstX < 0 ? -int64_t{dstX} : 0, srcX < 0 ? -int64_t{srcX} : 0);
    const int64_t clipY = std::max<int64_t>(dstY < 0 ? -int64_t{dstY} : 0, srcY < 0 ? -int64_t{srcY} : 0);
    const int64_t dx = dstX + clipX, sx = srcX + clipX, dy = dstY + clipY, sy = srcY + clipY;
    const int64_t w = std::min({int64_t{width} - clipX, int64_t{dst.width} - dx, int64_t{src.width} - sx});
    const int64_t h = std::min({int64_t{height} - clipY, int64_t{dst.height} - dy, int64_t{src.height} - sy});
    if (w < 0 || h < 0) return ZT::ZT_E_INVALIDARG;
    for (int64_t row = 0; row < h; ++row) {
        uint8_t* d = to.At(static_cast<int32_t>(dx), static_cast<int32_t>(dy + row));
        const uint8_t* s = from.At(static_cast<int32_t>(sx), static_cast<int32_t>(sy + row));
        for (int64_t col = 0; col < w; ++col, d += dst.bytesPerPixel, s += src.bytesPerPixel) kernel(d, s, opacity);
    }
    return ZT::ZT_OK;
}

// ---- Colour effects ----

ZT::Result ZTImageColorBalance(const _ZTImage& src, _ZTImage* dst, float blueAmount, float greenAmount, float redAmount,
                               int range)
{
    if (src.type != ZT_PIXEL_BGRA32 && src.type != ZT_PIXEL_BGR24) return ZT::ZT_E_FAIL;
    if (!ZTImageHasPixels(&src) || range < 0 || range > 2) return ZT::ZT_E_INVALIDARG;
    CEffectPair pair;
    const ZT::Result prepared = pair.Prepare(src, dst, false);
    if (prepared.IsFailed()) return prepared;

    // Built on the first call and then shared; C++ guarantees that concurrent first calls
    // initialise a local static once.
    static const BalanceTables tables = MakeBalanceTables();
    // amounts[colour][range], colours in byte order.
    float amounts[3][3] = {};
    // Only the chosen range gets an amount and the others stay 0, so at most one of the three
    // steps below runs for a colour.
    amounts[0][range] = blueAmount;
    amounts[1][range] = greenAmount;
    amounts[2][range] = redAmount;
    uint8_t lookup[3][256];
    for (int c = 0; c < 3; ++c) {
        for (int32_t i = 0; i < 256; ++i) {
            int32_t v = i;
            const float shadows = amounts[c][0], midtones = amounts[c][1], highlights = amounts[c][2];
            // The sign selects the table as well as the direction: lifting shadows uses the bell,
            // lowering them uses the table that is strongest near 0. Highlights mirror this below.
            if (shadows != 0.0f) v = BalanceStep(v, shadows, shadows > 0.0f ? tables.bell : tables.shadowsSubtract);
            if (midtones != 0.0f) v = BalanceStep(v, midtones, tables.bell);
            if (highlights != 0.0f) {
                v = BalanceStep(v, highlights, highlights > 0.0f ? tables.highlightsAdd : tables.bell);
            }
            lookup[c][i] = static_cast<uint8_t>(v);
        }
    }
    return ForEachPixelPair(pair.Source(), pair.Target(), [&](const uint8_t* in, uint8_t* out) {
        for (int c = 0; c < 3; ++c) out[c] = lookup[c][in[c]];
    });
}

// Subtracts the four direct neighbours from 15 times the centre and divides by 11, which is 15 -
// 4, so flat areas keep their value. A centre of 100 among neighbours of 90 gives (1500 - 360) /
// 11 = 103. Float images are handled too, and their results are not clamped.
ZT::Result ZTImageSharpen(const _ZTImage& src, _ZTImage* dst)
{
    if (!ZTImageHasPixels(&src)) return ZT::ZT_E_INVALIDARG;
    const bool floats = src.type == ZT_PIXEL_RGBF;
    if (!floats && src.type != ZT_PIXEL_BGRA32 && src.type != ZT_PIXEL_BGR24) return ZT::ZT_E_UNSUPPORTED;
    CEffectPair pair;
    const ZT::Result prepared = pair.Prepare(src, dst, true);
    if (prepared.IsFailed()) return prepared;
    const _ZTImage& source = pair.Source();
    _ZTImage& target = pair.Target();
    const CImagePixels from(&source);
    const CImagePixels to(&target);
    if (!from || !to) return ZT::ZT_E_INVALIDARG;
    const ptrdiff_t b = source.bytesPerPixel;
    const ptrdiff_t s = source.stride;
    // The outermost rows and columns lack a neighbour and are skipped. They keep the source's
    // values, and an image under 3 pixels in either direction comes out unchanged.
    for (int32_t y = 1; y < source.height - 1; ++y) {
        for (int32_t x = 1; x < source.width - 1; ++x) {
            const uint8_t* p = from.At(x, y);
            uint8_t* q = to.At(x, y);
            if (floats) {
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](ptrdiff_t offset) {
                        float v;
                        // Copied bytewise because the pixel buffer is addressed as bytes, and
                        // reading a float through a cast pointer would break the aliasing rules.
                        std::memcpy(&v, p + offset + 4 * c, sizeof v);
                        return v;
                    };
                    const float sum = 15.0f * at(0) - at(-s) - at(s) - at(-b) - at(b);
                    const float v = sum / 11.0f;
                    std::memcpy(q + 4 * c, &v, sizeof v);
                }
            } else {
                for (int c = 0; c < 3; ++c) {
                    const int32_t sum = 15 * p[c] - p[c - s] - p[c + s] - p[c - b] - p[c + b];
                    q[c] = ClampByte(sum / 11);
                }
            }
        }
    }
    return ZT::ZT_OK;
}

// Hue and saturation are shifted in HLS space, brightness and contrast are then applied to the RGB
// values, and the mask finally mixes the result with the original. The weight is the first byte of
// a mask pixel, taken directly or inverted depending on directMask. The mask must match the size
// of src.
ZT::Result ZTImageAdjustHSL(const _ZTImage& src, const _ZTImage* mask, float hueShift, float brightness,
                            float saturationShift, float contrast, _ZTImage* dst, bool directMask)
{
    if (src.type == ZT_PIXEL_RGBF) return ZT::ZT_E_UNSUPPORTED;
    if (src.type != ZT_PIXEL_BGRA32 && src.type != ZT_PIXEL_BGR24) return ZT::ZT_E_FAIL;
    if (mask && (mask->width != src.width || mask->height != src.height || !ZTImageHasPixels(mask))) {
        return ZT::ZT_E_INVALIDARG;
    }
    if (!ZTImageHasPixels(&src)) return ZT::ZT_E_INVALIDARG;
    CEffectPair pair;
    const ZT::Result prepared = pair.Prepare(src, dst, false);
    if (prepared.IsFailed()) return prepared;
    const _ZTImage& source = pair.Source();
    _ZTImage& target = pair.Target();
    const CImagePixels from(&source);
    const CImagePixels to(&target);
    const CImagePixels weights(mask);
    if (!from || !to || (mask && !weights)) return ZT::ZT_E_INVALIDARG;

    static const FractionTable table = MakeFractionTable();
    // A contrast of -1 or less gives factor 0, which turns every channel into middle grey instead
    // of inverting the image.
    const float factor = contrast + 1.0f < 0.0f ? 0.0f : contrast + 1.0f;
    for (int32_t y = 0; y < source.height; ++y) {
        for (int32_t x = 0; x < source.width; ++x) {
            float w = 1.0f;
            if (mask) {
                const float m = table.value[*weights.At(x, y)];
                w = directMask ? m : 1.0f - m;
                // The target already holds the original pixel, in place or through the copy, so a
                // zero weight needs no write.
                if (w == 0.0f) continue;
            }
            const uint8_t* in = from.At(x, y);
            uint8_t* out = to.At(x, y);
            const float before[3] = {table.value[in[0]], table.value[in[1]], table.value[in[2]]};  // b, g, r
            float h, s, l;
            ZTColorRGBToHLS(before[0], before[1], before[2], h, s, l);
            h += hueShift;
            s += saturationShift;
            // Wraps by one turn only: 0.9 + 0.3 becomes 0.2. A hue still outside 0..1 after that
            // is clamped by ZTColorHLSToRGB, as is the saturation.
            if (h > 1.0f)
                h -= 1.0f;
            else if (h < 0.0f)
                h += 1.0f;
            float r, g, b;
            ZTColorHLSToRGB(h, l, s, r, g, b);
            float after[3] = {b + brightness, g + brightness, r + brightness};
            for (int c = 0; c < 3; ++c) {
                float v = after[c];
                if (factor != 1.0f) {
                    // Stretches around the middle: factor 1.5 moves 0.7 to 1.5 x 0.2 + 0.5 = 0.8.
                    // Only the lower bound is cut here; a value above 1 goes into the mask mix as
                    // it is and is limited by FloatToByte.
                    v = factor * (v - 0.5f) + 0.5f;
                    if (v <= 0.0f) v = 0.0f;
                }
                if (mask) v = w * (v - before[c]) + before[c];
                out[c] = FloatToByte(v * 255.0f);
            }
        }
    }
    return ZT::ZT_OK;
}

namespace {

// The colour of a hue sector: one channel at m2, one at m1, the third rising
// or falling between them (the float and 16.16 conversions share it).
template <class T>
void SectorToRgb(int sector, T m1, T m2, T rising, T falling, T& r, T& g, T& b)
{
    switch (sector) {
    case 1:
        r = falling, g = m2, b = m1;
        break;
    case 2:
        r = m1, g = m2, b = rising;
        break;
    case 3:
        r = m1, g = falling, b = m2;
        break;
    case 4:
        r = rising, g = m1, b = m2;
        break;
    case 5:
        r = m2, g = m1, b = falling;
        break;
    default:
        r = m2, g = rising, b = m1;
        break;
    }
}

}  // namespace
// Inputs are clamped to 0..1, and zero saturation returns grey without looking at the hue. For h =
// 0.25, l = 0.5 and s = 1, m2 is 1, m1 is 0 and h6 is 1.5; that is sector 1 with falling at 0.5,
// so r = 0.5, g = 1 and b = 0.
void ZTColorHLSToRGB(float h, float l, float s, float& r, float& g, float& b)
{
    h = Clamp01(h);
    l = Clamp01(l);
    s = Clamp01(s);
    if (s == 0.0f) {
        r = g = b = l;
        return;
    }
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    const float h6 = h * 6.0f;
    const int sector = static_cast<int>(h6);
    const float f = h6 - static_cast<float>(sector);
    const float rising = m1 + (m2 - m1) * f;
    const float falling = m2 - (m2 - m1) * f;
    SectorToRgb(sector, m1, m2, rising, falling, r, g, b);
}

// Mind the argument order: colours come in as b, g, r and results go out as h, s, l, whereas
// ZTFixRGBToHLS returns h, l, s. Grey gets hue and saturation 0, and that early return also keeps
// the divisions below away from zero.
void ZTColorRGBToHLS(float b, float g, float r, float& h, float& s, float& l)
{
    b = Clamp01(b);
    g = Clamp01(g);
    r = Clamp01(r);
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    l = (max + min) * 0.5f;
    h = 0.0f;
    s = 0.0f;
    if (max == min) return;
    s = l <= 0.5f ? (max - min) / (max + min) : (max - min) / (2.0f - max - min);
    const float inv = 1.0f / (max - min);
    const float rr = (max - r) * inv, gg = (max - g) * inv, bb = (max - b) * inv;
    // The largest channel fixes a third of the hue circle and the smallest decides the side.
    // Orange with r = 1, g = 0.5 and b = 0 gives 1 - 0.5 = 0.5 sixths. Pure red takes the first
    // branch, 5 + 1 = 6, so its hue is 1 and not 0.
    if (r == max)
        h = g == min ? 5.0f + bb : 1.0f - gg;
    else if (g == max)
        h = b == min ? 1.0f + rr : 3.0f - bb;
    else
        h = r == min ? 3.0f + gg : 5.0f - rr;
    h = h * 0.16666667f;
}

// The 16.16 counterpart of ZTColorHLSToRGB, where 0x10000 stands for 1. The whole part of h6 is
// the sector and the low 16 bits are the fraction: h = 0x4000 gives h6 = 0x18000, so sector 1 and
// f = 0x8000.
void ZTFixHLSToRGB(ZTFixed h, ZTFixed l, ZTFixed s, ZTFixed& r, ZTFixed& g, ZTFixed& b)
{
    h = ClampFix01(h);
    l = ClampFix01(l);
    s = ClampFix01(s);
    if (s == 0) {
        r = g = b = l;
        return;
    }
    const ZTFixed m2 = l <= ZTFIX_HALF ? ZTFixMul(l, 0x10000 + s) : l + s - ZTFixMul(l, s);
    const ZTFixed m1 = 2 * l - m2;
    const ZTFixed h6 = h * 6;
    const int sector = h6 >> 16;
    const ZTFixed f = h6 & 0xFFFF;
    const ZTFixed rising = m1 + ZTFixMul(m2 - m1, f);
    const ZTFixed falling = m2 - ZTFixMul(m2 - m1, f);
    SectorToRgb(sector, m1, m2, rising, falling, r, g, b);
}

// Same steps as the float version in 16.16, with the hue counted in sixths of 0x10000 until the
// last multiplication. The results come in the order h, l, s.
void ZTFixRGBToHLS(ZTFixed b, ZTFixed g, ZTFixed r, ZTFixed& h, ZTFixed& l, ZTFixed& s)
{
    b = ClampFix01(b);
    g = ClampFix01(g);
    r = ClampFix01(r);
    const ZTFixed max = std::max({r, g, b});
    const ZTFixed min = std::min({r, g, b});
    l = (max + min) >> 1;
    h = 0;
    s = 0;
    if (max == min) return;
    s = l <= ZTFIX_HALF ? ZTFixDiv(max - min, max + min) : ZTFixDiv(max - min, 0x20000 - max - min);
    const ZTFixed inv = ZTFixDiv(0x10000, max - min);
    const ZTFixed rr = ZTFixMul(max - r, inv), gg = ZTFixMul(max - g, inv), bb = ZTFixMul(max - b, inv);
    if (r == max)
        h = g == min ? 0x50000 + bb : 0x10000 - gg;
    else if (g == max)
        h = b == min ? 0x10000 + rr : 0x30000 - bb;
    else
        h = r == min ? 0x30000 + gg : 0x50000 - rr;
    h = ZTFixMul(h, ZTFIX_ONE_SIXTH);
}

ZT::Result ZTImageColorEffectUnsupported(const _ZTImage&, _ZTImage*) { return ZT::ZT_E_UNSUPPORTED; }

// ---- Auto levels and sketch ----

ZT::Result ZTImageHistogram(const _ZTImage& image, uint32_t counts[768])
{
    if (!counts) return ZT::ZT_E_INVALIDARG;
    const CImagePixels pixels(&image);
    if (!pixels) return ZT::ZT_E_INVALIDARG;
    // Three bytes are counted per pixel.
    if (image.bytesPerPixel < 3) return ZT::ZT_E_UNSUPPORTED;
    std::fill(counts, counts + 768, 0u);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* p = pixels.Row(y);
        for (int32_t x = 0; x < image.width; ++x, p += image.bytesPerPixel) {
            ++counts[p[0]];
            ++counts[256 + p[1]];
            ++counts[512 + p[2]];
        }
    }
    return ZT::ZT_OK;
}

// Finds a low and a high level for each colour and stretches the values between them to 0..255.
// The cuts are fractions of the pixel count: with 1000 pixels, a cut of 0.01 selects the first
// level, from its end of the scale, at which 10 pixels have been passed. Images with aligned rows
// are refused.
ZT::Result ZTImageAutoLevels(const _ZTImage& src, const float lowCut[3], const float highCut[3], _ZTImage* dst)
{
    if (src.type != ZT_PIXEL_BGRA32 && src.type != ZT_PIXEL_BGR24) return ZT::ZT_E_FAIL;
    if (src.alignRows != 0 || !ZTImageHasPixels(&src) || !lowCut || !highCut) return ZT::ZT_E_INVALIDARG;
    CEffectPair pair;
    const ZT::Result prepared = pair.Prepare(src, dst, false);
    if (prepared.IsFailed()) return prepared;
    uint32_t counts[768];
    const ZT::Result counted = ZTImageHistogram(pair.Source(), counts);
    if (counted.IsFailed()) return counted;

    const float n = static_cast<float>(static_cast<int64_t>(src.width) * src.height);
    int32_t low[3], high[3];
    float scale[3];
    for (int c = 0; c < 3; ++c) {
        const uint32_t* run = counts + 256 * c;
        const float lowThreshold = n * lowCut[c];
        const float highThreshold = n * highCut[c];
        // 256 here and -1 below mark a threshold that is never reached, for example with a cut
        // above 1. The difference then turns out negative, and the function stops with
        // ZT_NOTHING_DONE before changing a colour; a distinct dst already holds the copy by then.
        low[c] = 256;
        uint64_t sum = 0;
        for (int32_t i = 0; i < 256; ++i) {
            sum += run[i];
            if (static_cast<float>(sum) >= lowThreshold) {
                low[c] = i;
                break;
            }
        }
        high[c] = -1;
        sum = 0;
        for (int32_t i = 255; i >= 0; --i) {
            sum += run[i];
            if (static_cast<float>(sum) >= highThreshold) {
                high[c] = i;
                break;
            }
        }
        if (high[c] - low[c] < 0) return ZT::ZT_NOTHING_DONE;
    }
    // Equal levels divide by zero here, but the pixel loop applies the scale only when the levels
    // are more than 3 apart.
    for (int c = 0; c < 3; ++c) scale[c] = 255.0f / static_cast<float>(high[c] - low[c]);
    return ForEachPixelPair(pair.Source(), pair.Target(), [&](const uint8_t* in, uint8_t* out) {
        for (int c = 0; c < 3; ++c) {
            const int32_t v = in[c];
            if (v < low[c])
                out[c] = 0;
            else if (v > high[c])
                out[c] = 255;
            else if (high[c] - low[c] > 3)
                out[c] = static_cast<uint8_t>(static_cast<float>(v - low[c]) * scale[c]);
            else
                out[c] = static_cast<uint8_t>(v);
        }
    });
}

// Draws random strokes in the given colour on a white page, more densely where the source is dark.
// Unlike the other effects, a distinct dst is not prepared here: it must already have pixels and
// the size, type and stride of src. Types other than BGRA32, BGR24 and float return ZT_OK with
// nothing drawn.
ZT::Result ZTImageSketch(const _ZTImage& src, _ZTImage* dst, float density, uint8_t strokeBlue, uint8_t strokeGreen,
                         uint8_t strokeRed)
{
    if (src.type == ZT_PIXEL_RGBF) return ZT::ZT_E_UNSUPPORTED;
    if (!ZTImageHasPixels(&src)) return ZT::ZT_E_INVALIDARG;
    if (src.type != ZT_PIXEL_BGRA32 && src.type != ZT_PIXEL_BGR24) return ZT::ZT_OK;
    // The page and the strokes are addressed with the source's geometry.
    if (dst && dst != &src
        && (dst->width != src.width || dst->height != src.height || dst->type != src.type || dst->stride != src.stride
            || !ZTImageHasPixels(dst))) {
        return ZT::ZT_E_INVALIDARG;
    }
    _ZTImage temporary{};
    const _ZTImage* source = &src;
    _ZTImage* target = dst;
    if (!dst || dst == &src) {
        // The page is whitened before the source is read, so working in place needs a copy of the
        // original.
        ZTImageReset(&temporary, ZT_MEMORY_HEAP, src.alignRows != 0, src.dpiX, src.dpiY);
        const ZT::Result copied = ZTImageCopy(&temporary, &src);
        if (copied.IsFailed()) {
            ZTImageDestroy(&temporary);
            return copied;
        }
        source = &temporary;
        target = const_cast<_ZTImage*>(&src);
    }
    ZT::Result result = ZT::ZT_OK;
    {
        // The inner scope ends both pixel accessors before the temporary they refer to is
        // destroyed.
        const CImagePixels from(source);
        const CImagePixels to(target);
        // One byte offset addresses both buffers below, which works only with equal strides.
        if (!from || !to || source->stride != target->stride) {
            result = ZT::ZT_E_INVALIDARG;
        } else {
            const ptrdiff_t b = source->bytesPerPixel;
            const ptrdiff_t s = source->stride;
            const ptrdiff_t total = s * source->height;
            const ptrdiff_t offsets[9] = {-s - b, -s, -b, 0, b - s, b, s - b, s, s + b};
            const float p = density * 0.6f + 0.4f;
            const float limit = p * 32767.0f;
            // Density 0 lets about 40 percent of the pixels through and density 1 nearly all. The
            // limits keep the float inside the int range; 32768 exceeds every random number, so
            // nothing is rejected, and NaN gives 0.
            const int threshold = limit > 0.0f ? (limit < 32768.0f ? static_cast<int>(limit) : 32768) : 0;
            std::fill(to.Get(), to.Get() + total, uint8_t{255});
            CSketchRandom random;
            const float oneOver255 = 1.0f / 255.0f;
            const uint8_t stroke[3] = {strokeBlue, strokeGreen, strokeRed};
            for (int32_t y = 0; y < source->height; ++y) {
                for (int32_t x = 0; x < source->width; ++x) {
                    if (random.Next() >= threshold) continue;
                    const ptrdiff_t at = y * s + x * b;
                    const uint8_t* px = from.Get() + at;
                    float h, sat, l;
                    ZTColorRGBToHLS(px[0] * oneOver255, px[1] * oneOver255, px[2] * oneOver255, h, sat, l);
                    // The second draw favours dark pixels: black has q = 1, white only 0.15.
                    const float q = 1.0f - l * 0.85f;
                    if (static_cast<float>(random.Next()) >= q * 32767.0f) continue;
                    float w = 0.0f;
                    int e = 0;
                    // Picks the strength w and the number e of neighbouring offsets to paint. The
                    // order matters because && draws a number only if the lightness test passes,
                    // and a failed draw falls through to the next test. A lightness of 0.32 can
                    // thus use up to six draws before the pixel is dropped.
                    if (l < 0.05f)
                        w = 1.0f, e = 3;
                    else if (l < 0.26f)
                        w = 0.9f, e = 4;
                    else if (l < 0.30f)
                        w = 0.8f, e = 5;
                    else if (l < 0.34f && random.Next() % 2 == 0)
                        w = 0.7f, e = 6;
                    else if (l < 0.38f && random.Next() % 2 == 0)
                        w = 0.6f, e = 7;
                    else if (l < 0.42f && random.Next() % 2 == 0)
                        w = 0.5f, e = 6;
                    else if (l < 0.46f && random.Next() % 3 == 0)
                        w = 0.4f, e = 5;
                    else if (l < 0.50f && random.Next() % 3 == 0)
                        w = 0.3f, e = 4;
                    else if (l < 0.54f && random.Next() % 4 == 0)
                        w = 0.2f, e = 3;
                    else
                        continue;
                    // The first e offsets are painted, except at the side columns. There a fixed
                    // range leaves out the offsets that would wrap into the neighbouring row:
                    // centre, upper right and right at x = 0, and upper left to centre in the last
                    // column.
                    int first = 0, last = e - 1;
                    if (x == 0)
                        first = 3, last = 5;
                    else if (x == source->width - 1)
                        first = 0, last = 3;
                    for (int k = first; k <= last; ++k) {
                        const ptrdiff_t where = at + offsets[k];
                        // Inside the source's pixels, and the whole pixel with it.
                        if (where < 0 || where + 3 > total) continue;
                        uint8_t* d = to.Get() + where;
                        for (int c = 0; c < 3; ++c) {
                            // Mixes with what is already on the page, so overlapping strokes build
                            // up. A black stroke at w = 0.5 turns white 255 into 127, and 127 into
                            // 63.
                            const float v = w * static_cast<float>(stroke[c] - d[c]) + static_cast<float>(d[c]);
                            d[c] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
                        }
                    }
                }
            }
            // Alpha comes from the finished page and so must follow the strokes: untouched white
            // gets 255 - 255 = 0 and becomes transparent, black gets 255.
            if (target->type == ZT_PIXEL_BGRA32) {
                for (int32_t y = 0; y < target->height; ++y) {
                    uint8_t* d = to.Row(y);
                    for (int32_t x = 0; x < target->width; ++x, d += 4) {
                        d[3] = static_cast<uint8_t>(255 - (d[0] + d[1] + d[2]) / 3);
                    }
                }
            }
        }
    }
    ZTImageDestroy(&temporary);
    return result;
}

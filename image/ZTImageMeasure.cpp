// Alpha and colour-key operations, the box blur, the PSNR measurement and
// the C-array dump.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "ZTFileUtil.h"
#include "ZTImageInternal.h"
#include "ZTImageWarp.h"

namespace {

using ZT::internal::CImagePixels;

// Calls op(pixel) for every 4-byte pixel of a BGRA image.
template <class Op>
ZT::Result ForEachBgraPixel(_ZTImage* img, Op&& op)
{
    const CImagePixels pixels(img);
    if (!pixels) return ZT::ZT_E_INVALIDARG;
    for (int32_t y = 0; y < img->height; ++y) {
        uint8_t* p = pixels.Row(y);
        for (int32_t x = 0; x < img->width; ++x, p += 4) op(p);
    }
    return ZT::ZT_OK;
}

ZT::Result Recolour(_ZTImage* img, int blue, int green, int red, int alpha, bool opaqueOnes)
{
    if (!img) return ZT::ZT_E_INVALIDARG;
    // The pixels are taken as four bytes: BGRA only.
    if (img->type != ZT_PIXEL_BGRA32) return ZT::ZT_E_UNSUPPORTED;
    const uint8_t bytes[4] = {uint8_t(blue), uint8_t(green), uint8_t(red), uint8_t(alpha)};
    return ForEachBgraPixel(img, [&](uint8_t* p) {
        if ((p[3] != 0) == opaqueOnes) std::copy(bytes, bytes + 4, p);
    });
}

// Makes the image BGRA in place; its pixels are checked first.
ZT::Result EnsureBgra(_ZTImage* img)
{
    if (!img || !ZTImageHasPixels(img)) return ZT::ZT_E_INVALIDARG;
    if (img->type == ZT_PIXEL_BGRA32) return ZT::ZT_OK;
    const ZT::Result converted = ZTImageConvert(img, ZT_PIXEL_BGRA32, nullptr);
    return converted.IsFailed() ? converted : ZT::ZT_OK;
}

// One pass of the box blur along lines: count lines of n pixels, pixel j of
// line l at from + l x lineStep + j x pixelStep (likewise to).
void BlurLines(const uint8_t* from, uint8_t* to, int32_t count, int32_t n, ptrdiff_t fromLine, ptrdiff_t toLine,
               ptrdiff_t fromPixel, ptrdiff_t toPixel, int channels, int32_t radius, const float* reciprocal)
{
    for (int32_t line = 0; line < count; ++line) {
        const uint8_t* in = from + fromLine * line;
        uint8_t* out = to + toLine * line;
        float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const int32_t first = std::min(radius, n - 1);
        for (int32_t j = 0; j <= first; ++j)
            for (int ch = 0; ch < channels; ++ch) sums[ch] += in[fromPixel * j + ch];
        int32_t k = first + 1;
        for (int32_t i = 0; i < n; ++i) {
            if (i > 0) {
                const int32_t entering = i + radius;
                const int32_t leaving = i - radius - 1;
                if (entering < n) {
                    for (int ch = 0; ch < channels; ++ch) sums[ch] += in[fromPixel * entering + ch];
                    ++k;
                }
                if (leaving >= 0) {
                    for (int ch = 0; ch < channels; ++ch) sums[ch] -= in[fromPixel * leaving + ch];
                    --k;
                }
            }
            // The float sum times the float reciprocal, exactly, truncated.
            for (int ch = 0; ch < channels; ++ch) {
                out[toPixel * i + ch] = static_cast<uint8_t>(
                    static_cast<int32_t>(static_cast<double>(sums[ch]) * reciprocal[k]));
            }
        }
    }
}

ZT::Result BoxBlur(const _ZTImage& source, _ZTImage& target, int32_t radius)
{
    const int channels = source.type == ZT_PIXEL_BGRA32 ? 4 : 3;
    const ZTPixelType type = static_cast<ZTPixelType>(source.type);
    std::vector<float> reciprocal;
    try {
        reciprocal.resize(static_cast<size_t>(2 * radius + 2));
    } catch (const std::bad_alloc&) {
        return ZT::ZT_E_OUTOFMEMORY;
    }
    reciprocal[0] = 0.0f;
    for (size_t k = 1; k < reciprocal.size(); ++k) reciprocal[k] = 1.0f / static_cast<float>(k);

    _ZTImage intermediate{};
    ZT::Result result = ZT::internal::CreateForWriting(&intermediate, source.width, source.height, type,
                                                       ZT::internal::RowFill::PixelsKept);
    if (result.IsFailed()) return result;
    {
        const CImagePixels from(&source);
        const CImagePixels mid(&intermediate);
        if (!from || !mid) {
            ZTImageDestroy(&intermediate);
            return ZT::ZT_E_INVALIDARG;
        }
        BlurLines(from.Get(), mid.Get(), source.height, source.width, source.stride, intermediate.stride,
                  source.bytesPerPixel, intermediate.bytesPerPixel, channels, radius, reciprocal.data());
    }
    result = ZT::internal::CreateForWriting(&target, source.width, source.height, type,
                                            ZT::internal::RowFill::PixelsKept);
    if (result.IsSucceeded()) {
        const CImagePixels mid(&intermediate);
        const CImagePixels to(&target);
        if (mid && to) {
            BlurLines(mid.Get(), to.Get(), source.width, source.height, intermediate.bytesPerPixel,
                      target.bytesPerPixel, intermediate.stride, target.stride, channels, radius, reciprocal.data());
        } else {
            result = ZT::ZT_E_INVALIDARG;
        }
    }
    ZTImageDestroy(&intermediate);
    return result;
}

}  // namespace

ZT::Result ZTImageRecolorOpaque(_ZTImage* img, int blue, int green, int red, int alpha)
{
    return Recolour(img, blue, green, red, alpha, true);
}

ZT::Result ZTImageRecolorTransparent(_ZTImage* img, int blue, int green, int red, int alpha)
{
    return Recolour(img, blue, green, red, alpha, false);
}

ZT::Result ZTImageColorKeyToAlpha(_ZTImage* img, int keyBlue, int keyGreen, int keyRed, int alpha)
{
    const ZT::Result ready = EnsureBgra(img);
    if (ready.IsFailed()) return ready;
    const uint8_t b = uint8_t(keyBlue), g = uint8_t(keyGreen), r = uint8_t(keyRed), a = uint8_t(alpha);
    return ForEachBgraPixel(img, [&](uint8_t* p) {
        if (p[0] == b && p[1] == g && p[2] == r) p[3] = a;
    });
}

ZT::Result ZTImageInvertAlpha(_ZTImage* img)
{
    const ZT::Result ready = EnsureBgra(img);
    if (ready.IsFailed()) return ready;
    return ForEachBgraPixel(img, [](uint8_t* p) { p[3] = static_cast<uint8_t>(255 - p[3]); });
}

ZT::Result ZTImageBoxBlur(const _ZTImage* src, float radius, _ZTImage* dst)
{
    if (!src) return ZT::ZT_E_INVALIDARG;
    if (src->type != ZT_PIXEL_BGRA32 && src->type != ZT_PIXEL_BGR24) return ZT::ZT_E_FAIL;
    if (!ZTImageHasPixels(src) || !(radius >= 0.0f)) return ZT::ZT_E_INVALIDARG;
    // A box wider than both sides averages whole lines, as any wider one
    // does: the radius is held there, which changes no result.
    const int32_t longest = std::max(src->width, src->height);
    const float held = radius + 0.5f;
    const int32_t r = held < static_cast<float>(longest) ? static_cast<int32_t>(held) : longest;
    return ZT::internal::RunInPlace(
        src, dst, [&](const _ZTImage& source, _ZTImage& target) { return BoxBlur(source, target, r); });
}

double ZTSquare(double x)
{
    double result = 1.0;
    for (unsigned exponent = 2; exponent != 0; exponent >>= 1) {
        if (exponent & 1u) result *= x;
        x *= x;
    }
    return result;
}

void ZTImagePSNR(const _ZTImage* a, const _ZTImage* b, double* red, double* green, double* blue)
{
    double out[3] = {0.0, 0.0, 0.0};  // blue, green, red
    const auto store = [&] {
        if (red) *red = out[2];
        if (green) *green = out[1];
        if (blue) *blue = out[0];
    };
    if (!a || !b || a->width != b->width || a->height != b->height || a->bytesPerPixel < 3 || b->bytesPerPixel < 3) {
        return store();
    }
    const CImagePixels pa(a);
    const CImagePixels pb(b);
    if (!pa || !pb || a->width < 1 || a->height < 1) return store();
    double sums[3] = {0.0, 0.0, 0.0};
    for (int32_t y = 0; y < a->height; ++y) {
        const uint8_t* p = pa.Row(y);
        const uint8_t* q = pb.Row(y);
        for (int32_t x = 0; x < a->width; ++x, p += a->bytesPerPixel, q += b->bytesPerPixel) {
            for (int ch = 0; ch < 3; ++ch) sums[ch] += ZTSquare(static_cast<double>(int(p[ch]) - int(q[ch])));
        }
    }
    const double count = static_cast<double>(a->width) * static_cast<double>(a->height);
    for (int ch = 0; ch < 3; ++ch) {
        const double psnr = 10.0 * std::log10(255.0 * 255.0 / (sums[ch] / count));
        out[ch] = psnr > 99999.99999 ? 99999.99999 : psnr;
    }
    store();
}

ZT::Result ZTImageDumpCArray(const _ZTImage* img, const wchar_t* path)
{
    if (!img || !path) return ZT::ZT_E_INVALIDARG;
    if (img->type == ZT_PIXEL_RGBF) return ZT::ZT_E_UNSUPPORTED;
    const CImagePixels pixels(img);
    if (!pixels) return ZT::ZT_E_INVALIDARG;
    std::string text;
    try {
        text = "unsigned char GlobalBuffer[] = {\n";
        char item[16];
        size_t written = 0;
        const size_t rowBytes = static_cast<size_t>(img->width) * static_cast<size_t>(img->bytesPerPixel);
        for (int32_t y = 0; y < img->height; ++y) {
            const uint8_t* row = pixels.Row(y);
            for (size_t i = 0; i < rowBytes; ++i) {
                std::snprintf(item, sizeof item, "%#.2x,", row[i]);
                text += item;
                if (++written % 60 == 0) text += '\n';
            }
        }
        text += "};";
        for (int32_t value : {img->width, img->height, img->bytesPerPixel, img->type}) {
            std::snprintf(item, sizeof item, "%d,\n", value);
            text += item;
        }
    } catch (const std::bad_alloc&) {
        return ZT::ZT_E_OUTOFMEMORY;
    }
    if (text.size() > UINT32_MAX) return ZT::ZT_E_OUTOFMEMORY;
    const ZT::Result written = ZT::WriteFileData(std::wstring(path), text.data(), static_cast<uint32_t>(text.size()));
    return written.IsFailed() ? ZT::ZT_E_FILEIO : ZT::ZT_OK;
}

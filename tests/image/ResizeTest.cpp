#include <gtest/gtest.h>

#include <magick/MagickCore.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ZTImage.h"
#include "ZTImageFileInternal.h"
#include "ZTImageInternal.h"
#include "ZTImageResize.h"
#include "ZTPlatformFS.h"
#include "ZTZoomAdapter.h"
#include "ZTTestBmp.h"

// The test executable links with --wrap=ResizeImage: every MagickCore resize
// the library asks for passes through here and is counted.
namespace {
int g_magickResizes = 0;
FilterTypes g_lastMagickFilter = UndefinedFilter;
}  // namespace

extern "C" {
Image* __real_ResizeImage(const Image*, const size_t, const size_t, const FilterTypes, const double, ExceptionInfo*);
Image* __wrap_ResizeImage(const Image* image, const size_t columns, const size_t rows, const FilterTypes filter,
                          const double blur, ExceptionInfo* exception)
{
    ++g_magickResizes;
    g_lastMagickFilter = filter;
    return __real_ResizeImage(image, columns, rows, filter, blur, exception);
}
}

namespace {

using ZT::internal::CImagePixels;

constexpr int32_t kUnsupported = static_cast<int32_t>(0x80000001u);
constexpr int32_t kInvalid = static_cast<int32_t>(0x80000003u);

// An owned image record, destroyed at the end of the test.
struct Img {
    _ZTImage rec{};
    Img() = default;
    Img(int w, int h, ZTPixelType type, bool align = false, int16_t kind = ZT_MEMORY_HEAP)
    {
        ZTImageReset(&rec, kind, align, 96, 96);
        created = ZTImageCreate(&rec, w, h, type);
    }
    ~Img() { ZTImageDestroy(&rec); }
    Img(const Img&) = delete;
    Img& operator=(const Img&) = delete;
    ZT::Result created;
};

// Every pixel byte of every row (no padding), row after row.
std::vector<uint8_t> PixelBytes(const _ZTImage& img)
{
    CImagePixels p(&img);
    std::vector<uint8_t> out;
    if (!p) return out;
    const size_t row = static_cast<size_t>(img.width) * img.bytesPerPixel;
    for (int y = 0; y < img.height; ++y) out.insert(out.end(), p.Row(y), p.Row(y) + row);
    return out;
}

// Calls f(x, y, pixel) for every pixel.
template <class F>
void ForEachPixel(const _ZTImage& img, F f)
{
    CImagePixels p(&img);
    ASSERT_TRUE(p);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) f(x, y, p.At(x, y));
    }
}

// A test pixel as doubles: B, G, R, A of bytes, or R, G, B of floats.
std::vector<double> Channels(const _ZTImage& img, const uint8_t* p)
{
    if (img.type == ZT_PIXEL_RGBF) {
        float f[3];
        std::memcpy(f, p, sizeof f);
        return {f[0], f[1], f[2]};
    }
    return std::vector<double>(p, p + img.bytesPerPixel);
}

void SetChannels(const _ZTImage& img, uint8_t* p, const std::vector<double>& v)
{
    if (img.type == ZT_PIXEL_RGBF) {
        const float f[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
        std::memcpy(p, f, sizeof f);
        return;
    }
    for (int c = 0; c < img.bytesPerPixel; ++c) p[c] = static_cast<uint8_t>(v[c]);
}

std::vector<double> ConstantFor(ZTPixelType type)
{
    switch (type) {
    case ZT_PIXEL_BGRA32:
        return {17, 254, 128, 200};
    case ZT_PIXEL_BGR24:
        return {3, 77, 250};
    default:
        return {double{0.3f}, 4.0, -1.0};  // float values outside 0..1 survive
    }
}

const char* Name(ZTPixelType t)
{
    return t == ZT_PIXEL_BGRA32 ? "BGRA" : t == ZT_PIXEL_BGR24 ? "BGR" : "float";
}

const ZTPixelType kResampledTypes[] = {ZT_PIXEL_BGRA32, ZT_PIXEL_BGR24, ZT_PIXEL_RGBF};

TEST(ImageResize, FormatNames)
{
    const struct {
        int code;
        const char* name;
    } cases[] = {{1, "BMP"}, {2, "JPEG"}, {3, "MNG"}, {4, "TGA"}, {5, "GIF"},
                 {6, "TIFF"}, {0, ""},  {7, ""},    {-1, ""},   {1000, ""}};
    for (const auto& c : cases) EXPECT_STREQ(ZTMagickFormatName(c.code), c.name) << c.code;
}

TEST(ImageResize, ConstantColourStaysExactlyConstant)
{
    const struct {
        int sw, sh, dw, dh;
        bool align;
    } sizes[] = {
        {100, 50, 128, 64, false},  // up
        {4096, 512, 512, 64, false},  // down by 8
        {37, 23, 5, 71, true},      // down in x, up in y, padded rows for BGR
    };
    for (ZTPixelType type : kResampledTypes) {
        const std::vector<double> value = ConstantFor(type);
        for (const auto& s : sizes) {
            Img img(s.sw, s.sh, type, s.align);
            ASSERT_EQ(img.created.Code(), 0);
            ForEachPixel(img.rec, [&](int, int, uint8_t* p) { SetChannels(img.rec, p, value); });
            ASSERT_EQ(ZTImageResize(&img.rec, s.dw, s.dh, nullptr).Code(), 0) << Name(type);
            EXPECT_EQ(img.rec.width, s.dw);
            EXPECT_EQ(img.rec.height, s.dh);
            EXPECT_EQ(img.rec.type, type);
            EXPECT_EQ(img.rec.alignRows, s.align ? 1 : 0);
            EXPECT_EQ(img.rec.memoryKind, ZT_MEMORY_HEAP);
            const int32_t row = s.dw * img.rec.bytesPerPixel;
            EXPECT_EQ(img.rec.stride, s.align ? (row + 3) / 4 * 4 : row);
            int wrong = 0;
            ForEachPixel(img.rec, [&](int, int, uint8_t* p) { wrong += Channels(img.rec, p) != value; });
            EXPECT_EQ(wrong, 0) << Name(type) << " " << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh;
        }
    }
}

TEST(ImageResize, HorizontalRampStaysMonotonic)
{
    const struct {
        int sw, sh, dw, dh;
    } sizes[] = {{64, 4, 200, 9}, {300, 6, 47, 3}};
    for (ZTPixelType type : kResampledTypes) {
        for (const auto& s : sizes) {
            Img img(s.sw, s.sh, type);
            ForEachPixel(img.rec, [&](int x, int, uint8_t* p) {
                const double t = static_cast<double>(x) / (s.sw - 1);
                if (type == ZT_PIXEL_RGBF) {
                    SetChannels(img.rec, p, {-2.0 + 8.0 * t, t, 1.0 - t});
                } else {
                    SetChannels(img.rec, p, {std::round(255 * t), std::round(255 * t), std::round(255 * (1 - t)), 255});
                }
            });
            Img out;
            ASSERT_EQ(ZTImageResize(&img.rec, s.dw, s.dh, &out.rec).Code(), 0) << Name(type);
            CImagePixels p(&out.rec);
            for (int y = 0; y < s.dh; ++y) {
                for (int x = 1; x < s.dw; ++x) {
                    const std::vector<double> a = Channels(out.rec, p.At(x - 1, y)), b = Channels(out.rec, p.At(x, y));
                    EXPECT_LE(a[0], b[0]) << Name(type) << " x " << x;
                    EXPECT_LE(a[1], b[1]) << Name(type) << " x " << x;
                    EXPECT_GE(a[2], b[2]) << Name(type) << " x " << x;
                }
            }
            if (type == ZT_PIXEL_RGBF) {
                // Values beyond 0..1 come out unclamped and not rounded to bytes.
                const std::vector<double> first = Channels(out.rec, p.At(0, 0));
                const std::vector<double> last = Channels(out.rec, p.At(s.dw - 1, 0));
                EXPECT_LT(first[0], -1.5);
                EXPECT_GT(last[0], 5.5);
                const double third = Channels(out.rec, p.At(s.dw / 3, 0))[1] * 255;
                EXPECT_GT(std::fabs(third - std::round(third)), 1e-3);
            }
        }
    }
}

// The triangle filter's weights by hand, through both engines: enlarging
// 2 -> 4 puts source centres at -0.25, 0.25, 0.75, 1.25; shrinking 4 -> 2
// stretches the filter over two source pixels: (0 * .75 + 40 * .75 + 80 * .25)
// / 1.75 = 28.571 and (40 * .25 + 80 * .75 + 120 * .75) / 1.75 = 91.429.
TEST(ImageResize, TriangleWeightsByHand)
{
    const struct {
        std::vector<double> in;
        std::vector<double> out;
    } cases[] = {{{0, 100}, {0, 25, 75, 100}}, {{0, 40, 80, 120}, {200.0 / 7, 640.0 / 7}}};
    for (ZTPixelType type : kResampledTypes) {
        for (const auto& c : cases) {
            const int sw = static_cast<int>(c.in.size()), dw = static_cast<int>(c.out.size());
            Img img(sw, 1, type);
            ForEachPixel(img.rec, [&](int x, int, uint8_t* p) {
                const double v = type == ZT_PIXEL_RGBF ? c.in[x] / 100 : c.in[x];
                SetChannels(img.rec, p, {v, v, v, 255});
            });
            ASSERT_EQ(ZTImageResize(&img.rec, dw, 1).Code(), 0);
            ForEachPixel(img.rec, [&](int x, int, uint8_t* p) {
                const std::vector<double> v = Channels(img.rec, p);
                if (type == ZT_PIXEL_RGBF) {
                    EXPECT_NEAR(v[0], c.out[x] / 100, 1e-6) << x;
                } else {
                    EXPECT_EQ(v[0], std::round(c.out[x])) << Name(type) << " " << x;
                    EXPECT_EQ(v[2], std::round(c.out[x])) << Name(type) << " " << x;
                }
            });
        }
    }
}

// Every type goes through our own resampler; MagickCore's zoom is asked for
// only by name, and then with its triangle filter.
TEST(ImageResize, EngineChosenByType)
{
    for (ZTPixelType type : kResampledTypes) {
        Img img(8, 8, type);
        const int before = g_magickResizes;
        ASSERT_EQ(ZTImageResize(&img.rec, 16, 4).Code(), 0);
        EXPECT_EQ(g_magickResizes - before, 0) << Name(type);
    }
    Img bgra(8, 8, ZT_PIXEL_BGRA32), dst(16, 4, ZT_PIXEL_BGRA32);
    const int before = g_magickResizes;
    g_lastMagickFilter = UndefinedFilter;
    ASSERT_EQ(ZTImageMagickZoom(&bgra.rec, 16, 4, &dst.rec).Code(), 0);
    EXPECT_EQ(g_magickResizes - before, 1);
    EXPECT_EQ(g_lastMagickFilter, TriangleFilter);
}

TEST(ImageResize, SameSizeIsAPlainCopy)
{
    std::mt19937 rng(11);
    Img img(256, 256, ZT_PIXEL_BGRA32);
    ForEachPixel(img.rec, [&](int, int, uint8_t* p) {
        for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(rng());
        if (rng() % 4 == 0) p[3] = 0;  // colour under full transparency is kept too
    });
    const std::vector<uint8_t> original = PixelBytes(img.rec);
    const int before = g_magickResizes;

    Img copy;
    EXPECT_EQ(ZTImageResize(&img.rec, 256, 256, &copy.rec).Code(), 0);
    EXPECT_EQ(PixelBytes(copy.rec), original);
    EXPECT_EQ(ZTImageResize(&img.rec, 256, 256, &img.rec).Code(), 0);
    EXPECT_EQ(ZTImageResize(&img.rec, 256, 256).Code(), 0);
    EXPECT_EQ(PixelBytes(img.rec), original);
    EXPECT_EQ(g_magickResizes, before);

    // Any type copies at an unchanged size, also those no resampler reads.
    Img gray(5, 3, ZT_PIXEL_8BIT);
    ForEachPixel(gray.rec, [&](int x, int y, uint8_t* p) { *p = static_cast<uint8_t>(x + 10 * y); });
    Img grayCopy;
    EXPECT_EQ(ZTImageResize(&gray.rec, 5, 3, &grayCopy.rec).Code(), 0);
    EXPECT_EQ(PixelBytes(grayCopy.rec), PixelBytes(gray.rec));
}

TEST(ImageResize, RefusalsLeaveTheImageAlone)
{
    Img img(6, 4, ZT_PIXEL_BGR24);
    ForEachPixel(img.rec, [&](int x, int y, uint8_t* p) { SetChannels(img.rec, p, {double(x), double(y), 9}); });
    const _ZTImage record = img.rec;
    const std::vector<uint8_t> pixels = PixelBytes(img.rec);
    Img empty;
    const struct {
        const char* name;
        const _ZTImage* src;
        int w, h;
    } cases[] = {
        {"width 0", &img.rec, 0, 4}, {"height -1", &img.rec, 6, -1}, {"no pixels", &empty.rec, 8, 8},
        {"null", nullptr, 8, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZTImageResize(c.src, c.w, c.h).Code(), kInvalid) << c.name;
        EXPECT_EQ(std::memcmp(&img.rec, &record, sizeof record), 0) << c.name;
        EXPECT_EQ(PixelBytes(img.rec), pixels) << c.name;
    }
}

// Nothing converts these types to one a resampler reads: refused, unchanged.
TEST(ImageResize, TypesWithoutResamplerAreRefused)
{
    for (ZTPixelType type : {ZT_PIXEL_RGB565, ZT_PIXEL_16BIT_3, ZT_PIXEL_16BIT_4, ZT_PIXEL_8BIT}) {
        Img img(7, 5, type);
        ForEachPixel(img.rec, [&](int x, int y, uint8_t* p) {
            for (int c = 0; c < img.rec.bytesPerPixel; ++c) p[c] = static_cast<uint8_t>(1 + x + 7 * y + c);
        });
        const _ZTImage record = img.rec;
        const std::vector<uint8_t> pixels = PixelBytes(img.rec);
        EXPECT_EQ(ZTImageResize(&img.rec, 14, 10).Code(), kUnsupported) << type;
        EXPECT_EQ(std::memcmp(&img.rec, &record, sizeof record), 0) << type;
        EXPECT_EQ(PixelBytes(img.rec), pixels) << type;
        Img dst(3, 3, ZT_PIXEL_BGR24);
        const _ZTImage dstRecord = dst.rec;
        EXPECT_EQ(ZTImageResize(&img.rec, 14, 10, &dst.rec).Code(), kUnsupported) << type;
        EXPECT_EQ(std::memcmp(&dst.rec, &dstRecord, sizeof dstRecord), 0) << type;
    }
}

// Rows of a BGR image 5 or 7 pixels wide with row alignment carry padding:
// each row is moved on its own, so a picture of one colour per row keeps its
// rows when only the width changes, whichever side is padded.
TEST(ImageResize, PaddedBgrRowsComeOutRight)
{
    auto rowColour = [](int y) { return std::vector<double>{10.0 * y, 250.0 - 20 * y, 7}; };
    const struct {
        const char* name;
        bool srcAlign, dstAlign, inPlace;
    } cases[] = {
        {"in place", true, true, true},
        {"padded to packed", true, false, false},
        {"packed to padded", false, true, false},
    };
    for (const auto& c : cases) {
        Img img(5, 4, ZT_PIXEL_BGR24, c.srcAlign);
        ASSERT_EQ(img.rec.stride, c.srcAlign ? 16 : 15);
        ForEachPixel(img.rec, [&](int, int y, uint8_t* p) { SetChannels(img.rec, p, rowColour(y)); });
        Img dst(1, 1, ZT_PIXEL_BGR24, c.dstAlign);
        _ZTImage* target = c.inPlace ? &img.rec : &dst.rec;
        ASSERT_EQ(ZTImageResize(&img.rec, 7, 4, target).Code(), 0) << c.name;
        EXPECT_EQ(target->stride, c.dstAlign ? 24 : 21) << c.name;
        ForEachPixel(*target, [&](int x, int y, uint8_t* p) {
            EXPECT_EQ(Channels(*target, p), rowColour(y)) << c.name << " at " << x << "," << y;
        });
        CImagePixels p(target);
        if (c.dstAlign) {
            for (int y = 0; y < 4; ++y) {
                for (int i = 21; i < 24; ++i) EXPECT_EQ(p.Row(y)[i], 0) << c.name << " padding";
            }
        }
    }
}

// MagickCore's own bridge takes padded BGR rows apart as well.
TEST(ImageResize, MagickZoomOfPaddedBgr)
{
    Img img(5, 3, ZT_PIXEL_BGR24, true);
    ForEachPixel(img.rec, [&](int, int y, uint8_t* p) { SetChannels(img.rec, p, {40.0 * y, 200, 255.0 - 40 * y}); });
    Img dst(9, 3, ZT_PIXEL_BGR24, true);
    ASSERT_EQ(ZTImageMagickZoom(&img.rec, 9, 3, &dst.rec).Code(), 0);
    ForEachPixel(dst.rec, [&](int x, int y, uint8_t* p) {
        EXPECT_EQ(Channels(dst.rec, p), (std::vector<double>{40.0 * y, 200, 255.0 - 40 * y})) << x << "," << y;
    });
    Img wrongSize(8, 3, ZT_PIXEL_BGR24);
    EXPECT_EQ(ZTImageMagickZoom(&img.rec, 9, 3, &wrongSize.rec).Code(), kInvalid);
    Img floats(9, 3, ZT_PIXEL_RGBF);
    EXPECT_EQ(ZTImageMagickZoom(&floats.rec, 9, 3, &floats.rec).Code(), kUnsupported);
}

TEST(ImageResize, ToMagick)
{
    Img bgra(3, 2, ZT_PIXEL_BGRA32);
    ForEachPixel(bgra.rec, [&](int x, int y, uint8_t* p) { SetChannels(bgra.rec, p, {10.0 * x, 20.0 * y, 30, 99}); });
    _Image* image = nullptr;
    ASSERT_EQ(ZTImageToMagick(&bgra.rec, &image, 3).Code(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->columns, 3u);
    EXPECT_EQ(image->rows, 2u);
    EXPECT_STREQ(image->magick, "MNG");
    uint8_t back[3 * 2 * 4];
    ExceptionInfo* ex = AcquireExceptionInfo();
    ASSERT_EQ(ExportImagePixels(image, 0, 0, 3, 2, "BGRA", CharPixel, back, ex), MagickTrue);
    DestroyExceptionInfo(ex);
    EXPECT_EQ(std::vector<uint8_t>(back, back + sizeof back), PixelBytes(bgra.rec));
    DestroyImageList(image);

    for (ZTPixelType type : {ZT_PIXEL_RGB565, ZT_PIXEL_8BIT, ZT_PIXEL_RGBF}) {
        Img other(3, 2, type);
        image = reinterpret_cast<_Image*>(&other);  // must be reset to null
        EXPECT_EQ(ZTImageToMagick(&other.rec, &image, 1).Code(), kUnsupported) << type;
        EXPECT_EQ(image, nullptr);
    }
    Img empty;
    EXPECT_EQ(ZTImageToMagick(&empty.rec, &image, 1).Code(), kInvalid);
    EXPECT_EQ(ZTImageToMagick(&bgra.rec, nullptr, 1).Code(), kInvalid);
}

TEST(ImageResize, LocksAreReleased)
{
    // A lock the caller still holds dies with the pixels the resize replaces.
    for (ZTPixelType type : kResampledTypes) {
        Img img(10, 10, type);
        ZTImageLock(&img.rec);
        ASSERT_EQ(img.rec.lockCount, 1);
        ASSERT_EQ(ZTImageResize(&img.rec, 20, 5).Code(), 0);
        EXPECT_EQ(img.rec.lockCount, 0) << Name(type);
    }
    // Pooled images: every lock taken while resizing is undone.
    for (ZTPixelType type : kResampledTypes) {
        Img img(40, 30, type, false, ZT_MEMORY_POOLED);
        // The pooled store is part of every build: a failing create is a fault.
        ASSERT_EQ(img.created.Code(), 0) << Name(type) << ": pooled create failed";
        const std::vector<double> value = ConstantFor(type);
        ForEachPixel(img.rec, [&](int, int, uint8_t* p) { SetChannels(img.rec, p, value); });
        Img out(1, 1, type, false, ZT_MEMORY_POOLED);
        ASSERT_EQ(ZTImageResize(&img.rec, 64, 16, &out.rec).Code(), 0) << Name(type);
        ASSERT_EQ(ZTImageResize(&img.rec, 13, 77).Code(), 0) << Name(type);
        for (const _ZTImage* r : {&img.rec, &out.rec}) {
            EXPECT_EQ(r->lockCount, 0);
            EXPECT_EQ(r->memoryKind, ZT_MEMORY_POOLED);
            ForEachPixel(*r, [&](int, int, uint8_t* p) { ASSERT_EQ(Channels(*r, p), value); });
        }
    }
}

// ---------------------------------------------------------------- BGRA

// Triangle weights of one axis, worked from the resampler's definition: the
// destination centre x + 0.5 maps to (x + 0.5) / scale on the source, the
// filter 1 - |d| is stretched by 1 / scale when shrinking, and the weights
// of the source pixels it covers are normalised to sum to one.
std::vector<double> AxisWeights(int srcN, int dstN, int x)
{
    const double scale = static_cast<double>(dstN) / srcN;
    const double stretch = std::min(scale, 1.0);
    const double centre = (x + 0.5) / scale - 0.5;
    std::vector<double> w(srcN);
    double sum = 0;
    for (int i = 0; i < srcN; ++i) {
        w[i] = std::max(0.0, 1.0 - std::fabs(i - centre) * stretch);
        sum += w[i];
    }
    for (double& v : w) v /= sum;
    return w;
}

// The premultiplied model of an alpha-weighted resize, in double: colour
// times alpha and alpha are filtered alike, then the colour is divided by the
// alpha; no alpha at all leaves colour 0. Pixels as B, G, R, A doubles.
std::vector<double> PremultipliedModel(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh)
{
    std::vector<double> out(static_cast<size_t>(dw) * dh * 4);
    for (int y = 0; y < dh; ++y) {
        const std::vector<double> wy = AxisWeights(sh, dh, y);
        for (int x = 0; x < dw; ++x) {
            const std::vector<double> wx = AxisWeights(sw, dw, x);
            double sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < sh; ++j) {
                for (int i = 0; i < sw; ++i) {
                    const double w = wy[j] * wx[i];
                    if (w == 0) continue;
                    const uint8_t* p = &src[(static_cast<size_t>(j) * sw + i) * 4];
                    for (int c = 0; c < 3; ++c) sum[c] += w * p[c] * p[3];
                    sum[3] += w * p[3];
                }
            }
            double* o = &out[(static_cast<size_t>(y) * dw + x) * 4];
            for (int c = 0; c < 3; ++c) o[c] = sum[3] > 0 ? sum[c] / sum[3] : 0.0;
            o[3] = sum[3];
        }
    }
    return out;
}

// Copies packed BGRA pixels into a packed record of their size.
void Fill(Img& img, const std::vector<uint8_t>& pixels)
{
    ASSERT_EQ(img.created.Code(), 0);
    ASSERT_EQ(static_cast<size_t>(img.rec.stride) * img.rec.height, pixels.size());
    std::memcpy(CImagePixels(&img.rec).Get(), pixels.data(), pixels.size());
}

const struct BgraSize {
    int sw, sh, dw, dh;
} kBgraSizes[] = {
    {61, 47, 128, 64},  // up
    {61, 47, 17, 13},   // down
    {61, 47, 61, 100},  // y only
    {61, 47, 200, 20},  // up in x, down in y
    {40, 30, 13, 11},
};

// Opaque BGRA comes out as MagickCore's triangle filter makes it: every
// channel within one level, alpha untouched.
TEST(ImageResizeBgra, OpaqueMatchesMagickCore)
{
    std::mt19937 rng(5);
    for (const BgraSize& s : kBgraSizes) {
        std::vector<uint8_t> pixels(static_cast<size_t>(s.sw) * s.sh * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(rng());
        Img img(s.sw, s.sh, ZT_PIXEL_BGRA32);
        Fill(img, pixels);
        Img ours, magick(s.dw, s.dh, ZT_PIXEL_BGRA32);
        ASSERT_EQ(ZTImageResize(&img.rec, s.dw, s.dh, &ours.rec).Code(), 0);
        ASSERT_EQ(ZTImageMagickZoom(&img.rec, s.dw, s.dh, &magick.rec).Code(), 0);
        const std::vector<uint8_t> a = PixelBytes(ours.rec), b = PixelBytes(magick.rec);
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            worst = std::max(worst, std::abs(a[i] - b[i]));
            if (i % 4 == 3) {
                ASSERT_EQ(a[i], 255) << i;
            }
        }
        EXPECT_LE(worst, 1) << s.sw << "x" << s.sh << " -> " << s.dw << "x" << s.dh;
    }
}

// An edge between opaque pixels and transparent ones (whose colour is black
// in some rows and white in others, and must not matter), with a band of
// partial alpha between: every result pixel is the premultiplied model's.
TEST(ImageResizeBgra, AlphaEdgeMatchesThePremultipliedModel)
{
    const int sw = 40, sh = 30;
    std::vector<uint8_t> pixels(static_cast<size_t>(sw) * sh * 4);
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * sw + x) * 4];
            if (x < 17) {
                p[0] = 20, p[1] = 60, p[2] = 230, p[3] = 255;
            } else if (x < 23) {
                p[0] = 200, p[1] = static_cast<uint8_t>(100 + 7 * y), p[2] = 10;
                p[3] = static_cast<uint8_t>(255 - 42 * (x - 17));
            } else {
                const uint8_t hidden = y % 2 ? 255 : 0;
                p[0] = p[1] = p[2] = hidden, p[3] = 0;
            }
        }
    }
    Img img(sw, sh, ZT_PIXEL_BGRA32);
    Fill(img, pixels);
    for (const BgraSize& s : kBgraSizes) {
        if (s.sw != sw) continue;
        for (const auto& [dw, dh] : {std::pair{s.dw, s.dh}, std::pair{97, 64}, std::pair{40, 7}, std::pair{9, 30}}) {
            Img out;
            ASSERT_EQ(ZTImageResize(&img.rec, dw, dh, &out.rec).Code(), 0);
            const std::vector<double> model = PremultipliedModel(pixels, sw, sh, dw, dh);
            const std::vector<uint8_t> got = PixelBytes(out.rec);
            ASSERT_EQ(got.size(), model.size());
            int zeroAlpha = 0;
            for (size_t i = 0; i < got.size(); i += 4) {
                for (int c = 0; c < 4; ++c) {
                    ASSERT_NEAR(got[i + c], model[i + c], 0.5 + 1e-3)
                        << dw << "x" << dh << " pixel " << i / 4 << " channel " << c;
                }
                if (model[i + 3] == 0) {
                    ++zeroAlpha;
                    EXPECT_EQ(got[i] | got[i + 1] | got[i + 2] | got[i + 3], 0) << "pixel " << i / 4;
                }
            }
            EXPECT_GT(zeroAlpha, 0) << dw << "x" << dh;  // the model reaches the all-transparent side
        }
    }
}

// Where opaque pixels of one colour meet transparent black (or white), every
// visible result pixel keeps that colour exactly: no dark (or light) fringe.
// MagickCore's alpha-weighted zoom agrees.
TEST(ImageResizeBgra, NoFringeAtATransparentEdge)
{
    const int sw = 24, sh = 16;
    for (const uint8_t hidden : {uint8_t{0}, uint8_t{255}}) {
        std::vector<uint8_t> pixels(static_cast<size_t>(sw) * sh * 4);
        for (int y = 0; y < sh; ++y) {
            for (int x = 0; x < sw; ++x) {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * sw + x) * 4];
                const bool opaque = x + y < 20;
                p[0] = opaque ? 90 : hidden, p[1] = opaque ? 180 : hidden, p[2] = opaque ? 40 : hidden;
                p[3] = opaque ? 255 : 0;
            }
        }
        Img img(sw, sh, ZT_PIXEL_BGRA32);
    Fill(img, pixels);
        for (const auto& [dw, dh] : {std::pair{7, 5}, std::pair{61, 37}, std::pair{24, 9}}) {
            Img ours, magick(dw, dh, ZT_PIXEL_BGRA32);
            ASSERT_EQ(ZTImageResize(&img.rec, dw, dh, &ours.rec).Code(), 0);
            ASSERT_EQ(ZTImageMagickZoom(&img.rec, dw, dh, &magick.rec).Code(), 0);
            const std::vector<uint8_t> a = PixelBytes(ours.rec), m = PixelBytes(magick.rec);
            // Reached by an opaque pixel or not: the model's alpha sum.
            const std::vector<double> model = PremultipliedModel(pixels, sw, sh, dw, dh);
            int partial = 0;
            for (size_t i = 0; i < a.size(); i += 4) {
                EXPECT_NEAR(a[i + 3], m[i + 3], 1) << "alpha of pixel " << i / 4;
                if (a[i + 3] > 0 && a[i + 3] < 255) ++partial;
                // Also under an alpha that rounds to 0, the colour is the
                // opaque pixels' own.
                const std::vector<int> expect =
                    model[i + 3] > 0 ? std::vector<int>{90, 180, 40} : std::vector<int>{0, 0, 0};
                EXPECT_EQ((std::vector<int>{a[i], a[i + 1], a[i + 2]}), expect) << "pixel " << i / 4;
                if (m[i + 3] >= 16) {
                    EXPECT_EQ((std::vector<int>{m[i], m[i + 1], m[i + 2]}), (std::vector<int>{90, 180, 40}))
                        << "MagickCore pixel " << i / 4;
                }
            }
            EXPECT_GT(partial, 0) << dw << "x" << dh;  // the edge is really blended
        }
    }
}

// The same source always gives the same bytes: twice, in place or into
// another record, heap or pooled.
TEST(ImageResizeBgra, ResultsAreBitStable)
{
    std::mt19937 rng(9);
    std::vector<uint8_t> pixels(static_cast<size_t>(53) * 41 * 4);
    for (uint8_t& v : pixels) v = static_cast<uint8_t>(rng());
    for (const auto& [dw, dh] : {std::pair{128, 64}, std::pair{19, 7}}) {
        Img img(53, 41, ZT_PIXEL_BGRA32);
        Fill(img, pixels);
        Img first, second;
        ASSERT_EQ(ZTImageResize(&img.rec, dw, dh, &first.rec).Code(), 0);
        ASSERT_EQ(ZTImageResize(&img.rec, dw, dh, &second.rec).Code(), 0);
        EXPECT_EQ(PixelBytes(first.rec), PixelBytes(second.rec));
        Img pooled(53, 41, ZT_PIXEL_BGRA32, false, ZT_MEMORY_POOLED);
        Fill(pooled, pixels);
        ASSERT_EQ(ZTImageResize(&pooled.rec, dw, dh).Code(), 0);
        EXPECT_EQ(PixelBytes(pooled.rec), PixelBytes(first.rec));
        ASSERT_EQ(ZTImageResize(&img.rec, dw, dh).Code(), 0);
        EXPECT_EQ(PixelBytes(img.rec), PixelBytes(first.rec));
    }
}

// Bytes of memory the system could give without swapping, or -1.
int64_t AvailableMemory()
{
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return -1;
    char line[256];
    int64_t kib = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "MemAvailable: %" SCNd64 " kB", &kib) == 1) break;
    }
    std::fclose(f);
    return kib < 0 ? -1 : kib * 1024;
}

// A 12000 x 11000 picture (beyond what MagickCore's resource policy lets it
// resize here) shrinks to 4096 x 4096: bands of one colour keep their colour
// and alpha wherever the filter covers one band only.
TEST(ImageResizeBgra, HugeShrinkSucceeds)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "takes some 15 s under the sanitizers; the release build's run resizes it";
#endif
    const int64_t available = AvailableMemory();
    if (available < (int64_t{2} << 30)) {
        GTEST_SKIP() << "needs 2 GiB of free memory, " << available / (1 << 20) << " MiB available";
    }
    const int sw = 12000, sh = 11000, dw = 4096, dh = 4096, band = 1000;
    auto bandPixel = [](int b, uint8_t* p) {
        p[0] = static_cast<uint8_t>(20 * b), p[1] = 90, p[2] = 200, p[3] = b < 6 ? 255 : 0;
        if (b >= 6) p[0] = p[1] = p[2] = 255;  // hidden under full transparency
    };
    Img img(sw, sh, ZT_PIXEL_BGRA32);
    ASSERT_EQ(img.created.Code(), 0);
    {
        CImagePixels p(&img.rec);
        for (int x = 0; x < sw; ++x) bandPixel(x / band, p.At(x, 0));
        for (int y = 1; y < sh; ++y) std::memcpy(p.Row(y), p.Row(0), static_cast<size_t>(sw) * 4);
    }
    Img out;
    ASSERT_EQ(ZTImageResize(&img.rec, dw, dh, &out.rec).Code(), 0);
    ASSERT_EQ(out.rec.width, dw);
    ASSERT_EQ(out.rec.height, dh);
    const double scale = static_cast<double>(dw) / sw, reach = 1.0 / scale;
    CImagePixels p(&out.rec);
    int checked = 0;
    for (int y : {0, dh / 2, dh - 1}) {
        for (int x = 0; x < dw; ++x) {
            const double centre = (x + 0.5) / scale - 0.5;
            const int lo = static_cast<int>(std::floor(std::max(0.0, centre - reach)));
            const int hi = static_cast<int>(std::ceil(std::min(sw - 1.0, centre + reach)));
            if (lo / band != hi / band) continue;
            uint8_t expect[4];
            bandPixel(lo / band, expect);
            if (expect[3] == 0) expect[0] = expect[1] = expect[2] = 0;
            ASSERT_EQ(std::memcmp(p.At(x, y), expect, 4), 0) << "at " << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 3 * dw * 9 / 10);
}

// ---------------------------------------------------------------- zoom adapter

TEST(ZoomAdapter, RefusesBadBuffers)
{
    uint8_t src[12] = {}, dst[12] = {};
    EXPECT_EQ(ZTZoomPixels(nullptr, 2, 2, 3, 2, 2, dst), 0);
    EXPECT_EQ(ZTZoomPixels(src, 2, 2, 3, 2, 2, nullptr), 0);
    EXPECT_EQ(ZTZoomPixels(src, 1, 1, 4, 1, 1, dst), 0);
    EXPECT_EQ(ZTZoomPixels(src, 2, 2, 3, 0, 2, dst), 0);
    EXPECT_EQ(ZTMemPicOpen(1, 4, 2, 2, src), nullptr);
    EXPECT_EQ(ZTMemPicOpen(1, 3, 0, 2, src), nullptr);
    EXPECT_EQ(ZTMemPicOpen(1, 12, 1 << 20, 1 << 12, nullptr), nullptr);
}

TEST(ZoomAdapter, FloatPictureDevice)
{
    using ZT::platform::kZoomUndefined;
    std::vector<float> nines(6 * 2 * 3, 9.0f);
    ZT::platform::ZoomPicture* out = ZTMemPicOpen(0, 12, 6, 2, nines.data());
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->deviceName, "float");
    int w[4];
    out->procs->getWindow(out, &w[0], &w[1], &w[2], &w[3]);
    for (int v : w) EXPECT_EQ(v, kZoomUndefined);
    EXPECT_EQ(out->procs->getChannelCount(out), 12);
    EXPECT_EQ(out->procs->nextPicture(out), 0);
    // A row written with 4 pixels clears the whole row first: pixels 4 and 5
    // become 0, alpha is dropped, the other row keeps its nines.
    const float rgba[16] = {1, 2, 3, 0.5f, 4, 5, 6, 0.5f, 7, 8, 9, 0.5f, 10, 11, 12, 0.5f};
    out->procs->writeRowRgba(out, 0, 0, 4, rgba);
    std::vector<float> back(6 * 2 * 3, -1.0f);
    ASSERT_EQ(ZTMemPicRead(out, back.data(), 6, 2, 12), 1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(back[i], static_cast<float>(i + 1)) << i;
    for (int i = 12; i < 18; ++i) EXPECT_EQ(back[i], 0.0f) << i;
    for (int i = 18; i < 36; ++i) EXPECT_EQ(back[i], 9.0f) << i;
    EXPECT_EQ(ZTMemPicRead(out, back.data(), 7, 2, 12), 0);
    EXPECT_EQ(ZTMemPicRead(out, back.data(), 6, 2, 3), 0);
    ZTMemPicClose(out);

    const float in3[6] = {0.25f, -3.0f, 8.0f, 1, 2, 3};
    ZT::platform::ZoomPicture* in = ZTMemPicOpen(1, 12, 2, 1, in3);
    ASSERT_NE(in, nullptr);
    in->procs->getWindow(in, &w[0], &w[1], &w[2], &w[3]);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[2], 2);
    EXPECT_EQ(w[3], 1);
    float row[8];
    in->procs->readRowRgba(in, 0, 0, 2, row);
    const float expected[8] = {0.25f, -3.0f, 8.0f, 1.0f, 1, 2, 3, 1.0f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(row[i], expected[i]) << i;
    ZTMemPicClose(in);
    ZTMemPicClose(nullptr);
}

TEST(ZoomAdapter, BmpMemoryPicturePadsRowsInside)
{
    // 5 BGR pixels make 15 bytes a row; inside the picture rows are 16.
    std::vector<uint8_t> px(5 * 2 * 3);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i + 1);
    ZT::platform::ZoomPicture* pic = ZTMemPicOpen(1, 3, 5, 2, px.data());
    ASSERT_NE(pic, nullptr);
    EXPECT_STREQ(pic->deviceName, "bmp");
    const auto* s = static_cast<const ZTBmpMemPic*>(pic->data);
    EXPECT_EQ(s->stride, 16);
    EXPECT_EQ(s->file, nullptr);
    EXPECT_EQ(+s->infoHeader.size, 40u);  // packed fields: compared as copies
    EXPECT_EQ(+s->infoHeader.bitCount, 24);
    EXPECT_EQ(+s->fileHeader.type, 0x4D42);
    EXPECT_EQ(s->pixels[16], px[15]);
    std::vector<uint8_t> back(px.size());
    ASSERT_EQ(ZTMemPicRead(pic, back.data(), 5, 2, 3), 1);
    EXPECT_EQ(back, px);
    ZTMemPicClose(pic);
}

// ---------------------------------------------------------------- BMP files

std::string TempPath(const char* name)
{
    return ZT::platform::TempDirectory() + "/zt_resize_" + std::to_string(getpid()) + "_" + name;
}

// An ordinary bottom-up 24-bit BMP whose picture row y (top first) is grey
// rowValue(y), written by hand.
template <class F>
void WriteBmp(const std::string& path, int32_t w, int32_t h, F rowValue)
{
    const std::vector<uint8_t> f = ZT::test::MakeBmp24(w, h, [&](int32_t, int32_t y, uint8_t* p) {
        p[0] = p[1] = p[2] = static_cast<uint8_t>(rowValue(y));
    });
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(f.data(), 1, f.size(), file);
    std::fclose(file);
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> data;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return data;
}

TEST(ZoomBmpFile, WritesAnUprightBmpKeepingTheAspect)
{
    const std::string in = TempPath("in.bmp"), out = TempPath("out.bmp");
    // Top two rows 200, bottom two 10; 8 x 4 into at most 4 x 4 keeps the
    // aspect: 4 x 2. Shrinking by 2 in y: top (200 * .75 + 200 * .75 + 10 * .25)
    // / 1.75 = 172.86, bottom (200 * .25 + 10 * .75 + 10 * .75) / 1.75 = 37.14.
    WriteBmp(in, 8, 4, [](int y) { return y < 2 ? 200 : 10; });
    ASSERT_EQ(ZTZoomBmpFile(in.c_str(), out.c_str(), 4, 4), 1);
    const std::vector<uint8_t> f = ReadAll(out);
    ASSERT_EQ(f.size(), 54u + 2 * 12);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[18], 4);   // width
    EXPECT_EQ(f[22], 2);   // height, positive: bottom row stored first
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(f[54 + i], 37) << i;
        EXPECT_EQ(f[54 + 12 + i], 173) << i;
    }
    std::remove(out.c_str());

    EXPECT_EQ(ZTZoomBmpFile(in.c_str(), in.c_str(), 4, 4), 0);
    EXPECT_EQ(ZTZoomBmpFile(in.c_str(), out.c_str(), 0, 4), 0);
    const std::string missing = TempPath("missing.bmp");
    EXPECT_EQ(ZTZoomBmpFile(missing.c_str(), out.c_str(), 4, 4), 0);
    EXPECT_TRUE(ReadAll(out).empty());
    std::remove(in.c_str());
}

}  // namespace

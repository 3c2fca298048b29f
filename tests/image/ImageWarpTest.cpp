// The quad warp and rotation through the rasteriser, the alpha operations,
// the box blur against hand-worked tables, PSNR and the C-array dump.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "ZTImageWarp.h"

namespace {

using zttest::Image;

constexpr int32_t kOk = 0;
constexpr int32_t kFail = static_cast<int32_t>(0x80000000u);
constexpr int32_t kUnsupported = static_cast<int32_t>(0x80000001u);
constexpr int32_t kInvalid = static_cast<int32_t>(0x80000003u);

// A test pattern with every alpha byte 255.
void FillOpaquePattern(_ZTImage& img)
{
    zttest::FillTestPattern(img);
    if (img.type != ZT_PIXEL_BGRA32) return;
    std::vector<uint8_t> bytes = zttest::PixelBytes(img);
    for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
    zttest::SetPixelBytes(img, bytes);
}

const float kIdentity[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// ---- Warp ----

TEST(ImageWarpQuad, IdentityCornersCopyExactly)
{
    for (ZTPixelType type : {ZT_PIXEL_BGR24, ZT_PIXEL_8BIT, ZT_PIXEL_BGRA32}) {
        for (bool smooth : {false, true}) {
            for (bool padded : {false, true}) {
                Image src(ZT_MEMORY_HEAP, padded);
                ASSERT_EQ(ZTImageCreate(src.get(), 100, 50, type).Code(), kOk);
                FillOpaquePattern(src.rec);
                Image dst(ZT_MEMORY_HEAP, padded);
                ASSERT_EQ(ZTImageWarpQuad(src.get(), kIdentity, smooth, dst.get()).Code(), kOk);
                ASSERT_EQ(dst->width, 100);
                ASSERT_EQ(dst->height, 50);
                EXPECT_EQ(dst->type, type);
                EXPECT_EQ(zttest::PixelBytes(dst.rec), zttest::PixelBytes(src.rec))
                    << "type " << type << " smooth " << smooth << " padded " << padded;
            }
        }
    }
}

TEST(ImageWarpQuad, MiddleHalfShowsColumns25To74)
{
    const float middle[4][2] = {{0.25f, 0}, {0.25f, 1}, {0.75f, 1}, {0.75f, 0}};
    for (bool inPlace : {false, true}) {
        Image src;
        ASSERT_EQ(ZTImageCreate(src.get(), 100, 50, ZT_PIXEL_BGR24).Code(), kOk);
        FillOpaquePattern(src.rec);
        std::vector<uint8_t> expected;
        for (int y = 0; y < 50; ++y)
            for (int x = 25; x < 75; ++x) {
                const std::vector<uint8_t> p = zttest::PixelAt(src.rec, x, y);
                expected.insert(expected.end(), p.begin(), p.end());
            }
        Image other;
        _ZTImage* dst = inPlace ? nullptr : other.get();
        ASSERT_EQ(ZTImageWarpQuad(src.get(), middle, false, dst).Code(), kOk);
        const _ZTImage& result = inPlace ? src.rec : other.rec;
        ASSERT_EQ(result.width, 50);
        ASSERT_EQ(result.height, 50);
        EXPECT_EQ(zttest::PixelBytes(result), expected) << "in place " << inPlace;
    }
}

TEST(ImageWarpQuad, RefusalsLeaveTheDestination)
{
    Image src;
    ASSERT_EQ(ZTImageCreate(src.get(), 128, 50, ZT_PIXEL_BGR24).Code(), kOk);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tooWide[4][2] = {{0, 0}, {0, 1}, {256.0f, 1}, {256.0f, 0}};  // 32,768 columns
    const float notANumber[4][2] = {{0, 0}, {0, 1}, {nan, 1}, {1, 0}};
    Image dst;
    ASSERT_EQ(ZTImageCreate(dst.get(), 3, 3, ZT_PIXEL_BGR24).Code(), kOk);
    const _ZTImage before = dst.rec;
    EXPECT_EQ(ZTImageWarpQuad(src.get(), tooWide, false, dst.get()).Code(), kInvalid);
    EXPECT_EQ(ZTImageWarpQuad(src.get(), notANumber, true, dst.get()).Code(), kInvalid);
    EXPECT_EQ(ZTImageWarpQuad(src.get(), nullptr, true, dst.get()).Code(), kInvalid);
    EXPECT_TRUE(zttest::SameRecord(dst.rec, before));
    Image floats;
    ASSERT_EQ(ZTImageCreate(floats.get(), 4, 4, ZT_PIXEL_RGBF).Code(), kOk);
    EXPECT_EQ(ZTImageWarpQuad(floats.get(), kIdentity, false, dst.get()).Code(), kUnsupported);
    Image empty;
    EXPECT_EQ(ZTImageWarpQuad(empty.get(), kIdentity, false, dst.get()).Code(), kInvalid);
    // 32,767 columns still fit.
    const float widest[4][2] = {{0, 0}, {0, 0.02f}, {32767.0f / 128, 0.02f}, {32767.0f / 128, 0}};
    EXPECT_EQ(ZTImageWarpQuad(src.get(), widest, false, dst.get()).Code(), kOk);
    EXPECT_EQ(dst->width, 32767);
}

// ---- Rotation ----

TEST(ImageRotate, ByZeroReproducesTheImage)
{
    for (ZTPixelType type : {ZT_PIXEL_BGR24, ZT_PIXEL_BGRA32, ZT_PIXEL_RGB565}) {
        for (bool smooth : {false, true}) {
            Image src;
            ASSERT_EQ(ZTImageCreate(src.get(), 37, 21, type).Code(), kOk);
            zttest::FillTestPattern(src.rec);  // BGRA with translucent alpha too
            const float centre[2] = {5.5f, 17.25f};
            Image dst;
            ASSERT_EQ(ZTImageRotate(src.get(), centre, 0.0f, smooth, g_ZTDefaultColor, dst.get()).Code(), kOk);
            EXPECT_EQ(zttest::PixelBytes(dst.rec), zttest::PixelBytes(src.rec))
                << "type " << type << " smooth " << smooth;
        }
    }
}

TEST(ImageRotate, QuarterTurnAboutTheCentre)
{
    Image square;
    ASSERT_EQ(ZTImageCreate(square.get(), 30, 30, ZT_PIXEL_BGR24).Code(), kOk);
    FillOpaquePattern(square.rec);
    Image turned;
    const float centre[2] = {15.0f, 15.0f};
    ASSERT_EQ(ZTImageRotate(square.get(), centre, float(M_PI / 2), false, g_ZTDefaultColor, turned.get()).Code(), kOk);
    Image reference;
    ASSERT_EQ(ZTImageRotate90(square.get(), reference.get(), false).Code(), kOk);
    // The rasteriser samples at the corner of each target pixel, so the
    // turned picture lands one column right of the exact quarter turn (the
    // first column is the sampler's edge).
    int differing = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 1; x < 30; ++x)
            differing += zttest::PixelAt(turned.rec, x, y) != zttest::PixelAt(reference.rec, x - 1, y);
    }
    EXPECT_EQ(differing, 0) << "a positive angle turns clockwise";

    // A wide image turned upright leaves the corners of the page uncovered.
    Image wide;
    ASSERT_EQ(ZTImageCreate(wide.get(), 40, 20, ZT_PIXEL_BGR24).Code(), kOk);
    FillOpaquePattern(wide.rec);
    const ZTColor background{0.2f, 0.4f, 0.6f, 1.0f};
    const float wideCentre[2] = {20.0f, 10.0f};
    ASSERT_EQ(ZTImageRotate(wide.get(), wideCentre, float(M_PI / 2), true, background, nullptr).Code(), kOk);
    ASSERT_EQ(wide->width, 40);
    // Background bytes B, G, R: component x 255 truncated.
    const std::vector<uint8_t> bg = {153, 102, 51};
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 19}, {39, 19}, {5, 10}, {34, 10}})
        EXPECT_EQ(zttest::PixelAt(wide.rec, x, y), bg) << x << "," << y;
    // The middle column holds the source's middle row, turned.
    EXPECT_NE(zttest::PixelAt(wide.rec, 20, 10), bg);
}

TEST(ImageRotate, Refusals)
{
    Image floats;
    ASSERT_EQ(ZTImageCreate(floats.get(), 4, 4, ZT_PIXEL_RGBF).Code(), kOk);
    const float centre[2] = {2, 2};
    EXPECT_EQ(ZTImageRotate(floats.get(), centre, 1.0f, false).Code(), kUnsupported);
    Image wide;
    ASSERT_EQ(ZTImageCreate(wide.get(), 32768, 1, ZT_PIXEL_8BIT).Code(), kOk);
    EXPECT_EQ(ZTImageRotate(wide.get(), centre, 0.0f, false).Code(), kInvalid);
    Image small;
    ASSERT_EQ(ZTImageCreate(small.get(), 4, 4, ZT_PIXEL_BGR24).Code(), kOk);
    const float far[2] = {1e9f, 0};
    EXPECT_EQ(ZTImageRotate(small.get(), far, 1.0f, false).Code(), kInvalid);
    EXPECT_EQ(ZTImageRotate(small.get(), nullptr, 1.0f, false).Code(), kInvalid);
    EXPECT_EQ(small->width, 4);
}

// ---- Alpha operations ----

TEST(ImageAlphaOperations, RecoloursServeBgraOnly)
{
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 3, 1, ZT_PIXEL_BGRA32).Code(), kOk);
    zttest::SetPixelBytes(img.rec, {1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 255});
    ASSERT_EQ(ZTImageRecolorOpaque(img.get(), 0x1AA, 20, 30, 40).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(img.rec), (std::vector<uint8_t>{1, 2, 3, 0, 0xAA, 20, 30, 40, 0xAA, 20, 30, 40}));
    ASSERT_EQ(ZTImageRecolorTransparent(img.get(), 7, 7, 7, 9).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(img.rec), (std::vector<uint8_t>{7, 7, 7, 9, 0xAA, 20, 30, 40, 0xAA, 20, 30, 40}));

    for (ZTPixelType type : {ZT_PIXEL_BGR24, ZT_PIXEL_RGB565, ZT_PIXEL_8BIT, ZT_PIXEL_RGBF}) {
        Image other;
        ASSERT_EQ(ZTImageCreate(other.get(), 3, 1, type).Code(), kOk);
        zttest::FillTestPattern(other.rec);
        const std::vector<uint8_t> before = zttest::RowBytes(other.rec);
        EXPECT_EQ(ZTImageRecolorOpaque(other.get(), 1, 2, 3, 4).Code(), kUnsupported) << type;
        EXPECT_EQ(ZTImageRecolorTransparent(other.get(), 1, 2, 3, 4).Code(), kUnsupported) << type;
        EXPECT_EQ(zttest::RowBytes(other.rec), before);
    }
    Image empty;
    empty->type = ZT_PIXEL_BGRA32;
    EXPECT_EQ(ZTImageRecolorOpaque(empty.get(), 1, 2, 3, 4).Code(), kInvalid);
}

TEST(ImageAlphaOperations, ColourKeyAndInvertConvertToBgraFirst)
{
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 3, 1, ZT_PIXEL_BGR24).Code(), kOk);
    zttest::SetPixelBytes(img.rec, {1, 2, 3, 9, 9, 9, 1, 2, 3});
    ASSERT_EQ(ZTImageColorKeyToAlpha(img.get(), 1, 2, 0x103, 17).Code(), kOk);
    ASSERT_EQ(img->type, ZT_PIXEL_BGRA32);
    EXPECT_EQ(zttest::PixelBytes(img.rec), (std::vector<uint8_t>{1, 2, 3, 17, 9, 9, 9, 255, 1, 2, 3, 17}));
    ASSERT_EQ(ZTImageInvertAlpha(img.get()).Code(), kOk);
    EXPECT_EQ(zttest::PixelBytes(img.rec), (std::vector<uint8_t>{1, 2, 3, 238, 9, 9, 9, 0, 1, 2, 3, 238}));

    // No converter for RGB565: the failure, the image as it was.
    Image rgb565;
    ASSERT_EQ(ZTImageCreate(rgb565.get(), 2, 2, ZT_PIXEL_RGB565).Code(), kOk);
    zttest::FillTestPattern(rgb565.rec);
    const _ZTImage before = rgb565.rec;
    const std::vector<uint8_t> bytes = zttest::RowBytes(rgb565.rec);
    EXPECT_EQ(ZTImageColorKeyToAlpha(rgb565.get(), 0, 0, 0, 0).Code(), kUnsupported);
    EXPECT_EQ(ZTImageInvertAlpha(rgb565.get()).Code(), kUnsupported);
    EXPECT_TRUE(zttest::SameRecord(rgb565.rec, before));
    EXPECT_EQ(zttest::RowBytes(rgb565.rec), bytes);

    // A size without pixels.
    _ZTImage hollow{};
    hollow.width = 4;
    hollow.height = 4;
    hollow.type = ZT_PIXEL_BGRA32;
    hollow.bytesPerPixel = 4;
    hollow.stride = 16;
    EXPECT_EQ(ZTImageColorKeyToAlpha(&hollow, 0, 0, 0, 0).Code(), kInvalid);
    EXPECT_EQ(ZTImageInvertAlpha(&hollow).Code(), kInvalid);
    EXPECT_EQ(ZTImageColorKeyToAlpha(nullptr, 0, 0, 0, 0).Code(), kInvalid);
}

// ---- Box blur ----

// One-row BGR image whose three channels all hold the values.
void MakeRow(Image& img, const std::vector<uint8_t>& values)
{
    ASSERT_EQ(ZTImageCreate(img.get(), int(values.size()), 1, ZT_PIXEL_BGR24).Code(), kOk);
    std::vector<uint8_t> bytes;
    for (uint8_t v : values) bytes.insert(bytes.end(), 3, v);
    zttest::SetPixelBytes(img.rec, bytes);
}

std::vector<uint8_t> Channel(const _ZTImage& img, int channel)
{
    std::vector<uint8_t> out;
    const std::vector<uint8_t> bytes = zttest::PixelBytes(img);
    for (size_t i = size_t(channel); i < bytes.size(); i += size_t(img.bytesPerPixel)) out.push_back(bytes[i]);
    return out;
}

TEST(ImageBoxBlur, RowsAgainstWorkedValues)
{
    const struct {
        std::vector<uint8_t> row;
        float radius;
        std::vector<uint8_t> expected;
    } cases[] = {
        {{10, 20, 30}, 1.0f, {15, 20, 25}},  {{10, 20, 30}, 5.0f, {20, 20, 20}},  // the box outgrows the line
        {{10, 20, 30}, 1e30f, {20, 20, 20}},                                      // however far
        {{10, 20, 30}, 0.4f, {10, 20, 30}},                                       // R = 0: a copy
        {{10, 20, 30}, 0.5f, {15, 20, 25}},                                       // R = 1
        {{0, 0, 255}, 1.0f, {0, 85, 127}},
    };
    for (const auto& c : cases) {
        Image img;
        MakeRow(img, c.row);
        ASSERT_EQ(ZTImageBoxBlur(img.get(), c.radius).Code(), kOk);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Channel(img.rec, ch), c.expected) << "radius " << c.radius;
    }
    // 25 pixels of 100 in the box: 2,500 times the float 1/25 is just below 100.
    Image flat;
    MakeRow(flat, std::vector<uint8_t>(25, 100));
    ASSERT_EQ(ZTImageBoxBlur(flat.get(), 12.0f).Code(), kOk);
    EXPECT_EQ(Channel(flat.rec, 0)[12], 99);
}

TEST(ImageBoxBlur, BothPassesAndAlpha)
{
    // A lone 90 in the middle of 3 x 3, radius 1: rows first (45, 30, 45),
    // then columns.
    for (ZTPixelType type : {ZT_PIXEL_BGR24, ZT_PIXEL_BGRA32}) {
        for (bool padded : {false, true}) {
            Image img(ZT_MEMORY_HEAP, padded);
            ASSERT_EQ(ZTImageCreate(img.get(), 3, 3, type).Code(), kOk);
            std::vector<uint8_t> bytes(size_t(9 * img->bytesPerPixel), 0);
            for (int ch = 0; ch < img->bytesPerPixel; ++ch) bytes[size_t(4 * img->bytesPerPixel + ch)] = 90;
            zttest::SetPixelBytes(img.rec, bytes);
            Image out(ZT_MEMORY_POOLED);
            ASSERT_EQ(ZTImageBoxBlur(img.get(), 1.0f, out.get()).Code(), kOk);
            const std::vector<uint8_t> expected = {22, 15, 22, 15, 10, 15, 22, 15, 22};
            for (int ch = 0; ch < img->bytesPerPixel; ++ch) EXPECT_EQ(Channel(out.rec, ch), expected) << ch;
            EXPECT_EQ(zttest::PixelBytes(img.rec), bytes) << "the source is only read";
        }
    }
}

TEST(ImageBoxBlur, Refusals)
{
    Image img;
    MakeRow(img, {1, 2, 3});
    const std::vector<uint8_t> before = zttest::PixelBytes(img.rec);
    for (float radius : {-0.01f, -1.0f, -1e30f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(ZTImageBoxBlur(img.get(), radius).Code(), kInvalid) << radius;
    EXPECT_EQ(zttest::PixelBytes(img.rec), before);
    for (ZTPixelType type : {ZT_PIXEL_RGB565, ZT_PIXEL_8BIT, ZT_PIXEL_RGBF}) {
        Image other;
        ASSERT_EQ(ZTImageCreate(other.get(), 2, 2, type).Code(), kOk);
        EXPECT_EQ(ZTImageBoxBlur(other.get(), 1.0f).Code(), kFail) << type;
    }
    Image empty;
    empty->type = ZT_PIXEL_BGR24;
    EXPECT_EQ(ZTImageBoxBlur(empty.get(), 1.0f).Code(), kInvalid);
}

// ---- PSNR ----

TEST(ImagePSNR, WorkedValuesAndRefusals)
{
    Image a, b;
    ASSERT_EQ(ZTImageCreate(a.get(), 2, 1, ZT_PIXEL_BGR24).Code(), kOk);
    ASSERT_EQ(ZTImageCreate(b.get(), 2, 1, ZT_PIXEL_BGRA32).Code(), kOk);
    zttest::SetPixelBytes(a.rec, {10, 20, 30, 40, 50, 60});
    zttest::SetPixelBytes(b.rec, {10, 20, 30, 99, 50, 50, 55, 7});
    double red = -1, green = -1, blue = -1;
    ZTImagePSNR(a.get(), a.get(), &red, &green, &blue);
    EXPECT_EQ(red, 99999.99999);
    EXPECT_EQ(green, 99999.99999);
    EXPECT_EQ(blue, 99999.99999);
    // Over 2 pixels: blue differs by 0 and 10, green not at all, red by 0
    // and 5.
    ZTImagePSNR(a.get(), b.get(), &red, &green, &blue);
    EXPECT_DOUBLE_EQ(blue, 10.0 * std::log10(65025.0 / (100.0 / 2)));
    EXPECT_EQ(green, 99999.99999);
    EXPECT_DOUBLE_EQ(red, 10.0 * std::log10(65025.0 / (25.0 / 2)));

    Image c;
    ASSERT_EQ(ZTImageCreate(c.get(), 1, 2, ZT_PIXEL_BGR24).Code(), kOk);
    Image d1, d2;
    ASSERT_EQ(ZTImageCreate(d1.get(), 2, 1, ZT_PIXEL_RGB565).Code(), kOk);
    ASSERT_EQ(ZTImageCreate(d2.get(), 2, 1, ZT_PIXEL_8BIT).Code(), kOk);
    const std::pair<_ZTImage*, _ZTImage*> zeroCases[] = {
        {a.get(), c.get()}, {a.get(), nullptr}, {d1.get(), d1.get()}, {d2.get(), d2.get()}, {a.get(), d2.get()}};
    for (auto [x, y] : zeroCases) {
        red = green = blue = -1;
        ZTImagePSNR(x, y, &red, &green, &blue);
        EXPECT_EQ(red, 0.0);
        EXPECT_EQ(green, 0.0);
        EXPECT_EQ(blue, 0.0);
    }
    ZTImagePSNR(a.get(), a.get(), nullptr, nullptr, nullptr);  // null outputs are skipped
    EXPECT_EQ(ZTSquare(-7.0), 49.0);
    EXPECT_EQ(ZTSquare(0.5), 0.25);
}

// ---- Dump ----

std::string DumpOf(const _ZTImage* img, int32_t* result)
{
    char pattern[] = "/tmp/zt_dump_XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    const std::string path = pattern;
    *result = ZTImageDumpCArray(img, std::wstring(path.begin(), path.end()).c_str()).Code();
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(path);
    return text;
}

TEST(ImageDumpCArray, ExactText)
{
    Image img;
    ASSERT_EQ(ZTImageCreate(img.get(), 1, 1, ZT_PIXEL_BGRA32).Code(), kOk);
    zttest::SetPixelBytes(img.rec, {0, 16, 255, 1});
    int32_t result = -1;
    EXPECT_EQ(DumpOf(img.get(), &result), "unsigned char GlobalBuffer[] = {\n00,0x10,0xff,0x01,};1,\n1,\n4,\n0,\n");
    EXPECT_EQ(result, kOk);

    // A line end after every 60th byte; the padding of the rows left out.
    Image row(ZT_MEMORY_HEAP, true);
    ASSERT_EQ(ZTImageCreate(row.get(), 61, 2, ZT_PIXEL_8BIT).Code(), kOk);
    ASSERT_EQ(row->stride, 64);
    std::vector<uint8_t> bytes(122, 0x0a);
    bytes[60] = 0xab;
    zttest::SetPixelBytes(row.rec, bytes);
    std::string expected = "unsigned char GlobalBuffer[] = {\n";
    for (int i = 0; i < 122; ++i) {
        expected += i == 60 ? "0xab," : "0x0a,";
        if ((i + 1) % 60 == 0) expected += "\n";
    }
    expected += "};61,\n2,\n1,\n5,\n";
    EXPECT_EQ(DumpOf(row.get(), &result), expected);

    Image floats;
    ASSERT_EQ(ZTImageCreate(floats.get(), 1, 1, ZT_PIXEL_RGBF).Code(), kOk);
    DumpOf(floats.get(), &result);
    EXPECT_EQ(result, kUnsupported);
    Image empty;
    DumpOf(empty.get(), &result);
    EXPECT_EQ(result, kInvalid);
    EXPECT_EQ(ZTImageDumpCArray(img.get(), L"/nonexistent-folder/x.c").Code(), static_cast<int32_t>(0x80000006u));
}

}  // namespace

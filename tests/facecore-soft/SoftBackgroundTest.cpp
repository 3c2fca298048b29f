// The software background (colour, fit modes, warp, pixel types) and the
// player's entry points for it and for the mouth picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "InitialisedArea.h"
#include "ZTImage.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "soft/JTPCSoftFrame.h"
#include "soft/JTPCSoftImage.h"

namespace {

struct Picture {
    std::vector<uint8_t> bytes;
    QD2Image d{};
    Picture(int w, int h, int type, uint8_t fill = 0)
    {
        bytes.assign(static_cast<size_t>(w) * h * kQD2BytesPerPixel[type], fill);
        QD2ImageInit(&d, w, h, type, bytes.data());
    }
    uint8_t* At(int x, int y) { return bytes.data() + (static_cast<size_t>(y) * d.width + x) * d.bytesPerPixel; }
};

// BGR pixels that name their position: blue x, green y, red 7.
Picture Positions(int w, int h)
{
    Picture p(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p.At(x, y);
            q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(y), q[2] = 7;
        }
    return p;
}

class SoftBackground : public ::testing::Test {
protected:
    InitialisedArea area;
    _JTPCGlobalArea global{};

    void SetUp() override
    {
        ASSERT_EQ(area.Result(), 0);
        area->globalArea = &global;
        area->glDrawing = 1;
        global.backgroundColour = 17 | 34 << 8 | 51 << 16;  // red 17, green 34, blue 51
    }
};

TEST_F(SoftBackground, ColourWithoutAPicture)
{
    Picture target(6, 4, 1);
    EXPECT_EQ(JTPCSoftBackground(area.Get(), nullptr, &target.d, true), 1);
    for (size_t i = 0; i < target.bytes.size(); i += 3) {
        EXPECT_EQ(target.bytes[i], 51);
        EXPECT_EQ(target.bytes[i + 1], 34);
        EXPECT_EQ(target.bytes[i + 2], 17);
    }
    // A BGRA target: the colour at alpha 0, the picture left out, as the
    // OpenGL base layer leaves it.
    Picture bgra(3, 2, 0, 0xEE);
    Picture source = Positions(3, 2);
    EXPECT_EQ(JTPCSoftBackground(area.Get(), &source.d, &bgra.d, true), 1);
    for (size_t i = 0; i < bgra.bytes.size(); i += 4) {
        const uint8_t want[4] = {51, 34, 17, 0};
        EXPECT_EQ(std::memcmp(&bgra.bytes[i], want, 4), 0);
    }
    // Null target; the target as its own picture.
    EXPECT_EQ(JTPCSoftBackground(area.Get(), nullptr, nullptr, true), 0);
    Picture same = Positions(3, 2);
    const auto before = same.bytes;
    EXPECT_EQ(JTPCSoftBackground(area.Get(), &same.d, &same.d, true), 1);
    EXPECT_EQ(same.bytes, before);
}

TEST_F(SoftBackground, BaseLayerGate)
{
    area->glDrawing = 0;
    Picture target(4, 4, 1, 0xEE);
    EXPECT_EQ(JTPCSoftBackground(area.Get(), nullptr, &target.d, true), 1);
    EXPECT_EQ(target.bytes, std::vector<uint8_t>(48, 0xEE));
    // The entry point draws for any character: with two or more, the
    // player's first has glDrawing 0.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetBackgroundImageQD(area.Get(), nullptr, &target.d), 0);
    EXPECT_EQ(area->status, 701);
    EXPECT_EQ(target.bytes[0], 51);
}

TEST_F(SoftBackground, FitModes)
{
    Picture source = Positions(100, 80);
    struct Case {
        const char* name;
        uint32_t flags;
        int (*sx)(int), (*sy)(int);
    };
    const Case cases[] = {
        {"centre", 0, [](int x) { return x + 25; }, [](int y) { return y + 20; }},
        {"centre flag", JTPC_GLOBAL_FIT_CENTRE, [](int x) { return x + 25; }, [](int y) { return y + 20; }},
        // (j x 100 + 25) / 50 = 2j, (i x 80 + 20) / 40 = 2i.
        {"resize", JTPC_GLOBAL_FIT_RESIZE, [](int x) { return 2 * x; }, [](int y) { return 2 * y; }},
        {"tile", JTPC_GLOBAL_FIT_TILE, [](int x) { return x; }, [](int y) { return y; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        global.flags = c.flags;
        for (bool converted : {false, true}) {
            // A BGRA target takes no picture; an RGB565 one does, the same
            // picture converted through the accessors when the source is BGR.
            Picture target(50, 40, converted ? 2 : 1, 0xEE);
            ASSERT_EQ(JTPCSoftBackground(area.Get(), &source.d, &target.d, true), 1);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 50; ++x) {
                    int r = 0, g = 0, b = 0, a = 0;
                    QD2ImageGetPixel(&target.d, x + y * 50, &r, &g, &b, &a);
                    const int want[3] = {7, c.sy(y), c.sx(x)};
                    if (converted) {
                        ASSERT_EQ(r, want[0] & 0xF8);
                        ASSERT_EQ(g, want[1] & 0xFC) << x << "," << y;
                        ASSERT_EQ(b, want[2] & 0xF8) << x << "," << y;
                    } else {
                        ASSERT_EQ(r, want[0]);
                        ASSERT_EQ(g, want[1]) << x << "," << y;
                        ASSERT_EQ(b, want[2]) << x << "," << y;
                    }
                }
        }
    }
    // A smaller picture centred over the colour.
    global.flags = 0;
    Picture small = Positions(4, 2);
    Picture target(8, 6, 1);
    ASSERT_EQ(JTPCSoftBackground(area.Get(), &small.d, &target.d, true), 1);
    EXPECT_EQ(target.At(0, 0)[0], 51);
    EXPECT_EQ(target.At(2, 2)[0], 0);
    EXPECT_EQ(target.At(5, 3)[0], 3);
    EXPECT_EQ(target.At(5, 3)[1], 1);
    EXPECT_EQ(target.At(6, 3)[0], 51);
}

// The warp draws the picture onto the reference quadrilateral in target
// pixels while the reference-point scaling has set it since the last fit;
// otherwise the fit modes run although the flag is on.
TEST_F(SoftBackground, WarpOntoTheReferenceQuadrilateral)
{
    ASSERT_TRUE(area->flags & JTPC_AREA_TIMED);
    global.flags = JTPC_GLOBAL_FIT_TILE;
    Picture source(16, 16, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) source.At(x, y)[2] = x < 8 ? 200 : 40;
    _JTPCReferenceBlock& block = area->arrays.refBlock;
    // The right half of a 40 x 20 target: top-left, bottom-left,
    // bottom-right, top-right.
    block.refPixels[0] = {20 << 16, 0};
    block.refPixels[1] = {20 << 16, 20 << 16};
    block.refPixels[2] = {40 << 16, 20 << 16};
    block.refPixels[3] = {40 << 16, 0};
    block.refPixelsSet = 1;
    Picture target(40, 20, 1);
    ASSERT_EQ(JTPCSoftBackground(area.Get(), &source.d, &target.d, true), 1);
    EXPECT_EQ(target.At(5, 10)[0], 51);    // left half: the colour
    EXPECT_EQ(target.At(23, 10)[2], 200);  // the picture's left half
    EXPECT_EQ(target.At(37, 10)[2], 40);   // and its right half
    // Not scaled since the fit: tiled.
    block.refPixelsSet = 0;
    Picture tiled(40, 20, 1);
    ASSERT_EQ(JTPCSoftBackground(area.Get(), &source.d, &tiled.d, true), 1);
    EXPECT_EQ(tiled.At(5, 10)[2], 200);
    EXPECT_EQ(tiled.At(13, 10)[2], 40);
    EXPECT_EQ(tiled.At(21, 10)[2], 200);  // 21 - 16
}

struct Image {
    _ZTImage img{};
    Image(int w, int h, ZTPixelType type)
    {
        ZTImageReset(&img, ZT_MEMORY_HEAP, false, 96, 96);
        ZTImageCreate(&img, w, h, type);
    }
    ~Image() { ZTImageDestroy(&img); }
    uint8_t* Px(int x, int y) { return static_cast<uint8_t*>(img.data) + y * img.stride + x * img.bytesPerPixel; }
};

TEST(SoftEntryPoints, BackgroundStatuses)
{
    InitialisedArea area;
    _JTPCGlobalArea global{};
    area->globalArea = &global;
    Image target(8, 8, ZT_PIXEL_BGR24);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetBackgroundImage(nullptr, nullptr, &target.img), -11);
    area->status = 0;
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetBackgroundImage(area.Get(), nullptr, nullptr), -3);
    EXPECT_EQ(area->status, -1);
    Image floating(4, 4, ZT_PIXEL_RGBF);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetBackgroundImage(area.Get(), &floating.img, &target.img), -3);
    EXPECT_EQ(area->status, -1);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetBackgroundImage(area.Get(), nullptr, &target.img), 0);
    EXPECT_EQ(area->status, 701);
    area->signature[0] = 'X';
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetBackgroundImage(area.Get(), nullptr, &target.img), -2);
    area->signature[0] = 'J';
    EXPECT_EQ(area->status, -701);
}

TEST(SoftEntryPoints, MouthImage)
{
    InitialisedArea area;
    _JTPCControlPoint points{};
    points.type = 3;
    points.points[14] = {20 << 16, 15 << 16};
    // An RGB565 face of one colour gives the BGR mouth its own bytes.
    Image face(40, 30, ZT_PIXEL_RGB565);
    const uint16_t colour = (96 >> 3) << 11 | (60 >> 2) << 5 | (40 >> 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) std::memcpy(face.Px(x, y), &colour, 2);
    Image mouth(32, 32, ZT_PIXEL_BGR24);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetMouthImage(area.Get(), &face.img, &points, &mouth.img), 0);
    EXPECT_EQ(area->status, 601);
    EXPECT_EQ(mouth.img.type, ZT_PIXEL_BGR24);
    EXPECT_EQ(mouth.Px(0, 0)[2], 48 + 2);  // 96: 48 + 96 x 15 / 512
    EXPECT_EQ(mouth.Px(0, 0)[1], 30 + 1);
    EXPECT_EQ(mouth.Px(0, 0)[0], 20 + 1);

    Image wrong(16, 32, ZT_PIXEL_BGR24);
    struct Case {
        const char* name;
        _ZTImage* face;
        _ZTImage* mouth;
        uint32_t type;
        int16_t result, status;
    };
    const Case cases[] = {
        {"null mouth", &face.img, nullptr, 3, -3, -1},
        {"null face", nullptr, &mouth.img, 3, -3, -1},
        {"mouth not 32 x 32", &face.img, &wrong.img, 3, -3, -1},
        {"points refused", &face.img, &mouth.img, 2, -1, -602},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        points.type = c.type;
        area->status = 0;
        EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetMouthImage(area.Get(), c.face, &points, c.mouth), c.result);
        EXPECT_EQ(area->status, c.status);
    }
}

}  // namespace

// Pixel access and the software image operations: the accessors' bit
// patterns, the mouth-interior picture, copy, centre, tile, nearest resize,
// the doubling fill and the table sine, against hand-worked values.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "ZTTestWatchdog.h"
#include "model/JTPCControlPoint.h"
#include "soft/JTPCSoftImage.h"

namespace {

// A descriptor over its own bytes, with a guard after the pixels that must
// stay untouched.
struct Picture {
    std::vector<uint8_t> bytes;
    QD2Image d{};
    Picture(int w, int h, int type, uint8_t fill = 0)
    {
        const int bpp = type >= 0 && type <= 5 ? kQD2BytesPerPixel[type] : 1;
        bytes.assign(static_cast<size_t>(w) * h * bpp + 8, fill);
        for (int i = 0; i < 8; ++i) bytes[bytes.size() - 1 - i] = 0xA5;
        QD2ImageInit(&d, w, h, type, bytes.data());
    }
    uint8_t* At(int x, int y) { return bytes.data() + (static_cast<size_t>(y) * d.width + x) * d.bytesPerPixel; }
    bool GuardIntact() const
    {
        for (int i = 0; i < 8; ++i)
            if (bytes[bytes.size() - 1 - i] != 0xA5) return false;
        return true;
    }
};

TEST(SoftPixels, AccessorsByType)
{
    // RGB565: red field 31, green 0, blue 31.
    const uint16_t magenta = 31 << 11 | 31;
    uint8_t w565[2] = {uint8_t(magenta), uint8_t(magenta >> 8)};
    int r = -1, g = -1, b = -1, a = 77;
    JTPCGetPixel(w565, 2, 0, &r, &g, &b, &a);
    EXPECT_EQ(r, 248);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 248);
    EXPECT_EQ(a, 77);
    JTPCPutPixel(w565, 2, 0, 255, 255, 255, 0);
    EXPECT_EQ(w565[0], 0xFF);
    EXPECT_EQ(w565[1], 0xFF);
    // Green's six bits: 0x84 >> 2 = 33 at bits 10-5.
    JTPCPutPixel(w565, 2, 0, 0, 0x84, 0, 0);
    EXPECT_EQ(w565[0] | w565[1] << 8, 33 << 5);

    // BGRA and BGR: blue first; BGR leaves the caller's alpha alone.
    uint8_t bgra[8] = {};
    JTPCPutPixel(bgra, 0, 1, 10, 20, 30, 40);
    EXPECT_EQ(bgra[4], 30);
    EXPECT_EQ(bgra[5], 20);
    EXPECT_EQ(bgra[6], 10);
    EXPECT_EQ(bgra[7], 40);
    JTPCGetPixel(bgra, 0, 1, &r, &g, &b, &a);
    EXPECT_EQ(r * 1000000 + g * 10000 + b * 100 + a, 10203040);
    uint8_t bgr[6] = {1, 2, 3, 4, 5, 6};
    a = 99;
    JTPCGetPixel(bgr, 1, 1, &r, &g, &b, &a);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(g, 5);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(a, 99);
    // Only the low 8 bits of each value.
    JTPCPutPixel(bgr, 1, 0, 0x1FF, 0x102, 0x203, 0);
    EXPECT_EQ(bgr[0], 3);
    EXPECT_EQ(bgr[1], 2);
    EXPECT_EQ(bgr[2], 0xFF);

    // Types 3 to 5 read black and are never written; others are ignored.
    uint8_t other[2] = {0x12, 0x34};
    r = g = b = 5, a = 6;
    JTPCGetPixel(other, 4, 0, &r, &g, &b, &a);
    EXPECT_EQ(r + g + b, 0);
    EXPECT_EQ(a, 6);
    JTPCPutPixel(other, 3, 0, 255, 255, 255, 255);
    JTPCPutPixel(other, 9, 0, 255, 255, 255, 255);
    EXPECT_EQ(other[0], 0x12);
    EXPECT_EQ(other[1], 0x34);
    r = 5;
    JTPCGetPixel(other, 9, 0, &r, &g, &b, &a);
    EXPECT_EQ(r, 5);
}

_JTPCControlPoint PointsAt(int x, int y)
{
    _JTPCControlPoint p{};
    p.type = 3;
    p.points[14] = {x << 16, y << 16};
    return p;
}

// A darkest colour of (100, 60, 40): the map's background of 15 gives
// (52, 31, 21): c / 2 + trunc(c x 15 / 512).
TEST(SoftMouth, ShadesTheDarkestColourNearTheMouth)
{
    struct Case {
        const char* name;
        int faceW, faceH, faceType, mouthType;
        int darkX, darkY;  // where the dark colour sits
        bool found;        // inside the searched window
    };
    const Case cases[] = {
        {"small face: the point itself", 10, 10, 1, 1, 5, 6, true},
        {"small face: a darker pixel beside it is not searched", 10, 10, 1, 1, 6, 6, false},
        {"large face: within three pixels", 40, 30, 1, 1, 8, 9, true},
        {"BGRA face, BGR mouth", 40, 30, 0, 1, 7, 3, true},
        {"RGB565 face, BGR mouth", 40, 30, 2, 1, 5, 6, true},
        {"BGR face, RGB565 mouth", 40, 30, 1, 2, 5, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture face(c.faceW, c.faceH, c.faceType, 0);
        // A light face with one dark pixel (exact in RGB565 too).
        const int light[3] = {200, 200, 200}, dark[3] = {96, 60, 40};
        for (int y = 0; y < c.faceH; ++y)
            for (int x = 0; x < c.faceW; ++x) {
                const int* v = x == c.darkX && y == c.darkY ? dark : light;
                QD2ImagePutPixel(&face.d, x + y * c.faceW, v[0], v[1], v[2], 255);
            }
        // The light colour at the point itself for the small-face miss.
        _JTPCControlPoint points = PointsAt(5, 6);
        Picture mouth(32, 32, c.mouthType, 0xEE);
        ASSERT_EQ(JTPCMakeMouthInterior(&face.d, &points, &mouth.d), 1);
        EXPECT_EQ(mouth.d.type, c.mouthType);
        EXPECT_TRUE(mouth.GuardIntact());
        const int* want = c.found ? dark : light;
        // Map value 15 (row 0, column 0): c / 2 + c x 15 / 512.
        int r = 0, g = 0, b = 0, a = 0;
        QD2ImageGetPixel(&mouth.d, 0, &r, &g, &b, &a);
        auto shade = [&](int v) {
            const int s = v / 2 + v * 15 / 512;
            return c.mouthType == 2 ? (s & 0xF8) : s;
        };
        EXPECT_EQ(r, shade(want[0]));
        EXPECT_EQ(b, shade(want[2]));
        if (c.mouthType != 2) {
            EXPECT_EQ(g, shade(want[1]));
        }
        if (c.found && c.mouthType == 1) {
            EXPECT_EQ(r, 48 + 2);  // 96 / 2 + 2
            EXPECT_EQ(g, 30 + 1);
            EXPECT_EQ(b, 20 + 1);
        }
    }
}

TEST(SoftMouth, WorkedColour)
{
    Picture face(10, 10, 1, 0);
    for (int k = 0; k < 100; ++k) QD2ImagePutPixel(&face.d, k, 100, 60, 40, 255);
    _JTPCControlPoint points = PointsAt(4, 4);
    Picture mouth(32, 32, 1);
    ASSERT_EQ(JTPCMakeMouthInterior(&face.d, &points, &mouth.d), 1);
    EXPECT_EQ(mouth.At(0, 0)[2], 52);
    EXPECT_EQ(mouth.At(0, 0)[1], 31);
    EXPECT_EQ(mouth.At(0, 0)[0], 21);
    // Every pixel between half the colour and the colour.
    for (int k = 0; k < 32 * 32; ++k) {
        const uint8_t* p = mouth.bytes.data() + 3 * k;
        EXPECT_GE(p[2], 50);
        EXPECT_LE(p[2], 100);
    }
    // The lobe: brighter at the bottom middle than at the top.
    EXPECT_GT(mouth.At(16, 29)[2], 95);
}

TEST(SoftMouth, Refusals)
{
    Picture face(40, 30, 1, 100);
    Picture mouth(32, 32, 1, 0xEE);
    _JTPCControlPoint good = PointsAt(10, 10);
    _JTPCControlPoint lowType = good;
    lowType.type = 2;
    Picture face4(40, 30, 4);
    Picture small(16, 16, 1, 0xEE);
    Picture mouth5(32, 32, 5, 0xEE);
    QD2Image noPixels = face.d;
    noPixels.pixels = nullptr;
    struct Case {
        const char* name;
        const QD2Image* face;
        const _JTPCControlPoint* points;
        QD2Image* mouth;
    };
    const Case cases[] = {
        {"null face", nullptr, &good, &mouth.d},         {"null points", &face.d, nullptr, &mouth.d},
        {"null mouth", &face.d, &good, nullptr},         {"points of type 2", &face.d, &lowType, &mouth.d},
        {"face of type 4", &face4.d, &good, &mouth.d},   {"face without pixels", &noPixels, &good, &mouth.d},
        {"mouth not 32 x 32", &face.d, &good, &small.d}, {"mouth of type 5", &face.d, &good, &mouth5.d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JTPCMakeMouthInterior(c.face, c.points, c.mouth), 0);
    }
    for (size_t i = 0; i < 32 * 32 * 3; ++i) ASSERT_EQ(mouth.bytes[i], 0xEE);
    for (size_t i = 0; i < 16 * 16 * 3; ++i) ASSERT_EQ(small.bytes[i], 0xEE);
}

// 8-bit type-5 pixels number themselves: copy, centre and tile move bytes.
Picture Numbered(int w, int h)
{
    Picture p(w, h, 5);
    for (int i = 0; i < w * h; ++i) p.bytes[i] = static_cast<uint8_t>(i);
    return p;
}

TEST(SoftImageOps, CentreCropsOrPlaces)
{
    {
        Picture small = Numbered(5, 5);
        Picture big(8, 8, 5, 0xEE);
        QD2ImageCentre(&big.d, &small.d);
        EXPECT_EQ(*big.At(0, 0), 0xEE);
        EXPECT_EQ(*big.At(1, 1), 0);
        EXPECT_EQ(*big.At(5, 5), 24);
        EXPECT_EQ(*big.At(6, 5), 0xEE);
        EXPECT_EQ(*big.At(5, 6), 0xEE);
        EXPECT_TRUE(big.GuardIntact());
    }
    {
        Picture big = Numbered(8, 8);
        Picture small(5, 5, 5, 0xEE);
        QD2ImageCentre(&small.d, &big.d);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(*small.At(x, y), (y + 1) * 8 + x + 1);
        EXPECT_TRUE(small.GuardIntact());
    }
}

TEST(SoftImageOps, CopyRectClampsItsOffsets)
{
    Picture source = Numbered(4, 3);
    Picture target(5, 5, 5, 0xEE);
    QD2ImageCopyRect(&target.d, 3, 4, &source.d, 1, 1);
    // Two columns (5 - 3) by one row (5 - 4) from (1, 1).
    EXPECT_EQ(*target.At(3, 4), 5);
    EXPECT_EQ(*target.At(4, 4), 6);
    EXPECT_EQ(*target.At(2, 4), 0xEE);
    EXPECT_EQ(*target.At(3, 3), 0xEE);
    // Offsets beyond either image (and their 16-bit forms) copy nothing.
    Picture untouched(5, 5, 5, 0xEE);
    QD2ImageCopyRect(&untouched.d, 5, 0, &source.d, 0, 0);
    QD2ImageCopyRect(&untouched.d, 0, 0, &source.d, 4, 0);
    QD2ImageCopyRect(&untouched.d, 0, 0, &source.d, 0, 70000);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(untouched.bytes[i], 0xEE);
    // 65,537 is taken as 1.
    QD2ImageCopyRect(&untouched.d, 0, 0, &source.d, 65537, 0);
    EXPECT_EQ(*untouched.At(0, 0), 1);
    EXPECT_TRUE(untouched.GuardIntact());
}

TEST(SoftImageOps, TileRepeatsFromTheTopLeft)
{
    Picture source = Numbered(2, 3);
    Picture target(5, 4, 5);
    QD2ImageTile(&target.d, &source.d);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(*target.At(x, y), (y % 3) * 2 + x % 2) << x << "," << y;
    EXPECT_TRUE(target.GuardIntact());
}

TEST(SoftImageOps, ResizeNearestRoundsAndClamps)
{
    Picture source(2, 1, 1);
    QD2ImagePutPixel(&source.d, 0, 10, 11, 12, 0);
    QD2ImagePutPixel(&source.d, 1, 20, 21, 22, 0);
    Picture target(4, 1, 1);
    QD2ImageResizeNearest(&target.d, &source.d);
    // (j x 2 + 2) / 4: 0, 1, 1, 2 -> clamped to 1.
    const int want[4] = {10, 20, 20, 20};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(target.At(j, 0)[2], want[j]) << j;
    // Across types through the accessors: BGR into BGRA.
    Picture bgra(1, 1, 0, 0);
    QD2ImageResizeNearest(&bgra.d, &source.d);
    EXPECT_EQ(bgra.At(0, 0)[2], 10);  // (0 x 2 + 1 / 2) / 1 = 0
    EXPECT_EQ(bgra.At(0, 0)[0], 12);
}

TEST(SoftImageOps, FillWritesEveryByte)
{
    Picture p(3, 3, 1, 0);
    QD2ImageFill(&p.d, 1, 2, 3, 4);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(p.bytes[3 * k], 3);
        EXPECT_EQ(p.bytes[3 * k + 1], 2);
        EXPECT_EQ(p.bytes[3 * k + 2], 1);
    }
    EXPECT_TRUE(p.GuardIntact());
    Picture q(7, 5, 2, 0);
    QD2ImageFill(&q.d, 255, 0, 0, 0);
    for (int k = 0; k < 35; ++k) EXPECT_EQ(q.bytes[2 * k] | q.bytes[2 * k + 1] << 8, 0xF800);
    EXPECT_TRUE(q.GuardIntact());
}

// Targets 65,536 or more wide and empty sources end, touching nothing
// beyond the target.
TEST(SoftImageOps, WideTargetsAndEmptySourcesEnd)
{
    ZT::test::CTestWatchdog watchdog(std::chrono::seconds(20), "wide tile");
    Picture wide(70000, 1, 5, 0);
    Picture source = Numbered(3, 1);
    QD2ImageTile(&wide.d, &source.d);
    EXPECT_EQ(*wide.At(69999, 0), 69999 % 3);
    EXPECT_EQ(*wide.At(65536, 0), 65536 % 3);
    EXPECT_TRUE(wide.GuardIntact());
    // The resize writes through the accessors: BGR.
    Picture wideBgr(70000, 1, 1, 0);
    Picture three(3, 1, 1);
    for (int k = 0; k < 3; ++k) QD2ImagePutPixel(&three.d, k, 10 * k + 1, 0, 0, 0);
    QD2ImageResizeNearest(&wideBgr.d, &three.d);
    EXPECT_EQ(wideBgr.At(0, 0)[2], 1);
    EXPECT_EQ(wideBgr.At(23333, 0)[2], 11);  // (23333 x 3 + 35000) / 70000 = 1
    EXPECT_EQ(wideBgr.At(35000, 0)[2], 21);  // 140000 / 70000 = 2
    EXPECT_EQ(wideBgr.At(69999, 0)[2], 21);  // 3, clamped to 2
    EXPECT_TRUE(wideBgr.GuardIntact());
    Picture empty(0, 0, 5);
    Picture target(4, 4, 5, 0xEE);
    QD2ImageTile(&target.d, &empty.d);
    QD2ImageResizeNearest(&target.d, &empty.d);
    QD2ImageCentre(&target.d, &empty.d);
    QD2ImageFill(&empty.d, 1, 2, 3, 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(target.bytes[i], 0xEE);
    EXPECT_TRUE(empty.GuardIntact());
}

TEST(SoftTable, SineAndCosineByQuarter)
{
    // The table rule: round(cos(i pi / 256) 65536), within 3 of it.
    auto T = [](int i) { return std::lround(std::cos(i * M_PI / 256.0) * 65536.0); };
    EXPECT_NEAR(JTPCTableCos(0), 65536, 3);
    EXPECT_NEAR(JTPCTableSin(0), 806, 3);  // one step behind
    struct Case {
        int n;
        long sin, cos;
    };
    const Case cases[] = {
        {5, T(122), T(5)},
        {128 + 5, T(5), -T(122)},
        {256 + 5, -T(122), -T(5)},
        {384 + 5, -T(5), T(122)},
        {512 + 5, T(122), T(5)},  // a full turn is 512 steps
        // Truncated toward zero to -5: index -5 & 0x7F = 123 of the last
        // quarter.
        {-5, -T(123), T(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const ZTFixed a = c.n * 65536 + (c.n >= 0 ? 0x8000 : -0x8000);  // the fraction is dropped
        EXPECT_NEAR(JTPCTableSin(a), c.sin, 3);
        EXPECT_NEAR(JTPCTableCos(a), c.cos, 3);
    }
}

}  // namespace

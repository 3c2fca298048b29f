/*
 * Checks the image descriptor and the integer point type by comparing results with literal values.
 * The descriptor tests run the initialiser over memory filled with a known pattern, which shows
 * which fields a call wrote and which it left alone. The colour-key test carries one descriptor
 * through a sequence of calls, so each step depends on the key left by the step before. The point
 * tests pin down wrapping, truncation and division by zero as defined results.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "raster/QD2Image.h"

namespace {

// The four bytes of the colour key as they lie in memory.
struct KeyBytes {
    uint8_t b[4];
};
// Copies the bytes instead of shifting, so the checks see memory order; the whole-word literals
// below match that order on a little-endian machine.
KeyBytes BytesOf(uint32_t key)
{
    KeyBytes k{};
    std::memcpy(k.b, &key, 4);
    return k;
}

TEST(QD2Image, InitSetsBytesPerPixelAndPackedStride)
{
    // Eight bytes are far fewer than the 5 * 7 * 4 = 140 a type 0 image would need, so the
    // initialiser may store this pointer but must not touch the pixels.
    unsigned char pixels[8] = {};
    const struct {
        int type;
        int bytesPerPixel;
    } cases[] = {{0, 4}, {1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 1}};
    for (const auto& c : cases) {
        QD2Image d;
        // The fill makes a field that was never written fail its check; a zeroed descriptor would
        // hide a missing write of colourKey.
        std::memset(&d, 0xCC, sizeof d);
        ASSERT_EQ(QD2ImageInit(&d, 5, 7, c.type, pixels), 1) << "type " << c.type;
        EXPECT_EQ(d.width, 5);
        EXPECT_EQ(d.height, 7);
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.bytesPerPixel, c.bytesPerPixel) << "type " << c.type;
        // Rows carry no padding: type 1 gives 5 * 3 = 15, not 16.
        EXPECT_EQ(d.stride, 5 * c.bytesPerPixel) << "type " << c.type;
        EXPECT_EQ(d.colourKey, 0u) << "keying off";
        EXPECT_EQ(d.pixels, pixels);
    }
}

TEST(QD2Image, InitRefusesTypesWithoutADescriptor)
{
    unsigned char pixels[8] = {};
    // 6 is the first value past the accepted types, and -1 tests the lower bound.
    for (const int type : {6, -1, 100}) {
        QD2Image d;
        std::memset(&d, 0xCC, sizeof d);
        EXPECT_EQ(QD2ImageInit(&d, 3, 4, type, pixels), 0) << "type " << type;
        EXPECT_EQ(d.width, 3) << "size and type are written first";
        EXPECT_EQ(d.height, 4);
        EXPECT_EQ(d.type, type);
        EXPECT_EQ(static_cast<uint32_t>(d.bytesPerPixel), 0xCCCCCCCCu) << "the rest is left as it was";
        EXPECT_EQ(static_cast<uint32_t>(d.stride), 0xCCCCCCCCu);
        EXPECT_EQ(d.colourKey, 0xCCCCCCCCu);
    }
    EXPECT_EQ(QD2ImageInit(nullptr, 3, 4, 0, pixels), 0);
}

TEST(QD2Image, ColourKeyKeepsItsColourWhileSwitched)
{
    QD2Image d{};
    ASSERT_EQ(QD2ImageSetColorKey(&d, 10, 20, 30), 1);
    KeyBytes k = BytesOf(d.colourKey);
    EXPECT_EQ(k.b[0], 10);
    EXPECT_EQ(k.b[1], 20);
    EXPECT_EQ(k.b[2], 30);
    EXPECT_EQ(k.b[3], 0xFF) << "setting a key switches keying on";

    ASSERT_EQ(QD2ImageEnableColorKey(&d, 0), 1);
    k = BytesOf(d.colourKey);
    EXPECT_EQ(k.b[0], 10);
    EXPECT_EQ(k.b[1], 20);
    EXPECT_EQ(k.b[2], 30);
    EXPECT_EQ(k.b[3], 0) << "off clears only byte 3";

    ASSERT_EQ(QD2ImageEnableColorKey(&d, 7), 1);
    EXPECT_EQ(d.colourKey, 0xFF1E140Au) << "any non-zero switches it back on";

    // 0x1FF and -1 both keep 0xFF and 256 keeps 0, so the bytes are FF FF 00 plus the switch byte
    // FF.
    ASSERT_EQ(QD2ImageSetColorKey(&d, 0x1FF, -1, 256), 1);
    EXPECT_EQ(d.colourKey, 0xFF00FFFFu) << "only the low byte of each argument";

    EXPECT_EQ(QD2ImageSetColorKey(nullptr, 1, 2, 3), 0);
    EXPECT_EQ(QD2ImageEnableColorKey(nullptr, 1), 0);
}

TEST(QD2Point, EqualityComparesBothCoordinates)
{
    EXPECT_TRUE(QD2Point(1, 2) == QD2Point(1, 2));
    EXPECT_FALSE(QD2Point(1, 2) == QD2Point(1, 3)) << "points that differ only in y";
    EXPECT_FALSE(QD2Point(1, 2) == QD2Point(2, 2));
    EXPECT_TRUE(QD2Point(1, 2) != QD2Point(1, 3));
}

TEST(QD2Point, Arithmetic)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every result is computed while this table is built, before the loop starts. Integer overflow
    // keeps the low 32 bits: 0x10000 * 0x10000 is 2^32, which leaves 0. Float results that are NaN
    // or out of range become INT_MIN, so 7 / 0.0f (infinity) and 0 / 0.0f (NaN) end alike, whereas
    // integer division by 0 gives 0.
    const struct {
        const char* name;
        QD2Point result;
        QD2Point expected;
    } cases[] = {
        {"from one value", QD2Point(5), {5, 5}},
        {"plus", QD2Point(3, -4) + QD2Point(10, 20), {13, 16}},
        {"plus wraps", QD2Point(INT_MAX, 0) + QD2Point(1, 0), {INT_MIN, 0}},
        {"minus", QD2Point(3, -4) - QD2Point(10, 20), {-7, -24}},
        {"minus wraps", QD2Point(INT_MIN, 0) - QD2Point(1, 0), {INT_MAX, 0}},
        {"times an integer", QD2Point(3, -4) * 5, {15, -20}},
        {"times an integer wraps", QD2Point(0x10000, 3) * 0x10000, {0, 0x30000}},
        {"times a float truncates toward zero", QD2Point(7, -7) * 0.5f, {3, -3}},
        {"times a float out of range", QD2Point(0x40000000, 1) * 4.0f, {INT_MIN, 4}},
        {"times NaN", QD2Point(1, 1) * nan, {INT_MIN, INT_MIN}},
        {"divided by an integer truncates toward zero", QD2Point(7, -7) / 2, {3, -3}},
        {"minimum divided by -1 wraps", QD2Point(INT_MIN, 5) / -1, {INT_MIN, -5}},
        {"divided by integer 0", QD2Point(7, -7) / 0, {0, 0}},
        {"divided by a float", QD2Point(7, -7) / 2.0f, {3, -3}},
        {"divided by float 0", QD2Point(7, 0) / 0.0f, {INT_MIN, INT_MIN}},
    };
    // Coordinates are compared one by one, so these checks don't rely on the point's own
    // operator==.
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.x, c.expected.x) << c.name;
        EXPECT_EQ(c.result.y, c.expected.y) << c.name;
    }

    // Starting from 9 in both coordinates means Set has to replace each of them.
    QD2Point p(9, 9);
    p.Set(-1, 4);
    EXPECT_EQ(p, QD2Point(-1, 4));
    p.Clear();
    EXPECT_EQ(p, QD2Point(0, 0));
}

}  // namespace

/*
 * Pins the return codes of three checks that run on an image descriptor and a control-point
 * record. A pass is 1 and a named fault is negative, while an unknown record type gives 0 from the
 * control-point check, so callers must compare with 1 and not just test for an error below zero.
 * Each table row starts from valid input and changes little, which ties each code to its cause.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "model/JTPCControlPoint.h"
#include "model/JTPCCore.h"
#include "raster/QD2Image.h"
#include "ZTTestFix.h"

namespace {

// Pointers are tested before the type, as the row with both faults shows. Types 0 to 3 are
// accepted, and each side may run from 1 up to and including the limit passed in, here 2048.
TEST(Validators, CheckImage)
{
    // Four bytes serve even the 2,048 x 2,048 row, so the check may look at the pointer but must
    // not read the pixels.
    unsigned char pixel[4] = {};
    struct Case {
        const char* name;
        bool nullDescriptor;
        bool nullPixels;
        int type;
        int width, height;
        int expected;
    };
    const Case cases[] = {
        {"null descriptor", true, false, 0, 10, 10, -102},
        {"null pixels", false, true, 0, 10, 10, -103},
        {"null pixels checked before the type", false, true, 6, 10, 10, -103},
        {"type 4", false, false, 4, 10, 10, -202},
        {"type 5", false, false, 5, 10, 10, -202},
        {"type -1", false, false, -1, 10, 10, -202},
        {"width 0", false, false, 0, 0, 10, -203},
        {"negative height", false, false, 0, 10, -1, -203},
        {"width 2,049", false, false, 1, 2049, 10, -203},
        {"height 2,049", false, false, 2, 10, 2049, -203},
        {"2,048 x 2,048", false, false, 0, 2048, 2048, 1},
        {"1 x 1 of type 3", false, false, 3, 1, 1, 1},
    };
    for (const Case& c : cases) {
        QD2Image d{};
        d.width = c.width;
        d.height = c.height;
        d.type = c.type;
        d.pixels = c.nullPixels ? nullptr : pixel;
        EXPECT_EQ(JTPCCheckImage(c.nullDescriptor ? nullptr : &d, 2048, 2048), c.expected) << c.name;
    }
}

// Provides a 400 x 300 picture and a record of type 0 whose points all lie at its centre. Reset is
// separate from SetUp because the table loops call it for each row, so a point moved by one row
// does not affect the next.
class ControlPointCheck : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void Reset()
    {
        QD2ImageInit(&face, 400, 300, 0, pixel);
        std::memset(&points, 0, sizeof points);
        for (auto& p : points.points) p = {FixTrunc(200), FixTrunc(150)};
    }
    QD2Image face{};
    unsigned char pixel[4] = {};
    _JTPCControlPoint points{};
};

// The type selects the points tested: 0 to 3 for type 0, 51 to 314 for type 3, none for types 1, 2
// and 4. The picture includes its left and top edges but not its right and bottom ones: x = 400
// fails, while one 16.16 step less passes, and -1 is one such step outside. Only the low 16 bits
// of the type count, so 0x10000 is treated as type 0.
TEST_F(ControlPointCheck, RequiredPointsMustLieInThePicture)
{
    struct Case {
        const char* name;
        uint32_t type;
        int point;
        ZTFixed x, y;
        int expected;
    };
    const Case cases[] = {
        {"type 0 inside", 0, 2, FixTrunc(230), FixTrunc(230), 1},
        {"type 0 just left of the right edge", 0, 2, FixTrunc(400) - 1, FixTrunc(100), 1},
        {"type 0 on the right edge", 0, 2, FixTrunc(400), FixTrunc(100), -302},
        {"type 0 on the bottom edge", 0, 3, FixTrunc(100), FixTrunc(300), -302},
        {"type 0 left of the picture", 0, 0, -1, FixTrunc(100), -302},
        {"type 0 above the picture", 0, 1, FixTrunc(100), -1, -302},
        {"type 0 at the origin", 0, 0, 0, 0, 1},
        {"type 0 ignores point 4", 0, 4, FixTrunc(-50), FixTrunc(-50), 1},
        {"type read from the low 16 bits", 0x10000, 3, FixTrunc(400), FixTrunc(10), -302},
        {"type 1 is not tested", 1, 0, FixTrunc(-50), FixTrunc(900), 1},
        {"type 2 is not tested", 2, 40, FixTrunc(-50), FixTrunc(900), 1},
        {"type 4 is not tested", 4, 40, FixTrunc(-50), FixTrunc(900), 1},
        {"type 3 ignores points below 51", 3, 50, FixTrunc(-50), FixTrunc(900), 1},
        {"type 3 tests point 51", 3, 51, FixTrunc(400), FixTrunc(10), -302},
        {"type 3 tests point 314", 3, 314, FixTrunc(10), FixTrunc(300), -302},
        {"type 5 is refused", 5, 0, FixTrunc(10), FixTrunc(10), 0},
        {"unset record", 255, 0, FixTrunc(10), FixTrunc(10), 0},
    };
    for (const Case& c : cases) {
        Reset();
        points.type = c.type;
        points.points[c.point] = {c.x, c.y};
        EXPECT_EQ(JTPCCheckControlPoints(&face, &points), c.expected) << c.name;
    }
    // A missing record and a missing picture have separate codes.
    EXPECT_EQ(JTPCCheckControlPoints(&face, nullptr), -101);
    EXPECT_EQ(JTPCCheckControlPoints(nullptr, &points), -102);
}

// Point 20 does not take part although its number lies between two that do: moving it to -5 still
// passes, whereas point 19 at 400 or point 21 just below 0 gives -301. Type 0 passes without its
// points being judged.
TEST_F(ControlPointCheck, FaceBoxIsPoints17To21)
{
    struct Case {
        const char* name;
        uint32_t type;
        int point;
        ZTFixed x;
        int expected;
    };
    const Case cases[] = {
        {"type 0 always passes", 0, 17, FixTrunc(-5), 1},
        {"box inside", 1, 17, FixTrunc(200), 1},
        {"point 19 outside", 1, 19, FixTrunc(400), -301},
        {"point 21 outside", 3, 21, -1, -301},
        {"point 20 is not part of the box", 1, 20, FixTrunc(-5), 1},
    };
    for (const Case& c : cases) {
        Reset();
        points.type = c.type;
        // Only x moves; y stays at 150 from Reset, so a refusal here comes from the horizontal
        // position.
        points.points[c.point].x = c.x;
        EXPECT_EQ(JTPCCheckFaceBox(&face, &points), c.expected) << c.name;
    }
    EXPECT_EQ(JTPCCheckFaceBox(&face, nullptr), -101);
}

}  // namespace

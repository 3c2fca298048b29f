/*
 * Checks the fixed-point head turn from the integer head value down to the moved points. A head
 * value becomes a step from 0 to 254, the step selects a sine and cosine, and points turn about a
 * centre held in the working area. The tests build on one another: single-point turns are compared
 * with values computed here, and the head-part test then uses the single-point turn as its own
 * reference. Most comparisons are exact to the last 16.16 bit, which the inputs are chosen to
 * allow; the side-rotation test uses a tolerance instead. Shoulder lift, the outer mesh copy and
 * the batch turn in floats are covered as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "InitialisedArea.h"
#include "model/JTPCFaceModel.h"
#include "morph/JTPCHeadRotation.h"
#include "model/JTPCRecords.h"
#include "ZTTestFix.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The small-angle table from its definition: step i turns by
// (i - 127) x 8/127 degrees.
ZTFixed StepSine(int i) { return static_cast<ZTFixed>(std::lround(65536.0 * std::sin((i - 127) * 8.0 / 127.0 * kPi / 180.0))); }
// Step 127 gives exactly 65536, so a neutral step multiplies by 1.0 and adds no rounding. Step 254
// is 8 degrees and gives 64898, with a sine of 9121.
ZTFixed StepCosine(int i)
{
    return static_cast<ZTFixed>(std::lround(65536.0 * std::cos((i - 127) * 8.0 / 127.0 * kPi / 180.0)));
}

// Exact comparison with no tolerance, so an expected value passed here must be free of rounding
// differences. Where a turn goes through several rounded products, the test compares differences
// instead.
bool Same(const _JTPCPoint3& p, const _JTPCPoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

TEST(HeadRotation, ValuesBecomeSteps)
{
    // The rows all fit (value + 254) / 2 with the half dropped, held to 0..254: 100 gives 354 / 2
    // = 177, and -1 gives 253 / 2 = 126. Neutral is therefore reached from 0 and 1 but not from
    // -1, which already turns by one step. The last five rows lie outside -255..255 and must stop
    // at the ends, since a step beyond them would have no table entry.
    const struct {
        int value, step;
    } cases[] = {
        {0, 127},   {1, 127},   {2, 128},    {-1, 126},   {-2, 126},  {255, 254},  {254, 254},
        {-254, 0},  {-255, 0},  {-256, 0},   {-253, 0},   {-252, 1},  {100, 177},  {-100, 77},
        {256, 254}, {511, 254}, {1000, 254}, {32767, 254}, {-32768, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(JTPCAngleStep(c.value), c.step) << "value " << c.value;
}

class HeadFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on an area
        // that failed to initialise.
        ASSERT_EQ(area.Result(), 0);
        // The head centre is gathered from two places: x and z from the pivot fields, y from base
        // vertex 33. The three values differ and none is zero, so a mixed-up axis or a centre left
        // out shows in the results.
        area->headPivotX = FixTrunc(5);
        area->arrays.baseVertices[33].y = FixTrunc(-7);
        area->headPivotZ = FixTrunc(2);
    }
    // A point at (dx, dy, dz) whole units from the head centre.
    _JTPCPoint3 FromCentre(int dx, int dy, int dz) const { return {FixTrunc(5 + dx), FixTrunc(-7 + dy), FixTrunc(2 + dz)}; }

    InitialisedArea area;
};

// A point 100 units from the head centre along one axis turns onto
// (100 cos, 100 sin) in the plane of the turn, exactly, since 100 is whole.
TEST_F(HeadFixture, StepTurnsAboutEachAxis)
{
    // Both ends of the table, the neutral step and one step on either side are covered, so the
    // sine is tried negative, zero and positive.
    for (int step : {0, 60, 127, 200, 254}) {
        const ZTFixed c = 100 * StepCosine(step), s = 100 * StepSine(step);
        const ZTFixed x0 = FixTrunc(5), y0 = FixTrunc(-7), z0 = FixTrunc(2);
        // The rows fix the direction of each turn. A positive angle carries y towards z about X, x
        // towards z about Y, and x towards y about Z; the Y turn is thus opposite to the usual
        // right-handed one. An axis number outside 1 to 3 must leave the point as it is.
        const struct {
            const char* name;
            int axis;
            _JTPCPoint3 from, to;
        } cases[] = {
            {"X, from y", 1, FromCentre(0, 100, 0), {x0, y0 + c, z0 + s}},
            {"X, from z", 1, FromCentre(0, 0, 100), {x0, y0 - s, z0 + c}},
            {"Y, from x", 2, FromCentre(100, 0, 0), {x0 + c, y0, z0 + s}},
            {"Y, from z", 2, FromCentre(0, 0, 100), {x0 - s, y0, z0 + c}},
            {"Z, from x", 3, FromCentre(100, 0, 0), {x0 + c, y0 + s, z0}},
            {"Z, from y", 3, FromCentre(0, 100, 0), {x0 - s, y0 + c, z0}},
            {"no such axis", 4, FromCentre(3, 4, 5), FromCentre(3, 4, 5)},
            {"the centre itself", 3, FromCentre(0, 0, 0), FromCentre(0, 0, 0)},
        };
        for (const auto& k : cases) {
            _JTPCPoint3 p = k.from;
            JTPCRotatePointStep(area.Get(), &p, k.axis, step);
            EXPECT_TRUE(Same(p, k.to)) << k.name << ", step " << step << ": " << p.x << ", " << p.y << ", " << p.z;
        }
    }
}

TEST_F(HeadFixture, WeightedTurnMovesByItsShareOfTheTurn)
{
    const _JTPCPoint3 start = FromCentre(100, 0, 0);
    _JTPCPoint3 full = start;
    JTPCRotatePointStep(area.Get(), &full, 3, 254);
    // The weight scales the displacement, not the angle, so a half-weighted point lies midway on
    // the straight line between start and full turn. At step 254, x changes by 100 x (64898 -
    // 65536) = -63800 raw, and half of that is -31900. The factor 100 keeps each difference even,
    // so the halving here loses nothing.
    const struct {
        const char* name;
        ZTFixed weight;
        _JTPCPoint3 expected;
    } cases[] = {
        {"weight 1.0", 65536, full},
        {"weight 0.5", 32768, {start.x + (full.x - start.x) / 2, start.y + (full.y - start.y) / 2, start.z}},
        {"weight 0", 0, start},
    };
    for (const auto& c : cases) {
        _JTPCPoint3 p = start;
        JTPCRotatePointWeighted(area.Get(), &p, 3, 254, c.weight);
        EXPECT_TRUE(Same(p, c.expected)) << c.name;
    }
}

TEST(HeadRotation, FloatTurnAboutACentreOrTheOrigin)
{
    // Angles are in radians, and a null centre stands for the origin. With centre (1, 1), the
    // point (3, 4) has offset (2, 3), which a quarter turn makes (-3, 2), giving (-2, 3). The
    // first row uses raw values that are not whole units, so that a zero angle is shown to keep
    // the low bits too.
    const struct {
        const char* name;
        _JTPCPoint3 point;
        bool centred;
        int axis;
        float angle;
        _JTPCPoint3 expected;
    } cases[] = {
        {"angle 0 changes nothing", {123457, -98765, 4321}, true, 2, 0.0f, {123457, -98765, 4321}},
        // sin and cos of the float quarter turn round to exactly 1.0 and 0.
        {"quarter turn about Z, origin", {FixTrunc(3), FixTrunc(4), FixTrunc(9)}, false, 3, static_cast<float>(kPi / 2),
         {FixTrunc(-4), FixTrunc(3), FixTrunc(9)}},
        {"quarter turn about Z, centre (1, 1)", {FixTrunc(3), FixTrunc(4), FixTrunc(9)}, true, 3, static_cast<float>(kPi / 2),
         {FixTrunc(-2), FixTrunc(3), FixTrunc(9)}},
        {"quarter turn about X, origin", {FixTrunc(3), FixTrunc(4), FixTrunc(9)}, false, 1, static_cast<float>(kPi / 2),
         {FixTrunc(3), FixTrunc(-9), FixTrunc(4)}},
        {"half turn about Y, origin", {FixTrunc(3), FixTrunc(4), FixTrunc(9)}, false, 2, static_cast<float>(kPi),
         {FixTrunc(-3), FixTrunc(4), FixTrunc(-9)}},
    };
    const _JTPCPoint3 centre = {FixTrunc(1), FixTrunc(1), 0};
    for (const auto& c : cases) {
        _JTPCPoint3 p = c.point;
        JTPCRotatePointFloat(&p, c.centred ? &centre : nullptr, c.axis, c.angle);
        EXPECT_TRUE(Same(p, c.expected)) << c.name << ": " << p.x << ", " << p.y << ", " << p.z;
    }
}

TEST_F(HeadFixture, HeadValueZeroLeavesEveryPointAsItIs)
{
    // The whole area is compared byte by byte, so a neutral call may not change any other field
    // either. The quad part gets value 1 because that also maps to the neutral step 127.
    const std::vector<unsigned char> before(area.Bytes(), area.Bytes() + area.Size());
    for (int axis : {1, 2, 3}) {
        EXPECT_EQ(JTPCRotateHeadParts(area.Get(), axis, 0), 1);
        EXPECT_EQ(JTPCRotateSurround(area.Get(), axis, 0), 1);
        EXPECT_EQ(JTPCRotateQuadPart(area.Get(), axis, 1), 1);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), area.Bytes()));
}

TEST_F(HeadFixture, HeadPartsTurnByTheStepAndTheSurroundStays)
{
    const _JTPCAreaArrays& a = area->arrays;
    // Copies are needed because the turn works in place and a refers to the live arrays. The
    // expected points are computed after the turn, which works because the centre's y comes from
    // the base vertices and not from the vertices being turned.
    const std::vector<_JTPCPoint3> face(a.vertices, a.vertices + 315);
    const std::vector<_JTPCPoint3> lower(a.mouthStripAPoints, a.mouthStripAPoints + 18);
    const std::vector<_JTPCPoint3> lashB(a.lashBPoints, a.lashBPoints + 30);
    const std::vector<_JTPCPoint3> surround(a.surroundPoints, a.surroundPoints + 136);
    JTPCRotateHeadParts(area.Get(), 3, 255);
    for (int i = 0; i < 315; ++i) {
        _JTPCPoint3 p = face[i];
        JTPCRotatePointStep(area.Get(), &p, 3, 254);
        EXPECT_TRUE(Same(a.vertices[i], p)) << "vertex " << i;
    }
    for (int i = 0; i < 18; ++i) {
        _JTPCPoint3 p = lower[i];
        JTPCRotatePointStep(area.Get(), &p, 3, 254);
        EXPECT_TRUE(Same(a.mouthStripAPoints[i], p)) << "lower teeth " << i;
    }
    for (int i = 0; i < 30; ++i) {
        _JTPCPoint3 p = lashB[i];
        JTPCRotatePointStep(area.Get(), &p, 3, 254);
        EXPECT_TRUE(Same(a.lashBPoints[i], p)) << "lash " << i;
    }
    for (int i = 0; i < 136; ++i) EXPECT_TRUE(Same(a.surroundPoints[i], surround[i])) << "surround " << i;
}

// A face turned to the side is nodded about its own horizontal axis: the
// head parts land where the turn R_Y(a) R_X(8 deg) R_Y(-a) takes them,
// worked out here in double precision.
TEST_F(HeadFixture, TheHeadTurnsInTheFacesOwnFrame)
{
    const double side = 0.4;
    area->sideRotationY = static_cast<ZTFixed>(std::lround(side * 65536.0));
    // Read back from the stored field rather than taken from side: 0.4 is stored as 26214, which
    // is slightly less than 0.4, and the reference should use the same angle as the code under
    // test.
    const double angleY = area->sideRotationY / 65536.0;
    const double nod = 8.0 * kPi / 180.0;  // step 254
    const _JTPCAreaArrays& a = area->arrays;
    const std::vector<_JTPCPoint3> face(a.vertices, a.vertices + 315);
    JTPCRotateHeadParts(area.Get(), 1, 255);
    // The signs match those of the fixed-point turns about Y and X. The new coordinates are both
    // worked out before either is stored, as each needs the old value of the other.
    const auto turnY = [](double& x, double& z, double t) {
        const double x2 = x * std::cos(t) - z * std::sin(t), z2 = z * std::cos(t) + x * std::sin(t);
        x = x2;
        z = z2;
    };
    const auto turnX = [](double& y, double& z, double t) {
        const double y2 = y * std::cos(t) - z * std::sin(t), z2 = z * std::cos(t) + y * std::sin(t);
        y = y2;
        z = z2;
    };
    double worst = 0;
    for (int i = 0; i < 315; ++i) {
        double x = (face[i].x - FixTrunc(5)) / 65536.0, y = (face[i].y - FixTrunc(-7)) / 65536.0,
               z = (face[i].z - FixTrunc(2)) / 65536.0;
        // The order matters: undo the side rotation, nod about X in the face's own frame, then put
        // the side rotation back. Offsets are taken from the centre (5, -7, 2), which is added
        // again in the comparison.
        turnY(x, z, -angleY);
        turnX(y, z, nod);
        turnY(x, z, angleY);
        worst = std::max(worst, std::fabs(a.vertices[i].x / 65536.0 - (x + 5)));
        worst = std::max(worst, std::fabs(a.vertices[i].y / 65536.0 - (y - 7)));
        worst = std::max(worst, std::fabs(a.vertices[i].z / 65536.0 - (z + 2)));
    }
    EXPECT_LT(worst, 0.02) << "mesh units";

    // Turned back by the same side rotation, a zero head value comes home
    // within the rounding of the fixed-point products.
    const std::vector<_JTPCPoint3> turned(a.vertices, a.vertices + 315);
    // sideRotationY still holds its earlier value, so both side rotations are non-zero for this
    // call.
    area->sideRotationX = static_cast<ZTFixed>(std::lround(-0.25 * 65536.0));
    JTPCRotateHeadParts(area.Get(), 2, 0);
    for (int i = 0; i < 315; ++i) {
        EXPECT_LE(std::abs(a.vertices[i].x - turned[i].x), FixTrunc(0.02)) << i;
        EXPECT_LE(std::abs(a.vertices[i].y - turned[i].y), FixTrunc(0.02)) << i;
        EXPECT_LE(std::abs(a.vertices[i].z - turned[i].z), FixTrunc(0.02)) << i;
    }
}

TEST_F(HeadFixture, SurroundPointsFollowTheHeadByTheirWeights)
{
    _JTPCAreaArrays& a = area->arrays;
    const _JTPCPoint3 place = FromCentre(80, -40, 10);
    // One face vertex and three surround points start at the same place, so the vertex shows where
    // a full turn leads and the points differ only by weight. With the offset (80, -40) at step
    // 254, x moves by 313800 raw and y by 755200; both are even, so half of each is exact.
    a.vertices[5] = place;
    for (int i : {10, 11, 12}) a.surroundPoints[i] = place;
    a.surroundWeights[10] = 65536;
    a.surroundWeights[11] = 32768;
    a.surroundWeights[12] = 0;
    JTPCRotateHeadParts(area.Get(), 3, 255);
    JTPCRotateSurround(area.Get(), 3, 255);
    const _JTPCPoint3 moved = a.vertices[5];
    // Without this check, the comparisons below would also pass if neither call moved anything.
    ASSERT_FALSE(Same(moved, place));
    EXPECT_TRUE(Same(a.surroundPoints[10], moved)) << "weight 1.0 moves with the face";
    EXPECT_EQ(a.surroundPoints[11].x, place.x + (moved.x - place.x) / 2) << "weight 0.5 moves half as far";
    EXPECT_EQ(a.surroundPoints[11].y, place.y + (moved.y - place.y) / 2);
    EXPECT_TRUE(Same(a.surroundPoints[12], place)) << "weight 0 stays";
}

TEST_F(HeadFixture, QuadPartTurnsByTheStep)
{
    _JTPCPoint3* quad = area->quadPart.points;
    // Corners 0, 1 and 2 lie 100 units out along x, y and z, and corner 3 is the centre. Value
    // -255 selects step 0, or -8 degrees, so s below is negative.
    for (int k = 0; k < 4; ++k) quad[k] = FromCentre(100 * (k == 0), 100 * (k == 1), 100 * (k == 2));
    JTPCRotateQuadPart(area.Get(), 3, -255);
    const ZTFixed c = 100 * StepCosine(0), s = 100 * StepSine(0);
    EXPECT_TRUE(Same(quad[0], (_JTPCPoint3{FixTrunc(5) + c, FixTrunc(-7) + s, FixTrunc(2)})));
    EXPECT_TRUE(Same(quad[1], (_JTPCPoint3{FixTrunc(5) - s, FixTrunc(-7) + c, FixTrunc(2)})));
    EXPECT_TRUE(Same(quad[2], FromCentre(0, 0, 100))) << "on the axis of the turn";
    EXPECT_TRUE(Same(quad[3], FromCentre(0, 0, 0)));
}

TEST_F(HeadFixture, ShouldersLiftTheirPointsByTheirShares)
{
    _JTPCAreaArrays& a = area->arrays;
    // The lift is scaled by the face: with these two heights 180 apart, a full value of 255 lifts
    // the leading point of its side by 10.0, an eighteenth of the distance.
    a.vertices[17].y = FixTrunc(180);
    a.vertices[18].y = 0;  // U = 10.0
    const struct {
        const char* name;
        int first, second;
        // The first value moves only the first five points and the second only the last five, each
        // with its own sign. The shares within a side are 1, 0.3, 0.25, 0.3 and 0.3.
        int lifted[10];  // tenths of a unit, points 66, 134, 135, 59, 133, 73, 131, 132, 50, 130
    } cases[] = {
        {"(255, 0)", 255, 0, {100, 30, 25, 30, 30, 0, 0, 0, 0, 0}},
        {"(0, 255)", 0, 255, {0, 0, 0, 0, 0, 100, 30, 25, 30, 30}},
        {"(-255, 255)", -255, 255, {-100, -30, -25, -30, -30, 100, 30, 25, 30, 30}},
    };
    const int points[10] = {66, 134, 135, 59, 133, 73, 131, 132, 50, 130};
    for (const auto& c : cases) {
        // Lifts are added to the current y, so the points must be reset for each case or the
        // previous lift would remain in them.
        for (_JTPCPoint3& p : a.surroundPoints) p = {FixTrunc(1), FixTrunc(2), FixTrunc(3)};
        JTPCLiftShoulders(area.Get(), c.first, c.second);
        std::vector<bool> named(136, false);
        for (int k = 0; k < 10; ++k) {
            named[points[k]] = true;
            // 0.3 and 0.25 of 10.0 in 16.16: 10 x 19661 and 10 x 16384.
            const int tenths = c.lifted[k];
            // The 0.3 share needs its own branch: 0.3 rounds to 19661, so ten times it is 196610,
            // while 30 x 65536 / 10 would give 196608. The shares 1 and 0.25 are exact in 16.16
            // and come out right from the plain formula.
            const ZTFixed lift = std::abs(tenths) == 30 ? (tenths > 0 ? 10 * 19661 : -10 * 19661)
                                                         : static_cast<ZTFixed>(tenths * 65536 / 10);
            EXPECT_EQ(a.surroundPoints[points[k]].y, FixTrunc(2) + lift) << c.name << ", point " << points[k];
            EXPECT_EQ(a.surroundPoints[points[k]].x, FixTrunc(1));
        }
        for (int i = 0; i < 136; ++i) {
            if (!named[i]) {
                EXPECT_EQ(a.surroundPoints[i].y, FixTrunc(2)) << c.name << ", point " << i;
            }
        }
    }
}

TEST_F(HeadFixture, OuterMeshCopiesItsFaceVertices)
{
    _JTPCAreaArrays& a = area->arrays;
    // Each vertex gets a different position, so a copy from the wrong vertex cannot go unnoticed.
    for (int i = 0; i < 315; ++i) a.vertices[i] = {i, 2 * i, 3 * i};
    EXPECT_EQ(JTPCUpdateOuterMesh(area.Get()), 1);
    // The first and last entries of the copy map.
    const struct {
        // These pairs are written out so that the map itself is checked; the loop over all 151
        // points below takes its expectation from the model's map and would follow a wrong entry.
        int point, vertex;
    } rows[] = {{0, 177}, {1, 172}, {2, 133}, {3, 117}, {4, 62}, {146, 270}, {147, 269}, {148, 268}, {149, 267},
                {150, 266}};
    for (const auto& r : rows) EXPECT_TRUE(Same(a.outerPoints[r.point], a.vertices[r.vertex])) << "point " << r.point;
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    for (int i = 0; i < 151; ++i) EXPECT_TRUE(Same(a.outerPoints[i], a.vertices[m.outerCopyMap[i]])) << i;
}

}  // namespace

namespace {

TEST(HeadRotation, ManyPointsTurnAsEachDoes)
{
    std::vector<_JTPCPoint3> many;
    for (int i = 0; i < 40; ++i) many.push_back({FixRound(i * 7.5 - 100), FixRound(50 - i * 3.25), FixRound(i * 1.5)});
    const _JTPCPoint3 centre = {FixRound(3), FixRound(-4), FixRound(5)};
    // Axis 7 is no valid axis, and the batch must treat it just as the single-point turn does.
    for (int axis : {JTPC_AXIS_X, JTPC_AXIS_Y, JTPC_AXIS_Z, 7}) {
        for (float angle : {0.0f, 0.3f, -1.2f}) {
            std::vector<_JTPCPoint3> batch = many;
            JTPCRotatePointsFloat(batch.data(), static_cast<int>(batch.size()), &centre, axis, angle);
            for (size_t i = 0; i < many.size(); ++i) {
                _JTPCPoint3 one = many[i];
                JTPCRotatePointFloat(&one, &centre, axis, angle);
                // Bitwise equality means the batch may not round differently from the single turn,
                // so a change to the arithmetic of one has to be made in the other as well.
                EXPECT_EQ(std::memcmp(&one, &batch[i], sizeof one), 0) << axis << " " << angle << " " << i;
            }
        }
    }
}

}  // namespace

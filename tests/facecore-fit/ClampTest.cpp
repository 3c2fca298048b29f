// The reference-quadrilateral clamp. Expected positions of moved points come
// from the independent single-precision model in
// reference/contour_clamp_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fit/JTPCClamp.h"
#include "model/JTPCControlPoint.h"
#include "ZTMatrix3.h"
#include "ZTTestFix.h"

namespace {

using Vector = ZT::CVector3<float>;

struct Quad {
    Vector corners[4];
};

// Corners in the order of a record's reference points in picture pixels (y
// down): top left, bottom left, bottom right, top right.
const Quad kSquare{{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}}};
// The same square wound the other way.
const Quad kSquareReversed{{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}}};
// Crossed edges: nothing outside has an inside candidate.
const Quad kBowTie{{{0, 0, 0}, {100, 100, 0}, {100, 0, 0}, {0, 100, 0}}};

TEST(QuadClamp, InsideTest)
{
    struct Case {
        const char* name;
        const Quad& quad;
        Vector point;
        int expected;
    };
    const Case cases[] = {
        {"centre", kSquare, {50, 50, 0}, 1},
        {"centre, other winding", kSquareReversed, {50, 50, 0}, 1},
        {"on the top edge", kSquare, {50, 0, 0}, 1},
        {"on the right edge, other winding", kSquareReversed, {100, 37, 0}, 1},
        {"a corner", kSquare, {100, 100, 0}, 1},
        {"left of the square", kSquare, {-0.5f, 50, 0}, 0},
        {"below the square", kSquareReversed, {50, 100.25f, 0}, 0},
        {"beyond a corner", kSquare, {101, 101, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(JTPCPointInQuad(c.quad.corners, c.point), c.expected) << c.name;
}

TEST(QuadClamp, NearestOnEdge)
{
    const Vector a{0, 0, 0}, b{100, 0, 0};
    Vector nearest{};
    int edgeCase = -1;
    // Behind a: the point a, distance from the edge's line.
    EXPECT_FLOAT_EQ(JTPCNearestOnEdge(a, b, {-30, 40, 0}, &nearest, &edgeCase), 40.0f);
    EXPECT_EQ(edgeCase, 1);
    EXPECT_EQ(nearest, a);
    EXPECT_FLOAT_EQ(JTPCNearestOnEdge(a, b, {130, -40, 0}, &nearest, &edgeCase), 40.0f);
    EXPECT_EQ(edgeCase, 2);
    EXPECT_EQ(nearest, b);
    // Within the span: the foot 30 along the edge, turned by -0.5 degree
    // (towards -y), so it sits 30 sin(0.5 deg) = 0.2618 off the line.
    EXPECT_NEAR(JTPCNearestOnEdge(a, b, {30, 10, 0}, &nearest, &edgeCase), 10.0f, 1e-4f);
    EXPECT_EQ(edgeCase, 0);
    EXPECT_NEAR(nearest.x, 30.0 * std::cos(M_PI / 360.0), 1e-4);
    EXPECT_NEAR(nearest.y, -30.0 * std::sin(M_PI / 360.0), 1e-4);
}

TEST(QuadClamp, VectorHelpers)
{
    EXPECT_FLOAT_EQ(JTPCVectorAngle({1, 0, 0}, {0, 2, 0}), static_cast<float>(M_PI / 2));
    EXPECT_FLOAT_EQ(JTPCVectorAngle({1, 0, 0}, {-3, 0, 0}), static_cast<float>(M_PI));
    EXPECT_FLOAT_EQ(JTPCCrossMagnitude({2, 0, 0}, {0, 3, 0}, static_cast<float>(M_PI / 2)), 6.0f);
    Vector v{};
    JTPCScaleVector(&v, 2.0f, {1, -2, 3});
    EXPECT_EQ(v, (Vector{2, -4, 6}));
    // Column i of the matrix at m[i], m[i + 3], m[i + 6]: a quarter turn about
    // z sends +x to +y.
    ZT::CMatrix3<float> m;
    m.MakeRotationZ(static_cast<float>(M_PI / 2));
    JTPCMatrixTimesVector(&v, {1, 0, 0}, m);
    EXPECT_NEAR(v.x, 0.0f, 1e-7f);
    EXPECT_NEAR(v.y, 1.0f, 1e-7f);
    EXPECT_EQ(v.z, 0.0f);
}

TEST(QuadClamp, OnePoint)
{
    struct Case {
        const char* name;
        const Quad& quad;
        double x, y;
        ZTFixed expectedX, expectedY;
    };
    const Case cases[] = {
        {"inside stays", kSquare, 12.25, 80.5, FixTrunc(12.25), FixTrunc(80.5)},
        {"on an edge stays", kSquare, 0, 33, FixTrunc(0), FixTrunc(33)},
        // Feet inside their edge's span, turned just inside the line.
        {"above the top edge", kSquare, 50, -10, 3276925, 28595},
        {"below the bottom edge", kSquare, 50, 110, 3276675, 6525005},
        {"left of the left edge", kSquare, -10, 50, 28595, 3276675},
        {"right of the right edge", kSquare, 130, 60, 6530724, 3932260},
        {"far below", kSquare, 60, 140, 3932010, 6519286},
        // No foot within an edge's span: the nearest corner.
        {"beyond a corner", kSquare, -10, -10, 0, 0},
        {"beyond a corner, off the diagonal", kSquare, -20, 100.5, 0, FixTrunc(100)},
        // The other winding turns every foot outside: only corners remain,
        // the earlier edge winning the tie.
        {"other winding, above", kSquareReversed, 50, -10, FixTrunc(100), 0},
        {"other winding, left", kSquareReversed, -10, 50, 0, 0},
        {"no candidate inside", kBowTie, 50, -10, FixTrunc(50), FixTrunc(-10)},
    };
    for (const Case& c : cases) {
        ZTFixed point[2] = {FixTrunc(c.x), FixTrunc(c.y)};
        JTPCClampPointToQuad(c.quad.corners, point);
        EXPECT_EQ(point[0], c.expectedX) << c.name;
        EXPECT_EQ(point[1], c.expectedY) << c.name;
    }
}

class RecordClamp : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&record, 0, sizeof record);
        const double corners[4][2] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
        for (int k = 0; k < 4; ++k) record.surround[k] = {FixTrunc(corners[k][0]), FixTrunc(corners[k][1]), 7 + k};
        // Every other point outside, above the top edge.
        for (int i = 0; i < kJTPCFaceVertexCount; ++i) record.points[i] = {FixTrunc(50), FixTrunc(-10)};
        for (int i = 4; i < kJTPCSurroundPointCount; ++i) record.surround[i] = {FixTrunc(50), FixTrunc(110), 1000 + i};
        record.points[7] = {FixTrunc(40), FixTrunc(40)};
        record.surround[9] = {FixTrunc(60), FixTrunc(60), 99};
    }
    _JTPCControlPoint record{};
};

TEST_F(RecordClamp, MovesFacePointsAndNearSurroundOnly)
{
    const _JTPCControlPoint before = record;
    JTPCClampControlPoints(nullptr, &record);
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        if (i == 7 || i > 50) {
            EXPECT_EQ(record.points[i].x, before.points[i].x) << "point " << i;
            EXPECT_EQ(record.points[i].y, before.points[i].y) << "point " << i;
        } else {
            EXPECT_EQ(record.points[i].x, 3276925) << "point " << i;
            EXPECT_EQ(record.points[i].y, 28595) << "point " << i;
        }
    }
    for (int i = 0; i < kJTPCSurroundPointCount; ++i) {
        EXPECT_EQ(record.surround[i].z, before.surround[i].z) << "triple " << i;
        if (i < 4 || i == 9 || i > 22) {
            EXPECT_EQ(record.surround[i].x, before.surround[i].x) << "triple " << i;
            EXPECT_EQ(record.surround[i].y, before.surround[i].y) << "triple " << i;
        } else {
            EXPECT_EQ(record.surround[i].x, 3276675) << "triple " << i;
            EXPECT_EQ(record.surround[i].y, 6525005) << "triple " << i;
        }
    }
    EXPECT_EQ(std::memcmp(record.header, before.header, sizeof record.header), 0);
}

TEST_F(RecordClamp, DegenerateQuadLeavesTheRecord)
{
    // Two equal corners: the quadrilateral outlines nothing to clamp into.
    record.surround[2] = record.surround[1];
    const _JTPCControlPoint before = record;
    JTPCClampControlPoints(nullptr, &record);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    // Four equal corners, as a collapsed face gives.
    for (int k = 0; k < 4; ++k) record.surround[k] = {FixTrunc(20), FixTrunc(20), 0};
    const _JTPCControlPoint collapsed = record;
    JTPCClampControlPoints(nullptr, &record);
    EXPECT_EQ(std::memcmp(&record, &collapsed, sizeof record), 0);
    JTPCClampControlPoints(nullptr, nullptr);  // passed over
}

}  // namespace

// Bounds: merging, transforming, building from points and boxes, ray tests.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ZTBound.h"

using Bound = ZT::CBound<float>;
using V = ZT::CVector3<float>;

namespace {

// Sets the sphere and the box separately, so a test can make them disagree and see which of the
// two an operation reads.
Bound Sphere(V c, float r, V mn, V mx)
{
    Bound b;
    b.Center() = c;
    b.Radius() = r;
    b.Min() = mn;
    b.Max() = mx;
    return b;
}

// The ten values are centre, radius, minimum and maximum. The casts are needed because the index
// operator is not const; the values are only read.
void ExpectSame(const Bound& a, const Bound& b)
{
    for (int i = 0; i < 10; ++i) EXPECT_EQ(const_cast<Bound&>(a)[i], const_cast<Bound&>(b)[i]) << "value " << i;
}

}  // namespace

TEST(BoundTest, DefaultIsAllZero)
{
    Bound b;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(b[i], 0.0f);
    // The conversion to a float pointer leads to the first of the ten values, so the bound can be
    // read as a flat array that starts at the centre.
    EXPECT_EQ(static_cast<float*>(b), &b.Center().x);
}

// A radius of 0 marks a bound as empty, whatever its box holds. Otherwise the boxes are joined,
// and the sphere grows only if neither encloses the other: radii 1 and 1 at distance 4 give the
// radius (1 + 1 + 4) / 2 = 3 and the centre (2, 0, 0). Touching inside, with 1 + 1 = 2, still
// counts as enclosed.
TEST(BoundMergeTest, MergeCases)
{
    const Bound unitAtOrigin = Sphere({0, 0, 0}, 1, {-1, -1, -1}, {1, 1, 1});
    struct Case {
        const char* label;
        Bound a, b, expected;
    };
    const Case cases[] = {
        {"empty argument changes nothing, whatever its box", unitAtOrigin,
         Sphere({9, 9, 9}, 0, {-50, -50, -50}, {50, 50, 50}), unitAtOrigin},
        {"empty bound takes all ten values", Sphere({1, 2, 3}, 0, {-7, -7, -7}, {7, 7, 7}),
         Sphere({4, 0, 0}, 1, {3, -1, -1}, {5, 1, 1}), Sphere({4, 0, 0}, 1, {3, -1, -1}, {5, 1, 1})},
        {"equal copy keeps its values", unitAtOrigin, unitAtOrigin, unitAtOrigin},
        {"apart: smallest sphere holding both, boxes joined", unitAtOrigin,
         Sphere({4, 0, 0}, 1, {3, -1, -1}, {5, 1, 1}), Sphere({2, 0, 0}, 3, {-1, -1, -1}, {5, 1, 1})},
        {"argument encloses: its sphere", unitAtOrigin, Sphere({0, 0, 0}, 2, {-2, -2, -2}, {2, 2, 2}),
         Sphere({0, 0, 0}, 2, {-2, -2, -2}, {2, 2, 2})},
        {"this encloses: sphere kept, box joined", Sphere({0, 0, 0}, 2, {-2, -2, -2}, {2, 2, 2}),
         Sphere({0.5f, 0, 0}, 1, {-0.5f, -1, -1}, {3, 1, 1}), Sphere({0, 0, 0}, 2, {-2, -2, -2}, {3, 2, 2})},
        {"touching inside counts as enclosed", Sphere({0, 0, 0}, 2, {-2, -2, -2}, {2, 2, 2}),
         Sphere({1, 0, 0}, 1, {0, -1, -1}, {2, 1, 1}), Sphere({0, 0, 0}, 2, {-2, -2, -2}, {2, 2, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bound a = c.a;
        Bound& r = (a += c.b);
        EXPECT_EQ(&r, &a);
        ExpectSame(a, c.expected);
    }
}

// Neither sphere encloses the other, as 1 + 5e-7 is above 1, so the radius has to grow. The centre
// stays, because the distance is too small to give a reliable direction to move it in.
TEST(BoundMergeTest, NearlyConcentricSpheresKeepTheCentre)
{
    Bound a = Sphere({0, 0, 0}, 1, {-1, -1, -1}, {1, 1, 1});
    const Bound b = Sphere({5e-7f, 0, 0}, 1, {-1, -1, -1}, {1.5f, 1, 1});
    a += b;
    EXPECT_EQ(a.Center(), V(0, 0, 0));
    // (rA + rB + d) / 2 with d = 5e-7.
    EXPECT_FLOAT_EQ(a.Radius(), 1.00000025f);
    // EXPECT_FLOAT_EQ allows four float steps, and 1.0f is within that range. This line proves
    // that the radius really grew.
    EXPECT_GT(a.Radius(), 1.0f);
    EXPECT_EQ(a.Max().x, 1.5f);
}

TEST(BoundTransformTest, BoxCornersThroughTheMatrix)
{
    // The sphere is far from the box on purpose: the result comes from the box alone, with its
    // middle as the centre and half its diagonal, sqrt(1 + 4 + 9), as the radius.
    const Bound b = Sphere({7, 7, 7}, 99, {-1, -2, -3}, {1, 2, 3});
    const Bound same = b.TransformBy(ZT::CMatrix4<float>::Identity);
    EXPECT_EQ(same.Min(), V(-1, -2, -3));
    EXPECT_EQ(same.Max(), V(1, 2, 3));
    EXPECT_EQ(same.Center(), V(0, 0, 0));
    EXPECT_EQ(same.Radius(), std::sqrt(14.0f));
    EXPECT_EQ(b.Radius(), 99.0f);  // the source is untouched

    // The default bound collapses onto the transformed origin, divided by w.
    ZT::CMatrix4<float> m = ZT::CMatrix4<float>::Identity;
    m(3, 0) = 1;
    m(3, 1) = 2;
    m(3, 2) = 3;
    m(3, 3) = 2;
    // The box is a single point at the origin. The matrix takes it to (1, 2, 3) with w = 2, hence
    // (0.5, 1, 1.5).
    const Bound point = Bound().TransformBy(m);
    EXPECT_EQ(point.Radius(), 0.0f);
    EXPECT_EQ(point.Min(), V(0.5f, 1.0f, 1.5f));
    EXPECT_EQ(point.Max(), V(0.5f, 1.0f, 1.5f));

    // A quarter turn about z: the box (0..2, 0..1, 0..1) turns to (-1..0, 0..2, 0..1).
    ZT::CMatrix4<float> turn(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const Bound turned = Sphere({0, 0, 0}, 1, {0, 0, 0}, {2, 1, 1}).TransformBy(turn);
    EXPECT_EQ(turned.Min(), V(-1, 0, 0));
    EXPECT_EQ(turned.Max(), V(0, 2, 1));
    EXPECT_EQ(turned.Center(), V(-0.5f, 1, 0.5f));
}

TEST(BoundBuildTest, CornersPointsAndBoxes)
{
    // The old entry must disappear: the function replaces the contents with eight corners, first
    // around the face at the lowest z, then in the same order at the highest.
    std::vector<V> corners{V(9, 9, 9)};
    Bound::CreateBoxFromMinMax(corners, V(0, 1, 2), V(3, 4, 5));
    const std::vector<V> expected{V(0, 1, 2), V(3, 1, 2), V(3, 4, 2), V(0, 4, 2),
                                  V(0, 1, 5), V(3, 1, 5), V(3, 4, 5), V(0, 4, 5)};
    EXPECT_EQ(corners, expected);

    const Bound marked = Sphere({1, 1, 1}, 5, {0, 0, 0}, {2, 2, 2});
    Bound b = marked;
    std::vector<V> none, one{V(3, 3, 3)};
    // Fewer than two points are refused, and the bound keeps its old values.
    EXPECT_FALSE(b.ComputeFromXYZ(none));
    EXPECT_FALSE(b.ComputeFromXYZ(one));
    ExpectSame(b, marked);
    std::vector<V> points{V(1, 0, 0), V(-1, 4, 2), V(3, 2, -2)};
    EXPECT_TRUE(b.ComputeFromXYZ(points));
    EXPECT_EQ(b.Min(), V(-1, 0, -2));
    EXPECT_EQ(b.Max(), V(3, 4, 2));
    EXPECT_EQ(b.Center(), V(1, 2, 0));
    // The half extents are (2, 2, 2), so the radius is sqrt(4 + 4 + 4).
    EXPECT_EQ(b.Radius(), std::sqrt(12.0f));

    const std::vector<V> singleton{V(2, -3, 4)};
    const V& single = singleton[0];
    // Unlike ComputeFromXYZ, this form accepts a single point. With a count of zero or less it
    // resets the bound to its default instead of keeping it.
    b.ComputeFromData(1, singleton.data());
    EXPECT_EQ(b.Radius(), 0.0f);
    EXPECT_EQ(b.Center(), single);
    EXPECT_EQ(b.Min(), single);
    for (int count : {0, -4}) {
        b = marked;
        b.ComputeFromData(count, singleton.data());
        ExpectSame(b, Bound());
    }

    // The corners are taken as they are, not sorted. The half extents are -1, 0.5 and 0.5, and
    // squaring removes the sign: sqrt(1 + 0.25 + 0.25).
    const float box[6] = {2, 0, 0, 0, 1, 1};  // minimum above maximum on x
    b.ComputeFromBox(box);
    EXPECT_EQ(b.Min(), V(2, 0, 0));
    EXPECT_EQ(b.Max(), V(0, 1, 1));
    EXPECT_EQ(b.Center(), V(1, 0.5f, 0.5f));
    EXPECT_EQ(b.Radius(), std::sqrt(1.5f));
}

TEST(BoundRayTest, SphereOnly)
{
    // The box lies away from the sphere, so the hits below show that the ray test ignores it.
    const Bound unit = Sphere({0, 0, 0}, 1, {5, 5, 5}, {6, 6, 6});
    struct Case {
        const char* label;
        // A reference, so the two bounds must be declared before the table and live as long as it
        // does.
        const Bound& bound;
        V origin, direction;
        bool hit;
    };
    // A radius of 0 can still be hit, but only by a ray through the centre. The last direction,
    // (-0.6, 0.8, 0), passes it at a distance of 1.6.
    const Bound point = Sphere({1, 1, 1}, 0, {0, 0, 0}, {0, 0, 0});
    const Case cases[] = {
        {"origin inside, any direction", unit, {0.5f, 0, 0}, {1, 0, 0}, true},
        {"origin on the sphere", unit, {1, 0, 0}, {1, 0, 0}, true},
        {"towards the centre", unit, {3, 0, 0}, {-1, 0, 0}, true},
        {"away from the centre", unit, {3, 0, 0}, {1, 0, 0}, false},
        {"passing beside", unit, {3, 2, 0}, {-1, 0, 0}, false},
        {"grazing", unit, {3, 1, 0}, {-1, 0, 0}, true},
        {"point bound from its centre", point, {1, 1, 1}, {0, 1, 0}, true},
        {"point bound straight at it", point, {3, 1, 1}, {-1, 0, 0}, true},
        {"point bound slightly off", point, {3, 1, 1}, {-0.6f, 0.8f, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.bound.TestIntersection(c.origin, c.direction), c.hit);
    }
}

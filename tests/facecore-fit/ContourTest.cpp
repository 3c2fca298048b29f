// Contour curves. Expected values come from hand calculation and from the
// independent Python model in reference/contour_clamp_reference.py (the
// face-model generator's own curves, single precision throughout); the
// write sets of the passes are the vertex lists of the curve passes as
// described, typed here independently of the model's tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "AreaFixture.h"
#include "SpanListKit.h"
#include "fit/JTPCContour.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCFaceModel.h"
#include "ZTTestFix.h"

namespace {

struct XY {
    ZTFixed x;
    ZTFixed y;
    bool operator==(const XY&) const = default;
};

std::vector<_JTPCCurvePoint> Controls(std::initializer_list<std::pair<double, double>> pts)
{
    std::vector<_JTPCCurvePoint> out;
    int16_t tag = 0;
    for (auto [x, y] : pts) out.push_back({tag++, 0, FixRound(x), FixRound(y)});
    return out;
}

using zt_test::SpanList;

std::vector<XY> RunSpline(const std::vector<_JTPCCurvePoint>& controls, const std::vector<int16_t>& spans,
                    size_t expected)
{
    std::vector<_JTPCCurvePoint> out(expected + 4, _JTPCCurvePoint{0x1234, 0, 0x7EEEEEEE, 0x7EEEEEEE});
    JTPCContourCurve(static_cast<int16_t>(controls.size()), spans.data(), controls.data(), out.data());
    std::vector<XY> got;
    for (size_t i = 0; i < expected; ++i) got.push_back({out[i].x, out[i].y});
    for (size_t i = expected; i < out.size(); ++i) {
        EXPECT_EQ(out[i].x, 0x7EEEEEEE) << "point " << i << " written past the counts";
    }
    for (const _JTPCCurvePoint& p : out) EXPECT_EQ(p.tag, 0x1234) << "tags are not written";
    return got;
}

TEST(SplineCurve, KnownValues)
{
    struct Case {
        const char* name;
        std::vector<_JTPCCurvePoint> controls;
        std::vector<int16_t> spans;
        std::vector<XY> expected;
    };
    const Case cases[] = {
        // Every tangent of the evenly spaced line is (1, 0): the midpoints.
        {"line, one point per span", Controls({{0, 0}, {1, 0}, {2, 0}}), SpanList({1, 1}), {{32768, 0}, {98304, 0}}},
        // Three points at l = 0.25, 0.5, 0.75; ten sweeps leave the tangents
        // at about 1.0005, so the quarter points sit 3 units out.
        {"line, three points in the first span", Controls({{0, 0}, {1, 0}, {2, 0}}), SpanList({3, 1}),
         {{16387, 0}, {32768, 0}, {49149, 0}, {98304, 0}}},
        {"curve with an empty span", Controls({{0, 0}, {10, 6}, {25, 8}, {40, 2}, {52, -9}}), SpanList({1, 2, 0, 3}),
         {{318420, 214893}, {972003, 493514}, {1303782, 537675}, {2833516, -30781}, {3032285, -208377},
          {3222239, -396473}}},
        {"lip in picture pixels", Controls({{170, 230}, {185, 236}, {200, 238}, {215, 236}, {230, 230}}),
         SpanList({3, 3, 3, 3}),
         {{11382907, 15184202}, {11626208, 15290077}, {11872725, 15385858}, {12365026, 15524588},
          {12610037, 15565465}, {12857869, 15589625}, {13356531, 15589625}, {13604363, 15565465},
          {13849374, 15524588}, {14341675, 15385858}, {14588192, 15290077}, {14831493, 15184202}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSpline(c.controls, c.spans, c.expected.size()), c.expected) << c.name;
    }
}

TEST(SplineCurve, SpanListEndsTheCurve)
{
    // Spans past the last control point are not read; fewer spans than the
    // control points allow produce only their own points.
    const auto controls = Controls({{0, 0}, {1, 0}, {2, 0}});
    EXPECT_EQ(RunSpline(controls, SpanList({1, 1, 5, 5}), 2), (std::vector<XY>{{32768, 0}, {98304, 0}}));
    EXPECT_EQ(RunSpline(controls, SpanList({1}), 1), (std::vector<XY>{{32768, 0}}));
    // Fewer than two control points, or more than the scratch holds: nothing.
    RunSpline(Controls({{0, 0}}), SpanList({1}), 0);
    std::vector<_JTPCCurvePoint> many;
    for (int i = 0; i < kJTPCCurveMaxControls + 1; ++i) many.push_back({0, 0, FixRound(i), 0});
    RunSpline(many, SpanList(std::vector<int>(many.size() - 1, 1)), 0);
}

TEST(SplineCurve, EqualControlPointsStayFinite)
{
    // A collapsed span has no length to take a ratio of; the points round it
    // stay on the line instead of becoming undefined (checked under UBSan).
    for (const auto& controls : {Controls({{0, 0}, {0, 0}, {10, 0}, {20, 0}}),
                                 Controls({{0, 0}, {10, 0}, {10, 0}, {20, 0}}),
                                 Controls({{5, 5}, {5, 5}, {5, 5}})}) {
        const std::vector<int16_t> spans = SpanList(std::vector<int>(controls.size() - 1, 2));
        for (const XY& p : RunSpline(controls, spans, 2 * (controls.size() - 1))) {
            EXPECT_GE(p.x, FixRound(-1));
            EXPECT_LE(p.x, FixRound(21));
            EXPECT_GE(p.y, FixRound(-1));
            EXPECT_LE(p.y, FixRound(6));
        }
    }
}

class MidpointCurve : public ::testing::Test {
protected:
    std::vector<XY> Midpoints(const std::vector<_JTPCCurvePoint>& controls)
    {
        std::vector<_JTPCCurvePoint> out(controls.size() + 2, _JTPCCurvePoint{0x1234, 0, 0x7EEEEEEE, 0x7EEEEEEE});
        JTPCCurveMidpoints(m_Area.Initialised(), static_cast<int16_t>(controls.size()), controls.data(), out.data());
        std::vector<XY> got;
        for (size_t i = 0; i + 1 < controls.size(); ++i) got.push_back({out[i].x, out[i].y});
        for (size_t i = controls.size() - 1; i < out.size(); ++i) EXPECT_EQ(out[i].x, 0x7EEEEEEE);
        return got;
    }
    FreshArea m_Area;
};

TEST_F(MidpointCurve, InnerSpansOfAnEvenLineAreExactMidpoints)
{
    // Spacing 40: squared lengths 1,600 >= 1,000, both slopes of every inner
    // span are clamped alike and cancel.
    const auto got = Midpoints(Controls({{0, 0}, {40, 0}, {80, 0}, {120, 0}, {160, 0}}));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], (XY{FixRound(60), 0}));
    EXPECT_EQ(got[2], (XY{FixRound(100), 0}));
    // The ends lean by the clamped slope 524 (0.008) times 1,600:
    // (3 * 0 + 5 * 40 - 1600 * 524/65536) / 8 and (5 * 120 + 3 * 160 + ...) / 8.
    EXPECT_EQ(got[0].x, ZTFixDiv(5 * FixRound(40) - ZTFixMul(FixRound(1600), 524), FixRound(8)));
    EXPECT_EQ(got[3].x, ZTFixDiv(5 * FixRound(120) + 3 * FixRound(160) + ZTFixMul(FixRound(1600), 524), FixRound(8)));
}

TEST_F(MidpointCurve, ShortSpansGivePlainMidpointsAndLeaningEnds)
{
    // Squared lengths 25 and 100, all below 1,000: no slopes.
    const auto got = Midpoints(Controls({{0, 0}, {3, 4}, {9, 12}, {15, 20}}));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (XY{ZTFixDiv(5 * FixRound(3), FixRound(8)), ZTFixDiv(5 * FixRound(4), FixRound(8))}));  // (3 P0 + 5 P1) / 8
    EXPECT_EQ(got[1], (XY{FixRound(6), FixRound(8)}));
    EXPECT_EQ(got[2], (XY{ZTFixDiv(5 * FixRound(9) + 3 * FixRound(15), FixRound(8)), ZTFixDiv(5 * FixRound(12) + 3 * FixRound(20), FixRound(8))}));
}

TEST_F(MidpointCurve, KnownValues)
{
    // Spans of 200 units: their squared lengths wrap in 16.16 products.
    EXPECT_EQ(Midpoints(Controls({{-200, 0}, {0, 30}, {200, 0}, {230, -40}})),
              (std::vector<XY>{{-4915200, 1228800}, {6553600, 983040}, {13844480, -983040}}));
    EXPECT_EQ(Midpoints(Controls({{-100, 0}, {-70, 60}, {0, 90}, {70, 60}, {100, 0}})),
              (std::vector<XY>{{-5619550, 2162850}, {-2293760, 5295100}, {2378910, 5209950}, {5619550, 2162850}}));
}

// Vertex i at a distinct, scattered position, z = i.
void Scatter(_JTPCPoint3* v)
{
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        v[i] = {FixRound(200.0 * std::cos(i * 0.731)), FixRound(200.0 * std::sin(i * 1.377)), i};
    }
}

std::set<int> Range(int first, int last)
{
    std::set<int> s;
    for (int i = first; i <= last; ++i) s.insert(i);
    return s;
}

std::set<int> Join(std::initializer_list<std::set<int>> sets)
{
    std::set<int> s;
    for (const auto& part : sets) s.insert(part.begin(), part.end());
    return s;
}

TEST(ContourPasses, WriteExactlyTheirVertices)
{
    const std::set<int> mouth = {305, 289, 292, 294, 310, 313, 311, 312, 314, 303, 297, 288, 293, 300,
                                 307, 304, 298, 291, 295, 301, 308, 306, 299, 290, 296, 302, 309};
    const std::set<int> brows = {198, 207, 91, 83};
    const std::set<int> eyes = Join({Range(248, 271), brows});
    const std::set<int> lipAndEye = Join({Range(248, 287), brows,
                                          {100, 57, 159, 162, 160, 67, 155, 156, 229, 187, 194, 238, 178, 234,
                                           181, 183, 127, 79, 72, 116, 68, 66, 123, 63}});
    const std::set<int> outline = {81,  197, 82,  235, 243, 196, 210, 209, 242, 245, 241, 218, 240,
                                   228, 95,  93,  131, 134, 130, 103, 129, 115, 128, 132, 244, 239};
    struct Case {
        const char* name;
        void (*pass)(_JTPCWorkingArea*, const JTPCFaceModel&);
        std::set<int> written;
    };
    const Case cases[] = {
        {"mouth contour", JTPCMouthContourCurves, mouth},
        {"inner lips", JTPCInnerLipCurves, Range(272, 287)},
        {"eyes", JTPCEyeCurves, eyes},
        {"eyes, rest pose", JTPCEyeCurves2, eyes},
        {"lips and eyes", JTPCLipAndEyeCurves, lipAndEye},
        {"outline midpoints", JTPCEyeMidpointCurves, outline},
        {"outline ring", JTPCEyeRingCurve, outline},
    };
    for (const Case& c : cases) {
        FreshArea fresh;
        _JTPCWorkingArea* area = fresh.Initialised();
        Scatter(area->arrays.vertices);
        _JTPCPoint3 before[kJTPCFaceVertexCount];
        std::memcpy(before, area->arrays.vertices, sizeof before);
        c.pass(area, JTPCGetBuiltInFaceModel());
        std::set<int> changed;
        for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
            const _JTPCPoint3& now = area->arrays.vertices[i];
            if (now.x != before[i].x || now.y != before[i].y) changed.insert(i);
            EXPECT_EQ(now.z, before[i].z) << c.name << ": depth of vertex " << i;
        }
        EXPECT_EQ(changed, c.written) << c.name;
    }
}

TEST(ContourPasses, MeshBuildCurvesHoldTheTemplate)
{
    // The model generator placed every curve vertex of the template by its
    // own model of these passes, so the build's passes must reproduce the
    // template to the last bit.
    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    FreshArea fresh;
    _JTPCWorkingArea* area = fresh.Initialised();
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        const JTPCModelPoint& p = model.defaultVertices[i];
        area->arrays.vertices[i] = {p.x, p.y, p.z};
    }
    JTPCLipAndEyeCurves(area);
    JTPCMouthContourCurves(area);
    JTPCEyeMidpointCurves(area);
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        const JTPCModelPoint& p = model.defaultVertices[i];
        EXPECT_EQ(area->arrays.vertices[i].x, p.x) << "vertex " << i;
        EXPECT_EQ(area->arrays.vertices[i].y, p.y) << "vertex " << i;
    }
}

TEST(ContourPasses, InnerLipPointsWorkOnTheRecord)
{
    FreshArea fresh;
    _JTPCWorkingArea* area = fresh.Initialised();
    Scatter(area->arrays.vertices);
    _JTPCControlPoint record{};
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        record.points[i] = {area->arrays.vertices[i].x, area->arrays.vertices[i].y};
    }
    const _JTPCControlPoint before = record;
    JTPCInnerLipPoints(area, &record);
    JTPCLipAndEyeCurves(area);
    const std::set<int> lips = Join({Range(272, 287), {100, 57, 159, 162, 160, 67, 155, 156}});
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        const bool moved = std::memcmp(&record.points[i], &before.points[i], sizeof record.points[i]) != 0;
        EXPECT_EQ(moved, lips.count(i) == 1) << "point " << i;
        if (lips.count(i)) {
            // The same curves as the mesh build's inner lips, on the record.
            EXPECT_EQ(record.points[i].x, area->arrays.vertices[i].x) << "point " << i;
            EXPECT_EQ(record.points[i].y, area->arrays.vertices[i].y) << "point " << i;
        }
    }
    EXPECT_EQ(std::memcmp(&record.surround, &before.surround, sizeof record.surround), 0);
    JTPCInnerLipPoints(area, nullptr);  // passed over
}

}  // namespace

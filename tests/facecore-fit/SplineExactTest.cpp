// The contour spline against the exact natural-end spline of the face-model
// tests (double precision, the tangent system solved directly, written from
// the description of the curve independently of the core and of the Python
// reference that mirrors it): on bent control points every produced point
// must lie within what ten Jacobi sweeps in single precision leave, far
// closer than any change of the Hermite basis or of the tangents would.
// Exact values come from reference/contour_clamp_reference.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "../facemodel/FaceModelTestUtil.h"
#include "InitialisedArea.h"
#include "SpanListKit.h"
#include "fit/JTPCContour.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "fit/JTPCFit.h"
#include "ZTImage.h"
#include "ZTTestFix.h"

namespace {

std::vector<_JTPCCurvePoint> Controls(const std::vector<fmtest::P2>& pts)
{
    std::vector<_JTPCCurvePoint> out;
    int16_t tag = 0;
    for (const fmtest::P2& p : pts) out.push_back({tag++, 0, FixRound(p.x), FixRound(p.y)});
    return out;
}

using zt_test::SpanList;

std::vector<_JTPCCurvePoint> RunCurve(const std::vector<_JTPCCurvePoint>& controls, const std::vector<int>& counts)
{
    size_t total = 0;
    for (int k : counts) total += static_cast<size_t>(k);
    std::vector<_JTPCCurvePoint> out(total + 1, _JTPCCurvePoint{0, 0, 0x7EEEEEEE, 0x7EEEEEEE});
    const std::vector<int16_t> spans = SpanList(counts);
    JTPCContourCurve(static_cast<int16_t>(controls.size()), spans.data(), controls.data(), out.data());
    EXPECT_EQ(out[total].x, 0x7EEEEEEE) << "written past the counts";
    out.resize(total);
    return out;
}

// The exact spline's points of the first spans.size() spans, in order.
std::vector<fmtest::P2> Exact(const std::vector<fmtest::P2>& controls, std::vector<int> counts)
{
    counts.resize(controls.size() - 1, 0);
    std::vector<fmtest::P2> flat;
    for (const auto& span : fmtest::SplinePoints(controls, counts)) flat.insert(flat.end(), span.begin(), span.end());
    return flat;
}

TEST(SplineCurveExact, SpanListStoppingEarlyKeepsTheWholeCurvesTangents)
{
    // Three bent controls and a list that ends after span 0: the point of
    // span 0 is the full curve's (tangents from all three points), not that
    // of a two-point curve, which would be the plain midpoint (0.5, 0).
    const std::vector<fmtest::P2> bent = {{0, 0}, {1, 0}, {2, 5}};
    const auto controls = Controls(bent);
    const std::vector<_JTPCCurvePoint> first = RunCurve(controls, {1});
    const std::vector<_JTPCCurvePoint> full = RunCurve(controls, {1, 1});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].x, 34388);  // reference: 0.5247
    EXPECT_EQ(first[0].y, -1976);  // -0.0302
    EXPECT_EQ(first[0].x, full[0].x);
    EXPECT_EQ(first[0].y, full[0].y);
    const fmtest::P2 exact = Exact(bent, {1})[0];
    EXPECT_NEAR(first[0].x / 65536.0, exact.x, 2e-3);
    EXPECT_NEAR(first[0].y / 65536.0, exact.y, 2e-3);

    // The same on a longer curve stopped after two of its four spans.
    const std::vector<fmtest::P2> longer = {{0, 0}, {10, 6}, {25, 8}, {40, 2}, {52, -9}};
    const std::vector<_JTPCCurvePoint> part = RunCurve(Controls(longer), {2, 3});
    const std::vector<_JTPCCurvePoint> whole = RunCurve(Controls(longer), {2, 3, 1, 1});
    for (size_t i = 0; i < part.size(); ++i) {
        EXPECT_EQ(part[i].x, whole[i].x) << "point " << i;
        EXPECT_EQ(part[i].y, whole[i].y) << "point " << i;
    }
}

TEST(SplineCurveExact, BentCurvesFollowTheExactSpline)
{
    struct Case {
        const char* name;
        std::vector<fmtest::P2> controls;
        std::vector<int> counts;
        double tolerance;  // what ten sweeps in single precision leave
    };
    const Case cases[] = {
        {"three bent points", {{0, 0}, {1, 0}, {2, 5}}, {3, 3}, 2e-3},
        {"uneven arc", {{0, 0}, {10, 6}, {25, 8}, {40, 2}, {52, -9}}, {1, 2, 1, 3}, 0.02},
        {"lip in picture pixels", {{170, 230}, {185, 236}, {200, 238}, {215, 236}, {230, 230}}, {3, 3, 3, 3}, 0.02},
        {"eye lid in mesh units", {{-195, 40}, {-180, 52}, {-160, 56}, {-140, 50}, {-128, 40}}, {2, 1, 1, 2}, 0.02},
        {"s-bend", {{0, 0}, {20, 15}, {40, -15}, {60, 0}}, {2, 2, 2}, 0.02},
    };
    for (const Case& c : cases) {
        const std::vector<_JTPCCurvePoint> got = RunCurve(Controls(c.controls), c.counts);
        const std::vector<fmtest::P2> exact = Exact(c.controls, c.counts);
        ASSERT_EQ(got.size(), exact.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x / 65536.0, exact[i].x, c.tolerance) << c.name << ", point " << i;
            EXPECT_NEAR(got[i].y / 65536.0, exact[i].y, c.tolerance) << c.name << ", point " << i;
        }
    }
}

// The mesh build's spline passes on a fitted face, against the same passes
// run with the exact spline on the same vertices.
TEST(SplineCurveExact, PassesOnAFittedFaceFollowTheExactSpline)
{
    _ZTImage picture{};
    ZTImageReset(&picture, ZT_MEMORY_HEAP, false, 96, 96);
    ASSERT_EQ(ZTImageCreate(&picture, 400, 400, ZT_PIXEL_BGRA32), ZT::ZT_OK);
    auto record = std::make_unique<_JTPCControlPoint>();
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(record.get());
    record->type = 0;
    record->points[0] = {FixRound(150), FixRound(150)};
    record->points[1] = {FixRound(250), FixRound(160)};
    record->points[2] = {FixRound(232), FixRound(236)};
    record->points[3] = {FixRound(168), FixRound(230)};
    InitialisedArea area;
    ASSERT_EQ(JTPCDetect(area.Get(), record.get(), &picture), 0);
    ZTImageDestroy(&picture);

    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    const struct {
        const char* name;
        void (*pass)(_JTPCWorkingArea*, const JTPCFaceModel&);
        std::span<const JTPCCurve> curves;
    } passes[] = {
        {"lips and eyes", JTPCLipAndEyeCurves, model.lipAndEyeCurves},
        {"inner lips", JTPCInnerLipCurves, model.innerLipCurves},
        {"eyes", JTPCEyeCurves, model.eyeCurves},
    };
    for (const auto& p : passes) {
        std::vector<fmtest::P2> exact(kJTPCFaceVertexCount);
        for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
            exact[i] = {area->arrays.baseVertices[i].x / 65536.0, area->arrays.baseVertices[i].y / 65536.0};
            area->arrays.vertices[i] = area->arrays.baseVertices[i];
        }
        p.pass(area.Get(), model);
        fmtest::RunCurves(exact, p.curves);
        int outputs = 0;
        for (const JTPCCurve& curve : p.curves) {
            for (const JTPCCurveSpan& span : curve.spans) {
                for (uint16_t v : span.outputs) {
                    ++outputs;
                    EXPECT_NEAR(area->arrays.vertices[v].x / 65536.0, exact[v].x, 0.02) << p.name << ", vertex " << v;
                    EXPECT_NEAR(area->arrays.vertices[v].y / 65536.0, exact[v].y, 0.02) << p.name << ", vertex " << v;
                }
            }
        }
        EXPECT_GT(outputs, 0) << p.name;
    }
}

}  // namespace

/*
 * Recomputes chains of points so that they follow smooth curves through a few control points. The
 * spline passes go through RunSplineCurves, which copies a curve's controls to scratch, has
 * SplineCurve solve the tangents and sample the spans, and then scatters the samples to the
 * vertices the table names. The head outline instead uses the fixed-point JTPCCurveMidpoints, in
 * some passes twice. Results go straight back into the array the controls came from, so the order
 * of curves in a table matters: a later curve sees what an earlier one wrote. The passes share the
 * area's reference block as scratch and change only x and y, not z.
 */
#include "fit/JTPCContour.h"

#include <cassert>
#include <cstdint>
#include <span>

#include "model/JTPCCore.h"
#include "ZTFixed.h"
#include "ZTMath.h"

namespace {

using ZT::internal::JTPCCurveVector;
using FloatMath = ZT::CMath<float>;

// Twelve spans mean at most 13 control points; the local difference arrays in JTPCCurveMidpoints
// have this size.
constexpr int kMidpointMaxSpans = 12;
constexpr ZTFixed kMinSquaredLength = ZTDoubleToFixUp(1000.0);
constexpr ZTFixed kSlopeLimit = 524;  // 0.008
constexpr ZTFixed kTwo = ZTDoubleToFixUp(2.0);
constexpr ZTFixed kEight = ZTDoubleToFixUp(8.0);

// Sums and small multiples of coordinates wrap as 32-bit values, whatever a
// deformation left in the vertices.
constexpr ZTFixed Wrap(int64_t v) noexcept { return static_cast<ZTFixed>(static_cast<uint32_t>(v)); }
constexpr ZTFixed Add(ZTFixed a, ZTFixed b) noexcept { return Wrap(int64_t{a} + b); }
constexpr ZTFixed Sub(ZTFixed a, ZTFixed b) noexcept { return Wrap(int64_t{a} - b); }

// The spline through n control points with one count of points per span,
// for the first `spans` spans: the tangents always come from all n points,
// so a span list that stops early gives its spans the full curve's points.
void SplineCurve(int n, int spans, const int* counts, const _JTPCCurvePoint* controls, _JTPCCurvePoint* output)
{
    if (n < 2 || n > kJTPCCurveMaxControls) return;
    if (spans > n - 1) spans = n - 1;
    JTPCCurveVector p[kJTPCCurveMaxControls];
    JTPCCurveVector d[kJTPCCurveMaxControls];
    JTPCCurveVector s[kJTPCCurveMaxControls];
    float rho[kJTPCCurveMaxControls];
    for (int i = 0; i < n; ++i) {
        p[i] = {static_cast<float>(controls[i].x) / 65536.0f, static_cast<float>(controls[i].y) / 65536.0f};
    }
    ZT::internal::JTPCCurveTangents(n, p, d, rho, s);
    for (int i = 0; i < spans; ++i) {
        const int k = counts[i];
        if (k <= 0) continue;
        // s[i + 1] is expressed in the parameter of the span it starts. Multiplying by rho
        // rescales it to the span it ends, so the direction and speed along the curve match on
        // both sides of the point. With spans of length 2 and 4, rho is 0.5, and a tangent of
        // (8,0) leaving the point arrives as (4,0).
        const JTPCCurveVector t{s[i + 1].x * rho[i + 1], s[i + 1].y * rho[i + 1]};
        ZT::internal::JTPCHermitePoints(p[i], d[i], s[i], t, k, output);
        // The output advances only by what was produced, so a span with a count of 0 leaves no
        // gap.
        output += k;
    }
}

// Runs the spline curves of a table on points (x, y at the start of each
// element, elements of the given type) and writes each produced point to the
// element its span names.
template <typename Point>
void RunSplineCurves(_JTPCWorkingArea* area, std::span<const JTPCCurve> curves, Point* points)
{
    _JTPCReferenceBlock& scratch = area->arrays.refBlock;
    for (const JTPCCurve& curve : curves) {
        int counts[kJTPCCurveMaxControls];
        if (curve.controls.size() < 2 || curve.controls.size() > kJTPCCurveMaxControls) continue;
        // Each pair of neighbouring controls needs exactly one span entry, or counts and controls
        // would no longer line up.
        if (curve.spans.size() + 1 != curve.controls.size()) continue;
        bool fits = true;
        size_t outputs = 0;
        for (size_t i = 0; i < curve.spans.size(); ++i) {
            counts[i] = static_cast<int>(curve.spans[i].outputs.size());
            outputs += curve.spans[i].outputs.size();
            for (uint16_t v : curve.spans[i].outputs) fits = fits && v < kJTPCFaceVertexCount;
        }
        for (uint16_t v : curve.controls) fits = fits && v < kJTPCFaceVertexCount;
        // This must come before any point is read or written: it keeps the indices inside the face
        // mesh and the samples inside curveOutput. A curve that fails is skipped whole and its
        // vertices stay as they were.
        if (!fits || outputs > kJTPCCurveMaxOutputs) continue;
        // The controls are copied before any output is stored, so a vertex that is both control
        // and output cannot disturb its own curve.
        for (size_t i = 0; i < curve.controls.size(); ++i) {
            const uint16_t v = curve.controls[i];
            scratch.curveControl[i] = {static_cast<int16_t>(v), 0, points[v].x, points[v].y};
        }
        const int n = static_cast<int>(curve.controls.size());
        SplineCurve(n, n - 1, counts, scratch.curveControl, scratch.curveOutput);
        const _JTPCCurvePoint* produced = scratch.curveOutput;
        // The samples lie packed in span order, so this walk must visit spans and outputs in the
        // same order in which the counts were taken.
        for (const JTPCCurveSpan& span : curve.spans) {
            for (uint16_t v : span.outputs) {
                points[v].x = produced->x;
                points[v].y = produced->y;
                ++produced;
            }
        }
    }
}

}  // namespace

namespace ZT::internal {

void JTPCCurveTangents(int n, const JTPCCurveVector* p, JTPCCurveVector* d, float* rho, JTPCCurveVector* s)
{
    if (n < 2 || n > kJTPCCurveMaxControls) return;
    float length[kJTPCCurveMaxControls];
    for (int i = 0; i < n - 1; ++i) {
        d[i] = {p[i + 1].x - p[i].x, p[i + 1].y - p[i].y};
        length[i] = FloatMath::Sqrt(d[i].x * d[i].x + d[i].y * d[i].y);
    }
    // A zero-length span would make the ratio (and with it the tangents)
    // infinite or undefined: an even pace keeps the curve finite there.
    rho[0] = 1.0f;
    for (int j = 1; j < n - 1; ++j) {
        rho[j] = (length[j - 1] != 0.0f && length[j] != 0.0f) ? length[j - 1] / length[j] : 1.0f;
    }
    rho[n - 1] = 1.0f;

    float lower[kJTPCCurveMaxControls];
    float diag[kJTPCCurveMaxControls];
    float upper[kJTPCCurveMaxControls];
    JTPCCurveVector rhs[kJTPCCurveMaxControls];
    // The two end rows state that the curve has no curvature at its first and last point: 2 s0 +
    // rho1 s1 = 3 d0, and its mirror image in the last row.
    lower[0] = 0.0f;
    diag[0] = 2.0f;
    upper[0] = rho[1];
    rhs[0] = {3.0f * d[0].x, 3.0f * d[0].y};
    // An inner row makes the second derivative agree across point j, with r converting between the
    // two span lengths. For x positions 0, 2, 6, d is 2 and 4 and r is 0.5, so the middle row
    // reads 1, 1.5, 0.25 with right side 9. Tangents 2, 4, 4 solve all three rows: a straight line
    // at constant speed.
    for (int j = 1; j < n - 1; ++j) {
        const float r = rho[j];
        const float r2 = r * r;
        lower[j] = 1.0f;
        diag[j] = (2.0f * r) * (1.0f + r);
        upper[j] = rho[j + 1] * r2;
        rhs[j] = {3.0f * (r2 * d[j].x + d[j - 1].x), 3.0f * (r2 * d[j].y + d[j - 1].y)};
    }
    lower[n - 1] = 1.0f;
    diag[n - 1] = 2.0f;
    upper[n - 1] = 0.0f;
    rhs[n - 1] = {3.0f * d[n - 2].x, 3.0f * d[n - 2].y};
    JTPCSolveCurveTangents(n, lower, diag, upper, rhs, s);
}

void JTPCSolveCurveTangents(int n, const float* lower, const float* diag, const float* upper,
                            const JTPCCurveVector* rhs, JTPCCurveVector* x)
{
    if (n < 1 || n > kJTPCCurveMaxControls) return;
    JTPCCurveVector next[kJTPCCurveMaxControls];
    for (int j = 0; j < n; ++j) x[j] = {rhs[j].x / diag[j], rhs[j].y / diag[j]};
    // The sweep count is part of the result: more sweeps or an exact solver would shift the
    // sampled points slightly. For two points the start is 1.5 d against the exact d, and the
    // error halves with each sweep, leaving about 0.0005 d after ten.
    for (int sweep = 0; sweep < 10; ++sweep) {
        for (int j = 0; j < n; ++j) {
            float vx = rhs[j].x;
            float vy = rhs[j].y;
            if (j > 0) {
                vx -= lower[j] * x[j - 1].x;
                vy -= lower[j] * x[j - 1].y;
            }
            if (j < n - 1) {
                vx -= upper[j] * x[j + 1].x;
                vy -= upper[j] * x[j + 1].y;
            }
            // New values go to next, not x, because a Jacobi row must see only the values of the
            // previous sweep.
            next[j] = {vx / diag[j], vy / diag[j]};
        }
        for (int j = 0; j < n; ++j) x[j] = next[j];
    }
}

void JTPCHermitePoints(JTPCCurveVector p, JTPCCurveVector d, JTPCCurveVector s, JTPCCurveVector t, int k,
                       _JTPCCurvePoint* out)
{
    // m runs from 1 to k, so neither end of the span is produced. With k = 1, l is 0.5 and the
    // weights are 0.5, 0.125 and -0.125, which gives p + d/2 + (s - t)/8.
    for (int m = 1; m <= k; ++m) {
        const float l = static_cast<float>(m) / static_cast<float>(k + 1);
        const float lm1 = l - 1.0f;
        const float h01 = ((3.0f - 2.0f * l) * l) * l;
        const float h10 = (l * lm1) * lm1;
        const float h11 = (l * l) * lm1;
        const float x = ((p.x + d.x * h01) + s.x * h10) + t.x * h11;
        const float y = ((p.y + d.y * h01) + s.y * h10) + t.y * h11;
        out[m - 1].x = ZTDoubleToFix(x);
        out[m - 1].y = ZTDoubleToFix(y);
    }
}

}  // namespace ZT::internal

void JTPCContourCurve(int16_t n, const int16_t* spanList, const _JTPCCurvePoint* controls, _JTPCCurvePoint* output)
{
    if (n < 2 || n > kJTPCCurveMaxControls || !spanList || !controls || !output) return;
    int counts[kJTPCCurveMaxControls] = {};
    int spans = 0;
    // The entries after a count are stepped over unread; only their number matters. The list 2, a,
    // b, 1, c, -1 yields counts 2 and 1. A negative count other than -1 is taken as 0, and reading
    // stops once n - 1 spans are filled.
    for (const int16_t* w = spanList; *w != -1 && spans < n - 1; ++spans) {
        const int k = *w < 0 ? 0 : *w;
        counts[spans] = k;
        w += 1 + k;
    }
    SplineCurve(n, spans, counts, controls, output);
}

void JTPCCurveMidpoints(_JTPCWorkingArea* area, int16_t n, const _JTPCCurvePoint* controls, _JTPCCurvePoint* output)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    if (n < 2 || n > kMidpointMaxSpans + 1) return;
    _JTPCReferenceBlock& scratch = area->arrays.refBlock;
    ZTFixed* q = scratch.curveSpanLength;
    ZTFixed* sx = scratch.curveSlopeX;
    ZTFixed* sy = scratch.curveSlopeY;
    const int spans = n - 1;
    ZTFixed dx[kMidpointMaxSpans];
    ZTFixed dy[kMidpointMaxSpans];
    for (int i = 0; i < spans; ++i) {
        dx[i] = Sub(controls[i + 1].x, controls[i].x);
        dy[i] = Sub(controls[i + 1].y, controls[i].y);
        q[i] = Add(ZTFixMul(dx[i], dx[i]), ZTFixMul(dy[i], dy[i]));
    }
    // Slopes of the end points are never computed; they count as 0.
    auto slope = [&](const ZTFixed* delta, int j) {
        const ZTFixed a = ZTFixDiv(delta[j - 1], q[j - 1]);
        const ZTFixed b = ZTFixDiv(delta[j], q[j]);
        // Each quotient is capped only from above before averaging; the lower bound comes from the
        // clamp on the mean. On a straight run with spans of 160 the slope is 160 / 25600 =
        // 0.00625 and passes; with spans of 100 it would be 0.01 and is cut to about 0.008.
        const ZTFixed mean = ZTFixDiv(Add(a < ZTFIX_ONE ? a : ZTFIX_ONE, b < ZTFIX_ONE ? b : ZTFIX_ONE), kTwo);
        return mean > kSlopeLimit ? kSlopeLimit : (mean < -kSlopeLimit ? -kSlopeLimit : mean);
    };
    // The scratch still holds the slopes of an earlier curve, and the loop below skips points next
    // to short spans, so the slopes are zeroed first.
    for (int j = 0; j < n && j < kMidpointMaxSpans; ++j) sx[j] = sy[j] = 0;
    for (int j = 1; j < n - 1; ++j) {
        // This keeps the divisions in slope away from zero and very short spans, those under about
        // 31.6 long. A squared length that wrapped to a negative value is skipped as well.
        if (q[j - 1] < kMinSquaredLength || q[j] < kMinSquaredLength) continue;
        sx[j] = slope(dx, j);
        sy[j] = slope(dy, j);
    }
    auto slopeAt = [&](const ZTFixed* s, int j) { return (j >= 1 && j < n - 1) ? s[j] : 0; };
    auto point = [&](ZTFixed a, ZTFixed b, int i, const ZTFixed* s) {
        int64_t v;
        // Testing i == 0 first means a single span uses the first-span form. With zero slopes, a =
        // 0 and b = 80 give 50 in the first span, 40 in a middle one and 30 in the last.
        if (i == 0) {
            v = 3 * int64_t{a} + 5 * int64_t{b} - ZTFixMul(q[0], slopeAt(s, 1));
        } else if (i == spans - 1) {
            v = 5 * int64_t{a} + 3 * int64_t{b} + ZTFixMul(q[i], slopeAt(s, i));
        } else {
            v = 4 * int64_t{a} + 4 * int64_t{b} + ZTFixMul(q[i], slopeAt(s, i)) - ZTFixMul(q[i + 1], slopeAt(s, i + 1));
        }
        return ZTFixDiv(Wrap(v), kEight);
    };
    for (int i = 0; i < spans; ++i) {
        output[i].x = point(controls[i].x, controls[i + 1].x, i, sx);
        output[i].y = point(controls[i].y, controls[i + 1].y, i, sy);
    }
}

void JTPCMouthContourCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    _JTPCPoint3* v = area->arrays.vertices;
    // The midpoints are stored before the curves run, so a curve that lists one as a control reads
    // its new position.
    for (const JTPCMidpointOfPair& m : model.mouthContourMidpoints) {
        if (m.target >= kJTPCFaceVertexCount || m.a >= kJTPCFaceVertexCount || m.b >= kJTPCFaceVertexCount) continue;
        v[m.target].x = ZTFixDiv(Add(v[m.a].x, v[m.b].x), kTwo);
        v[m.target].y = ZTFixDiv(Add(v[m.a].y, v[m.b].y), kTwo);
    }
    RunSplineCurves(area, model.mouthContourCurves, v);
}

void JTPCInnerLipCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    RunSplineCurves(area, model.innerLipCurves, area->arrays.vertices);
}

void JTPCEyeCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    RunSplineCurves(area, model.eyeCurves, area->arrays.vertices);
}

void JTPCEyeCurves2(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    RunSplineCurves(area, model.eyeCurves, area->arrays.vertices);
}

void JTPCLipAndEyeCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    RunSplineCurves(area, model.lipAndEyeCurves, area->arrays.vertices);
}

void JTPCEyeRingCurve(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    RunSplineCurves(area, model.eyeRingCurve, area->arrays.vertices);
}

void JTPCInnerLipPoints(_JTPCWorkingArea* area, _JTPCControlPoint* points, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    if (!points) return;
    // The first two curves of the build's lip and eye curves are the inner lips.
    const std::span<const JTPCCurve> lips = model.lipAndEyeCurves.first(
        model.lipAndEyeCurves.size() < 2 ? model.lipAndEyeCurves.size() : 2);
    // Here the record's points are both source and destination; the area only lends its scratch,
    // and its vertices stay untouched.
    RunSplineCurves(area, lips, points->points);
}

void JTPCEyeMidpointCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    _JTPCPoint3* v = area->arrays.vertices;
    _JTPCReferenceBlock& scratch = area->arrays.refBlock;
    _JTPCCurvePoint* controls = scratch.curveControl;
    _JTPCCurvePoint* produced = scratch.curveOutput;
    for (const JTPCMidpointPass& pass : model.outlineMidpointPasses) {
        const size_t n = pass.controls.size();
        if (n < 2 || n > kMidpointMaxSpans + 1) continue;
        bool fits = true;
        for (uint16_t c : pass.controls) fits = fits && c < kJTPCFaceVertexCount;
        // Only the upper bound is checked, because a negative output is allowed and means that the
        // point is discarded.
        for (int16_t o : pass.outputs) fits = fits && o < kJTPCFaceVertexCount;
        if (!fits) continue;
        for (size_t i = 0; i < n; ++i) {
            controls[i] = {static_cast<int16_t>(pass.controls[i]), 0, v[pass.controls[i]].x, v[pass.controls[i]].y};
        }
        JTPCCurveMidpoints(area, static_cast<int16_t>(n), controls, produced);
        size_t count = n - 1;
        if (pass.secondRun != 0) {
            // The control points from the second on, each followed by the
            // midpoint of the span it starts: C1, M1, C2, M2, ...
            _JTPCCurvePoint second[2 * kJTPCCurveMaxControls];
            // The first control and the first span's midpoint are left out, and the last control
            // has no midpoint after it, which makes 2n - 3 points. Four controls give C1, M1, C2,
            // M2, C3; the largest n, 13, gives 23, which fits in second.
            size_t m = 0;
            for (size_t i = 1; i < n; ++i) {
                second[m++] = controls[i];
                if (i < n - 1) second[m++] = produced[i];
            }
            const size_t run = pass.secondRun < m ? pass.secondRun : m;
            // The interleaved list can be longer than the midpoint curve accepts. Such a pass
            // writes nothing, not even the points of its first run.
            if (run < 2 || run > kMidpointMaxSpans + 1) continue;
            // The controls may be overwritten only now, since second was built from them and from
            // the first run's output.
            for (size_t i = 0; i < run; ++i) controls[i] = second[i];
            JTPCCurveMidpoints(area, static_cast<int16_t>(run), controls, produced);
            count = run - 1;
        }
        for (size_t k = 0; k < count && k < pass.outputs.size(); ++k) {
            const int16_t target = pass.outputs[k];
            // k still advances here, so the remaining outputs keep their own span's point.
            if (target < 0) continue;
            v[target].x = produced[k].x;
            v[target].y = produced[k].y;
        }
    }
}

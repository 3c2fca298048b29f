// Contour curves: the chains of vertices along the mouth, the inner lips, the
// eye outlines and the head outline are kept on smooth curves through the few
// vertices that fitting places and the deformations move.
//
// Two curves do the work. The spline curve fits a cubic spline with natural
// ends through a list of control points, in single precision, and samples
// each span at evenly spaced parameters. The midpoint curve works in 16.16
// and gives one point per span, the span's curve midpoint. The passes read
// their control points from the face mesh (or a control-point record), run a
// curve and write the points it produces to the vertices the model's curve
// tables name; they keep their lists in the area's reference block.
//
// Every pass assumes a laid-out area and writes only that area (and the
// record it is given): the area's thread. A curve of the model larger than
// the scratch, or an index outside the face mesh, is passed over.
//
// Reads and writes, in the area: each pass reads arrays.vertices (the
// record's points for JTPCInnerLipPoints), writes the output vertices (the
// record's points) and uses the curve scratch of the reference block
// (refBlock.curveControl and curveOutput, and for the midpoint curve
// curveSpanLength, curveSlopeX and curveSlopeY). Nothing else.
#pragma once

#include <cstdint>

#include "model/JTPCControlPoint.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"

// Largest number of control points one curve takes, and of points one curve
// gives (the reference block's scratch).
inline constexpr int kJTPCCurveMaxControls = 16;
inline constexpr int kJTPCCurveMaxOutputs = 32;

// The spline curve through n control points (their x and y as 16.16). The
// span list holds, for each span i (control point i to i + 1) in order, a
// count k and k entries, and ends with -1; span i gives k points at the
// parameters m / (k + 1), m = 1 to k, into the x and y of consecutive output
// points (their tags are not written). The tangents are solved by ten Jacobi
// sweeps of the natural-end system, so the curve is that of the sweeps, not
// the exact spline, always from all n control points: a list that stops
// before the last span gives its spans the points of the full curve. Spans
// past the last control point end the list; output
// must hold as many points as the counts add up to. Two equal consecutive
// control points leave the spans next to them at an even pace instead of
// dividing by their zero length. n below 2, or above kJTPCCurveMaxControls,
// gives nothing.
void JTPCContourCurve(int16_t n, const int16_t* spanList, const _JTPCCurvePoint* controls, _JTPCCurvePoint* output);

// The midpoint curve through n control points, in 16.16: writes the n - 1
// span points. Inner control points whose spans both have a squared length
// of at least 1,000.0 get slopes (the mean of the two spans' d / length^2,
// each capped at 1.0 from above, then clamped to +-0.008); the span point is
// (4 P_i + 4 P_i+1 + Q_i s_i - Q_i+1 s_i+1) / 8, and the first and last spans
// lean towards their inner neighbour: (3 P_0 + 5 P_1 - Q_0 s_1) / 8 and
// (5 P_i + 3 P_i+1 + Q_i s_i) / 8. Squared lengths wrap as 16.16 products do.
// The squared lengths and slopes are kept in the area's reference block.
// n below 2, or above 13, gives nothing.
void JTPCCurveMidpoints(_JTPCWorkingArea* area, int16_t n, const _JTPCCurvePoint* controls, _JTPCCurvePoint* output);

// The mouth contour: vertices 305, 289, 292, 294 and 310 become the midpoints
// of their vertex pairs, then the four mouth curves of the model. Run by each
// mesh build and after every expression channel.
void JTPCMouthContourCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The two nine-point inner-lip curves, one point per span (vertices 272 to
// 287). Run after every expression channel, after the mouth contour.
void JTPCInnerLipCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The eye outlines (vertices 248 to 271) and the brow middles (198, 207, 91,
// 83) from nine- and three-point lists. Run by the morph drivers every frame;
// JTPCEyeCurves2 is the same pass for the rest pose.
void JTPCEyeCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());
void JTPCEyeCurves2(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The inner lips and the eye outlines from five-point lists, and the brow
// middles: every chain vertex from the few that fitting places. Run by each
// mesh build.
void JTPCLipAndEyeCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The head outline between the forehead, face-side, jaw and chin vertices,
// by the midpoint curve: two single runs and three double runs (span
// midpoints interleaved with the control points, then run again). Run by
// each mesh build.
void JTPCEyeMidpointCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The closed outline ring through the forehead, sides, jaw and chin by the
// spline curve. No routine of the system runs it.
void JTPCEyeRingCurve(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The inner-lip curves of JTPCLipAndEyeCurves on the record's points (16.16
// pixels): points 272 to 287 and the inner-lip points between them. Run when
// fitting completes a record. A null record is passed over.
void JTPCInnerLipPoints(_JTPCWorkingArea* area, _JTPCControlPoint* points,
                        const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

namespace ZT::internal {

// A float point of the spline curve.
struct JTPCCurveVector {
    float x;
    float y;
};

// The tangents of the spline through n points p (2 to kJTPCCurveMaxControls):
// d[i] = p[i + 1] - p[i] for the n - 1 spans, rho[j] = |d[j - 1]| / |d[j]|
// for the inner points (1.0 where either length is 0) and rho[n - 1] = 1,
// and the start tangents s[0 .. n - 1] from JTPCSolveCurveTangents.
void JTPCCurveTangents(int n, const JTPCCurveVector* p, JTPCCurveVector* d, float* rho, JTPCCurveVector* s);

// Solves the tridiagonal system (lower, diag, upper) x = rhs of n rows by ten
// Jacobi sweeps from x = rhs / diag; row 0 has no lower and row n - 1 no
// upper neighbour. All in single precision.
void JTPCSolveCurveTangents(int n, const float* lower, const float* diag, const float* upper,
                            const JTPCCurveVector* rhs, JTPCCurveVector* x);

// The k points of one span from p with difference d, start tangent s and end
// tangent t, at l = m / (k + 1), as 16.16 into out[0 .. k - 1].
void JTPCHermitePoints(JTPCCurveVector p, JTPCCurveVector d, JTPCCurveVector s, JTPCCurveVector t, int k,
                       _JTPCCurvePoint* out);

}  // namespace ZT::internal

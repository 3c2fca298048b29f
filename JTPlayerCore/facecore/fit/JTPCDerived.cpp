#include "fit/JTPCDerived.h"

#include <cassert>
#include <cmath>
#include <cstdint>

#include "model/JTPCCore.h"
#include "morph/JTPCHeadRotation.h"
#include "model/JTPCMeshSpace.h"
#include "model/generated/JTPCLandmarks.h"
#include "morph/JTPCTransform.h"
#include "ZTFixed.h"

using ZT::internal::MeshXFromPixel;
using ZT::internal::MeshYFromPixel;
using ZT::internal::PixelXFromMesh;
using ZT::internal::PixelYFromMesh;
using ZT::internal::WrapAddFix;
using ZT::internal::WrapSubFix;

namespace {

constexpr ZTFixed kTwo = ZTDoubleToFixUp(2.0);
constexpr ZTFixed kHalf = ZTFIX_HALF;
constexpr ZTFixed kOne = ZTFIX_ONE;
constexpr ZTFixed kMeshHalf = ZT::internal::kMeshHalf;
constexpr ZTFixed kMeshSpan = ZT::internal::kMeshSpan;
constexpr ZTFixed kBy256 = ZTDoubleToFixUp(256.0);
constexpr ZTFixed kBy255 = ZTDoubleToFixUp(255.0);

// Vertices the derived sets are measured on.
using JTPCLandmarks::kChin;
using JTPCLandmarks::kFaceLeft;
using JTPCLandmarks::kFaceRight;
using JTPCLandmarks::kHeadTop;
using JTPCLandmarks::kLowerLip;
using JTPCLandmarks::kMouthLeft;
using JTPCLandmarks::kMouthRight;
using JTPCLandmarks::kUpperLip;
// The lash strips hang from the middles of the upper lids: lashB from eye
// A's, lashA from eye B's.
constexpr int kLidA = JTPCLandmarks::kEyeAUpper;
constexpr int kLidB = JTPCLandmarks::kEyeBUpper;

// The surround points the construction builds, and those the record gives
// when it is used.
constexpr int kFirstConstructed = 14;
constexpr int kFirstConstructedFromRecord = 23;
constexpr int kRecordSurroundCount = 23;

// Frame points 4 to 7: the corners of the mesh square.
constexpr int kFrameCornerStart = 4;
constexpr int kFrameChainStart = 8;
constexpr int kFrameChainLength = 7;
constexpr _JTPCPoint3 kFrameCorners[4] = {
    {-kMeshHalf, kMeshHalf, 0}, {kMeshHalf, kMeshHalf, 0}, {kMeshHalf, -kMeshHalf, 0}, {-kMeshHalf, -kMeshHalf, 0}};

// Points of an eyeball: 0 and 27 its corners, 13 and 14 the middle of its
// lower and upper edge.
constexpr int kEyeCornerIn = 0, kEyeCornerOut = 27, kEyeLower = 13, kEyeUpper = 14;

// Header values: where low1 of each header group goes (low2 after it, high1
// and high2 two and one before it), and the divisor of each group.
constexpr int kHeaderValueOfGroup[6] = {4, 10, 28, 34, 16, 22};
constexpr int kHeaderGroupsBy256 = 4;
// The teeth group of the header: low1 and low2 shift, high1 and high2 scale.
constexpr int kTeethGroup = 6;
// The eyeball groups and the groups a first fitting resets.
constexpr int kEyeballGroups = 2;
constexpr int kFirstResetGroup = 2, kLastResetGroup = 5;
constexpr uint16_t kUnsetHigh = 255;

// Eyeball texture: a centre offset of 0 is the middle of the texture; a size
// of 1.0 spans 0.15 of it.
constexpr ZTFixed kEyeballSpan = ZTDoubleToFix(0.15);

// Teeth: the side turn and its x stretch, per radian of sideRotationY.
constexpr double kTeethSideTurn = 1.4;
constexpr double kTeethSideStretch = 1.2;
// Points of a teeth strip: 2k the top and 2k + 1 the bottom of column k.
constexpr int kTeethFirstTop = 0, kTeethMiddleTop = 8, kTeethMiddleBottom = 9;

// A pinned lash point stands this far before its face vertex.
constexpr ZTFixed kLashLift = ZTDoubleToFixUp(30.0);
constexpr int kLashAnchorPoint = 1;

ZTFixed Half(ZTFixed v) noexcept { return ZTFixDiv(v, kTwo); }

ZTFixed HalfWidth(const _JTPCWorkingArea* area) noexcept
{
    const _JTPCPoint3* v = area->arrays.vertices;
    return Half(WrapSubFix(v[kFaceRight].x, v[kFaceLeft].x));
}

_JTPCTexCoord CoordOf(const _JTPCPoint3& p) noexcept
{
    return {ZTFixDiv(WrapAddFix(p.x, kMeshHalf), kMeshSpan),
            WrapSubFix(kOne, ZTFixDiv(WrapAddFix(p.y, kMeshHalf), kMeshSpan))};
}

ZTFixed Fraction(uint16_t value, ZTFixed divisor) noexcept { return ZTFixDiv(ZTIntToFix(value), divisor); }

// The face's scale and offset as fitting left them in fitMeasures, applied
// to a part placed from the model.
void PlaceWithFace(_JTPCWorkingArea* area, int id) noexcept
{
    const ZTFixed* m = area->fitMeasures;
    JTPCScalePointPart(area, id, m[kJTPCFitFaceScaleX], m[kJTPCFitFaceScaleY], m[kJTPCFitFaceCentreX],
                       m[kJTPCFitFaceCentreY]);
    JTPCMovePointPart(area, id, m[kJTPCFitFaceOffsetX], WrapSubFix(0, m[kJTPCFitFaceOffsetY]));
}

_JTPCPoint2 PixelOf(const _JTPCWorkingArea* area, const _JTPCPoint3& p) noexcept
{
    return {PixelXFromMesh(p.x, area->faceWidth), PixelYFromMesh(p.y, area->faceHeight)};
}

// The header of a record fitted for the first time: both eyeball sizes set,
// the third layers, the lash and the unused group unset.
void NormaliseHeader(_JTPCControlPoint* points) noexcept
{
    for (int g = 0; g < kEyeballGroups; ++g) {
        uint16_t* group = points->header[g];
        if (group[2] == 0 || group[3] == 0) group[2] = group[3] = kUnsetHigh;
    }
    for (int g = kFirstResetGroup; g <= kLastResetGroup; ++g) {
        uint16_t* group = points->header[g];
        group[0] = group[1] = 0;
        group[2] = group[3] = kUnsetHigh;
    }
}

// Sets the strip's points from the model's rest points, with depth
// depthScale x half width x the model's depth factor.
void SetStrip(_JTPCPoint3* strip, std::span<const JTPCModelPoint> rest, ZTFixed halfWidth, ZTFixed depthScale) noexcept
{
    for (int i = 0; i < static_cast<int>(rest.size()); ++i) {
        strip[i] = {rest[i].x, rest[i].y, ZTFixMul(ZTFixMul(halfWidth, rest[i].z), depthScale)};
    }
}

void SetStripDepths(_JTPCPoint3* strip, std::span<const JTPCModelPoint> rest, ZTFixed halfWidth,
                    ZTFixed depthScale) noexcept
{
    for (int i = 0; i < static_cast<int>(rest.size()); ++i) {
        strip[i].z = ZTFixMul(ZTFixMul(halfWidth, rest[i].z), depthScale);
    }
}

// One lash strip onto its eye: the pins pull each pinned point onto its face
// vertex and carry the outer point along; the displacements are kept.
void PinLashes(_JTPCWorkingArea* area, _JTPCPoint3* strip, std::span<const JTPCLashPin> pins,
               ZTFixed* displacement) noexcept
{
    const _JTPCPoint3* v = area->arrays.vertices;
    for (int k = 0; k < static_cast<int>(pins.size()); ++k) {
        const JTPCLashPin& pin = pins[k];
        _JTPCPoint3& m = strip[pin.pinned];
        _JTPCPoint3& o = strip[pin.outer];
        const ZTFixed dx = WrapSubFix(v[pin.vertex].x, m.x);
        const ZTFixed dy = WrapSubFix(v[pin.vertex].y, m.y);
        o.x = WrapAddFix(o.x, dx);
        o.y = WrapAddFix(o.y, dy);
        m.x = v[pin.vertex].x;
        m.y = v[pin.vertex].y;
        displacement[3 * k] = dx;
        displacement[3 * k + 1] = dy;
    }
    for (int k = 0; k < static_cast<int>(pins.size()); ++k) {
        const JTPCLashPin& pin = pins[k];
        _JTPCPoint3& m = strip[pin.pinned];
        _JTPCPoint3& o = strip[pin.outer];
        const ZTFixed depth = WrapAddFix(v[pin.vertex].z, kLashLift);
        const ZTFixed dz = WrapSubFix(depth, m.z);
        m.z = depth;
        o.z = WrapAddFix(o.z, dz);
        displacement[3 * k + 2] = dz;
    }
}

// Construction in double precision: mesh units as real numbers.
struct Real2 {
    double x;
    double y;
};

Real2 RealOf(const _JTPCPoint3& p) noexcept
{
    return {static_cast<double>(p.x) / 65536.0, static_cast<double>(p.y) / 65536.0};
}

Real2 Towards(Real2 from, Real2 to, double r) noexcept
{
    return {from.x + r * (to.x - from.x), from.y + r * (to.y - from.y)};
}

bool Usable(Real2 fp, Real2 q, Real2 fq) noexcept
{
    return fp.x != 0.0 && fp.y != 0.0 && fq.x != 0.0 && fq.y != 0.0 && fp.x != q.x && fp.x != fq.x;
}

// Where the line through p and fp crosses the line through q and fq; the
// midpoint of the two feet when the lines run parallel.
Real2 Crossing(Real2 p, Real2 fp, Real2 q, Real2 fq) noexcept
{
    const double d1x = fp.x - p.x, d1y = fp.y - p.y;
    const double d2x = fq.x - q.x, d2y = fq.y - q.y;
    const double det = d1x * d2y - d1y * d2x;
    const double scale = std::hypot(d1x, d1y) * std::hypot(d2x, d2y);
    if (!(std::fabs(det) > 1e-12 * scale)) return {(fp.x + fq.x) / 2.0, (fp.y + fq.y) / 2.0};
    const double t = ((q.x - p.x) * d2y - (q.y - p.y) * d2x) / det;
    return {p.x + t * d1x, p.y + t * d1y};
}

}  // namespace

namespace ZT::internal {

int JTPCLineAngle(ZTFixed x1, ZTFixed y1, ZTFixed x2, ZTFixed y2) noexcept
{
    constexpr double kStepsPerRadian = 40.74367;  // 128 / pi
    if (x1 == x2) return y2 < y1 ? -64 : 64;
    const ZTFixed slope = ZTFixDiv(WrapSubFix(y2, y1), WrapSubFix(x2, x1));
    const int e = static_cast<int>(std::atan(static_cast<double>(slope) / 65536.0) * kStepsPerRadian);
    if (x2 > x1) return e;
    if (y2 < y1) return e - 128;
    return e + 128;
}

void JTPCRollPoint(ZTFixed& x, ZTFixed& y, ZTFixed cx, ZTFixed cy, int angle) noexcept
{
    JTPCTurnPoint(x, y, cx, cy, JTPCTurnOf(angle));
}

bool JTPCConstructPoint(_JTPCPoint3* points, const JTPCConstructionRow& row) noexcept
{
    const int16_t ia = row.anchors[0], ib = row.anchors[1], ic = row.anchors[2];
    if (ia < 0 || ib < 0 || ic < 0) return false;
    const Real2 a = RealOf(points[ia]);
    const Real2 b = RealOf(points[ib]);
    const Real2 c = RealOf(points[ic]);
    const double r1 = row.ratios[0], r2 = row.ratios[2], r3 = row.ratios[4];
    const Real2 p3 = Towards(a, b, r3);
    const Real2 p2 = Towards(a, c, r2);
    const Real2 p1 = Towards(b, c, r1);
    Real2 at;
    if (Usable(p1, b, p2)) {
        at = Crossing(a, p1, b, p2);
    } else if (Usable(p2, c, p3)) {
        at = Crossing(b, p2, c, p3);
    } else if (Usable(p1, c, p3)) {
        at = Crossing(a, p1, c, p3);
    } else {
        at = Crossing(a, p1, b, p2);
    }
    _JTPCPoint3& target = points[row.target];
    target.x = ZTDoubleToFix(at.x);
    target.y = ZTDoubleToFix(at.y);
    return true;
}

}  // namespace ZT::internal

void JTPCCalcTexCoords(_JTPCWorkingArea* area)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCAreaArrays& a = area->arrays;
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) a.texCoords[i] = CoordOf(a.vertices[i]);
    for (int i = 0; i < kJTPCSurroundPointCount; ++i) a.surroundCoords[i] = CoordOf(a.surroundPoints[i]);
}

void JTPCPinSurround(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCAreaArrays& a = area->arrays;
    for (const JTPCSurroundPin& pin : model.surroundPins) a.surroundPoints[pin.point] = a.vertices[pin.vertex];
}

void JTPCFitSurround(_JTPCWorkingArea* area, _JTPCControlPoint* points, bool useRecord, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCPoint3* s = area->arrays.surroundPoints;
    const std::span<const JTPCModelPoint> rest = model.defaultSurround;
    const ZTFixed halfWidth = HalfWidth(area);
    const int w = area->faceWidth;
    const int h = area->faceHeight;
    if (points->surroundSet != 0) {
        for (int i = 0; i < kRecordSurroundCount; ++i) {
            const _JTPCPoint3& t = points->surround[i];
            s[i] = {MeshXFromPixel(t.x, w), MeshYFromPixel(t.y, h), ZTFixMul(halfWidth, rest[i].z)};
        }
    } else {
        for (int i = 0; i < kJTPCSurroundPointCount; ++i) {
            s[i] = {rest[i].x, rest[i].y, ZTFixMul(halfWidth, rest[i].z)};
        }
        PlaceWithFace(area, JTPC_PART_SURROUND);
        points->surroundSet = 1;
        NormaliseHeader(points);
        useRecord = false;
    }

    JTPCPinSurround(area, model);
    const int first = useRecord ? kFirstConstructedFromRecord : kFirstConstructed;
    for (int v = first; v < kJTPCSurroundPointCount; ++v) {
        const JTPCConstructionRow& row = model.surroundConstruction[v - kFirstConstructed];
        if (row.target != v) continue;
        if (ZT::internal::JTPCConstructPoint(s, row)) s[v].z = ZTFixMul(halfWidth, rest[v].z);
    }
    JTPCPinSurround(area, model);

    points->extraPointA = PixelOf(area, s[JTPCLandmarks::kShoulderA]);
    points->extraPointB = PixelOf(area, s[JTPCLandmarks::kShoulderB]);
    for (int i = 0; i < kJTPCSurroundPointCount; ++i) {
        const _JTPCPoint2 p = PixelOf(area, s[i]);
        points->surround[i] = {p.x, p.y, s[i].z};
    }
}

void JTPCSurroundFromRecord(_JTPCWorkingArea* area, const _JTPCControlPoint* points)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCPoint3* s = area->arrays.surroundPoints;
    for (int i = 0; i < kJTPCSurroundPointCount; ++i) {
        const _JTPCPoint3& t = points->surround[i];
        s[i] = {MeshXFromPixel(t.x, area->faceWidth), MeshYFromPixel(t.y, area->faceHeight), t.z};
    }
}

void JTPCBuildFrameMesh(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCAreaArrays& a = area->arrays;
    const std::span<const uint16_t> candidates = model.frameCandidates;
    const int count = static_cast<int>(candidates.size());
    int top = 0;
    for (int k = 1; k < count; ++k) {
        if (a.surroundPoints[candidates[k]].y > a.surroundPoints[candidates[top]].y) top = k;
    }
    for (int d = 0; d < count; ++d) {
        const int k = (top + d) % count;
        a.framePoints[d] = a.surroundPoints[candidates[k]];
        for (int j = 0; j < kFrameChainLength; ++j) {
            a.framePoints[kFrameChainStart + kFrameChainLength * d + j] = a.surroundPoints[model.frameChains[k][j]];
        }
    }
    for (int c = 0; c < 4; ++c) a.framePoints[kFrameCornerStart + c] = kFrameCorners[c];
    for (int i = 0; i < kJTPCFramePointCount; ++i) a.frameCoords[i] = CoordOf(a.framePoints[i]);
}

void JTPCEyeballPoints(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCAreaArrays& a = area->arrays;
    for (int j = 0; j < kJTPCEyeballPointCount; ++j) {
        a.eyeballAPoints[j] = a.vertices[model.eyeballA[j]];
        a.eyeballBPoints[j] = a.vertices[model.eyeballB[j]];
    }
}

void JTPCEyeballFrame(_JTPCWorkingArea* area)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    const _JTPCPoint3* eyeA = area->arrays.eyeballAPoints;
    const _JTPCPoint3* eyeB = area->arrays.eyeballBPoints;
    ZTFixed* frame = area->eyeballFrame;
    const ZTFixed radiusA = Half(WrapSubFix(eyeA[kEyeUpper].y, eyeA[kEyeLower].y));
    const ZTFixed radiusB = Half(WrapSubFix(eyeB[kEyeUpper].y, eyeB[kEyeLower].y));
    frame[1] = radiusA > radiusB ? radiusA : radiusB;
    // The picture's aspect as a 16.16 ratio: as whole numbers it would be 0
    // for every landscape picture.
    const ZTFixed aspect = ZTFixDiv(ZTIntToFix(area->faceHeight), ZTIntToFix(area->faceWidth));
    frame[0] = ZTFixMul(frame[1], aspect);
    frame[2] = Half(WrapAddFix(eyeA[kEyeCornerOut].x, eyeA[kEyeCornerIn].x));
    frame[3] = Half(WrapAddFix(eyeB[kEyeCornerOut].x, eyeB[kEyeCornerIn].x));
    frame[4] = Half(WrapAddFix(eyeA[kEyeUpper].y, eyeA[kEyeLower].y));
    frame[5] = Half(WrapAddFix(eyeB[kEyeUpper].y, eyeB[kEyeLower].y));
}

void JTPCEyeballTexture(_JTPCWorkingArea* area)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    const ZTFixed* hv = area->headerValues;
    ZTFixed* t = area->arrays.refBlock.eyeballTexture;
    const auto centre = [](ZTFixed offset) { return WrapSubFix(kHalf, ZTFixMul(kHalf, offset)); };
    t[0] = centre(hv[4]);
    t[2] = centre(hv[5]);
    t[4] = ZTFixDiv(kEyeballSpan, hv[2]);
    t[6] = ZTFixDiv(kEyeballSpan, hv[3]);
    t[1] = centre(hv[10]);
    t[3] = centre(hv[11]);
    t[5] = ZTFixDiv(kEyeballSpan, hv[8]);
    t[7] = ZTFixDiv(kEyeballSpan, hv[9]);
    // The frame's eyeball values move the texture centres.
    const auto shift = [](int16_t e) { return ZTFixMul(kHalf, ZTFixDiv(ZTIntToFix(e), kBy256)); };
    t[0] = WrapSubFix(t[0], shift(area->eyeball[0]));
    t[2] = WrapSubFix(t[2], shift(area->eyeball[1]));
    t[1] = WrapSubFix(t[1], shift(area->eyeball[2]));
    t[3] = WrapSubFix(t[3], shift(area->eyeball[3]));

    const ZTFixed* frame = area->eyeballFrame;
    struct Eye {
        const _JTPCPoint3* points;
        _JTPCTexCoord* coords;
        ZTFixed centreX, centreY, u, v, scaleU, scaleV;
    };
    const Eye eyes[2] = {
        {area->arrays.eyeballAPoints, area->arrays.eyeballACoords, frame[2], frame[4], t[0], t[2], t[4], t[6]},
        {area->arrays.eyeballBPoints, area->arrays.eyeballBCoords, frame[3], frame[5], t[1], t[3], t[5], t[7]},
    };
    for (const Eye& e : eyes) {
        for (int j = 0; j < kJTPCEyeballPointCount; ++j) {
            const _JTPCPoint3& p = e.points[j];
            const ZTFixed du = ZTFixMul(ZTFixDiv(WrapSubFix(p.x, e.centreX), frame[0]), e.scaleU);
            const ZTFixed dv = ZTFixMul(ZTFixDiv(WrapSubFix(p.y, e.centreY), frame[1]), e.scaleV);
            e.coords[j] = {WrapAddFix(e.u, du), WrapSubFix(WrapSubFix(kOne, e.v), dv)};
        }
    }
}

void JTPCHeaderValues(_JTPCWorkingArea* area, const _JTPCControlPoint* points)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    ZTFixed* hv = area->headerValues;
    for (int k = 0; k < kJTPCHeaderValueCount; ++k) hv[k] = 0;
    for (int g = 0; g < 6; ++g) {
        const uint16_t* group = points->header[g];
        const ZTFixed divisor = g < kHeaderGroupsBy256 ? kBy256 : kBy255;
        const int at = kHeaderValueOfGroup[g];
        hv[at] = Fraction(group[0], divisor);
        hv[at + 1] = Fraction(group[1], divisor);
        hv[at - 2] = Fraction(group[2], divisor);
        hv[at - 1] = Fraction(group[3], divisor);
    }
}

void JTPCFaceFrame(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    const _JTPCPoint3* v = area->arrays.vertices;
    const ZTFixed halfWidth = HalfWidth(area);
    for (int k = 0; k < 6; ++k) {
        const _JTPCPoint3& p = v[model.faceFramePairs[k].upper];
        const _JTPCPoint3& q = v[model.faceFramePairs[k].lower];
        area->faceFrame[k] = {Half(WrapAddFix(p.x, q.x)), Half(WrapAddFix(p.y, q.y)),
                              ZTFixMul(ZTFixMul(halfWidth, area->faceFrameBase[k]), area->meshDepthScale)};
    }
}

void JTPCPlaceTeeth(_JTPCWorkingArea* area, const _JTPCControlPoint* points, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCAreaArrays& a = area->arrays;
    const _JTPCPoint3* v = a.vertices;
    const ZTFixed* m = area->fitMeasures;
    const ZTFixed halfWidth = HalfWidth(area);
    const ZTFixed depthScale = area->meshDepthScale;
    struct Strip {
        int id;
        _JTPCPoint3* points;
        std::span<const JTPCModelPoint> rest;
    };
    const Strip lower = {JTPC_PART_MOUTH_STRIP_A, a.mouthStripAPoints, model.defaultTeethLower};
    const Strip upper = {JTPC_PART_MOUTH_STRIP_B, a.mouthStripBPoints, model.defaultTeethUpper};
    const Strip strips[2] = {lower, upper};
    // The centre of the mouth, where fitting found it.
    const ZTFixed mouthX = m[kJTPCFitMouthCentreX];
    const ZTFixed mouthY = m[kJTPCFitMouthCentreY];

    // At rest with depth, then turned with the face to the side; the turn's
    // depth is dropped again, and its narrowing in x partly stretched back.
    const float sideAngle = static_cast<float>(static_cast<double>(area->sideRotationY) / 65536.0 * kTeethSideTurn);
    const ZTFixed stretch = ZTDoubleToFix(
        1.0 / std::cos(kTeethSideStretch * static_cast<double>(area->sideRotationY) / 65536.0));
    for (const Strip& s : strips) {
        SetStrip(s.points, s.rest, halfWidth, depthScale);
        const _JTPCPoint3 centre = {mouthX, mouthY, s.points[0].z};
        for (int i = 0; i < kJTPCTeethPointCount; ++i)
            JTPCRotatePointFloat(&s.points[i], &centre, JTPC_AXIS_Y, sideAngle);
        SetStripDepths(s.points, s.rest, halfWidth, depthScale);
        JTPCScalePointPart(area, s.id, stretch, kOne, mouthX, mouthY);
    }

    // With the face, then along the mouth line of the record less the roll,
    // and by the host's extra teeth roll.
    const int mouthLine = ZT::internal::JTPCLineAngle(points->points[kMouthLeft].x, points->points[kMouthLeft].y,
                                                      points->points[kMouthRight].x, points->points[kMouthRight].y);
    for (const Strip& s : strips) {
        PlaceWithFace(area, s.id);
        JTPCRotatePointPart(area, s.id, mouthLine - area->rollAngle, mouthX, mouthY);
        JTPCRotatePointPart(area, s.id, area->mouthAdjust[2], mouthX, mouthY);
    }

    // Mouth size, and each strip's depth spread fitted to its lip: about the
    // middle of the lip's depth and V18's (lower) or V17's (upper).
    const ZTFixed lowerMid = Half(WrapAddFix(v[kLowerLip].z, v[kChin].z));
    const ZTFixed lowerDepth = ZTFixDiv(WrapSubFix(v[kLowerLip].z, lowerMid),
                                        WrapSubFix(lower.points[kTeethMiddleTop].z, lower.points[kTeethFirstTop].z));
    JTPCScalePointPart3D(area, lower.id, m[kJTPCFitTeethScaleX], m[kJTPCFitTeethScaleY], lowerDepth, mouthX, mouthY,
                         lowerMid);
    const ZTFixed upperMid = Half(WrapAddFix(v[kUpperLip].z, v[kHeadTop].z));
    const ZTFixed upperDepth = ZTFixDiv(WrapSubFix(v[kUpperLip].z, upperMid),
                                        WrapSubFix(upper.points[kTeethMiddleTop].z, upper.points[kTeethFirstTop].z));
    JTPCScalePointPart3D(area, upper.id, m[kJTPCFitTeethScaleX], m[kJTPCFitTeethScaleY], upperDepth, mouthX, mouthY,
                         upperMid);

    // The host's teeth size.
    const ZTFixed scaleX = Fraction(area->teethScale[0], kBy255);
    const ZTFixed scaleY = Fraction(area->teethScale[1], kBy255);
    for (const Strip& s : strips) JTPCScalePointPart(area, s.id, scaleX, scaleY, mouthX, mouthY);

    // The mouth offsets of the fitting, each strip just behind its lip.
    JTPCMovePointPart3D(area, lower.id, m[kJTPCFitTeethOffsetX], m[kJTPCFitTeethOffsetY],
                        Half(WrapSubFix(v[kLowerLip].z, lower.points[kTeethMiddleBottom].z)));
    JTPCMovePointPart3D(area, upper.id, m[kJTPCFitTeethOffsetX], m[kJTPCFitTeethOffsetY],
                        Half(WrapSubFix(v[kUpperLip].z, upper.points[kTeethMiddleTop].z)));

    // The host's teeth shift, in shares of the mouth's width and height.
    const uint16_t* teeth = points->header[kTeethGroup];
    const ZTFixed shiftX = ZTFixMul(Fraction(teeth[0], kBy255), WrapSubFix(v[kMouthRight].x, v[kMouthLeft].x));
    const ZTFixed shiftY = ZTFixMul(Fraction(teeth[1], kBy255), WrapSubFix(v[kUpperLip].y, v[kLowerLip].y));
    for (const Strip& s : strips) JTPCMovePointPart(area, s.id, shiftX, shiftY);
}

void JTPCPlaceLashes(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCAreaArrays& a = area->arrays;
    const _JTPCPoint3* v = a.vertices;
    const ZTFixed halfWidth = HalfWidth(area);
    const ZTFixed depthScale = area->meshDepthScale;
    struct Strip {
        int id;
        _JTPCPoint3* points;
        std::span<const JTPCModelPoint> rest;
        const ZTFixed* profile;
        int lid;
        std::span<const JTPCLashPin> pins;
        ZTFixed* displacement;
    };
    // lashB hangs on eye A (control point 0), lashA on eye B.
    const Strip strips[2] = {
        {JTPC_PART_LASH_B, a.lashBPoints, model.lashTableB, a.styleProfile, kLidA, model.lashPinsB,
         a.refBlock.lashDisplacement[0]},
        {JTPC_PART_LASH_A, a.lashAPoints, model.lashTableA, a.styleProfile + kJTPCLashPointCount, kLidB,
         model.lashPinsA, a.refBlock.lashDisplacement[1]},
    };
    for (const Strip& s : strips) {
        for (int i = 0; i < kJTPCLashPointCount; ++i) {
            s.points[i] = {s.rest[i].x, s.rest[i].y, ZTFixMul(ZTFixMul(halfWidth, s.profile[i]), depthScale)};
        }
        PlaceWithFace(area, s.id);
        const _JTPCPoint3& lid = v[s.lid];
        JTPCRotatePointPart(area, s.id, area->rollAngle, lid.x, lid.y);
        const _JTPCPoint3& anchor = s.points[kLashAnchorPoint];
        JTPCMovePointPart(area, s.id, WrapSubFix(lid.x, anchor.x), WrapSubFix(lid.y, anchor.y));
        PinLashes(area, s.points, s.pins, s.displacement);
    }
}

void JTPCRollMesh(_JTPCWorkingArea* area, int angle)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    const int w = area->faceWidth;
    const int h = area->faceHeight;
    const ZT::internal::JTPCTurn turn = ZT::internal::JTPCTurnOf(angle);
    // The roll centre is kept in the units fitting stored it in and used as
    // the pixel centre, as fitting rolls the control points about it.
    const ZTFixed cx = area->rollCentreX;
    const ZTFixed cy = area->rollCentreY;
    const auto roll = [&](_JTPCPoint3& p) {
        ZTFixed x = PixelXFromMesh(p.x, w);
        ZTFixed y = PixelYFromMesh(p.y, h);
        ZT::internal::JTPCTurnPoint(x, y, cx, cy, turn);
        p.x = MeshXFromPixel(x, w);
        p.y = MeshYFromPixel(y, h);
    };
    for (_JTPCPoint3& p : area->arrays.vertices) roll(p);
    for (int id = JTPC_PART_MOUTH_STRIP_A; id <= JTPC_PART_LASH_B; ++id) {
        _JTPCMeshPart* part = area->meshPartTable[id - JTPC_PART_FACE];
        if (!part || !part->points) continue;
        for (int i = 0; i < part->pointCount; ++i) roll(part->points[i]);
    }
}

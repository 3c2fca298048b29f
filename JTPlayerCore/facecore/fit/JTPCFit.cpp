#include "fit/JTPCFit.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "fit/JTPCClamp.h"
#include "fit/JTPCContour.h"
#include "model/JTPCCore.h"
#include "fit/JTPCDerived.h"
#include "morph/JTPCHeadRotation.h"
#include "model/JTPCImageWrap.h"
#include "setup/JTPCInit.h"
#include "model/JTPCMeshSpace.h"
#include "model/JTPCStatus.h"
#include "model/generated/JTPCLandmarks.h"
#include "morph/JTPCTransform.h"
#include "ZTFixed.h"

using ZT::internal::MeshXFromPixel;
using ZT::internal::MeshYFromPixel;
using ZT::internal::PixelXFromMesh;
using ZT::internal::PixelYFromMesh;

namespace {

// Every sum of coordinates wraps as a 32-bit value: the points of types 1,
// 2 and 4 are the host's, unchecked.
constexpr ZTFixed Add(ZTFixed a, ZTFixed b) noexcept { return ZT::internal::WrapAddFix(a, b); }
constexpr ZTFixed Sub(ZTFixed a, ZTFixed b) noexcept { return ZT::internal::WrapSubFix(a, b); }
constexpr ZTFixed Neg(ZTFixed a) noexcept { return Sub(0, a); }

constexpr ZTFixed kTwo = ZTDoubleToFixUp(2.0);
constexpr ZTFixed kTen = ZTDoubleToFixUp(10.0);
constexpr ZTFixed Half(ZTFixed v) noexcept { return ZT::internal::FixDivWhole(v, kTwo); }

// The teeth are fitted a little narrower and lower than the mouth corners
// and lip middles measure.
constexpr ZTFixed kTeethWidthShare = ZTDoubleToFix(0.85);
constexpr ZTFixed kTeethHeightShare = ZTDoubleToFix(0.87);

// A mouth at least about 17.3 pixels wide, or a picture at least 100 pixels
// wide, makes a large face.
constexpr ZTFixed kLargeMouthSquared = 0x12BFFFF;
constexpr int kLargeFaceWidth = 100;

// Control points (the first 51 are also the vertices of the same number)
// and feature groups, by the model's names.
using namespace JTPCLandmarks;

constexpr int kMainPointCount = 23;    // the points of type 1
constexpr int kSparsePointCount = 51;  // the points of types 2 and 4

// Points a type-4 record leaves to fitting.
constexpr int kType4Computed[] = {39, 41, 47, 48, 49, 50};

// Closing the inner lips: each upper inner-lip point takes the position of
// the lower one below it.
constexpr int kClosedLips[][2] = {{100, 160}, {34, 37}, {57, 67}, {35, 14}, {159, 155}, {36, 38}, {162, 156}};

// The proportions of a face in its eye distance g, mouth width e and
// eye-to-mouth height c. A coordinate is the midpoint of two points, or a
// point plus a share of one measure.
enum Measure : uint8_t { kEyeDistance, kMouthWidth, kEyeToMouth };
struct DerivedCoordinate {
    int8_t from;
    int8_t with;   // >= 0: the midpoint of from and with
    double share;  // else from + sign x share x measure
    int8_t sign;
    Measure measure;
};
struct DerivedPoint {
    int8_t point;
    DerivedCoordinate x;
    DerivedCoordinate y;
};
constexpr DerivedCoordinate Mid(int8_t a, int8_t b) { return {a, b, 0.0, 1, kEyeDistance}; }
constexpr DerivedCoordinate Plus(int8_t a, double k, Measure m) { return {a, -1, k, 1, m}; }
constexpr DerivedCoordinate Minus(int8_t a, double k, Measure m) { return {a, -1, k, -1, m}; }
// In this order: later rows use points of earlier ones.
constexpr DerivedPoint kDerivation[] = {
    {17, Mid(0, 1), Minus(0, 1.244, kEyeToMouth)},
    {18, Mid(2, 3), Plus(3, 0.573, kEyeToMouth)},
    {19, Minus(0, 0.312, kEyeDistance), Minus(0, 0.064, kEyeToMouth)},
    {21, Plus(1, 0.299, kEyeDistance), Minus(1, 0.064, kEyeToMouth)},
    {4, Minus(0, 0.133, kEyeDistance), Minus(0, 0.227, kEyeToMouth)},
    {5, Plus(0, 0.414, kEyeDistance), Minus(0, 0.203, kEyeToMouth)},
    {6, Plus(1, 0.131, kEyeDistance), Minus(1, 0.224, kEyeToMouth)},
    {7, Minus(1, 0.42, kEyeDistance), Minus(1, 0.193, kEyeToMouth)},
    {8, Plus(0, 0.331, kEyeDistance), Plus(0, 0.02, kEyeToMouth)},
    {9, Mid(0, 8), Minus(0, 0.064, kEyeToMouth)},
    {10, Mid(0, 8), Plus(0, 0.071, kEyeToMouth)},
    {11, Minus(1, 0.343, kEyeDistance), Plus(1, 0.037, kEyeToMouth)},
    {12, Mid(1, 11), Minus(1, 0.061, kEyeToMouth)},
    {13, Mid(1, 11), Plus(1, 0.085, kEyeToMouth)},
    {15, Plus(3, 0.184, kMouthWidth), Minus(3, 0.342, kEyeToMouth)},
    {16, Minus(2, 0.151, kMouthWidth), Minus(2, 0.356, kEyeToMouth)},
    {14, Mid(2, 3), Mid(2, 3)},
};

ZTFixed Derive(const DerivedCoordinate& d, const ZTFixed* v, const ZTFixed* measures) noexcept
{
    if (d.with >= 0) return Half(Add(v[d.from], v[d.with]));
    const ZTFixed amount = ZTFixMul(measures[d.measure], ZTDoubleToFix(d.share));
    return d.sign > 0 ? Add(v[d.from], amount) : Sub(v[d.from], amount);
}

ZTFixed AtLeastZero(ZTFixed v) noexcept { return v > 0 ? v : 0; }

ZTFixed Clamp(ZTFixed v, ZTFixed lo, ZTFixed hi) noexcept
{
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

bool RollCorrected(const _JTPCWorkingArea* area) noexcept { return (area->flags & JTPC_AREA_ROLL_CORRECTION) != 0; }

void ScaleTeeth(_JTPCWorkingArea* area, ZTFixed sx, ZTFixed sy, ZTFixed cx, ZTFixed cy)
{
    JTPCScalePointPart(area, JTPC_PART_MOUTH_STRIP_A, sx, sy, cx, cy);
    JTPCScalePointPart(area, JTPC_PART_MOUTH_STRIP_B, sx, sy, cx, cy);
}

void MoveTeeth(_JTPCWorkingArea* area, ZTFixed dx, ZTFixed dy)
{
    JTPCMovePointPart(area, JTPC_PART_MOUTH_STRIP_A, dx, dy);
    JTPCMovePointPart(area, JTPC_PART_MOUTH_STRIP_B, dx, dy);
}

// The picture's conversions for one build.
struct Conversion {
    int w;
    int h;
    ZTFixed MeshX(ZTFixed x) const noexcept { return MeshXFromPixel(x, w); }
    ZTFixed MeshY(ZTFixed y) const noexcept { return MeshYFromPixel(y, h); }
    ZTFixed PixelX(ZTFixed x) const noexcept { return PixelXFromMesh(x, w); }
    ZTFixed PixelY(ZTFixed y) const noexcept { return PixelYFromMesh(y, h); }
};

// Scales one eye's groups by the eye's measured width and height over the
// template's, then moves them onto its points (the ring by half the move).
struct EyeFit {
    int centre, corner, upper, lower;
    int group, ring;
};
constexpr EyeFit kFitEyeA = {kEyeA, kEyeACorner, kEyeAUpper, kEyeALower, kGroupEyeA, kGroupEyeARing};
constexpr EyeFit kFitEyeB = {kEyeB, kEyeBCorner, kEyeBUpper, kEyeBLower, kGroupEyeB, kGroupEyeBRing};

void ScaleEye(_JTPCWorkingArea* area, const EyeFit& eye, const ZTFixed* X, const ZTFixed* Y, const Conversion& cv)
{
    const _JTPCPoint3* V = area->arrays.vertices;
    const ZTFixed sx = ZTFixDiv(Sub(cv.MeshX(X[eye.corner]), cv.MeshX(X[eye.centre])),
                                Sub(V[eye.corner].x, V[eye.centre].x));
    const ZTFixed sy = ZTFixDiv(Sub(cv.MeshY(Y[eye.upper]), cv.MeshY(Y[eye.lower])),
                                Sub(V[eye.upper].y, V[eye.lower].y));
    JTPCScaleGroup(area, eye.group, sx, sy);
    JTPCScaleGroup(area, eye.ring, sx, sy);
}

void MoveEye(_JTPCWorkingArea* area, const EyeFit& eye, const ZTFixed* X, const ZTFixed* Y, const Conversion& cv)
{
    const _JTPCPoint3* V = area->arrays.vertices;
    const ZTFixed dx = Sub(Half(Add(cv.MeshX(X[eye.centre]), cv.MeshX(X[eye.corner]))),
                           Half(Add(V[eye.centre].x, V[eye.corner].x)));
    const ZTFixed dy = Sub(Half(Add(cv.MeshY(Y[eye.upper]), cv.MeshY(Y[eye.lower]))),
                           Half(Add(V[eye.upper].y, V[eye.lower].y)));
    JTPCMoveGroup(area, eye.group, dx, dy, 0);
    JTPCMoveGroup(area, eye.ring, Half(dx), Half(dy), 0);
}

// The contour lists: the x and y of each list's vertices, kept in the
// reference block for the outline smoothing.
void CopyContourLists(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    ZT::internal::JTPCLayOutContourLists(area);
    const _JTPCPoint3* V = area->arrays.vertices;
    _JTPCReferenceBlock& block = area->arrays.refBlock;
    const size_t lists = model.contourLists.size() < kJTPCContourListCount ? model.contourLists.size()
                                                                           : kJTPCContourListCount;
    for (size_t k = 0; k < lists; ++k) {
        const std::span<const uint16_t> list = model.contourLists[k];
        const size_t count = list.size() < static_cast<size_t>(kJTPCContourListSizes[k])
                                 ? list.size()
                                 : static_cast<size_t>(kJTPCContourListSizes[k]);
        for (size_t j = 0; j < count; ++j) {
            if (list[j] >= kJTPCFaceVertexCount) continue;
            block.contourX[k][j] = V[list[j]].x;
            block.contourY[k][j] = V[list[j]].y;
        }
    }
}

// The mesh build of a sparse record (types 0, 1, 2 and 4).
void BuildSparseMesh(_JTPCWorkingArea* area, _JTPCControlPoint* points, const JTPCFaceModel& model)
{
    const Conversion cv{area->faceWidth, area->faceHeight};
    const bool roll = RollCorrected(area);
    _JTPCPoint3* V = area->arrays.vertices;
    ZTFixed* measures = area->fitMeasures;
    uint16_t type = JTPCControlPointType(*points);
    int n = kJTPCGivenPointCount[type];

    // Working copies of the given points, turned upright.
    for (int k = 0; k < kJTPCFitMeasureCount; ++k) measures[k] = 0;
    ZTFixed X[kSparsePointCount] = {};
    ZTFixed Y[kSparsePointCount] = {};
    for (int i = 0; i < n; ++i) {
        X[i] = points->points[i].x;
        Y[i] = points->points[i].y;
        if (roll) ZT::internal::JTPCRollPoint(X[i], Y[i], area->rollCentreX, area->rollCentreY, area->rollAngle);
    }

    // The main points of a type-0 record from its eyes and mouth.
    bool derived = false;
    if (type == JTPC_POINTS_TYPE0) {
        ZT::internal::JTPCDeriveFeaturePoints(X, Y);
        points->type = JTPC_POINTS_TYPE1;
        type = JTPC_POINTS_TYPE1;
        n = kMainPointCount;
        derived = true;
    }
    const bool full = type == JTPC_POINTS_TYPE2 || type == JTPC_POINTS_TYPE4;

    // The face's scale and offset: the face box against the picture.
    const ZTFixed faceWidth = Sub(X[kFaceRight], X[kFaceLeft]);
    const ZTFixed faceHeight = Sub(Y[kChin], Y[kHeadTop]);
    const ZTFixed sx = ZTFixDiv(faceWidth, ZTIntToFix(cv.w));
    const ZTFixed sy = ZTFixDiv(faceHeight, ZTIntToFix(cv.h));
    const ZTFixed kx = ZTFixMul(ZT::internal::kMeshSpan, sx);
    const ZTFixed ky = ZTFixMul(ZT::internal::kMeshSpan, sy);
    const ZTFixed offX = ZTFixMul(Half(Sub(Add(X[kFaceRight], X[kFaceLeft]), ZTIntToFix(cv.w))),
                                  ZTFixDiv(kx, faceWidth));
    const ZTFixed offY = ZTFixMul(Half(Sub(Add(Y[kHeadTop], Y[kChin]), ZTIntToFix(cv.h))), ZTFixDiv(ky, faceHeight));
    measures[kJTPCFitFaceScaleX] = sx;
    measures[kJTPCFitFaceScaleY] = sy;
    measures[kJTPCFitFaceOffsetX] = offX;
    measures[kJTPCFitFaceOffsetY] = offY;

    // The template, scaled and moved onto the face box.
    ZT::internal::JTPCResetPointSets(area, model);
    ZT::internal::JTPCComputeGroupBoxes(area);
    const _JTPCFeatureGroup* groups = area->arrays.featureGroups;
    measures[kJTPCFitFaceCentreX] = groups[kGroupFace].centreX;
    measures[kJTPCFitFaceCentreY] = groups[kGroupFace].centreY;
    JTPCScaleGroup(area, kGroupFace, sx, sy);
    ScaleTeeth(area, sx, sy, measures[kJTPCFitFaceCentreX], measures[kJTPCFitFaceCentreY]);
    JTPCMoveGroup(area, kGroupFace, offX, Neg(offY), 0);
    MoveTeeth(area, offX, Neg(offY));

    // The contour lists for the outline smoothing.
    CopyContourLists(area, model);

    // The teeth by the mouth corners (and the lip middles when given).
    const ZTFixed mx = ZTFixDiv(Sub(cv.MeshX(X[kMouthRight]), cv.MeshX(X[kMouthLeft])),
                                Sub(V[kMouthRight].x, V[kMouthLeft].x));
    const ZTFixed my = full ? ZTFixDiv(Sub(cv.MeshY(Y[kUpperLip]), cv.MeshY(Y[kLowerLip])),
                                       Sub(V[kUpperLip].y, V[kLowerLip].y))
                            : mx;
    measures[kJTPCFitTeethScaleX] = ZTFixMul(mx, kTeethWidthShare);
    measures[kJTPCFitTeethScaleY] = ZTFixMul(my, kTeethHeightShare);
    ScaleTeeth(area, measures[kJTPCFitTeethScaleX], measures[kJTPCFitTeethScaleY], groups[kGroupMouth].centreX,
               groups[kGroupMouth].centreY);
    const ZTFixed tx = Sub(Half(Add(cv.MeshX(X[kMouthRight]), cv.MeshX(X[kMouthLeft]))),
                           Half(Add(V[kMouthRight].x, V[kMouthLeft].x)));
    ZTFixed ty;
    if (full) {
        ty = Add(ZT::internal::FixDivWhole(Sub(cv.MeshY(Y[kUpperLip]), cv.MeshY(Y[kLowerLip])), kTen),
                 Sub(Half(Add(cv.MeshY(Y[kUpperInnerLipMiddle]), cv.MeshY(Y[kMouthCentre]))),
                     Half(Add(V[kUpperInnerLipMiddle].y, V[kMouthCentre].y))));
    } else {
        ty = Sub(Half(Add(cv.MeshY(Y[kMouthRight]), cv.MeshY(Y[kMouthLeft]))),
                 Half(Add(V[kMouthRight].y, V[kMouthLeft].y)));
    }
    MoveTeeth(area, tx, ty);
    measures[kJTPCFitMouthCentreX] = groups[kGroupMouth].centreX;
    measures[kJTPCFitMouthCentreY] = groups[kGroupMouth].centreY;
    measures[kJTPCFitTeethOffsetX] = tx;
    measures[kJTPCFitTeethOffsetY] = ty;

    if (type == JTPC_POINTS_TYPE1) {
        // The lower inner lip between the corners and the centre.
        V[kLowerInnerLipLeft].x = Half(Add(cv.MeshX(X[kMouthLeft]), cv.MeshX(X[kMouthCentre])));
        V[kLowerInnerLipLeft].y = Half(Add(cv.MeshY(Y[kMouthLeft]), cv.MeshY(Y[kMouthCentre])));
        V[kLowerInnerLipRight].x = Half(Add(cv.MeshX(X[kMouthRight]), cv.MeshX(X[kMouthCentre])));
        V[kLowerInnerLipRight].y = Half(Add(cv.MeshY(Y[kMouthRight]), cv.MeshY(Y[kMouthCentre])));
        // The eyes: each eye's groups scaled to its points, then moved onto them.
        ScaleEye(area, kFitEyeA, X, Y, cv);
        ScaleEye(area, kFitEyeB, X, Y, cv);
        MoveEye(area, kFitEyeA, X, Y, cv);
        MoveEye(area, kFitEyeB, X, Y, cv);
    }

    // Points the record does not give come from the fitted template.
    if (derived) {
        for (int i : {kJawLeft, kJawRight}) {
            X[i] = cv.PixelX(V[i].x);
            Y[i] = cv.PixelY(V[i].y);
        }
    }
    if (type == JTPC_POINTS_TYPE4) {
        for (int i : kType4Computed) {
            X[i] = cv.PixelX(V[i].x);
            Y[i] = cv.PixelY(V[i].y);
            points->points[i] = {X[i], Y[i]};
        }
    }

    // Every given point in place, every other vertex the model can
    // construct from its anchors.
    for (int i = 0; i < n; ++i) {
        V[i].x = cv.MeshX(X[i]);
        V[i].y = cv.MeshY(Y[i]);
    }
    const std::span<const JTPCConstructionRow> rows = model.vertexConstruction;
    for (int v = n; v < kJTPCFaceVertexCount; ++v) {
        const size_t r = static_cast<size_t>(v - n);
        if (r < rows.size() && rows[r].target == v) ZT::internal::JTPCConstructPoint(V, rows[r]);
    }

    // The lip and eye outlines smoothed through the placed points.
    JTPCLipAndEyeCurves(area, model);
    JTPCMouthContourCurves(area, model);
    JTPCEyeMidpointCurves(area, model);

    // The record and the vertices in the picture's own orientation.
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        ZTFixed x = cv.PixelX(V[i].x);
        ZTFixed y = cv.PixelY(V[i].y);
        if (roll) ZT::internal::JTPCRollPoint(x, y, area->rollCentreX, area->rollCentreY, Neg(area->rollAngle));
        points->points[i] = {x, y};
        V[i].x = cv.MeshX(x);
        V[i].y = cv.MeshY(y);
    }

    // The surround from the record (or the template), then the record's face
    // points kept inside its reference quadrilateral.
    JTPCFitSurround(area, points, full, model);
    JTPCClampControlPoints(area, points);
}

// The mesh build of a fitted (type-3) record.
void BuildFittedMesh(_JTPCWorkingArea* area, _JTPCControlPoint* points, const JTPCFaceModel& model)
{
    const Conversion cv{area->faceWidth, area->faceHeight};
    const bool roll = RollCorrected(area);
    _JTPCAreaArrays& a = area->arrays;
    _JTPCPoint3* V = a.vertices;

    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        ZTFixed x = points->points[i].x;
        ZTFixed y = points->points[i].y;
        if (roll) ZT::internal::JTPCRollPoint(x, y, area->rollCentreX, area->rollCentreY, area->rollAngle);
        V[i].x = cv.MeshX(x);
        V[i].y = cv.MeshY(y);
    }
    area->headPivotX = V[kUpperLip].x;
    a.baseVertices[kLowerLip].y = V[kLowerLip].y;
    area->headPivotZ = 0;

    // Depth from the style, as the face turned to the side in the picture
    // would show it: the width seen is the face's own width times the cosine
    // of the turn.
    const ZTFixed cosine = ZTDoubleToFix(std::cos(static_cast<double>(area->sideRotationY) / 65536.0));
    const ZTFixed halfWidth = Half(ZT::internal::FixDivFast(Sub(V[kFaceRight].x, V[kFaceLeft].x), cosine));
    const float turnX = static_cast<float>(static_cast<double>(area->sideRotationX) / 65536.0);
    const float turnY = static_cast<float>(static_cast<double>(area->sideRotationY) / 65536.0);
    const _JTPCPoint3 centre = {area->headPivotX, V[kLowerLip].y, 0};
    _JTPCPoint3 seen[kJTPCFaceVertexCount];
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        const ZTFixed z = ZTFixMul(ZTFixMul(halfWidth, a.styleDepth[i]), area->meshDepthScale);
        seen[i] = {Add(area->headPivotX, ZT::internal::FixDivFast(Sub(V[i].x, area->headPivotX), cosine)), V[i].y, z};
    }
    // A turn by 0 changes nothing, exactly.
    if (turnX != 0.0f) JTPCRotatePointsFloat(seen, kJTPCFaceVertexCount, &centre, JTPC_AXIS_X, turnX);
    if (turnY != 0.0f) JTPCRotatePointsFloat(seen, kJTPCFaceVertexCount, &centre, JTPC_AXIS_Y, turnY);
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        V[i].z = seen[i].z;
        a.baseVertices[i] = V[i];
    }

    // The host's teeth size is taken before the teeth are placed with it.
    area->teethScale[0] = points->header[kJTPCHeaderGroupCount - 1][2];
    area->teethScale[1] = points->header[kJTPCHeaderGroupCount - 1][3];
    JTPCPlaceTeeth(area, points, model);
    JTPCPlaceLashes(area, model);
    JTPCSurroundFromRecord(area, points);
    std::memcpy(a.mouthStripABase, a.mouthStripAPoints, sizeof a.mouthStripABase);
    std::memcpy(a.mouthStripBBase, a.mouthStripBPoints, sizeof a.mouthStripBBase);

    JTPCHeaderValues(area, points);
    JTPCEyeballPoints(area, model);
    JTPCEyeballFrame(area);
    JTPCEyeballTexture(area);

    if (roll) {
        JTPCRollMesh(area, Neg(area->rollAngle));
        JTPCLipAndEyeCurves(area, model);
    }
}

// The roll of the face from a record's eyes and a mouth corner. The centre,
// between the eyes and the corner, is kept in mesh units and used as a pixel
// position by every roll; the turns there and back cancel.
void MeasureRoll(_JTPCWorkingArea* area, const _JTPCControlPoint* points)
{
    if (!RollCorrected(area)) return;
    const Conversion cv{area->faceWidth, area->faceHeight};
    const _JTPCPoint2* p = points->points;
    area->rollCentreX = Half(Add(Half(Add(cv.MeshX(p[kEyeA].x), cv.MeshX(p[kEyeB].x))), cv.MeshX(p[kMouthLeft].x)));
    area->rollCentreY = Half(Add(Half(Add(cv.MeshY(p[kEyeA].y), cv.MeshY(p[kEyeB].y))), cv.MeshY(p[kMouthLeft].y)));
    area->rollAngle = ZT::internal::JTPCLineAngle(p[kEyeA].x, p[kEyeA].y, p[kEyeB].x, p[kEyeB].y);
}

// A fitted record: the face's roll, scale, offset and mouth measures come
// from a sparse build of its own points on a copy, by the teeth rule the
// record carries (the lip middles, or the first 23 points alone for a
// record fitted from its eyes and mouth corners), then the record becomes
// the mesh. Every fit ends here, so a fitted record handed in again gives
// exactly the area its fit gave. A record without a surround takes the one
// the measuring build gives it.
void FitFittedRecord(_JTPCWorkingArea* area, _JTPCControlPoint* points, const JTPCFaceModel& model)
{
    MeasureRoll(area, points);
    _JTPCControlPoint measured = *points;
    measured.type = points->teethRule == JTPC_TEETH_BY_MOUTH_CORNERS ? JTPC_POINTS_TYPE1 : JTPC_POINTS_TYPE2;
    BuildSparseMesh(area, &measured, model);
    if (points->surroundSet == 0) {
        std::memcpy(points->header, measured.header, sizeof points->header);
        points->extraPointA = measured.extraPointA;
        points->extraPointB = measured.extraPointB;
        points->surroundSet = measured.surroundSet;
        std::memcpy(points->surround, measured.surround, sizeof points->surround);
    }
    BuildFittedMesh(area, points, model);
}

}  // namespace

namespace ZT::internal {

void JTPCDeriveFeaturePoints(ZTFixed* x, ZTFixed* y)
{
    const ZTFixed xMeasures[3] = {AtLeastZero(Sub(x[kEyeB], x[kEyeA])), AtLeastZero(Sub(x[kMouthRight], x[kMouthLeft])),
                                  0};
    const ZTFixed yMeasures[3] = {0, 0, AtLeastZero(Sub(y[kMouthRight], y[kEyeA]))};
    for (const DerivedPoint& d : kDerivation) {
        x[d.point] = Derive(d.x, x, xMeasures);
        y[d.point] = Derive(d.y, y, yMeasures);
    }
    const ZTFixed left = x[kFaceLeft], right = x[kFaceRight], top = y[kHeadTop], bottom = y[kChin];
    for (int i = 0; i < kMainPointCount; ++i) {
        x[i] = Clamp(x[i], left, right);
        y[i] = Clamp(y[i], top, bottom);
    }
}

void JTPCCompleteControlPoints(_JTPCWorkingArea* area, _JTPCControlPoint* points, const JTPCFaceModel& model)
{
    const Conversion cv{area->faceWidth, area->faceHeight};
    const uint16_t type = JTPCControlPointType(*points);
    const int n = type <= JTPC_POINTS_TYPE4 ? kJTPCGivenPointCount[type] : kJTPCFaceVertexCount;
    const _JTPCPoint3* V = area->arrays.vertices;
    for (int i = n; i < kJTPCFaceVertexCount; ++i) points->points[i] = {cv.PixelX(V[i].x), cv.PixelY(V[i].y)};
    if ((area->flags & JTPC_AREA_CLOSE_INNER_LIPS) != 0 && type <= JTPC_POINTS_TYPE4 && type != JTPC_POINTS_FITTED) {
        for (const auto& pair : kClosedLips) points->points[pair[0]] = points->points[pair[1]];
        JTPCInnerLipPoints(area, points, model);
    }
    points->type = JTPC_POINTS_FITTED;
}

}  // namespace ZT::internal

bool JTPCBuildMesh(_JTPCWorkingArea* area, _JTPCControlPoint* points, const JTPCFaceModel& model)
{
    if (!area || !points) return false;
    switch (JTPCControlPointType(*points)) {
    case JTPC_POINTS_TYPE0:
    case JTPC_POINTS_TYPE1:
    case JTPC_POINTS_TYPE2:
    case JTPC_POINTS_TYPE4:
        BuildSparseMesh(area, points, model);
        return true;
    case JTPC_POINTS_FITTED:
        BuildFittedMesh(area, points, model);
        return true;
    default:
        return false;
    }
}

int JTPCFitFace(_JTPCWorkingArea* area, QD2Image* picture, _JTPCControlPoint* points, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    assert(JTPCCheckImage(picture, kJTPCMaxFaceSide, kJTPCMaxFaceSide) == JTPC_VALID);
    if (!area || JTPCCheckControlPoints(picture, points) != JTPC_VALID) return 0;
    const uint16_t type = JTPCControlPointType(*points);
    if (type > JTPC_POINTS_TYPE4 || picture->width < 1 || picture->height < 1 || picture->width > UINT16_MAX
        || picture->height > UINT16_MAX || !JTPCCheckFaceModelCounts(model)) {
        return 0;
    }

    area->faceWidth = static_cast<uint16_t>(picture->width);
    area->faceHeight = static_cast<uint16_t>(picture->height);
    area->meshHalfWidth = area->meshHalfHeight = ZT::internal::kMeshHalf;
    area->meshWidth = area->meshHeight = ZT::internal::kMeshSpan;

    if (type != JTPC_POINTS_FITTED) {
        MeasureRoll(area, points);
        BuildSparseMesh(area, points, model);
        ZT::internal::JTPCCompleteControlPoints(area, points, model);
        // Records of types 0 and 1 have lip middles that only follow the
        // template: their teeth go by the mouth corners, now and when the
        // record comes back.
        points->teethRule = type <= JTPC_POINTS_TYPE1 ? JTPC_TEETH_BY_MOUTH_CORNERS : JTPC_TEETH_BY_LIP_MIDDLES;
    }
    // The fitted record is measured and built as it will be when it comes
    // back: the area then depends on the record alone.
    FitFittedRecord(area, points, model);

    JTPCCalcTexCoords(area);
    JTPCBuildFrameMesh(area, model);
    const _JTPCPoint3* V = area->arrays.vertices;
    area->headPivotX = V[kUpperLip].x;
    area->headPivotY = Half(Add(V[kNoseTip].y, V[kUpperLip].y));
    area->headPivotZ = 0;
    for (int32_t& m : area->mouthAdjust) m = 0;
    JTPCFaceFrame(area, model);

    const ZTFixed dx = Sub(points->points[kMouthRight].x, points->points[kMouthLeft].x);
    const ZTFixed dy = Sub(points->points[kMouthRight].y, points->points[kMouthLeft].y);
    if (Add(ZTFixMul(dx, dx), ZTFixMul(dy, dy)) > kLargeMouthSquared || area->faceWidth >= kLargeFaceWidth) {
        area->largeFace = 1;
    }
    return 1;
}

int16_t JTPCDetectQD(_JTPCWorkingArea* area, _JTPCControlPoint* points, QD2Image* picture)
{
    if (!area) return JTPC_E_NULL_AREA;
    if (JTPCCheckWorkingArea(area) != JTPC_VALID) {
        JTPCSetStatus(area, JTPC_STATUS_FIT_BAD_SIGNATURE);
        return JTPC_E_BAD_AREA;
    }
    if (!points) {
        JTPCSetStatus(area, JTPC_STATUS_FIT_NO_POINTS);
        return JTPC_E_CONTROL_POINTS;
    }
    if (JTPCCheckImage(picture, kJTPCMaxFaceSide, kJTPCMaxFaceSide) != JTPC_VALID) {
        JTPCSetStatus(area, JTPC_STATUS_FIT_BAD_IMAGE);
        return JTPC_E_IMAGE;
    }
    if (!JTPCFitFace(area, picture, points)) {
        JTPCSetStatus(area, JTPC_STATUS_FIT_FAILED);
        return JTPC_E_FIT_FAILED;
    }
    // The fitting moved the reference points: the pixels scaled for a
    // target before it no longer belong to them.
    area->arrays.refBlock.refPixelsSet = 0;
    JTPCSetStatus(area, JTPC_STATUS_FIT_OK);
    return JTPC_OK;
}

int16_t JTPCDetect(_JTPCWorkingArea* area, _JTPCControlPoint* points, _ZTImage* picture)
{
    // The area is tested first: a failed wrap stores its status in it.
    if (!area) return JTPC_E_NULL_AREA;
    ZT::internal::CQD2ImageWrap wrap(picture);
    QD2Image* descriptor = wrap.Get();
    if (!descriptor) {
        JTPCSetStatus(area, JTPC_STATUS_WRAP_FAILED);
        return JTPC_E_IMAGE;
    }
    return JTPCDetectQD(area, points, descriptor);
}

ZTFixed JTPCPixelToMeshX(const _JTPCWorkingArea* area, ZTFixed x) { return MeshXFromPixel(x, area->faceWidth); }

ZTFixed JTPCPixelToMeshY(const _JTPCWorkingArea* area, ZTFixed y) { return MeshYFromPixel(y, area->faceHeight); }

int Image2MeshCoordinateCVT(const _JTPCWorkingArea* area, ZTFixed x, ZTFixed y, int* outX, int* outY)
{
    const ZTFixed mx = JTPCPixelToMeshX(area, x);
    const ZTFixed my = JTPCPixelToMeshY(area, y);
    if (outX) *outX = mx;
    if (outY) *outY = my;
    return my;
}

int JTPCSetMeshPoint(_JTPCWorkingArea* area, const _JTPCMeshPointSetting* setting, const JTPCFaceModel& model)
{
    if (!area || !setting || setting->index < 0 || setting->index >= kJTPCFaceVertexCount) return 0;
    _JTPCPoint3& v = area->arrays.vertices[setting->index];
    v.x = JTPCPixelToMeshX(area, setting->x);
    v.y = JTPCPixelToMeshY(area, setting->y);
    JTPCPinSurround(area, model);
    JTPCBuildFrameMesh(area, model);
    JTPCCalcTexCoords(area);
    JTPCEyeballPoints(area, model);
    JTPCEyeballFrame(area);
    JTPCEyeballTexture(area);
    return 1;
}

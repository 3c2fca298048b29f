/*
 * Poses a shaped face by turning its mesh parts about one head centre, then fitting the shoulders
 * and outer mesh to the result. An axis value passes through JTPCAngleStep and StepTurn into a
 * sine and cosine pair, which Turned applies to a point relative to the centre; side rotations and
 * float angles get their pair from FloatTurn instead. Points are changed in place, so calls for
 * several axes add up and their order affects the pose. The shoulder lift and the outer copy read
 * the current face vertices, so they see only the turns made before them.
 */
#include "morph/JTPCHeadRotation.h"

#include <cassert>
#include <cmath>
#include <cstdint>

#include "model/JTPCCore.h"
#include "model/JTPCMeshSpace.h"
#include "model/generated/JTPCLandmarks.h"
#include "ZTFixed.h"

using ZT::internal::WrapAddFix;
using ZT::internal::WrapSubFix;

namespace {

constexpr int kStepCount = 255;     // steps 0 to 254
constexpr int kCentreStep = 127;    // no rotation
constexpr int kCosineOffset = 256;  // the cosines follow the sines at this distance
// The pivot's height is the lower lip's at rest.
constexpr int kRestVertexOfPivot = JTPCLandmarks::kLowerLip;

using JTPCLandmarks::kShoulderA;
using JTPCLandmarks::kShoulderB;
// Divides the height between head top and chin; the quotient is the lift at a shoulder value of
// 255.
constexpr ZTFixed kLiftUnits = ZTDoubleToFixUp(18.0);
constexpr ZTFixed kFull = ZTDoubleToFixUp(255.0);
using JTPCLandmarks::kChin;
using JTPCLandmarks::kHeadTop;

// Fixed-point pair in which 65,536 stands for 1.0; no turn is sine 0 and cosine 65,536.
struct Turn {
    ZTFixed sine;
    ZTFixed cosine;
};

int ClampStep(int step) noexcept
{
    if (step < 0) return 0;
    if (step >= kStepCount) return kStepCount - 1;
    return step;
}

Turn StepTurn(const JTPCFaceModel& model, int step) noexcept
{
    // The clamp keeps both reads in their own half of the table: step 300 becomes 254 and reads
    // entries 254 and 510, where an unclamped sine read would land among the cosines.
    const int i = ClampStep(step);
    return {model.headStepTable[i], model.headStepTable[kCosineOffset + i]};
}

ZTFixed Rounded65536(double v) noexcept { return static_cast<ZTFixed>(std::lround(v * 65536.0)); }

Turn FloatTurn(float angle) noexcept
{
    const double a = static_cast<double>(angle);
    return {Rounded65536(std::sin(a)), Rounded65536(std::cos(a))};
}

// (x, y, z) relative to the centre, turned about the axis.
_JTPCPoint3 TurnRelative(_JTPCPoint3 r, int axis, Turn t) noexcept
{
    const ZTFixed s = t.sine;
    const ZTFixed c = t.cosine;
    switch (axis) {
    case JTPC_AXIS_X:
        return {r.x, WrapSubFix(ZTFixMul(r.y, c), ZTFixMul(r.z, s)), WrapAddFix(ZTFixMul(r.z, c), ZTFixMul(r.y, s))};
    case JTPC_AXIS_Y:
        // A positive turn about Y carries +x towards +z: with sine 1.0 and cosine 0, (1, 0, 0)
        // becomes (0, 0, 1). This is the opposite sense to the right-handed turns used for X and
        // Z, so the signs here cannot be swapped to match them.
        return {WrapSubFix(ZTFixMul(r.x, c), ZTFixMul(r.z, s)), r.y, WrapAddFix(ZTFixMul(r.z, c), ZTFixMul(r.x, s))};
    case JTPC_AXIS_Z:
        return {WrapSubFix(ZTFixMul(r.x, c), ZTFixMul(r.y, s)), WrapAddFix(ZTFixMul(r.y, c), ZTFixMul(r.x, s)), r.z};
    default:
        return r;
    }
}

_JTPCPoint3 Turned(const _JTPCPoint3& p, const _JTPCPoint3& centre, int axis, Turn t) noexcept
{
    const _JTPCPoint3 r = {WrapSubFix(p.x, centre.x), WrapSubFix(p.y, centre.y), WrapSubFix(p.z, centre.z)};
    const _JTPCPoint3 q = TurnRelative(r, axis, t);
    return {WrapAddFix(q.x, centre.x), WrapAddFix(q.y, centre.y), WrapAddFix(q.z, centre.z)};
}

_JTPCPoint3 HeadCentre(const _JTPCWorkingArea* area) noexcept
{
    // The height comes from the rest vertices, so neither morphing nor earlier turns of the
    // current vertices shift the centre between calls.
    return {area->headPivotX, area->arrays.baseVertices[kRestVertexOfPivot].y, area->headPivotZ};
}

float Radians(ZTFixed angle) noexcept { return static_cast<float>(static_cast<double>(angle) / 65536.0); }

}  // namespace

// The shift rounds down, so the two signs differ near zero: 0 and 1 both give step 127, while -1
// gives 126. At the ends, -254 gives 0 and 255 gives 254.
int JTPCAngleStep(int value)
{
    if (value < -254) return 0;
    // Values above 255 come from unclamped sums of head values; the table
    // ends at step 254.
    return ClampStep((value >> 1) + kCentreStep);
}

void JTPCRotatePointStep(const _JTPCWorkingArea* area, _JTPCPoint3* point, int axis, int step,
                         const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    *point = Turned(*point, HeadCentre(area), axis, StepTurn(model, step));
}

// Blends in a straight line between the old and the turned position, not along the arc: with
// weight 0.5, an x of 10 that would turn to 14 becomes 12. Weight 0 leaves the point where it is.
void JTPCRotatePointWeighted(const _JTPCWorkingArea* area, _JTPCPoint3* point, int axis, int step, ZTFixed weight,
                             const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    // The full turn is computed before the point is written, so each coordinate blends from its
    // old value.
    const _JTPCPoint3 q = Turned(*point, HeadCentre(area), axis, StepTurn(model, step));
    point->x = WrapAddFix(point->x, ZTFixMul(weight, WrapSubFix(q.x, point->x)));
    point->y = WrapAddFix(point->y, ZTFixMul(weight, WrapSubFix(q.y, point->y)));
    point->z = WrapAddFix(point->z, ZTFixMul(weight, WrapSubFix(q.z, point->z)));
}

void JTPCRotatePointFloat(_JTPCPoint3* point, const _JTPCPoint3* centre, int axis, float angle)
{
    const _JTPCPoint3 origin = {0, 0, 0};
    *point = Turned(*point, centre ? *centre : origin, axis, FloatTurn(angle));
}

void JTPCRotatePointsFloat(_JTPCPoint3* points, int count, const _JTPCPoint3* centre, int axis, float angle)
{
    const _JTPCPoint3 origin = {0, 0, 0};
    // The pair depends only on the angle, so one computation serves the whole run of points.
    const Turn turn = FloatTurn(angle);
    for (int i = 0; i < count; ++i) points[i] = Turned(points[i], centre ? *centre : origin, axis, turn);
}

int JTPCRotateHeadParts(_JTPCWorkingArea* area, int axis, int value, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    const _JTPCPoint3 centre = HeadCentre(area);
    const Turn step = StepTurn(model, JTPCAngleStep(value));
    // Negating the angle flips the sine and keeps the cosine, so each back turn undoes its forward
    // turn up to fixed-point rounding.
    const Turn backY = FloatTurn(-Radians(area->sideRotationY));
    const Turn backX = FloatTurn(-Radians(area->sideRotationX));
    const Turn forwardX = FloatTurn(Radians(area->sideRotationX));
    const Turn forwardY = FloatTurn(Radians(area->sideRotationY));
    _JTPCMeshPart* const parts[] = {&area->faceMesh, &area->mouthStripA, &area->mouthStripB, &area->lashA,
                                    &area->lashB};
    for (_JTPCMeshPart* part : parts) {
        if (!part->points) continue;
        for (int i = 0; i < part->pointCount; ++i) {
            _JTPCPoint3 p = part->points[i];
            // The forward pose applies X and then Y, so undoing it must start with Y. Swapping
            // either pair would leave a remainder of the side pose whenever both side rotations
            // are non-zero.
            p = Turned(p, centre, JTPC_AXIS_Y, backY);
            p = Turned(p, centre, JTPC_AXIS_X, backX);
            p = Turned(p, centre, axis, step);
            p = Turned(p, centre, JTPC_AXIS_X, forwardX);
            p = Turned(p, centre, JTPC_AXIS_Y, forwardY);
            part->points[i] = p;
        }
    }
    return 1;
}

int JTPCRotateSurround(_JTPCWorkingArea* area, int axis, int value, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    const int step = JTPCAngleStep(value);
    // Values 0 and 1 end here, before any point is touched.
    if (step == kCentreStep) return 1;
    _JTPCMeshPart& part = area->surroundMesh;
    if (!part.points) return 1;
    // Bounds the loop by the surround point constant as well as the part's own count, because the
    // weights are indexed alongside the points.
    const int count = part.pointCount < kJTPCSurroundPointCount ? part.pointCount : kJTPCSurroundPointCount;
    for (int i = 0; i < count; ++i) {
        const ZTFixed weight = area->arrays.surroundWeights[i];
        if (weight != 0) JTPCRotatePointWeighted(area, &part.points[i], axis, step, weight, model);
    }
    return 1;
}

// Turns about the mesh axes directly, without undoing the side rotations as JTPCRotateHeadParts
// does.
int JTPCRotateQuadPart(_JTPCWorkingArea* area, int axis, int value, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCMeshPart& part = area->quadPart;
    if (!part.points) return 1;
    const int step = JTPCAngleStep(value);
    for (int i = 0; i < part.pointCount; ++i) JTPCRotatePointStep(area, &part.points[i], axis, step, model);
    return 1;
}

int JTPCLiftShoulders(_JTPCWorkingArea* area, int first, int second, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    const _JTPCPoint3* v = area->arrays.vertices;
    _JTPCPoint3* s = area->arrays.surroundPoints;
    // Measured on the current vertices, so the lift scales with the shaped face and also changes
    // if the head has already been tilted.
    const ZTFixed unit = ZTFixDiv(WrapSubFix(v[kHeadTop].y, v[kChin].y), kLiftUnits);
    // With a head height of 180 the unit is 10, so a value of 51 gives 51 / 255 = 0.2 and a lift
    // of 2.0; a neighbour with share 0.3 then rises by 0.6. Lifts are added to the present y, so a
    // second call raises the points again.
    const ZTFixed liftFirst = ZTFixMul(unit, ZTFixDiv(ZTIntToFix(first), kFull));
    const ZTFixed liftSecond = ZTFixMul(unit, ZTFixDiv(ZTIntToFix(second), kFull));
    s[kShoulderA].y = WrapAddFix(s[kShoulderA].y, liftFirst);
    s[kShoulderB].y = WrapAddFix(s[kShoulderB].y, liftSecond);
    for (const JTPCWeightedIndex& e : model.shoulderSharesSecond)
        s[e.index].y = WrapAddFix(s[e.index].y, ZTFixMul(liftSecond, e.weight));
    for (const JTPCWeightedIndex& e : model.shoulderSharesFirst)
        s[e.index].y = WrapAddFix(s[e.index].y, ZTFixMul(liftFirst, e.weight));
    return 1;
}

// Copies positions at the time of the call; later turns of the face reach the outer points only
// through another call.
int JTPCUpdateOuterMesh(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    _JTPCPoint3* outer = area->arrays.outerPoints;
    const _JTPCPoint3* v = area->arrays.vertices;
    for (int i = 0; i < kJTPCOuterPointCount; ++i) outer[i] = v[model.outerCopyMap[i]];
    return 1;
}

// Posing the head and body after the templates have shaped the face: the
// head's three rotation values turn the face mesh and the parts that belong
// to it about the head centre, the surround mesh (neck and shoulders) follows
// by its per-point weights, the two shoulder values lift the shoulder points,
// and the outer mesh copies its face vertices.
//
// Axes are numbered 1 (X), 2 (Y) and 3 (Z); any other axis leaves a point as
// it is. Head and shoulder values run from -255 to 255. A value becomes a step
// of the small-angle table, whose step i turns by (i - 127) x 8/127 degrees:
// step 0 for values below -254, else (value >> 1) + 127, at most 254. The
// head centre is (headPivotX, y of rest vertex 33, headPivotZ).
//
// Every routine assumes an initialised area and writes only that area: the
// area's thread. The model tables come from the model given, which must pass
// JTPCCheckFaceModelCounts.
#pragma once

#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"
#include "ZTFixed.h"

inline constexpr int JTPC_AXIS_X = 1;
inline constexpr int JTPC_AXIS_Y = 2;
inline constexpr int JTPC_AXIS_Z = 3;

// The step of the small-angle table for a head or shoulder value.
int JTPCAngleStep(int value);

// Turns one point about the head centre by a step (clamped to 0 to 254).
// Reads: headPivotX, headPivotZ, arrays.baseVertices (the rest lower lip).
// Writes: the point only.
void JTPCRotatePointStep(const _JTPCWorkingArea* area, _JTPCPoint3* point, int axis, int step,
                         const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Moves a point by weight x (its turned position - its position).
void JTPCRotatePointWeighted(const _JTPCWorkingArea* area, _JTPCPoint3* point, int axis, int step, ZTFixed weight,
                             const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Turns a point about centre (the origin when null) by angle radians; the
// sine and cosine are round(65,536 sin) and round(65,536 cos) of the angle,
// halves away from zero, so an angle of 0 changes nothing.
void JTPCRotatePointFloat(_JTPCPoint3* point, const _JTPCPoint3* centre, int axis, float angle);

// JTPCRotatePointFloat on each of count points, the sine and cosine taken
// once.
void JTPCRotatePointsFloat(_JTPCPoint3* points, int count, const _JTPCPoint3* centre, int axis, float angle);

// Turns faceMesh, mouthStripA, mouthStripB, lashA and lashB by the value's
// step about the axis, in the face's own frame: each point is first turned
// back by the side rotations (-sideRotationY about Y, then -sideRotationX
// about X), then by the step, then forward again (+X, then +Y). Returns 1.
// Reads: the head centre (as JTPCRotatePointStep), sideRotationX, sideRotationY.
// Writes: arrays.vertices, mouthStripAPoints, mouthStripBPoints, lashAPoints,
// lashBPoints.
int JTPCRotateHeadParts(_JTPCWorkingArea* area, int axis, int value,
                        const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Moves each surround point of non-zero weight by its weight of the value's
// turn; nothing moves at step 127. Returns 1.
// Reads: the head centre, arrays.surroundWeights. Writes: arrays.surroundPoints.
int JTPCRotateSurround(_JTPCWorkingArea* area, int axis, int value,
                       const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Turns the four points of quadPart by the value's step. Returns 1.
// Reads: the head centre, quadPart. Writes: the points of quadPart (comic slot
// 5's quad in arrays.comicQuads).
int JTPCRotateQuadPart(_JTPCWorkingArea* area, int axis, int value,
                       const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Lifts the shoulder points of the surround mesh in y by U x value / 255,
// U = (y of vertex 17 - y of vertex 18) / 18: point 66 by the first value and
// point 73 by the second, and the model's shoulder-lift neighbours of each
// by their shares of its lift (131, 132, 50 and 130 by 0.3, 0.25, 0.3 and 0.3
// of the second's, 134, 135, 59 and 133 by the same shares of the first's in
// the built-in model). Returns 1.
// Reads: arrays.vertices 17 and 18. Writes: arrays.surroundPoints (the ten
// shoulder points).
int JTPCLiftShoulders(_JTPCWorkingArea* area, int first, int second,
                      const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Point i of outerMesh = the face vertex the model's outer copy map names for
// it (x, y and z), for all 151 points. Returns 1.
// Reads: arrays.vertices. Writes: arrays.outerPoints.
int JTPCUpdateOuterMesh(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The companion meshes of the fitted face and the values derived with them:
// texture coordinates, the surround mesh and its pins, the frame mesh, the
// two eyeballs and their texture, the header values, the face frame, the two
// teeth strips, the two lash strips, and the roll of the mesh. Fitting runs
// them once; the frame drivers re-run them whenever vertices move.
//
// Mesh units, the picture conversions (meshX, meshY, pixelX, pixelY of
// JTPCMeshSpace.h) and V_i for face vertex i are as in fitting; the half
// width is (x of V21 - x of V19) / 2. Every product is ZTFixMul and every
// quotient ZTFixDiv (a division by 0 gives 0), so none of these routines can
// fail; none checks its inputs. Each assumes an initialised area and works
// only on it and the record it is given: the area's thread. The model must
// pass JTPCCheckFaceModelCounts.
//
// Each routine lists the working-area fields it reads and writes (arrays.X
// for the area's arrays, refBlock.X for its reference block); it touches no
// other field of the area. Every routine also reads the model it is given,
// and those that move mesh parts read the mesh-part table.
#pragma once

#include "model/JTPCControlPoint.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"
#include "ZTFixed.h"

// (u, v) of every face vertex into texCoords and of every surround point
// into surroundCoords: u = (x + 256) / 512, v = 1 - (y + 256) / 512.
// Reads: arrays.vertices, arrays.surroundPoints.
// Writes: arrays.texCoords, arrays.surroundCoords.
void JTPCCalcTexCoords(_JTPCWorkingArea* area);

// Copies (x, y, z) of the 38 pinned face vertices onto their surround points.
// Reads: arrays.vertices. Writes: arrays.surroundPoints (the pinned points).
void JTPCPinSurround(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Builds the surround mesh from the record and the face. A record whose
// surround is set gives surround points 0 to 22 (meshX, meshY of its triples,
// z = half width x default z). A record whose surround is not set gives all
// 136 points from the defaults, placed on the face as fitting placed the
// template (scaled by fitMeasures words 2, 3 about words 0, 1 and moved by
// word 4, -word 5); its surround becomes set and its header is normalised
// (both eyeball sizes 255 when either is 0, groups 3 to 6 unset), and
// useRecord is treated as off. Then the pins, the construction of points 14
// to 135 (23 to 135 with useRecord) from the model's construction rows with
// z = half width x default z, and the pins again. Last, the record's extra
// points take the pixels of surround points 66 (A) and 73 (B) and its 136
// triples the pixels and depth of every surround point.
// Reads: faceWidth, faceHeight, arrays.vertices, fitMeasures (face centre,
// scale and offset; an unset record surround only), the record's surround.
// Writes: arrays.surroundPoints; in the record: surround, extraPointA,
// extraPointB, surroundSet and header (an unset surround only).
void JTPCFitSurround(_JTPCWorkingArea* area, _JTPCControlPoint* points, bool useRecord,
                     const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Surround point i = (meshX(x), meshY(y), z) of the record's triple i, for
// all 136.
// Reads: faceWidth, faceHeight, the record's surround.
// Writes: arrays.surroundPoints.
void JTPCSurroundFromRecord(_JTPCWorkingArea* area, const _JTPCControlPoint* points);

// The frame mesh: of the candidate surround points 74, 69, 79 and 78 the one
// with the largest y (the first on ties) gives frame point 0 and its seven
// listed surround points frame points 8 to 14; the candidates after it, in
// turn, give points 1 to 3 and 15 to 35. Points 4 to 7 are the corners
// (-256, 256), (256, 256), (256, -256), (-256, -256) of the mesh square, at
// depth 0. Each frame point's coordinates are (u, v) of its own position.
// Reads: arrays.surroundPoints. Writes: arrays.framePoints, arrays.frameCoords.
void JTPCBuildFrameMesh(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Point j of eyeballA = the face vertex of the model's list A, j, and the same
// for eyeballB with list B.
// Reads: arrays.vertices. Writes: arrays.eyeballAPoints, arrays.eyeballBPoints.
void JTPCEyeballPoints(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// eyeballFrame: word 1 the larger half height (p14.y - p13.y) / 2 of the two
// eyeballs, word 0 = word 1 x faceHeight / faceWidth (a 16.16 ratio, so a
// landscape picture keeps its radius), words 2 and 3 the centres x
// (p27.x + p0.x) / 2 of eyeball A and B, words 4 and 5 their centres y
// (p14.y + p13.y) / 2.
// Reads: arrays.eyeballAPoints, arrays.eyeballBPoints, faceWidth, faceHeight.
// Writes: eyeballFrame.
void JTPCEyeballFrame(_JTPCWorkingArea* area);

// The eyeball texture parameters t0 to t7 (refBlock.eyeballTexture) from the
// header values and the four eyeball values, and the coordinates of every
// eyeball point from them: u = t_u + ((x - centre x) / word 0) x t_su,
// v = 1 - t_v - ((y - centre y) / word 1) x t_sv.
// Reads: headerValues, eyeball, eyeballFrame, arrays.eyeballAPoints,
// arrays.eyeballBPoints.
// Writes: refBlock.eyeballTexture, arrays.eyeballACoords, arrays.eyeballBCoords.
void JTPCEyeballTexture(_JTPCWorkingArea* area);

// headerValues from the record's header: values 4, 5, 2, 3 and 10, 11, 8, 9
// (eyeball A and B), 28, 29, 26, 27 and 34, 35, 32, 33 (third layers) are
// low1, low2, high1, high2 of groups 1 to 4 divided by 256; values 16, 17,
// 14, 15 and 22, 23, 20, 21 are those of groups 5 and 6 divided by 255; the
// other twelve are 0.
// Reads: the record's header. Writes: headerValues.
void JTPCHeaderValues(_JTPCWorkingArea* area, const _JTPCControlPoint* points);

// faceFrame: the midpoints in x and y of the model's six lid pairs
// (faceFramePairs; (23, 26), (9, 10), (24, 25), (27, 30), (12, 13), (28, 29)
// in the built-in model); z of point k = half width x faceFrameBase[k] x
// meshDepthScale.
// Reads: arrays.vertices, faceFrameBase, meshDepthScale. Writes: faceFrame.
void JTPCFaceFrame(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Places both teeth strips from their defaults onto the mouth: depth, the
// side turn, the face's scale and offset (fitMeasures), the turn of the
// record's mouth line less the roll plus mouthAdjust[2], the mouth factors
// and depth, teethScale, the mouth offsets and the header's teeth shift. All
// centres "of group 4" are fitMeasures words 6 and 7. Reads teethScale as it
// stands: a mesh build sets it before calling this.
// Reads: arrays.vertices, fitMeasures (every word but the face centre),
// meshDepthScale, sideRotationY, rollAngle, mouthAdjust[2], teethScale, the
// record's mouth corners and header.
// Writes: arrays.mouthStripAPoints, arrays.mouthStripBPoints.
void JTPCPlaceTeeth(_JTPCWorkingArea* area, const _JTPCControlPoint* points,
                    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Places both lash strips from the model's lash tables onto the eyes: depth
// from styleProfile, the face's scale and offset, the roll about V9 (lashB)
// and V12 (lashA), point 1 onto that vertex, then the 15 pins of each strip:
// each pinned point takes its face vertex's x and y and depth + 30.0, and its
// outer point moves with it. The displacements are kept in
// refBlock.lashDisplacement (eye A, then eye B).
// Reads: arrays.vertices, arrays.styleProfile, fitMeasures (face centre,
// scale and offset), meshDepthScale, rollAngle.
// Writes: arrays.lashAPoints, arrays.lashBPoints, refBlock.lashDisplacement.
void JTPCPlaceLashes(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Rolls the face vertices and the points of parts 102 to 105 by angle steps
// about (rollCentreX, rollCentreY), in the picture's pixels. The surround
// mesh is not rolled.
// Reads: faceWidth, faceHeight, rollCentreX, rollCentreY.
// Writes: arrays.vertices, arrays.mouthStripAPoints, arrays.mouthStripBPoints,
// arrays.lashAPoints, arrays.lashBPoints.
void JTPCRollMesh(_JTPCWorkingArea* area, int angle);

namespace ZT::internal {

// The angle of the line from (x1, y1) to (x2, y2) in 1/256 turn: -64 or 64
// for a vertical line, else trunc(atan(dy / dx) x 128 / pi), less 128 when the
// line runs left and up, plus 128 when it runs left and not up.
int JTPCLineAngle(ZTFixed x1, ZTFixed y1, ZTFixed x2, ZTFixed y2) noexcept;

// Turns (x, y) by angle steps about (cx, cy):
// x' = cx + dx cos + dy sin, y' = cy - dx sin + dy cos.
void JTPCRollPoint(ZTFixed& x, ZTFixed& y, ZTFixed cx, ZTFixed cy, int angle) noexcept;

// Constructs points[row.target] from its anchors a, b, c and the first ratio
// of each pair: the feet P3 = a + r3 (b - a), P2 = a + r2 (c - a),
// P1 = b + r1 (c - b) and the crossing of two of the lines a-P1, b-P2, c-P3
// (the first usable pair), or the midpoint of their feet when parallel. z is
// kept. Returns false, changing nothing, for a row with an anchor of -1.
// points must hold every index the row names.
bool JTPCConstructPoint(_JTPCPoint3* points, const JTPCConstructionRow& row) noexcept;

}  // namespace ZT::internal

// The eyes' own deformation steps: the eyelids close by the closure sums the
// morph targets collected (channelSum0 for eye A, channelSum1 for eye B, 0
// to 255.0), the two lash strips stay on the eye outlines and curl while the
// lids move, and the texture coordinates of the lashes and of the eyes'
// second and third layers are computed.
//
// Eye A is feature group 3 and carries lashB; eye B is group 2 and carries
// lashA. Lash strips have 15 roots on their eye's outline and 15 tips;
// their curl groups turn tips about a pivot point of the strip. The lists
// are the model's (upper and lower lids, outlines, rest openings, brow
// points, lash roots and tips, curl groups, lash coordinates).
//
// Positions are mesh units (ZTFixed); the curl and the line helpers work in
// single-precision floats and round back half away from zero. A closed rest
// eye (a rest opening of 0) curls by 0 and a zero iris frame gives zero
// offsets, never an undefined value.
//
// Every routine assumes a laid-out area and writes only that area: the
// area's thread.
//
// Reads and writes, in the area: the closure reads channelSum0/1 and writes
// the lid vertices of arrays.vertices; the level closure also arrays.lidDelta;
// following and curling read arrays.vertices, baseVertices and channelSum0/1
// and write lashAPoints, lashBPoints, lashADelta and lashBDelta; the
// attachment writes the lash points and refBlock.lashDisplacement; the
// contour coordinates read headerValues 14 and 15 and write
// arrays.lashCoords; the layers read eyeballFrame, headerValues 26 to 29 and
// 32 to 35 and the eyeball points and write arrays.eyeLayerCoords. Nothing
// else.
#pragma once

#include <cstdint>

#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"
#include "ZTFixed.h"

// Eye selection of the clearing and level routines.
inline constexpr int JTPC_EYE_A = 0;
inline constexpr int JTPC_EYE_B = 1;
inline constexpr int JTPC_EYE_BOTH = 2;

// Zeroes the lid deltas (x, y, z) of the 15 outline vertices of eye A (mode
// 0), of eye B (1) or of both (2); any other mode clears nothing.
void JTPCClearLidDeltas(_JTPCWorkingArea* area, int mode, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Zeroes the 30 contour deltas of lashB (mode 0), of lashA (1) or of both
// (2); any other mode clears nothing.
void JTPCClearContourDeltas(_JTPCWorkingArea* area, int mode);

// Closes both eyes by the closure sums: each upper-lid vertex moves towards
// its lower partner by sum / 255.0 (all three coordinates), so at 255.0 it
// lies on it. First every lower-lid vertex below its eye's highest brow
// point is put in front of the brow in depth (the brow's largest z + 1.0),
// whether or not the eye closes.
void JTPCCloseEyelids(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Keeps the lash strips on the eye outlines in x and y (each tip moves as
// far as its root, each root goes onto its outline vertex) and curls the
// tips about the X axis by up to 139 degrees at full closure, in proportion
// to how far the middle of the upper lid moved from its root against the
// eye's rest opening. The curl adds to the contour deltas, which the morph
// clears once per frame, and every tip then moves by its delta.
void JTPCFollowEyelids(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Puts both lash strips on the eye outlines in x, y and z (tips move with
// their roots) and keeps the 15 displacements of each eye in the reference
// block's lashDisplacement (eye A, then eye B). Returns 1.
int JTPCAttachContours(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The lash strips' front and back texture coordinates: roots take the
// model's coordinates, tips the model's coordinates scaled about the strip's
// centre by 1 / header value 14 in u and 1 / header value 15 in v (a header
// value of 0 puts the tips on the centre). Returns 1.
int JTPCContourCoords(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The eyes' second-layer coordinates from the iris frame: u = 0.5 + (x -
// cx) / rX x 0.15, v = 0.5 - (y - cy) / rY x 0.15. Returns 1.
int JTPCEyeLayer2Coords(_JTPCWorkingArea* area);

// The third layer: the same with each eye's offsets and scales from header
// values 26 to 29 (eyeballA) and 32 to 35 (eyeballB). Returns 1.
int JTPCEyeLayer3Coords(_JTPCWorkingArea* area);

// Closes the eyes the mode selects by d = min(1.0, level x amount / 255.0)
// of their captured lid gaps: a lid delta component still 0 first captures
// the gap (lower - upper) of its pair. The gaps stay until
// JTPCClearLidDeltas. A level or amount of 0 changes nothing.
void JTPCCloseEyelidsLevel(_JTPCWorkingArea* area, uint16_t level, ZTFixed amount, int mode,
                           const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The attachment and curl of JTPCFollowEyelids for the eyes the mode
// selects, with one angle for every group: amount / 65,536 x (min(level,
// 255) x 139 / 255) degrees. Nothing moves when the last outline entry
// examined already sits on its root in x and y, and nothing curls at angle
// 0.
void JTPCCurlContours(_JTPCWorkingArea* area, uint16_t level, ZTFixed amount, int mode,
                      const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Turns vector about Y (axis mod 3 = 0), X (1) or Z (2) by degrees, in
// floats, into result (which may be vector).
void JTPCRotateVectorDeg(const _JTPCPoint3* vector, _JTPCPoint3* result, int axis, float degrees);

// 1 when vertex is on eye B's upper (lower) lid, 2 on eye A's, else 0.
int JTPCFindUpperLid(int vertex, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());
int JTPCFindLowerLid(int vertex, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// 1 when vertex is in list, a run of vertex numbers ended by -1 (at most
// maxLength entries are read); a null list holds nothing.
int JTPCIsListedVertex(const int16_t* list, int vertex, int maxLength = 1024);

// The intersection of the line through A and B with the line through C and
// D; for parallel lines C.
void JTPCIntersectLines(ZTFixed ax, ZTFixed ay, ZTFixed bx, ZTFixed by, ZTFixed cx, ZTFixed cy, ZTFixed dx, ZTFixed dy,
                        ZTFixed* resultX, ZTFixed* resultY);

// A + (B - A) turned about z by the angle between B - A and C - A (its
// cosine clamped to -1..1); C when either vector has length 0.
void JTPCRotateOntoLine(ZTFixed ax, ZTFixed ay, ZTFixed bx, ZTFixed by, ZTFixed cx, ZTFixed cy, ZTFixed* resultX,
                        ZTFixed* resultY);

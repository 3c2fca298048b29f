// Rigid edits of the face mesh in coarse pieces: the eleven feature groups of
// face vertices and the five mesh parts of ids 101 to 105 (surroundMesh,
// mouthStripA, mouthStripB, lashA, lashB).
//
// All coordinates are mesh units; every product is ZTFixMul and every
// quotient ZTFixDiv, and sums wrap as 32-bit values. Angles are whole steps of
// 1/256 turn; positive steps turn clockwise in the mesh's y-up space: a point
// about (cx, cy) goes to x' = cx + dx cos + dy sin, y' = cy - dx sin + dy cos.
// A step count is taken modulo 256, so any count turns by its angle.
//
// The routines assume an initialised area; they ignore a part id outside 101
// to 105 and a group outside 0 to 10, and pass over a group's indices that lie
// outside the face mesh. The area's thread.
//
// Reads and writes, in the area: the part routines the points of the part
// (arrays.surroundPoints, mouthStripAPoints, mouthStripBPoints, lashAPoints
// or lashBPoints, through the mesh-part table); the group routines
// arrays.vertices and arrays.featureGroups, with groups 8 and 4 also the
// mouth strips' points and group 8 the surround points. Nothing else.
#pragma once

#include "model/JTPCRecords.h"
#include "ZTFixed.h"

// Every point of part id: x += dx, y += dy.
void JTPCMovePointPart(_JTPCWorkingArea* area, int id, ZTFixed dx, ZTFixed dy);

// Every point of part id: x += dx, y += dy, z += dz.
void JTPCMovePointPart3D(_JTPCWorkingArea* area, int id, ZTFixed dx, ZTFixed dy, ZTFixed dz);

// Every point of part id: x = cx + (x - cx) sx, y = cy + (y - cy) sy.
void JTPCScalePointPart(_JTPCWorkingArea* area, int id, ZTFixed sx, ZTFixed sy, ZTFixed cx, ZTFixed cy);

// The same in three coordinates, about (cx, cy, cz).
void JTPCScalePointPart3D(_JTPCWorkingArea* area, int id, ZTFixed sx, ZTFixed sy, ZTFixed sz, ZTFixed cx, ZTFixed cy,
                          ZTFixed cz);

// Every point of part id turned by angle steps about (cx, cy).
void JTPCRotatePointPart(_JTPCWorkingArea* area, int id, int angle, ZTFixed cx, ZTFixed cy);

// Moves the vertices of a group by (dx, dy); with relative set, dx is first
// multiplied by the face's width / 365.7577 and dy by its height / 414.0155
// (the width is x of vertex 21 - x of vertex 19, the height y of vertex 17 -
// y of vertex 18; the constants are those of the reference face), so that a
// move means the same on every face. Group 8 (the whole face) then
// recomputes every group's box, any other group only moves its own centre.
// Groups 8 and 4 (the mouth) carry both mouth strips along; the surround
// mesh stays.
// Also reads arrays.vertices 17 to 21 (the face's size) when relative.
void JTPCMoveGroup(_JTPCWorkingArea* area, int group, ZTFixed dx, ZTFixed dy, int relative);

// Scales the vertices of a group by (sx, sy) about its centre. Group 8 then
// recomputes every box and scales the surround mesh about the new centre of
// group 8; any other group scales its half extents. Groups 8 and 4 scale both
// mouth strips about the centre of group 4.
void JTPCScaleGroup(_JTPCWorkingArea* area, int group, ZTFixed sx, ZTFixed sy);

// Turns the vertices of a group by angle steps about its centre. Group 8 then
// recomputes every box and turns the surround mesh about the new centre of
// group 8; any other group keeps its centre and takes as half extents the
// largest turned offsets x' - cx and y' - cy of its vertices (at least 0).
// Groups 8 and 4 turn both mouth strips about the centre of group 4.
void JTPCRotateGroup(_JTPCWorkingArea* area, int group, int angle);

namespace ZT::internal {

// The cosine and sine of a turn by a whole number of 1/256 steps.
struct JTPCTurn {
    ZTFixed cosine;
    ZTFixed sine;
};
JTPCTurn JTPCTurnOf(int steps) noexcept;

// Turns (x, y) about (cx, cy) by the turn.
void JTPCTurnPoint(ZTFixed& x, ZTFixed& y, ZTFixed cx, ZTFixed cy, JTPCTurn turn) noexcept;

}  // namespace ZT::internal

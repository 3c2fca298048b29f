// The face core's checks and small routines over its records.
//
// The validators answer JTPC_VALID (1) or one of their own negative codes
// (JTPCStatus.h). They only read; any thread may call them on records it may
// read.
#pragma once

#include <cstdint>

#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"
#include "model/JTPCStatus.h"
#include "raster/QD2Image.h"

// 1 when the area's self pointer holds the area's own address and its
// signature reads "JTPC"; -201 otherwise, also for a null area. Drivers test
// for null first (-11) and then call this (-2 on failure).
int JTPCCheckWorkingArea(const _JTPCWorkingArea* area);

// 1 for a descriptor with pixels, of pixel type 0 to 3, with a width of 1 to
// maxWidth and a height of 1 to maxHeight; -102 null descriptor, -103 null
// pixels, -202 other pixel type, -203 size out of range (checked in that
// order).
int JTPCCheckImage(const QD2Image* image, int maxWidth, int maxHeight);

// Whether the points the record's type requires lie in the picture,
// [0, width) x [0, height) in 16.16 pixels: type 0 requires points 0 to 3,
// type 3 points 51 to 314, types 1, 2 and 4 are accepted as they are.
// 1 valid; 0 for a type above 4; -101 null record; -102 null image; -302 a
// required point outside.
int JTPCCheckControlPoints(const QD2Image* face, const _JTPCControlPoint* points);

// 1 when the record's type is 0 or its face box (points 17, 18, 19, 21) lies
// in the picture; -301 otherwise; -101 null record; -102 null image.
int JTPCCheckFaceBox(const QD2Image* face, const _JTPCControlPoint* points);

// 1 when the part's triangles, points, coords and extra are all set, else
// -501 (-101 for a null part).
int JTPCCheckMeshPart(const _JTPCMeshPart* part);

// Clamps the vertices of feature group id (0 to 10), or for id 101 the
// surround points, into the mesh square: x above meshHalfWidth becomes
// meshHalfWidth, x below -255.99998 becomes -256.0, y at or above 256.0
// becomes 256.0, y below -meshHalfHeight becomes -meshHalfHeight. Returns the
// number of points handled; any other id is returned unchanged. A group's
// indices outside the face mesh are passed over. Assumes a valid area.
// Reads: meshHalfWidth, meshHalfHeight, arrays.featureGroups (the group's
// list). Writes: arrays.vertices (or arrays.surroundPoints for id 101).
int JTPCClampGroup(_JTPCWorkingArea* area, int id);

// Stores a status number in the area as the signed 16-bit value it is.
inline void JTPCSetStatus(_JTPCWorkingArea* area, int status) noexcept { area->status = static_cast<int16_t>(status); }
inline void JTPCSetStatus(_JTPCGlobalArea* area, int status) noexcept { area->status = static_cast<int16_t>(status); }

namespace ZT::internal {

// Recomputes the box of every feature group from the current face vertices:
// centre = (max + min) / 2 and half size = (max - min) / 2 of x and of y over
// the group's vertices. A group without vertices gets an empty box at 0.
// Indices outside the face mesh are passed over. Assumes a laid-out area.
// Reads: arrays.vertices. Writes: arrays.featureGroups (the boxes).
void JTPCComputeGroupBoxes(_JTPCWorkingArea* area);

// Points the array table and the sixteen comic-slot pointers at the area's
// own arrays. Writes nothing else. The block must be at least
// JTPCFGetWorkingMemorySize() bytes, suitably aligned.
void JTPCLayOutArrays(_JTPCWorkingArea* area);

// Writes meshPartTable: faceMesh, surroundMesh, mouthStripA, mouthStripB,
// lashA, lashB, eyeballA, eyeballB, outerMesh, frameMesh.
void JTPCLayOutMeshPartTable(_JTPCWorkingArea* area);

// Points the twelve contour lists' x and y pointers at their values in the
// reference block: list k's x values, then its y values, list after list.
void JTPCLayOutContourLists(_JTPCWorkingArea* area);

// The states of an area that routines' headers assume, for the asserts of a
// Debug build (a driver reports a bad area with JTPCCheckWorkingArea
// instead). Laid out, as JTPCTFInitWorkingMemory leaves it: the array table
// points at the area's own arrays.
inline bool JTPCIsLaidOut(const _JTPCWorkingArea* area) noexcept
{
    return area != nullptr && area->arrayTable.vertices == area->arrays.vertices
           && area->arrayTable.refBlock == &area->arrays.refBlock;
}

// Initialised: laid out, with the mesh-part table, the self pointer and the
// signature that the initialisation writes.
inline bool JTPCIsInitialised(const _JTPCWorkingArea* area) noexcept
{
    return JTPCIsLaidOut(area) && area->meshPartTable[0] == &area->faceMesh && JTPCCheckWorkingArea(area) == JTPC_VALID;
}

}  // namespace ZT::internal

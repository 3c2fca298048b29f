// Face fitting: one face picture and its control points become the
// character's face mesh (the 315 face vertices in mesh space and their
// texture coordinates), its companion point sets (surround, frame, teeth,
// eyeballs, lashes) and a completed control-point record of type 3.
//
// The template mesh of the face model is scaled and moved as a whole so that
// the face box of the control points matches the template's, the eye groups
// and the teeth are fitted to the points given, every given point is put in
// place and each remaining vertex is constructed from three anchor vertices
// by the model's ratios. Sparse records (types 0, 1, 2, 4) are fitted this
// way and written back as type 3; a type-3 record is turned into the mesh
// directly and given depth. Everything is computed in 16.16; the picture is
// only measured, never read.
//
// Every routine works only on the area and the record it is given: the
// area's thread (the frame preparation re-runs JTPCBuildMesh on the worker
// preparing that character).
//
// Each routine lists the working-area fields it reads and writes (arrays.X
// for the area's arrays, refBlock.X for its reference block) and touches no
// other field. The mesh-part table, the feature groups' vertex lists and the
// contour lists' pointers, as the initialisation laid them out, are read
// throughout and not listed. The fitting's scratch is the contour lists
// (refBlock.contourX, contourY and contourValues, laid out again by every
// sparse build) and the curve scratch (refBlock.curveControl, curveOutput,
// curveSpanLength, curveSlopeX, curveSlopeY).
#pragma once

#include <cstdint>

#include "model/JTPCControlPoint.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"
#include "raster/QD2Image.h"

struct _ZTImage;

// The largest face picture fitting takes, in pixels each way.
inline constexpr int kJTPCMaxFaceSide = 2048;

// The argument of JTPCSetMeshPoint: a face vertex and its new position in
// 16.16 pixels of the face picture.
struct _JTPCMeshPointSetting {
    int32_t index;
    ZTFixed x;
    ZTFixed y;
};

// Fits the area's face to the picture and the control points, which come
// back completed as type 3 (every one of the 315 points, the surround
// triples and both extra points). A record already of type 3 (a fitted
// record kept by the host) is fitted as it stands: its points are kept, and
// the roll, the face's scale and offset and the mouth measures that the
// teeth need are measured on its own points by the teeth rule it carries;
// a type-3 record without a surround gets one. Every fit ends that way on
// the record it returns, so that record fits a fresh area to exactly the
// area of its fit (the roll and the measures kept are those of the returned
// record, within rounding of the given points').
// Returns 0 with status 201; -11 for a null area (no status); -3 with status
// -1 for a null picture or one that cannot be described (the floating-point
// type, padded rows, pooled pixels that cannot be mapped); otherwise as
// JTPCDetectQD. On any failure the area (but for its status) and the record
// are left as they were.
// Reads: flags (roll correction, closing the inner lips), rollCentreX,
// rollCentreY and rollAngle (as the last fitting left them, when the roll is
// not corrected), sideRotationX, sideRotationY, meshDepthScale, faceFrameBase,
// eyeball, mouthAdjust[2] (the teeth are placed before it is cleared),
// arrays.styleDepth, arrays.styleProfile.
// Writes: status, faceWidth, faceHeight, meshHalfWidth, meshHalfHeight, meshWidth,
// meshHeight, rollCentreX, rollCentreY, rollAngle (roll correction only),
// fitMeasures, headPivotX, headPivotY, headPivotZ, teethScale, mouthAdjust,
// faceFrame, largeFace, eyeballFrame, headerValues; arrays.vertices,
// baseVertices, texCoords, surroundPoints, surroundCoords, framePoints,
// frameCoords, mouthStripAPoints, mouthStripBPoints, mouthStripABase,
// mouthStripBBase, eyeballAPoints, eyeballBPoints, eyeballACoords,
// eyeballBCoords, lashAPoints, lashBPoints, featureGroups (lists and boxes),
// comicQuads (the rest points of every slot); refBlock.eyeballTexture,
// lashDisplacement and the fitting's scratch; the record.
// On failure: status only.
int16_t JTPCDetect(_JTPCWorkingArea* area, _JTPCControlPoint* points, _ZTImage* picture);

// JTPCDetect on a descriptor, with its checks in this order: -11 for a null
// area (no status); -2 with status -202 for an area that fails the validity
// check; -12 with status -203 for null points; -3 with status -205 for a
// picture that JTPCCheckImage refuses (no pixels, a pixel type other than 0
// to 3, a side of 0 or above 2,048); -21 with status -206 when the control
// points are refused (a required point outside the picture, a type above
// 4); else 0 with status 201.
// Reads and writes: as JTPCDetect.
int16_t JTPCDetectQD(_JTPCWorkingArea* area, _JTPCControlPoint* points, QD2Image* picture);

// The fitting itself, without statuses: 1 fitted, 0 refused (the control
// points fail JTPCCheckControlPoints, or their type is above 4), the area and
// the record then untouched. Assumes an initialised area and a picture that
// JTPCCheckImage accepts.
// Reads and writes: as JTPCDetect, but for status.
int JTPCFitFace(_JTPCWorkingArea* area, QD2Image* picture, _JTPCControlPoint* points,
                const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// One mesh build from the record on the area's face size and roll. For a
// sparse record the template is fitted to its points and every point of the
// record is written back (a type-0 record becomes type 1); a type-3 record
// gives the vertices with their depth, the teeth, lashes, surround, eyeballs
// and header values. Run by fitting and by the frame preparation. Whether it
// built: false, with nothing done, for a null area or record or a type above
// 4.
// Reads: faceWidth, faceHeight, flags (roll correction), rollCentreX,
// rollCentreY, rollAngle, fitMeasures, sideRotationX, sideRotationY,
// meshDepthScale, eyeball, mouthAdjust[2], arrays.styleDepth,
// arrays.styleProfile.
// Writes, for a sparse record: fitMeasures, arrays.vertices, surroundPoints,
// mouthStripAPoints, mouthStripBPoints, featureGroups, comicQuads (rest
// points), the fitting's scratch and the record. For a type-3 record:
// headPivotX, headPivotZ, teethScale, eyeballFrame, headerValues;
// arrays.vertices, baseVertices, surroundPoints, mouthStripAPoints,
// mouthStripBPoints, mouthStripABase, mouthStripBBase, eyeballAPoints,
// eyeballBPoints, eyeballACoords, eyeballBCoords, lashAPoints, lashBPoints;
// refBlock.eyeballTexture, lashDisplacement and, with roll correction, the
// curve scratch.
bool JTPCBuildMesh(_JTPCWorkingArea* area, _JTPCControlPoint* points,
                   const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Mesh x and y of a 16.16 pixel coordinate of the fitted picture:
// 512 x (x / (faceWidth - 1)) - 256 and 256 - 512 x (y / (faceHeight - 1)).
// Reads: faceWidth, faceHeight. Writes: nothing.
ZTFixed JTPCPixelToMeshX(const _JTPCWorkingArea* area, ZTFixed x);
ZTFixed JTPCPixelToMeshY(const _JTPCWorkingArea* area, ZTFixed y);

// *outX = JTPCPixelToMeshX(x), *outY = JTPCPixelToMeshY(y); returns the y.
int Image2MeshCoordinateCVT(const _JTPCWorkingArea* area, ZTFixed x, ZTFixed y, int* outX, int* outY);

// Moves one face vertex to a pixel position (its depth kept) and refreshes
// what depends on it: the pinned surround points, the frame mesh, the
// texture coordinates, the eyeball points, frame and texture. 1, or 0 with
// nothing changed for an index outside 0 to 314 or a null setting.
// Reads: faceWidth, faceHeight, headerValues, eyeball.
// Writes: arrays.vertices (the one vertex), texCoords, surroundPoints (the
// pinned points), surroundCoords, framePoints, frameCoords, eyeballAPoints,
// eyeballBPoints, eyeballACoords, eyeballBCoords; eyeballFrame,
// refBlock.eyeballTexture.
int JTPCSetMeshPoint(_JTPCWorkingArea* area, const _JTPCMeshPointSetting* setting,
                     const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

namespace ZT::internal {

// The feature points 4 to 19 and 21 of a type-0 record from its eyes (0, 1)
// and mouth corners (2, 3), on working copies x[0..22] and y[0..22] of 16.16
// pixels: the table of the face's proportions in eye distance, mouth width
// and eye-to-mouth height (each at least 0), applied in order (point 9 uses
// the new point 8), then every point 0 to 22 clamped into the box of points
// 19, 21 (x) and 17, 18 (y). Points 20 and 22 are left to the mesh build.
void JTPCDeriveFeaturePoints(ZTFixed* x, ZTFixed* y);

// Completes a fitted record: every point from the type's count to 314 takes
// the pixel position of its vertex; with the close-inner-lips flag, the
// upper inner-lip points of a sparse record take the lower ones' positions
// and the inner-lip curves are run on the record; the type becomes 3.
// Reads: faceWidth, faceHeight, flags (closing the inner lips),
// arrays.vertices. Writes: the record, and the curve scratch.
void JTPCCompleteControlPoints(_JTPCWorkingArea* area, _JTPCControlPoint* points,
                               const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

}  // namespace ZT::internal

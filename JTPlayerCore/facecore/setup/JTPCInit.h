// The steps of a working area's initialisation that other parts of the face
// core run on their own: the reset of the point sets to the face model at
// rest (the start of every fitting) and the software rasteriser's set-up.
// Each assumes an area laid out by JTPCTFInitWorkingMemory and works only on
// that area: the area's thread.
#pragma once

#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"

namespace ZT::internal {

// The defaults of JTPCInit on the given model, which must pass
// JTPCCheckFaceModelCounts (-1 with status -103 otherwise, the area left as
// it was). Results and statuses as CJTPlayerCoreAPI::JTPCInit.
int JTPCInitWithModel(_JTPCWorkingArea* area, const JTPCFaceModel& model);

// Puts the model's rest geometry into the area: face vertices, surround
// points, both teeth strips, the feature-group table (lists of the model,
// boxes 0) and the four points (x, y) of every comic slot at (-256.0, 256.0)
// with depth 0. Nothing else is touched.
// Reads: nothing of the area. Writes: arrays.vertices, surroundPoints,
// mouthStripAPoints, mouthStripBPoints, featureGroups, comicQuads (points).
void JTPCResetPointSets(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The built-in mesh style of the model, as SetDefaultMeshStyle writes it.
// Writes: arrays.styleDepth, styleList1Index, styleList1Value,
// styleList2Index, styleList2Value, styleProfile, styleList1, styleList2.
void JTPCSetDefaultMeshStyle(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Zeroes the rasteriser's context and makes the area's mesh in it
// (rasterState). 1, or 0 when either step fails.
// Writes: rasterContext, rasterState.
int JTPCInitRasterState(_JTPCWorkingArea* area);

// The software set-up: rasterState null and rasterReady 1, then
// JTPCInitRasterState, then the 32 mouth-interior coordinates. On a zeroed
// context the one-block mesh always fits, so the result is 1.
// Writes: rasterContext, rasterState, rasterReady, arrays.mouthInteriorCoords.
int JTPCInitSoftRender(_JTPCWorkingArea* area, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

}  // namespace ZT::internal

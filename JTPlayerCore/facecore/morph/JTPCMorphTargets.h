// The two deformations that carry most of an expression.
//
// Morph targets move face vertices by stored offsets: fractions of the face's
// size and of the size of the vertex's feature group, both taken from the
// group boxes as they stand when the targets are applied, blended by one
// weight per target (256 full) and a template weight. Bones turn and move
// weighted vertex sets about the head pivot: bone part 0 is the head (the
// area's style list 1), bone part 1 the jaw (style list 2); the upper mouth
// strip (mouthStripB) rides rigidly on the head, the lower (mouthStripA) on
// the jaw.
//
// Each layer keeps its last displacement in delta arrays of the area and
// takes it back before it adds the new one, so applying the same layer again
// replaces it; clearing the deltas first makes an application add to what
// the earlier steps left instead. The strips' target deltas are stored with
// the opposite sign of their displacement.
//
// Units: a bone step turns by pi/256 (128 steps a quarter turn); a bone
// translation step is one mesh unit. Weights and bone values are unsigned
// 16-bit words; they become 16.16 in unsigned arithmetic, so words up to
// 32,767 keep their value and larger ones wrap as a 32-bit product does.
//
// Every routine assumes a laid-out area and writes only that area: the
// area's thread. The model's tables must pass JTPCCheckFaceModelCounts.
//
// Reads and writes, in the area: the targets read arrays.featureGroups and
// write arrays.vertices, mouthStripAPoints, mouthStripBPoints,
// faceTargetDelta, mouthStripADelta and mouthStripBDelta; the bones read
// arrays.baseVertices, mouthStripABase, mouthStripBBase, headPivotX/Y/Z,
// styleList1.count, styleList2.count and the style arrays (styleList1Index,
// styleList1Value, styleList2Index, styleList2Value) and write
// arrays.vertices, the two strips' points, boneDelta and the two strip
// deltas. Nothing else.
#pragma once

#include <cstdint>
#include <span>

#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"
#include "ZTFixed.h"

// The twelve targets that give way to a viseme (the mouth shapes).
inline constexpr int kJTPCMutedTargets[12] = {10, 15, 16, 17, 18, 19, 20, 21, 25, 28, 29, 30};

// 1 when index is one of the twelve muted targets, else 0.
int JTPCIsMutedTarget(int index);

// Zeroes the target deltas of faceMesh, mouthStripA and mouthStripB.
void JTPCClearTargetDeltas(_JTPCWorkingArea* area);

// Applies count targets of the tables with their weights (256 full) at the
// template weight: takes back the last target displacement, clears the
// target deltas, then adds each target of non-zero weight. A face vertex
// moves by (u x xFace) x (weight x face width) + (u x xGroup) x (weight x
// group width) in x, likewise in y with the heights, u = weight_i / 256; z
// never changes. Targets 32 to 34 leave the 52 eyelid vertices to the
// eyelid closure. A strip point moves by -(weight x weight_i / 256) x
// (fraction x its strip's box size). With mute set the twelve muted targets
// count as weight 0. A count above the face table's length is cut to it; a
// null weights pointer applies nothing (the undo and clear still happen);
// records naming a point outside their mesh are passed over. Returns 1.
int JTPCApplyMorphTargets(_JTPCWorkingArea* area, std::span<const JTPCFaceTargetEntry> faceTable,
                          std::span<const JTPCStripTargetEntry> stripATable,
                          std::span<const JTPCStripTargetEntry> stripBTable, int count, const uint16_t* weights,
                          ZTFixed weight, int mute, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Zeroes the bone deltas of faceMesh and both strip delta arrays.
void JTPCClearBoneDeltas(_JTPCWorkingArea* area);

// Applies the twelve bone values (127 neutral) to partCount bone parts (at
// most 2; more are cut) at the weight: takes back the last bone
// displacement of the face and both strips (x, y, z), clears the bone
// deltas, then for part k turns its vertices' rest positions by values 6k to
// 6k + 2 (about Y, X, Z; value - 127 steps, at most 127) about the head
// pivot set back by half the rest mesh's depth, and moves them by values 6k
// + 3 to 6k + 5 (value - 127 units along x, y, z), each by its list weight x
// the weight; the riding strip follows at list weight 1. A list's count is
// cut to its capacity (315, 161) and entries naming a vertex outside the
// face mesh are passed over. unused is not read. Returns 1.
int JTPCApplyBones(_JTPCWorkingArea* area, const void* unused, int partCount, const uint16_t* values, ZTFixed weight,
                   const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// The step table's cosine and sine of n steps (n clamped to -127..127):
// T[|n|] and sign(n) x T[127 - |n|], the sign of 0 being +, so the sine of
// step 0 is the table's last entry.
ZTFixed JTPCStepCos(int n, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());
ZTFixed JTPCStepSin(int n, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Turns source by n steps about axis t mod 3 (0 Y, 1 X, 2 Z) into
// destination (which may be source).
void JTPCRotateStep(const _JTPCPoint3* source, _JTPCPoint3* destination, int t, int n,
                    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Turns the rest points of mouthStripA (mouthStripB) by n steps about axis t
// mod 3 about the head pivot set back by depthOffset in z, and adds
// (turned - rest) x weight to the strip's delta.
void JTPCRotateStripA(_JTPCWorkingArea* area, int t, int n, ZTFixed depthOffset, ZTFixed weight,
                      const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());
void JTPCRotateStripB(_JTPCWorkingArea* area, int t, int n, ZTFixed depthOffset, ZTFixed weight,
                      const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

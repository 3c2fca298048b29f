// The steps of a frame's preparation that are not track steps: the static
// pose of a character without animation, the mesh rebuilt for a frame, and
// the arithmetic of the life mode and of the clip-edge blending.
//
// CJTPlayerCoreAPI::JTPCPrepareFrameMT, JTPCApplyLifeModeAnimation and
// JTPCApplyEndJTSLifeModeAnimation run them in their order. Each step works
// only on the area (and the record or stamp collection) it is given: the
// area's thread. They assume an initialised area.
#pragma once

#include <cstdint>

#include "anim/JTPCComicRecords.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"
#include "ZTFixed.h"

// The nine move accumulators of a frame, in their order: head x, y, z;
// shoulder 0, 1; eyeball 0 to 3 (the order of savedHSE).
inline constexpr int kJTPCMoveValueCount = 9;

// The static pose: every stamp index -1, noAnimation 1, all eight comic
// slots emptied, the mesh rebuilt from the record at rest (JTPCBuildMesh),
// the group boxes recomputed and, with JTPC_AREA_ROLL_CORRECTION, the mesh
// rolled by rollAngle; the nine move values take liveValues' offsets when
// its switch is on, else 0.
// Writes: noAnimation, comicSlots, headAxis0..2, shoulder0, shoulder1,
// eyeball, what JTPCBuildMesh and JTPCRollMesh write, the group boxes; the
// stamp indexes.
void JTPCPrepareStaticPose(_JTPCWorkingArea* area, _JTPCControlPoint* points, _tmpJTPCStampCollect* stamps);

// The mesh of a frame: JTPCBuildMesh from the record, the surround pins, the
// texture coordinates of the two shoulder points of the surround from their
// positions, the group boxes and, with JTPC_AREA_ROLL_CORRECTION, the roll
// by rollAngle.
// Writes: what JTPCBuildMesh, JTPCPinSurround and JTPCRollMesh write,
// arrays.surroundCoords (the shoulder points), the group boxes.
void JTPCRebuildFrameMesh(_JTPCWorkingArea* area, _JTPCControlPoint* points);

// Whether the area's face was ever fitted: a face scale of fitMeasures not 0.
bool JTPCIsFitted(const _JTPCWorkingArea* area) noexcept;

// The nine move accumulators as a copy and back.
void JTPCGetMoveValues(const _JTPCWorkingArea* area, int16_t out[kJTPCMoveValueCount]) noexcept;
void JTPCSetMoveValues(_JTPCWorkingArea* area, const int16_t in[kJTPCMoveValueCount]) noexcept;

// The life pass's moves at the character's intensity: each accumulator v
// becomes floor(v x intensity) (of the 16.16 product), also kept in savedHSE.
void JTPCScaleLifeMoves(_JTPCWorkingArea* area) noexcept;

// Parks the life pass's expression in the life slots: exprValue2/3 =
// exprValue0/1 x intensity, lifeTemplateIndex0/1 = templateIndex0/1; then
// the ordinary slots are cleared (weights 0, indexes -1).
void JTPCParkLifeTemplates(_JTPCWorkingArea* area) noexcept;

// What the clip's preparation left, kept while the life pass runs.
struct JTPCClipResults {
    uint32_t templateFlag[2];
    int16_t templateIndex[2];
    ZTFixed exprValue[2];
    int16_t visemeIndex[2];
    ZTFixed visemeValue[2];
    int16_t moves[kJTPCMoveValueCount];
};

// Saves the clip's results, then clears the expression and viseme slots
// (weights 0, indexes -1); the moves are kept.
JTPCClipResults JTPCTakeClipResults(_JTPCWorkingArea* area) noexcept;

// Puts every saved clip result back.
void JTPCRestoreClipResults(_JTPCWorkingArea* area, const JTPCClipResults& clip) noexcept;

// Where a frame lies against the clip's edges, and the clip's weight there.
enum class JTPCClipEdge { FadeIn, FadeOut, Outside, Inside };
struct JTPCClipWeight {
    JTPCClipEdge edge;
    double h;  // 0 to 1; Outside: 0
};

// The clip weight at renderTime: the fade-in over the first 500 ms of a clip
// whose first key in effect (earliest) is at 500 ms or later; the fade-out
// over the 500 ms after its end; outside; inside at weight 1.
JTPCClipWeight JTPCClipWeightAt(uint32_t clipStart, uint32_t clipEnd, uint32_t renderTime, uint32_t earliest) noexcept;

// Cross-fades the clip's saved results with the life pass the area holds:
// the clip's templates and flags back at weight h, its visemes back
// unscaled, the life weights at 1 - h, and each move trunc(h x clip) +
// trunc((1 - h) x life) as 16 bits.
void JTPCBlendClipAndLife(_JTPCWorkingArea* area, const JTPCClipResults& clip, double h) noexcept;

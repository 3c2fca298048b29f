/*
 * Prepares one frame's mesh and combines the moves and expression weights of two passes, the
 * clip's and the life animation's, all held in one working area. JTPCTakeClipResults saves the
 * clip's values and empties its slots so that the life pass can write into the same fields.
 * JTPCScaleLifeMoves and JTPCParkLifeTemplates then bring the life values to the character's
 * intensity. JTPCClipWeightAt gives the weight for JTPCBlendClipAndLife, which needs the life
 * expression already parked and the life moves still in the area. JTPCRestoreClipResults instead
 * puts the clip back unmixed.
 */
#include "prepare/JTPCPrepareSteps.h"

#include <array>
#include <cassert>

#include "anim/JTPCComic.h"
#include "fit/JTPCDerived.h"
#include "fit/JTPCFit.h"
#include "model/JTPCCore.h"
#include "model/generated/JTPCLandmarks.h"

namespace {

// Mesh positions from -256 to 256 in 16.16 cover the full texture range of 0 to 1.
constexpr ZTFixed kMeshHalf = 256 << 16;
constexpr ZTFixed kMeshSpan = 512 << 16;

// Shifts by 256, divides by 512 and flips y, since texture rows run opposite to mesh y. The point
// (0, 256) gives u = 256 / 512 = 0.5 and v = 1 - 512 / 512 = 0.
_JTPCTexCoord CoordOf(const _JTPCPoint3& p) noexcept
{
    return {ZTFixDiv(ZT::internal::WrapAddFix(p.x, kMeshHalf), kMeshSpan),
            ZT::internal::WrapSubFix(ZTFIX_ONE, ZTFixDiv(ZT::internal::WrapAddFix(p.y, kMeshHalf), kMeshSpan))};
}

// Both callers roll last, after the group boxes, so the boxes are computed from the unrolled
// points.
void RollIfCorrected(_JTPCWorkingArea* area)
{
    if ((area->flags & JTPC_AREA_ROLL_CORRECTION) != 0) JTPCRollMesh(area, area->rollAngle);
}

using MoveFieldList = std::array<int16_t*, kJTPCMoveValueCount>;

// The order here must match savedHSE, JTPCClipResults::moves and the value list in
// JTPCPrepareStaticPose, because all of them are indexed by position. The pointers lead into the
// area and are valid only as long as it is.
MoveFieldList MoveFields(_JTPCWorkingArea* area) noexcept
{
    return {&area->headAxis0,  &area->headAxis1,  &area->headAxis2,  &area->shoulder0, &area->shoulder1,
            &area->eyeball[0], &area->eyeball[1], &area->eyeball[2], &area->eyeball[3]};
}

// The shift is done on the unsigned value so that a negative move is well defined: -3 becomes
// 0xFFFD0000.
ZTFixed ToFix(int v) noexcept { return static_cast<ZTFixed>(static_cast<uint32_t>(v) << 16); }

}  // namespace

bool JTPCIsFitted(const _JTPCWorkingArea* area) noexcept
{
    return area->fitMeasures[kJTPCFitFaceScaleX] != 0 || area->fitMeasures[kJTPCFitFaceScaleY] != 0;
}

void JTPCPrepareStaticPose(_JTPCWorkingArea* area, _JTPCControlPoint* points, _tmpJTPCStampCollect* stamps)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    for (int16_t& index : stamps->index) index = -1;
    area->noAnimation = 1;
    // Every slot, the fixed effects' too: the drawing refuses a frame whose
    // slot is in use without a stamp.
    for (uint16_t k = 0; k < kJTPCComicSlotCount; ++k) JTPCResetEffectSlot(area, k);
    JTPCBuildMesh(area, points);
    ZT::internal::JTPCComputeGroupBoxes(area);
    RollIfCorrected(area);
    const _JTPCLiveValues& live = area->liveValues;
    const bool on = live.on != 0;
    // All nine values are written even when the switch is off, so no move of an earlier frame
    // survives in the static pose.
    const int16_t values[kJTPCMoveValueCount] = {
        on ? live.head[0] : int16_t{0},     on ? live.head[1] : int16_t{0},     on ? live.head[2] : int16_t{0},
        on ? live.shoulder[0] : int16_t{0}, on ? live.shoulder[1] : int16_t{0}, on ? live.eyeball[0] : int16_t{0},
        on ? live.eyeball[1] : int16_t{0},  on ? live.eyeball[2] : int16_t{0},  on ? live.eyeball[3] : int16_t{0}};
    JTPCSetMoveValues(area, values);
}

void JTPCRebuildFrameMesh(_JTPCWorkingArea* area, _JTPCControlPoint* points)
{
    assert(ZT::internal::JTPCIsInitialised(area));
    JTPCBuildMesh(area, points);
    // The pins go in before the shoulder coordinates are derived, because those are read from the
    // positions the pinning leaves.
    JTPCPinSurround(area);
    _JTPCAreaArrays& a = area->arrays;
    // The shoulders move with the pins' neighbours; their coordinates follow.
    for (int point : {JTPCLandmarks::kShoulderA, JTPCLandmarks::kShoulderB})
        a.surroundCoords[point] = CoordOf(a.surroundPoints[point]);
    ZT::internal::JTPCComputeGroupBoxes(area);
    RollIfCorrected(area);
}

void JTPCGetMoveValues(const _JTPCWorkingArea* area, int16_t out[kJTPCMoveValueCount]) noexcept
{
    // The cast only lets the getter share the field list with the setter; nothing is written
    // through it.
    const MoveFieldList fields = MoveFields(const_cast<_JTPCWorkingArea*>(area));
    for (int i = 0; i < kJTPCMoveValueCount; ++i) out[i] = *fields[i];
}

void JTPCSetMoveValues(_JTPCWorkingArea* area, const int16_t in[kJTPCMoveValueCount]) noexcept
{
    const MoveFieldList fields = MoveFields(area);
    for (int i = 0; i < kJTPCMoveValueCount; ++i) *fields[i] = in[i];
}

void JTPCScaleLifeMoves(_JTPCWorkingArea* area) noexcept
{
    const MoveFieldList fields = MoveFields(area);
    // Works in place, so a second call in the same frame would apply the intensity twice. savedHSE
    // receives the scaled values, not the raw ones.
    for (int i = 0; i < kJTPCMoveValueCount; ++i) {
        // An arithmetic shift of the 16.16 product rounds toward negative
        // infinity: 3.5 gives 3, -3.5 gives -4.
        const int16_t v = static_cast<int16_t>(ZTFixMul(ToFix(*fields[i]), area->intensity) >> 16);
        *fields[i] = v;
        area->savedHSE[i] = v;
    }
}

void JTPCParkLifeTemplates(_JTPCWorkingArea* area) noexcept
{
    // Slot 0 goes to slot 2 and slot 1 to slot 3. The copies must come before the clearing below,
    // and a second call would park zero weights and -1 indexes over the life expression.
    area->exprValue3 = ZTFixMul(area->exprValue1, area->intensity);
    area->exprValue2 = ZTFixMul(area->exprValue0, area->intensity);
    area->lifeTemplateIndex1 = area->templateIndex1;
    area->lifeTemplateIndex0 = area->templateIndex0;
    area->exprValue0 = area->exprValue1 = 0;
    area->templateIndex0 = area->templateIndex1 = -1;
}

JTPCClipResults JTPCTakeClipResults(_JTPCWorkingArea* area) noexcept
{
    JTPCClipResults c{};
    c.templateFlag[0] = area->templateFlag0;
    c.templateFlag[1] = area->templateFlag1;
    c.templateIndex[0] = area->templateIndex0;
    c.templateIndex[1] = area->templateIndex1;
    c.exprValue[0] = area->exprValue0;
    c.exprValue[1] = area->exprValue1;
    c.visemeIndex[0] = area->visemeIndex0;
    c.visemeIndex[1] = area->visemeIndex1;
    c.visemeValue[0] = area->visemeValue0;
    c.visemeValue[1] = area->visemeValue1;
    JTPCGetMoveValues(area, c.moves);
    // Only weights and indexes are cleared. The template flags and the moves stay in the area, so
    // the next pass starts from them unless it overwrites them.
    area->exprValue0 = area->exprValue1 = 0;
    area->visemeValue0 = area->visemeValue1 = 0;
    area->templateIndex0 = area->templateIndex1 = -1;
    area->visemeIndex0 = area->visemeIndex1 = -1;
    return c;
}

void JTPCRestoreClipResults(_JTPCWorkingArea* area, const JTPCClipResults& c) noexcept
{
    // The life slots, exprValue2, exprValue3 and the life template indexes, are not touched,
    // whereas the moves now in the area are overwritten.
    area->templateFlag0 = c.templateFlag[0];
    area->templateFlag1 = c.templateFlag[1];
    area->templateIndex0 = c.templateIndex[0];
    area->templateIndex1 = c.templateIndex[1];
    area->exprValue0 = c.exprValue[0];
    area->exprValue1 = c.exprValue[1];
    area->visemeIndex0 = c.visemeIndex[0];
    area->visemeIndex1 = c.visemeIndex[1];
    area->visemeValue0 = c.visemeValue[0];
    area->visemeValue1 = c.visemeValue[1];
    JTPCSetMoveValues(area, c.moves);
}

JTPCClipWeight JTPCClipWeightAt(uint32_t clipStart, uint32_t clipEnd, uint32_t renderTime, uint32_t earliest) noexcept
{
    constexpr uint32_t kFade = 500;
    // Tested first, so in a clip shorter than 500 ms the fade-in wins over the fade-out. With a
    // start of 1000, time 1250 gives 250 / 500 = 0.5. When earliest is below 500 the frame falls
    // through and can be Inside at full weight at once.
    if (clipStart <= renderTime && renderTime - clipStart <= kFade && earliest >= kFade)
        return {JTPCClipEdge::FadeIn, static_cast<double>(renderTime - clipStart) / kFade};
    // The end itself already counts as FadeOut, with weight 1. With an end of 2000, time 2125
    // gives 1 - 125 / 500 = 0.75 and time 2500 gives 0. The comparison comes before the
    // subtraction because the times are unsigned.
    if (renderTime >= clipEnd && renderTime - clipEnd <= kFade)
        return {JTPCClipEdge::FadeOut, 1.0 - static_cast<double>(renderTime - clipEnd) / kFade};
    if (renderTime < clipStart || renderTime > clipEnd) return {JTPCClipEdge::Outside, 0.0};
    return {JTPCClipEdge::Inside, 1.0};
}

void JTPCBlendClipAndLife(_JTPCWorkingArea* area, const JTPCClipResults& c, double h) noexcept
{
    const ZTFixed clipWeight = ZTDoubleToFix(h);
    const ZTFixed lifeWeight = ZTDoubleToFix(1.0 - h);
    area->templateFlag0 = c.templateFlag[0];
    area->templateFlag1 = c.templateFlag[1];
    area->templateIndex0 = c.templateIndex[0];
    area->templateIndex1 = c.templateIndex[1];
    area->exprValue1 = ZTFixMul(c.exprValue[1], clipWeight);
    area->exprValue0 = ZTFixMul(c.exprValue[0], clipWeight);
    area->visemeIndex0 = c.visemeIndex[0];
    area->visemeIndex1 = c.visemeIndex[1];
    area->visemeValue0 = c.visemeValue[0];
    area->visemeValue1 = c.visemeValue[1];
    // These weights already carry the intensity from JTPCParkLifeTemplates; here they only lose
    // the clip's share.
    area->exprValue2 = ZTFixMul(area->exprValue2, lifeWeight);
    area->exprValue3 = ZTFixMul(area->exprValue3, lifeWeight);
    int16_t life[kJTPCMoveValueCount];
    JTPCGetMoveValues(area, life);
    int16_t blended[kJTPCMoveValueCount];
    for (int i = 0; i < kJTPCMoveValueCount; ++i) {
        // Each part truncates toward zero on its own, as a conversion does.
        const int clipPart = static_cast<int>(h * c.moves[i]);
        const int lifePart = static_cast<int>((1.0 - h) * life[i]);
        // Two truncations can lose a unit: h = 0.5 with both moves 3 gives 1 + 1 = 2. For h from 0
        // to 1 the sum stays within 16 bits.
        blended[i] = static_cast<int16_t>(clipPart + lifePart);
    }
    JTPCSetMoveValues(area, blended);
}

// The morph drivers of one character's frame: the frame template, the host's
// live data, the expression templates, life templates and visemes, then the
// fixed chain that carries the face mesh's changes over to the other mesh
// parts. The parallel morph runs on the worker of its character and writes
// only that character's area (and the live record naming it); it takes no
// lock. The whole-frame driver adds the drawing on the context's thread.
#include <algorithm>
#include <cstdint>

#include "ZTFixed.h"
#include "ZTImage.h"
#include "anim/JTPCComicRecords.h"
#include "anim/JTPCAnimRecords.h"
#include "fit/JTPCChannels.h"
#include "fit/JTPCContour.h"
#include "fit/JTPCDerived.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCStatus.h"
#include "morph/JTPCEyes.h"
#include "morph/JTPCHeadRotation.h"
#include "morph/JTPCMorphTargets.h"
#include "JTPlayerCoreMorphStages.h"

using namespace ZT::internal;

namespace {

constexpr ZTFixed kFull = 0x10000;
constexpr uint32_t kCollectionB = 0x2;  // templateFlag bit: the index is into collection B
constexpr int kMaxLive = 255;

constexpr int16_t Status(int point) noexcept { return JTPCStatusFailure(JTPC_FAMILY_RENDER, point); }

int16_t Fail(_JTPCWorkingArea* area, int16_t status, int16_t result) noexcept
{
    JTPCSetStatus(area, status);
    return result;
}

// Template index of a collection; a negative index, one beyond the
// collection or into a missing one names none and is never read.
const _JTPCExpressionTemplate* TemplateOf(const _JTPCExpressionTemplateCollection* collection, int index) noexcept
{
    if (collection == nullptr || collection->templates == nullptr || index < 0
        || static_cast<uint32_t>(index) >= collection->templateCount)
        return nullptr;
    return &collection->templates[index];
}

const _JTPCExpressionTemplate* ActiveTemplate(const _JTPCExpressionTemplateCollection* a,
                                              const _JTPCExpressionTemplateCollection* b, uint32_t flag,
                                              int index) noexcept
{
    return TemplateOf((flag & kCollectionB) != 0 ? b : a, index);
}

int Clamp255(int v) noexcept { return std::clamp(v, -kMaxLive, kMaxLive); }

// strength x value / 255, truncating toward zero as integer division does.
int Scaled(int strength, int value) noexcept { return strength * value / 255; }

ZTFixed Fraction255(int value) noexcept { return ZTFixDiv(static_cast<ZTFixed>(value) << 16, ZTDoubleToFix(255.0)); }

// The frame template at full weight (its own result is not checked), then
// the outer mesh follows the face.
int FrameTemplateStage(_JTPCWorkingArea* area, const _JTPCExpressionTemplateEx* frameTemplate)
{
    if (frameTemplate != nullptr) JTPCApplyChannelList(area, &frameTemplate->expression, kFull, 0);
    if (JTPCUpdateOuterMesh(area) != 1) return Fail(area, Status(9), JTPC_E_STEP);
    return 1;
}

// The host's live data on top of the frame's state. 1, or -1 with status
// -409 when the live template cannot be applied.
int LiveStage(_JTPCWorkingArea* area, _JTPCWUMorphData* live, const _JTPCExpressionTemplateCollection* a,
              const _JTPCExpressionTemplateCollection* b)
{
    if (live->mode == 1) {
        const ZTFixed value0 = area->visemeValue0;
        const ZTFixed value1 = area->visemeValue1;
        const int16_t index0 = area->visemeIndex0;
        const int16_t index1 = area->visemeIndex1;
        CJTPlayerCoreAPI::JTPCInitializeHSEData(area);
        area->visemeValue0 = value0;
        area->visemeValue1 = value1;
        area->visemeIndex0 = index0;
        area->visemeIndex1 = index1;
    }
    // The character's own strength for the frame; the scene's is shared by
    // every worker and never written here.
    const int strength = std::min<int>(area->animationStrength, kMaxLive);

    const _JTPCExpressionTemplate& liveTemplate = live->liveTemplate;
    if (liveTemplate.channels != nullptr && liveTemplate.channelCount != 0) {
        if (live->liveStrength > kMaxLive) live->liveStrength = kMaxLive;
        // The player hands in the same record every frame: the weights are
        // reduced in a copy, or they would decay to 0 frame by frame.
        _JTPCExpressionTemplate reduced = liveTemplate;
        const _JTPCExpressionTemplate* first = ActiveTemplate(a, b, area->templateFlag0, area->templateIndex0);
        const _JTPCExpressionTemplate* second = ActiveTemplate(a, b, area->templateFlag1, area->templateIndex1);
        for (int i = 0; i < kJTPCChannelCount; ++i) {
            int w = reduced.targetWeights[i];
            if (w == 0) continue;
            if (first != nullptr) w -= first->targetWeights[i];
            if (second != nullptr) w -= second->targetWeights[i];
            reduced.targetWeights[i] = static_cast<uint16_t>(std::max(w, 0));
        }
        const ZTFixed weight = ZTFixMul(Fraction255(strength), Fraction255(live->liveStrength));
        if (JTPCApplyChannelList(area, &reduced, weight, 0) != 1) return Fail(area, Status(9), JTPC_E_STEP);
    }

    // A live shoulder value joins the frame's without being stored: stored,
    // a constant one would climb every frame (the shoulder values are not
    // reset between frames).
    const int16_t liveShoulder[2] = {live->liveShoulder0, live->liveShoulder1};
    int16_t* shoulder[2] = {&area->shoulder0, &area->shoulder1};
    for (int k = 0; k < 2; ++k) {
        const int v = Clamp255(area->shoulderExtra[k] + liveShoulder[k]);
        *shoulder[k] = static_cast<int16_t>(Clamp255(Scaled(strength, v)));
    }
    const int16_t liveHead[3] = {live->liveHeadX, live->liveHeadY, live->liveHeadZ};
    int16_t* head[3] = {&area->headAxis0, &area->headAxis1, &area->headAxis2};
    for (int k = 0; k < 3; ++k) {
        const int v = Clamp255(area->headMoveLive[k] + liveHead[k]);
        area->headMoveLive[k] = static_cast<int16_t>(v);
        *head[k] = static_cast<int16_t>(Clamp255(Scaled(strength, v)));
    }
    for (int k = 0; k < 4; ++k)
        area->eyeball[k] = static_cast<int16_t>(area->eyeball[k] + Scaled(strength, live->liveEyeball[k]));
    area->headTransform[0] += live->liveMoveX;
    area->headTransform[1] += live->liveMoveY;
    area->headTransform[2] *= live->liveScale;
    area->headTransform[3] += live->liveRoll;
    return 1;
}

}  // namespace

namespace ZT::internal {

int JTPCMorphTemplateStage(_JTPCWorkingArea* area, const _JTPCExpressionTemplateCollection* a,
                           const _JTPCExpressionTemplateCollection* life, const _JTPCExpressionTemplateCollection* b)
{
    if (const _JTPCExpressionTemplate* t = ActiveTemplate(a, b, area->templateFlag0, area->templateIndex0))
        if (JTPCApplyChannelList(area, t, area->exprValue0, area->visemeActive) != 1)
            return Fail(area, Status(13), JTPC_E_STEP);
    if (const _JTPCExpressionTemplate* t = ActiveTemplate(a, b, area->templateFlag1, area->templateIndex1)) {
        JTPCClearTargetDeltas(area);
        if (JTPCApplyChannelList(area, t, area->exprValue1, area->visemeActive) != 1)
            return Fail(area, Status(14), JTPC_E_STEP);
    }

    if ((area->flags & JTPC_AREA_LIFE_MODE) != 0) {
        int last = 1;
        if (life == nullptr) {
            last = JTPCApplyChannelList(area, &area->lifeDefaultTemplate, kFull, 0);
            area->lifeTemplateIndex0 = area->lifeTemplateIndex1 = -1;
        }
        if (const _JTPCExpressionTemplate* t = TemplateOf(life, area->lifeTemplateIndex0)) {
            last = JTPCApplyChannelList(area, t, area->exprValue2, 0);
            if (last != 1) return Fail(area, Status(13), JTPC_E_STEP);
        }
        if (const _JTPCExpressionTemplate* t = TemplateOf(life, area->lifeTemplateIndex1)) {
            JTPCClearTargetDeltas(area);
            last = JTPCApplyChannelList(area, t, area->exprValue3, 0);
            if (last != 1) return Fail(area, Status(14), JTPC_E_STEP);
        }
        if (last != 1) return Fail(area, Status(15), JTPC_E_STEP);
    }

    // Viseme indexes outside 0 to 15 name none.
    if (area->visemeIndex0 >= 0 && JTPCApplyViseme(area, area->visemeIndex0, area->visemeValue0) != 1)
        return Fail(area, Status(16), JTPC_E_STEP);
    if (area->visemeIndex1 >= 0 && JTPCApplyViseme(area, area->visemeIndex1, area->visemeValue1) != 1)
        return Fail(area, Status(17), JTPC_E_STEP);
    return 1;
}

}  // namespace ZT::internal

namespace {

// The lids and their contours: clear, close, curves, follow.
void EyelidSteps(_JTPCWorkingArea* area)
{
    JTPCClearLidDeltas(area, JTPC_EYE_BOTH);
    JTPCClearContourDeltas(area, JTPC_EYE_BOTH);
    JTPCCloseEyelids(area);
    JTPCEyeCurves(area);
    JTPCFollowEyelids(area);
}

// Eye layers and contours; each returns 1 or fails with the one status.
int EyeLayerSteps(_JTPCWorkingArea* area)
{
    if (JTPCEyeLayer2Coords(area) != 1 || JTPCEyeLayer3Coords(area) != 1 || JTPCAttachContours(area) != 1
        || JTPCContourCoords(area) != 1)
        return Fail(area, Status(19), JTPC_E_STEP);
    return 1;
}

int RotateHead(_JTPCWorkingArea* area, int16_t partsStatus, int16_t surroundStatus)
{
    const int16_t values[3] = {area->headAxis0, area->headAxis1, area->headAxis2};
    for (int k = 2; k >= 0; --k) {  // Z, then Y, then X
        const int v = std::min<int>(values[k], kMaxLive);
        if (JTPCRotateHeadParts(area, k + 1, v) != 1) return Fail(area, partsStatus, JTPC_E_STEP);
        if (JTPCRotateSurround(area, k + 1, v) != 1) return Fail(area, surroundStatus, JTPC_E_STEP);
    }
    return 1;
}

}  // namespace

namespace ZT::internal {

int JTPCMorphDeformationChain(_JTPCWorkingArea* area)
{
    EyelidSteps(area);
    JTPCEyeballPoints(area);
    JTPCEyeballTexture(area);
    if (EyeLayerSteps(area) != 1) return JTPC_E_STEP;
    if (JTPCLiftShoulders(area, area->shoulder0, area->shoulder1) != 1) return Fail(area, Status(20), JTPC_E_STEP);
    if (RotateHead(area, Status(21), Status(22)) != 1) return JTPC_E_STEP;
    if ((area->flags & JTPC_AREA_ROLL_CORRECTION) != 0)
        JTPCRollMesh(area, static_cast<int>(0u - static_cast<uint32_t>(area->rollAngle)));
    JTPCPinSurround(area);
    JTPCBuildFrameMesh(area);
    JTPCEyeballPoints(area);
    if (JTPCUpdateOuterMesh(area) != 1) return Fail(area, Status(26), JTPC_E_STEP);
    return 1;
}

int JTPCMorphRestPoseChain(_JTPCWorkingArea* area)
{
    EyelidSteps(area);
    JTPCEyeballPoints(area);
    JTPCEyeballFrame(area);
    JTPCEyeballTexture(area);
    if (EyeLayerSteps(area) != 1) return JTPC_E_STEP;
    if (JTPCLiftShoulders(area, area->shoulder0, area->shoulder1) != 1) return Fail(area, Status(10), JTPC_E_STEP);
    if (RotateHead(area, Status(11), Status(12)) != 1) return JTPC_E_STEP;
    JTPCPinSurround(area);
    JTPCBuildFrameMesh(area);
    JTPCEyeCurves2(area);
    JTPCEyeballPoints(area);
    if (JTPCUpdateOuterMesh(area) != 1) return Fail(area, Status(26), JTPC_E_STEP);
    return 1;
}

int16_t JTPCMorphCheckArea(_JTPCWorkingArea* area)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    if (JTPCCheckWorkingArea(area) != JTPC_VALID) return Fail(area, Status(1), JTPC_E_BAD_AREA);
    return JTPC_OK;
}

int JTPCMorphFrameAndLive(_JTPCWorkingArea* area, const _JTPCExpressionTemplateCollection* a,
                          const _JTPCExpressionTemplateEx* frameTemplate, _JTPCWUMorphData* live,
                          const _JTPCExpressionTemplateCollection* b)
{
    if (FrameTemplateStage(area, frameTemplate) != 1) return JTPC_E_STEP;
    if (live != nullptr && LiveStage(area, live, a, b) != 1) return JTPC_E_STEP;
    return 1;
}

}  // namespace ZT::internal

int16_t CJTPlayerCoreAPI::JTPCParallelMorphFrameMTGL(_JTPCWorkingArea* area, const _JTPCImageSetting* /*setting*/,
                                                     const _JTPCExpressionTemplateCollection* collectionA,
                                                     const _JTPCExpressionTemplateEx* frameTemplate,
                                                     const _ZTImage* target,
                                                     const _JTPCExpressionTemplateCollection* lifeCollection,
                                                     _JTPCWUMorphData* live,
                                                     const _JTPCExpressionTemplateCollection* collectionB)
{
    if (const int16_t checked = JTPCMorphCheckArea(area); checked != JTPC_OK) return checked;
    if (target == nullptr) return Fail(area, Status(8), -4);

    // A frozen character's mesh is no longer rebuilt by the preparation:
    // morphing it again would move its points further every frame.
    if ((area->flags & JTPC_AREA_FROZEN) == 0) {
        if (JTPCMorphFrameAndLive(area, collectionA, frameTemplate, live, collectionB) != 1) return JTPC_E_STEP;
        // A mesh rebuilt at rest is morphed once, like any other; only its
        // irises are measured anew.
        if (area->noAnimation == 1) {
            JTPCEyeballPoints(area);
            JTPCEyeballFrame(area);
        }
        if (JTPCMorphTemplateStage(area, collectionA, lifeCollection, collectionB) != 1) return JTPC_E_STEP;
        if (JTPCMorphDeformationChain(area) != 1) return JTPC_E_STEP;
    }
    JTPCSetStatus(area, JTPC_STATUS_RENDER_OK_2);
    return JTPC_OK;
}

int16_t CJTPlayerCoreAPI::JTPCWUMorph(_JTPCWorkingArea* area, _JTPCWUMorphData* live,
                                      const _JTPCExpressionTemplateCollection* collectionA,
                                      const _JTPCExpressionTemplateCollection* collectionB)
{
    return static_cast<int16_t>(LiveStage(area, live, collectionA, collectionB));
}

// The OpenGL render driver of one character's frame: run by the player on
// the thread that owns the context, one character at a time, last first,
// after every character's morph has finished.
#include <cstdint>

#include "ZTImage.h"
#include "anim/JTPCComicRecords.h"
#include "gl/JTPCComicDraw.h"
#include "gl/JTPCGLDraw.h"
#include "gl/JTPCGLFrame.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCStatus.h"
#include "morph/JTPCEyes.h"
#include "JTPlayerCoreMorphStages.h"

using namespace ZT::internal;

namespace {

constexpr int kStampLayerCount = 6;  // drawing layers 0 (under the face) to 5
constexpr int kMaxStampSide = 1024;

constexpr int16_t kStatusBadArea = JTPCStatusFailure(JTPC_FAMILY_RENDER, 1);           // -401
constexpr int16_t kStatusBadStamp = JTPCStatusFailure(JTPC_FAMILY_RENDER, 5);          // -405
constexpr int16_t kStatusSlotWithoutStamp = JTPCStatusFailure(JTPC_FAMILY_RENDER, 6);  // -406
constexpr int16_t kStatusNoTarget = JTPCStatusFailure(JTPC_FAMILY_RENDER, 8);          // -408
constexpr int16_t kStatusBaseLayer = JTPCStatusFailure(JTPC_FAMILY_RENDER, 27);        // -427
constexpr int16_t kStatusCharacter = JTPCStatusFailure(JTPC_FAMILY_RENDER, 28);        // -428
constexpr int16_t kStatusStampsUnder = JTPCStatusFailure(JTPC_FAMILY_RENDER, 29);      // -429
constexpr int16_t kStatusStampsOver = JTPCStatusFailure(JTPC_FAMILY_RENDER, 30);       // -430
constexpr int16_t kStatusRestBaseLayer = JTPCStatusFailure(JTPC_FAMILY_RENDER, 36);    // -436
constexpr int16_t kStatusRestCharacter = JTPCStatusFailure(JTPC_FAMILY_RENDER, 37);    // -437

int16_t Fail(_JTPCWorkingArea* area, int16_t status, int16_t result)
{
    JTPCSetStatus(area, status);
    return result;
}

bool StampAcceptable(const _ZTImage* image)
{
    return (image->type == ZT_PIXEL_BGRA32 || image->type == ZT_PIXEL_RGB565) && image->width >= 1
           && image->width <= kMaxStampSide && image->height >= 1 && image->height <= kMaxStampSide;
}

}  // namespace

int16_t CJTPlayerCoreAPI::JTPCParallelRenderFrameMTGL(_JTPCWorkingArea* area, const _JTPCImageSetting* setting,
                                                      const _tmpJTPCStampCollect* stamps,
                                                      const _JTPCComicEffectTrackDataCollection* collectionA,
                                                      const _JTPCComicEffectTrackDataCollection* collectionB,
                                                      const _ZTImage* target)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    // Without its global area (the player stores it once) nothing can be
    // projected: a bad area, not a crash.
    if (JTPCCheckWorkingArea(area) != JTPC_VALID || area->globalArea == nullptr)
        return Fail(area, kStatusBadArea, JTPC_E_BAD_AREA);

    for (int k = 0; k < kJTPCComicSlotCount; ++k) {
        const _ZTImage* image = stamps ? stamps->image[k] : nullptr;
        if (image != nullptr) {
            if (!StampAcceptable(image)) return Fail(area, kStatusBadStamp, -5);
        } else if (area->comicSlots[k].effect != -1) {
            return Fail(area, kStatusSlotWithoutStamp, JTPC_E_IMAGE);
        }
    }
    if (target == nullptr) return Fail(area, kStatusNoTarget, -4);

    // The slots in drawing order: by layer, then by slot; layers outside
    // 0 to 5 are never drawn.
    int order[kJTPCComicSlotCount];
    int count = 0;
    int underCount = 0;
    for (int layer = 0; layer < kStampLayerCount; ++layer) {
        for (int k = 0; k < kJTPCComicSlotCount; ++k)
            if (area->comicSlots[k].layer == layer && area->comicSlots[k].effect != -1) order[count++] = k;
        if (layer == 0) underCount = count;
    }

    const _ZTImage* second = setting ? setting->secondImage : nullptr;
    const bool frozen = (area->flags & JTPC_AREA_FROZEN) != 0;
    if (!frozen && area->noAnimation == 1) {
        if (JTPCDrawBaseLayerGL(area, second, target) != 1) return Fail(area, kStatusRestBaseLayer, JTPC_E_STEP);
        if (JTPCDrawCharacterGL(setting, area, target) != 1) return Fail(area, kStatusRestCharacter, JTPC_E_STEP);
        JTPCSetStatus(area, JTPC_STATUS_RENDER_OK);
        return JTPC_OK;
    }
    // Also for a frozen character: the one with glDrawing 1 starts the
    // frame, and without its clears the frame would keep the last one.
    if (JTPCDrawBaseLayerGL(area, second, target) != 1) return Fail(area, kStatusBaseLayer, JTPC_E_STEP);

    auto drawStamp = [&](int k) {
        const _JTPCComicEffectTrackDataCollection* collection = k < 4 ? collectionB : collectionA;
        return JTPCDrawEffectSlotGL(area, setting, stamps, collection, target, static_cast<uint16_t>(k));
    };
    if (area->suppressStamps == 0)
        for (int i = 0; i < underCount; ++i)
            if (drawStamp(order[i]) != 1) return Fail(area, kStatusStampsUnder, JTPC_E_STEP);
    if (!frozen && JTPCDrawCharacterGL(setting, area, target) != 1) return Fail(area, kStatusCharacter, JTPC_E_STEP);
    if (area->suppressStamps == 0)
        for (int i = underCount; i < count; ++i)
            if (drawStamp(order[i]) != 1) return Fail(area, kStatusStampsOver, JTPC_E_STEP);
    JTPCSetStatus(area, JTPC_STATUS_RENDER_OK_2);
    return JTPC_OK;
}

int16_t CJTPlayerCoreAPI::JTPCMorphFrameMTGL(
    _JTPCWorkingArea* area, const _JTPCImageSetting* setting, const _tmpJTPCStampCollect* stamps,
    const _JTPCExpressionTemplateCollection* collectionA, const _JTPCExpressionTemplateEx* frameTemplate,
    const _JTPCComicEffectTrackDataCollection* comicA, const _JTPCComicEffectTrackDataCollection* comicB,
    const _ZTImage* target, const _JTPCExpressionTemplateCollection* lifeCollection, _JTPCWUMorphData* live,
    const _JTPCExpressionTemplateCollection* collectionB)
{
    if (const int16_t checked = JTPCMorphCheckArea(area); checked != JTPC_OK) return checked;
    // The stamps are checked before anything is morphed, by the render
    // driver's own rules.
    for (int k = 0; k < kJTPCComicSlotCount; ++k) {
        const _ZTImage* image = stamps ? stamps->image[k] : nullptr;
        if (image != nullptr) {
            if (!StampAcceptable(image)) return Fail(area, kStatusBadStamp, -5);
        } else if (area->comicSlots[k].effect != -1) {
            return Fail(area, kStatusSlotWithoutStamp, JTPC_E_IMAGE);
        }
    }
    if (target == nullptr) return Fail(area, kStatusNoTarget, -4);

    if ((area->flags & JTPC_AREA_FROZEN) == 0) {
        if (JTPCMorphFrameAndLive(area, collectionA, frameTemplate, live, collectionB) != 1) return JTPC_E_STEP;
        if (area->noAnimation == 1) {
            if (JTPCMorphRestPoseChain(area) != 1) return JTPC_E_STEP;
        } else {
            JTPCClearLidDeltas(area, JTPC_EYE_BOTH);
            if (JTPCMorphTemplateStage(area, collectionA, lifeCollection, collectionB) != 1) return JTPC_E_STEP;
            if (JTPCMorphDeformationChain(area) != 1) return JTPC_E_STEP;
        }
    }
    // The same drawing as the render driver's, statuses included (401 on
    // the rest-pose path); a frozen character still draws its base layer.
    return JTPCParallelRenderFrameMTGL(area, setting, stamps, comicA, comicB, target);
}

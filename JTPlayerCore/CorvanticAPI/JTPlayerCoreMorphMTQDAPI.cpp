// The whole-frame driver of one character without OpenGL: the same morph
// stages as the OpenGL drivers, then the software frame path's background,
// stamps and character in a memory image.
#include <cstdint>
#include <optional>

#include "ZTImage.h"
#include "anim/JTPCComicRecords.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCImageWrap.h"
#include "model/JTPCStatus.h"
#include "morph/JTPCEyes.h"
#include "soft/JTPCSoftFrame.h"
#include "JTPlayerCoreMorphStages.h"

using namespace ZT::internal;

namespace {

// Morphs one character and draws it into a memory image. JTPCMorphFrameMT is the entry for ZT
// images: it describes each picture as a QD2Image and hands the descriptors to JTPCMorphFrameMTQD,
// which does the work. That driver checks its inputs, sorts the comic slots by layer, morphs the
// mesh, then paints back to front: background, layer 0 stamps, character, remaining stamps. Both
// rely on the frame preparation having filled the area's slots and flags beforehand.
constexpr int kStampLayerCount = 6;  // drawing layers 0 (under the face) to 5
constexpr int kMaxStampSide = 1024;
constexpr int kMaxMainSide = 2048;
constexpr int kMaxSecondSide = 4500;
constexpr int16_t kNoSetting = -13;

constexpr int16_t Status(int point) noexcept { return JTPCStatusFailure(JTPC_FAMILY_RENDER, point); }

int16_t Fail(_JTPCWorkingArea* area, int16_t status, int16_t result) noexcept
{
    JTPCSetStatus(area, status);
    return result;
}

// The caller has ruled out null. Sides from 1 to 1024 pass, both ends included.
bool StampAcceptable(const QD2Image* image) noexcept
{
    return (image->type == 0 || image->type == 2) && image->width >= 1 && image->width <= kMaxStampSide
           && image->height >= 1 && image->height <= kMaxStampSide;
}

}  // namespace

// The images, stamps and target are checked before the first morph step, so a refused frame does
// not leave the mesh half morphed.
int16_t CJTPlayerCoreAPI::JTPCMorphFrameMTQD(
    _JTPCWorkingArea* area, const _JTPCImageSettingQD* setting, const _tmpJTPCStampCollectQD* stamps,
    const _JTPCExpressionTemplateCollection* collectionA, const _JTPCExpressionTemplateEx* frameTemplate,
    const _JTPCComicEffectTrackDataCollection* comicA, const _JTPCComicEffectTrackDataCollection* comicB,
    QD2Image* target, const _JTPCExpressionTemplateCollection* lifeCollection, _JTPCWUMorphData* live,
    const _JTPCExpressionTemplateCollection* collectionB)
{
    if (const int16_t checked = JTPCMorphCheckArea(area); checked != JTPC_OK) return checked;
    if (setting == nullptr) return Fail(area, Status(2), kNoSetting);
    if (JTPCCheckImage(setting->mainImage, kMaxMainSide, kMaxMainSide) != JTPC_VALID) return Fail(area, Status(3), -4);
    if (setting->secondImage != nullptr
        && JTPCCheckImage(setting->secondImage, kMaxSecondSide, kMaxSecondSide) != JTPC_VALID)
        return Fail(area, Status(4), -4);
    // An effect of -1 marks an empty slot. A slot with an effect needs a picture, and a picture
    // given for an empty slot is still checked. Null stamps are accepted when no slot has an
    // effect.
    for (int k = 0; k < kJTPCComicSlotCount; ++k) {
        const QD2Image* image = stamps ? stamps->image[k] : nullptr;
        if (image != nullptr) {
            if (!StampAcceptable(image)) return Fail(area, Status(5), -5);
        } else if (area->comicSlots[k].effect != -1) {
            return Fail(area, Status(6), JTPC_E_IMAGE);
        }
    }
    // A slot has one layer, so it enters the order at most once and the array cannot overflow.
    // With slots 0, 1, 2 and 5 in use on layers 3, 0, 0 and 1, the order is 1, 2, 5, 0 with
    // underCount 2 and count 4. A slot on a layer outside 0 to 5 is left out.
    int order[kJTPCComicSlotCount];
    int count = 0;
    int underCount = 0;
    for (int layer = 0; layer < kStampLayerCount; ++layer) {
        for (int k = 0; k < kJTPCComicSlotCount; ++k)
            if (area->comicSlots[k].layer == layer && area->comicSlots[k].effect != -1) order[count++] = k;
        if (layer == 0) underCount = count;
    }
    if (target == nullptr) return Fail(area, Status(8), -4);

    const bool frozen = (area->flags & JTPC_AREA_FROZEN) != 0;
    if (!frozen) {
        // The frame and live templates, the outer mesh following them; a
        // live template that cannot be applied stops the frame (-409).
        if (JTPCMorphFrameAndLive(area, collectionA, frameTemplate, live, collectionB) != 1) return JTPC_E_STEP;
        // The rest pose skips the template stage and draws no stamps, and it reports its own
        // success status.
        if (area->noAnimation == 1) {
            if (JTPCMorphRestPoseChain(area) != 1) return JTPC_E_STEP;
            if (JTPCSoftBackground(area, setting->secondImage, target, true) != 1)
                return Fail(area, Status(36), JTPC_E_STEP);
            if (JTPCSoftRender(setting, area, target) != 1) return Fail(area, Status(37), JTPC_E_STEP);
            JTPCSetStatus(area, JTPC_STATUS_RENDER_OK);
            return JTPC_OK;
        }
        // The whole chain of the OpenGL morph: the lashes and the outer
        // mesh drawn here need its eye layers, contours and outer copy.
        JTPCClearLidDeltas(area, JTPC_EYE_BOTH);
        // The templates move the face mesh first; the deformation chain then carries those changes
        // to the eyes, shoulders, head and outer mesh, so the order cannot be swapped.
        if (JTPCMorphTemplateStage(area, collectionA, lifeCollection, collectionB) != 1) return JTPC_E_STEP;
        if (JTPCMorphDeformationChain(area) != 1) return JTPC_E_STEP;
    }
    // A frozen character that starts the frame still lays its background.
    if (JTPCSoftBackground(area, setting->secondImage, target, true) != 1) return Fail(area, Status(26), JTPC_E_STEP);

    // The slot number picks the collection: slot 3 reads comicB, slot 4 reads comicA.
    auto drawStamp = [&](int k) {
        const _JTPCComicEffectTrackDataCollection* collection = k < 4 ? comicB : comicA;
        return JTPCDrawEffectSlotQD(area, setting, stamps, collection, target, static_cast<uint16_t>(k));
    };
    // Layer 0 stamps go down before the character, so that it covers them.
    if (area->suppressStamps == 0)
        for (int i = 0; i < underCount; ++i)
            if (drawStamp(order[i]) != 1) return Fail(area, Status(29), JTPC_E_STEP);
    // For a frozen character only this step is left out; its stamps are still drawn around it.
    if (!frozen && JTPCSoftRender(setting, area, target) != 1) return Fail(area, Status(28), JTPC_E_STEP);
    // The rest of the order, layers 1 to 5, is painted over the character, higher layers last.
    if (area->suppressStamps == 0)
        for (int i = underCount; i < count; ++i)
            if (drawStamp(order[i]) != 1) return Fail(area, Status(30), JTPC_E_STEP);
    JTPCSetStatus(area, JTPC_STATUS_RENDER_OK_2);
    return JTPC_OK;
}

// Converts the pictures and forwards everything else unchanged. The descriptors are borrowed from
// local wrappers, which must stay in scope until the inner driver returns.
int16_t CJTPlayerCoreAPI::JTPCMorphFrameMT(_JTPCWorkingArea* area, const _JTPCImageSetting* setting,
                                           const _tmpJTPCStampCollect* stamps,
                                           const _JTPCExpressionTemplateCollection* collectionA,
                                           const _JTPCExpressionTemplateEx* frameTemplate,
                                           const _JTPCComicEffectTrackDataCollection* comicA,
                                           const _JTPCComicEffectTrackDataCollection* comicB, _ZTImage* target,
                                           const _JTPCExpressionTemplateCollection* lifeCollection,
                                           _JTPCWUMorphData* live, const _JTPCExpressionTemplateCollection* collectionB)
{
    // Tested by itself, since refuse writes its status into the area.
    if (area == nullptr) return JTPC_E_NULL_AREA;
    auto refuse = [area] { return Fail(area, JTPC_STATUS_WRAP_FAILED, JTPC_E_IMAGE); };
    if (setting == nullptr || target == nullptr || setting->mainImage == nullptr) return refuse();
    CQD2ImageWrap targetWrap(target);
    CQD2ImageWrap mainWrap(setting->mainImage);
    CQD2ImageWrap secondWrap(setting->secondImage);
    CQD2ImageWrap image0Wrap(setting->image0);
    CQD2ImageWrap image1Wrap(setting->image1);
    CQD2ImageWrap mouthWrap(setting->mouthImage);
    // Each picture given must be describable.
    const struct {
        const _ZTImage* image;
        QD2Image* descriptor;
    } given[] = {
        {target, targetWrap.Get()},
        {setting->mainImage, mainWrap.Get()},
        {setting->secondImage, secondWrap.Get()},
        {setting->image0, image0Wrap.Get()},
        {setting->image1, image1Wrap.Get()},
        {setting->mouthImage, mouthWrap.Get()},
    };
    // A null descriptor is a failure only when a picture was given; the optional pictures may be
    // null and stay null in qd.
    for (const auto& g : given)
        if (g.image != nullptr && g.descriptor == nullptr) return refuse();
    _JTPCImageSettingQD qd{};
    qd.mainImage = mainWrap.Get();
    qd.secondImage = secondWrap.Get();
    qd.image0 = image0Wrap.Get();
    qd.image1 = image1Wrap.Get();
    qd.mouthImage = mouthWrap.Get();

    _tmpJTPCStampCollectQD stampsQD{};
    // Declared outside the block below, because stampsQD keeps pointers obtained from these
    // wrappers until the frame is drawn. A wrapper is built only for a stamp that has a picture.
    std::optional<CQD2ImageWrap> stampWraps[8];
    if (stamps != nullptr) {
        for (int k = 0; k < 8; ++k) {
            // Copied before the picture is tested, so a slot without one still passes its index
            // on.
            stampsQD.index[k] = stamps->index[k];
            if (stamps->image[k] == nullptr) continue;
            stampWraps[k].emplace(stamps->image[k]);
            stampsQD.image[k] = stampWraps[k]->Get();
            if (stampsQD.image[k] == nullptr) return refuse();
        }
    }
    // Null stamps stay null instead of becoming an empty set; the inner driver then decides
    // whether the slots in use allow that.
    return JTPCMorphFrameMTQD(area, &qd, stamps ? &stampsQD : nullptr, collectionA, frameTemplate, comicA, comicB,
                              targetWrap.Get(), lifeCollection, live, collectionB);
}

#include "setup/JTPCInit.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "raster/JTPCRaster.h"
#include "model/JTPCRecords.h"
#include "model/JTPCStatus.h"
#include "ZTFixed.h"

namespace {

constexpr uint32_t kDefaultFlags = JTPC_AREA_LIFE_MODE | JTPC_AREA_ROLL_CORRECTION | JTPC_AREA_TIMED;  // 0x23
constexpr uint16_t kDefaultComicLevel = 255;
constexpr uint16_t kNeutralTeethScale = 255;  // 255 / 255: the teeth keep their size
constexpr uint16_t kNeutralBoneValue = 127;
constexpr uint16_t kNeutralLifeChannelCount = 2;  // the model's type 5 and type 6 channels
constexpr uint16_t kDefaultFrameStrength = 255;
constexpr int kQuadSlot = 5;  // the comic slot whose arrays carry quadPart
constexpr ZTFixed kComicStartDepth = 0;

_JTPCPoint3 AreaPoint(const JTPCModelPoint& p) noexcept { return {p.x, p.y, p.z}; }

// A part from its template, on the given arrays.
void SetPart(_JTPCMeshPart& part, const JTPCModelPart& model, _JTPCPoint3* points, const _JTPCTexCoord* coords,
             _JTPCFeatureGroup* extra) noexcept
{
    part.pointCount = model.pointCount;
    part.triangleCount = model.triangleCount;
    part.triangles = model.triangles;
    part.points = points;
    part.coords = coords;
    part.extra = extra;
}

// Header fields, the mended fields and the animation state (defaults steps 1
// and 2). Fields that no default names would otherwise keep the player's
// 0xFF fill and be read as values before any routine writes them; they start
// at their unset meaning instead.
void SetContextDefaults(_JTPCWorkingArea* area, const JTPCFaceModel& model) noexcept
{
    area->faceWidth = 0;
    area->faceHeight = 0;
    area->status = 0;
    std::memcpy(area->signature, kJTPCSignature, sizeof area->signature);
    area->selfPointer = area;
    area->flags = kDefaultFlags;
    area->glDrawing = 0;
    area->meshHalfWidth = 0;
    area->meshHalfHeight = 0;
    area->meshWidth = 0;
    area->meshHeight = 0;
    area->rollCentreX = 0;
    area->rollCentreY = 0;
    area->rollAngle = 0;
    area->largeFace = 0;
    area->reserved20969 = 0;
    area->sideRotationX = 0;
    area->sideRotationY = 0;
    // Words 2 and 3 (the face scales) at 0 mark a face never fitted; the
    // others are fitted measures too and start at 0 with them.
    for (ZTFixed& m : area->fitMeasures) m = 0;
    area->intensity = ZTFIX_ONE;
    area->liveValues.on = 0;
    for (int16_t& v : area->arrays.channelValues) v = 0;
    area->fixedEffectCount = 0;
    for (_JTPCFixedEffect& e : area->fixedEffects) {
        e.effect = 0;
        e.layer = 1;
        std::memset(e.unused4, 0, sizeof e.unused4);
    }
    area->headTransform[0] = 0.0;
    area->headTransform[1] = 0.0;
    area->headTransform[2] = 1.0;
    area->headTransform[3] = 0.0;

    // The names of textures this area no longer owns; 0 is no texture.
    for (uint32_t& name : area->modelTextures) name = 0;
    // Read by the first teeth placement before any fitting sets them.
    area->teethScale[0] = kNeutralTeethScale;
    area->teethScale[1] = kNeutralTeethScale;
    for (int32_t& a : area->mouthAdjust) a = 0;
    // The life template the morph applies while life mode is on and no life
    // collection is given: every weight 0, every bone at rest, and the
    // model's own two-channel list, so its application does nothing but
    // succeed.
    _JTPCExpressionTemplate& life = area->lifeDefaultTemplate;
    life.channelCount = kNeutralLifeChannelCount;
    for (uint16_t& w : life.targetWeights) w = 0;
    for (uint16_t& b : life.boneValues) b = kNeutralBoneValue;
    life.unused98 = 0;
    life.channels = model.neutralChannels.data();

    // Fitted values that nothing else sets before a fitting.
    area->headPivotX = area->headPivotY = area->headPivotZ = 0;
    for (_JTPCPoint3& p : area->faceFrame) p = {0, 0, 0};
    for (ZTFixed& v : area->eyeballFrame) v = 0;
    for (ZTFixed& v : area->headerValues) v = 0;

    // Animation state.
    area->templateIndex0 = area->templateIndex1 = -1;
    area->visemeIndex0 = area->visemeIndex1 = -1;
    area->headAxis0 = 0;
    area->headAxis1 = 1;
    area->headAxis2 = 2;
    area->shoulder0 = area->shoulder1 = 0;
    for (int16_t& e : area->eyeball) e = 0;
    area->reserved21090 = 0;
    area->comicLevel = kDefaultComicLevel;
    area->lifeTemplateIndex0 = area->lifeTemplateIndex1 = -1;
    area->exprValue0 = area->exprValue1 = area->exprValue2 = area->exprValue3 = 0;
    area->visemeValue0 = area->visemeValue1 = 0;
    area->visemeActive = 0;
    area->templateFlag0 = area->templateFlag1 = 0;
    area->channelSum0 = area->channelSum1 = 0;
    for (int16_t& v : area->headMoveLive) v = 0;
    for (int16_t& v : area->shoulderExtra) v = 0;
    for (int16_t& v : area->savedHSE) v = 0;
    area->noAnimation = 0;
    area->suppressStamps = 0;
    area->earliestKeyTime = 0;
    area->animationStrength = kDefaultFrameStrength;
}

// The mesh parts from their templates (defaults steps 3 and 5 to 7).
void SetMeshParts(_JTPCWorkingArea* area, const JTPCFaceModel& model) noexcept
{
    _JTPCAreaArrays& a = area->arrays;
    const std::span<const JTPCModelPart> t = model.parts;
    _JTPCComicQuad& quad = a.comicQuads[kQuadSlot];
    SetPart(area->quadPart, t[kJTPCPartQuad], quad.points, quad.coords, nullptr);
    SetPart(area->faceMesh, t[kJTPCPartFace], a.vertices, a.texCoords, a.featureGroups);
    SetPart(area->surroundMesh, t[kJTPCPartSurround], a.surroundPoints, a.surroundCoords, nullptr);
    SetPart(area->mouthStripA, t[kJTPCPartMouthStripA], a.mouthStripAPoints, t[kJTPCPartMouthStripA].coords, nullptr);
    SetPart(area->mouthStripB, t[kJTPCPartMouthStripB], a.mouthStripBPoints, t[kJTPCPartMouthStripB].coords, nullptr);
    SetPart(area->eyeballA, t[kJTPCPartEyeballA], a.eyeballAPoints, a.eyeballACoords, nullptr);
    SetPart(area->eyeballB, t[kJTPCPartEyeballB], a.eyeballBPoints, a.eyeballBCoords, nullptr);
    SetPart(area->frameMesh, t[kJTPCPartFrame], a.framePoints, a.frameCoords, nullptr);
    SetPart(area->lashA, t[kJTPCPartLashA], a.lashAPoints, t[kJTPCPartLashA].coords, nullptr);
    SetPart(area->lashB, t[kJTPCPartLashB], a.lashBPoints, t[kJTPCPartLashB].coords, nullptr);
    SetPart(area->outerMesh, t[kJTPCPartOuter], a.outerPoints, t[kJTPCPartOuter].coords, nullptr);
}

void SetSurroundWeights(_JTPCWorkingArea* area, const JTPCFaceModel& model) noexcept
{
    ZTFixed* weights = area->arrays.surroundWeights;
    for (int i = 0; i < kJTPCSurroundPointCount; ++i) weights[i] = 0;
    for (uint16_t p : model.surroundFullWeight) weights[p] = ZTFIX_ONE;
    for (const JTPCWeightedIndex& g : model.surroundGraded) weights[g.index] = g.weight;
}

void ClearDeltas(_JTPCWorkingArea* area) noexcept
{
    _JTPCAreaArrays& a = area->arrays;
    std::memset(a.faceTargetDelta, 0, sizeof a.faceTargetDelta);
    std::memset(a.mouthStripADelta, 0, sizeof a.mouthStripADelta);
    std::memset(a.mouthStripBDelta, 0, sizeof a.mouthStripBDelta);
    // The other deformation layers start from no displacement too, and the
    // rest state is the model at rest, until a fitting replaces both.
    std::memset(a.boneDelta, 0, sizeof a.boneDelta);
    std::memset(a.lidDelta, 0, sizeof a.lidDelta);
    std::memset(a.lashADelta, 0, sizeof a.lashADelta);
    std::memset(a.lashBDelta, 0, sizeof a.lashBDelta);
    std::memcpy(a.baseVertices, a.vertices, sizeof a.baseVertices);
    std::memcpy(a.mouthStripABase, a.mouthStripAPoints, sizeof a.mouthStripABase);
    std::memcpy(a.mouthStripBBase, a.mouthStripBPoints, sizeof a.mouthStripBBase);
}

}  // namespace

namespace ZT::internal {

void JTPCResetPointSets(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    _JTPCAreaArrays& a = area->arrays;
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) a.vertices[i] = AreaPoint(model.defaultVertices[i]);
    for (int i = 0; i < kJTPCSurroundPointCount; ++i) a.surroundPoints[i] = AreaPoint(model.defaultSurround[i]);
    for (int i = 0; i < kJTPCTeethPointCount; ++i) {
        a.mouthStripAPoints[i] = AreaPoint(model.defaultTeethLower[i]);
        a.mouthStripBPoints[i] = AreaPoint(model.defaultTeethUpper[i]);
    }
    for (int g = 0; g < kJTPCFeatureGroupCount; ++g) {
        const std::span<const uint16_t> list = model.featureGroups[g];
        a.featureGroups[g] = {static_cast<int32_t>(list.size()), list.data(), 0, 0, 0, 0};
    }
    for (_JTPCComicQuad& quad : a.comicQuads) {
        for (int k = 0; k < 4; ++k) {
            quad.points[k] = {model.comicStartPoints[k].u, model.comicStartPoints[k].v, kComicStartDepth};
        }
    }
}

void JTPCSetDefaultMeshStyle(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    _JTPCAreaArrays& a = area->arrays;
    // The lists are written only through the area's own arrays, whatever the
    // list pointers held before.
    area->styleList1 = {a.styleList1Value, a.styleList1Index, 0, 0};
    area->styleList2 = {a.styleList2Value, a.styleList2Index, 0, 0};
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) a.styleDepth[i] = model.styleDepth[i];
    for (int i = 0; i < kJTPCStyleList1Capacity; ++i) {
        a.styleList1Index[i] = model.styleList1[i].index;
        a.styleList1Value[i] = model.styleList1[i].weight;
    }
    area->styleList1.count = static_cast<uint16_t>(kJTPCStyleList1Capacity);
    for (int i = 0; i < kJTPCStyleList2Capacity; ++i) {
        a.styleList2Index[i] = model.styleList2[i].index;
        a.styleList2Value[i] = model.styleList2[i].weight;
    }
    area->styleList2.count = static_cast<uint16_t>(kJTPCStyleList2Capacity);
    // The profile is the depth column of the two lash tables: the strip of
    // eye A (lashB) first.
    for (int i = 0; i < kJTPCLashPointCount; ++i) {
        a.styleProfile[i] = model.lashTableB[i].z;
        a.styleProfile[kJTPCLashPointCount + i] = model.lashTableA[i].z;
    }
}

int JTPCInitRasterState(_JTPCWorkingArea* area)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    JTPCRasterContext* context = &area->rasterContext;
    if (JTPCRasterInitContext(context) != JTPC_RASTER_OK) return 0;
    if (JTPCRasterCreateMesh(context, &area->rasterState) != JTPC_RASTER_OK) return 0;
    return 1;
}

int JTPCInitSoftRender(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    area->rasterState = nullptr;
    area->rasterReady = 1;
    const int ready = JTPCInitRasterState(area);
    // Points on the diamond |u - 0.5| + |v - 0.5| = 0.5, ordered by u.
    for (int i = 0; i < kJTPCMouthInteriorPointCount; ++i) {
        const _JTPCTexCoord& c = model.mouthInteriorCoords[i];
        area->arrays.mouthInteriorCoords[i] = {c.u, c.v};
    }
    return ready;
}

int JTPCInitWithModel(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    if (!area) return JTPC_E_NULL_AREA;
    if (!JTPCCheckFaceModelCounts(model)) {
        JTPCSetStatus(area, JTPC_STATUS_INIT_SETUP_FAILED);
        return JTPC_E_STEP;
    }
    SetContextDefaults(area, model);
    SetMeshParts(area, model);
    JTPCResetPointSets(area, model);
    SetSurroundWeights(area, model);
    for (int k = 0; k < 6; ++k) area->faceFrameBase[k] = model.faceFrameBase[k];
    JTPCSetDefaultMeshStyle(area, model);
    area->meshDepthScale = ZTFIX_ONE;
    ClearDeltas(area);
    JTPCComputeGroupBoxes(area);
    JTPCLayOutMeshPartTable(area);

    if (JTPCCheckWorkingArea(area) != JTPC_VALID) {
        JTPCSetStatus(area, JTPC_STATUS_INIT_BAD_SIGNATURE);
        return JTPC_E_BAD_AREA;
    }
    if (JTPCInitSoftRender(area, model) != 1) {
        JTPCSetStatus(area, JTPC_STATUS_INIT_SETUP_FAILED);
        return JTPC_E_STEP;
    }
    JTPCSetStatus(area, JTPC_STATUS_INIT_OK);
    return JTPC_OK;
}

}  // namespace ZT::internal

_JTPCWorkingArea* CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(void* block)
{
    if (!block) return nullptr;
    auto* area = static_cast<_JTPCWorkingArea*>(block);
    ZT::internal::JTPCLayOutArrays(area);
    return area;
}

int16_t CJTPlayerCoreAPI::JTPCInit(_JTPCWorkingArea* area)
{
    return static_cast<int16_t>(ZT::internal::JTPCInitWithModel(area, JTPCGetBuiltInFaceModel()));
}

void CJTPlayerCoreAPI::SetDefaultMeshStyle(_JTPCWorkingArea* area)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    ZT::internal::JTPCSetDefaultMeshStyle(area);
}

void CJTPlayerCoreAPI::JTPCInitializeHSEData(_JTPCWorkingArea* area)
{
    assert(ZT::internal::JTPCIsLaidOut(area));
    area->headAxis0 = area->headAxis1 = area->headAxis2 = 0;
    for (int16_t& v : area->headMoveLive) v = 0;
    area->shoulder0 = area->shoulder1 = 0;
    for (int16_t& v : area->eyeball) v = 0;
    for (int16_t& v : area->savedHSE) v = 0;
    area->exprValue0 = area->exprValue1 = area->exprValue2 = area->exprValue3 = 0;
    area->visemeValue0 = area->visemeValue1 = 0;
    area->templateIndex0 = area->templateIndex1 = -1;
    area->lifeTemplateIndex0 = area->lifeTemplateIndex1 = -1;
    area->visemeIndex0 = area->visemeIndex1 = -1;
    area->headTransform[0] = 0.0;
    area->headTransform[1] = 0.0;
    area->headTransform[2] = 1.0;
    area->headTransform[3] = 0.0;
    area->channelSum0 = area->channelSum1 = 0;
    area->animationStrength = 255;
}

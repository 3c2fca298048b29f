// The synthetic character's frames through the player's per-frame road: the
// per-frame reset, the preparation of a small clip at a time, the parallel
// morph, then the render driver. Used by the morph frame test and the
// frame sheets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "PrepareFixture.h"
#include "SyntheticScene.h"
#include "anim/JTPCAnimPresets.h"
#include "anim/JTPCAnimRecords.h"
#include "model/JTPCFaceModel.h"

namespace zttest {

// kStamps is the neutral clip with the comic step left out, so that the
// stamps the scene put into the slots stay for the drawing.
enum class MorphVariant { kNeutral, kViseme, kBlink, kHeadTurn, kStamps };

// The viseme that opens the jaw widest (the largest jaw bone value).
inline int WideViseme()
{
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    int best = 1;
    for (int k = 1; k < static_cast<int>(m.visemeTable.size()); ++k)
        if (m.visemeTable[k].boneValues[7] > m.visemeTable[best].boneValues[7]) best = k;
    return best;
}

class MorphClip {
public:
    static constexpr uint32_t kLength = 1000;
    static constexpr uint32_t kTime = 600;

    explicit MorphClip(MorphVariant variant) : m_KeepSlots(variant == MorphVariant::kStamps)
    {
        static const _JTPCChannelRecord channels[2] = {{5, 0, 0}, {6, 0, 0}};
        m_Blink = {};
        m_Blink.channelCount = 2;
        for (uint16_t& b : m_Blink.boneValues) b = 127;
        // The closure sums: 34 + 32 for eye A, 33 + 32 for eye B.
        m_Blink.targetWeights[32] = m_Blink.targetWeights[33] = m_Blink.targetWeights[34] = 128;
        m_Blink.channels = channels;
        m_Collection = {1, &m_Blink};
        switch (variant) {
        case MorphVariant::kViseme:
            m_Clip.viseme = {{0, 0, 0}, {500, static_cast<int16_t>(WideViseme()), 255}};
            break;
        case MorphVariant::kBlink:
            m_Clip.expression = {{0, 0, 0, 0}, {500, 0, 255, 0}};
            break;
        case MorphVariant::kHeadTurn:
            m_Clip.head = {{0, 0, 0, 0, 0}, {500, 0, 160, 40, 0}};
            break;
        default:
            break;
        }
        m_Clip.Build();
    }
    MorphClip(const MorphClip&) = delete;

    // The steps for SyntheticScene::Draw; the morph's status is kept.
    SyntheticScene::FrameSteps Steps()
    {
        return [this](_JTPCWorkingArea* a, _JTPCControlPoint* record, const _JTPCImageSetting* setting,
                      const _ZTImage* target) {
            CJTPlayerCoreAPI::JTPCInitializeHSEData(a);
            if (m_KeepSlots) a->flags |= JTPC_AREA_NO_COMIC;
            _tmpJTPCStampCollect stamps{};
            m_Prepared = CJTPlayerCoreAPI::JTPCPrepareFrameMT(a, record, kLength, kTime, &m_Clip.data, nullptr, nullptr,
                                                              &stamps, 0);
            m_Morphed = CJTPlayerCoreAPI::JTPCParallelMorphFrameMTGL(
                a, setting, &m_Collection, JTPCGetPresetTemplate(1), target, nullptr, nullptr, nullptr);
            return m_Prepared == 0 && m_Morphed == 0;
        };
    }
    const _JTPCAnimationData* data() const { return &m_Clip.data; }
    int16_t prepared() const { return m_Prepared; }
    int16_t morphed() const { return m_Morphed; }

private:
    Animation m_Clip;
    _JTPCExpressionTemplate m_Blink{};
    _JTPCExpressionTemplateCollection m_Collection{};
    int16_t m_Prepared = 1;
    int16_t m_Morphed = 1;
    bool m_KeepSlots = false;
};

// The states of the frame sheets and of their goldens.
struct SheetState {
    const char* name;
    SceneVariant scene;
    MorphVariant morph;
};

inline constexpr SheetState kSheetStates[] = {
    {"morph-neutral", SceneVariant::kRest, MorphVariant::kNeutral},
    {"morph-viseme", SceneVariant::kRest, MorphVariant::kViseme},
    {"morph-eyes-closed", SceneVariant::kRest, MorphVariant::kBlink},
    {"morph-head-turn", SceneVariant::kRest, MorphVariant::kHeadTurn},
    {"morph-stamps", SceneVariant::kStamps, MorphVariant::kStamps},
};

// Draws a sheet state through the per-frame road; false with the reason.
inline bool DrawSheetState(SyntheticScene& scene, const SheetState& state, std::string* why = nullptr)
{
    MorphClip clip(state.morph);
    if (scene.Draw(state.scene, clip.Steps())) return true;
    if (why)
        *why = std::string(state.name) + ": preparation " + std::to_string(clip.prepared()) + ", morph "
               + std::to_string(clip.morphed());
    return false;
}

}  // namespace zttest

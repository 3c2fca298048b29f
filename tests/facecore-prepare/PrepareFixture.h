// Fixtures of the frame-preparation tests: working areas as the player holds
// them (pretend-fitted, or fitted to the synthetic face), an animation built
// from key vectors, and a small comic collection.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "InitialisedArea.h"
#include "ZTImage.h"
#include "ZTSyntheticFace.h"
#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCComicRecords.h"
#include "fit/JTPCFit.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"

namespace zttest {

// An animation whose tracks the test fills; every track starts absent.
struct Animation {
    std::vector<_JTPCExpressionKey> expression;
    std::vector<_JTPCHeadMoveKey> head;
    std::vector<_JTPCShoulderMoveKey> shoulder;
    std::vector<_JTPCEyeballMoveKey> eyeball;
    std::vector<_JTPCVisemeKey> viseme;
    std::vector<_JTPCHeadTransformKey> transform;
    std::vector<_JTPCComicTrack> comic;
    _JTPCTrack tracks[6] = {};
    _JTPCAnimationData data = {};

    // Points the record at the key vectors filled so far; weight 255 unless
    // given. A vector left empty leaves its track absent.
    _JTPCAnimationData* Build(uint16_t expressionWeight = 255, uint16_t moveWeight = 255)
    {
        data = {};
        auto track = [&](int n, const auto& keys, uint16_t weight) -> const _JTPCTrack* {
            if (keys.empty()) return nullptr;
            tracks[n] = {static_cast<uint32_t>(keys.size()), keys.data(), weight, 0};
            return &tracks[n];
        };
        data.expressionTrack = track(0, expression, expressionWeight);
        data.headMoveTrack = track(1, head, moveWeight);
        data.shoulderMoveTrack = track(2, shoulder, moveWeight);
        data.eyeballMoveTrack = track(3, eyeball, moveWeight);
        data.visemeTrack = track(4, viseme, 255);
        data.headTransformTrack = track(5, transform, 255);
        data.comicTrackCount = static_cast<uint16_t>(comic.size());
        data.comicTracks = comic.empty() ? nullptr : comic.data();
        return &data;
    }
};

// One effect of one layer with keys at 0 and 1,000 ms of its 1,000 ms run:
// a 64 x 32 box (32/256 of measure 10 by 16/256 of measure 11) with its
// top-left corner on vertex 5, endless, stamp picture `image`.
class Comics {
public:
    explicit Comics(uint16_t image = 3)
    {
        for (int i = 0; i < 2; ++i) {
            _JTPCComicLayerKey& k = m_keys[i];
            k = {};
            k.time = static_cast<uint16_t>(1000 * i);
            k.opacity = 255;
            k.widthMeasure = 10;
            k.heightMeasure = 11;
            k.anchor = 5;
            k.width = 32;
            k.height = 16;
        }
        m_layer = {m_keys, 2, 0};
        m_effect = {};
        m_effect.imageIndex = image;
        m_effect.period = 1000;
        m_effect.defaultRepeat = 0xFFFF;
        m_effect.layerTracks[0] = &m_layer;
        m_collection = {1, 0, nullptr, &m_effect};
    }
    Comics(const Comics&) = delete;
    const _JTPCComicEffectTrackDataCollection* Get() const { return &m_collection; }

private:
    _JTPCComicLayerKey m_keys[2];
    _JTPCComicLayerTrack m_layer;
    _JTPCComicEffect m_effect;
    _JTPCComicEffectTrackDataCollection m_collection;
};

// A character's working area as the player holds one between frames, with
// its global area, record and stamp collection.
class Character {
public:
    Character()
    {
        CJTPlayerCoreAPI::JTPCSetState(&global, 0, 0);
        area->globalArea = &global;
        std::memset(record.get(), 0, sizeof *record);
        std::memset(&stamps, 0, sizeof stamps);
    }
    Character(const Character&) = delete;

    // Fitted as far as the checks look: face scales 1.0, a 512-pixel
    // picture on the 512-unit mesh, a type-3 record; frozen (0x10), so that
    // neither the tracks nor the mesh are touched.
    void PretendFitted()
    {
        area->fitMeasures[kJTPCFitFaceScaleX] = area->fitMeasures[kJTPCFitFaceScaleY] = 0x10000;
        area->faceWidth = area->faceHeight = 512;
        area->meshHalfWidth = area->meshHalfHeight = 256 << 16;
        area->meshWidth = area->meshHeight = 512 << 16;
        record->type = JTPC_POINTS_FITTED;
        area->flags |= JTPC_AREA_FROZEN;
        CJTPlayerCoreAPI::JTPCInitializeHSEData(area.Get());
    }

    // Fitted to the synthetic face from its two eye corners and mouth
    // corners; the record comes back of type 3.
    void Fit()
    {
        const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
        const SyntheticFace face = MakeSyntheticFace(m, 240, 200);
        _ZTImage picture{};
        ZTImageReset(&picture, ZT_MEMORY_HEAP, false, 96, 96);
        ASSERT_EQ(ZTImageCreate(&picture, face.width, face.height, ZT_PIXEL_BGRA32), ZT::ZT_OK);
        for (int y = 0; y < face.height; ++y)
            std::memcpy(static_cast<uint8_t*>(picture.data) + static_cast<size_t>(y) * picture.stride,
                        &face.bgra[static_cast<size_t>(y) * face.width * 4], static_cast<size_t>(face.width) * 4);
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(record.get());
        record->type = 0;
        for (int i = 0; i < 4; ++i) record->points[i] = {face.points[i][0], face.points[i][1]};
        ASSERT_EQ(JTPCDetect(area.Get(), record.get(), &picture), 0);
        ZTImageDestroy(&picture);
        ASSERT_EQ(record->type & 0xFFFFu, JTPC_POINTS_FITTED);
        CJTPlayerCoreAPI::JTPCInitializeHSEData(area.Get());
    }

    int16_t Prepare(uint32_t duration, uint32_t time, const _JTPCAnimationData* animation,
                    const _JTPCComicEffectTrackDataCollection* comicA = nullptr,
                    const _JTPCComicEffectTrackDataCollection* comicB = nullptr, uint16_t reserved = 0)
    {
        return CJTPlayerCoreAPI::JTPCPrepareFrameMT(area.Get(), record.get(), duration, time, animation, comicA, comicB,
                                                    &stamps, reserved);
    }

    InitialisedArea area;
    _JTPCGlobalArea global{};
    std::unique_ptr<_JTPCControlPoint> record = std::make_unique<_JTPCControlPoint>();
    _tmpJTPCStampCollect stamps;
};

}  // namespace zttest

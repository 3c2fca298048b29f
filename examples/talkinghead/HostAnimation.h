// The clip's animation records and the idle animation, built from the
// viseme keys: visemes, blinks every few seconds and a head move (a nod,
// then a turn) for the clip; a slow sway with blinks for the idle mode.
//
// The records hold pointers into their own vectors, so they are built in
// place and never copied or moved.
#pragma once

#include <cstdint>
#include <vector>

#include "HostVisemes.h"
#include "anim/JTPCAnimRecords.h"

namespace jtphost {

// Blinks: the first at kFirstBlinkMs, then every kBlinkEveryMs, each one
// closing over kBlinkCloseMs and opening again by kBlinkMs.
inline constexpr uint32_t kFirstBlinkMs = 1200;
inline constexpr uint32_t kBlinkEveryMs = 3600;
inline constexpr uint32_t kBlinkCloseMs = 70;
inline constexpr uint32_t kBlinkMs = 170;
// The expression target that closes both eyes, and the template's steps.
inline constexpr int kBlinkTarget = 32;
// The idle animation's period.
inline constexpr uint32_t kIdlePeriodMs = 6000;

// The blink template collection: one template, both eyes shut by the blink
// target at full strength, bones neutral.
struct BlinkTemplates {
    _JTPCChannelRecord channels[2];  // morph targets, then bones
    _JTPCExpressionTemplate blink;
    _JTPCExpressionTemplateCollection collection;

    BlinkTemplates();
    BlinkTemplates(const BlinkTemplates&) = delete;
    BlinkTemplates& operator=(const BlinkTemplates&) = delete;
};

// Expression keys of blinks over [0, lengthMs], template 0 of a collection.
std::vector<_JTPCExpressionKey> BlinkKeys(uint32_t lengthMs, uint32_t firstMs = kFirstBlinkMs,
                                          uint32_t everyMs = kBlinkEveryMs);

// Head keys over a clip of lengthMs: still, a nod down and back in the first
// third, a turn to one side and back in the second, still to the end.
std::vector<_JTPCHeadMoveKey> HeadMoveKeys(uint32_t lengthMs);

struct ClipAnimation {
    std::vector<_JTPCVisemeKey> visemeKeys;
    std::vector<_JTPCExpressionKey> blinkKeys;
    std::vector<_JTPCHeadMoveKey> headKeys;
    _JTPCTrack visemeTrack{};
    _JTPCTrack expressionTrack{};
    _JTPCTrack headTrack{};
    BlinkTemplates templates;
    _JTPCAnimationData data{};
    _tmpJTPTrackJTSClipData clip{};  // one run from 0 over the clip's length

    ClipAnimation() = default;
    ClipAnimation(const ClipAnimation&) = delete;
    ClipAnimation& operator=(const ClipAnimation&) = delete;
};

// Fills `out` for a clip of lengthMs with the given viseme keys.
void BuildClipAnimation(const std::vector<VisemeKey>& visemes, uint32_t lengthMs, ClipAnimation& out);

struct IdleAnimation {
    std::vector<_JTPCExpressionKey> blinkKeys;
    std::vector<_JTPCHeadMoveKey> headKeys;
    std::vector<_JTPCEyeballMoveKey> eyeKeys;
    _JTPCTrack expressionTrack{};
    _JTPCTrack headTrack{};
    _JTPCTrack eyeTrack{};
    BlinkTemplates templates;
    _JTPCAnimationData data{};
    uint32_t periodMs = kIdlePeriodMs;

    IdleAnimation() = default;
    IdleAnimation(const IdleAnimation&) = delete;
    IdleAnimation& operator=(const IdleAnimation&) = delete;
};

// Fills `out`: over one period a slow sway of the head, a glance aside and
// back, and two blinks; the period starts and ends at rest, so it loops.
void BuildIdleAnimation(IdleAnimation& out);

}  // namespace jtphost

// The per-character frame drivers: the frame preparation, the life pass and
// the clip-edge blending. Each runs on the worker preparing its character and
// writes only that character's working area and stamp collection.
#include <cstdint>

#include "anim/JTPCAnimPresets.h"
#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCComic.h"
#include "anim/JTPCExpression.h"
#include "anim/JTPCMoves.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCStatus.h"
#include "prepare/JTPCPrepareSteps.h"

namespace {

// Turns a playback time and an animation record into the per-frame state in the working area that
// the morph and render drivers read. The preparation checks its inputs, runs the track steps,
// rebuilds the mesh and fills the comic slots last. The life pass calls the same preparation again
// on the same area, so it overwrites what the clip left there. The clip-edge method therefore
// takes the clip's results first, runs the life pass, then blends or restores them; it has to
// follow the clip's own preparation, whose earliest key time it reads.
constexpr uint32_t kMaxTime = 1800000;  // 30 minutes

// Results of the preparation's checks.
constexpr int16_t kNoControlPoints = -12;
constexpr int16_t kNoComicCollection = -15;
constexpr int16_t kNoStamps = -17;
constexpr int16_t kNotFitted = -22;
constexpr int16_t kTooManyKeys = -23;
constexpr int16_t kTooManyComicTracks = -24;
constexpr int16_t kTooManyTrackKeys = -25;
constexpr int16_t kTimeRange = -26;
constexpr int16_t kNeverFitted = -99;

constexpr int16_t Status(int point) noexcept { return JTPCStatusFailure(JTPC_FAMILY_PREPARE, point); }

// A missing track counts as 0 keys, so it passes the limit checks without a null test at each
// call.
uint32_t KeyCount(const _JTPCTrack* track) noexcept { return track != nullptr ? track->keyCount : 0; }

// The return value names the kind of failure, the status the exact check: a bad duration and a bad
// time both return -26, but leave points 4 and 5.
int16_t Fail(_JTPCWorkingArea* area, int16_t status, int16_t result) noexcept
{
    JTPCSetStatus(area, status);
    return result;
}

bool HasComicTracks(const _JTPCAnimationData* animation) noexcept
{
    return animation->comicTracks != nullptr && animation->comicTrackCount > 0;
}

}  // namespace

// A nonzero reserved marks the life pass. The checks are not all done before the first write: a
// failure after the time is clamped can leave earliestKeyTime, noAnimation and animationStrength
// already changed.
int16_t CJTPlayerCoreAPI::JTPCPrepareFrameMT(_JTPCWorkingArea* area, _JTPCControlPoint* controlPoints,
                                             uint32_t duration, uint32_t time, const _JTPCAnimationData* animation,
                                             const _JTPCComicEffectTrackDataCollection* comicA,
                                             const _JTPCComicEffectTrackDataCollection* comicB,
                                             _tmpJTPCStampCollect* stamps, uint16_t reserved)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    if (JTPCCheckWorkingArea(area) != JTPC_VALID) return Fail(area, Status(1), JTPC_E_BAD_AREA);
    if (controlPoints == nullptr) return Fail(area, Status(2), kNoControlPoints);
    if ((controlPoints->type & 0xFFFFu) != JTPC_POINTS_FITTED) return Fail(area, Status(3), kNotFitted);
    if (duration > kMaxTime) return Fail(area, Status(4), kTimeRange);
    if (time > kMaxTime) return Fail(area, Status(5), kTimeRange);
    if (stamps == nullptr) return Fail(area, Status(11), kNoStamps);

    // An untimed area is prepared at time 0. Duration 0 means no upper bound: with duration 4000 a
    // time of 5200 becomes 4000, with duration 0 it stays 5200.
    uint32_t t = (area->flags & JTPC_AREA_TIMED) != 0 ? time : 0;
    if (duration != 0 && t > duration) t = duration;
    area->earliestKeyTime = duration;

    if (animation == nullptr) {
        // A life-mode area without an animation takes the full path with the empty one. Any other
        // area gets the static pose and returns before noAnimation is cleared.
        if ((area->flags & JTPC_AREA_LIFE_MODE) != 0) {
            animation = &JTPCGetEmptyAnimation();
        } else {
            // The static pose rebuilds the mesh from the fitted picture's
            // size: an area never fitted has none.
            if (!JTPCIsFitted(area)) return Fail(area, Status(17), kNeverFitted);
            JTPCPrepareStaticPose(area, controlPoints, stamps);
            JTPCSetStatus(area, JTPC_STATUS_PREPARE_OK);
            return JTPC_OK;
        }
    }
    area->noAnimation = 0;

    // The comic checks guard the comic step alone: skipped, it reads nothing.
    // A life pass is given no collections by the player; its comic step then
    // leaves those slots empty, as it does for fixed effects without comicB.
    const bool comicRuns = (area->flags & JTPC_AREA_NO_COMIC) == 0;
    const bool lifePass = reserved != 0;
    if (animation->expressionTrack != nullptr) {
        // A track of exactly kJTPCMaxExpressionKeys passes here, while the other tracks are
        // refused as soon as they reach kJTPCTrackKeyLimit.
        if (animation->expressionTrack->keyCount > kJTPCMaxExpressionKeys) return Fail(area, Status(7), kTooManyKeys);
        // Per character: characters are prepared in parallel, and each morph
        // reads its own preparation's strength.
        area->animationStrength = animation->expressionTrack->weight;
    }
    if (KeyCount(animation->headMoveTrack) >= kJTPCTrackKeyLimit) return Fail(area, Status(15), kTooManyKeys);
    if (KeyCount(animation->shoulderMoveTrack) >= kJTPCTrackKeyLimit) return Fail(area, Status(16), kTooManyKeys);
    if (comicRuns && !lifePass && HasComicTracks(animation) && comicA == nullptr)
        return Fail(area, Status(10), kNoComicCollection);
    if (KeyCount(animation->visemeTrack) >= kJTPCTrackKeyLimit) return Fail(area, Status(9), kTooManyTrackKeys);
    if (comicRuns && animation->comicTrackCount > kJTPCMaxComicTracks)
        return Fail(area, Status(12), kTooManyComicTracks);
    if (KeyCount(animation->headTransformTrack) >= kJTPCTrackKeyLimit) return Fail(area, Status(13), kTooManyTrackKeys);
    if (!JTPCIsFitted(area)) return Fail(area, Status(17), kNeverFitted);

    // A frozen character keeps the mesh and track values of an earlier frame; its comic effects
    // still advance.
    const bool frozen = (area->flags & JTPC_AREA_FROZEN) != 0;
    if (!frozen) {
        JTPCPrepareExpression(area, duration, t, animation);
        JTPCPrepareHeadMove(area, duration, t, animation);
        JTPCPrepareShoulderMove(area, duration, t, animation);
        JTPCPrepareEyeballMove(area, duration, t, animation);
        JTPCPrepareViseme(area, duration, t, animation);
        // Cleared after the viseme step, because the template stage hands this value on to
        // JTPCApplyChannelList with the expression templates.
        area->visemeActive = 0;
        JTPCPrepareHeadtransform(area, duration, t, animation);
        // The morph moves the mesh's points in place, so each frame that is not frozen has to
        // start from a mesh rebuilt from the control points.
        JTPCRebuildFrameMesh(area, controlPoints);
    }
    // A failing effect leaves its slot empty and its status behind; the
    // frame itself is prepared.
    if (comicRuns) JTPCPrepareComicEffect(area, duration, t, animation, comicA, comicB, stamps);
    JTPCSetStatus(area, frozen ? JTPC_STATUS_PREPARE_OK : JTPC_STATUS_PREPARE_NO_ANIMATION);
    return JTPC_OK;
}

int16_t CJTPlayerCoreAPI::JTPCApplyLifeModeAnimation(_JTPCWorkingArea* area, _JTPCControlPoint* controlPoints,
                                                     uint32_t period, uint32_t lifeTime,
                                                     const _JTPCAnimationData* lifeAnimation,
                                                     const _JTPCComicEffectTrackDataCollection* comicA,
                                                     const _JTPCComicEffectTrackDataCollection* comicB,
                                                     _tmpJTPCStampCollect* stamps)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    if (lifeAnimation == nullptr) {
        // Without a life collection the template stage applies this template at full weight, so
        // its old weights must not survive the end of the life animation.
        for (uint16_t& w : area->lifeDefaultTemplate.targetWeights) w = 0;
        return JTPC_OK;
    }
    // The flag is off only while the life preparation runs. Both exits below set it, whatever it
    // was on entry.
    area->flags &= ~JTPC_AREA_HEAD_TRANSFORM_TRACK;
    if ((area->flags & JTPC_AREA_LIFE_MODE) == 0) {
        area->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
        JTPCSetStatus(area, JTPC_STATUS_SETTINGS_OK);
        return JTPC_OK;
    }
    JTPCSetStatus(area, JTPC_STATUS_SETTINGS_OK);
    const int16_t r = JTPCPrepareFrameMT(area, controlPoints, period, lifeTime, lifeAnimation, comicA, comicB, stamps,
                                         1);
    // These two steps run even when the preparation failed; r carries the failure to the caller,
    // since the status is overwritten with success.
    JTPCScaleLifeMoves(area);
    JTPCParkLifeTemplates(area);
    area->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
    JTPCSetStatus(area, JTPC_STATUS_SETTINGS_OK);
    return r;
}

int16_t CJTPlayerCoreAPI::JTPCApplyEndJTSLifeModeAnimation(
    _JTPCWorkingArea* area, _JTPCControlPoint* controlPoints, uint32_t clipStart, uint32_t clipEnd, uint32_t renderTime,
    [[maybe_unused]] const _JTPCAnimationData* clipAnimation, uint32_t period, uint32_t lifeTime,
    const _JTPCAnimationData* lifeAnimation, _tmpJTPCStampCollect* stamps, uint16_t playing, uint16_t force)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    // Taken before anything else, because the life pass writes its own results to the same area.
    const JTPCClipResults clip = JTPCTakeClipResults(area);
    if ((playing != 0 || force != 0) && (area->flags & JTPC_AREA_LIFE_MODE) != 0) {
        // The life preparation resets earliestKeyTime to its period: after a clip of 4000 and a
        // period of 10000 it would restart from 10000, and the clip's fade would be weighed
        // against the wrong time.
        const uint32_t earliest = area->earliestKeyTime;
        const int16_t zero[kJTPCMoveValueCount] = {};
        // The clip's moves are already held in clip; zeroed here, they do not carry over into the
        // life pass.
        JTPCSetMoveValues(area, zero);
        // Skipping the comic step keeps the clip's slots and stamps as its own preparation left
        // them; the null collections below are then not read.
        area->flags |= JTPC_AREA_NO_COMIC;
        JTPCSetStatus(area, JTPC_STATUS_SETTINGS_OK);
        const int16_t r = JTPCApplyLifeModeAnimation(area, controlPoints, period, lifeTime, lifeAnimation, nullptr,
                                                     nullptr, stamps);
        area->flags &= ~JTPC_AREA_NO_COMIC;
        JTPCSetStatus(area, JTPC_STATUS_SETTINGS_OK);

        const JTPCClipWeight w = JTPCClipWeightAt(clipStart, clipEnd, renderTime, earliest);
        // The render drivers draw no stamps while this is set. It is computed anew on each pass,
        // so stamps return once the time is back in the clip.
        area->suppressStamps = w.edge == JTPCClipEdge::FadeOut || w.edge == JTPCClipEdge::Outside ? 1 : 0;
        // Outside the clip the life pass stands alone, with nothing to blend.
        if (w.edge == JTPCClipEdge::Outside) return r;
        JTPCBlendClipAndLife(area, clip, w.h);
        return r;
    }
    // Without a life pass the clip counts at both of its ends: one from 1000 to 5000 still shows
    // its results at 5000.
    if (clipStart <= renderTime && renderTime <= clipEnd) {
        JTPCRestoreClipResults(area, clip);
        return JTPC_OK;
    }
    // Outside the clip the character falls back to the saved move values, and its stamps are held
    // back.
    JTPCSetMoveValues(area, area->savedHSE);
    area->suppressStamps = 1;
    return JTPC_OK;
}

/*
 * Samples the head, shoulder, eyeball and head-transform tracks at the frame time and writes the
 * results into the working area. Each step gets the surrounding keys from FindSpan, then handles a
 * time before the first key, a normal span, or two keys at one time. The three move steps add to
 * accumulators that earlier passes may have filled, so those must be cleared before the first pass
 * of a frame, and the order of passes matters for the shoulders. Live offsets come last and are
 * not scaled by the track weight.
 */
#include "anim/JTPCMoves.h"

#include <cstddef>
#include <cstdint>

#include "ZTFixed.h"
#include "anim/JTPCExpression.h"
#include "anim/JTPCTrackSearch.h"

using namespace ZT::internal;

namespace {

// The two keys a value track interpolates between at t, with their times.
// At or after the last key both are the last key and nextTime is t + 1, so
// the interpolation gives its values; without keys both are null and both
// times 0.
template <class Key>
struct Span {
    const Key* previous = nullptr;
    const Key* next = nullptr;
    uint32_t previousTime = 0;
    uint32_t nextTime = 0;
    // When set, previous is null and previousTime is only a placeholder, so this has to be tested
    // before either is used.
    bool beforeFirst = false;
    bool hasKeys = false;
};

template <class Key>
Span<Key> FindSpan(const _JTPCTrack* track, uint32_t t, JTPCBeforeFirst rule) noexcept
{
    Span<Key> s;
    const Key* keys = JTPCTrackKeys<Key>(track);
    const std::size_t count = JTPCTrackKeyCount(track);
    if (count == 0) return s;
    s.hasKeys = true;
    const JTPCBracket b = JTPCFindKeys(keys, count, t, rule);
    if (b.BeforeFirst()) {
        s.beforeFirst = true;
        s.next = &keys[0];
        s.nextTime = keys[0].time;
    } else if (b.next < 0) {
        s.previous = s.next = &keys[b.previous];
        s.previousTime = s.previous->time;
        // t is at or past the last key here, so t + 1 keeps the span non-empty: callers take their
        // interpolating branch, with a difference of 0 and a divisor of at least 1.
        s.nextTime = t + 1;
    } else {
        s.previous = &keys[b.previous];
        s.next = &keys[b.next];
        s.previousTime = s.previous->time;
        s.nextTime = s.next->time;
    }
    return s;
}

// P + (N - P) x (t - pT) / (nT - pT) in 32-bit steps, the product widened so
// that no key values or times overflow it, kept as 16 bits.
int16_t Interpolate(int16_t p, int16_t n, uint32_t t, uint32_t pT, uint32_t nT) noexcept
{
    // The division truncates, so the result leans toward p. From 10 to -5 at 25 of 100 ms, -375 /
    // 100 gives -3 and the result is 7. Callers must rule out equal times, which would divide by
    // zero.
    const int64_t product = int64_t{int32_t{n} - int32_t{p}} * static_cast<int32_t>(t - pT);
    const int64_t step = product / static_cast<int32_t>(nT - pT);
    return static_cast<int16_t>(int64_t{p} + step);
}

// floor(v x weight/255) in 16.16.
int16_t Weighted(int16_t v, ZTFixed fraction) noexcept
{
    // The final shift rounds down, also for negative values: at weight 51, 3 becomes 0 but -3
    // becomes -1. Multiplying by 65536 scales a negative value without a left shift, and any
    // 16-bit value fits the 32-bit result.
    return static_cast<int16_t>(ZTFixMul(static_cast<ZTFixed>(int32_t{v} * 65536), fraction) >> 16);
}

void Add(int16_t& accumulator, int32_t v) noexcept
{
    accumulator = static_cast<int16_t>(int32_t{accumulator} + v);
}

template <class Key>
void LowerEarliest(_JTPCWorkingArea* area, const Span<Key>& s) noexcept
{
    if (!s.hasKeys) return;
    // Before the first key previousTime is still 0, and using it would drag the earliest time down
    // to 0.
    if (!s.beforeFirst && s.previousTime < area->earliestKeyTime) area->earliestKeyTime = s.previousTime;
    if (s.nextTime < area->earliestKeyTime) area->earliestKeyTime = s.nextTime;
}

bool LiveOn(const _JTPCWorkingArea* area) noexcept { return area->liveValues.on != 0; }

}  // namespace

void JTPCPrepareHeadMove(_JTPCWorkingArea* area, uint32_t /*duration*/, uint32_t t,
                         const _JTPCAnimationData* animation) noexcept
{
    const _JTPCTrack* track = animation->headMoveTrack;
    const auto s = FindSpan<_JTPCHeadMoveKey>(track, t, JTPCBeforeFirst::AtOrBefore);
    int16_t* axes[3] = {&area->headAxis0, &area->headAxis1, &area->headAxis2};
    if (s.beforeFirst) {
        const int16_t first[3] = {s.next->x, s.next->y, s.next->z};
        for (int k = 0; k < 3; ++k) Add(*axes[k], first[k]);
    } else if (s.nextTime > s.previousTime) {
        // Without a track or keys both times are 0, so this branch is skipped and track is not
        // dereferenced.
        const int16_t p[3] = {s.previous->x, s.previous->y, s.previous->z};
        const int16_t n[3] = {s.next->x, s.next->y, s.next->z};
        const ZTFixed weight = JTPCWeightFraction(track->weight);
        for (int k = 0; k < 3; ++k) {
            const int16_t v = Interpolate(p[k], n[k], t, s.previousTime, s.nextTime);
            // The live copy is assigned unweighted, so a later pass replaces it, while the axes
            // add up over the passes.
            area->headMoveLive[k] = v;
            Add(*axes[k], Weighted(v, weight));
        }
    } else if (s.hasKeys && s.previousTime != 0) {
        const int16_t p[3] = {s.previous->x, s.previous->y, s.previous->z};
        for (int k = 0; k < 3; ++k) Add(*axes[k], p[k]);
    }
    LowerEarliest(area, s);
    if (LiveOn(area)) {
        for (int k = 0; k < 3; ++k) {
            Add(*axes[k], area->liveValues.head[k]);
            Add(area->headMoveLive[k], area->liveValues.head[k]);
        }
    }
}

void JTPCPrepareShoulderMove(_JTPCWorkingArea* area, uint32_t /*duration*/, uint32_t t,
                             const _JTPCAnimationData* animation) noexcept
{
    const _JTPCTrack* track = animation->shoulderMoveTrack;
    const auto s = FindSpan<_JTPCShoulderMoveKey>(track, t, JTPCBeforeFirst::Before);
    int16_t* accumulators[2] = {&area->shoulder0, &area->shoulder1};
    if (s.beforeFirst) {
        for (int k = 0; k < 2; ++k) {
            Add(*accumulators[k], s.next->values[k]);
            area->shoulderExtra[k] = *accumulators[k];
        }
    } else if (s.nextTime > s.previousTime) {
        const ZTFixed weight = JTPCWeightFraction(track->weight);
        for (int k = 0; k < 2; ++k) {
            const int16_t v = Interpolate(s.previous->values[k], s.next->values[k], t, s.previousTime, s.nextTime);
            // The weight is applied to the sum and not only to the new value. With 100 left by an
            // earlier pass, v = 50 and weight 128, shoulderExtra gets 150 and the accumulator 75;
            // weighting v alone would have given 125. Swapping passes therefore changes the
            // result.
            const auto sum = static_cast<int16_t>(int32_t{*accumulators[k]} + v);
            area->shoulderExtra[k] = sum;
            *accumulators[k] = Weighted(sum, weight);
        }
    }
    LowerEarliest(area, s);
    if (LiveOn(area)) {
        // These offsets reach the accumulators only; shoulderExtra keeps the sum taken before
        // them.
        for (int k = 0; k < 2; ++k) Add(*accumulators[k], area->liveValues.shoulder[k]);
    }
}

void JTPCPrepareEyeballMove(_JTPCWorkingArea* area, uint32_t /*duration*/, uint32_t t,
                            const _JTPCAnimationData* animation) noexcept
{
    const _JTPCTrack* track = animation->eyeballMoveTrack;
    const auto s = FindSpan<_JTPCEyeballMoveKey>(track, t, JTPCBeforeFirst::AtOrBefore);
    if (s.hasKeys) {
        const ZTFixed weight = JTPCWeightFraction(track->weight);
        for (int k = 0; k < 4; ++k) {
            // FindSpan sets next in every case with keys, so it can be read before the case is
            // known. Rounding each key before interpolating can differ from the head move's order:
            // halfway from 1 to 3 at weight 128, the keys become 0 and 1 and the result is 0,
            // where the head move would give 1.
            const int16_t n = Weighted(s.next->values[k], weight);
            if (s.beforeFirst) {
                Add(area->eyeball[k], n);
            } else if (s.nextTime > s.previousTime) {
                const int16_t p = Weighted(s.previous->values[k], weight);
                Add(area->eyeball[k], Interpolate(p, n, t, s.previousTime, s.nextTime));
            }
        }
    }
    LowerEarliest(area, s);
    if (LiveOn(area)) {
        for (int k = 0; k < 4; ++k) Add(area->eyeball[k], area->liveValues.eyeball[k]);
    }
}

void JTPCPrepareHeadtransform(_JTPCWorkingArea* area, uint32_t /*duration*/, uint32_t t,
                              const _JTPCAnimationData* animation) noexcept
{
    const _JTPCTrack* track = animation->headTransformTrack;
    // Leaving early keeps the transform already in the area, as this step replaces values instead
    // of adding to them.
    if (track == nullptr || (area->flags & JTPC_AREA_HEAD_TRANSFORM_TRACK) == 0) return;
    const auto s = FindSpan<_JTPCHeadTransformKey>(track, t, JTPCBeforeFirst::Before);
    if (!s.hasKeys) return;
    if (s.beforeFirst) {
        for (int k = 0; k < 4; ++k) area->headTransform[k] = s.next->transform[k];
    } else if (s.nextTime > s.previousTime) {
        const double elapsed = static_cast<double>(t - s.previousTime);
        const double span = static_cast<double>(s.nextTime - s.previousTime);
        for (int k = 0; k < 4; ++k) {
            const double p = s.previous->transform[k];
            const double n = s.next->transform[k];
            // The product is taken before the division. At or after the last key n - p is 0, so
            // the key's value comes through unchanged.
            area->headTransform[k] = p + (n - p) * elapsed / span;
        }
    } else if (s.previousTime != 0) {
        for (int k = 0; k < 4; ++k) area->headTransform[k] = s.previous->transform[k];
    }
}

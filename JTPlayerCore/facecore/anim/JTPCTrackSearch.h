// The bracketing search every keyed track of a frame shares: for a time t,
// the key before t and the key after it.
//
// Keys are sorted by their unsigned time. The search is exact about equal
// times: a key whose time equals t (found by the halving) becomes the
// previous key and its successor the next, even when the successor has the
// same time. Pure functions: any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/JTPCAnimRecords.h"

namespace ZT::internal {

// How a track treats a time at or before its first key.
enum class JTPCBeforeFirst : uint8_t {
    AtOrBefore,  // t <= key 0's time comes before the first key
    Before,      // only t < key 0's time does
};

// Indices of the previous and the next key; -1 for none.
struct JTPCBracket {
    std::ptrdiff_t previous;
    std::ptrdiff_t next;

    bool BeforeFirst() const noexcept { return previous < 0 && next == 0; }
};

// The keys around t among count keys. No keys (a null array counts as
// none): neither. At or after the last key's time: previous = the last key,
// and this wins over the before-first rule when both hold (one key, or every
// key at t). Before the first key by the track's rule: next = key 0.
// Otherwise the halving search between the first and the last key.
template <class Key>
inline JTPCBracket JTPCFindKeys(const Key* keys, std::size_t count, uint32_t t, JTPCBeforeFirst rule) noexcept
{
    if (keys == nullptr || count == 0) return {-1, -1};
    const std::size_t last = count - 1;
    if (t >= keys[last].time) return {static_cast<std::ptrdiff_t>(last), -1};
    const uint32_t first = keys[0].time;
    if (rule == JTPCBeforeFirst::AtOrBefore ? t <= first : t < first) return {-1, 0};
    // The halving as described, written without data-dependent branches: a
    // key equal to t closes the range onto itself (lo = mid, hi = mid + 1),
    // which ends the loop as the early stop would. Both keys the next step
    // may read are fetched ahead, since long tracks do not stay in cache.
    std::size_t lo = 0;
    std::size_t hi = last;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        const std::size_t a = (lo + mid) / 2;
        const std::size_t b = (mid + hi) / 2;
        __builtin_prefetch(&keys[(lo + a) / 2]);
        __builtin_prefetch(&keys[(a + mid) / 2]);
        __builtin_prefetch(&keys[(mid + b) / 2]);
        __builtin_prefetch(&keys[(b + hi) / 2]);
        __builtin_prefetch(&keys[a]);
        __builtin_prefetch(&keys[b]);
        const uint32_t time = keys[mid].time;
        const bool equal = time == t;
        const bool greater = time > t;
        lo = greater ? lo : mid;
        hi = equal ? mid + 1 : (greater ? mid : hi);
    }
    return {static_cast<std::ptrdiff_t>(lo), static_cast<std::ptrdiff_t>(hi)};
}

// A track's keys as their record; null for a null track or key array.
template <class Key>
inline const Key* JTPCTrackKeys(const _JTPCTrack* track) noexcept
{
    return track ? static_cast<const Key*>(track->keys) : nullptr;
}

// The number of keys a track really has: 0 without a track or key array.
inline std::size_t JTPCTrackKeyCount(const _JTPCTrack* track) noexcept
{
    return (track && track->keys) ? track->keyCount : 0;
}

}  // namespace ZT::internal

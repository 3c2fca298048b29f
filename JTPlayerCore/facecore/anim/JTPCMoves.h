// Head, shoulder and eyeball moves and the head transform of a frame.
//
// The three move steps interpolate their keys linearly and add the result to
// the area's 16-bit accumulators (wrapping), so that an idle pass, the
// clip's pass and the player's live offsets add up; the head-transform step
// overwrites its four doubles. A track weight w scales a value v to
// floor(v x w/255) in 16.16. Each track has its own rule for a time at its
// first key: the head and eyeball moves count it as before the first key,
// the shoulder move and the head transform as at it. At or after the last
// key a track holds the last key's values.
//
// `duration` is not read. The steps trust the limits the frame preparation
// checks, assume a valid area and a non-null animation, and run on the
// area's thread.
#pragma once

#include <cstdint>

#include "model/JTPCRecords.h"
#include "anim/JTPCAnimRecords.h"

// Head move: before the first key, key 0's values are added unweighted;
// between keys the interpolated values go to headMoveLive and, weighted, to
// headAxis0..2; two keys at one (non-zero) time add the first unweighted.
// With liveValues on, its head offsets are added to both.
void JTPCPrepareHeadMove(_JTPCWorkingArea* area, uint32_t duration, uint32_t t,
                         const _JTPCAnimationData* animation) noexcept;

// Shoulder move: before the first key, key 0's values are added unweighted
// and the sums copied to shoulderExtra; between keys the sum of accumulator
// and interpolated value goes to shoulderExtra and, weighted, back to the
// accumulator, so the weight also scales what earlier passes left. With
// liveValues on, its shoulder offsets are added to the accumulators.
void JTPCPrepareShoulderMove(_JTPCWorkingArea* area, uint32_t duration, uint32_t t,
                             const _JTPCAnimationData* animation) noexcept;

// Eyeball move: the keys' values are weighted first, then added (before
// the first key, key 0's) or interpolated and added. With liveValues on,
// its eyeball offsets are added.
void JTPCPrepareEyeballMove(_JTPCWorkingArea* area, uint32_t duration, uint32_t t,
                            const _JTPCAnimationData* animation) noexcept;

// Head transform, only with a track and the area's JTPC_AREA_HEAD_TRANSFORM_TRACK
// flag: headTransform becomes key 0's doubles before the first key, the
// interpolation between keys (in double), or the first key's of two at one
// (non-zero) time. A track without keys writes nothing; earliestKeyTime is
// not changed.
void JTPCPrepareHeadtransform(_JTPCWorkingArea* area, uint32_t duration, uint32_t t,
                              const _JTPCAnimationData* animation) noexcept;

// Expression and viseme weights of a frame, and the export of the current
// expression into a live morph record.
//
// The two steps name things to show rather than values to interpolate: each
// leaves in the working area the templates (or visemes) of the key before
// and the key after the frame's time, with a weight for each. The weights
// follow the model's ease table, and a long gap between two keys is held and
// blended only over its last 255 milliseconds. Weights are ZTFixed fractions
// 0.0 to 1.0; a host weight w of 0 to 255 counts as w/255.
//
// The steps trust the limits the frame preparation checks and assume a
// valid area and a non-null animation. They run on the area's thread.
#pragma once

#include <cstdint>

#include "model/JTPCRecords.h"
#include "anim/JTPCAnimRecords.h"
#include "ZTFixed.h"

// The ease weight 0 to 255 of a blend that has run for `elapsed` of `span`
// milliseconds: 255 for span 0, 0 once elapsed exceeds span; otherwise the
// ease table at c x 255 / s, with c = span - elapsed and s = span, each at
// most 255. A mode with its top bit set (-1) gives the table value, falling
// from 255 to 0 over the span's last 255 ms; any other mode (1) 255 minus it.
// An index beyond the table (only a negative elapsed or span can give one)
// reads its nearer end. Any thread.
int JTPCEaseWeight(int32_t elapsed, int8_t mode, int32_t span) noexcept;


// The expression step: templateIndex0/1, exprValue0/1, templateFlag0/1 from
// the expression track at t (a key at t, or before or at the first key,
// counts as the next key; at or after the last key the last template fades
// out over the 255 ms before `duration`). A side without a key keeps its
// flag word. Both weights are scaled by the track's weight. Without a track
// both indexes become -1 and both weights 0. earliestKeyTime is lowered to
// the keys used.
void JTPCPrepareExpression(_JTPCWorkingArea* area, uint32_t duration, uint32_t t,
                           const _JTPCAnimationData* animation) noexcept;

// The viseme step: visemeIndex0/1 and visemeValue0/1 from the viseme track
// at t (only a time before the first key counts as before it; the first
// viseme fades in over the 255 ms before its key). A viseme outside 0 to 15
// names none: its index becomes -1 and its weight 0. Without a track both
// indexes become -1, both weights 0 and visemeActive 0. earliestKeyTime is
// lowered to the keys used.
void JTPCPrepareViseme(_JTPCWorkingArea* area, uint32_t duration, uint32_t t,
                       const _JTPCAnimationData* animation) noexcept;

// Writes the area's current expression into `out`: the live template's 36
// target weights from 0 and its 12 bone values from 127 receive each present
// template's weights and bone offsets at its weight, liveStrength becomes
// 255; nothing else of `out` is written. A template comes from collectionB
// when its flag word has 0x2, else from collectionA. An index that is
// negative or not below the collection's template count, a null collection
// or template array, and a null channel list add nothing. Does nothing for a
// null area or `out`. The caller's thread, after a preparation of the area.
void JTPCGetCurrentExpression(const _JTPCWorkingArea* area, _JTPCWUMorphData* out,
                              const _JTPCExpressionTemplateCollection* collectionA,
                              const _JTPCExpressionTemplateCollection* collectionB) noexcept;

namespace ZT::internal {

// A weight 0 to 255 as the ZTFixed fraction w/255.
ZTFixed JTPCWeightFraction(uint32_t weight) noexcept;

}  // namespace ZT::internal

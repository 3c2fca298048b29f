/*
 * Turns a clip's expression and viseme tracks into two weighted choices for one frame, and
 * rebuilds a live morph template from the expression pair. The two preparation steps bracket the
 * frame time with the shared key search, ease between the bracketing keys and leave indexes,
 * weights and flags in the working area. The export reads only those stored results, so it must
 * run after the expression step on the same area. Both steps also lower the area's
 * earliestKeyTime, which they never raise or reset, so its starting value has to be set before
 * they run.
 */
#include "anim/JTPCExpression.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "model/JTPCFaceModel.h"
#include "anim/JTPCTrackSearch.h"

using namespace ZT::internal;

namespace {

constexpr int kEaseMax = 255;
constexpr int kVisemeCount = 16;
// Bone values are stored around this midpoint, so 127 means no offset. Blending works on the
// distance from it.
constexpr uint16_t kNeutralBone = 127;
constexpr uint8_t kChannelMorphTargets = 5;
constexpr uint8_t kChannelBones = 6;
constexpr int8_t kEaseOut = -1;  // the table as it stands
constexpr int8_t kEaseIn = 1;    // 255 minus the table

ZTFixed EaseFraction(int32_t elapsed, int8_t mode, int32_t span) noexcept
{
    return JTPCWeightFraction(static_cast<uint32_t>(JTPCEaseWeight(elapsed, mode, span)));
}

void LowerEarliest(_JTPCWorkingArea* area, uint32_t time) noexcept
{
    if (time < area->earliestKeyTime) area->earliestKeyTime = time;
}

// Adds the template's channels at weight f (value x 2^-16) to out.
void AddTemplate(const _JTPCExpressionTemplate& tmpl, float f, _JTPCExpressionTemplate& out) noexcept
{
    // Additions truncate toward zero and wrap at 16 bits. With f = 0.5, a target weight of 200
    // adds 100, while a bone value of 100 is 27 below neutral, adds -13 and takes a fresh 127 to
    // 114. The weights belong to the template and not to a channel, so a channel type listed twice
    // adds them twice.
    if (tmpl.channels == nullptr) return;
    for (uint16_t c = 0; c < tmpl.channelCount; ++c) {
        const uint8_t type = tmpl.channels[c].type;
        if (type == kChannelMorphTargets) {
            for (int j = 0; j < kJTPCChannelCount; ++j) {
                const uint16_t w = tmpl.targetWeights[j];
                if (w == 0) continue;
                const auto add = static_cast<int64_t>(static_cast<float>(w) * f);
                out.targetWeights[j] = static_cast<uint16_t>(out.targetWeights[j] + add);
            }
        } else if (type == kChannelBones) {
            for (int j = 0; j < kJTPCBoneValueCount; ++j) {
                const uint16_t v = tmpl.boneValues[j];
                if (v == kNeutralBone) continue;
                const auto add = static_cast<int64_t>(static_cast<float>(int32_t{v} - kNeutralBone) * f);
                out.boneValues[j] = static_cast<uint16_t>(out.boneValues[j] + add);
            }
        }
    }
}

const _JTPCExpressionTemplate* FindTemplate(int16_t index, uint32_t flags,
                                            const _JTPCExpressionTemplateCollection* collectionA,
                                            const _JTPCExpressionTemplateCollection* collectionB) noexcept
{
    const _JTPCExpressionTemplateCollection* collection =
        (flags & JTPC_EXPRESSION_KEY_COLLECTION_B) ? collectionB : collectionA;
    // The index is tested before the unsigned comparison, where -1 would turn into a huge number.
    // This also makes a leftover flag word harmless on a side whose index is -1.
    if (index < 0 || collection == nullptr || collection->templates == nullptr) return nullptr;
    if (static_cast<uint32_t>(index) >= collection->templateCount) return nullptr;
    return &collection->templates[index];
}

}  // namespace

int JTPCEaseWeight(int32_t elapsed, int8_t mode, int32_t span) noexcept
{
    if (span == 0) return kEaseMax;
    // Past the end both directions give 0, so a fading-in key does not stay at full weight here.
    if (elapsed > span) return 0;
    // Time left, not time run, drives the ease. With span 1000 and elapsed 200 the 800 ms left are
    // cut to 255, the index is 255 and the weight is held; at elapsed 900 the index is 100 and the
    // blend is under way. A span of 100 uses the whole table: elapsed 25 leaves 75, and 75 x 255 /
    // 100 gives index 191.
    const int64_t c = std::min<int64_t>(int64_t{span} - elapsed, kEaseMax);
    const int64_t s = std::min<int64_t>(span, kEaseMax);
    const int64_t i = std::clamp<int64_t>(c * kEaseMax / s, 0, kEaseMax);
    const int eased = JTPCGetBuiltInFaceModel().easeTable[static_cast<std::size_t>(i)];
    return (static_cast<uint8_t>(mode) & 0x80u) ? eased : kEaseMax - eased;
}

ZTFixed ZT::internal::JTPCWeightFraction(uint32_t weight) noexcept
{
    // Both operands are in 16.16, so 255 comes out as exactly 1.0 and 51 as about a fifth.
    return ZTFixDiv(static_cast<ZTFixed>(weight << 16), kEaseMax << 16);
}

void JTPCPrepareExpression(_JTPCWorkingArea* area, uint32_t duration, uint32_t t,
                           const _JTPCAnimationData* animation) noexcept
{
    const _JTPCTrack* track = animation->expressionTrack;
    if (track == nullptr) {
        area->templateIndex0 = area->templateIndex1 = -1;
        area->exprValue0 = area->exprValue1 = 0;
        return;
    }
    const auto* keys = JTPCTrackKeys<_JTPCExpressionKey>(track);
    // With this rule a time equal to the first key still makes it the next key, unless it is also
    // the last one; then it is the previous key.
    const JTPCBracket b = JTPCFindKeys(keys, JTPCTrackKeyCount(track), t, JTPCBeforeFirst::AtOrBefore);
    const _JTPCExpressionKey* previous = b.previous >= 0 ? &keys[b.previous] : nullptr;
    const _JTPCExpressionKey* next = b.next >= 0 ? &keys[b.next] : nullptr;
    area->templateIndex0 = previous ? previous->templateIndex : int16_t{-1};
    area->templateIndex1 = next ? next->templateIndex : int16_t{-1};

    ZTFixed value0 = 0;
    ZTFixed value1 = 0;
    if (previous) {
        // The last template fades toward the end of the clip. With the last key at 900, a duration
        // of 1000 and t = 950, 50 of 100 ms are left and the table is read at 127. Once t passes
        // the duration the weight is 0.
        const uint32_t end = next ? next->time : duration;
        const ZTFixed w0 = EaseFraction(static_cast<int32_t>(t - previous->time), kEaseOut,
                                        static_cast<int32_t>(end - previous->time));
        area->templateFlag0 = previous->flags;
        if (next) {
            // The next template takes what the previous one gives up.
            value1 = ZTFixMul(ZTFIX_ONE - w0, JTPCWeightFraction(next->weight));
            area->templateFlag1 = next->flags;
        }
        value0 = ZTFixMul(w0, JTPCWeightFraction(previous->weight));
    } else if (next) {
        // Elapsed and span are the same number, so the ease is read at its end whatever t is. The
        // first template therefore stands ready at its key weight before its key, where the first
        // viseme would still be fading in.
        const auto nextTime = static_cast<int32_t>(next->time);
        value1 = ZTFixMul(EaseFraction(nextTime, kEaseIn, nextTime), JTPCWeightFraction(next->weight));
        area->templateFlag1 = next->flags;
    }
    const ZTFixed strength = JTPCWeightFraction(track->weight);
    // The track weight is applied last and to both sides alike, which keeps the ratio of the blend
    // unchanged.
    area->exprValue0 = ZTFixMul(value0, strength);
    area->exprValue1 = ZTFixMul(value1, strength);

    if (previous) LowerEarliest(area, previous->time);
    if (next) LowerEarliest(area, next->time);
}

void JTPCPrepareViseme(_JTPCWorkingArea* area, uint32_t duration, uint32_t t,
                       const _JTPCAnimationData* animation) noexcept
{
    const _JTPCTrack* track = animation->visemeTrack;
    if (track == nullptr) {
        area->visemeIndex0 = area->visemeIndex1 = -1;
        area->visemeValue0 = area->visemeValue1 = 0;
        area->visemeActive = 0;
        return;
    }
    const auto* keys = JTPCTrackKeys<_JTPCVisemeKey>(track);
    // A time equal to the first key makes that key the previous one, so its fade-in is over and
    // its hold begins.
    const JTPCBracket b = JTPCFindKeys(keys, JTPCTrackKeyCount(track), t, JTPCBeforeFirst::Before);
    const _JTPCVisemeKey* previous = b.previous >= 0 ? &keys[b.previous] : nullptr;
    const _JTPCVisemeKey* next = b.next >= 0 ? &keys[b.next] : nullptr;

    ZTFixed value0 = 0;
    ZTFixed value1 = 0;
    if (previous) {
        const uint32_t end = next ? next->time : duration;
        const auto elapsed = static_cast<int32_t>(t - previous->time);
        const auto span = static_cast<int32_t>(end - previous->time);
        value0 = ZTFixMul(EaseFraction(elapsed, kEaseOut, span), JTPCWeightFraction(previous->weight));
        // Each side is eased on its own, with the same elapsed and span. The two table readings
        // add up to 255 before the key weights are applied.
        if (next) value1 = ZTFixMul(EaseFraction(elapsed, kEaseIn, span), JTPCWeightFraction(next->weight));
    } else if (next) {
        // The fade-in counts from time 0 to the first key. For a key at 1000 and t = 900 the table
        // index is 100, and before t = 745 it stays at 255, the resting end.
        value1 = ZTFixMul(EaseFraction(static_cast<int32_t>(t), kEaseIn, static_cast<int32_t>(next->time)),
                          JTPCWeightFraction(next->weight));
    }

    // The morph reads a viseme index straight into the model's viseme table:
    // one outside it names nothing and weighs nothing.
    const auto visemeOf = [](const _JTPCVisemeKey* key) -> int16_t {
        return (key && key->viseme >= 0 && key->viseme < kVisemeCount) ? key->viseme : int16_t{-1};
    };
    area->visemeIndex0 = visemeOf(previous);
    area->visemeIndex1 = visemeOf(next);
    // The weights depend on the checked indexes, so the indexes must be stored first.
    area->visemeValue0 = area->visemeIndex0 >= 0 ? value0 : 0;
    area->visemeValue1 = area->visemeIndex1 >= 0 ? value1 : 0;

    // A key counts here even when its viseme was rejected above.
    if (previous) LowerEarliest(area, previous->time);
    if (next) LowerEarliest(area, next->time);
}

void JTPCGetCurrentExpression(const _JTPCWorkingArea* area, _JTPCWUMorphData* out,
                              const _JTPCExpressionTemplateCollection* collectionA,
                              const _JTPCExpressionTemplateCollection* collectionB) noexcept
{
    if (area == nullptr || out == nullptr) return;
    _JTPCExpressionTemplate& live = out->liveTemplate;
    // The template is put back to neutral first because both pairs are added on top of it;
    // otherwise the previous export would pile up.
    for (uint16_t& w : live.targetWeights) w = 0;
    for (uint16_t& v : live.boneValues) v = kNeutralBone;
    out->liveStrength = kEaseMax;

    const struct {
        int16_t index;
        ZTFixed value;
        uint32_t flags;
    } pairs[2] = {
        {area->templateIndex0, area->exprValue0, area->templateFlag0},
        {area->templateIndex1, area->exprValue1, area->templateFlag1},
    };
    for (const auto& pair : pairs) {
        const _JTPCExpressionTemplate* tmpl = FindTemplate(pair.index, pair.flags, collectionA, collectionB);
        if (tmpl == nullptr) continue;
        // Multiplying by 2^-16 turns the ZTFixed weight into a plain fraction.
        AddTemplate(*tmpl, static_cast<float>(pair.value) * (1.0f / 65536.0f), live);
    }
}

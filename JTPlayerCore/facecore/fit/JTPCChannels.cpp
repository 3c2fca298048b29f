/*
 * Applies expression templates and visemes to the face in the working area. A template's channel
 * list is walked in order: geometric channels are turned into amounts and spread over vertex
 * groups, while target and bone channels use the weight arrays of the whole template. Visemes skip
 * the list and apply their targets and bones directly. The contour curves are run again after each
 * channel and after a viseme. Most functions return 1 for success, and the channel list stops at
 * the first other result.
 */
#include "fit/JTPCChannels.h"

#include "fit/JTPCContour.h"
#include "model/JTPCCore.h"
#include "model/JTPCMeshSpace.h"
#include "morph/JTPCMorphTargets.h"
#include "morph/JTPCTransform.h"

using ZT::internal::WrapAddFix;

namespace {

// The order matters: everything up to kScaleY is a geometric edit, and several range checks rely
// on that.
enum ChannelType : int { kMoveX = 0, kMoveY, kRotate, kScaleX, kScaleY, kTargets, kBones };

constexpr int kBoneParts = 2;
constexpr int kTurn = 256;
// Indexes into a template's target weights. The first of them counts toward both channel sums, the
// other two toward one each.
constexpr int kCloseBoth = 32, kCloseSecond = 33, kCloseFirst = 34;
constexpr ZTFixed kTenth = 6554;         // 0.1
constexpr ZTFixed kScaleStep = 131;      // 0.002
constexpr ZTFixed kHalfWeight = 0x8000;  // 0.5
constexpr ZTFixed kSumCap = ZTIntToFix(255);

// A 16-bit word as 16.16, shifted in unsigned arithmetic.
constexpr ZTFixed WordToFix(uint32_t w) noexcept { return static_cast<ZTFixed>(w << 16); }

// The amounts of one geometric channel at one weight.
struct Amounts {
    ZTFixed move;   // types 0 and 1
    int steps;      // type 2
    ZTFixed scale;  // types 3 and 4
};

Amounts AmountsOf(const _JTPCChannelRecord& c, ZTFixed w) noexcept
{
    // All three amounts are worked out whatever the type, and EditGroup picks one. For a value of
    // 45 at weight 0.5, b is 22.5, giving a move of about 2.25, 2 steps and a scale of about
    // 1.045.
    const ZTFixed b = ZTFixMul(ZTIntToFix(c.value), w);
    // v / 10 truncates toward zero; the product's shift floors.
    const int steps = ZTFixMul(ZTIntToFix(c.value / 10), w) >> 16;
    return {ZTFixMul(b, kTenth), steps, WrapAddFix(ZTFIX_ONE, ZTFixMul(b, kScaleStep))};
}

// Where a group stands in its channel: alone, or first or second of a
// mirrored pair.
enum class Side { kSingle, kFirst, kSecond };

// The result depends on the type alone, so callers that have checked the type may ignore it. Only
// sideways moves and rotations are mirrored in a pair; vertical moves and scales are the same on
// both sides.
int EditGroup(_JTPCWorkingArea* area, int type, const Amounts& a, int group, Side side)
{
    switch (type) {
    case kMoveX:
        JTPCMoveGroup(area, group, side == Side::kFirst ? ZT::internal::WrapSubFix(0, a.move) : a.move, 0, 1);
        return 1;
    case kMoveY:
        JTPCMoveGroup(area, group, 0, a.move, 1);
        return 1;
    case kRotate:
        // The mirrored turn is written as 256 minus the steps instead of a negative count: 10
        // steps become 246.
        JTPCRotateGroup(area, group, side == Side::kSecond ? kTurn - a.steps : a.steps);
        return 1;
    case kScaleX:
        JTPCScaleGroup(area, group, a.scale, ZTFIX_ONE);
        return 1;
    case kScaleY:
        JTPCScaleGroup(area, group, ZTFIX_ONE, a.scale);
        return 1;
    default:
        return JTPC_E_CHANNEL;
    }
}

void RunCurves(_JTPCWorkingArea* area, const JTPCFaceModel& model)
{
    JTPCMouthContourCurves(area, model);
    JTPCInnerLipCurves(area, model);
}

ZTFixed AddCapped(ZTFixed sum, ZTFixed add) noexcept
{
    // Only the upper end is limited, at 255.0.
    const ZTFixed s = WrapAddFix(sum, add);
    return s > kSumCap ? kSumCap : s;
}

int ApplyTargetsChannel(_JTPCWorkingArea* area, const _JTPCExpressionTemplate& e, ZTFixed weight, int mute,
                        const JTPCFaceModel& model)
{
    // Deltas of an earlier target channel or viseme must be gone before new ones are built.
    JTPCClearTargetDeltas(area);
    JTPCApplyMorphTargets(area, model.expressionTargets, model.expressionStripA, model.expressionStripB,
                          kJTPCChannelCount, e.targetWeights, weight, mute, model);
    // The sums keep growing over channels and templates. With weights of 100 at index 34 and 60 at
    // index 32 and a weight of 0.5, channelSum0 grows by 80. Each added pair must stay below 32768
    // to remain positive in 16.16. The mute argument has no influence here.
    const uint32_t both = e.targetWeights[kCloseBoth];
    area->channelSum0 = AddCapped(area->channelSum0, ZTFixMul(WordToFix(e.targetWeights[kCloseFirst] + both), weight));
    area->channelSum1 = AddCapped(area->channelSum1, ZTFixMul(WordToFix(e.targetWeights[kCloseSecond] + both), weight));
    return 1;
}

}  // namespace

int JTPCApplyGroupChannel(_JTPCWorkingArea* area, const _JTPCChannelRecord* channel, ZTFixed weight, int group)
{
    if (!channel) return JTPC_E_CHANNEL;
    return EditGroup(area, channel->type, AmountsOf(*channel, weight), group, Side::kSingle);
}

int JTPCApplyPairChannel(_JTPCWorkingArea* area, const _JTPCChannelRecord* channel, ZTFixed weight, int first,
                         int second)
{
    if (!channel) return JTPC_E_CHANNEL;
    const Amounts a = AmountsOf(*channel, weight);
    // Testing the first group is enough, since the second has the same type and cannot fail once
    // the first has passed.
    if (EditGroup(area, channel->type, a, first, Side::kFirst) != 1) return JTPC_E_CHANNEL;
    EditGroup(area, channel->type, a, second, Side::kSecond);
    return 1;
}

int JTPCApplyFaceChannel(_JTPCWorkingArea* area, const _JTPCChannelRecord* channel, ZTFixed weight)
{
    if (!channel) return JTPC_E_CHANNEL;
    if (channel->type > kScaleY) return JTPC_E_CHANNEL;
    const Amounts a = AmountsOf(*channel, weight);
    for (int g = 0; g < 8; ++g) EditGroup(area, channel->type, a, g, Side::kSingle);
    // Group 9 follows the whole face in moves and vertical scaling, but not in rotation or
    // sideways scaling.
    if (channel->type == kMoveX || channel->type == kMoveY || channel->type == kScaleY) {
        EditGroup(area, channel->type, a, 9, Side::kSingle);
    }
    return 1;
}

int JTPCApplyGeometryChannel(_JTPCWorkingArea* area, const _JTPCChannelRecord* channel, ZTFixed weight)
{
    if (!channel) return JTPC_E_CHANNEL;
    if (channel->type > kScaleY) return JTPC_E_CHANNEL;
    const ZTFixed w = weight;
    // Groups 6, 7 and 10 follow their main groups at half the weight. Rotation steps are rounded
    // after halving, so a value of 15 at full weight turns the main group by 1 step and its
    // follower by 0.
    const ZTFixed w2 = ZTFixMul(weight, kHalfWeight);
    switch (channel->target) {
    case 0:
        return JTPCApplyFaceChannel(area, channel, w);
    case 1:
        // The dropped result equals the returned one, because both calls see the same already
        // checked type.
        JTPCApplyPairChannel(area, channel, w, 3, 2);
        return JTPCApplyPairChannel(area, channel, w2, 7, 6);
    case 2:
        return JTPCApplyPairChannel(area, channel, w, 1, 0);
    case 3:
        return JTPCApplyGroupChannel(area, channel, w, 5);
    case 4:
        JTPCApplyGroupChannel(area, channel, w, 4);
        return JTPCApplyGroupChannel(area, channel, w2, 10);
    case 5:
        // Edited alone, group 2 is not mirrored: it rotates by the plain steps, while as the
        // second of the pair in target 1 it gets 256 minus them.
        JTPCApplyGroupChannel(area, channel, w, 2);
        return JTPCApplyGroupChannel(area, channel, w2, 6);
    case 6:
        return JTPCApplyGroupChannel(area, channel, w, 0);
    case 7:
        JTPCApplyGroupChannel(area, channel, w, 2);
        JTPCApplyGroupChannel(area, channel, w, 0);
        return JTPCApplyGroupChannel(area, channel, w2, 6);
    case 8:
        JTPCApplyGroupChannel(area, channel, w, 3);
        return JTPCApplyGroupChannel(area, channel, w2, 7);
    case 9:
        return JTPCApplyGroupChannel(area, channel, w, 1);
    case 10:
        JTPCApplyGroupChannel(area, channel, w, 3);
        JTPCApplyGroupChannel(area, channel, w, 1);
        return JTPCApplyGroupChannel(area, channel, w2, 7);
    default:
        return JTPC_E_CHANNEL;
    }
}

int JTPCApplyChannelList(_JTPCWorkingArea* area, const _JTPCExpressionTemplate* expression, ZTFixed weight, int mute,
                         const JTPCFaceModel& model)
{
    // An empty list gives 0, which differs from the 1 of a list applied in full.
    if (!expression || !expression->channels || expression->channelCount == 0) return 0;
    const _JTPCExpressionTemplate& e = *expression;
    for (int i = 0; i < e.channelCount; ++i) {
        const _JTPCChannelRecord& c = e.channels[i];
        // Stays 0 for a type that is neither geometric, targets nor bones, which ends the list
        // after the curves have run.
        int result = 0;
        switch (c.type) {
        case kTargets:
            result = ApplyTargetsChannel(area, e, weight, mute, model);
            break;
        case kBones:
            JTPCClearBoneDeltas(area);
            result = JTPCApplyBones(area, nullptr, kBoneParts, e.boneValues, weight, model);
            break;
        default:
            if (c.type <= kScaleY) {
                // The boxes are computed anew for each geometric channel, since earlier channels
                // in the list may have changed the face.
                ZT::internal::JTPCComputeGroupBoxes(area);
                result = JTPCApplyGeometryChannel(area, &c, weight);
            }
            break;
        }
        // This comes before the result check, so the curves are also brought up to date when a
        // channel fails.
        RunCurves(area, model);
        if (result != 1) return result;
    }
    return 1;
}

int JTPCApplyTemplateAt(_JTPCWorkingArea* area, const _JTPCExpressionTemplate* templates, uint32_t templateCount,
                        int index, ZTFixed weight, int mute, const JTPCFaceModel& model)
{
    // An index that names no template counts as success, so the -1 left by the expression step for
    // a missing side passes through without an error.
    if (!templates || index < 0 || static_cast<uint32_t>(index) >= templateCount) return 1;
    return JTPCApplyChannelList(area, &templates[index], weight, mute, model);
}

int JTPCApplyVisemeRecord(_JTPCWorkingArea* area, const uint16_t* targetWeights, const uint16_t* boneValues,
                          ZTFixed weight, const JTPCFaceModel& model)
{
    if (!targetWeights || !boneValues) return 1;
    // Both kinds of deltas are cleared because a viseme sets both at once, whereas the channel
    // list clears each kind just before its own channel.
    JTPCClearTargetDeltas(area);
    JTPCClearBoneDeltas(area);
    // Visemes pass 0 for mute and leave channelSum0 and channelSum1 alone.
    JTPCApplyMorphTargets(area, model.visemeTargets, model.visemeStripA, model.visemeStripB,
                          static_cast<int>(model.visemeTargets.size()), targetWeights, weight, 0, model);
    const int result = JTPCApplyBones(area, nullptr, kBoneParts, boneValues, weight, model);
    RunCurves(area, model);
    return result;
}

int JTPCApplyViseme(_JTPCWorkingArea* area, int viseme, ZTFixed weight, const JTPCFaceModel& model)
{
    // The lower bound is tested before the cast. An index of -1, as the viseme step stores for no
    // viseme, returns 1 with the face unchanged.
    if (viseme < 0 || static_cast<std::size_t>(viseme) >= model.visemeTable.size()) return 1;
    const auto& record = model.visemeTable[viseme];
    return JTPCApplyVisemeRecord(area, record.targetWeights, record.boneValues, weight, model);
}

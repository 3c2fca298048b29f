// Applying an expression: a template's channel list, read in order, runs the
// morph targets (type 5), the bones (type 6) and the coarse geometric edits
// of the feature groups (types 0 to 4); after every channel the mouth
// contour and the inner lips are put back on their curves. A viseme is a
// built-in template of the model that shapes the lips: its 15 viseme
// targets and its jaw values.
//
// The curve passes are why these routines sit with the contour curves
// rather than with the deformations they call.
//
// Units: a geometric channel's value of 10 at weight 1.0 moves by about one
// mesh unit of the reference face, turns by one step of 1/256 turn or
// scales by 1.02. Weights are 16.16 (1.0 full).
//
// Every routine assumes a laid-out area and writes only that area: the
// area's thread. Templates are read, never written.
//
// Reads and writes, in the area: what the morph targets and bones read and
// write (morph/JTPCMorphTargets.h), the group edits (morph/JTPCTransform.h;
// the geometric channels also recompute arrays.featureGroups) and the mouth
// and inner-lip curve passes (fit/JTPCContour.h), and channelSum0 and
// channelSum1. Nothing else.
#pragma once

#include <cstdint>

#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"
#include "ZTFixed.h"

// The result of an unknown geometric target or a geometric type above 4.
inline constexpr int JTPC_E_CHANNEL = -501;

// The built-in visemes, 0 (rest) to 15.
inline constexpr int kJTPCVisemeCount = 16;

// Applies the template's channels in order at the weight. Type 5 clears the
// target deltas, applies the 36 expression targets (with mute set the
// twelve mouth targets count as 0) and adds (weight of target 34 + weight of
// target 32) x the weight to channelSum0 and (33 + 32) x the weight to
// channelSum1, each sum capped at 255.0; type 6 clears the bone deltas and
// applies the 12 bone values to both bone parts; types 0 to 4 recompute the
// group boxes and apply JTPCApplyGeometryChannel. Returns 1 when every
// channel gave 1; otherwise the list stops at the first that did not, whose
// result it returns (0 for a type above 6, -501 for a bad geometric
// channel), the channels before it staying applied. A null template, a null
// channel list or a channel count of 0 gives 0 and changes nothing.
int JTPCApplyChannelList(_JTPCWorkingArea* area, const _JTPCExpressionTemplate* expression, ZTFixed weight, int mute,
                         const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Template index of a set of templateCount templates at the weight
// (JTPCApplyChannelList); an index outside [0, templateCount) or a null set
// names no template: nothing is applied and the result is 1.
int JTPCApplyTemplateAt(_JTPCWorkingArea* area, const _JTPCExpressionTemplate* templates, uint32_t templateCount,
                        int index, ZTFixed weight, int mute, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// Applies a viseme's record: clears the target and bone deltas, applies the
// 15 viseme targets with the first 15 of targetWeights (no mute) and the 12
// boneValues to both bone parts at the weight, then the two curve passes.
// Returns the bone step's result (1); null weights or values give 1 and
// apply nothing.
int JTPCApplyVisemeRecord(_JTPCWorkingArea* area, const uint16_t* targetWeights, const uint16_t* boneValues,
                          ZTFixed weight, const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// JTPCApplyVisemeRecord on the model's viseme viseme (0 to 15). Any other
// index names no viseme: nothing is applied and the result is 1.
int JTPCApplyViseme(_JTPCWorkingArea* area, int viseme, ZTFixed weight,
                    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel());

// A channel of type 0 to 4 on the groups its target names (0 the whole
// face, 1 both eyes with their regions at half weight, 2 both brows, 3 the
// nose, 4 the mouth with group 10 at half weight, 5 to 10 one side's eye,
// brow and region). Returns 1, or -501 for a target above 10, a type above
// 4 or a null channel.
int JTPCApplyGeometryChannel(_JTPCWorkingArea* area, const _JTPCChannelRecord* channel, ZTFixed weight);

// The three shapes of a geometric channel: every group of the face (types 0,
// 1 and 4 on groups 0 to 7 and 9, types 2 and 3 on groups 0 to 7); a pair of
// groups as mirror images (type 0 moves the first by -dx and the second by
// +dx, type 2 turns the first by n steps and the second by 256 - n); one
// group. Each returns 1, or -501 for a type above 4 or a null channel.
int JTPCApplyFaceChannel(_JTPCWorkingArea* area, const _JTPCChannelRecord* channel, ZTFixed weight);
int JTPCApplyPairChannel(_JTPCWorkingArea* area, const _JTPCChannelRecord* channel, ZTFixed weight, int first,
                         int second);
int JTPCApplyGroupChannel(_JTPCWorkingArea* area, const _JTPCChannelRecord* channel, ZTFixed weight, int group);

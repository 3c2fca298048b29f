// Sizes and byte offsets of the animation records. The keys hold no
// pointers and are byte-exact in every build; the records with pointers are
// checked at their 32-bit offsets when this file is compiled with -m32.
#include <cstddef>
#include <type_traits>

#include "anim/JTPCAnimRecords.h"

#if defined(__i386__)
#define ZT_LAYOUT_32 1
#else
#define ZT_LAYOUT_32 0
#endif

#define ZT_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

// Byte-exact keys.
static_assert(sizeof(_JTPCExpressionKey) == 12);
ZT_AT(_JTPCExpressionKey, time, 0);
ZT_AT(_JTPCExpressionKey, templateIndex, 4);
ZT_AT(_JTPCExpressionKey, weight, 6);
ZT_AT(_JTPCExpressionKey, flags, 8);

static_assert(sizeof(_JTPCHeadMoveKey) == 12);
ZT_AT(_JTPCHeadMoveKey, x, 4);
ZT_AT(_JTPCHeadMoveKey, y, 6);
ZT_AT(_JTPCHeadMoveKey, z, 8);

static_assert(sizeof(_JTPCShoulderMoveKey) == 8);
ZT_AT(_JTPCShoulderMoveKey, values, 4);

static_assert(sizeof(_JTPCEyeballMoveKey) == 12);
ZT_AT(_JTPCEyeballMoveKey, values, 4);

static_assert(sizeof(_JTPCVisemeKey) == 8);
ZT_AT(_JTPCVisemeKey, viseme, 4);
ZT_AT(_JTPCVisemeKey, weight, 6);

static_assert(sizeof(_JTPCHeadTransformKey) == 48);
ZT_AT(_JTPCHeadTransformKey, transform, 8);
ZT_AT(_JTPCHeadTransformKey, unused40, 40);

static_assert(sizeof(_tmpJTPTrackJTSClipData) == 12);
ZT_AT(_tmpJTPTrackJTSClipData, length, 4);
ZT_AT(_tmpJTPTrackJTSClipData, repeatCount, 8);

static_assert(std::is_standard_layout_v<_JTPCWUMorphData> && std::is_trivially_copyable_v<_JTPCWUMorphData>);
static_assert(std::is_standard_layout_v<_JTPCExpressionTemplateEx>);
static_assert(std::is_standard_layout_v<_JTPCAnimationData> && std::is_standard_layout_v<_JTPCTrack>);

#if ZT_LAYOUT_32
static_assert(sizeof(_JTPCAnimationData) == 32);
ZT_AT(_JTPCAnimationData, comicTrackCount, 0);
ZT_AT(_JTPCAnimationData, expressionTrack, 4);
ZT_AT(_JTPCAnimationData, headMoveTrack, 8);
ZT_AT(_JTPCAnimationData, shoulderMoveTrack, 12);
ZT_AT(_JTPCAnimationData, eyeballMoveTrack, 16);
ZT_AT(_JTPCAnimationData, comicTracks, 20);
ZT_AT(_JTPCAnimationData, visemeTrack, 24);
ZT_AT(_JTPCAnimationData, headTransformTrack, 28);

static_assert(sizeof(_JTPCTrack) == 12);
ZT_AT(_JTPCTrack, keyCount, 0);
ZT_AT(_JTPCTrack, keys, 4);
ZT_AT(_JTPCTrack, weight, 8);

static_assert(sizeof(_JTPCExpressionTemplate) == 104);
static_assert(sizeof(_JTPCExpressionTemplateEx) == 128);
ZT_AT(_JTPCExpressionTemplateEx, unused104, 104);

static_assert(sizeof(_JTPCExpressionTemplateCollection) == 8);
ZT_AT(_JTPCExpressionTemplateCollection, templateCount, 0);
ZT_AT(_JTPCExpressionTemplateCollection, templates, 4);

static_assert(sizeof(_JTPCGlobalCameraTrack) == 8);
ZT_AT(_JTPCGlobalCameraTrack, keys, 4);

static_assert(sizeof(_JTPCWUMorphData) == 236);
ZT_AT(_JTPCWUMorphData, mode, 0);
ZT_AT(_JTPCWUMorphData, liveTemplate, 4);
ZT_AT(_JTPCWUMorphData, liveTemplate.channelCount, 4);
ZT_AT(_JTPCWUMorphData, liveTemplate.targetWeights, 6);
ZT_AT(_JTPCWUMorphData, liveTemplate.boneValues, 78);
ZT_AT(_JTPCWUMorphData, liveTemplate.channels, 104);
ZT_AT(_JTPCWUMorphData, liveHeadX, 110);
ZT_AT(_JTPCWUMorphData, liveHeadY, 112);
ZT_AT(_JTPCWUMorphData, liveHeadZ, 114);
ZT_AT(_JTPCWUMorphData, liveShoulder0, 116);
ZT_AT(_JTPCWUMorphData, liveShoulder1, 118);
ZT_AT(_JTPCWUMorphData, liveEyeball, 120);
ZT_AT(_JTPCWUMorphData, liveMoveX, 136);
ZT_AT(_JTPCWUMorphData, liveMoveY, 144);
ZT_AT(_JTPCWUMorphData, liveScale, 152);
ZT_AT(_JTPCWUMorphData, liveRoll, 160);
ZT_AT(_JTPCWUMorphData, liveStrength, 176);
ZT_AT(_JTPCWUMorphData, camera, 184);
ZT_AT(_JTPCWUMorphData, camera.x, 192);
ZT_AT(_JTPCWUMorphData, camera.y, 200);
ZT_AT(_JTPCWUMorphData, camera.z, 208);
ZT_AT(_JTPCWUMorphData, camera.zoom, 216);
ZT_AT(_JTPCWUMorphData, camera.angle, 224);
ZT_AT(_JTPCWUMorphData, characterIndex, 232);
#endif

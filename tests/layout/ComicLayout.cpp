// Sizes and byte offsets of the comic-effect records. The keys hold no
// pointers and are byte-exact in every build; the records with pointers are
// checked at their 32-bit offsets when this file is compiled with -m32.
#include <cstddef>
#include <type_traits>

#include "anim/JTPCComicRecords.h"

#if defined(__i386__)
#define ZT_LAYOUT_32 1
#else
#define ZT_LAYOUT_32 0
#endif

#define ZT_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

// Byte-exact keys.
static_assert(sizeof(_JTPCComicLayerKey) == 20 && alignof(_JTPCComicLayerKey) == 2);
ZT_AT(_JTPCComicLayerKey, time, 0);
ZT_AT(_JTPCComicLayerKey, frameList, 2);
ZT_AT(_JTPCComicLayerKey, opacity, 3);
ZT_AT(_JTPCComicLayerKey, widthMeasure, 4);
ZT_AT(_JTPCComicLayerKey, heightMeasure, 5);
ZT_AT(_JTPCComicLayerKey, anchor, 6);
ZT_AT(_JTPCComicLayerKey, align, 7);
ZT_AT(_JTPCComicLayerKey, xMeasure, 8);
ZT_AT(_JTPCComicLayerKey, yMeasure, 9);
ZT_AT(_JTPCComicLayerKey, width, 12);
ZT_AT(_JTPCComicLayerKey, height, 14);
ZT_AT(_JTPCComicLayerKey, xOffset, 16);
ZT_AT(_JTPCComicLayerKey, yOffset, 18);

static_assert(sizeof(_JTPCComicKey) == 8);
ZT_AT(_JTPCComicKey, start, 0);
ZT_AT(_JTPCComicKey, effect, 4);
ZT_AT(_JTPCComicKey, repeat, 6);

// Records with pointers: plain blocks in every build.
static_assert(std::is_standard_layout_v<_JTPCComicEffectTrackDataCollection>
              && std::is_standard_layout_v<_JTPCComicEffect> && std::is_standard_layout_v<_JTPCComicLayerTrack>
              && std::is_standard_layout_v<_JTPCComicImage> && std::is_standard_layout_v<_JTPCComicFrameList>
              && std::is_standard_layout_v<_JTPCComicTrack> && std::is_standard_layout_v<_tmpJTPCStampCollect>);

#if ZT_LAYOUT_32
static_assert(sizeof(_JTPCComicEffectTrackDataCollection) == 12);
ZT_AT(_JTPCComicEffectTrackDataCollection, effectCount, 0);
ZT_AT(_JTPCComicEffectTrackDataCollection, images, 4);
ZT_AT(_JTPCComicEffectTrackDataCollection, effects, 8);

static_assert(sizeof(_JTPCComicEffect) == 40);
ZT_AT(_JTPCComicEffect, imageIndex, 16);
ZT_AT(_JTPCComicEffect, period, 18);
ZT_AT(_JTPCComicEffect, defaultRepeat, 22);
ZT_AT(_JTPCComicEffect, layerTracks, 24);

static_assert(sizeof(_JTPCComicLayerTrack) == 8);
ZT_AT(_JTPCComicLayerTrack, keys, 0);
ZT_AT(_JTPCComicLayerTrack, keyCount, 4);

static_assert(sizeof(_JTPCComicImage) == 16);
ZT_AT(_JTPCComicImage, rows, 4);
ZT_AT(_JTPCComicImage, columns, 6);
ZT_AT(_JTPCComicImage, frameLists, 12);

static_assert(sizeof(_JTPCComicFrameList) == 8);
ZT_AT(_JTPCComicFrameList, frameCount, 0);
ZT_AT(_JTPCComicFrameList, frames, 4);

static_assert(sizeof(_JTPCComicTrack) == 12);
ZT_AT(_JTPCComicTrack, keyCount, 0);
ZT_AT(_JTPCComicTrack, keys, 4);
ZT_AT(_JTPCComicTrack, layer, 8);

static_assert(sizeof(_tmpJTPCStampCollect) == 64);
ZT_AT(_tmpJTPCStampCollect, index, 0);
ZT_AT(_tmpJTPCStampCollect, useSetB, 16);
ZT_AT(_tmpJTPCStampCollect, image, 32);
#endif

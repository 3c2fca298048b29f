// Byte offsets of the records the settings and queries read and write
// through the player's pointers: the fixed-effect list (the count, then one
// 16-byte record per effect from byte 4, its first two words used), the head
// values (words 1 to 3 after the word 0 flag), the live values (five 32-bit
// words) and the clip rectangle. None holds a pointer: exact in every build.
#include <cstddef>

#include "settings/JTPCState.h"

#define ZT_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

static_assert(sizeof(_JTPCFixedEffect) == 16);
ZT_AT(_JTPCFixedEffect, effect, 0);
ZT_AT(_JTPCFixedEffect, layer, 2);
ZT_AT(_JTPCFixedEffectList, count, 0);
ZT_AT(_JTPCFixedEffectList, effects, 4);
static_assert(sizeof(_JTPCFixedEffectList) == 4 + 4 * 16);

static_assert(sizeof(_JTPCHeadValues) == 8);
ZT_AT(_JTPCHeadValues, valid, 0);
ZT_AT(_JTPCHeadValues, head, 2);

static_assert(sizeof(_JTPCLiveValues) == 20);
static_assert(sizeof(_JTPCGlobalArea::clipRect) == 24);

// The head-transform query fills bytes 8 to 39 of a head-transform key.
ZT_AT(_JTPCHeadTransformKey, transform, 8);
static_assert(sizeof(_JTPCHeadTransformKey) == 48);

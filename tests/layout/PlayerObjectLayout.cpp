// The player's host-facing records: the callback class hosts derive from,
// the viewport rectangle and the clip content hosts fill in. Their 32-bit
// layouts are the ones hosts of the original interface were built against.
#include <cstddef>
#include <type_traits>

#include "JTPlayerObject.h"

#if defined(__i386__)
#define ZT_LAYOUT_32 1
#else
#define ZT_LAYOUT_32 0
#endif

static_assert(sizeof(CRect) == 16);
static_assert(offsetof(CRect, left) == 0);
static_assert(offsetof(CRect, top) == 4);
static_assert(offsetof(CRect, right) == 8);
static_assert(offsetof(CRect, bottom) == 12);

static_assert(offsetof(_tmpJTPClipContent, animation) == 0);
static_assert(offsetof(_tmpJTPClipContent, stampImagesA) == sizeof(void*));
static_assert(offsetof(_tmpJTPClipContent, stampImagesB) == 2 * sizeof(void*));
static_assert(offsetof(_tmpJTPClipContent, expressionsA) == 3 * sizeof(void*));
static_assert(offsetof(_tmpJTPClipContent, expressionsB) == 4 * sizeof(void*));
static_assert(offsetof(_tmpJTPClipContent, comicEffectsA) == 5 * sizeof(void*));
static_assert(offsetof(_tmpJTPClipContent, comicEffectsB) == 6 * sizeof(void*));
static_assert(sizeof(_tmpJTPClipContent) == 7 * sizeof(void*));

static_assert(std::is_polymorphic_v<CJTPOEventInterface>);
static_assert(!std::is_polymorphic_v<CJTPlayerObject>);
static_assert(!std::is_copy_constructible_v<CJTPlayerObject> && !std::is_copy_assignable_v<CJTPlayerObject>);
static_assert(!std::is_copy_constructible_v<CJTPlayerDataMember> && !std::is_copy_assignable_v<CJTPlayerDataMember>);

// The callback class has a vtable pointer, so offsetof is only
// conditionally supported; GCC gives the offsets a host's compiler lays out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#if ZT_LAYOUT_32
static_assert(sizeof(CJTPOEventInterface) == 24);
static_assert(offsetof(CJTPOEventInterface, m_wHostValue1) == 4);
static_assert(offsetof(CJTPOEventInterface, m_wHostValue2) == 6);
static_assert(offsetof(CJTPOEventInterface, m_dwHostValue3) == 8);
static_assert(offsetof(CJTPOEventInterface, m_dwHostValue4) == 12);
static_assert(offsetof(CJTPOEventInterface, m_wHostValue5) == 16);
static_assert(offsetof(CJTPOEventInterface, m_wHostValue6) == 18);
static_assert(offsetof(CJTPOEventInterface, m_wHostValue7) == 20);
#else
static_assert(sizeof(CJTPOEventInterface) == 32);
static_assert(offsetof(CJTPOEventInterface, m_wHostValue1) == 8);
static_assert(offsetof(CJTPOEventInterface, m_dwHostValue3) == 12);
static_assert(offsetof(CJTPOEventInterface, m_wHostValue7) == 24);
#endif
#pragma GCC diagnostic pop

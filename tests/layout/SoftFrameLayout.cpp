// The software frame path's records with pointers: the image set and the
// stamp collection on descriptors, at their 32-bit offsets (in the order and
// widths of _JTPCImageSetting and _tmpJTPCStampCollect).
#include <cstddef>
#include <type_traits>

#include "soft/JTPCSoftFrame.h"

#define ZT_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

static_assert(std::is_standard_layout_v<_JTPCImageSettingQD> && std::is_standard_layout_v<_tmpJTPCStampCollectQD>);

#if defined(__i386__)
static_assert(sizeof(_JTPCImageSettingQD) == 36);
ZT_AT(_JTPCImageSettingQD, secondImage, 4);
ZT_AT(_JTPCImageSettingQD, image0, 8);
ZT_AT(_JTPCImageSettingQD, mouthImage, 16);
ZT_AT(_JTPCImageSettingQD, image6, 32);
static_assert(sizeof(_tmpJTPCStampCollectQD) == 64);
ZT_AT(_tmpJTPCStampCollectQD, useSetB, 16);
ZT_AT(_tmpJTPCStampCollectQD, image, 32);
#endif

// The bitmap information header the bridges exchange (40 bytes, the same in
// every build) and the HDR header record.
#include <cstddef>
#include <type_traits>

#include "ZTBitmap.h"
#include "ZTRgbe.h"

using ZT::platform::RgbeHeader;
using ZT::platform::ZTBitmapInfoHeader;

static_assert(std::is_standard_layout_v<ZTBitmapInfoHeader> && std::is_trivially_copyable_v<ZTBitmapInfoHeader>);
static_assert(sizeof(ZTBitmapInfoHeader) == 40);
static_assert(offsetof(ZTBitmapInfoHeader, size) == 0);
static_assert(offsetof(ZTBitmapInfoHeader, width) == 4);
static_assert(offsetof(ZTBitmapInfoHeader, height) == 8);
static_assert(offsetof(ZTBitmapInfoHeader, planes) == 12);
static_assert(offsetof(ZTBitmapInfoHeader, bitCount) == 14);
static_assert(offsetof(ZTBitmapInfoHeader, compression) == 16);
static_assert(offsetof(ZTBitmapInfoHeader, sizeImage) == 20);
static_assert(offsetof(ZTBitmapInfoHeader, xPelsPerMeter) == 24);
static_assert(offsetof(ZTBitmapInfoHeader, yPelsPerMeter) == 28);
static_assert(offsetof(ZTBitmapInfoHeader, clrUsed) == 32);
static_assert(offsetof(ZTBitmapInfoHeader, clrImportant) == 36);

static_assert(sizeof(RgbeHeader) == 28);
static_assert(offsetof(RgbeHeader, valid) == 0);
static_assert(offsetof(RgbeHeader, programType) == 4);
static_assert(offsetof(RgbeHeader, gamma) == 20);
static_assert(offsetof(RgbeHeader, exposure) == 24);

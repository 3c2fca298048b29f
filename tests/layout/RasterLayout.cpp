// Sizes and offsets of the software rasteriser's records. The context keeps
// its 20,480 bytes in every build; the mesh fits one of its blocks, at the 96
// bytes of a 32-bit build.
#include <cstddef>

#include "raster/JTPCRaster.h"

#if defined(__i386__)
#define ZT_LAYOUT_32 1
#else
#define ZT_LAYOUT_32 0
#endif

static_assert(sizeof(JTPCRasterContext) == 20480);
static_assert(offsetof(JTPCRasterContext, blocks) == 80);
static_assert(sizeof(JTPCRasterContext::blocks[0]) == 1020);
static_assert(alignof(JTPCRasterContext) == 4);
static_assert(alignof(JTPCRasterMesh) == 4 && alignof(JTPCRasterBuffer) == 4);
static_assert(sizeof(JTPCRasterMesh) <= JTPC_RASTER_BLOCK_SIZE);
static_assert(sizeof(JTPCRasterEdges) == 44);
static_assert(offsetof(JTPCRasterEdges, xLeft) == 24 && offsetof(JTPCRasterEdges, row) == 40);
static_assert(sizeof(JTPCRasterVertex) == 28);

#if ZT_LAYOUT_32
static_assert(sizeof(JTPCRasterBuffer) == 20);
static_assert(offsetof(JTPCRasterBuffer, data) == 16);
static_assert(sizeof(JTPCRasterMesh) == 96);
static_assert(offsetof(JTPCRasterMesh, texture) == 4);
static_assert(offsetof(JTPCRasterMesh, flags) == 8);
static_assert(offsetof(JTPCRasterMesh, opacity) == 12);
static_assert(offsetof(JTPCRasterMesh, vertices) == 16);
static_assert(offsetof(JTPCRasterMesh, colours) == 36);
static_assert(offsetof(JTPCRasterMesh, texCoords) == 56);
static_assert(offsetof(JTPCRasterMesh, triangles) == 76);
static_assert(sizeof(JTPCRasterTarget) == 28);
#endif

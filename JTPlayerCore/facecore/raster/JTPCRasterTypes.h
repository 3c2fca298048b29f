// The records and constants of the face core's software triangle
// rasteriser (JTPCRaster.h has its calls). The working area embeds its
// context, so hosts see these; the calls stay inside the library.
//
// It draws indexed, textured triangle meshes whose vertices are 16.16 pixel
// positions into a QD2Image, sampling another QD2Image, in pure integer
// arithmetic. It never touches the heap: every array lives in a fixed
// 20,480-byte context with a block allocator of its own, which each working
// area embeds and the image library's quad warp keeps on its stack.
//
// Results: 1 success, 0 where a function says so, and the negative codes
// below. Nothing here takes a lock; a context, its mesh and the images it
// draws belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/QD2ImageTypes.h"
#include "ZTFixed.h"

// Result codes of the rasteriser.
inline constexpr int JTPC_RASTER_OK = 1;
inline constexpr int JTPC_RASTER_E_FETCH = -1;   // a vertex index beyond the vertex array
inline constexpr int JTPC_RASTER_E_INDEX = -2;   // a triangle names a vertex that does not exist
inline constexpr int JTPC_RASTER_E_NOROOM = -4;  // the context has no free run of blocks
inline constexpr int JTPC_RASTER_E_ARG = -5;     // null pointer, zero count, bad type or size

// Draw modes.
inline constexpr int JTPC_RASTER_MODE_WIRE = 0;
inline constexpr int JTPC_RASTER_MODE_BILINEAR = 1;
inline constexpr int JTPC_RASTER_MODE_FILTERED = 2;
inline constexpr int JTPC_RASTER_MODE_NEAREST = 3;

// Bits of JTPCRasterMesh::flags.
inline constexpr uint32_t JTPC_RASTER_FLAG_OPACITY = 0x1;       // use the mesh opacity
inline constexpr uint32_t JTPC_RASTER_FLAG_KEEP_OUTSIDE = 0x4;  // leave pixels whose texture point is outside

// The wire-frame colour as a BGRA word: blue 0xAA, green 0, red 0xFF, alpha 0xFF.
inline constexpr uint32_t JTPC_RASTER_WIRE_COLOUR = 0xFFFF00AAu;

inline constexpr int JTPC_RASTER_BLOCK_COUNT = 20;
inline constexpr int JTPC_RASTER_BLOCK_SIZE = 1020;

// Block flags of the context.
inline constexpr uint32_t JTPC_RASTER_BLOCK_FREE = 0;
inline constexpr uint32_t JTPC_RASTER_BLOCK_FIRST = 1;
inline constexpr uint32_t JTPC_RASTER_BLOCK_MORE = 2;

// 20 block flags, then 20 blocks of 1,020 bytes. Everything stored in the
// blocks has at most 4-byte alignment, because block i starts at byte
// 80 + 1,020 i.
struct JTPCRasterContext {
    uint32_t blockFlags[JTPC_RASTER_BLOCK_COUNT];
    unsigned char blocks[JTPC_RASTER_BLOCK_COUNT][JTPC_RASTER_BLOCK_SIZE];
};
static_assert(sizeof(JTPCRasterContext) <= 20480, "the working area reserves 20,480 bytes for the context");
static_assert(sizeof(JTPCRasterContext) == 20480);
static_assert(alignof(JTPCRasterContext) == 4);

namespace ZT::internal {
// A native pointer kept at a 4-byte boundary inside a block: read and written
// by copy, since the block need not meet the pointer's own alignment.
template <class T>
struct RasterPointer {
    unsigned char bytes[sizeof(T*)];

    T* Get() const noexcept
    {
        T* p;
        std::memcpy(&p, bytes, sizeof p);
        return p;
    }
    void Set(T* p) noexcept { std::memcpy(bytes, &p, sizeof p); }
};
}  // namespace ZT::internal

// One array inside the context. Empty when data, count and elementSize are 0.
struct JTPCRasterBuffer {
    uint32_t count;        // elements
    uint32_t elementSize;  // bytes per element
    uint32_t byteSize;     // count x elementSize
    uint32_t capacity;     // bytes of the allocation held (0 when none)
    ZT::internal::RasterPointer<unsigned char> data;
};

// The mesh object, allocated in the context as one request of its own size
// (96 bytes in a 32-bit build, so one block in every build).
struct JTPCRasterMesh {
    uint32_t marker;  // 1 from creation on
    ZT::internal::RasterPointer<const QD2Image> texture;
    uint32_t flags;    // JTPC_RASTER_FLAG_*
    uint32_t opacity;  // 0..255
    JTPCRasterBuffer vertices;   // x, y, z: int32 16.16, x and y target pixels
    JTPCRasterBuffer colours;    // one uint32 per vertex; carried, read by no fill
    JTPCRasterBuffer texCoords;  // u, v: 16.16, 0 = left/top edge, 1.0 = right/bottom edge
    JTPCRasterBuffer triangles;  // three uint16 vertex indices per triangle
};
static_assert(alignof(JTPCRasterMesh) == 4, "the mesh lives at a 4-byte boundary of a block");

// One triangle corner as fetched from the mesh.
struct JTPCRasterVertex {
    int32_t x, y, z;
    uint32_t flags;  // bit 0: colour present; bit 1: texture coordinates present
    uint32_t colour;
    int32_t u, v;
};
inline constexpr uint32_t JTPC_RASTER_VERTEX_COLOUR = 0x1;
inline constexpr uint32_t JTPC_RASTER_VERTEX_TEXCOORD = 0x2;

// The edge state of the triangle being filled, handed to the span filler per
// row. All but row are 16.16; u and v are texel units.
struct JTPCRasterEdges {
    int32_t dudx;     // u step per pixel along a row
    int32_t u;        // u at the left edge of the current row
    int32_t dudy;     // step of that u per row
    int32_t dvdx;
    int32_t v;
    int32_t dvdy;
    int32_t xLeft;    // left edge x at the current row
    int32_t dxLeft;   // and its step per row
    int32_t xRight;
    int32_t dxRight;
    int32_t row;      // the current row, an integer
};

// What a span filler samples: the texture part of the mesh.
struct JTPCRasterSampling {
    const QD2Image* texture;
    uint32_t flags;
    uint32_t opacity;
};

struct JTPCRasterTarget;

// Covers one row: the columns between the edges, clamped to 0 .. x1.
using JTPCRasterSpanFiller = void (*)(const JTPCRasterEdges* edges, const JTPCRasterSampling* sampling,
                                      unsigned char* row, const JTPCRasterTarget* target);

// Per draw: the clipped rectangle, the images and the filler chosen.
struct JTPCRasterTarget {
    int32_t x0, x1, y0, y1;
    const QD2Image* target;
    const QD2Image* second;  // checked, read by no fill
    JTPCRasterSpanFiller filler;
};

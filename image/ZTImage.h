// _ZTImage: the image record that every pixel buffer of the system travels in,
// between the host, the player, the face core and the image library; its
// pixel types, the fill colour and the operations that give a record pixels,
// copy, fill, convert and move them.
//
// The record is plain data. Its field order and widths are part of the
// exported interface: 44 bytes in a 32-bit build, 48 bytes in a 64-bit build
// (the pixel pointer takes 8 bytes there). Copy records by sizeof(_ZTImage),
// never by a literal size.
//
// Every operation is a free function over record pointers and returns a
// ZT::Result: 0 success, 1 nothing had to be done, 0x80000001 unsupported
// pixel type, 0x80000002 out of memory, 0x80000003 bad argument or an image
// without pixels. A refused call leaves its records as they were unless its
// comment says otherwise.
//
// Threads: no operation takes a lock; a record, and the pooled-memory pools
// behind pooled pixels, are used by one thread at a time (the host's).
//
// Operations with a source and an optional destination work in place when the
// destination is null or the source record itself: the source record is then
// recreated with the result (keeping its memory kind, row alignment and
// resolutions). A distinct destination is recreated at the result's size and
// type in its own memory kind; the source is only read.
#pragma once

#include <cstdint>

#include "ZTImageExport.h"
#include "ZTResult.h"

// Pixel types of a record; the face core's image descriptor uses the same
// numbers for 0 to 5.
enum ZTPixelType : int32_t {
    ZT_PIXEL_BGRA32 = 0,   // bytes B, G, R, A
    ZT_PIXEL_BGR24 = 1,    // bytes B, G, R
    ZT_PIXEL_RGB565 = 2,   // little-endian word: R bits 15-11, G bits 10-5, B bits 4-0
    ZT_PIXEL_16BIT_3 = 3,  // 16-bit pixels without converters
    ZT_PIXEL_16BIT_4 = 4,  // 16-bit pixels without converters
    ZT_PIXEL_8BIT = 5,     // one byte
    ZT_PIXEL_RGBF = 6,     // three floats R, G, B, nominally 0..1
};

inline constexpr int32_t ZT_PIXEL_TYPE_COUNT = 7;

// Bytes per pixel, indexed by pixel type.
inline constexpr int32_t g_ZTBytesPerPixel[ZT_PIXEL_TYPE_COUNT] = {4, 3, 2, 2, 2, 1, 12};

// Bytes per pixel of a type; 0 for a value outside 0..6.
constexpr int32_t ZTBytesPerPixel(int32_t type) noexcept
{
    return type >= 0 && type < ZT_PIXEL_TYPE_COUNT ? g_ZTBytesPerPixel[type] : 0;
}

// Where a record's pixels live (`_ZTImage::memoryKind`).
inline constexpr int16_t ZT_MEMORY_HEAP = 0;      // owned, array new
inline constexpr int16_t ZT_MEMORY_POOLED = 1;    // owned, pooled shared memory named by mmfHandle
inline constexpr int16_t ZT_MEMORY_EXTERNAL = 2;  // someone else's buffer; never freed or reallocated

// A fill colour: four floats, nominally 0..1. The all-zero colour is the
// default and means "clear the bytes to zero".
struct ZTColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // True when every component equals the default's (0); a NaN makes it false.
    constexpr bool IsDefault() const noexcept { return r == 0.0f && g == 0.0f && b == 0.0f && a == 0.0f; }

    constexpr float Red() const noexcept { return r; }
    constexpr float Green() const noexcept { return g; }
    constexpr float Blue() const noexcept { return b; }
    constexpr float Alpha() const noexcept { return a; }
    constexpr float& Red() noexcept { return r; }
    constexpr float& Green() noexcept { return g; }
    constexpr float& Blue() noexcept { return b; }
    constexpr float& Alpha() noexcept { return a; }

    // Component x 255, the product formed in double, truncated toward zero;
    // not clamped. A pixel byte keeps the low 8 bits (2.0 gives 510, byte
    // 254; -0.5 gives -127, byte 0x81). NaN and products outside the int32
    // range give INT32_MIN (byte 0), as the hardware conversion does.
    constexpr int32_t RedByte() const noexcept { return ComponentToInt(r); }
    constexpr int32_t GreenByte() const noexcept { return ComponentToInt(g); }
    constexpr int32_t BlueByte() const noexcept { return ComponentToInt(b); }
    constexpr int32_t AlphaByte() const noexcept { return ComponentToInt(a); }

    static constexpr int32_t ComponentToInt(float c) noexcept
    {
        const double product = static_cast<double>(c) * 255.0;
        if (!(product > -2147483649.0 && product < 2147483648.0)) return INT32_MIN;
        return static_cast<int32_t>(product);
    }
};

// The default colour: the default argument of every operation taking a colour.
inline constexpr ZTColor g_ZTDefaultColor{};

// The image record. Zero-initialise it (heap kind, no row alignment, no
// pixels) or fill it with ZTImageWrap or ZTImageReset before first use.
//
// Invariants: stride = width x bytesPerPixel, rounded up to a multiple of 4
// when alignRows is non-zero. Row y starts at byte y x stride, pixel x of a
// row at x x bytesPerPixel; row padding belongs to the image but carries no
// pixel. Owned allocations are stride x height bytes plus a slack of
// 4 - bytesPerPixel bytes for types 0 to 5 (none for type 6), so 32-bit
// word reads at the end of the last row stay inside the block.
struct _ZTImage {
    int32_t width;          // pixels per row
    int32_t height;         // rows
    int32_t bytesPerPixel;  // always g_ZTBytesPerPixel[type]
    int32_t type;           // ZTPixelType
    void* data;             // heap or external pixels; null when pooled or absent
    int32_t dpiX;           // resolution in dots per inch (96 from ZTImageWrap)
    int32_t dpiY;
    int32_t stride;         // bytes from one row to the next
    int16_t memoryKind;     // ZT_MEMORY_HEAP, ZT_MEMORY_POOLED or ZT_MEMORY_EXTERNAL
    int16_t alignRows;      // non-zero: stride rounded up to a multiple of 4
    uint32_t mmfHandle;     // pooled-memory handle of pooled pixels; 0 none
    int32_t lockCount;      // ZTImageLock calls not yet undone
};

// ---- Record lifecycle, copy and whole-image fills ----

// Makes img describe the caller's buffer (memory kind external) without
// allocating: resolutions 96, no handle, no locks. Whatever img held is
// overwritten, not freed (destroy it first). Returns img; null, with img
// untouched, for a null img, a type outside 0..6, a negative size or a row
// that does not fit a 32-bit stride.
ZT_IMAGE_API _ZTImage* ZTImageWrap(_ZTImage* img, int width, int height, ZTPixelType type, bool alignRows, void* pixels);

// Gives img pixels of width x height of the type, set to the colour (the
// default colour: every byte zero). Same size and type as an image with
// pixels: the buffer is reused and its rows are set (also the caller's
// buffer of a wrapped record). Otherwise the pixels are reallocated in the
// record's memory kind (heap or pooled) with its row alignment; memory kind,
// alignment and resolutions are kept. A colour a type cannot hold (16-bit
// types) clears to zero.
// Refused with 0x80000003 and img untouched: type outside 0..6, memory kind
// outside 0..2, negative width or height, a stride or allocation beyond
// 2^31 - 1 bytes, no bytes at all, new geometry on a wrapped record.
// 0x80000002 when the allocation fails: img then has the new geometry and no
// pixels. All locks taken with ZTImageLock are released.
ZT_IMAGE_API ZT::Result ZTImageCreate(_ZTImage* img, int width, int height, ZTPixelType type,
                                      const ZTColor& colour = g_ZTDefaultColor);

// Releases the locks and the owned pixels (never a wrapped buffer) and
// clears the geometry; memory kind, row alignment and resolutions survive.
// Safe on any record: zeroed, wrapped, destroyed, null.
ZT_IMAGE_API void ZTImageDestroy(_ZTImage* img);

// True when the record names pixels: a pixel pointer, or a pooled handle.
ZT_IMAGE_API bool ZTImageHasPixels(const _ZTImage* img);

// Counts one lock and returns the address of pooled pixels (mapping them
// while locked), or null for heap and external images (counted all the same).
ZT_IMAGE_API void* ZTImageLock(_ZTImage* img);
// Undoes one ZTImageLock; nothing when none is held.
ZT_IMAGE_API void ZTImageUnlock(_ZTImage* img);
// Undoes every ZTImageLock still held.
ZT_IMAGE_API void ZTImageUnlockAll(_ZTImage* img);

// Moves the pixels into memory of the given kind (0 heap, 1 pooled; 2 only
// for an image without pixels). 1 when the kind is already set; an image
// without pixels only stores the kind. An image with pixels is recreated in
// the new kind and its rows copied; the old pixels are freed (or, when they
// were wrapped, left to their owner). On failure the record is exactly as
// before: 0x80000003 for a kind outside 0..2 or for making pixels external,
// 0x80000002 when the new memory cannot be had. Pointers from ZTImageLock
// die with the old pixels.
ZT_IMAGE_API ZT::Result ZTImageSetMemoryKind(_ZTImage* img, int16_t kind);
// The same scheme for the row alignment flag: the rows move to the new stride.
ZT_IMAGE_API ZT::Result ZTImageSetAlignRows(_ZTImage* img, bool align);

// Destroys img and sets every field to 0, then stores the memory kind,
// alignment flag and resolutions. A kind outside 0..2 is stored as given and
// refused by the next ZTImageCreate.
ZT_IMAGE_API void ZTImageReset(_ZTImage* img, int16_t kind, bool alignRows, int dpiX, int dpiY);

// Makes dst an exact copy of src: same size, type and row bytes, in dst's
// own memory kind and row alignment (dst keeps its resolutions). Rows are
// copied min(dst stride, src stride) bytes each. 1 when dst is src;
// 0x80000003 for a null record or a source without pixels (dst untouched);
// otherwise ZTImageCreate's failure.
ZT_IMAGE_API ZT::Result ZTImageCopy(_ZTImage* dst, const _ZTImage* src);

// Sets every pixel to the colour. Byte types take component x 255 truncated
// (ZTColor::RedByte...): BGRA B, G, R, A; BGR B, G, R; 8-bit the alpha; float
// the components r, g, b as they are. 0x80000001 for the 16-bit types
// (nothing written); 0x80000003 without pixels.
ZT_IMAGE_API ZT::Result ZTImageFill(_ZTImage* img, const ZTColor& colour);
// Sets every pixel to the bytesPerPixel bytes at pixel; row padding receives
// the continuation of the byte pattern, the slack after the last row is not
// written. 0x80000003 for a null pixel or an image without pixels.
ZT_IMAGE_API ZT::Result ZTImageFillPattern(_ZTImage* img, const void* pixel);

// ---- Pixel-type conversion and rectangle fills ----

// Converts src into dst in the given type (dst null or src: in place).
// Same type: 1 in place, else a copy. Converters exist from BGRA and BGR to
// BGRA, BGR, RGB565 and float, and from float to BGRA and BGR:
//   byte to float: byte / 255 in double, stored as float;
//   float to byte: clamped to 0..1 (NaN stays), t = v x 255 as float, then
//     t + 0.5 truncated (t > 0) or 0; NaN gives 0;
//   RGB565: the top 5, 6, 5 bits of R, G, B, no rounding;
//   BGR to BGRA gives alpha 255, BGRA to BGR drops it.
// 0x80000003 for a source without pixels or a type outside 0..6;
// 0x80000001 for a pair without converter (any 16-bit or 8-bit source, an
// 8-bit or 16-bit target), with every record untouched. A failed copy or
// create is returned; a distinct source is never changed.
ZT_IMAGE_API ZT::Result ZTImageConvert(const _ZTImage* src, ZTPixelType type, _ZTImage* dst = nullptr);

// The converters behind ZTImageConvert: src and dst already of one size and
// of the types named, dst with pixels. 0, or 0x80000003 when they are not.
ZT_IMAGE_API ZT::Result ZTConvertBGRAToBGR(const _ZTImage* src, _ZTImage* dst);
ZT_IMAGE_API ZT::Result ZTConvertBGRToBGRA(const _ZTImage* src, _ZTImage* dst);
ZT_IMAGE_API ZT::Result ZTConvertToRGB565(const _ZTImage* src, _ZTImage* dst);  // from BGRA or BGR
ZT_IMAGE_API ZT::Result ZTConvertToRGBF(const _ZTImage* src, _ZTImage* dst);    // from BGRA or BGR
ZT_IMAGE_API ZT::Result ZTConvertRGBFToBGRA(const _ZTImage* src, _ZTImage* dst);
ZT_IMAGE_API ZT::Result ZTConvertRGBFToBGR(const _ZTImage* src, _ZTImage* dst);

// Fills the rectangle [left, right) x [top, bottom), clipped to the image,
// with the colour made into a pixel as ZTImageFill does (0x80000001 for the
// 16-bit types). An empty or fully clipped rectangle writes nothing: 0.
// 0x80000003 without pixels.
ZT_IMAGE_API ZT::Result ZTImageFillRect(_ZTImage* img, const ZTColor& colour, int left, int top, int right, int bottom);
// The same with the bytesPerPixel bytes at pixel; 0x80000003 for a null pixel.
ZT_IMAGE_API ZT::Result ZTImageFillRectPattern(_ZTImage* img, const void* pixel, int left, int top, int right,
                                               int bottom);

// ---- Blit, mirror, quarter turns and nearest-neighbour scaling ----
// None of these interprets pixel values: pixels move as bytesPerPixel bytes.

// Copies the width x height rectangle at (srcX, srcY) of src to (dstX, dstY)
// of dst, clipped to both images (a negative start cuts the rectangle on
// both sides). Overlapping rectangles of one image move correctly.
// 0 when the clipped rectangle was copied (also when it is empty with a
// width or height of exactly 0), 1 when a start lies beyond an image or
// clipping leaves a negative size. 0x80000001 for a float image (tested
// first); 0x80000003 for different types or a side without pixels.
ZT_IMAGE_API ZT::Result ZTImageBlit(_ZTImage* dst, int dstX, int dstY, const _ZTImage* src, int srcX, int srcY,
                                    int width, int height);

// Flips src into dst (null or src: in place): vertical reverses the row
// order, otherwise each row's pixels are reversed. The destination's row
// padding is zero. 0x80000003 without pixels.
ZT_IMAGE_API ZT::Result ZTImageMirror(const _ZTImage* src, bool vertical, _ZTImage* dst = nullptr);

// A quarter turn into dst (null or src: in place), width and height swapped.
// Source pixel (x, y) goes to column y, row width - 1 - x counter-clockwise,
// or to column height - 1 - y, row x clockwise. 0x80000003 without pixels.
ZT_IMAGE_API ZT::Result ZTImageRotate90(const _ZTImage* src, _ZTImage* dst, bool counterClockwise);

// Nearest-neighbour resize to width x height (dst null or src: in place).
// The source steps by srcWidth / width columns and srcHeight / height rows,
// as floats with a float fraction accumulator. 0x80000003 without pixels or
// for a size below 1.
ZT_IMAGE_API ZT::Result ZTImageResizeNearest(const _ZTImage* src, _ZTImage* dst, int width, int height);
// As ZTImageResizeNearest; flip true also turns the rows upside down.
ZT_IMAGE_API ZT::Result ZTImageResizeNearestFlip(const _ZTImage* src, _ZTImage* dst, int width, int height, bool flip);

// A blit from the source viewed as scaled by the factor scale: srcX, srcY,
// width and height are in pixels of that scaled view; clipping as ZTImageBlit.
// Results as ZTImageBlit; 0x80000003 also for a scale that is not a positive
// finite number.
ZT_IMAGE_API ZT::Result ZTImageBlitScaled(_ZTImage* dst, int dstX, int dstY, const _ZTImage* src, int srcX, int srcY,
                                          int width, int height, float scale);

// Maps the source rectangle onto the destination rectangle (nearest
// neighbour), clipped to both images. Results as ZTImageBlit; 0x80000003
// also for a source rectangle side below 1 or a destination side below 0.
ZT_IMAGE_API ZT::Result ZTImageStretchBlit(_ZTImage* dst, int dstX, int dstY, int dstWidth, int dstHeight,
                                           const _ZTImage* src, int srcX, int srcY, int srcWidth, int srcHeight);

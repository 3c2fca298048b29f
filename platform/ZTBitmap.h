// Device-independent bitmap sections and locked bitmaps: the small records
// the image library's bitmap bridges exchange with a host, with fixed-width
// fields and the pixel-format values hosts know them by.
//
// A section holds its own bits: rows of width x bits / 8 bytes rounded up to
// a multiple of 4, top row first when the height is negative (bottom row
// first in the usual reading of a positive height). A bitmap holds 32-bit
// straight-alpha pixels (blue, green, red, alpha) or 24-bit ones and hands
// them out converted through LockBits.
//
// Not thread-safe: a section or bitmap belongs to one thread at a time.
#pragma once

#include <cstdint>

namespace ZT::platform {

// The 40-byte bitmap information header.
struct ZTBitmapInfoHeader {
    uint32_t size;  // 40
    int32_t width;
    int32_t height;        // negative: top-down rows
    uint16_t planes;       // 1
    uint16_t bitCount;     // 24 or 32 for the sections the bridges make
    uint32_t compression;  // 0: uncompressed
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
static_assert(sizeof(ZTBitmapInfoHeader) == 40);

struct ZTDIBSection {
    ZTBitmapInfoHeader header;
    uint8_t* bits;
};
using ZTHBITMAP = ZTDIBSection*;

// Bytes per row of a section.
int64_t DIBRowBytes(int32_t width, int32_t bitCount);

// A new section of the header's size (1, 8, 16, 24 or 32 bits, any sign of
// height), its bits zeroed; null for a bad header or no memory.
ZTHBITMAP CreateDIBSection(const ZTBitmapInfoHeader& header);
// Releases a section; null is fine.
void DeleteObject(ZTHBITMAP bitmap);

// Width, the absolute height, bits per pixel and bits of a section; false
// for null.
struct ZTBitmapDescription {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    void* bits;
};
bool GetObject(ZTHBITMAP bitmap, ZTBitmapDescription& out);

// Pixel formats.
inline constexpr int32_t ZT_PIXELFORMAT_24BPP_RGB = 0x21808;
inline constexpr int32_t ZT_PIXELFORMAT_32BPP_ARGB = 0x26200A;
inline constexpr int32_t ZT_PIXELFORMAT_32BPP_PARGB = 0xE200B;

// Statuses.
inline constexpr int32_t ZT_BITMAP_OK = 0;
inline constexpr int32_t ZT_BITMAP_INVALID = 2;
inline constexpr int32_t ZT_BITMAP_OUT_OF_MEMORY = 3;
inline constexpr int32_t ZT_BITMAP_WRONG_STATE = 8;

struct ZTBitmapData {
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t pixelFormat;
    void* scan0;
};

class CZTBitmap {
public:
    // A zeroed bitmap of 24bppRGB or 32bppARGB pixels; check Status().
    CZTBitmap(int32_t width, int32_t height, int32_t pixelFormat);
    ~CZTBitmap();
    CZTBitmap(const CZTBitmap&) = delete;
    CZTBitmap& operator=(const CZTBitmap&) = delete;

    int32_t Status() const { return m_nLastStatus; }
    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    int32_t PixelFormat() const { return m_nFormat; }

    // Locks the whole bitmap in a format: 32bppARGB, 32bppPARGB (colours
    // premultiplied, c x a / 255 rounded to nearest) or 24bppRGB (alpha
    // dropped; 24-bit pixels read as 32-bit get alpha 255). forWriting: what
    // the caller writes into the locked rows is taken back at UnlockBits. One
    // lock at a time. Returns the status, also kept as the last status.
    int32_t LockBits(int32_t pixelFormat, bool forWriting, ZTBitmapData& out);
    int32_t UnlockBits(ZTBitmapData& data);

private:
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nFormat = 0;
    int32_t m_nStride = 0;
    uint8_t* m_pPixels = nullptr;
    int32_t m_nLastStatus = ZT_BITMAP_OK;
    uint8_t* m_pLocked = nullptr;  // a converted copy while locked, or null
    int32_t m_nLockedFormat = 0;
    bool m_bLocked = false;
    bool m_bLockedForWriting = false;
};

}  // namespace ZT::platform

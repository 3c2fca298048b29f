#include "ZTBitmap.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace ZT::platform {

namespace {

int32_t BytesOfFormat(int32_t format)
{
    switch (format) {
    case ZT_PIXELFORMAT_24BPP_RGB:
        return 3;
    case ZT_PIXELFORMAT_32BPP_ARGB:
    case ZT_PIXELFORMAT_32BPP_PARGB:
        return 4;
    default:
        return 0;
    }
}

int64_t StrideOf(int32_t width, int32_t bytes) { return (static_cast<int64_t>(width) * bytes + 3) / 4 * 4; }

uint8_t Premultiply(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }

}  // namespace

int64_t DIBRowBytes(int32_t width, int32_t bitCount) { return (static_cast<int64_t>(width) * bitCount + 31) / 32 * 4; }

ZTHBITMAP CreateDIBSection(const ZTBitmapInfoHeader& header)
{
    const uint16_t bits = header.bitCount;
    if (header.size != sizeof(ZTBitmapInfoHeader) || header.planes != 1 || header.compression != 0 || header.width <= 0
        || header.height == 0 || header.height == INT32_MIN
        || (bits != 1 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        return nullptr;
    }
    const int64_t rows = header.height < 0 ? -int64_t{header.height} : header.height;
    const int64_t bytes = DIBRowBytes(header.width, bits) * rows;
    if (bytes > 0x7FFFFFFF) return nullptr;
    auto* section = new (std::nothrow) ZTDIBSection{header, nullptr};
    if (!section) return nullptr;
    section->bits = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]();
    if (!section->bits) {
        delete section;
        return nullptr;
    }
    return section;
}

void DeleteObject(ZTHBITMAP bitmap)
{
    if (!bitmap) return;
    delete[] bitmap->bits;
    delete bitmap;
}

bool GetObject(ZTHBITMAP bitmap, ZTBitmapDescription& out)
{
    if (!bitmap) return false;
    out.width = bitmap->header.width;
    out.height = bitmap->header.height < 0 ? -bitmap->header.height : bitmap->header.height;
    out.bitsPerPixel = bitmap->header.bitCount;
    out.bits = bitmap->bits;
    return true;
}

CZTBitmap::CZTBitmap(int32_t width, int32_t height, int32_t pixelFormat)
{
    const int32_t bytes = pixelFormat == ZT_PIXELFORMAT_32BPP_PARGB ? 0 : BytesOfFormat(pixelFormat);
    const int64_t stride = StrideOf(width, bytes);
    if (bytes == 0 || width <= 0 || height <= 0 || stride * height > 0x7FFFFFFF) {
        m_nLastStatus = ZT_BITMAP_INVALID;
        return;
    }
    m_pPixels = new (std::nothrow) uint8_t[static_cast<size_t>(stride * height)]();
    if (!m_pPixels) {
        m_nLastStatus = ZT_BITMAP_OUT_OF_MEMORY;
        return;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_nFormat = pixelFormat;
    m_nStride = static_cast<int32_t>(stride);
}

CZTBitmap::~CZTBitmap()
{
    delete[] m_pLocked;
    delete[] m_pPixels;
}

int32_t CZTBitmap::LockBits(int32_t pixelFormat, bool forWriting, ZTBitmapData& out)
{
    const int32_t bytes = BytesOfFormat(pixelFormat);
    if (!m_pPixels || bytes == 0) return m_nLastStatus = ZT_BITMAP_INVALID;
    if (m_bLocked) return m_nLastStatus = ZT_BITMAP_WRONG_STATE;
    out.width = m_nWidth;
    out.height = m_nHeight;
    out.pixelFormat = pixelFormat;
    if (pixelFormat == m_nFormat) {
        out.stride = m_nStride;
        out.scan0 = m_pPixels;
    } else {
        const int64_t stride = StrideOf(m_nWidth, bytes);
        m_pLocked = new (std::nothrow) uint8_t[static_cast<size_t>(stride * m_nHeight)]();
        if (!m_pLocked) return m_nLastStatus = ZT_BITMAP_OUT_OF_MEMORY;
        const int32_t from = BytesOfFormat(m_nFormat);
        for (int32_t y = 0; y < m_nHeight; ++y) {
            const uint8_t* s = m_pPixels + static_cast<ptrdiff_t>(y) * m_nStride;
            uint8_t* d = m_pLocked + static_cast<ptrdiff_t>(y) * stride;
            for (int32_t x = 0; x < m_nWidth; ++x, s += from, d += bytes) {
                const uint8_t a = from == 4 ? s[3] : 255;
                if (pixelFormat == ZT_PIXELFORMAT_32BPP_PARGB) {
                    d[0] = Premultiply(s[0], a);
                    d[1] = Premultiply(s[1], a);
                    d[2] = Premultiply(s[2], a);
                } else {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
                if (bytes == 4) d[3] = a;
            }
        }
        out.stride = static_cast<int32_t>(stride);
        out.scan0 = m_pLocked;
    }
    m_bLocked = true;
    m_bLockedForWriting = forWriting;
    m_nLockedFormat = pixelFormat;
    return m_nLastStatus = ZT_BITMAP_OK;
}

int32_t CZTBitmap::UnlockBits(ZTBitmapData& data)
{
    if (!m_bLocked) return m_nLastStatus = ZT_BITMAP_WRONG_STATE;
    // Writes into a converted copy come back as straight pixels of the
    // bitmap's own format (premultiplied ones are taken as they are).
    if (m_pLocked && m_bLockedForWriting) {
        const int32_t bytes = BytesOfFormat(m_nLockedFormat);
        const int32_t to = BytesOfFormat(m_nFormat);
        for (int32_t y = 0; y < m_nHeight; ++y) {
            const uint8_t* s = m_pLocked + static_cast<ptrdiff_t>(y) * data.stride;
            uint8_t* d = m_pPixels + static_cast<ptrdiff_t>(y) * m_nStride;
            for (int32_t x = 0; x < m_nWidth; ++x, s += bytes, d += to) {
                std::memcpy(d, s, 3);
                if (to == 4) d[3] = bytes == 4 ? s[3] : 255;
            }
        }
    }
    delete[] m_pLocked;
    m_pLocked = nullptr;
    m_bLocked = false;
    data.scan0 = nullptr;
    return m_nLastStatus = ZT_BITMAP_OK;
}

}  // namespace ZT::platform

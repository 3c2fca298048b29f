#include "ZTImageResize.h"

#include <cstring>
#include <new>

#include "ZTImageInternal.h"
#include "ZTZoomAdapter.h"

namespace {

using ZT::internal::CImagePixels;

// A contiguous view of an image's rows: the pixels themselves when the rows
// have no padding, else a packed copy (or, for a destination, a packed buffer
// whose rows are moved into place afterwards).
class CPackedRows {
public:
    CPackedRows(const _ZTImage& img, const CImagePixels& pixels, bool copyIn)
        : m_img(img), m_pixels(pixels), m_nRowBytes(static_cast<size_t>(img.width) * img.bytesPerPixel)
    {
        if (static_cast<size_t>(img.stride) == m_nRowBytes) {
            m_pData = pixels.Get();
            return;
        }
        m_pOwned = new (std::nothrow) uint8_t[m_nRowBytes * img.height];
        m_pData = m_pOwned;
        if (m_pOwned && copyIn) {
            for (int32_t y = 0; y < img.height; ++y) std::memcpy(m_pOwned + y * m_nRowBytes, pixels.Row(y), m_nRowBytes);
        }
    }
    ~CPackedRows() { delete[] m_pOwned; }
    CPackedRows(const CPackedRows&) = delete;
    CPackedRows& operator=(const CPackedRows&) = delete;

    uint8_t* Get() const { return m_pData; }

    // Moves packed rows into the image's padded rows.
    void CopyOut() const
    {
        if (!m_pOwned) return;
        for (int32_t y = 0; y < m_img.height; ++y) std::memcpy(m_pixels.Row(y), m_pOwned + y * m_nRowBytes, m_nRowBytes);
    }

private:
    const _ZTImage& m_img;
    const CImagePixels& m_pixels;
    size_t m_nRowBytes;
    uint8_t* m_pData = nullptr;
    uint8_t* m_pOwned = nullptr;
};

// The zoom kit's triangle filter from source into target, both of one type
// (BGRA, BGR or float) and target already at the new size.
ZT::Result ZoomRecord(const _ZTImage& source, _ZTImage& target)
{
    CImagePixels from(&source);
    CImagePixels to(&target);
    if (!from || !to) return ZT::ZT_E_INVALIDARG;
    CPackedRows in(source, from, true);
    CPackedRows out(target, to, false);
    if (!in.Get() || !out.Get()) return ZT::ZT_E_OUTOFMEMORY;
    const int done = source.type == ZT_PIXEL_BGRA32
                         ? ZTZoomBgraPixels(in.Get(), source.width, source.height, target.width, target.height,
                                            out.Get())
                         : ZTZoomPixels(in.Get(), source.width, source.height, source.bytesPerPixel, target.width,
                                        target.height, out.Get());
    if (!done) {
        return ZT::ZT_E_FAIL;
    }
    out.CopyOut();
    return ZT::ZT_OK;
}

void ClearPixels(_ZTImage& img)
{
    CImagePixels pixels(&img);
    if (pixels) std::memset(pixels.Get(), 0, static_cast<size_t>(img.stride) * img.height);
}

}  // namespace

ZT::Result ZTImageResize(const _ZTImage* src, int width, int height, _ZTImage* dst)
{
    if (!src || !ZTImageHasPixels(src) || width < 1 || height < 1) return ZT::ZT_E_INVALIDARG;
    if (!ZT::internal::RecordGeometryIsSound(*src)) return ZT::ZT_E_INVALIDARG;
    const bool inPlace = !dst || dst == src;
    if (width == src->width && height == src->height) {
        // A copy of the image onto itself would change nothing.
        if (inPlace) return ZT::ZT_OK;
        const ZT::Result copied = ZTImageCopy(dst, src);
        return copied.IsFailed() ? copied : ZT::ZT_OK;
    }
    const auto type = static_cast<ZTPixelType>(src->type);
    if (type != ZT_PIXEL_BGRA32 && type != ZT_PIXEL_BGR24 && type != ZT_PIXEL_RGBF) {
        // Nothing converts the 16-bit and 8-bit types to a type a resampler
        // reads; refusing keeps the image rather than returning zeros.
        return ZT::ZT_E_UNSUPPORTED;
    }
    return ZT::internal::RunInPlace(src, dst, [&](const _ZTImage& source, _ZTImage& target) {
        // Every pixel byte is written by the resampler; only padding and
        // slack need the create's zeros.
        ZT::Result result =
            ZT::internal::CreateForWriting(&target, width, height, type, ZT::internal::RowFill::PixelsKept);
        if (result.IsFailed()) return result;
        result = ZoomRecord(source, target);
        if (result.IsFailed()) ClearPixels(target);
        return result;
    });
}

// The quad warp and the rotation, drawn by the face core's rasteriser.
#include "ZTImageWarp.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ZTImageInternal.h"
#include "raster/JTPCRaster.h"
#include "raster/QD2Image.h"

namespace {

using ZT::internal::CImagePixels;

// 16.16 positions of the rasteriser hold sides below 2^15.
constexpr int32_t kMaxSide = 32768;

// A coordinate in 16.16, rounded half away from zero as the mesh wants it;
// false when it does not fit (or is not a number).
bool ToFixed(double value, ZTFixed& out)
{
    const double scaled = value * 65536.0;
    const double rounded = scaled >= 0.0 ? scaled + 0.5 : scaled - 0.499;
    if (!(rounded > -2147483648.0 && rounded < 2147483647.0)) return false;
    out = static_cast<ZTFixed>(rounded);
    return true;
}

// An image's pixels as the rasteriser sees them: packed rows, the record's
// own pixels when they are packed, a packed copy (source) or a packed
// scratch image copied back afterwards (target) when they are padded.
class CPackedPixels {
public:
    CPackedPixels(const _ZTImage& img, bool copyIn) : m_img(img), m_pixels(&img)
    {
        if (!m_pixels) return;
        m_rowBytes = static_cast<size_t>(img.width) * static_cast<size_t>(img.bytesPerPixel);
        if (static_cast<size_t>(img.stride) == m_rowBytes) {
            m_pData = m_pixels.Get();
            return;
        }
        // Four bytes of slack, as the record keeps, for the fillers' word reads.
        m_pCopy = new (std::nothrow) uint8_t[m_rowBytes * static_cast<size_t>(img.height) + 4]();
        if (!m_pCopy) return;
        if (copyIn) {
            for (int32_t y = 0; y < img.height; ++y) std::memcpy(m_pCopy + m_rowBytes * y, m_pixels.Row(y), m_rowBytes);
        }
        m_pData = m_pCopy;
    }
    ~CPackedPixels() { delete[] m_pCopy; }
    CPackedPixels(const CPackedPixels&) = delete;
    CPackedPixels& operator=(const CPackedPixels&) = delete;

    uint8_t* Get() const { return m_pData; }
    bool HasPixels() const { return static_cast<bool>(m_pixels); }
    // Copies a scratch image into the record's padded rows.
    void CopyOut() const
    {
        if (!m_pCopy) return;
        for (int32_t y = 0; y < m_img.height; ++y) std::memcpy(m_pixels.Row(y), m_pCopy + m_rowBytes * y, m_rowBytes);
    }

private:
    const _ZTImage& m_img;
    CImagePixels m_pixels;
    size_t m_rowBytes = 0;
    uint8_t* m_pCopy = nullptr;
    uint8_t* m_pData = nullptr;
};

constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

// Draws the two-triangle quad of source into target with the rasteriser.
// opacity < 0: the plain fillers; else the opacity fillers at that opacity.
ZT::Result DrawQuad(const _ZTImage& source, _ZTImage& target, const ZTFixed vertices[12], const ZTFixed texCoords[8],
                    bool smooth, int opacity)
{
    const CPackedPixels from(source, true);
    const CPackedPixels to(target, true);
    if (!from.HasPixels() || !to.HasPixels()) return ZT::ZT_E_INVALIDARG;
    if (!from.Get() || !to.Get()) return ZT::ZT_E_OUTOFMEMORY;
    QD2Image texture{};
    QD2Image canvas{};
    if (QD2ImageInit(&texture, source.width, source.height, source.type, from.Get()) != 1
        || QD2ImageInit(&canvas, target.width, target.height, target.type, to.Get()) != 1) {
        return ZT::ZT_E_FAIL;
    }
    JTPCRasterContext context;
    JTPCRasterInitContext(&context);
    const int mode = smooth ? JTPC_RASTER_MODE_BILINEAR : JTPC_RASTER_MODE_FILTERED;
    const int drawn = opacity < 0 ? JTPCRasterDrawMesh(&context, &texture, &canvas, 4, vertices, texCoords, 2,
                                                       kQuadIndices, mode, 0)
                                  : JTPCRasterDrawMeshEx(&context, &texture, &canvas, 4, vertices, texCoords, 2,
                                                         kQuadIndices, mode, 0, opacity);
    if (drawn < 1) return ZT::ZT_E_FAIL;
    to.CopyOut();
    return ZT::ZT_OK;
}

// The length of a side, as the warp measures it: squares summed in double,
// rounded to float before the square root and again after it.
float SideLength(float dx, float dy)
{
    const float squared = static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    return static_cast<float>(std::sqrt(static_cast<double>(squared)));
}

}  // namespace

ZT::Result ZTImageWarpQuad(const _ZTImage* src, const float corners[4][2], bool smooth, _ZTImage* dst)
{
    if (!src || !corners) return ZT::ZT_E_INVALIDARG;
    if (src->type == ZT_PIXEL_RGBF) return ZT::ZT_E_UNSUPPORTED;
    if (!ZTImageHasPixels(src)) return ZT::ZT_E_INVALIDARG;
    if (src->width >= kMaxSide || src->height >= kMaxSide) return ZT::ZT_E_INVALIDARG;

    float points[4][2];
    for (int i = 0; i < 4; ++i) {
        points[i][0] = corners[i][0] * static_cast<float>(src->width);
        points[i][1] = corners[i][1] * static_cast<float>(src->height);
    }
    const float width = std::ceil(SideLength(points[3][0] - points[0][0], points[3][1] - points[0][1]));
    const float height = std::ceil(SideLength(points[1][0] - points[0][0], points[1][1] - points[0][1]));
    if (!(width < kMaxSide && height < kMaxSide)) return ZT::ZT_E_INVALIDARG;
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);

    const ZTFixed vertices[12] = {0, 0, 0, 0, h << 16, 0, w << 16, h << 16, 0, w << 16, 0, 0};
    ZTFixed texCoords[8];
    for (int i = 0; i < 4; ++i) {
        if (!ToFixed(corners[i][0], texCoords[2 * i]) || !ToFixed(corners[i][1], texCoords[2 * i + 1])) {
            return ZT::ZT_E_INVALIDARG;
        }
    }
    const ZTPixelType type = static_cast<ZTPixelType>(src->type);
    return ZT::internal::RunInPlace(src, dst, [&](const _ZTImage& source, _ZTImage& target) {
        const ZT::Result created = ZTImageCreate(&target, w, h, type);
        if (created.IsFailed()) return created;
        return DrawQuad(source, target, vertices, texCoords, smooth, 255);
    });
}

ZT::Result ZTImageRotate(const _ZTImage* src, const float centre[2], float angle, bool smooth,
                         const ZTColor& background, _ZTImage* dst)
{
    if (!src || !centre) return ZT::ZT_E_INVALIDARG;
    if (src->type == ZT_PIXEL_RGBF) return ZT::ZT_E_UNSUPPORTED;
    if (!ZTImageHasPixels(src)) return ZT::ZT_E_INVALIDARG;
    if (src->width >= kMaxSide || src->height >= kMaxSide) return ZT::ZT_E_INVALIDARG;

    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    const float w = static_cast<float>(src->width);
    const float h = static_cast<float>(src->height);
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, h}, {w, h}, {w, 0.0f}};
    ZTFixed vertices[12];
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[i][0] - centre[0];
        const float dy = corners[i][1] - centre[1];
        const float x = (c * dx - s * dy) + centre[0];
        const float y = (c * dy + s * dx) + centre[1];
        if (!ToFixed(x, vertices[3 * i]) || !ToFixed(y, vertices[3 * i + 1])) return ZT::ZT_E_INVALIDARG;
        vertices[3 * i + 2] = 0;
    }
    constexpr ZTFixed kOne = 1 << 16;
    const ZTFixed texCoords[8] = {0, 0, 0, kOne, kOne, kOne, kOne, 0};
    const ZTPixelType type = static_cast<ZTPixelType>(src->type);
    return ZT::internal::RunInPlace(src, dst, [&](const _ZTImage& source, _ZTImage& target) {
        const ZT::Result created = ZTImageCreate(&target, source.width, source.height, type, background);
        if (created.IsFailed()) return created;
        return DrawQuad(source, target, vertices, texCoords, smooth, -1);
    });
}

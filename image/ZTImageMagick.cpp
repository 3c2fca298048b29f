// The bridge from image records to MagickCore images, and MagickCore's
// resize of BGRA (and BGR) images.
#include <magick/MagickCore.h>

#include <cstring>
#include <mutex>
#include <new>

#include "ZTImageFile.h"
#include "ZTImageFileInternal.h"
#include "ZTImageInternal.h"
#include "ZTImageResize.h"
#include "ZTMagickSetup.h"

namespace {

using ZT::internal::CImagePixels;

// MagickCore's pixel map of a pixel type: the order of the bytes of a pixel.
const char* PixelMap(int32_t type)
{
    switch (type) {
    case ZT_PIXEL_BGRA32:
        return "BGRA";
    case ZT_PIXEL_BGR24:
        return "BGR";
    default:
        return nullptr;
    }
}

// Owns an ExceptionInfo for the span of one operation.
class CMagickException {
public:
    CMagickException() : m_pInfo(AcquireExceptionInfo()) {}
    ~CMagickException()
    {
        if (m_pInfo) DestroyExceptionInfo(m_pInfo);
    }
    CMagickException(const CMagickException&) = delete;
    CMagickException& operator=(const CMagickException&) = delete;
    ExceptionInfo* Get() const { return m_pInfo; }

private:
    ExceptionInfo* m_pInfo;
};

}  // namespace

namespace ZT::internal {

namespace {

// Whether this library started MagickCore (and so may end it), and the
// limits, guarded by the mutex that also orders starting and ending.
std::mutex g_magickMutex;
bool g_bMagickStartedHere = false;

// Large enough for any photograph a face is taken from (a 64 Mi pixel cache
// of 16-bit samples is the 512 MiB), small enough that a few hundred bytes
// declaring a gigapixel picture cannot take the host's memory or fill its
// disk with a pixel cache.
ZTImageMagickLimits g_limits = {
    512ull << 20,  // memory
    0,             // disk
    64ull << 20,   // area
    16384,         // width
    16384,         // height
    64,            // frames
    30000,         // decode time
};

void ApplyLimits(const ZTImageMagickLimits& limits)
{
    SetMagickResourceLimit(MemoryResource, limits.memoryBytes);
    SetMagickResourceLimit(MapResource, limits.diskBytes);
    SetMagickResourceLimit(DiskResource, limits.diskBytes);
    // MagickCore keeps in memory only what is below its area limit; ours
    // includes the limit itself.
    SetMagickResourceLimit(AreaResource, limits.areaPixels < MagickResourceInfinity ? limits.areaPixels + 1
                                                                                    : limits.areaPixels);
    SetMagickResourceLimit(WidthResource, limits.maxWidth);
    SetMagickResourceLimit(HeightResource, limits.maxHeight);
    SetMagickResourceLimit(ListLengthResource, limits.maxFrames);
}

}  // namespace

void MagickStart() noexcept
{
    const std::lock_guard<std::mutex> lock(g_magickMutex);
    // A host that started MagickCore chose its own limits; they are its to
    // keep. A running MagickCore that we started needs nothing either.
    if (IsMagickCoreInstantiated() != MagickFalse) return;
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);
    ApplyLimits(g_limits);
    g_bMagickStartedHere = true;
}

ZTImageMagickLimits MagickLimits() noexcept
{
    const std::lock_guard<std::mutex> lock(g_magickMutex);
    return g_limits;
}

void MagickEnd() noexcept
{
    const std::lock_guard<std::mutex> lock(g_magickMutex);
    if (!g_bMagickStartedHere) return;
    g_bMagickStartedHere = false;
    if (IsMagickCoreInstantiated() != MagickFalse) MagickCoreTerminus();
}

}  // namespace ZT::internal

void ZTImageGetMagickLimits(ZTImageMagickLimits* limits)
{
    if (limits) *limits = ZT::internal::MagickLimits();
}

ZT::Result ZTImageSetMagickLimits(const ZTImageMagickLimits& limits)
{
    if (limits.memoryBytes == 0 || limits.areaPixels == 0 || limits.maxWidth == 0 || limits.maxHeight == 0
        || limits.maxFrames == 0) {
        return ZT::ZT_E_INVALIDARG;
    }
    const std::lock_guard<std::mutex> lock(ZT::internal::g_magickMutex);
    ZT::internal::g_limits = limits;
    if (IsMagickCoreInstantiated() != MagickFalse) ZT::internal::ApplyLimits(limits);
    return ZT::ZT_OK;
}

const char* ZTMagickFormatName(int formatCode)
{
    static const char* const kNames[] = {"BMP", "JPEG", "MNG", "TGA", "GIF", "TIFF"};
    if (formatCode >= 1 && formatCode <= 6) return kNames[formatCode - 1];
    return "";
}

ZT::Result ZTImageToMagick(const _ZTImage* img, _Image** out, int formatCode)
{
    if (out) *out = nullptr;
    if (!img || !out || !ZTImageHasPixels(img) || img->width < 1 || img->height < 1) return ZT::ZT_E_INVALIDARG;
    // Without a map MagickCore cannot know the pixel layout.
    const char* map = PixelMap(img->type);
    if (!map) return ZT::ZT_E_UNSUPPORTED;
    CImagePixels pixels(img);
    if (!pixels) return ZT::ZT_E_INVALIDARG;
    ZT::internal::MagickStart();

    // MagickCore reads contiguous rows; padded rows are packed first.
    const size_t rowBytes = static_cast<size_t>(img->width) * img->bytesPerPixel;
    const uint8_t* source = pixels.Get();
    uint8_t* packed = nullptr;
    if (static_cast<size_t>(img->stride) != rowBytes) {
        packed = new (std::nothrow) uint8_t[rowBytes * img->height];
        if (!packed) return ZT::ZT_E_OUTOFMEMORY;
        for (int32_t y = 0; y < img->height; ++y) std::memcpy(packed + y * rowBytes, pixels.Row(y), rowBytes);
        source = packed;
    }
    CMagickException exception;
    Image* image = exception.Get()
                       ? ConstituteImage(static_cast<size_t>(img->width), static_cast<size_t>(img->height), map,
                                         CharPixel, source, exception.Get())
                       : nullptr;
    delete[] packed;
    if (!image) return ZT::ZT_E_FAIL;
    CopyMagickString(image->magick, ZTMagickFormatName(formatCode), MaxTextExtent);
    *out = image;
    return ZT::ZT_OK;
}

ZT::Result ZTImageMagickZoom(const _ZTImage* src, int width, int height, _ZTImage* dst)
{
    if (!src || !dst || !ZTImageHasPixels(src) || !ZTImageHasPixels(dst)) return ZT::ZT_E_INVALIDARG;
    const char* map = PixelMap(src->type);
    if (!map) return ZT::ZT_E_UNSUPPORTED;
    if (dst->width != width || dst->height != height || dst->type != src->type || width < 1 || height < 1) {
        return ZT::ZT_E_INVALIDARG;
    }
    Image* image = nullptr;
    ZT::Result result = ZTImageToMagick(src, &image, 0);
    if (result.IsFailed()) return result;

    CMagickException exception;
    Image* zoomed = exception.Get() ? ResizeImage(image, static_cast<size_t>(width), static_cast<size_t>(height),
                                                  TriangleFilter, 1.0, exception.Get())
                                    : nullptr;
    DestroyImageList(image);
    if (!zoomed) return ZT::ZT_E_OUTOFMEMORY;

    CImagePixels out(dst);
    MagickBooleanType exported = MagickFalse;
    if (out) {
        // MagickCore writes contiguous rows; padded rows take one export each.
        const size_t rowBytes = static_cast<size_t>(width) * dst->bytesPerPixel;
        if (static_cast<size_t>(dst->stride) == rowBytes) {
            exported = ExportImagePixels(zoomed, 0, 0, static_cast<size_t>(width), static_cast<size_t>(height), map,
                                         CharPixel, out.Get(), exception.Get());
        } else {
            exported = MagickTrue;
            for (int32_t y = 0; y < height && exported != MagickFalse; ++y) {
                exported = ExportImagePixels(zoomed, 0, y, static_cast<size_t>(width), 1, map, CharPixel, out.Row(y),
                                             exception.Get());
            }
        }
    }
    DestroyImageList(zoomed);
    return exported != MagickFalse ? ZT::ZT_OK : ZT::ZT_E_FAIL;
}

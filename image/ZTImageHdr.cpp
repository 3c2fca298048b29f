// HDR files through our RGBE reader and writer.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "ZTFileUtil.h"
#include "ZTImageFile.h"
#include "ZTImageFileInternal.h"
#include "ZTImageInternal.h"
#include "ZTMemoryStream.h"
#include "ZTPlatformFS.h"
#include "ZTRgbe.h"
#include "ZTStringUtil.h"

namespace {

using ZT::internal::CImagePixels;

constexpr int kFormatHdr = 7;

// Owns a C file for one operation.
struct CFileCloser {
    void operator()(FILE* f) const
    {
        if (f) std::fclose(f);
    }
};
using CFile = std::unique_ptr<FILE, CFileCloser>;

// The bytes left to read from the source's position on; -1 when unknown.
int64_t BytesLeft(std::istream& in)
{
    const std::istream::pos_type at = in.tellg();
    if (at == std::istream::pos_type(-1) || !in.seekg(0, std::ios_base::end)) return -1;
    const std::istream::pos_type end = in.tellg();
    in.seekg(at);
    if (!in || end == std::istream::pos_type(-1)) return -1;
    return static_cast<int64_t>(end - at);
}

int64_t BytesLeft(FILE* in)
{
    const long at = std::ftell(in);
    if (at < 0 || std::fseek(in, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(in);
    if (std::fseek(in, at, SEEK_SET) != 0 || end < at) return -1;
    return static_cast<int64_t>(end - at);
}

// Reads header and pixels, then gives the record the picture: a failure
// anywhere before the last step leaves the record as it was.
template <class Source>
ZT::Result LoadHdr(_ZTImage& image, Source& source)
{
    int width = 0, height = 0;
    if (ZT::platform::RgbeReadHeader(source, width, height, nullptr) != 0) return ZT::ZT_E_FILEIO;
    // A header may declare up to 2 GiB of pixels in a few bytes: the room is
    // made only for what the rest of the file can hold.
    const int64_t left = BytesLeft(source);
    if (left >= 0 && left < ZT::platform::RgbeMinimumPixelBytes(width, height)) return ZT::ZT_E_FILEIO;
    // The header's size is bounded (h x w x 12 below 2^31).
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    std::unique_ptr<float[]> pixels(new (std::nothrow) float[count]);
    if (!pixels) return ZT::ZT_E_OUTOFMEMORY;
    if (ZT::platform::RgbeReadPixelsRle(source, pixels.get(), width, height) != 0) return ZT::ZT_E_FILEIO;
    const ZT::Result created = ZT::internal::CreateForWriting(&image, width, height, ZT_PIXEL_RGBF,
                                                              ZT::internal::RowFill::PixelsKept);
    if (created.IsFailed()) return created;
    const CImagePixels to(&image);
    if (!to) return ZT::ZT_E_INVALIDARG;
    const size_t rowBytes = static_cast<size_t>(width) * 12;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(to.Row(y), pixels.get() + static_cast<size_t>(y) * width * 3, rowBytes);
    return created;
}

// Header and pixels of a float image into a sink.
template <class Sink>
ZT::Result SaveHdr(const _ZTImage& image, Sink& sink)
{
    if (image.type != ZT_PIXEL_RGBF) return ZT::ZT_E_UNSUPPORTED;
    const CImagePixels from(&image);
    if (!from || image.width < 1 || image.height < 1) return ZT::ZT_E_INVALIDARG;
    ZT::platform::RgbeHeader header{};
    header.valid = ZT::platform::RGBE_VALID_PROGRAMTYPE;
    std::snprintf(header.programType, sizeof header.programType, "%s", "RADIANCE");
    // Float rows are whole multiples of 4 bytes, so the record's rows are packed.
    if (ZT::platform::RgbeWriteHeader(sink, image.width, image.height, &header) != 0
        || ZT::platform::RgbeWritePixelsRle(sink, reinterpret_cast<const float*>(from.Get()), image.width, image.height)
               != 0) {
        return ZT::ZT_E_FILEIO;
    }
    return ZT::ZT_OK;
}

CFile OpenFile(const wchar_t* path, const char* mode)
{
    return CFile(std::fopen(ZT::platform::NativePath(std::wstring(path)).c_str(), mode));
}

}  // namespace

ZT::Result ZTImageLoadHdrMemory(_ZTImage& image, int formatCode, const char* data, int size)
{
    if (formatCode != kFormatHdr || !data || size <= 0) return ZT::ZT_E_INVALIDARG;
    ZT::basic_imemorystream<char> in(data, static_cast<size_t>(size));
    return LoadHdr(image, static_cast<std::istream&>(in));
}

ZT::Result ZTImageLoadHdrFile(_ZTImage& image, int formatCode, const wchar_t* path)
{
    if (formatCode != kFormatHdr || !path) return ZT::ZT_E_INVALIDARG;
    CFile file = OpenFile(path, "rb");
    if (!file) return ZT::ZT_E_FILEIO;
    FILE* f = file.get();
    return LoadHdr(image, f);
}

ZT::Result ZTImageSaveHdrMemory(const _ZTImage& image, int formatCode, ZT::CBuffer<char>& out)
{
    if (formatCode != kFormatHdr) return ZT::ZT_E_INVALIDARG;
    ZT::basic_omemorystream<char> stream;
    const ZT::Result saved = SaveHdr(image, static_cast<std::ostream&>(stream));
    if (saved.IsFailed()) return saved;
    return stream.CopyOut(out).IsFailed() ? ZT::ZT_E_OUTOFMEMORY : ZT::ZT_OK;
}

ZT::Result ZTImageSaveHdrFile(const _ZTImage& image, const wchar_t* path)
{
    if (!path || ZTImageFormatFromExtension(ZT::GetFileExtension(std::wstring(path)).c_str()) != kFormatHdr) {
        return ZT::ZT_E_INVALIDARG;
    }
    _ZTImage temporary{};
    const _ZTImage* source = &image;
    if (image.type == ZT_PIXEL_BGRA32 || image.type == ZT_PIXEL_BGR24) {
        const ZT::Result converted = ZTImageConvert(&image, ZT_PIXEL_RGBF, &temporary);
        if (converted.IsFailed()) return converted;
        source = &temporary;
    }
    ZT::Result result = ZT::ZT_E_FILEIO;
    if (source->type != ZT_PIXEL_RGBF) {
        result = ZT::ZT_E_UNSUPPORTED;
    } else if (!ZTImageHasPixels(source)) {
        result = ZT::ZT_E_INVALIDARG;
    } else if (CFile file = OpenFile(path, "wb")) {
        FILE* f = file.get();
        result = SaveHdr(*source, f);
        if (result.IsSucceeded() && std::fclose(file.release()) != 0) result = ZT::ZT_E_FILEIO;
    }
    ZTImageDestroy(&temporary);
    return result;
}

// The bitmap bridges over MagickCore.
#include <magick/MagickCore.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ZTFileUtil.h"
#include "ZTImageBridge.h"
#include "ZTImageFileInternal.h"
#include "ZTImageInternal.h"
#include "ZTImageResize.h"
#include "ZTMagickInternal.h"
#include "ZTMagickSetup.h"

namespace {

using ZT::internal::CImagePixels;
using ZT::internal::CMagickImage;
using ZT::platform::CZTBitmap;
using ZT::platform::ZTBitmapData;
using ZT::platform::ZTHBITMAP;

// The encoders the bridges know, by MIME type; the class ids are this
// library's own.
struct EncoderEntry {
    const char* mimeType;
    const char* magickName;
    ZTCLSID clsid;
};
const EncoderEntry kEncoders[] = {
    {"image/bmp", "BMP", {{'Z', 'T', 'e', 'n', 'c', 'B', 'M', 'P', 0, 0, 0, 0, 0, 0, 0, 1}}},
    {"image/jpeg", "JPEG", {{'Z', 'T', 'e', 'n', 'c', 'J', 'P', 'G', 0, 0, 0, 0, 0, 0, 0, 2}}},
    {"image/gif", "GIF", {{'Z', 'T', 'e', 'n', 'c', 'G', 'I', 'F', 0, 0, 0, 0, 0, 0, 0, 3}}},
    {"image/tiff", "TIFF", {{'Z', 'T', 'e', 'n', 'c', 'T', 'I', 'F', 0, 0, 0, 0, 0, 0, 0, 4}}},
    {"image/png", "PNG", {{'Z', 'T', 'e', 'n', 'c', 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 5}}},
};

bool MagickHasCoder(const char* name)
{
    ZT::internal::MagickStart();
    ZT::internal::CMagickException exception;
    return exception.Get() && GetMagickInfo(name, exception.Get());
}

// Decodes bytes (MagickCore recognising them) into a new 32bppARGB bitmap;
// null when nothing decodes.
std::unique_ptr<CZTBitmap> DecodeBitmap(const void* data, size_t size)
{
    if (!data || size == 0) return nullptr;
    CMagickImage decoded(ZT::internal::MagickDecode("", data, size));
    Image* image = decoded.Get();
    if (!image || image->columns < 1 || image->rows < 1 || image->columns > INT32_MAX || image->rows > INT32_MAX) {
        return nullptr;
    }
    if (image->colorspace != sRGBColorspace && image->colorspace != RGBColorspace
        && image->colorspace != GRAYColorspace) {
        TransformImageColorspace(image, sRGBColorspace);
    }
    std::unique_ptr<CZTBitmap> bitmap(new (std::nothrow) CZTBitmap(static_cast<int32_t>(image->columns),
                                                                   static_cast<int32_t>(image->rows),
                                                                   ZT::platform::ZT_PIXELFORMAT_32BPP_ARGB));
    if (!bitmap || bitmap->Status() != ZT::platform::ZT_BITMAP_OK) return nullptr;
    ZTBitmapData locked{};
    if (bitmap->LockBits(ZT::platform::ZT_PIXELFORMAT_32BPP_ARGB, true, locked) != ZT::platform::ZT_BITMAP_OK) {
        return nullptr;
    }
    ZT::internal::CMagickException exception;
    // Straight alpha; an image without alpha exports as opaque.
    const bool exported = exception.Get()
                          && ExportImagePixels(image, 0, 0, image->columns, image->rows, "BGRA", CharPixel,
                                               locked.scan0, exception.Get())
                                 != MagickFalse;
    bitmap->UnlockBits(locked);
    return exported ? std::move(bitmap) : nullptr;
}

std::unique_ptr<CZTBitmap> DecodeBitmapFile(const wchar_t* path)
{
    if (!path) return nullptr;
    uint32_t size = 0;
    uint8_t* block = nullptr;
    if (ZT::ReadFileData(std::wstring(path), size, block).IsFailed()) return nullptr;
    std::unique_ptr<uint8_t[]> owned(block);
    return DecodeBitmap(owned.get(), size);
}

int32_t LockFormat(bool alpha, bool premultiplied)
{
    if (!alpha) return ZT::platform::ZT_PIXELFORMAT_24BPP_RGB;
    return premultiplied ? ZT::platform::ZT_PIXELFORMAT_32BPP_PARGB : ZT::platform::ZT_PIXELFORMAT_32BPP_ARGB;
}

// Encodes a BGRA or BGR record as PNG into a MagickCore block.
ZT::Result EncodePng(const _ZTImage& image, int quality, void*& blob, size_t& length)
{
    if (image.type != ZT_PIXEL_BGRA32 && image.type != ZT_PIXEL_BGR24) return ZT::ZT_E_UNSUPPORTED;
    ZT::internal::MagickStart();
    // The writer that keeps 8-bit samples and the alpha channel exactly as
    // the record holds them (or writes none).
    const char* format = image.type == ZT_PIXEL_BGRA32 ? "PNG32" : "PNG24";
    // No PNG coder is a missing encoder, said by the code alone.
    ZTCLSID clsid;
    if (ZTGetPngEncoderClsid(&clsid) < 0) return ZT::ZT_E_FILEIO;
    CMagickImage magick;
    const ZT::Result made = ZTImageToMagick(&image, magick.Out(), 0);
    if (made.IsFailed()) return made == ZT::ZT_E_OUTOFMEMORY ? made : ZT::ZT_E_FAIL;
    blob = ZT::internal::MagickEncode(magick.Get(), format, quality, &length);
    return blob ? ZT::ZT_OK : ZT::ZT_E_FILEIO;
}

}  // namespace

ZT::Result ZTImageSavePngFile(const _ZTImage& image, const wchar_t* path, int quality)
{
    if (!path) return ZT::ZT_E_INVALIDARG;
    void* blob = nullptr;
    size_t length = 0;
    const ZT::Result encoded = EncodePng(image, quality, blob, length);
    if (encoded.IsFailed()) return encoded;
    const ZT::Result written = ZT::WriteFileData(std::wstring(path), blob, static_cast<uint32_t>(length));
    RelinquishMagickMemory(blob);
    return written.IsFailed() ? ZT::ZT_E_FILEIO : ZT::ZT_OK;
}

ZT::Result ZTImageSavePngMemory(const _ZTImage& image, char** dataOut, int* sizeOut, int quality)
{
    if (!dataOut || !sizeOut) return ZT::ZT_E_INVALIDARG;
    void* blob = nullptr;
    size_t length = 0;
    const ZT::Result encoded = EncodePng(image, quality, blob, length);
    if (encoded.IsFailed()) return encoded;
    // The caller releases the block with delete[], so it is copied out of
    // MagickCore's memory.
    char* block = new (std::nothrow) char[length];
    if (block) std::memcpy(block, blob, length);
    RelinquishMagickMemory(blob);
    if (!block) return ZT::ZT_E_OUTOFMEMORY;
    *dataOut = block;
    *sizeOut = static_cast<int>(length);
    return ZT::ZT_OK;
}

bool ZTImageToDIBSection(ZTHBITMAP& holder, const _ZTImage& image)
{
    if (image.type != ZT_PIXEL_BGRA32 && image.type != ZT_PIXEL_BGR24) return false;
    const CImagePixels pixels(&image);
    if (!pixels || image.width < 1 || image.height < 1) return false;
    ZT::platform::ZTBitmapInfoHeader header{};
    header.size = sizeof header;
    header.width = image.width;
    header.height = -image.height;
    header.planes = 1;
    header.bitCount = image.type == ZT_PIXEL_BGRA32 ? 32 : 24;
    ZTHBITMAP section = ZT::platform::CreateDIBSection(header);
    if (!section) return false;
    const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.bytesPerPixel);
    const size_t dibRow = static_cast<size_t>(ZT::platform::DIBRowBytes(image.width, header.bitCount));
    for (int32_t y = 0; y < image.height; ++y) std::memcpy(section->bits + dibRow * y, pixels.Row(y), rowBytes);
    ZT::platform::DeleteObject(holder);
    holder = section;
    return true;
}

bool ZTImageFromDIBSection(ZTHBITMAP bitmap, _ZTImage& image)
{
    ZT::platform::ZTBitmapDescription info{};
    if (!ZT::platform::GetObject(bitmap, info)) return false;
    if (info.bitsPerPixel != 24 && info.bitsPerPixel != 32) return false;
    const ZTPixelType type = info.bitsPerPixel == 32 ? ZT_PIXEL_BGRA32 : ZT_PIXEL_BGR24;
    if (ZT::internal::CreateForWriting(&image, info.width, info.height, type, ZT::internal::RowFill::PixelsKept)
            .IsFailed()) {
        return false;
    }
    const CImagePixels pixels(&image);
    if (!pixels) return false;
    const size_t rowBytes = static_cast<size_t>(info.width) * static_cast<size_t>(image.bytesPerPixel);
    const size_t dibRow = static_cast<size_t>(ZT::platform::DIBRowBytes(info.width, info.bitsPerPixel));
    const uint8_t* bits = static_cast<const uint8_t*>(info.bits);
    for (int32_t y = 0; y < info.height; ++y) std::memcpy(pixels.Row(y), bits + dibRow * y, rowBytes);
    return true;
}

void* ZTGetDIBSectionBits(ZTHBITMAP bitmap, int* width, int* height)
{
    ZT::platform::ZTBitmapDescription info{};
    if (!ZT::platform::GetObject(bitmap, info)) return nullptr;
    if (width) *width = info.width;
    if (height) *height = info.height;
    return info.bits;
}

int ZTGetPngEncoderClsid(ZTCLSID* clsid)
{
    if (!clsid) return -1;
    for (size_t i = 0; i < std::size(kEncoders); ++i) {
        if (std::strcmp(kEncoders[i].mimeType, "image/png") != 0) continue;
        if (!MagickHasCoder(kEncoders[i].magickName)) return -1;
        *clsid = kEncoders[i].clsid;
        return static_cast<int>(i);
    }
    return -1;
}

CZTBitmap* ZTDIBSectionToGdiplusBitmap(ZTHBITMAP bitmap)
{
    ZT::platform::ZTBitmapDescription info{};
    // Rows of 4 bytes a pixel are read: 32-bit sections only.
    if (!ZT::platform::GetObject(bitmap, info) || info.bitsPerPixel != 32) return nullptr;
    auto* out = new (std::nothrow) CZTBitmap(info.width, info.height, ZT::platform::ZT_PIXELFORMAT_32BPP_ARGB);
    if (!out) return nullptr;
    ZTBitmapData locked{};
    if (out->LockBits(ZT::platform::ZT_PIXELFORMAT_32BPP_ARGB, true, locked) == ZT::platform::ZT_BITMAP_OK) {
        const size_t rowBytes = static_cast<size_t>(info.width) * 4;
        for (int32_t y = 0; y < info.height; ++y) {
            std::memcpy(static_cast<uint8_t*>(locked.scan0) + static_cast<size_t>(locked.stride) * y,
                        static_cast<const uint8_t*>(info.bits) + rowBytes * y, rowBytes);
        }
        out->UnlockBits(locked);
    }
    return out;
}

ZTHBITMAP ZTLoadDIBSectionFromFile(const wchar_t* path, bool alpha, bool premultiplied)
{
    std::unique_ptr<CZTBitmap> bitmap = DecodeBitmapFile(path);
    if (!bitmap) return nullptr;
    ZTBitmapData locked{};
    if (bitmap->LockBits(LockFormat(alpha, premultiplied), false, locked) != ZT::platform::ZT_BITMAP_OK) {
        return nullptr;
    }
    ZT::platform::ZTBitmapInfoHeader header{};
    header.size = sizeof header;
    header.width = locked.width;
    header.height = locked.height;  // positive, yet the top row comes first
    header.planes = 1;
    header.bitCount = alpha ? 32 : 24;
    ZTHBITMAP section = ZT::platform::CreateDIBSection(header);
    if (section) {
        const size_t rowBytes = static_cast<size_t>(locked.width) * (alpha ? 4 : 3);
        const size_t dibRow = static_cast<size_t>(ZT::platform::DIBRowBytes(locked.width, header.bitCount));
        for (int32_t y = 0; y < locked.height; ++y) {
            std::memcpy(section->bits + dibRow * y,
                        static_cast<const uint8_t*>(locked.scan0) + static_cast<size_t>(locked.stride) * y, rowBytes);
        }
    }
    bitmap->UnlockBits(locked);
    return section;
}

bool ZTImageFromGdiplusBitmap(_ZTImage& image, CZTBitmap* bitmap, bool alpha, bool premultiplied)
{
    if (!bitmap) return false;
    ZTBitmapData locked{};
    if (bitmap->LockBits(LockFormat(alpha, premultiplied), false, locked) != ZT::platform::ZT_BITMAP_OK) return false;
    bool done = false;
    const ZTPixelType type = alpha ? ZT_PIXEL_BGRA32 : ZT_PIXEL_BGR24;
    if (ZT::internal::CreateForWriting(&image, locked.width, locked.height, type, ZT::internal::RowFill::PixelsKept)
            .IsSucceeded()) {
        const CImagePixels pixels(&image);
        if (pixels) {
            const size_t rowBytes = static_cast<size_t>(locked.width) * static_cast<size_t>(image.bytesPerPixel);
            for (int32_t y = 0; y < locked.height; ++y) {
                std::memcpy(pixels.Row(y),
                            static_cast<const uint8_t*>(locked.scan0) + static_cast<size_t>(locked.stride) * y,
                            rowBytes);
            }
            done = true;
        }
    }
    bitmap->UnlockBits(locked);
    return done;
}

bool ZTImageFromGdiplusFile(_ZTImage& image, const wchar_t* path, bool alpha, bool premultiplied)
{
    std::unique_ptr<CZTBitmap> bitmap = DecodeBitmapFile(path);
    return bitmap && ZTImageFromGdiplusBitmap(image, bitmap.get(), alpha, premultiplied);
}

bool ZTImageFromGdiplusStream(_ZTImage& image, std::istream* stream, bool alpha, bool premultiplied)
{
    if (!stream) return false;
    std::vector<char> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;
    }
    std::unique_ptr<CZTBitmap> bitmap = DecodeBitmap(bytes.data(), bytes.size());
    return bitmap && ZTImageFromGdiplusBitmap(image, bitmap.get(), alpha, premultiplied);
}

ZT::Result ZTImageLoadFromFileGdiplus(_ZTImage& image, const wchar_t* path, bool alpha, bool premultiplied)
{
    if (!path) return ZT::ZT_E_INVALIDARG;
    return ZTImageFromGdiplusFile(image, path, alpha, premultiplied) ? ZT::ZT_OK : ZT::ZT_E_FAIL;
}

ZT::Result ZTImageLoadFromMemoryGdiplus(_ZTImage& image, const void* data, int size, bool alpha, bool premultiplied)
{
    if (!data || size <= 0) return ZT::ZT_E_INVALIDARG;
    std::unique_ptr<CZTBitmap> bitmap = DecodeBitmap(data, static_cast<size_t>(size));
    return bitmap && ZTImageFromGdiplusBitmap(image, bitmap.get(), alpha, premultiplied) ? ZT::ZT_OK : ZT::ZT_E_FAIL;
}

// The bitmap bridges over MagickCore.
#include <magick/MagickCore.h>

#include <cstring>
#include <new>
#include <string>

#include "ZTFileUtil.h"
#include "ZTImageBridge.h"
#include "ZTImageResize.h"
#include "ZTMagickInternal.h"
#include "ZTMagickSetup.h"

namespace {

using ZT::internal::CMagickImage;

// Encodes a BGRA or BGR record as PNG into a MagickCore block.
ZT::Result EncodePng(const _ZTImage& image, void*& blob, size_t& length)
{
    if (image.type != ZT_PIXEL_BGRA32 && image.type != ZT_PIXEL_BGR24) return ZT::ZT_E_UNSUPPORTED;
    ZT::internal::MagickStart();
    // The writer that keeps 8-bit samples and the alpha channel exactly as
    // the record holds them (or writes none).
    const char* format = image.type == ZT_PIXEL_BGRA32 ? "PNG32" : "PNG24";
    {
        ZT::internal::CMagickException exception;
        if (!exception.Get() || !GetMagickInfo("PNG", exception.Get())) return ZT::ZT_E_FILEIO;
    }
    CMagickImage magick;
    const ZT::Result made = ZTImageToMagick(&image, magick.Out(), 0);
    if (made.IsFailed()) return made == ZT::ZT_E_OUTOFMEMORY ? made : ZT::ZT_E_FAIL;
    blob = ZT::internal::MagickEncode(magick.Get(), format, -1, &length);
    return blob ? ZT::ZT_OK : ZT::ZT_E_FILEIO;
}

}  // namespace

ZT::Result ZTImageSavePngFile(const _ZTImage& image, const wchar_t* path)
{
    if (!path) return ZT::ZT_E_INVALIDARG;
    void* blob = nullptr;
    size_t length = 0;
    const ZT::Result encoded = EncodePng(image, blob, length);
    if (encoded.IsFailed()) return encoded;
    const ZT::Result written = ZT::WriteFileData(std::wstring(path), blob, static_cast<uint32_t>(length));
    RelinquishMagickMemory(blob);
    return written.IsFailed() ? ZT::ZT_E_FILEIO : ZT::ZT_OK;
}

ZT::Result ZTImageSavePngMemory(const _ZTImage& image, char** dataOut, int* sizeOut)
{
    if (!dataOut || !sizeOut) return ZT::ZT_E_INVALIDARG;
    void* blob = nullptr;
    size_t length = 0;
    const ZT::Result encoded = EncodePng(image, blob, length);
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

// The MagickCore helpers shared by the file codecs and the bitmap bridges.
//
// For the image library's own sources; includes MagickCore's headers.
#pragma once

#include <magick/MagickCore.h>

#include <cstddef>
#include <cstdint>

#include "ZTImage.h"

namespace ZT::internal {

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

// Owns a MagickCore image list.
class CMagickImage {
public:
    CMagickImage() = default;
    explicit CMagickImage(Image* image) : m_pImage(image) {}
    ~CMagickImage() { Reset(); }
    CMagickImage(const CMagickImage&) = delete;
    CMagickImage& operator=(const CMagickImage&) = delete;
    Image* Get() const { return m_pImage; }
    Image** Out() { return &m_pImage; }
    void Reset()
    {
        if (m_pImage) DestroyImageList(m_pImage);
        m_pImage = nullptr;
    }

private:
    Image* m_pImage = nullptr;
};

// Decodes size bytes (size above 0) with the format hint. An empty hint is
// replaced by the format the bytes' signature names (BMP, JPEG, PNG, GIF,
// TIFF); bytes of no such signature are not handed to MagickCore. PNG bytes
// with a chunk longer than the bytes after its start are refused before
// MagickCore sees them (its reader would make room for the chunk first).
// Null when nothing decodes. MagickCore is started.
Image* MagickDecode(const char* hint, const void* data, size_t size);

// The MagickCore format of the bytes' signature among BMP, JPEG, PNG, GIF and
// TIFF; null for any other bytes.
const char* SniffFormat(const void* data, size_t size);

// Writes the image's pixels, as 8-bit samples in the map's order, into img,
// which already has pixels of the image's size and a matching type; padded
// rows take one export each. False when MagickCore refuses.
bool MagickExportInto(Image* image, const char* map, _ZTImage& img);

// Encodes the image with the format name into a MagickCore block; null when
// nothing comes back or the block exceeds 2^31 - 1 bytes. PNG names leave
// out the time and date chunks, so equal pixels give equal bytes.
void* MagickEncode(Image* image, const char* format, int quality, size_t* length);

}  // namespace ZT::internal

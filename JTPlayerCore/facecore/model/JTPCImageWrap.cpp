#include "model/JTPCImageWrap.h"

#include <cstdint>

#include "ZTImage.h"

namespace ZT::internal {

CQD2ImageWrap::CQD2ImageWrap(_ZTImage* image) noexcept
{
    if (!image || !ZTImageHasPixels(image)) return;
    if (!QD2ImageInit(&m_Descriptor, image->width, image->height, image->type, image->data)) return;
    // Every routine of the core steps rows by width x bytes per pixel.
    if (image->bytesPerPixel != m_Descriptor.bytesPerPixel || image->stride != m_Descriptor.stride) return;
    // As every image operation does: the pixels are the locked address when
    // the image is pooled, else its pointer; the lock is held until the
    // wrap ends.
    const int32_t locksBefore = image->lockCount;
    void* mapped = ZTImageLock(image);
    if (image->lockCount != locksBefore) m_pLocked = image;
    if (mapped) m_Descriptor.pixels = mapped;
    m_bValid = m_Descriptor.pixels != nullptr;
}

CQD2ImageWrap::~CQD2ImageWrap()
{
    if (m_pLocked) ZTImageUnlock(m_pLocked);
}

}  // namespace ZT::internal

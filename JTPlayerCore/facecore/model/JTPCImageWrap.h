// The descriptor a face-core wrapper builds around a caller's _ZTImage for
// the length of one call.
//
// The descriptor takes the image's size, type and pixels. The core assumes
// packed rows everywhere (stride = width x bytes per pixel), so an image with
// padded rows is refused rather than read skewed; pooled pixels are mapped
// and locked while the wrap lives. A wrapper that gets no descriptor stores
// status -1 and returns -3. Nothing is copied or freed. The image's thread.
#pragma once

#include "raster/QD2Image.h"

struct _ZTImage;

namespace ZT::internal {

class CQD2ImageWrap {
public:
    // Wraps image; Get() is null when the image is null, has no pixels, is of
    // a type without descriptor (the floating-point type), has padded rows,
    // or its pooled pixels cannot be mapped.
    explicit CQD2ImageWrap(_ZTImage* image) noexcept;
    ~CQD2ImageWrap();
    CQD2ImageWrap(const CQD2ImageWrap&) = delete;
    CQD2ImageWrap& operator=(const CQD2ImageWrap&) = delete;

    // The descriptor, valid while this wrap lives; null when wrapping failed.
    QD2Image* Get() noexcept { return m_bValid ? &m_Descriptor : nullptr; }

private:
    _ZTImage* m_pLocked = nullptr;  // the image whose lock this wrap holds
    bool m_bValid = false;
    QD2Image m_Descriptor{};
};

}  // namespace ZT::internal

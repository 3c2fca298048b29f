/*
 * Turns pictures into OpenGL textures and keeps their names in the working and global areas, where
 * 0 means no texture. An upload first makes and binds a fresh name, then fills whichever texture
 * is bound, so that order must hold. Pixels go to OpenGL directly when their layout allows it and
 * otherwise through a packed BGRA copy. One table ties the setting's pictures to the area's
 * texture entries for both upload and selective release. All of it, deletion included, needs the
 * context that owns the names to be current.
 */
#include "gl/JTPCGLTextures.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "ZTImage.h"
#include "gl/JTPCGLFrame.h"

using namespace ZT::internal;

namespace {

// The alignment that makes rows of `rowBytes` bytes land `stride` bytes
// apart, 0 when none does.
int AlignmentForStride(long long rowBytes, long long stride)
{
    // Tries the largest first: 15 bytes at a stride of 16 gives 8, while 12 bytes at a stride of
    // 12 fails at 8 and gives 4.
    for (int a : {8, 4, 2, 1})
        if ((rowBytes + a - 1) / a * a == stride) return a;
    return 0;
}

// Locks a picture's pixels for the length of a scope.
class LockedPixels {
public:
    explicit LockedPixels(const _ZTImage* picture) : m_pImage(const_cast<_ZTImage*>(picture))
    {
        void* mapped = ZTImageLock(m_pImage);
        // The image's own pointer is preferred; the lock's result serves when the image holds
        // none.
        m_pData = static_cast<const uint8_t*>(m_pImage->data != nullptr ? m_pImage->data : mapped);
    }
    ~LockedPixels() { ZTImageUnlock(m_pImage); }
    // A copy would unlock the same picture twice.
    LockedPixels(const LockedPixels&) = delete;
    LockedPixels& operator=(const LockedPixels&) = delete;
    const uint8_t* Data() const { return m_pData; }

private:
    _ZTImage* m_pImage;
    const uint8_t* m_pData = nullptr;
};

// The picture's pixels as packed BGRA rows, for the types OpenGL is not
// handed directly. False for the 16-bit types without a converter.
bool ToBgra(const _ZTImage* picture, const uint8_t* pixels, std::vector<uint8_t>& out)
{
    const int w = picture->width;
    const int h = picture->height;
    out.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(picture->stride);
        uint8_t* dst = &out[static_cast<size_t>(y) * static_cast<size_t>(w) * 4];
        for (int x = 0; x < w; ++x, dst += 4) {
            switch (picture->type) {
            case ZT_PIXEL_RGB565: {
                // The low byte comes first in memory, whatever the machine's byte order.
                const unsigned v = static_cast<unsigned>(row[2 * x]) | (static_cast<unsigned>(row[2 * x + 1]) << 8);
                const unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
                // Repeating the top bits in the low ones stretches 5 or 6 bits over the full
                // range: 31 becomes 248 + 7 = 255, and 16 becomes 128 + 4 = 132. A plain shift
                // would never reach 255.
                dst[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
                dst[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
                dst[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
                dst[3] = 255;
                break;
            }
            case ZT_PIXEL_8BIT:
                // One grey byte feeds all three colours.
                dst[0] = dst[1] = dst[2] = row[x];
                dst[3] = 255;
                break;
            default:
                // Reached at the first pixel, after the buffer was sized, so the caller must not
                // use its contents on false.
                return false;
            }
        }
    }
    return true;
}

// Fills the texture bound to GL_TEXTURE_2D and sets the unpack alignment itself on either path.
void UploadRows(GLint internalFormat, int width, int height, GLenum format, const void* pixels, int stride,
                int bytesPerPixel)
{
    int alignment = AlignmentForStride(static_cast<long long>(width) * bytesPerPixel, stride);
    if (alignment == 0) {
        // A stride no alignment reaches: rows one by one into a made image.
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
        // Each call passes a single row, so the pointer alone carries the stride.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int y = 0; y < height; ++y)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, width, 1, format, GL_UNSIGNED_BYTE,
                            static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * static_cast<size_t>(stride));
        return;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    // Row length persists in the context and would skew later uploads of other widths.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void DeleteTexture(uint32_t* name)
{
    // The name is cleared even when OpenGL does not know it, so a second release does nothing.
    if (*name != 0 && glIsTexture(*name)) {
        const GLuint n = *name;
        glDeleteTextures(1, &n);
    }
    *name = 0;
}

// A fresh name in *name (the old texture deleted), bound, linear both ways.
void FreshTexture(uint32_t* name)
{
    if (*name != 0 && glIsTexture(*name)) {
        const GLuint n = *name;
        glDeleteTextures(1, &n);
    }
    GLuint fresh = 0;
    glGenTextures(1, &fresh);
    *name = fresh;
    glBindTexture(GL_TEXTURE_2D, fresh);
    // Only level 0 is loaded, and the default minifying filter expects mipmaps; without this the
    // texture would be incomplete and would not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// Pairs a picture member of the setting with its index in modelTextures, so uploading and
// releasing cannot disagree about the entry.
struct ModelSlot {
    _ZTImage* _JTPCImageSetting::*picture;
    int entry;
};
// In upload order.
constexpr ModelSlot kModelSlots[] = {
    {&_JTPCImageSetting::mouthImage, 0}, {&_JTPCImageSetting::image0, 2}, {&_JTPCImageSetting::image1, 1},
    {&_JTPCImageSetting::image3, 4},     {&_JTPCImageSetting::image4, 5}, {&_JTPCImageSetting::image5, 6},
    {&_JTPCImageSetting::image6, 7},
};

}  // namespace

void ZT::internal::JTPCSetUnpackAlignment(const _ZTImage* picture)
{
    if (picture == nullptr) return;
    // Chosen from the width alone, which assumes rows without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, JTPCAlignmentForWidth(picture->width));
}

// Fills the bound texture, so a name must be bound first. On false nothing was uploaded.
bool ZT::internal::JTPCTexImageFromPicture(const _ZTImage* picture, bool whiteTransparent)
{
    if (picture == nullptr || !ZTImageHasPixels(picture) || picture->width <= 0 || picture->height <= 0) return false;
    LockedPixels locked(picture);
    if (locked.Data() == nullptr) return false;
    // Type and byte count must agree before the pixels go to OpenGL as they are.
    const bool direct = (picture->type == ZT_PIXEL_BGRA32 && picture->bytesPerPixel == 4)
                        || (picture->type == ZT_PIXEL_BGR24 && picture->bytesPerPixel == 3);
    if (direct && !whiteTransparent) {
        const bool bgra = picture->type == ZT_PIXEL_BGRA32;
        UploadRows(bgra ? 4 : 3, picture->width, picture->height, bgra ? GL_BGRA : GL_BGR, locked.Data(),
                   picture->stride, picture->bytesPerPixel);
        return true;
    }
    std::vector<uint8_t> bgra;
    try {
        if (picture->type == ZT_PIXEL_BGRA32 || picture->type == ZT_PIXEL_BGR24) {
            const int bpp = picture->bytesPerPixel;
            // Starting from 255 leaves BGR pixels opaque, since only their three colour bytes are
            // copied over; BGRA pixels bring their own alpha.
            bgra.assign(static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height) * 4, 255);
            for (int y = 0; y < picture->height; ++y)
                for (int x = 0; x < picture->width; ++x)
                    std::memcpy(&bgra[(static_cast<size_t>(y) * picture->width + x) * 4],
                                locked.Data() + static_cast<size_t>(y) * picture->stride + static_cast<size_t>(x) * bpp,
                                static_cast<size_t>(bpp));
        } else if (picture->type == ZT_PIXEL_RGBF) {
            _ZTImage converted{};
            ZTImageReset(&converted, ZT_MEMORY_HEAP, false, 96, 96);
            const bool ok = ZTImageConvert(picture, ZT_PIXEL_BGRA32, &converted).IsSucceeded() && converted.data;
            if (ok) {
                const auto* p = static_cast<const uint8_t*>(converted.data);
                bgra.assign(p, p + static_cast<size_t>(converted.stride) * converted.height);
            }
            // The temporary image is released before the failure return, so both outcomes free it.
            ZTImageDestroy(&converted);
            if (!ok) return false;
        } else if (!ToBgra(picture, locked.Data(), bgra)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only exact white becomes transparent: (255, 255, 255) gets alpha 0, while (254, 255, 255)
    // keeps its alpha. The change is made in the copy, so the picture is untouched.
    if (whiteTransparent)
        for (size_t i = 0; i < bgra.size(); i += 4)
            if (bgra[i] == 255 && bgra[i + 1] == 255 && bgra[i + 2] == 255) bgra[i + 3] = 0;
    UploadRows(4, picture->width, picture->height, GL_BGRA, bgra.data(), picture->width * 4, 4);
    return true;
}

int ZT::internal::JTPCUploadModelTextures(_JTPCWorkingArea* area, const _JTPCImageSetting* setting)
{
    if (setting == nullptr) return 1;
    for (const ModelSlot& slot : kModelSlots) {
        const _ZTImage* picture = setting->*slot.picture;
        // An entry without a picture keeps its old texture; JTPCReleaseEmptyModelTextures is what
        // clears those.
        if (picture == nullptr) continue;
        uint32_t* name = &area->modelTextures[slot.entry];
        FreshTexture(name);
        // Keeps linear filtering at one edge from mixing in texels of the opposite edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        JTPCSetUnpackAlignment(picture);
        JTPCTexImageFromPicture(picture);
    }
    return 1;
}

int ZT::internal::JTPCUploadForegroundTexture(_JTPCGlobalArea* global, const _ZTImage* picture)
{
    if (picture == nullptr) return 1;
    FreshTexture(&global->foregroundTexture);
    // Takes effect through the border wrap mode that JTPCDrawBaseLayerGL sets when it draws this
    // texture.
    const float border[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    JTPCSetUnpackAlignment(picture);
    JTPCTexImageFromPicture(picture);
    return 1;
}

int ZT::internal::JTPCUploadBackgroundTexture(_JTPCGlobalArea* global, const _ZTImage* picture)
{
    // Deleted before the picture is checked, so a null or empty picture leaves 0 and the base
    // layer falls back to the plain colour.
    DeleteTexture(&global->backgroundTexture);
    if (picture == nullptr || !ZTImageHasPixels(picture)) return 1;
    FreshTexture(&global->backgroundTexture);
    JTPCSetUnpackAlignment(picture);
    const bool bgra = picture->type == ZT_PIXEL_BGRA32 && picture->bytesPerPixel == 4;
    const bool bgr = picture->type == ZT_PIXEL_BGR24 && picture->bytesPerPixel == 3;
    if (bgra || bgr) JTPCTexImageFromPicture(picture);
    return 1;
}

int ZT::internal::JTPCReleaseGlobalTextures(_JTPCGlobalArea* global)
{
    if (global == nullptr) return 1;
    DeleteTexture(&global->foregroundTexture);
    DeleteTexture(&global->backgroundTexture);
    return 1;
}

int ZT::internal::JTPCReleaseAreaTextures(_JTPCWorkingArea* area)
{
    // The global textures are shared by the characters, so only the one that draws the base layer
    // frees them; releasing another leaves them in place.
    if (area->glDrawing == 1) JTPCReleaseGlobalTextures(area->globalArea);
    // Covers entry 3 too, which the upload table never fills.
    for (int entry : {2, 1, 0, 3, 4, 5, 6, 7}) DeleteTexture(&area->modelTextures[entry]);
    return 1;
}

int ZT::internal::JTPCReleaseEmptyModelTextures(_JTPCWorkingArea* area, const _JTPCImageSetting* setting)
{
    // Walks the upload table, so entry 3 is left alone.
    for (const ModelSlot& slot : kModelSlots)
        if (setting == nullptr || setting->*slot.picture == nullptr) DeleteTexture(&area->modelTextures[slot.entry]);
    return 1;
}

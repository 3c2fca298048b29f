/*
 * Each layer of a comic slot passes through one shared quad: it is prepared, turned with the head,
 * rolled in picture pixels if asked, and drawn before the next layer is prepared. The steps hand
 * results on through the area (the quad's points, the slot's opacity, one texture entry), so their
 * order matters. A draw that is skipped counts as success, while a failed step ends the slot. Two
 * separate helpers write raw bytes to disk.
 */
#include "gl/JTPCComicDraw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "ZTFixed.h"
#include "ZTImage.h"
#include "fit/JTPCDerived.h"
#include "gl/JTPCGLDraw.h"
#include "gl/JTPCGLFrame.h"
#include "gl/JTPCGLTextures.h"
#include "morph/JTPCHeadRotation.h"

using namespace ZT::internal;

namespace {

constexpr int kMinDrawnSide = 20;

}  // namespace

int ZT::internal::JTPCDrawComicQuadGL(const _JTPCImageSetting* /*setting*/, const _ZTImage* stamp,
                                      _JTPCWorkingArea* area, const _ZTImage* mainImage, int slot, bool followHead)
{
    if (mainImage == nullptr || mainImage->width <= kMinDrawnSide || mainImage->height <= kMinDrawnSide) return 1;
    if (stamp == nullptr || slot < 0 || slot >= kJTPCComicSlotCount) return 1;
    const _JTPCMeshPart& quad = area->quadPart;
    if (quad.points == nullptr || quad.coords == nullptr || quad.triangles == nullptr
        || quad.pointCount > kJTPCFaceVertexCount)
        return 1;
    // Both factors are 16.16, so a comicLevel of 255 gives 1.0. With comicLevel 128 and opacity
    // 200, 0.502 x 200 is about 100.4 and the shift drops the fraction, leaving alpha 100.
    const ZTFixed level = ZTFixDiv(static_cast<ZTFixed>(area->comicLevel) << 16, 255 << 16);
    const int alpha = ZTFixMul(level, static_cast<ZTFixed>(area->comicSlots[slot].opacity) << 16) >> 16;

    JTPCSetUnpackAlignment(stamp);
    JTPCSetProjectionGL(area->globalArea, mainImage, nullptr);
    glDisable(GL_DEPTH_TEST);
    // A reference, so the fresh name lands in the area's table. The old texture is deleted first,
    // since overwriting its name would leave it allocated with nothing to delete it by.
    uint32_t& name = area->modelTextures[3];
    if (name != 0 && glIsTexture(name)) {
        const GLuint n = name;
        glDeleteTextures(1, &n);
    }
    GLuint fresh = 0;
    glGenTextures(1, &fresh);
    name = fresh;
    glBindTexture(GL_TEXTURE_2D, fresh);
    JTPCTexImageFromPicture(stamp, stamp->type == ZT_PIXEL_RGB565);
    glEnable(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_BLEND);
    // Clamped before the cast to a byte: 256 would wrap to 0 and hide the stamp.
    glColor4ub(255, 255, 255, static_cast<GLubyte>(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    float* scratch = area->arrayTable.refBlock->drawScratch;
    JTPCPartToScratch(quad.points, quad.coords, quad.pointCount, false, scratch);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // OpenGL reads these arrays at glDrawElements, so scratch must stay unchanged until then. The
    // coordinates follow the points: for 4 points they start at float 12.
    glVertexPointer(3, GL_FLOAT, 0, scratch);
    glTexCoordPointer(2, GL_FLOAT, 0, scratch + 3 * quad.pointCount);
    glPushMatrix();
    JTPCApplyHeadTransformGL(area, mainImage, (area->flags & JTPC_AREA_HEAD_TRANSFORM_TRACK) != 0 && followHead);
    glDrawElements(GL_TRIANGLES, 3 * quad.triangleCount, GL_UNSIGNED_SHORT, quad.triangles);
    glDisable(GL_BLEND);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glPopMatrix();
    area->rasterReady = 1;
    return 1;
}

int ZT::internal::JTPCDrawEffectSlotGL(_JTPCWorkingArea* area, const _JTPCImageSetting* setting,
                                       const _tmpJTPCStampCollect* stamps,
                                       const _JTPCComicEffectTrackDataCollection* collection,
                                       const _ZTImage* /*target*/, uint16_t slotIndex)
{
    if (area == nullptr || slotIndex >= kJTPCComicSlotCount) return 0;
    _JTPCComicEffectSlot& slot = area->comicSlots[slotIndex];
    const _ZTImage* stamp = stamps ? stamps->image[slotIndex] : nullptr;
    const _ZTImage* main = setting ? setting->mainImage : nullptr;
    for (int j = 0; j < kJTPCComicLayerCount && slot.effect != -1; ++j) {
        bool shown = false;
        if (JTPCPrepareEffectLayer(area, collection, slot.effect, j, &slot, &shown) != 1) return 0;
        if (!shown) continue;
        const _JTPCComicLayerState& layer = slot.layers[j];
        // Rotations about different axes do not commute, so the order of the three calls matters.
        // They also come before the roll, which turns the points as the head has left them.
        if (layer.followHead == 1) {
            if (JTPCRotateQuadPart(area, 1, area->headAxis0) != 1) return 0;
            if (JTPCRotateQuadPart(area, 2, area->headAxis1) != 1) return 0;
            if (JTPCRotateQuadPart(area, 3, area->headAxis2) != 1) return 0;
        }
        const ZTFixed fw = static_cast<ZTFixed>(area->faceWidth) << 16;
        const ZTFixed fh = static_cast<ZTFixed>(area->faceHeight) << 16;
        // A zero size would become a divisor below; the points then stay as they are.
        if (fw != 0 && fh != 0 && area->meshWidth != 0 && area->meshHeight != 0) {
            for (int k = 0; k < 4; ++k) {
                // The roll is done in pixels, where both axes share one scale even if the picture
                // is not square. With faceWidth 400, meshWidth 512 and meshHalfWidth 256, p.x 128
                // gives 384 / 512 = 0.75, so X is 300; the way back gives 0.75 x 512 - 256 = 128.
                _JTPCPoint3& p = slot.quadPoints[k];
                // The fraction first: faceWidth x 512.0 overflows 16.16.
                ZTFixed X = ZTFixMul(fw, ZTFixDiv(p.x + area->meshHalfWidth, area->meshWidth));
                // One minus the fraction turns mesh y, which grows upwards, into pixel y, which
                // grows downwards.
                ZTFixed Y = ZTFixMul(fh, 0x10000 - ZTFixDiv(p.y + area->meshHalfHeight, area->meshHeight));
                if (layer.followRoll == 1) JTPCRollPoint(X, Y, area->rollCentreX, area->rollCentreY, -area->rollAngle);
                p.x = ZTFixMul(ZTFixDiv(X, fw), area->meshWidth) - area->meshHalfWidth;
                p.y = area->meshHalfHeight - ZTFixMul(ZTFixDiv(Y, fh), area->meshHeight);
            }
        }
        const bool followBoth = layer.followRoll == 1 && layer.followHead == 1;
        if (JTPCDrawComicQuadGL(setting, stamp, area, main, slotIndex, followBoth) != 1) return 0;
    }
    return 1;
}

int ZT::internal::JTPCDumpImageRaw(const void* /*unused*/, const _ZTImage* image, const char* path)
{
    if (image == nullptr || path == nullptr || !ZTImageHasPixels(image)) return 0;
    _ZTImage* img = const_cast<_ZTImage*>(image);
    void* mapped = ZTImageLock(img);
    const auto* data = static_cast<const uint8_t*>(img->data ? img->data : mapped);
    int ok = 0;
    if (data != nullptr) {
        if (std::FILE* f = std::fopen(path, "wb")) {
            // Stride padding is left out: 3 pixels of 3 bytes at stride 12 give 9 bytes a row.
            const size_t row = static_cast<size_t>(img->width) * static_cast<size_t>(img->bytesPerPixel);
            ok = 1;
            for (int y = 0; y < img->height && ok; ++y)
                if (std::fwrite(data + static_cast<size_t>(y) * img->stride, 1, row, f) != row) ok = 0;
            // fclose writes what is still buffered, so a full disk may show only here.
            if (std::fclose(f) != 0) ok = 0;
        }
    }
    ZTImageUnlock(img);
    return ok;
}

int ZT::internal::JTPCDumpBytesRaw(const void* /*unused*/, int a, int b, int c, const void* bytes, const char* path)
{
    if (bytes == nullptr || path == nullptr || a < 0 || b < 0 || c < 0) return 0;
    // Negative sizes are refused first, as they would become huge in size_t. A size of zero makes
    // an empty file and returns 1.
    const size_t count = static_cast<size_t>(a) * static_cast<size_t>(b) * static_cast<size_t>(c);
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return 0;
    int ok = std::fwrite(bytes, 1, count, f) == count ? 1 : 0;
    if (std::fclose(f) != 0) ok = 0;
    return ok;
}

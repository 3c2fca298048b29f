// CJTPlayerObject: the host's pictures, their OpenGL textures and the
// backdrop rendered into a caller's image.
#include <cstring>

#include "JTPlayerContent.h"
#include "JTPlayerObject.h"
#include "ZTImageResize.h"
#include "anim/JTPCCamera.h"
#include "gl/JTPCGLFrame.h"
#include "gl/JTPCGLTextures.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCStatus.h"

using namespace ZT::internal;

namespace {

// Keeps the host's picture pointers for the player and each character, turns them into OpenGL
// textures and renders the backdrop into a caller's image. The setters store pointers without
// taking ownership; the upload methods later read them back from the image settings, so pictures
// are set first and uploaded after. `JTPC_GLOBAL_GL_READBACK` in the global area's flags decides
// between the OpenGL work and doing nothing, or the software backdrop. `m_nTextureSize` limits the
// uploads and also the tiles of `GetBackgroundImage`.
constexpr uint32_t kFail = 0x80000000u;
constexpr uint32_t kNoMainImage = 0x80000020u;
constexpr uint32_t kNoControlPoints = 0x80000021u;
// Equal to the `m_nTextureSize` the constructor sets, so a host can only keep or lower the
// default.
constexpr int kLargestTextureSize = 4096;

// The 64-bit index keeps a host's unsigned value intact: 0xFFFFFFFF arrives as 4294967295 and
// fails the size test, where a 32-bit int would turn it into -1.
CJTPlayerDataMember* MemberAt(const std::vector<CJTPlayerDataMember*>& characters, int64_t index)
{
    if (index < 0 || index >= static_cast<int64_t>(characters.size())) return nullptr;
    return characters[static_cast<size_t>(index)];
}

// A null global area counts as having no flag set, so callers may ask before `Initialize` or after
// `Finalize`.
bool HasFlag(const _JTPCGlobalArea* global, uint32_t flag) { return global != nullptr && (global->flags & flag) != 0; }

// The scene position under a pixel of `target`, as the frame driver takes
// it for its tiles.
void ScenePositionAt(_JTPCGlobalArea* global, _ZTImage* target, int x, int y, double* X, double* Y)
{
    // Without the read-back flag X and Y are not written, so callers initialise them. The depth is
    // needed by the call but dropped.
    double Z = 0.0;
    if (HasFlag(global, JTPC_GLOBAL_GL_READBACK)) JTPCUnProjectGL(x, y, X, Y, &Z, global, target, target);
    global->status = JTPC_STATUS_BACKGROUND_OK;
}

}  // namespace

uint32_t CJTPlayerObject::SetMainImage(_ZTImage* mainImage, _ZTImage* secondImage)
{
    // Tested before the settings are cleared, so a refused call leaves the previous pictures in
    // place.
    if (mainImage == nullptr) return kNoMainImage;
    m_ImageSetting = {};
    m_ImageSetting.mainImage = mainImage;
    // A second image without pixels is stored as null, the same as none given.
    m_ImageSetting.secondImage = secondImage != nullptr && ZTImageHasPixels(secondImage) ? secondImage : nullptr;
    return 0;
}

uint32_t CJTPlayerObject::SetModel(unsigned int index, _ZTImage* m1, _ZTImage* m2, _ZTImage* m3, _ZTImage* m4,
                                   _ZTImage* m5, _ZTImage* m6, _ZTImage* m7, _JTPCControlPoint* controlPoint)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr) return kFail;
    // Both checks come before the first write, so a failing call leaves the character's pictures
    // and control points as they were.
    if (controlPoint == nullptr) return kNoControlPoints;
    _ZTImage* const models[kJTPModelImageCount] = {m1, m2, m3, m4, m5, m6, m7};
    member->m_ImageSetting.mainImage = nullptr;
    member->m_ImageSetting.secondImage = nullptr;
    // `kJTPModelSlotOf` maps argument order to slot order. A null picture is stored too and
    // replaces what the slot held.
    for (int k = 0; k < kJTPModelImageCount; ++k) JTPImageSlot(member->m_ImageSetting, kJTPModelSlotOf[k]) = models[k];
    member->m_pControlPoint = controlPoint;
    return 0;
}

uint32_t CJTPlayerObject::SetFaceImg(unsigned int index, int imageType, _ZTImage* image)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr) return kFail;
    // A bad index is the only failure reported to the host.
    JTPSetModelImage(member->m_pWorkingArea, &member->m_ImageSetting, imageType, image,
                     HasFlag(m_pGlobalArea, JTPC_GLOBAL_ANY_TEXTURE_SIZE), m_nTextureSize);
    return 0;
}

int CJTPlayerObject::isSupportNPOTTexture() { return HasFlag(m_pGlobalArea, JTPC_GLOBAL_ANY_TEXTURE_SIZE) ? 1 : 0; }

uint32_t CJTPlayerObject::SetOGLTextureSize(int size)
{
    if (size < 1 || size > kLargestTextureSize) return kFail;
    // Only stored: textures already uploaded keep their size until the next upload.
    m_nTextureSize = size;
    return 0;
}

void CJTPlayerObject::StretchImage2Power(_ZTImage* image)
{
    if (!JTPHasUploadablePixels(image)) return;
    const JTPTextureSize size = JTPTextureCopySize(image->width, image->height,
                                                   HasFlag(m_pGlobalArea, JTPC_GLOBAL_ANY_TEXTURE_SIZE),
                                                   m_nTextureSize);
    // Works in place, so the caller's own picture changes size; one that needs no resize is left
    // alone.
    if (size.resize) ZTImageResize(image, size.width, size.height);
}

uint32_t CJTPlayerObject::SetOGLModelTexture()
{
    if (!HasFlag(m_pGlobalArea, JTPC_GLOBAL_GL_READBACK)) return 0;
    SetOGLForegroundTex();
    SetOGLBackgroundTex();
    const bool anySize = HasFlag(m_pGlobalArea, JTPC_GLOBAL_ANY_TEXTURE_SIZE);
    for (CJTPlayerDataMember* member : m_Characters) {
        // The first character that fails ends the loop; those before it keep their new textures.
        if (JTPUploadModelImages(member->m_pWorkingArea, member->m_ImageSetting, anySize, m_nTextureSize) != 0)
            return kFail;
    }
    return 0;
}

uint32_t CJTPlayerObject::SetOGLForegroundTex()
{
    if (!HasFlag(m_pGlobalArea, JTPC_GLOBAL_GL_READBACK) || m_ImageSetting.mainImage == nullptr) return 0;
    return JTPUploadForegroundImage(m_pGlobalArea, m_ImageSetting.mainImage, m_nTextureSize);
}

uint32_t CJTPlayerObject::SetOGLBackgroundTex()
{
    if (!HasFlag(m_pGlobalArea, JTPC_GLOBAL_GL_READBACK)) return 0;
    // Unlike the main image, a null second image is handed on to the upload.
    return JTPUploadBackgroundImage(m_pGlobalArea, m_ImageSetting.secondImage, m_nTextureSize);
}

uint32_t CJTPlayerObject::ReleaseOpenGLTexture()
{
    for (CJTPlayerDataMember* member : m_Characters) {
        _JTPCWorkingArea* area = member->m_pWorkingArea;
        if (area == nullptr) continue;
        // The outcome is kept per character in its area's status, since the method itself returns
        // 0 in every case. The characters stay usable, unlike in `ReleaseCharacter`.
        area->status = JTPCReleaseAreaTextures(area) == 1 ? JTPC_STATUS_INIT_OK : JTPC_STATUS_INIT_SETUP_FAILED;
    }
    return 0;
}

uint32_t CJTPlayerObject::GetBackgroundImage(_ZTImage* source, _ZTImage* target)
{
    if (m_Characters.empty() || target == nullptr || m_pGlobalArea == nullptr) return kFail;
    _JTPCGlobalArea* global = m_pGlobalArea;
    const intptr_t bit8 = (global->flags & 0x8u) != 0 ? 1 : 0;
    // State 8 is off while the backdrop is drawn and put back at the end. Past this point failures
    // go through `ok` rather than a return, or the state, view and second image would stay
    // changed.
    CJTPlayerCoreAPI::JTPCSetState(global, 8, 0);
    _ZTImage* const savedSecond = m_ImageSetting.secondImage;
    const int32_t savedViewWidth = global->viewWidth;
    const int32_t savedViewHeight = global->viewHeight;
    bool ok = false;
    const bool glPath = HasFlag(global, JTPC_GLOBAL_GL_READBACK);

    if (glPath) {
        // `SetOGLBackgroundTex` takes its picture from this slot, so the source is swapped in for
        // the upload.
        m_ImageSetting.secondImage = source;
        SetOGLBackgroundTex();
        JTPTileGrid grid{};
        // A view with a side of 0 would never end the tiles: refused.
        ok = ZTImageHasPixels(target) &&
             JTPTileGridFor(target->width, target->height, global->viewWidth, global->viewHeight, m_nTextureSize,
                            &grid);
        // The grid was cut from the host's view size, so the view may take the target's size only
        // now.
        if (ok) {
            global->viewX = 0;
            global->viewY = 0;
            global->viewWidth = target->width;
            global->viewHeight = target->height;
            JTPCInitCamera(global);
            double X0 = 0.0, Y0 = 0.0;
            ScenePositionAt(global, target, 0, 0, &X0, &Y0);
            // The last character is the one `SetNumOfChar` marks as the base layer.
            _JTPCWorkingArea* base = m_Characters.back()->m_pWorkingArea;
            for (int j = 0; ok && j < grid.rows; ++j) {
                for (int i = 0; ok && i < grid.columns; ++i) {
                    const int x = i * grid.tileWidth;
                    const int y = j * grid.tileHeight;
                    // Cuts the last column and row to the target: with 512-pixel tiles and a width
                    // of 1000, column 1 starts at x = 512 and is 488 wide.
                    const int w = grid.tileWidth < target->width - x ? grid.tileWidth : target->width - x;
                    const int h = grid.tileHeight < target->height - y ? grid.tileHeight : target->height - y;
                    // `cameraB` still holds the previous tile's offset; resetting it measures each
                    // tile's position under the same camera.
                    global->cameraB.x = global->cameraB.y = global->cameraB.z = 0.0;
                    global->cameraB.zoom = 1.0f;
                    global->cameraB.angle = 0.0;
                    double X = 0.0, Y = 0.0;
                    ScenePositionAt(global, target, x, y, &X, &Y);
                    // The camera moves by the tile's distance from pixel (0, 0), with y reversed,
                    // so the first tile gets no offset.
                    m_PreviewCamera.x = X - X0;
                    m_PreviewCamera.y = Y0 - Y;
                    m_PreviewCamera.z = 0.0;
                    m_PreviewCamera.zoom = 1.0f;
                    m_PreviewCamera.angle = 0.0;
                    global->cameraB.x = m_PreviewCamera.x;
                    global->cameraB.y = m_PreviewCamera.y;
                    global->cameraB.z = m_PreviewCamera.z;
                    global->cameraB.zoom = 1.0f * m_PreviewCamera.zoom;
                    global->cameraB.angle = m_PreviewCamera.angle;

                    _ZTImage tile{};
                    // Leaving here skips `ZTImageDestroy`, as no tile was made; `ok` then ends the
                    // outer loop as well.
                    if (ZTImageCreate(&tile, w, h, static_cast<ZTPixelType>(target->type)).Code() != 0) {
                        ok = false;
                        break;
                    }
                    // With a null source nothing is drawn or read, and the tile is copied as
                    // created.
                    if (source != nullptr) {
                        if (base == nullptr || JTPCCheckWorkingArea(base) != JTPC_VALID) {
                            if (base != nullptr) base->status = JTPC_STATUS_BACKGROUND_BAD_SIGNATURE;
                            ok = false;
                        } else {
                            JTPCDrawBaseLayerGL(base, source, target);
                            // A target the read-back cannot fill (not BGR or
                            // BGRA) fails rather than coming back blank.
                            ok = JTPCReadPixels(global, &tile, 0, 0, w, h) == 1;
                        }
                    }
                    global->status = JTPC_STATUS_BACKGROUND_OK;
                    // Tiles are placed in bottom-up row order; one mirror of the whole target
                    // after the loops turns them upright.
                    if (ok) ZTImageBlit(target, x, y, &tile, 0, 0, w, h);
                    ZTImageDestroy(&tile);
                }
            }
        }
        // Restored on every exit: a view left at the target's size would
        // misplace every later frame.
        global->viewWidth = savedViewWidth;
        global->viewHeight = savedViewHeight;
        m_ImageSetting.secondImage = savedSecond;
    } else {
        // The software backdrop draws for any character.
        ok = CJTPlayerCoreAPI::JTPCGetBackgroundImage(m_Characters.front()->m_pWorkingArea, source, target) == 0;
    }

    // The OpenGL rows come back bottom up; the software backdrop is drawn
    // top down already, and a flip would turn it upside down.
    if (ok && glPath) ZTImageMirror(target, true);
    CJTPlayerCoreAPI::JTPCSetState(global, 8, bit8);
    return ok ? 0 : kFail;
}

uint32_t CJTPlayerObject::UpdateTongueImage(unsigned int index)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr) return kFail;
    // Needs the player's main image and the character's control points, so `SetMainImage` and
    // `SetModel` come first. The cut picture lives in the character's own pixel buffer, which the
    // next call reuses.
    return JTPCutMouthImage(member->m_pWorkingArea, m_ImageSetting.mainImage, member->m_pControlPoint,
                            &member->m_MouthImage, member->m_MouthPixels, &member->m_ImageSetting)
               ? 0
               : kFail;
}

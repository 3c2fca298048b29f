#include "anim/JTPCCamera.h"

#include <cstddef>
#include <cstdint>

#include "model/JTPCCoreAPI.h"
#include "ZTImage.h"
#include "anim/JTPCTrackSearch.h"

using namespace ZT::internal;

namespace {

constexpr uint32_t kMaxTime = 1800000;  // 30 minutes
constexpr int16_t kNullArea = -11;
constexpr int16_t kNoImage = -3;
constexpr int16_t kBadValue = -7;
constexpr int16_t kTimeRange = -26;

void SetCamera(_tmpJTPCCameraDataf* out, double x, double y, double z, float zoom, double angle) noexcept
{
    out->x = x;
    out->y = y;
    out->z = z;
    out->zoom = zoom;
    out->angle = angle;
}

void CopyCamera(_tmpJTPCCameraDataf* out, const _tmpJTPCCameraDataf& from) noexcept
{
    SetCamera(out, from.x, from.y, from.z, from.zoom, from.angle);
}

void ResetCamera(_tmpJTPCCameraDataf* camera) noexcept { SetCamera(camera, 0.0, 0.0, 0.0, 1.0f, 0.0); }

}  // namespace

void JTPCInitCamera(_JTPCGlobalArea* global) noexcept
{
    if (global == nullptr) return;
    ResetCamera(&global->cameraA);
    ResetCamera(&global->cameraB);
}

_JTPCGlobalArea* JTPCCalcPreviewCamera(_JTPCGlobalArea* global, const _tmpJTPCCameraDataf* preview) noexcept
{
    if (global == nullptr) return nullptr;
    _tmpJTPCCameraDataf& b = global->cameraB;
    ResetCamera(&b);
    if (preview == nullptr) return global;
    b.time = preview->time;
    b.padding4 = preview->padding4;
    b.x = 0.0 + preview->x;
    b.y = 0.0 + preview->y;
    b.z = 0.0 + preview->z;
    b.zoom = 1.0f * preview->zoom;
    b.angle = preview->angle;
    return global;
}

void ZT::internal::JTPCCameraAtTime(const _JTPCGlobalCameraTrack* track, uint32_t time,
                                    _tmpJTPCCameraDataf* out) noexcept
{
    const _tmpJTPCCameraDataf* keys = track ? track->keys : nullptr;
    const std::size_t count = keys ? track->keyCount : 0;
    const JTPCBracket b = JTPCFindKeys(keys, count, time, JTPCBeforeFirst::Before);
    if (b.previous < 0 && b.next < 0) {
        SetCamera(out, 0.0, 0.0, 0.0, 1.0f, 0.0);
        return;
    }
    if (b.previous < 0 || b.next < 0) {
        CopyCamera(out, keys[b.previous < 0 ? b.next : b.previous]);
        return;
    }
    const _tmpJTPCCameraDataf& p = keys[b.previous];
    const _tmpJTPCCameraDataf& n = keys[b.next];
    if (p.time == n.time) {
        CopyCamera(out, p);
        return;
    }
    const uint32_t elapsed = time - p.time;
    const uint32_t span = n.time - p.time;
    const double f = static_cast<double>(elapsed) / static_cast<double>(span);
    const double d = static_cast<float>(elapsed);
    const double e = static_cast<float>(span);
    const double pZoom = p.zoom;
    const double nZoom = n.zoom;
    SetCamera(out, p.x + (n.x - p.x) * f, p.y + (n.y - p.y) * f, p.z + (n.z - p.z) * f,
              static_cast<float>(pZoom + (nZoom - pZoom) * d / e), p.angle + (n.angle - p.angle) * f);
}

int16_t CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(_JTPCGlobalArea* global, const _JTPCGlobalCameraTrack* track,
                                                     uint32_t duration, uint32_t time, _tmpJTPCCameraDataf* out)
{
    if (global == nullptr) return kNullArea;
    if (duration > kMaxTime || time > kMaxTime) return kTimeRange;
    if (out == nullptr) return kBadValue;
    JTPCCameraAtTime(track, time, out);
    return 0;
}

int16_t CJTPlayerCoreAPI::JTPCUpdateGlobalCamera(_JTPCGlobalArea* global, const _JTPCGlobalCameraTrack* track,
                                                 uint32_t duration, uint32_t time, const _JTPCWUMorphData* live,
                                                 const _ZTImage* target)
{
    if (global == nullptr) return kNullArea;
    if (duration > kMaxTime || time > kMaxTime) return kTimeRange;
    // Without the target's size the camera cannot be scaled: the frame
    // keeps the camera the player reset.
    if (target == nullptr || target->width <= 0 || target->height <= 0) return kNoImage;

    _tmpJTPCCameraDataf camera = global->cameraA;
    JTPCCameraAtTime(track, time, &camera);
    if (live != nullptr && live->characterIndex == kJTPCLiveDrivesCamera) CopyCamera(&camera, live->camera);

    const auto W = static_cast<float>(target->width);
    const auto H = static_cast<float>(target->height);
    const double Z = global->cameraB.zoom;
    if (H >= W) {
        const double r = static_cast<float>(static_cast<float>(global->viewHeight) / H);
        const double aspect = H / W;
        camera.x = r * Z * camera.x;
        camera.y = aspect * r * Z * camera.y;
    } else {
        const double r = static_cast<float>(static_cast<float>(global->viewWidth) / W);
        const double aspect = W / H;
        camera.x = aspect * r * Z * camera.x;
        camera.y = r * Z * camera.y;
    }
    CopyCamera(&global->cameraA, camera);
    return 0;
}

void JTPCCalcGlobalCameraOffset(const _JTPCGlobalArea* global, double* x, double* y, const _ZTImage* image) noexcept
{
    if (global == nullptr || x == nullptr || y == nullptr || image == nullptr) return;
    if (image->width <= 0 || image->height <= 0 || global->viewWidth <= 0 || global->viewHeight <= 0) return;
    const auto W = static_cast<float>(image->width);
    const auto H = static_cast<float>(image->height);
    if (H >= W) {
        const double s = static_cast<float>(H / static_cast<float>(global->viewHeight));
        const double aspect = H / W;
        *x = s * *x;
        *y = aspect * s * *y;
    } else {
        const double s = static_cast<float>(W / static_cast<float>(global->viewWidth));
        const double aspect = W / H;
        *x = aspect * s * *x;
        *y = s * *y;
    }
}

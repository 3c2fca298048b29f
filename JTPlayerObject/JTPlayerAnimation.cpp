// CJTPlayerObject: what the frame driver evaluates for each character (its
// clip timeline and contents, idle animation, mesh style, side rotation,
// live data), the cameras and viewport, and calibration. Almost everything
// only keeps the host's pointers.
#include <new>
#include <stdexcept>

#include "JTPlayerContent.h"
#include "JTPlayerObject.h"
#include "anim/JTPCCamera.h"
#include "model/JTPCControlPointCalls.h"
#include "model/JTPCCoreAPI.h"

using namespace ZT::internal;

namespace {

// The single failure value of the calls below; success is 0.
constexpr uint32_t kFail = 0x80000000u;

// The 64-bit index takes both signed and unsigned callers without wrapping: -1 stays negative and
// 0xFFFFFFFF stays 4,294,967,295, and both give null. Callers treat that null as the failure case.
CJTPlayerDataMember* MemberAt(const std::vector<CJTPlayerDataMember*>& characters, int64_t index)
{
    if (index < 0 || index >= static_cast<int64_t>(characters.size())) return nullptr;
    return characters[static_cast<size_t>(index)];
}

}  // namespace

uint32_t CJTPlayerObject::SetJTSClipInfo(unsigned int index, unsigned int, _tmpJTPTrackJTSClipData* clip)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    // A null clip would be read at every frame.
    if (member == nullptr || clip == nullptr) return kFail;
    // One after the clip current at its start (0 on an empty timeline): ids
    // equal positions while clips come in start order. The position stays
    // within the timeline whatever the ids.
    const int current = GetCurrentJTSClipID(member, clip->start);
    // On an empty timeline the current id 0 becomes position 1, which the next line brings back to
    // 0, so the first clip gets id 0. A negative id puts the clip in front of all others.
    size_t position = current < 0 ? 0 : static_cast<size_t>(current) + 1;
    if (position > member->m_ClipIndex.size()) position = member->m_ClipIndex.size();
    try {
        // The entry refers to the host's clip, which therefore has to outlive its place on the
        // timeline.
        member->m_ClipIndex.insert(member->m_ClipIndex.begin() + static_cast<std::ptrdiff_t>(position),
                                   {clip, static_cast<int>(position)});
    } catch (const std::bad_alloc&) {
        return kFail;
    }
    return 0;
}

uint32_t CJTPlayerObject::ClearJTSClipInfo(unsigned int index)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr) return kFail;
    // Empties the timeline only; the contents in m_ClipContents, which are indexed by clip id,
    // stay.
    member->m_ClipIndex.clear();
    return 0;
}

uint32_t CJTPlayerObject::CreateJTSClipData(unsigned int index, unsigned int count)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr) return kFail;
    try {
        // Growing keeps the contents already set and adds empty ones; shrinking drops those at the
        // end. SetAnimation and SetContent refuse an id beyond this size, so the contents have to
        // be created before they are filled.
        member->m_ClipContents.resize(count, _tmpJTPClipContent{});
    } catch (const std::bad_alloc&) {
        return kFail;
    } catch (const std::length_error&) {
        return kFail;
    }
    return 0;
}

uint32_t CJTPlayerObject::SetAnimation(unsigned int index, unsigned int clipId, _JTPCAnimationData* animation)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr || clipId >= member->m_ClipContents.size()) return kFail;
    // Null is accepted and takes the animation away from the clip, leaving its other contents
    // alone.
    member->m_ClipContents[clipId].animation = animation;
    return 0;
}

uint32_t CJTPlayerObject::SetContent(unsigned int index, unsigned int clipId, _ZTImage* stampImagesA,
                                     _JTPCComicEffectTrackDataCollection* comicEffectsA,
                                     _JTPCExpressionTemplateCollection* expressionsA, _ZTImage* stampImagesB,
                                     _JTPCComicEffectTrackDataCollection* comicEffectsB,
                                     _JTPCExpressionTemplateCollection* expressionsB)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr || clipId >= member->m_ClipContents.size()) return kFail;
    _tmpJTPClipContent& content = member->m_ClipContents[clipId];
    content.stampImagesA = stampImagesA;
    content.comicEffectsA = comicEffectsA;
    content.expressionsA = expressionsA;
    // Stored as given, null included; the fallback to set A below covers images and effects but
    // not expressions.
    content.expressionsB = expressionsB;
    // Without effects of its own, set B is set A.
    content.stampImagesB = comicEffectsB != nullptr ? stampImagesB : stampImagesA;
    // The effects decide for the images as well: with stampImagesB given but comicEffectsB null,
    // both come from set A, so effects are never paired with the images of the other set.
    content.comicEffectsB = comicEffectsB != nullptr ? comicEffectsB : comicEffectsA;
    return 0;
}

uint32_t CJTPlayerObject::SetLifeAnimation(unsigned int index, _JTPCAnimationData* animation,
                                           _JTPCExpressionTemplateCollection* expressions, uint32_t periodMs)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr) return kFail;
    member->m_pLifeAnimation = animation;
    member->m_pLifeExpressions = expressions;
    // CreateLifeAnimationWave sizes the silent wave by the longest of these periods, so a changed
    // period takes effect there only when the wave is created again.
    member->m_nLifePeriod = periodMs;
    return 0;
}

uint32_t CJTPlayerObject::SetMeshStyle(int index, _JTPCMeshStyle* style, int strength)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr || member->m_pWorkingArea == nullptr) return kFail;
    _JTPCWorkingArea* area = member->m_pWorkingArea;
    if (style != nullptr) {
        // A refused style (a list too long, an index beyond the mesh) leaves
        // the area as it was, strength included.
        if (JTPCApplyMeshStyle(area, style) != 0) return kFail;
    } else {
        // A null style is the way back to the default mesh.
        CJTPlayerCoreAPI::SetDefaultMeshStyle(area);
    }
    // Both branches arrive here, so the strength applies to the default style as well as to a
    // given one.
    area->meshDepthScale = JTPCMeshDepthScale(strength);
    return 0;
}

uint32_t CJTPlayerObject::SetSideFaceRot(int index, int32_t rotationA, int32_t rotationB)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    // The rotation lives in the character's working area and has nowhere to go until that exists.
    if (member == nullptr || member->m_pWorkingArea == nullptr) return kFail;
    member->m_pWorkingArea->sideRotationX = rotationA;
    member->m_pWorkingArea->sideRotationY = rotationB;
    return 0;
}

uint32_t CJTPlayerObject::SetWULiveMorphData(_JTPCWUMorphData* liveMorph)
{
    // One pointer serves the whole player; there is no character index here.
    m_pLiveMorphData = liveMorph;
    return 0;
}

uint32_t CJTPlayerObject::SetGlobalCameraTrack(_JTPCGlobalCameraTrack* track)
{
    m_pGlobalCameraTrack = track;
    return 0;
}

uint32_t CJTPlayerObject::GetGlobalCameraOffset(double& x, double& y)
{
    JTPCCalcGlobalCameraOffset(m_pGlobalArea, &x, &y, m_pTargetImage);
    return 0;
}

uint32_t CJTPlayerObject::SetPreviewCamera(double x, double y, double z, float zoom)
{
    float factor = 1.0f;
    // A zoom of 0 (or not finite) would store an infinite factor.
    if (!JTPPreviewZoomFactor(zoom, &factor)) return kFail;
    // Nothing below can fail, so a refused zoom leaves the previous camera complete.
    m_PreviewCamera.flag = 0;
    m_PreviewCamera.x = x;
    m_PreviewCamera.y = y;
    m_PreviewCamera.z = z;
    m_PreviewCamera.zoom = factor;
    // Without a global area the values are still kept in m_PreviewCamera.
    if (m_pGlobalArea != nullptr) {
        _tmpJTPCCameraDataf& camera = m_pGlobalArea->cameraB;
        camera.x = 0.0 + m_PreviewCamera.x;
        camera.y = 0.0 + m_PreviewCamera.y;
        camera.z = 0.0 + m_PreviewCamera.z;
        camera.zoom = 1.0f * m_PreviewCamera.zoom;
        // The angle is not a parameter of this call: what m_PreviewCamera already holds is passed
        // on.
        camera.angle = m_PreviewCamera.angle;
    }
    return 0;
}

uint32_t CJTPlayerObject::SetOpenGLViewport(CRect rect, int flag)
{
    // The rectangle is not remembered in this case although the call reports success; the viewport
    // has to be set once the global area exists.
    if (m_pGlobalArea == nullptr) return 0;
    // Right and bottom are the view's width and height.
    m_pGlobalArea->viewX = rect.left;
    m_pGlobalArea->viewY = rect.top;
    m_pGlobalArea->viewWidth = rect.right;
    m_pGlobalArea->viewHeight = rect.bottom;
    // Only the low 16 bits survive: 0x10001 is stored as 1.
    m_pGlobalArea->viewFlag = static_cast<int16_t>(flag);
    return 0;
}

uint32_t CJTPlayerObject::SetCalibration(unsigned int index, _ZTImage* stampImages, _JTPCAnimationData* animation,
                                         _JTPCComicEffectTrackDataCollection* comicEffects,
                                         _JTPCExpressionTemplateCollection* expressionsA,
                                         _JTPCExpressionTemplateCollection* expressionsB)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr) return kFail;
    // Set only after the character is known to exist, so a bad index leaves the current
    // calibration in place.
    m_nCalibrationChar = static_cast<int>(index);
    _tmpJTPClipContent& calibration = member->m_Calibration;
    calibration.animation = animation;
    calibration.stampImagesA = stampImages;
    calibration.comicEffectsA = comicEffects;
    calibration.expressionsA = expressionsA;
    calibration.expressionsB = expressionsB;
    // One character is calibrated at a time, so pointers from an earlier calibration of another
    // one are dropped.
    for (CJTPlayerDataMember* other : m_Characters)
        if (other != member) other->m_Calibration = _tmpJTPClipContent{};
    return 0;
}

uint32_t CJTPlayerObject::PlayCalibration(int on)
{
    // Kept as given, but AddAudio compares it with exactly 1 before it measures a calibration
    // length.
    m_bCalibrating = on;
    // Switching off forgets which character was chosen but leaves its calibration contents;
    // SetCalibration has to choose one again.
    if (on == 0) m_nCalibrationChar = -1;
    return 0;
}

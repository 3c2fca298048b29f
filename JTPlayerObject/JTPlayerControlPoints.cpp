// CJTPlayerObject: the characters' control points (attached, refitted,
// copied, rescaled) and the face queries.
#include <cstring>

#include "JTPlayerContent.h"
#include "JTPlayerObject.h"
#include "fit/JTPCFit.h"
#include "gl/JTPCGLFrame.h"
#include "model/JTPCControlPointCalls.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCStatus.h"

using namespace ZT::internal;

namespace {

constexpr uint32_t kFail = 0x80000000u;
// Kept apart from kFail: it reports a null record in SetControlPoint and the core's -1 in
// InitControlPoint, while a bad index gives kFail.
constexpr uint32_t kNoControlPoints = 0x80000021u;

// The 64-bit index holds both the unsigned and the signed indices of the callers unchanged, so
// 4294967295 stays a large number and a negative int stays negative; both give null.
CJTPlayerDataMember* MemberAt(const std::vector<CJTPlayerDataMember*>& characters, int64_t index)
{
    if (index < 0 || index >= static_cast<int64_t>(characters.size())) return nullptr;
    return characters[static_cast<size_t>(index)];
}

}  // namespace

uint32_t CJTPlayerObject::InitControlPoint(_JTPCControlPoint* controlPoint)
{
    return CJTPlayerCoreAPI::JTPCTFInitCtlPts(controlPoint) == -1 ? kNoControlPoints : 0;
}

uint32_t CJTPlayerObject::SetControlPoint(unsigned int index, _JTPCControlPoint* controlPoint)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr) return kFail;
    if (controlPoint == nullptr) return kNoControlPoints;
    // Only the pointer is stored. The host's record has to stay alive while it is attached, and
    // UpdatePlayerCtrlPoint and OffsetCtrlPoint write straight into it.
    member->m_pControlPoint = controlPoint;
    return 0;
}

_JTPCControlPoint* CJTPlayerObject::GetCtrlPoint(unsigned int index)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    return member != nullptr ? member->m_pControlPoint : nullptr;
}

void CJTPlayerObject::StoreCtrlPoint(_JTPCControlPoint* source, _JTPCControlPoint* keep, int flag)
{
    JTPStoreCtrlPoint(source, keep, flag);
}

void CJTPlayerObject::RestoreCtrlPoint(_JTPCControlPoint* target, _JTPCControlPoint* keep, int flag)
{
    JTPRestoreCtrlPoint(target, keep, flag);
}

// Refits a character: the new points go into the attached record, their type-dependent part is put
// aside, the core fits the record, and the result goes back to the caller. With keep equal to 1
// the points given by the host replace the fitted ones in that part.
uint32_t CJTPlayerObject::UpdatePlayerCtrlPoint(unsigned int index, _JTPCControlPoint* points, int keep)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr || member->m_pControlPoint == nullptr || member->m_pWorkingArea == nullptr) return kFail;
    _JTPCControlPoint* record = member->m_pControlPoint;
    if (points != nullptr && points != record) std::memcpy(record, points, sizeof *record);
    // Has to come before JTPCDetect, which works on this same record; afterwards the host's own
    // points could no longer be told from fitted ones.
    StoreCtrlPoint(record, &member->m_CtrlPointCopy, 1);
    if (JTPCDetect(member->m_pWorkingArea, record, m_ImageSetting.mainImage) != 0) return kFail;
    if (keep == 1) RestoreCtrlPoint(record, &member->m_CtrlPointCopy, 1);
    // The mouth image is cut once, from the first fit.
    if (!ZTImageHasPixels(&member->m_MouthImage) &&
        !JTPCutMouthImage(member->m_pWorkingArea, m_ImageSetting.mainImage, record, &member->m_MouthImage,
                          member->m_MouthPixels, &member->m_ImageSetting))
        return kFail;
    if (points != nullptr && points != record) std::memcpy(points, record, sizeof *points);
    return 0;
}

// Scales the attached record in place, so repeated calls multiply: going from 640 to 320 twice
// leaves x at a quarter of its first value.
uint32_t CJTPlayerObject::OffsetCtrlPoint(unsigned int index, int oldWidth, int oldHeight, int newWidth,
                                          int newHeight)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr || member->m_pControlPoint == nullptr) return kFail;
    // A size of 0 or less would give every point a nonsense factor.
    return JTPOffsetCtrlPoints(member->m_pControlPoint, oldWidth, oldHeight, newWidth, newHeight) ? 0 : kFail;
}

uint32_t CJTPlayerObject::ScalePelgarCtrlPoint(unsigned int index, _JTPCControlPoint* out)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr || member->m_pControlPoint == nullptr || out == nullptr) return kFail;
    // Worked on a copy, so that a refusal (no target, an unfitted area)
    // leaves the caller's record as it was.
    _JTPCControlPoint scaled;
    std::memcpy(&scaled, member->m_pControlPoint, sizeof scaled);
    if (JTPCScaleRefPoints(member->m_pWorkingArea, m_pTargetImage, &scaled) != 0) return kFail;
    std::memcpy(out, &scaled, sizeof *out);
    return 0;
}

uint32_t CJTPlayerObject::GetFacePoint(int index, int32_t* out)
{
    CJTPlayerDataMember* member = MemberAt(m_Characters, index);
    if (member == nullptr || out == nullptr || member->m_pWorkingArea == nullptr) return kFail;
    const _JTPCPoint3* vertices = member->m_pWorkingArea->arrayTable.vertices;
    // The caller's array needs three int32_t for each of the kJTPCFaceVertexCount vertices, packed
    // x, y, z: vertex 2 fills out[6] to out[8].
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) {
        out[3 * i] = vertices[i].x;
        out[3 * i + 1] = vertices[i].y;
        out[3 * i + 2] = vertices[i].z;
    }
    return 0;
}

// The return value is 0 on every path, so the outcome has to be read from the global status;
// without a global record not even that is written.
uint32_t CJTPlayerObject::GetOpenGLPos(int x, int y, double* X, double* Y, double* Z, _ZTImage* image)
{
    _JTPCGlobalArea* global = m_pGlobalArea;
    if (global == nullptr) return 0;
    const _ZTImage* reference = image;
    const _ZTImage* fallback = image;
    // A picture given by the caller serves as both reference and fallback. Without one, the target
    // image is the reference and the main image the fallback, and a missing target ends the call
    // with status -1.
    if (image == nullptr) {
        if (m_pTargetImage == nullptr) {
            global->status = -1;
            return 0;
        }
        reference = m_pTargetImage;
        fallback = m_ImageSetting.mainImage;
    }
    // Without this flag nothing is unprojected, and X, Y and Z stay as the caller left them.
    if (global->flags & JTPC_GLOBAL_GL_READBACK) {
        // The unprojection writes all three; a caller may want fewer.
        double px = 0.0, py = 0.0, pz = 0.0;
        JTPCUnProjectGL(x, y, &px, &py, &pz, global, reference, fallback);
        if (X != nullptr) *X = px;
        if (Y != nullptr) *Y = py;
        if (Z != nullptr) *Z = pz;
    }
    global->status = JTPC_STATUS_BACKGROUND_OK;
    return 0;
}

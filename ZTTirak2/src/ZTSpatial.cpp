/*
 * Gives a scene object its translation, rotation, scale, bounds and bounding mesh, and passes
 * updates and searches on to what it holds. SetRTS splits a 4x4 matrix into separate parts and
 * Matrix builds one back from them. Searching, updating and grafting run the CTirak base first and
 * go on to the held objects only if that did not end the call; controls are reached through their
 * own linked chain. GetDepth works out a cached depth from the parent, the controls and the
 * bounding mesh, and renews it only while m_bDepthDirty is set.
 */
#include "ZTSpatial.h"

#include "ZTBoundingMesh.h"
#include "ZTControl.h"
#include "ZTMath.h"
#include "ZTNode.h"

namespace ZT {

CSpatial::CSpatial() noexcept
    : m_vTranslation(CVector3<float>::Zero),
      m_vScale(CVector3<float>::One),
      m_mRotation(CMatrix3<float>::Identity),
      m_mWorld(CMatrix4<float>::Identity)
{}

// m_pLinkObject and m_pBoundingMesh are not in the list, so a copy does not share them with other;
// AssignTo is the call that hands them over.
CSpatial::CSpatial(const CSpatial& other)
    : CTirak(other),
      m_nSpatialAttribute(other.m_nSpatialAttribute),
      m_vTranslation(other.m_vTranslation),
      m_vScale(other.m_vScale),
      m_mRotation(other.m_mRotation),
      m_mWorld(other.m_mWorld),
      m_LocalBound(other.m_LocalBound),
      m_WorldBound(other.m_WorldBound),
      m_bSpatialFlag1(other.m_bSpatialFlag1),
      m_bSpatialFlag2(other.m_bSpatialFlag2),
      m_bSpatialFlag3(other.m_bSpatialFlag3),
      m_nSpatialOption(other.m_nSpatialOption)
{}

CSpatial::~CSpatial()
{
    m_pBoundingMesh.Reset();
    m_pLinkObject.Reset();
}

Result CSpatial::Factory(CPointer<CBase>&) { return ZT_E_INVALIDARG; }

// Each row's length becomes its scale, and the row divided by that length the rotation. A negative
// determinant means the matrix mirrors; the sign then goes to all three scales, so the rotation
// keeps a positive determinant. Rows (-2,0,0), (0,2,0), (0,0,2) give d = -8, scale (-2,-2,-2) and
// rotation rows (1,0,0), (0,-1,0), (0,0,-1). The fourth column of m is not read.
void CSpatial::SetRTS(const CMatrix4<float>& m)
{
    const CVector3<float> r[3] = {
        {m(0, 0), m(0, 1), m(0, 2)}, {m(1, 0), m(1, 1), m(1, 2)}, {m(2, 0), m(2, 1), m(2, 2)}};
    float length[3];
    for (int i = 0; i < 3; ++i) length[i] = CMath<float>::Sqrt(r[i].x * r[i].x + r[i].y * r[i].y + r[i].z * r[i].z);
    const float d = r[0].x * (r[1].y * r[2].z - r[1].z * r[2].y) - r[0].y * (r[1].x * r[2].z - r[1].z * r[2].x)
                    + r[0].z * (r[1].x * r[2].y - r[1].y * r[2].x);
    const float s = CMath<float>::Sign(d);
    const float t = d < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float inv = 1.0f / (length[i] * s);
        m_mRotation(i, 0) = r[i].x * inv;
        m_mRotation(i, 1) = r[i].y * inv;
        m_mRotation(i, 2) = r[i].z * inv;
        m_vScale[i] = t * length[i];
    }
    m_vTranslation = CVector3<float>(m(3, 0), m(3, 1), m(3, 2));
    SetModified(true);
}

CMatrix4<float> CSpatial::Matrix() const noexcept
{
    CMatrix4<float> out = CMatrix4<float>::Identity;
    for (int i = 0; i < 3; ++i) {
        // Scaling whole rows undoes the split made in SetRTS: scale -2 times rotation row (1,0,0)
        // is (-2,0,0) again.
        for (int c = 0; c < 3; ++c) out(i, c) = m_mRotation(i, c) * m_vScale[i];
        out(i, 3) = 0.0f;
    }
    out(3, 0) = m_vTranslation.x;
    out(3, 1) = m_vTranslation.y;
    out(3, 2) = m_vTranslation.z;
    out(3, 3) = 1.0f;
    return out;
}

Result CSpatial::AttachBoundingMesh(CBoundingMesh* mesh)
{
    if (!mesh) return ZT_E_INVALIDARG;
    if (m_pBoundingMesh) {
        // The chain refuses a mesh that would close it into a loop; the
        // head itself is checked here, since the chain starts behind it.
        if (m_pBoundingMesh.Get() == mesh) return ZT_E_INVALIDARG;
        // A new mesh may bring a chain of its own. If the present head is somewhere in it, linking
        // it in behind the head would close a ring, and a walk over GetNextMesh would not end.
        for (const CBoundingMesh* m = mesh; m; m = m->GetNextMesh()) {
            if (m == m_pBoundingMesh.Get()) return ZT_E_INVALIDARG;
        }
    }
    SetModified(true);
    if (!m_pBoundingMesh) {
        m_pBoundingMesh = mesh;
        return ZT_OK;
    }
    return m_pBoundingMesh->AttachChild(mesh);
}

CBase* CSpatial::GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    if (CBase* found = CTirak::GetObjectByNameRtti(name, type, kindOf)) return found;
    if (CBase* found = SearchHeld(this, m_pLinkObject.Get(), name, type, kindOf)) return found;
    return SearchHeld(this, m_pBoundingMesh.Get(), name, type, kindOf);
}

void CSpatial::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                       bool kindOf) const
{
    CTirak::GetAllObjectsByNameRtti(found, name, type, kindOf);
    SearchAllHeld(this, m_pLinkObject.Get(), found, name, type, kindOf);
    SearchAllHeld(this, m_pBoundingMesh.Get(), found, name, type, kindOf);
}

const CRtti* CSpatial::GetRtti() const noexcept { return &g_CSpatialRtti; }

CVersion CSpatial::Version() const noexcept { return CVersion(2, 4); }

Result CSpatial::AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress)
{
    const Result r = CTirak::AssignTo(target, released, progress);
    if (r.IsFailed() || target == this) return r;
    if (!target->IsKindOf(&g_CSpatialRtti)) return ZT_E_WRONGKIND;
    CSpatial* t = static_cast<CSpatial*>(target);
    t->m_nSpatialAttribute = m_nSpatialAttribute;
    t->m_vTranslation = m_vTranslation;
    t->m_vScale = m_vScale;
    t->m_mRotation = m_mRotation;
    t->m_mWorld = m_mWorld;
    t->m_bSpatialFlag1 = m_bSpatialFlag1;
    t->m_bSpatialFlag2 = m_bSpatialFlag2;
    t->m_bSpatialFlag3 = m_bSpatialFlag3;
    t->m_nSpatialOption = m_nSpatialOption;
    // The target's old objects go to released before they are overwritten, so the caller decides
    // when these references end and nothing is destroyed in the middle of the assignment. The new
    // ones are shared with the target, not cloned.
    if (t->m_pLinkObject) released.emplace_back(t->m_pLinkObject.Get());
    t->m_pLinkObject = m_pLinkObject;
    if (t->m_pBoundingMesh) released.emplace_back(t->m_pBoundingMesh.Get());
    t->m_pBoundingMesh = m_pBoundingMesh;
    return ZT_OK;
}

uint32_t CSpatial::GetMemoryUsed() const { return 232; }

Result CSpatial::UpdateWorldData(float time)
{
    const Result r = CTirak::UpdateWorldData(time);
    if (r.IsFailed()) return r;
    if (m_pBoundingMesh) {
        std::lock_guard<std::mutex> hold(StepLockOf(m_pBoundingMesh.Get()));
        const Result m = m_pBoundingMesh->UpdateWorldData(time);
        if (m.IsFailed()) return m;
    }
    return ZT_OK;
}

Result CSpatial::GraftTo(CTirak* target)
{
    const Result r = CTirak::GraftTo(target);
    if (r.IsFailed()) return r;
    if (m_pBoundingMesh) {
        const Result m = m_pBoundingMesh->GraftTo(target);
        if (m.IsFailed()) return m;
    }
    return ZT_OK;
}

Result CSpatial::GraftToByMap(std::map<CBase*, CBase*>& copies)
{
    const Result r = CTirak::GraftToByMap(copies);
    if (r.IsFailed()) return r;
    if (m_pBoundingMesh) {
        const Result m = m_pBoundingMesh->GraftToByMap(copies);
        if (m.IsFailed()) return m;
    }
    return ZT_OK;
}

Result CSpatial::CollectRtsUpdateObjs(std::vector<CSpatial*>& list)
{
    list.push_back(this);
    return ZT_OK;
}

// Raises depth to this object's depth and never lowers it. The stored value starts with what the
// parent reports, is lifted to DepthBase and then to the deepest value of the attachments: 3 from
// the parent and 5 from a control make 5. Later calls reuse it until m_bDepthDirty is set again.
Result CSpatial::GetDepth(float time, int& depth)
{
    if (m_bDepthDirty) {
        m_nDepth = 0;
        if (m_pParent) {
            const Result r = m_pParent->GetNextDepth(time, m_nDepth);
            if (r.IsFailed()) return r;
        }
        // Cleared before the attachments are asked: a dependency leading back
        // here reads the partial depth instead of recursing without end.
        m_bDepthDirty = false;
        int c = 0;
        for (CControl* control = m_pControls.Get(); control; control = control->GetNextControl()) {
            const Result r = control->GetUpdateDepth(time, c);
            if (r.IsFailed()) return r;
        }
        if (m_pBoundingMesh) {
            const Result r = m_pBoundingMesh->GetNextDepth(this, time, c);
            if (r.IsFailed()) return r;
        }
        if (m_nDepth < DepthBase()) m_nDepth = DepthBase();
        if (c > m_nDepth) m_nDepth = c;
    }
    if (m_nDepth > depth) depth = m_nDepth;
    return ZT_OK;
}

// Gives a dependent the first depth after this one: for d = 2, a depth of 0 to 2 becomes 3, and 3
// or more stays as it is.
Result CSpatial::GetNextDepth(float time, int& depth)
{
    int d = 0;
    const Result r = GetDepth(time, d);
    if (r.IsFailed()) return r;
    if (d >= depth) depth = d + 1;
    return ZT_OK;
}

bool CSpatial::IsSyncRequired()
{
    bool any = false;
    for (CControl* c = m_pControls.Get(); c; c = c->GetNextControl()) {
        // There is no early exit, so IsSyncRequired runs on each control in the chain even after
        // one has said yes.
        if (c->IsSyncRequired()) any = true;
    }
    return any;
}

int CSpatial::DepthBase() { return 0; }

Result CSpatial::UpdateWorldRTS(float time)
{
    for (CControl* c = m_pControls.Get(); c; c = c->GetNextControl()) {
        std::lock_guard<std::mutex> hold(StepLockOf(c));
        const Result r = c->UpdateWorldRTS(time);
        if (r.IsFailed()) return r;
        // Reached only when the control's own update succeeded, and still under its lock, which is
        // released before the next control is locked.
        c->DoRTSUpdate();
    }
    return ZT_OK;
}

}  // namespace ZT

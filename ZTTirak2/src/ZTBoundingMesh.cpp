#include "ZTBoundingMesh.h"

#include <new>

#include "ZTMatrix4.h"
#include "ZTSpatial.h"

namespace ZT {

CBoundingMesh::CBoundingMesh() noexcept : m_vMeshParam(CVector3<float>::One) {}

CBoundingMesh::CBoundingMesh(const CBoundingMesh& other)
    : CTirak(other),
      m_pSpatial(other.m_pSpatial),
      m_nTriangleCount(other.m_nTriangleCount),
      m_TriIndexBuffer(other.m_TriIndexBuffer),
      m_XYZBuffer(other.m_XYZBuffer),
      m_WorldXYZBuffer(other.m_WorldXYZBuffer),
      m_vMeshParam(other.m_vMeshParam),
      m_bMeshFlag1(other.m_bMeshFlag1),
      m_bMeshFlag2(other.m_bMeshFlag2)
{}

CBoundingMesh::~CBoundingMesh()
{
    m_WorldXYZBuffer.Free();
    m_XYZBuffer.Free();
    m_TriIndexBuffer.Free();
    m_pNextMesh.Reset();
}

Result CBoundingMesh::Factory(CPointer<CBase>& out)
{
    CBoundingMesh* mesh = new (std::nothrow) CBoundingMesh();
    out = mesh;
    return mesh ? ZT_OK : ZT_E_OUTOFMEMORY;
}

Result CBoundingMesh::CreateXYZBuffer(uint32_t count)
{
    if (count == 0) return ZT_E_INVALIDARG;
    Result r = m_XYZBuffer.CreateBuffer(count);
    if (r.IsFailed()) return r;
    return m_WorldXYZBuffer.CreateBuffer(count);
}

Result CBoundingMesh::AttachChild(CBoundingMesh* mesh)
{
    if (!mesh) return ZT_E_INVALIDARG;
    // A mesh of this chain (this one included), or a chain that leads into
    // it, would close the chain into a loop.
    for (const CBoundingMesh* m = mesh; m; m = m->m_pNextMesh.Get()) {
        for (const CBoundingMesh* own = this; own; own = own->m_pNextMesh.Get()) {
            if (m == own) return ZT_E_INVALIDARG;
        }
    }
    CBoundingMesh* last = this;
    for (;;) {
        last->SetModified(true);
        if (!last->m_pNextMesh) break;
        last = last->m_pNextMesh.Get();
    }
    last->m_pNextMesh = mesh;
    return ZT_OK;
}

Result CBoundingMesh::DetachChild(CBoundingMesh* mesh)
{
    if (!mesh || !m_pNextMesh) return ZT_E_INVALIDARG;
    SetModified(true);
    CBoundingMesh* prev = this;
    while (prev && prev->m_pNextMesh.Get() != mesh) prev = prev->m_pNextMesh.Get();
    if (!prev) return ZT_E_WRONGKIND;
    CPointer<CBoundingMesh> hold(mesh);
    prev->m_pNextMesh = mesh->m_pNextMesh;
    mesh->m_pNextMesh.Reset();
    return ZT_OK;
}

Result CBoundingMesh::GetNextDepth(CSpatial* asker, float time, int& depth)
{
    if (!m_pSpatial || m_pSpatial == asker) return ZT_NOTHING_DONE;
    m_pSpatial->GetNextDepth(time, depth);
    return ZT_OK;
}

CBase* CBoundingMesh::GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    if (CBase* found = CTirak::GetObjectByNameRtti(name, type, kindOf)) return found;
    return SearchHeld(this, m_pNextMesh.Get(), name, type, kindOf);
}

void CBoundingMesh::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                            bool kindOf) const
{
    CTirak::GetAllObjectsByNameRtti(found, name, type, kindOf);
    SearchAllHeld(this, m_pNextMesh.Get(), found, name, type, kindOf);
}

const CRtti* CBoundingMesh::GetRtti() const noexcept { return &g_CBoundingMeshRtti; }

CVersion CBoundingMesh::Version() const noexcept { return CVersion(2, 2); }

uint32_t CBoundingMesh::GetMemoryUsed() const { return CBase::GetMemoryUsed() + 96; }

Result CBoundingMesh::UpdateWorldData(float time)
{
    const Result r = CTirak::UpdateWorldData(time);
    if (r.IsFailed()) return r;
    const uint32_t count = m_XYZBuffer.GetCount();
    // The world buffer is made with the local one; a mismatch left by a
    // failed allocation is not written past.
    if (count > 0 && m_WorldXYZBuffer.GetCount() == count) {
        const CVector3<float>* local = m_XYZBuffer.GetData();
        CVector3<float>* world = m_WorldXYZBuffer.GetData();
        for (uint32_t i = 0; i < count; ++i) {
            if (m_pSpatial) {
                Vec3TransformCoord(&world[i], &local[i], &m_pSpatial->GetWorldMatrix());
            } else {
                world[i] = local[i];
            }
        }
    }
    if (m_pNextMesh) {
        const Result n = m_pNextMesh->UpdateWorldData(time);
        if (n.IsFailed()) return n;
    }
    return ZT_OK;
}

}  // namespace ZT

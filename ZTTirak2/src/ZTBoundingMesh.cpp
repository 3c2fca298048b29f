/*
 * Keeps triangle meshes in a singly linked chain, each with local positions, world positions and
 * triangle indices. UpdateWorldData fills the world buffer from the local one through the followed
 * object's world matrix, and the ray test and the highest z read that result, so the update has to
 * come first. Searches, copies, grafts and updates started on the head do its own level and then
 * loop over the later meshes; each of those, seeing itself driven, does only its own part.
 * Positions have to be created before the index buffer.
 */
#include "ZTBoundingMesh.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <new>
#include <utility>

#include "ZTChainStep.h"
#include "ZTCopyJournal.h"
#include "ZTGeometry.h"
#include "ZTMatrix4.h"
#include "ZTSpatial.h"

namespace ZT {

namespace {

CBoundingMesh* NextOf(CBoundingMesh* m) noexcept { return m->GetNextMesh(); }
const CBoundingMesh* NextOfConst(const CBoundingMesh* m) noexcept { return m->GetNextMesh(); }

}  // namespace

CBoundingMesh::CBoundingMesh() noexcept : m_vMeshParam(CVector3<float>::One) {}

// The next mesh is not copied, so the new mesh stands alone; DeepCopyTo builds the chain of copies
// itself.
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
{
    // A pair that could not be copied in full is dropped whole.
    if (m_XYZBuffer.GetCount() != m_WorldXYZBuffer.GetCount()) {
        // Had 100 local positions been copied but no world positions, both counts become 0, and
        // loops bounded by them do nothing.
        m_XYZBuffer.Free();
        m_WorldXYZBuffer.Free();
    }
}

CBoundingMesh::~CBoundingMesh()
{
    m_WorldXYZBuffer.Free();
    m_XYZBuffer.Free();
    m_TriIndexBuffer.Free();
    // One link at a time, as the control chains: links whose only holder is
    // this chain are emptied before they die; the first one held elsewhere
    // keeps the rest of the chain.
    CPointer<CBoundingMesh> next = std::move(m_pNextMesh);
    while (next && next->m_nRefCount.load(std::memory_order_acquire) == 1) {
        // The link is moved out before the mesh that held it dies. Its destructor then finds no
        // next mesh and does not descend further, so the depth of calls stays the same for a chain
        // of any length.
        CPointer<CBoundingMesh> after = std::move(next->m_pNextMesh);
        next = std::move(after);
    }
}

Result CBoundingMesh::Factory(CPointer<CBase>& out)
{
    CBoundingMesh* mesh = new (std::nothrow) CBoundingMesh();
    out = mesh;
    return mesh ? ZT_OK : ZT_E_OUTOFMEMORY;
}

Result CBoundingMesh::CopyConstructTo(CPointer<CBase>& copy) const
{
    CBoundingMesh* mesh = new (std::nothrow) CBoundingMesh(*this);
    copy = mesh;
    return mesh ? ZT_OK : ZT_E_OUTOFMEMORY;
}

// Makes both position buffers with one count, the pairing that the copy constructor enforces.
// Existing indices are not adjusted to the new count.
Result CBoundingMesh::CreateXYZBuffer(uint32_t count)
{
    if (count == 0) return ZT_E_INVALIDARG;
    // Both are made before either replaces the old one.
    CBuffer<CVector3<float>> local, world;
    Result r = local.CreateBuffer(count);
    if (r.IsFailed()) return r;
    r = world.CreateBuffer(count);
    if (r.IsFailed()) return r;
    m_XYZBuffer = std::move(local);
    m_WorldXYZBuffer = std::move(world);
    return ZT_OK;
}

Result CBoundingMesh::CreateTriIndexBuffer(uint32_t triangles)
{
    // The bound keeps the multiplication below from overflowing: 12 triangles need 36 indices, and
    // a count above a third of the limit could not be held.
    if (triangles == 0 || triangles > CBuffer<uint32_t>::MaxCount / 3) return ZT_E_INVALIDARG;
    m_TriIndexBuffer.Free();
    m_nTriangleCount = triangles;
    // Without positions only the triangle count is recorded and the mesh has no index buffer. Call
    // this again once CreateXYZBuffer has succeeded.
    if (!m_XYZBuffer.GetData()) return ZT_NOTHING_DONE;
    return m_TriIndexBuffer.CreateBuffer(3 * triangles);
}

void CBoundingMesh::RemoveAllBuffer()
{
    m_nTriangleCount = 0;
    m_TriIndexBuffer.Free();
    m_XYZBuffer.Free();
    m_WorldXYZBuffer.Free();
    SetModified(true);
}

float CBoundingMesh::GetWorldMaxZ() const noexcept
{
    // The start value is the lowest finite float; FLT_MIN would be wrong, being a small positive
    // number. It is also the answer for an empty buffer. A NaN z fails the comparison and is
    // passed over.
    float z = -FLT_MAX;
    const CVector3<float>* world = m_WorldXYZBuffer.GetData();
    for (uint32_t i = 0; i < m_WorldXYZBuffer.GetCount(); ++i) {
        if (world[i].z > z) z = world[i].z;
    }
    return z;
}

// Tests this mesh alone, not the rest of its chain. The ray must be in the space of the world
// buffer, as the last UpdateWorldData left it.
bool CBoundingMesh::IntersectionTesting(const CVector3<float>& origin, const CVector3<float>& direction, bool bothSides,
                                        uint32_t& triangle, float& distance, CVector3<float>& point,
                                        CVector3<float>& normal) const noexcept
{
    // The index and position counts bound what is read, whatever the
    // triangle count or the indices say.
    const uint32_t vertices = std::min(m_XYZBuffer.GetCount(), m_WorldXYZBuffer.GetCount());
    return CGeometry::TriIntersectionTesting(origin, direction, bothSides, m_TriIndexBuffer.GetData(),
                                             m_TriIndexBuffer.GetCount(), m_WorldXYZBuffer.GetData(), vertices,
                                             m_nTriangleCount, triangle, distance, point, normal);
}

// Appends at the end and brings the followers of the given mesh along: C, D attached to A, B gives
// A, B, C, D. Attaching B again, or a chain X, B, is refused before anything changes. The check
// compares every pair, so its cost grows with the product of both lengths.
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
        // Every mesh from this one to the old end is marked, not just the one whose link changes.
        last->SetModified(true);
        if (!last->m_pNextMesh) break;
        last = last->m_pNextMesh.Get();
    }
    last->m_pNextMesh = mesh;
    return ZT_OK;
}

// Takes out one mesh and closes the gap: removing B from A, B, C leaves A, C, with B on its own.
// This mesh itself cannot be detached, as the search looks only at the links after it.
Result CBoundingMesh::DetachChild(CBoundingMesh* mesh)
{
    if (!mesh || !m_pNextMesh) return ZT_E_INVALIDARG;
    SetModified(true);
    CBoundingMesh* prev = this;
    while (prev && prev->m_pNextMesh.Get() != mesh) prev = prev->m_pNextMesh.Get();
    if (!prev) return ZT_E_WRONGKIND;
    // The chain may be the only holder of the mesh, and the next assignment drops that reference.
    // This one keeps it alive until its own link is cleared; a caller who wants the mesh
    // afterwards needs a reference of their own.
    CPointer<CBoundingMesh> hold(mesh);
    prev->m_pNextMesh = mesh->m_pNextMesh;
    mesh->m_pNextMesh.Reset();
    return ZT_OK;
}

Result CBoundingMesh::GetNextDepth(CSpatial* asker, float time, int& depth)
{
    // When the asker is the followed object itself, the question is not sent back to it.
    if (!m_pSpatial || m_pSpatial == asker) return ZT_NOTHING_DONE;
    m_pSpatial->GetNextDepth(time, depth);
    return ZT_OK;
}

CBase* CBoundingMesh::GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    if (CBase* found = CTirak::GetObjectByNameRtti(name, type, kindOf)) return found;
    // A driven mesh answers for itself alone; going on from here would search the later meshes
    // again for each element of the loop.
    if (internal::CChainStep::IsDriven(this)) return nullptr;
    CBase* found = nullptr;
    internal::WalkChain(static_cast<const CBoundingMesh*>(m_pNextMesh.Get()), NextOfConst, [&](const CBoundingMesh* m) {
        // The step has to live as long as the call below, since it is what marks the mesh as
        // driven. Its destructor restores the outer mark, so nested walks do not disturb each
        // other.
        internal::CChainStep step(m);
        found = SearchHeld(this, m, name, type, kindOf);
        return found == nullptr;
    });
    return found;
}

void CBoundingMesh::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                            bool kindOf) const
{
    CTirak::GetAllObjectsByNameRtti(found, name, type, kindOf);
    if (internal::CChainStep::IsDriven(this)) return;
    internal::WalkChain(static_cast<const CBoundingMesh*>(m_pNextMesh.Get()), NextOfConst, [&](const CBoundingMesh* m) {
        internal::CChainStep step(m);
        // Matches are added in chain order after those of this mesh, and the walk does not stop at
        // the first.
        SearchAllHeld(this, m, found, name, type, kindOf);
        return true;
    });
}

const CRtti* CBoundingMesh::GetRtti() const noexcept { return &g_CBoundingMeshRtti; }

CVersion CBoundingMesh::Version() const noexcept { return CVersion(2, 2); }

uint32_t CBoundingMesh::GetMemoryUsed() const { return CBase::GetMemoryUsed() + 96; }

Result CBoundingMesh::DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const
{
    internal::CCopyJournal journal(copies);
    const Result r = CTirak::DeepCopyTo(copy, copies, progress);
    // Nothing done means the copy already existed and has its own chain, so linking again would be
    // wrong.
    if (r.IsFailed() || r == ZT_NOTHING_DONE) return r;
    if (!m_pNextMesh || internal::CChainStep::IsDriven(this)) return ZT_OK;
    // Entry 0 is the copy of this mesh, entry i that of the i-th mesh after it. Holding them here
    // keeps the links untouched until all copies exist.
    std::vector<CPointer<CBase>> chain{copy};
    Result failure = ZT_OK;
    internal::WalkChain(static_cast<const CBoundingMesh*>(m_pNextMesh.Get()), NextOfConst, [&](const CBoundingMesh* m) {
        internal::CChainStep step(m);
        CPointer<CBase> next;
        const Result mr = m->DeepCopyTo(next, copies, progress);
        if (mr.IsFailed()) {
            failure = mr;
            return false;
        }
        chain.push_back(next);
        // A mesh copied earlier still goes into the list but ends the walk, since its followers
        // come with it.
        return mr != ZT_NOTHING_DONE;
    });
    if (failure.IsFailed()) return failure;
    // Linked from the tail. Only the last one can be a copy made before
    // (with its own chain); the fresh ones are linked directly.
    for (size_t i = chain.size() - 1; i > 0; --i) {
        CBoundingMesh* before = static_cast<CBoundingMesh*>(chain[i - 1].Get());
        CBoundingMesh* after = static_cast<CBoundingMesh*>(chain[i].Get());
        if (i == chain.size() - 1) {
            before->AttachChild(after);
        } else {
            // The fresh copies have no next mesh yet, so no walk to the end is needed. Using
            // AttachChild for each would walk the growing tail every time and make long chains
            // quadratic.
            before->m_pNextMesh = after;
            before->SetModified(true);
        }
    }
    return ZT_OK;
}

Result CBoundingMesh::AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress)
{
    const Result r = CTirak::AssignTo(target, released, progress);
    if (r.IsFailed() || target == this) return r;
    if (!target->IsKindOf(&g_CBoundingMeshRtti)) return ZT_E_WRONGKIND;
    CBoundingMesh* t = static_cast<CBoundingMesh*>(target);
    // Assigning this chain into a mesh that is part of it would close a loop.
    for (const CBoundingMesh* m = m_pNextMesh.Get(); m; m = m->m_pNextMesh.Get()) {
        if (m == t) return ZT_E_INVALIDARG;
    }
    CBuffer<uint32_t> indices(m_TriIndexBuffer);
    CBuffer<CVector3<float>> local(m_XYZBuffer), world(m_WorldXYZBuffer);
    // A copy that failed shows only in its count. Checking all three before the first move keeps
    // this level from leaving the target with a mixture of old and new buffers.
    if (indices.GetCount() != m_TriIndexBuffer.GetCount() || local.GetCount() != m_XYZBuffer.GetCount()
        || world.GetCount() != m_WorldXYZBuffer.GetCount()) {
        return ZT_E_OUTOFMEMORY;
    }
    t->m_pSpatial = m_pSpatial;
    t->m_nTriangleCount = m_nTriangleCount;
    t->m_TriIndexBuffer = std::move(indices);
    t->m_XYZBuffer = std::move(local);
    t->m_WorldXYZBuffer = std::move(world);
    t->m_vMeshParam = m_vMeshParam;
    // The old next mesh is handed to the caller's list, which keeps it alive past the assignment
    // below.
    if (t->m_pNextMesh) released.emplace_back(t->m_pNextMesh.Get());
    // Both meshes now share the same followers. The destructor's count test stops at such a shared
    // mesh and leaves it to the other holder.
    t->m_pNextMesh = m_pNextMesh;
    return ZT_OK;
}

Result CBoundingMesh::GraftTo(CTirak* target)
{
    const Result r = CTirak::GraftTo(target);
    if (r.IsFailed()) return r;
    if (m_pSpatial) {
        // The counterpart is looked up by name and may be of a derived class.
        CBase* found = target->GetObjectByNameRtti(m_pSpatial->GetName().c_str(), &g_CSpatialRtti, true);
        if (!found) return ZT_E_GRAFTNOTFOUND;
        m_pSpatial = static_cast<CSpatial*>(found);
    }
    if (internal::CChainStep::IsDriven(this)) return ZT_OK;
    Result result = ZT_OK;
    internal::WalkChain(m_pNextMesh.Get(), NextOf, [&](CBoundingMesh* m) {
        internal::CChainStep step(m);
        // The first failure ends the walk, and meshes grafted before it stay grafted.
        result = m->GraftTo(target);
        return !result.IsFailed();
    });
    return result;
}

Result CBoundingMesh::GraftToByMap(std::map<CBase*, CBase*>& copies)
{
    const Result r = CTirak::GraftToByMap(copies);
    if (r.IsFailed()) return r;
    if (m_pSpatial) {
        const auto it = copies.find(m_pSpatial);
        // A followed object outside the copied set is an error, as the copy would otherwise go on
        // following the source's object.
        if (it == copies.end()) return ZT_E_GRAFTNOTFOUND;
        // The map pairs every source with a copy of its own class.
        m_pSpatial = static_cast<CSpatial*>(it->second);
    }
    if (internal::CChainStep::IsDriven(this)) return ZT_OK;
    Result result = ZT_OK;
    internal::WalkChain(m_pNextMesh.Get(), NextOf, [&](CBoundingMesh* m) {
        internal::CChainStep step(m);
        result = m->GraftToByMap(copies);
        return !result.IsFailed();
    });
    return result;
}

Result CBoundingMesh::UpdateWorldData(float time)
{
    const Result r = CTirak::UpdateWorldData(time);
    if (r.IsFailed()) return r;
    // The world buffer is made with the local one; a mismatch is never
    // written past.
    const uint32_t count = std::min(m_XYZBuffer.GetCount(), m_WorldXYZBuffer.GetCount());
    const CVector3<float>* local = m_XYZBuffer.GetData();
    CVector3<float>* world = m_WorldXYZBuffer.GetData();
    // World positions are always derived from the local ones, so repeated updates do not
    // accumulate. With no followed object the local positions serve as world positions.
    for (uint32_t i = 0; i < count; ++i) {
        if (m_pSpatial) {
            Vec3TransformCoord(&world[i], &local[i], &m_pSpatial->GetWorldMatrix());
        } else {
            world[i] = local[i];
        }
    }
    if (internal::CChainStep::IsDriven(this)) return ZT_OK;
    Result result = ZT_OK;
    // Only the head's followed object orders the chain's update; the later
    // meshes read world matrices that the update never writes.
    internal::WalkChain(m_pNextMesh.Get(), NextOf, [&](CBoundingMesh* m) {
        internal::CChainStep step(m);
        result = m->UpdateWorldData(time);
        return !result.IsFailed();
    });
    // Codes that are not failures, such as nothing done from the last mesh, are reported as
    // success.
    return result.IsFailed() ? result : ZT_OK;
}

}  // namespace ZT

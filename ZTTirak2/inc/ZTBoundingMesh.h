// ZT::CBoundingMesh: a triangle mesh kept for hit testing, following one
// spatial object (m_pSpatial, no reference held) whose world matrix places
// its local vertices in the world. Meshes form a chain through m_pNextMesh
// (one reference held), headed by a spatial object's m_pBoundingMesh.
#pragma once

#include "ZTBuffer.h"
#include "ZTTirak.h"
#include "ZTVector3.h"

namespace ZT {

class CSpatial;

class CBoundingMesh : public CTirak {
public:
    CBoundingMesh() noexcept;
    // The followed object, triangle count, buffers (own copies), parameter
    // and flags; no next mesh.
    CBoundingMesh(const CBoundingMesh& other);
    // Releases the next mesh; a chain of any length is released without
    // nesting one destructor per element.
    ~CBoundingMesh() override;

    // A new default mesh into out: 0, or 0x80000002.
    static Result Factory(CPointer<CBase>& out);

    CSpatial* GetSpatial() const noexcept { return m_pSpatial; }
    // Makes the mesh follow `spatial` (null: none). The object must outlive
    // the mesh's use of it.
    void SetSpatial(CSpatial* spatial) noexcept { m_pSpatial = spatial; }
    CBoundingMesh* GetNextMesh() const noexcept { return m_pNextMesh.Get(); }
    uint32_t GetTriangleCount() const noexcept { return m_nTriangleCount; }
    CBuffer<CVector3<float>>& GetXYZBuffer() noexcept { return m_XYZBuffer; }
    const CBuffer<CVector3<float>>& GetWorldXYZBuffer() const noexcept { return m_WorldXYZBuffer; }

    CBuffer<uint32_t>& GetTriIndexBuffer() noexcept { return m_TriIndexBuffer; }

    // `count` zeroed local and world positions; 0x80000003 for 0, 0x80000002
    // when memory runs out (either way nothing changes: both buffers or
    // neither).
    Result CreateXYZBuffer(uint32_t count);
    // Sets the triangle count and makes 3 x `triangles` zeroed indices; 1
    // (count set, no indices) while there are no positions. 0x80000003 for 0
    // or a count whose indices a buffer cannot hold (nothing changes),
    // 0x80000002 when memory runs out (no indices).
    Result CreateTriIndexBuffer(uint32_t triangles);
    // Empties the three buffers and the triangle count.
    void RemoveAllBuffer();
    // The largest world z; minus the largest float when there is none.
    float GetWorldMaxZ() const noexcept;
    // The nearest world triangle of this mesh alone (not the chain) that the
    // ray hits; see CGeometry::TriIntersectionTesting.
    bool IntersectionTesting(const CVector3<float>& origin, const CVector3<float>& direction, bool bothSides,
                             uint32_t& triangle, float& distance, CVector3<float>& point,
                             CVector3<float>& normal) const noexcept;

    // Appends `mesh` (with whatever chain hangs behind it) at the end of the
    // chain behind this mesh, marking each mesh passed. 0x80000003: null, or
    // a mesh already in this chain or whose chain reaches it (a loop).
    Result AttachChild(CBoundingMesh* mesh);
    // Takes `mesh` out of the chain behind this mesh. 0x80000003: null or no
    // next mesh; 0x80000005: not found.
    Result DetachChild(CBoundingMesh* mesh);
    // Raises `depth` above the followed object's depth, unless the mesh
    // follows nothing or follows `asker`: then 1, depth unchanged.
    Result GetNextDepth(CSpatial* asker, float time, int& depth);

    // The tirak search, then the rest of the chain (not the followed object).
    CBase* GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const override;
    void GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                 bool kindOf) const override;
    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    Result CopyConstructTo(CPointer<CBase>& copy) const override;
    // The tirak copy, then a copy of the rest of the chain attached to it;
    // the copy still follows this mesh's object until grafted.
    Result DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const override;
    // The tirak level, then (onto a mesh, else 0x80000005) the followed
    // object, triangle count, buffers (all three or, for lack of memory,
    // none: 0x80000002) and parameter; the next mesh is shared and the
    // target's old one released.
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;
    uint32_t GetMemoryUsed() const override;
    // Persistence of this level (the frame and its rules are in ZTStream.h).
    Result SaveVersion(CStream& stream) const;
    const CVersion& Version(CStream& stream) const;
    Result Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result RegisterUniqueObject(CStream& stream, CProgress* progress) const override;
    Result Save(CStream& stream, CProgress* progress) const override;
    uint32_t GetDiskUsed() const override;
    bool IsLinkObjectRequired() const override;
    void GetHeldObjects(std::vector<CBase*>& held) const override;
    void DropHeldObject(size_t index) override;
    // The followed object goes when it does not outlive the load.
    void DropUnheldReferences(const CStream::ObjectSet& kept) override;
    bool HasUnheldReferences() const override { return m_pSpatial != nullptr; }
    // The tirak graft; the followed object becomes the same-named spatial
    // object under the target (or its copy from the map); none: 0x80030001,
    // the rest of the chain not visited. Then the rest of the chain.
    Result GraftTo(CTirak* target) override;
    Result GraftToByMap(std::map<CBase*, CBase*>& copies) override;
    // The tirak data step; the world positions from the local ones through
    // the followed object's world matrix (copies when it follows nothing);
    // then the next mesh's.
    Result UpdateWorldData(float time) override;

protected:
    CSpatial* m_pSpatial = nullptr;
    CPointer<CBoundingMesh> m_pNextMesh;
    uint32_t m_nTriangleCount = 0;
    CBuffer<uint32_t> m_TriIndexBuffer;
    CBuffer<CVector3<float>> m_XYZBuffer;
    CBuffer<CVector3<float>> m_WorldXYZBuffer;
    CVector3<float> m_vMeshParam;
    bool m_bMeshFlag1 = true;
    bool m_bMeshFlag2 = true;
};

}  // namespace ZT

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

    // `count` zeroed local and world positions; 0x80000003 for 0 (nothing
    // changes), 0x80000002 when memory runs out.
    Result CreateXYZBuffer(uint32_t count);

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
    uint32_t GetMemoryUsed() const override;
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

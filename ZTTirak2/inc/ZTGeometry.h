// ZT::CGeometry: the abstract kind of spatial object that carries vertex
// data: positions and their world positions, material ids, normals, colours
// and three vertex maps, one further counted object kept with it (the linked
// object), and its own world-bound rule. Concrete geometry classes derive
// from it and supply the collection and depth steps.
//
// World positions are created zero-filled and never refilled here: a bone
// skin writes them, and what puts the positions to be deformed into them is
// the concrete class's choice.
#pragma once

#include "ZTBuffer.h"
#include "ZTSpatial.h"
#include "ZTVector3.h"

namespace ZT {

class CGeometry : public CSpatial {
public:
    CGeometry() noexcept = default;
    ~CGeometry() override;

    // 0x80000003: no geometry is created by class name.
    static Result Factory(CPointer<CBase>& out);

    CBuffer<CVector3<float>>& GetXYZBuffer() noexcept { return m_XYZBuffer; }
    CBuffer<CVector3<float>>& GetWorldXYZBuffer() noexcept { return m_WorldXYZBuffer; }
    const CBuffer<CVector3<float>>& GetWorldXYZBuffer() const noexcept { return m_WorldXYZBuffer; }
    CBuffer<uint32_t>& GetMtlIDBuffer() noexcept { return m_MtlIDBuffer; }
    CBuffer<CVector3<float>>& GetNormalBuffer() noexcept { return m_NormalBuffer; }
    CBuffer<CVector3<float>>& GetWorldNormalBuffer() noexcept { return m_WorldNormalBuffer; }
    CBuffer<CVector3<float>>& GetColorBuffer() noexcept { return m_ColorBuffer; }
    CBuffer<uint32_t>& GetXYZMap() noexcept { return m_XYZMap; }
    CBuffer<uint32_t>& GetNormalMap() noexcept { return m_NormalMap; }
    CBuffer<uint32_t>& GetColorMap() noexcept { return m_ColorMap; }
    CTirak* GetLinkedObject() const noexcept { return m_pLinkedObject.Get(); }
    // Keeps `object` with this geometry (one reference; null: none).
    void SetLinkedObject(CTirak* object) { m_pLinkedObject = object; }
    bool IsSkinned() const noexcept { return m_bSkinned; }
    bool IsBoundDirty() const noexcept { return m_bBoundDirty; }

    // Positions and world positions, `count` zeroed each: both or neither.
    // 0x80000003 for 0 or a count a buffer cannot hold, 0x80000002 when
    // memory runs out; nothing changes on failure.
    Result CreateXYZBuffer(uint32_t count);
    // A zeroed material id per position; 0x80000003 without positions.
    Result CreateXYZMtlID();
    // Normals and world normals, as CreateXYZBuffer.
    Result CreateNormalBuffer(uint32_t count);
    Result CreateColorBuffer(uint32_t count);
    // Empties the three vertex maps, then gives each whose buffer holds data
    // `count` zeroed entries (positions, normals, colours in this order).
    // 0x80000003 for a count of 0 when some buffer holds data, 0x80000002
    // when memory runs out; both end it.
    Result CreateVertexMap(uint32_t count);

    // The world bound from the world positions when a bone skin (exactly
    // that class) is in this geometry's control list or the bound was marked
    // dirty (the mark is cleared); otherwise the local bound through the
    // world matrix.
    Result UpdateWorldBound() override;
    // Every geometry updates after the transforms below this depth.
    int DepthBase() override;

    // The spatial search, then the linked object's.
    CBase* GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const override;
    void GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                 bool kindOf) const override;
    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    // The spatial copy, then a copy of the linked object.
    Result DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const override;
    // The spatial level, then (onto a geometry, else 0x80000005) the nine
    // buffers (all or, for lack of memory, none: 0x80000002) and four flags;
    // the linked object is shared and the target's old one released. The
    // dirty mark stays the target's.
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;
    // The spatial graft, then the linked object's.
    Result GraftTo(CTirak* target) override;
    Result GraftToByMap(std::map<CBase*, CBase*>& copies) override;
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
    // Save refuses (0x80000005, nothing written) material ids that are not
    // one per position and maps not as long as the position map: the level
    // has no room for their own counts.
    bool IsSavable() const noexcept;

    Result CollectRtsUpdateObjs(std::vector<CSpatial*>& list) override = 0;
    Result GetDepth(float time, int& depth) override = 0;

    // The nearest of `triangles` triangles (three indices each into
    // `vertices`) that a ray from `origin` along `direction` hits: true with
    // its index, the distance from the origin in the units of the positions,
    // the point and the unit normal of its winding. Only triangles facing
    // the ray count unless `bothSides`; a point on an edge or at a vertex
    // misses, as does every degenerate triangle. No hit: false, triangle 0,
    // distance the largest float, point and normal zero. The caller keeps
    // every index below the vertex count.
    static bool TriIntersectionTesting(const CVector3<float>& origin, const CVector3<float>& direction, bool bothSides,
                                       const uint32_t* indices, const CVector3<float>* vertices, uint32_t triangles,
                                       uint32_t& triangle, float& distance, CVector3<float>& point,
                                       CVector3<float>& normal) noexcept;
    // As above, over at most indexCount / 3 triangles; a triangle with an
    // index not below vertexCount is skipped.
    static bool TriIntersectionTesting(const CVector3<float>& origin, const CVector3<float>& direction, bool bothSides,
                                       const uint32_t* indices, uint32_t indexCount, const CVector3<float>* vertices,
                                       uint32_t vertexCount, uint32_t triangles, uint32_t& triangle, float& distance,
                                       CVector3<float>& point, CVector3<float>& normal) noexcept;

protected:
    // Buffers (own copies), flags and the dirty mark; no linked object.
    CGeometry(const CGeometry& other);

    // The spatial data step, then the linked object's; positions are not
    // transformed here.
    Result UpdateWorldData(float time) override;

    CBuffer<CVector3<float>> m_XYZBuffer;
    CBuffer<CVector3<float>> m_WorldXYZBuffer;
    CBuffer<uint32_t> m_MtlIDBuffer;
    CBuffer<CVector3<float>> m_NormalBuffer;
    CBuffer<CVector3<float>> m_WorldNormalBuffer;
    CBuffer<CVector3<float>> m_ColorBuffer;
    CBuffer<uint32_t> m_XYZMap;
    CBuffer<uint32_t> m_NormalMap;
    CBuffer<uint32_t> m_ColorMap;
    CPointer<CTirak> m_pLinkedObject;
    bool m_bGeometryFlag1 = false;
    bool m_bGeometryFlag2 = false;
    bool m_bSkinned = false;
    bool m_bGeometryFlag3 = true;
    bool m_bBoundDirty = false;

    friend class CBoneSkinControl;
};

}  // namespace ZT

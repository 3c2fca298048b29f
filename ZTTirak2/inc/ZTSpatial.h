// ZT::CSpatial: the abstract scene-graph level of objects with a place in
// space: a local transform (translation, scale, rotation), a world matrix and
// world bound, a local bound, a parent node (no reference held), a chain of
// bounding meshes and one further counted reference, the link object.
//
// The world update drives the per-object steps declared here; fields are
// written by the owning thread, or by the task of the world update that
// handles this object.
#pragma once

#include "ZTBound.h"
#include "ZTMatrix3.h"
#include "ZTMatrix4.h"
#include "ZTTirak.h"
#include "ZTVector3.h"

namespace ZT {

class CNode;
class CBoundingMesh;

class CSpatial : public CTirak {
public:
    CSpatial() noexcept;
    // Transform, world matrix, bounds, attribute, flags and option; no
    // parent, no link object, no meshes, depth 0.
    CSpatial(const CSpatial& other);
    ~CSpatial() override;

    // 0x80000003: abstract.
    static Result Factory(CPointer<CBase>& out);

    CNode* GetParent() const noexcept { return m_pParent; }
    const CVector3<float>& GetTranslation() const noexcept { return m_vTranslation; }
    const CVector3<float>& GetScale() const noexcept { return m_vScale; }
    const CMatrix3<float>& GetRotation() const noexcept { return m_mRotation; }
    const CMatrix4<float>& GetWorldMatrix() const noexcept { return m_mWorld; }
    const CBound<float>& GetLocalBound() const noexcept { return m_LocalBound; }
    const CBound<float>& GetWorldBound() const noexcept { return m_WorldBound; }
    CBase* GetLinkObject() const noexcept { return m_pLinkObject.Get(); }
    CBoundingMesh* GetBoundingMesh() const noexcept { return m_pBoundingMesh.Get(); }
    int32_t GetSpatialAttribute() const noexcept { return m_nSpatialAttribute; }
    int32_t GetSpatialOption() const noexcept { return m_nSpatialOption; }

    // Replaces translation, rotation and scale by the decomposition of the
    // matrix: row lengths as scale (all negated for a mirroring block), the
    // rows divided by them as rotation, the fourth row as translation. A
    // singular block gives non-finite rotation entries; nothing is refused.
    // The world matrix and bounds are left for the world update.
    void SetRTS(const CMatrix4<float>& m);
    // The local matrix: rotation row i times scale i, translation as row 4.
    CMatrix4<float> Matrix() const noexcept;
    // Appends a mesh to the end of the bounding-mesh chain; 0x80000003 for null.
    Result AttachBoundingMesh(CBoundingMesh* mesh);

    // The tirak search, then the link object, then the bounding meshes.
    CBase* GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const override;
    void GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                 bool kindOf) const override;
    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    // The tirak level, then (onto a spatial target, else 0x80000005) the
    // transform, world matrix, attribute, flags and option; the link object
    // and the mesh chain are shared and the target's old ones released.
    // Bounds, parent and depth of the target stay.
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;
    // The tirak copy, then copies of the link object and the mesh chain.
    Result DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const override;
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
    // The tirak data step, then the bounding-mesh chain's.
    Result UpdateWorldData(float time) override;
    // The tirak graft, then the bounding-mesh chain's.
    Result GraftTo(CTirak* target) override;
    Result GraftToByMap(std::map<CBase*, CBase*>& copies) override;

    // Appends this object (the default body).
    virtual Result CollectRtsUpdateObjs(std::vector<CSpatial*>& list) = 0;
    // The update depth (cached unless the depth flag is set): the largest of
    // the parent's depth + 1, DepthBase() and what the controls and the head
    // bounding mesh report; `depth` is raised to it.
    virtual Result GetDepth(float time, int& depth) = 0;
    // Raises `depth` above this object's depth.
    virtual Result GetNextDepth(float time, int& depth);
    // True when any control asks for synchronisation steps.
    virtual bool IsSyncRequired();
    virtual int DepthBase();
    // The transform step: each control's UpdateWorldRTS (the first failure
    // is returned) and DoRTSUpdate.
    virtual Result UpdateWorldRTS(float time);

    int GetCachedDepth() const noexcept { return m_nDepth; }

    // Brings this subtree to start + span: synchronisation passes every
    // 1 / rate after start and before the end (none for a rate of 0 or less,
    // or not a number), one full pass at the end, this object's bound pass
    // and, with `propagate`, the bounds of every ancestor. The first failure
    // ends it. 0x80000003, before any pass, for a rate whose step is 0 or
    // that asks for more than MaxSyncPasses passes over the span;
    // 0x80000002 when memory runs out.
    Result UpdateGS(float start, float span, float rate, bool propagate);
    // The depth-ordered pass over the whole subtree at one time.
    Result UpdateGSWorldRTS(float time);
    // The depth-ordered pass over what the objects asking for
    // synchronisation depend on.
    Result SyncGSWorldRTS(float time);
    // Refreshes the world bound of every ancestor, the nearest first.
    void PropagateBoundToRoot();

    // The most synchronisation passes one update may ask for.
    static constexpr double MaxSyncPasses = 1000000.0;

protected:
    friend class CNode;

    virtual Result UpdateWorldBound() = 0;

    CNode* m_pParent = nullptr;
    int32_t m_nSpatialAttribute = 0;
    CVector3<float> m_vTranslation;
    CVector3<float> m_vScale;
    CMatrix3<float> m_mRotation;
    CMatrix4<float> m_mWorld;
    CBound<float> m_LocalBound;
    CBound<float> m_WorldBound;
    CPointer<CBase> m_pLinkObject;
    CPointer<CBoundingMesh> m_pBoundingMesh;
    bool m_bSpatialFlag1 = true;
    bool m_bSpatialFlag2 = false;
    bool m_bSpatialFlag3 = false;
    int32_t m_nSpatialOption = 2;
    int32_t m_nDepth = 0;
};

}  // namespace ZT

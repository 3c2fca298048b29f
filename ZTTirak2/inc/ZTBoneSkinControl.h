// ZT::CBoneSkinControl: the control that deforms a geometry by bones. It
// sits in its geometry's control list (the geometry is its owner), keeps a
// list of bones (spatial objects elsewhere in the scene graph, plain
// pointers the caller keeps alive), one reference matrix per bone and each
// vertex's weights. Every world update recomputes one skinning matrix per
// bone and writes the skinned position of every listed vertex into the
// geometry's world positions, reading each position from the same entry.
//
// Built by hand: AddReferenceBone for every bone, AddSkinWeight for the
// weights, BuildIndex, then attach it to its geometry. BuildIndex also packs
// each index list into one contiguous array that the pass runs over; any
// later change of bones or weights drops the packed form, and the pass then
// reads the lists and weight records themselves until BuildIndex runs again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ZTDataControl.h"
#include "ZTMatrix4.h"

namespace ZT {

class CSpatial;
class CGeometry;

class CBoneSkinControl : public CDataControl {
public:
    // The weights of one vertex: the stored weights and their bones'
    // positions in the bone list (in the order added), and the four blend
    // weights BuildIndex derives from them.
    struct CDXSkinWeight {
        std::vector<float> blendWeights;
        std::vector<float> weights;
        std::vector<uint8_t> boneIndices;
    };

    // One vertex of a packed list: its index, then the bone positions and
    // blend weights of its first four weights (zero past its weight count).
    struct CPackedVertex {
        uint32_t vertex;
        uint8_t bones[4];
        float weights[4];
    };

    CBoneSkinControl() = default;
    // Control settings and all lists; no owner, no next control.
    CBoneSkinControl(const CBoneSkinControl& other);
    ~CBoneSkinControl() override;

    // A new skin into out: 0, or 0x80000002.
    static Result Factory(CPointer<CBase>& out);

    const std::vector<std::vector<uint32_t>>& GetIndexLists() const noexcept { return m_indexLists; }
    const std::vector<CMatrix4<float>>& GetReferenceMatrices() const noexcept { return m_referenceMatrices; }
    const std::vector<CMatrix4<float>>& GetBoneMatrices() const noexcept { return m_boneMatrices; }
    const std::vector<CDXSkinWeight>& GetSkinWeights() const noexcept { return m_skinWeights; }
    const std::vector<CSpatial*>& GetBones() const noexcept { return m_bones; }
    // True from BuildIndex until bones or weights change.
    bool HasPackedIndex() const noexcept { return m_bPacked; }

    // Adds a bone with its reference matrix: 0; 1 (nothing changes) for a
    // bone already listed (same id); 0x80000000 for null.
    Result AddReferenceBone(CSpatial* bone, const CMatrix4<float>& matrix);
    // Adds one weight of a vertex for a listed bone, growing the weight
    // records to the vertex: 0. 0x80000000 for a null or unlisted bone;
    // 0x80000003 for a negative vertex or a bone at position 256 or later
    // (a weight names its bone by one byte). Nothing changes on failure.
    Result AddSkinWeight(int32_t vertex, CSpatial* bone, float weight);
    // Empties bones, matrices, weights and lists; marks the skin.
    void RemoveAll();
    // Sorts the vertices into lists by their weight count and derives each
    // vertex's four blend weights (its first four weights, the shortfall to
    // 1 shared out when their sum lies strictly between 0 and 1 or is
    // negative); packs the lists for the pass.
    void BuildIndex();

    // Skins the owner: 1 while inactive; 0x80000003 without an owner;
    // 0x80000005 for an owner that is no geometry, a reference-matrix count
    // unlike the bone count, or a bone position or listed vertex outside the
    // bones, weights or the owner's world positions; 0x80000000 for a null
    // bone, or when the owner's world matrix cannot be inverted on a pass
    // after the first. Nothing is written on failure.
    Result UpdateWorldData(float time) override;
    // One pass as UpdateWorldData, over the packed lists when `packed` and
    // they are built, else over the lists and weight records.
    Result SkinPass(bool packed);
    // Raises depth above every bone's depth; always 0.
    Result GetUpdateDepth(float time, int& depth) override;
    float MaxControlTime() const override;
    Result DoDataUpdate() override;

    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    Result CopyConstructTo(CPointer<CBase>& copy) const override;
    Result DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const override;
    // The control level, then (onto a skin, else 0x80000005) lists, bones,
    // weights and reference matrices.
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;
    // Every bone becomes the same-named spatial object under the target (or
    // its copy from the map); one not found: 0x80030001 and the bones stay.
    // Then the control-level graft. A null target: 0x80000003.
    Result GraftTo(CTirak* target) override;
    Result GraftToByMap(std::map<CBase*, CBase*>& copies) override;
    uint32_t GetMemoryUsed() const override;

    // Persistence of this level (the frame and its rules are in ZTStream.h).
    // Older skins stored bone by bone are kept pending from Load to Link and
    // converted there, once bones and owner are known.
    Result SaveVersion(CStream& stream) const;
    const CVersion& Version(CStream& stream) const;
    Result Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result Save(CStream& stream, CProgress* progress) const override;
    uint32_t GetDiskUsed() const override;
    bool IsLinkObjectRequired() const override;
    // Bones that do not outlive the load become empty slots (the pass then
    // refuses to run).
    void DropUnheldReferences(const CStream::ObjectSet& kept) override;
    bool HasUnheldReferences() const override;
    // True while older data waits for Link.
    bool HasPending20Data() const noexcept { return m_bPending20; }

    // One vertex pair of the older layout, as stored.
    struct CPair20 {
        uint32_t vertex;
        float weight;
    };
    static_assert(sizeof(CPair20) == 8, "a stored pair is its vertex and weight, unpadded");
    // One bone record of the older layout.
    struct CData {
        CMatrix4<float> matrix;
        std::vector<CPair20> pairs;
    };

protected:
    // Builds the current members from the pending records keyed by bone;
    // every pair's vertex must be below the owner's vertex count.
    void Convert20To21();

    std::vector<std::vector<uint32_t>> m_indexLists;
    std::vector<CMatrix4<float>> m_referenceMatrices;
    std::vector<CMatrix4<float>> m_boneMatrices;
    std::vector<CDXSkinWeight> m_skinWeights;
    std::vector<CSpatial*> m_bones;

private:
    Result CheckPass(const CGeometry& geometry, bool packed) const;
    void ComputeBoneMatrices(const CMatrix4<float>* inverseWorld);
    void PassListed(CVector3<float>* positions, const CMatrix4<float>& world) const noexcept;
    void PassPacked(CVector3<float>* positions, const CMatrix4<float>& world) const noexcept;
    void DropPacked() noexcept;

    // The packed form: list 0's vertices, then lists 1, 2, ... packed; one
    // past the largest vertex and the largest bone position they read.
    std::vector<uint32_t> m_packedUnweighted;
    std::vector<std::vector<CPackedVertex>> m_packedLists;
    uint32_t m_nPackedVertexEnd = 0;
    uint32_t m_nPackedBoneEnd = 0;
    bool m_bPacked = false;

    // Older records by stored id after Load; by bone (ascending object id)
    // once Link has resolved them.
    std::map<uint32_t, std::unique_ptr<CData>> m_pending20ByID;
    std::map<ZTObjectID, std::pair<CSpatial*, std::unique_ptr<CData>>> m_pending20ByBone;
    bool m_bPending20 = false;
};

}  // namespace ZT

/*
 * Moves a geometry's world positions in place by a weighted blend of bone matrices. Bones go in
 * before the weights that name them; BuildIndex then groups the vertices by weight count and
 * derives a packed copy of what the pass reads. UpdateWorldData runs SkinPass, which checks the
 * ranges, computes one matrix per bone and takes either the packed or the listed pass, two routes
 * meant to give the same bits. Adding a bone or a weight drops the packed copy, and the listed
 * pass serves until BuildIndex runs again.
 */
#include "ZTBoneSkinControl.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ZTGeometry.h"
#include "ZTSpatial.h"

namespace ZT {

namespace {

// The point transform with the divide by w, in the order of
// Vec3TransformCoord, inlined for the packed pass.
inline void TransformCoordInline(CVector3<float>& p, const float* m) noexcept
{
    // The point is a row vector and the translation sits in m[12] to m[14]: (1, 2, 3) under an
    // identity matrix with m[12] = 5 gives w = 1 and x = 6. The brackets fix the order of the
    // float sums; regrouping them can change the last bits.
    const float x = p.x, y = p.y, z = p.z;
    const float w = ((x * m[3] + y * m[7]) + z * m[11]) + m[15];
    const float rx = (((x * m[0] + y * m[4]) + z * m[8]) + m[12]) / w;
    const float ry = (((x * m[1] + y * m[5]) + z * m[9]) + m[13]) / w;
    const float rz = (((x * m[2] + y * m[6]) + z * m[10]) + m[14]) / w;
    p = CVector3<float>(rx, ry, rz);
}

// One matrix row as four float lanes; lanewise arithmetic is the same IEEE
// single-precision operation per lane as the scalar code.
using Row = float __attribute__((vector_size(16)));

inline Row LoadRow(const float* row) noexcept
{
    Row r;
    // The copy asks for no alignment of the matrix; reading through a pointer to Row would require
    // 16-byte alignment.
    std::memcpy(&r, row, sizeof r);
    return r;
}

// Bones match by object id, not by address, and the first match wins. Neither the argument nor an
// entry of the list may be null, since both are dereferenced untested. Returns -1 when no bone
// matches.
int32_t FindBone(const std::vector<CSpatial*>& bones, const CSpatial* bone) noexcept
{
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i]->GetObjectID() == bone->GetObjectID()) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

// The copy points at the same bones as the source until a graft replaces them. The packed form can
// be taken over as it is, because it names vertices and bones by index and not by address.
CBoneSkinControl::CBoneSkinControl(const CBoneSkinControl& other)
    : CDataControl(other),
      m_indexLists(other.m_indexLists),
      m_referenceMatrices(other.m_referenceMatrices),
      m_boneMatrices(other.m_boneMatrices),
      m_skinWeights(other.m_skinWeights),
      m_bones(other.m_bones),
      m_packedUnweighted(other.m_packedUnweighted),
      m_packedLists(other.m_packedLists),
      m_nPackedVertexEnd(other.m_nPackedVertexEnd),
      m_nPackedBoneEnd(other.m_nPackedBoneEnd),
      m_bPacked(other.m_bPacked)
{}

CBoneSkinControl::~CBoneSkinControl() { RemoveAll(); }

Result CBoneSkinControl::Factory(CPointer<CBase>& out)
{
    CBoneSkinControl* skin = new (std::nothrow) CBoneSkinControl();
    out = skin;
    return skin ? ZT_OK : ZT_E_OUTOFMEMORY;
}

Result CBoneSkinControl::CopyConstructTo(CPointer<CBase>& copy) const
{
    CBoneSkinControl* skin = new (std::nothrow) CBoneSkinControl(*this);
    copy = skin;
    return skin ? ZT_OK : ZT_E_OUTOFMEMORY;
}

Result CBoneSkinControl::DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const
{
    return CControl::DeepCopyTo(copy, copies, progress);
}

const CRtti* CBoneSkinControl::GetRtti() const noexcept { return &g_CBoneSkinControlRtti; }

CVersion CBoneSkinControl::Version() const noexcept { return CVersion(2, 1); }

// With a length of 0, CControl::CollectPriorityInfo adds no entry for a scaled time of 0 or later,
// as 0 > t is false there.
float CBoneSkinControl::MaxControlTime() const { return 0.0f; }

Result CBoneSkinControl::DoDataUpdate() { return ZT_NOTHING_DONE; }

// Must run whenever bones or weights change without a rebuild. Clearing m_bPacked is what sends
// SkinPass to the listed pass, so stale packed weights are not used.
void CBoneSkinControl::DropPacked() noexcept
{
    m_bPacked = false;
    m_packedUnweighted.clear();
    m_packedLists.clear();
    m_nPackedVertexEnd = 0;
    m_nPackedBoneEnd = 0;
}

Result CBoneSkinControl::AddReferenceBone(CSpatial* bone, const CMatrix4<float>& matrix)
{
    if (!bone) return ZT_E_FAIL;
    if (FindBone(m_bones, bone) >= 0) return ZT_NOTHING_DONE;
    // Room is made before either vector grows. If this allocation throws, nothing has changed;
    // once it has succeeded, the second push needs no memory, so bones and matrices stay equal in
    // number, as CheckPass demands.
    m_referenceMatrices.reserve(m_referenceMatrices.size() + 1);
    m_bones.push_back(bone);
    m_referenceMatrices.push_back(matrix);
    DropPacked();
    return ZT_OK;
}

Result CBoneSkinControl::AddSkinWeight(int32_t vertex, CSpatial* bone, float weight)
{
    if (!bone) return ZT_E_FAIL;
    const int32_t i = FindBone(m_bones, bone);
    if (i < 0) return ZT_E_FAIL;
    // Bone indices are stored in one byte, so bone 256 would wrap round to bone 0. A negative
    // vertex would become a huge size in the cast below.
    if (vertex < 0 || i > 255) return ZT_E_INVALIDARG;
    // Skipped vertices get empty records: a first weight for vertex 5 makes six records, and
    // BuildIndex lists 0 to 4 as unweighted, to be moved by the geometry's own world matrix.
    if (static_cast<size_t>(vertex) >= m_skinWeights.size()) m_skinWeights.resize(static_cast<size_t>(vertex) + 1);
    CDXSkinWeight& w = m_skinWeights[static_cast<size_t>(vertex)];
    w.boneIndices.push_back(static_cast<uint8_t>(i));
    w.weights.push_back(weight);
    DropPacked();
    return ZT_OK;
}

void CBoneSkinControl::RemoveAll()
{
    m_indexLists.clear();
    m_skinWeights.clear();
    m_boneMatrices.clear();
    m_referenceMatrices.clear();
    m_bones.clear();
    DropPacked();
    SetModified(true);
}

void CBoneSkinControl::BuildIndex()
{
    DropPacked();
    m_indexLists.clear();
    // List k holds the vertices with exactly k weights. Three vertices with 0, 2 and 5 weights
    // make six lists and land in lists 0, 2 and 5. Each vertex is in one list only, which matters
    // because the passes work in place: a second visit would transform a position already moved.
    size_t most = 0;
    for (const CDXSkinWeight& w : m_skinWeights) most = std::max(most, w.weights.size());
    m_indexLists.resize(most + 1);
    for (size_t i = 0; i < m_skinWeights.size(); ++i) {
        m_indexLists[m_skinWeights[i].weights.size()].push_back(static_cast<uint32_t>(i));
    }
    for (CDXSkinWeight& w : m_skinWeights) {
        std::vector<float>& b = w.blendWeights;
        b.resize(4, 0.0f);
        // Only the first four weights count, in the order they were added and not by size. The
        // source weights are left alone, so a repeated build starts from the same values.
        const size_t k = std::min<size_t>(w.weights.size(), 4);
        float s = 0.0f;
        for (size_t j = 0; j < k; ++j) {
            b[j] = w.weights[j];
            s = s + b[j];
        }
        // A NaN sum fails the first test; sums of 0 or at least 1 stay.
        if (s < 1.0f && s != 0.0f) {
            // The shortfall is shared equally, not in proportion: 0.5 and 0.3 sum to 0.8, so each
            // gains 0.1 and they become 0.6 and 0.4. A weight of 0 among the used ones gains too
            // and brings its bone into the blend. The count cannot be 0 here, since the sum would
            // then be 0.
            const float r = (1.0f - s) / static_cast<float>(k);
            for (size_t j = 0; j < k; ++j) b[j] = b[j] + r;
        }
        for (size_t j = k; j < 4; ++j) b[j] = 0.0f;
        if (w.boneIndices.size() < 4) w.boneIndices.resize(4, 0);
    }

    // The packed form: per vertex only what the pass reads, side by side.
    m_packedUnweighted = m_indexLists[0];
    m_packedLists.resize(m_indexLists.size());
    // One past the highest bone index that carries a positive weight. With bone 3 weighted and
    // bone 7 at weight 0 the result is 4, because the passes skip bone 7 and never read its
    // matrix.
    uint32_t boneEnd = 0;
    for (size_t k = 1; k < m_indexLists.size(); ++k) {
        const size_t used = std::min<size_t>(k, 4);
        std::vector<CPackedVertex>& packed = m_packedLists[k];
        packed.reserve(m_indexLists[k].size());
        for (const uint32_t v : m_indexLists[k]) {
            const CDXSkinWeight& w = m_skinWeights[v];
            CPackedVertex p{v, {0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.0f}};
            for (size_t j = 0; j < used; ++j) {
                p.weights[j] = w.blendWeights[j];
                p.bones[j] = w.boneIndices[j];
                if (p.weights[j] > 0.0f) boneEnd = std::max<uint32_t>(boneEnd, p.bones[j] + 1u);
            }
            packed.push_back(p);
        }
    }
    m_nPackedVertexEnd = static_cast<uint32_t>(m_skinWeights.size());
    m_nPackedBoneEnd = boneEnd;
    // Set last, so an allocation that throws during the build leaves the flag false and the
    // half-made lists unused.
    m_bPacked = true;
}

Result CBoneSkinControl::CheckPass(const CGeometry& geometry, bool packed) const
{
    // Every bone is tested, even one that no vertex uses, because ComputeBoneMatrices dereferences
    // them all.
    for (const CSpatial* bone : m_bones) {
        if (!bone) return ZT_E_FAIL;
    }
    if (m_referenceMatrices.size() != m_bones.size()) return ZT_E_WRONGKIND;
    const size_t positions = geometry.m_WorldXYZBuffer.GetCount();
    if (packed) {
        // Two comparisons cover the whole packed form, as BuildIndex has recorded the ends of its
        // vertex and bone ranges. They are repeated on each pass because the geometry's buffer can
        // change size without this control being told.
        if (m_nPackedVertexEnd > positions || m_nPackedBoneEnd > m_bones.size()) return ZT_E_WRONGKIND;
        return ZT_OK;
    }
    // Exactly what the listed pass reads: every listed vertex's position and
    // weight record, and the bone of each positive blend weight it uses.
    for (size_t k = 0; k < m_indexLists.size(); ++k) {
        const size_t used = std::min<size_t>(k, 4);
        for (const uint32_t v : m_indexLists[k]) {
            if (v >= positions || v >= m_skinWeights.size()) return ZT_E_WRONGKIND;
            if (k == 0) continue;
            const CDXSkinWeight& w = m_skinWeights[v];
            if (w.blendWeights.size() < used) return ZT_E_WRONGKIND;
            for (size_t j = 0; j < used; ++j) {
                if (!(w.blendWeights[j] > 0.0f)) continue;
                if (j >= w.boneIndices.size() || w.boneIndices[j] >= m_bones.size()) return ZT_E_WRONGKIND;
            }
        }
    }
    return ZT_OK;
}

// Needs CheckPass to have succeeded, since it indexes the reference matrices by bone and follows
// each bone pointer. The factors are multiplied in the order inverse world if given, reference,
// bone world; matrix products do not commute, so this order must stay.
void CBoneSkinControl::ComputeBoneMatrices(const CMatrix4<float>* inverseWorld)
{
    m_boneMatrices.resize(m_bones.size());
    for (size_t i = 0; i < m_bones.size(); ++i) {
        const CMatrix4<float>& bone = m_bones[i]->GetWorldMatrix();
        if (inverseWorld) {
            CMatrix4<float> front;
            MatrixMultiply(&front, inverseWorld, &m_referenceMatrices[i]);
            MatrixMultiply(&m_boneMatrices[i], &front, &bone);
        } else {
            MatrixMultiply(&m_boneMatrices[i], &m_referenceMatrices[i], &bone);
        }
    }
}

void CBoneSkinControl::PassListed(CVector3<float>* positions, const CMatrix4<float>& world) const noexcept
{
    // The list number decides the matrix: list 0 uses the geometry's world matrix, the others a
    // blend of up to four bone matrices. A vertex in list 6 therefore still reads four weights.
    for (size_t k = 0; k < m_indexLists.size(); ++k) {
        const size_t used = std::min<size_t>(k, 4);
        for (const uint32_t v : m_indexLists[k]) {
            CVector3<float>& p = positions[v];
            if (k == 0) {
                const CVector3<float> in = p;
                Vec3TransformCoord(&p, &in, &world);
                continue;
            }
            const CDXSkinWeight& w = m_skinWeights[v];
            CMatrix4<float> s = CMatrix4<float>::Zero;
            for (size_t j = 0; j < used; ++j) {
                const float b = w.blendWeights[j];
                if (b > 0.0f) s = s + b * m_boneMatrices[w.boneIndices[j]];
            }
            const CVector3<float> in = p;
            Vec3TransformCoord(&p, &in, &s);
        }
    }
}

void CBoneSkinControl::PassPacked(CVector3<float>* positions, const CMatrix4<float>& world) const noexcept
{
    // The matrix converts to a pointer to its 16 floats, four to a row, the layout LoadRow and
    // TransformCoordInline expect.
    const float* w = world;
    for (const uint32_t v : m_packedUnweighted) TransformCoordInline(positions[v], w);
    const CMatrix4<float>* bones = m_boneMatrices.data();
    for (size_t k = 1; k < m_packedLists.size(); ++k) {
        const size_t used = std::min<size_t>(k, 4);
        for (const CPackedVertex& pv : m_packedLists[k]) {
            // Four lanes per matrix row: each lane takes the same single
            // products and sums in the same order as the listed pass (from
            // +0, weight by weight), so the results are the same bits.
            Row s[4] = {};
            for (size_t j = 0; j < used; ++j) {
                const float b = pv.weights[j];
                if (!(b > 0.0f)) continue;
                const float* m = bones[pv.bones[j]];
                for (int r = 0; r < 4; ++r) s[r] = s[r] + b * LoadRow(m + 4 * r);
            }
            CVector3<float>& p = positions[pv.vertex];
            // Lane c: ((x * s0c + y * s1c) + z * s2c) + s3c; lane 3 is w.
            const Row t = ((p.x * s[0] + p.y * s[1]) + p.z * s[2]) + s[3];
            // For bone matrices whose last column is 0, 0, 0, 1, lane 3 equals the sum of the
            // weights. Weights of 0.8 and 0.8 thus give w = 1.6, and the divide turns the sum back
            // into an average; this is why BuildIndex can leave sums above 1 alone.
            p = CVector3<float>(t[0] / t[3], t[1] / t[3], t[2] / t[3]);
        }
    }
}

Result CBoneSkinControl::UpdateWorldData(float) { return SkinPass(true); }

Result CBoneSkinControl::SkinPass(bool packed)
{
    if (!m_bActive) return ZT_NOTHING_DONE;
    if (!m_pObject) return ZT_E_INVALIDARG;
    if (!m_pObject->IsKindOf(&g_CGeometryRtti)) return ZT_E_WRONGKIND;
    CGeometry& geometry = *static_cast<CGeometry*>(m_pObject);
    // A request for the packed pass is only a preference; without a current packed form the listed
    // pass runs.
    packed = packed && m_bPacked;
    // All checks, and the inversion below, come before the first write, so a failed pass leaves
    // the positions as they were.
    const Result check = CheckPass(geometry, packed);
    if (check.IsFailed()) return check;
    const CMatrix4<float>& world = geometry.GetWorldMatrix();
    CMatrix4<float> inverse;
    if (geometry.m_bSkinned) {
        // A singular world matrix would turn every skinned vertex into NaN.
        if (!MatrixInverse(&inverse, &world)) return ZT_E_FAIL;
    }
    ComputeBoneMatrices(geometry.m_bSkinned ? &inverse : nullptr);
    CVector3<float>* positions = geometry.m_WorldXYZBuffer.GetData();
    if (packed) {
        PassPacked(positions, world);
    } else {
        PassListed(positions, world);
    }
    // Set only after the matrices are computed, because the flag also selects the inverse above.
    // While it stays set, the next pass puts the inverse world matrix in front of each reference
    // matrix.
    geometry.m_bSkinned = true;
    geometry.m_bGeometryFlag3 = true;
    return ZT_OK;
}

// Raises depth to that of the deepest bone and never lowers it, so the caller's value acts as a
// floor. Null bones are passed over here, though CheckPass refuses them.
Result CBoneSkinControl::GetUpdateDepth(float time, int& depth)
{
    for (CSpatial* bone : m_bones) {
        if (!bone) continue;
        int d = 0;
        bone->GetNextDepth(time, d);
        if (d > depth) depth = d;
    }
    return ZT_OK;
}

Result CBoneSkinControl::AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress)
{
    const Result r = CDataControl::AssignTo(target, released, progress);
    if (r.IsFailed() || target == this) return r;
    if (!target->IsKindOf(&g_CBoneSkinControlRtti)) return ZT_E_WRONGKIND;
    CBoneSkinControl* t = static_cast<CBoneSkinControl*>(target);
    // The bone matrices are not copied, since each pass computes them afresh before reading them.
    t->m_indexLists = m_indexLists;
    t->m_bones = m_bones;
    t->m_skinWeights = m_skinWeights;
    t->m_referenceMatrices = m_referenceMatrices;
    // The packed form belongs to the lists and weights just copied.
    t->m_packedUnweighted = m_packedUnweighted;
    t->m_packedLists = m_packedLists;
    t->m_nPackedVertexEnd = m_nPackedVertexEnd;
    t->m_nPackedBoneEnd = m_nPackedBoneEnd;
    t->m_bPacked = m_bPacked;
    return ZT_OK;
}

Result CBoneSkinControl::GraftTo(CTirak* target)
{
    if (!target) return ZT_E_INVALIDARG;
    // Every counterpart is found first, so a missing one leaves no bone
    // unset.
    std::vector<CSpatial*> bones(m_bones.size());
    for (size_t i = 0; i < m_bones.size(); ++i) {
        if (!m_bones[i]) return ZT_E_GRAFTNOTFOUND;
        CBase* found = target->GetObjectByNameRtti(m_bones[i]->GetName().c_str(), &g_CSpatialRtti, true);
        if (!found) return ZT_E_GRAFTNOTFOUND;
        bones[i] = static_cast<CSpatial*>(found);
    }
    // The counterparts keep the order of the old bones, so the indices in the weights and in the
    // packed form still fit and no rebuild is needed.
    m_bones = std::move(bones);
    return CDataControl::GraftTo(target);
}

Result CBoneSkinControl::GraftToByMap(std::map<CBase*, CBase*>& copies)
{
    std::vector<CSpatial*> bones(m_bones.size());
    for (size_t i = 0; i < m_bones.size(); ++i) {
        const auto it = copies.find(m_bones[i]);
        // The kind is tested before the cast below, and m_bones is replaced only once all bones
        // are found, so a failure leaves the old list whole.
        if (it == copies.end() || !it->second || !it->second->IsKindOf(&g_CSpatialRtti)) return ZT_E_GRAFTNOTFOUND;
        bones[i] = static_cast<CSpatial*>(it->second);
    }
    m_bones = std::move(bones);
    return CDataControl::GraftToByMap(copies);
}

}  // namespace ZT

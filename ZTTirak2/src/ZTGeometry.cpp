/*
 * Implements the vertex-carrying part of a scene object, plus ray tests against indexed triangles.
 * Positions and normals are held as pairs, a local buffer and a world one, and the code that
 * creates, copies or assigns them keeps both halves at the same count. A geometry may also hold
 * one linked object; searching, copying, grafting and world updates run the CSpatial part first
 * and then go on to that object. Vertex buffers have to exist before the material ids and vertex
 * maps, since those are set up according to them.
 */
#include "ZTGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <utility>

#include "ZTCopyJournal.h"
#include "ZTControl.h"

namespace ZT {

namespace {

using Vec = CVector3<float>;

// Products and sums rounded to float one at a time, in this order.
float RoundedDot(const Vec& a, const Vec& b) noexcept
{
    float s = 0.0f;
    s = s + a.x * b.x;
    s = s + a.y * b.y;
    s = s + a.z * b.z;
    return s;
}

Vec EdgeCross(const Vec& a, const Vec& b) noexcept
{
    return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// One triangle against the ray: true with the hit point and unit normal.
bool HitTriangle(const Vec& origin, const Vec& direction, bool bothSides, const Vec& a, const Vec& b, const Vec& c,
                 Vec& point, Vec& normal) noexcept
{
    Vec n = EdgeCross(b - a, c - a);
    // For a triangle with no area the length is zero, so the division is skipped and n stays the
    // zero vector instead of turning into NaN.
    const float len = std::sqrt(RoundedDot(n, n));
    if (len != 0.0f) {
        const float inv = 1.0f / len;
        n = Vec(n.x * inv, n.y * inv, n.z * inv);
    }
    const float facing = RoundedDot(n, direction);
    // The winding a, b, c decides the front: a ray running along the normal, or parallel to the
    // face, counts as a miss unless both sides are wanted.
    if (!bothSides && facing >= 0.0f) return false;
    // Solves for the plane in multiples of direction, which need not be of unit length. With a
    // (0,0,0), b (1,0,0), c (0,1,0), origin (0.25,0.25,1) and direction (0,0,-1), n is (0,0,1),
    // facing is -1 and t is 1, so p is (0.25,0.25,0). The three edge tests then give 0.25, 0.5 and
    // 0.25, a hit.
    const float t = -(RoundedDot(n, origin) - RoundedDot(n, a)) / facing;
    // The plane lies behind the origin. A t of exactly zero, an origin on the plane, still goes on
    // to the edge tests.
    if (t < 0.0f) return false;
    const Vec p(origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z);
    // Strictly inside all three edges; a degenerate triangle (zero normal)
    // gives zero for each and never passes, nor does a NaN from a parallel ray.
    if (!(RoundedDot(n, EdgeCross(b - a, p - a)) > 0.0f)) return false;
    if (!(RoundedDot(n, EdgeCross(c - b, p - b)) > 0.0f)) return false;
    if (!(RoundedDot(n, EdgeCross(a - c, p - c)) > 0.0f)) return false;
    point = p;
    normal = n;
    return true;
}

// Walks the whole list and keeps the nearest hit. The outputs are reset first, so a miss leaves
// triangle 0 and distance FLT_MAX; as 0 is also a real triangle number, callers must go by the
// return value. The valid predicate sees each index triple before any vertex is read through it.
template <typename Valid>
bool TestTriangles(const Vec& origin, const Vec& direction, bool bothSides, const uint32_t* indices,
                   const Vec* vertices, uint32_t triangles, Valid valid, uint32_t& triangle, float& distance,
                   Vec& point, Vec& normal) noexcept
{
    triangle = 0;
    distance = FLT_MAX;
    point = Vec(0.0f, 0.0f, 0.0f);
    normal = Vec(0.0f, 0.0f, 0.0f);
    bool hit = false;
    for (uint32_t i = 0; i < triangles; ++i) {
        // Widened before multiplying: in 32 bits the product would wrap from i = 1431655766 on,
        // where 3 * i would come out as 2.
        const uint32_t* t = indices + 3 * static_cast<size_t>(i);
        if (!valid(t)) continue;
        Vec p, n;
        if (!HitTriangle(origin, direction, bothSides, vertices[t[0]], vertices[t[1]], vertices[t[2]], p, n)) {
            continue;
        }
        hit = true;
        const Vec d = p - origin;
        // Measured between the points instead of taken from t, so the distance does not depend on
        // the length of direction.
        const float dist = std::sqrt(RoundedDot(d, d));
        // Strictly nearer only, so on a tie the earlier triangle stays: distances 5, 3, 3 report
        // triangle 1.
        if (distance > dist) {
            triangle = i;
            distance = dist;
            point = p;
            normal = n;
        }
    }
    return hit;
}

// Both buffers of a pair, made in full before either replaces the old one.
Result CreatePair(CBuffer<Vec>& first, CBuffer<Vec>& second, uint32_t count)
{
    // A count of zero is refused before anything is touched, so it cannot be used to empty a pair;
    // the old buffers stay.
    if (count == 0) return ZT_E_INVALIDARG;
    CBuffer<Vec> a, b;
    Result r = a.CreateBuffer(count);
    if (r.IsFailed()) return r;
    r = b.CreateBuffer(count);
    if (r.IsFailed()) return r;
    first = std::move(a);
    second = std::move(b);
    return ZT_OK;
}

}  // namespace

// Takes no buffer sizes, so the caller must guarantee three indices for each triangle and that
// every index lies within the vertices.
bool CGeometry::TriIntersectionTesting(const Vec& origin, const Vec& direction, bool bothSides, const uint32_t* indices,
                                       const Vec* vertices, uint32_t triangles, uint32_t& triangle, float& distance,
                                       Vec& point, Vec& normal) noexcept
{
    // Zeroing the count instead of returning early lets TestTriangles still reset the outputs for
    // null input.
    if (!indices || !vertices) triangles = 0;
    return TestTriangles(
        origin, direction, bothSides, indices, vertices, triangles, [](const uint32_t*) { return true; }, triangle,
        distance, point, normal);
}

bool CGeometry::TriIntersectionTesting(const Vec& origin, const Vec& direction, bool bothSides, const uint32_t* indices,
                                       uint32_t indexCount, const Vec* vertices, uint32_t vertexCount,
                                       uint32_t triangles, uint32_t& triangle, float& distance, Vec& point,
                                       Vec& normal) noexcept
{
    if (!indices || !vertices) triangles = 0;
    // Only whole triples present in the index list are tested: with 10 indices at most 3
    // triangles, the tenth index being ignored.
    if (triangles > indexCount / 3) triangles = indexCount / 3;
    // A triangle with an index outside the vertices is skipped, not treated as an error, and the
    // others keep their numbers.
    return TestTriangles(
        origin, direction, bothSides, indices, vertices, triangles,
        [vertexCount](const uint32_t* t) { return t[0] < vertexCount && t[1] < vertexCount && t[2] < vertexCount; },
        triangle, distance, point, normal);
}

// Copies buffers and flags but not m_pLinkedObject; DeepCopyTo attaches a copy of that afterwards.
CGeometry::CGeometry(const CGeometry& other)
    : CSpatial(other),
      m_XYZBuffer(other.m_XYZBuffer),
      m_WorldXYZBuffer(other.m_WorldXYZBuffer),
      m_MtlIDBuffer(other.m_MtlIDBuffer),
      m_NormalBuffer(other.m_NormalBuffer),
      m_WorldNormalBuffer(other.m_WorldNormalBuffer),
      m_ColorBuffer(other.m_ColorBuffer),
      m_XYZMap(other.m_XYZMap),
      m_NormalMap(other.m_NormalMap),
      m_ColorMap(other.m_ColorMap),
      m_bGeometryFlag1(other.m_bGeometryFlag1),
      m_bGeometryFlag2(other.m_bGeometryFlag2),
      m_bSkinned(other.m_bSkinned),
      m_bGeometryFlag3(other.m_bGeometryFlag3),
      m_bBoundDirty(other.m_bBoundDirty)
{
    // A pair that could not be copied in full is dropped whole, so the
    // readers never meet unequal counts.
    if (m_XYZBuffer.GetCount() != m_WorldXYZBuffer.GetCount()) {
        m_XYZBuffer.Free();
        m_WorldXYZBuffer.Free();
    }
    if (m_NormalBuffer.GetCount() != m_WorldNormalBuffer.GetCount()) {
        m_NormalBuffer.Free();
        m_WorldNormalBuffer.Free();
    }
}

CGeometry::~CGeometry()
{
    m_pLinkedObject.Reset();
    m_ColorMap.Free();
    m_NormalMap.Free();
    m_XYZMap.Free();
    m_ColorBuffer.Free();
    m_WorldNormalBuffer.Free();
    m_NormalBuffer.Free();
    m_MtlIDBuffer.Free();
    m_WorldXYZBuffer.Free();
    m_XYZBuffer.Free();
}

Result CGeometry::Factory(CPointer<CBase>&) { return ZT_E_INVALIDARG; }

Result CGeometry::CreateXYZBuffer(uint32_t count) { return CreatePair(m_XYZBuffer, m_WorldXYZBuffer, count); }

// Sized from the current positions, so CreateXYZBuffer must come first, and this has to be called
// again when the vertex count changes, as CreateXYZBuffer leaves the ids alone.
Result CGeometry::CreateXYZMtlID()
{
    if (m_XYZBuffer.GetCount() == 0) return ZT_E_INVALIDARG;
    return m_MtlIDBuffer.CreateBuffer(m_XYZBuffer.GetCount());
}

Result CGeometry::CreateNormalBuffer(uint32_t count) { return CreatePair(m_NormalBuffer, m_WorldNormalBuffer, count); }

Result CGeometry::CreateColorBuffer(uint32_t count) { return m_ColorBuffer.CreateBuffer(count); }

// Drops all three maps, then makes one for each vertex buffer that exists at this moment. With
// positions and normals but no colours, m_ColorMap stays empty and the result is still ZT_OK. The
// old maps are gone even if a creation fails.
Result CGeometry::CreateVertexMap(uint32_t count)
{
    m_XYZMap.Free();
    m_NormalMap.Free();
    m_ColorMap.Free();
    const std::pair<bool, CBuffer<uint32_t>*> maps[] = {
        {m_XYZBuffer.GetData() != nullptr, &m_XYZMap},
        {m_NormalBuffer.GetData() != nullptr, &m_NormalMap},
        {m_ColorBuffer.GetData() != nullptr, &m_ColorMap},
    };
    for (const auto& [present, map] : maps) {
        if (!present) continue;
        const Result r = map->CreateBuffer(count);
        if (r.IsFailed()) return r;
    }
    return ZT_OK;
}

// Takes the bound from the world vertices when they were marked changed or a skin deforms them,
// and otherwise just transforms the local bound, which needs no pass over the vertices.
Result CGeometry::UpdateWorldBound()
{
    // Only a skin of this geometry's own list deforms it; one reached through
    // the linked object or the meshes belongs to another object.
    bool skinned = false;
    for (const CControl* c = m_pControls.Get(); c && !skinned; c = c->GetNextControl()) {
        // Compares for the exact type, so a control derived from the skin control does not count
        // here.
        skinned = c->GetRtti() == &g_CBoneSkinControlRtti;
    }
    if (m_bBoundDirty || skinned) {
        const uint32_t count = std::min(m_XYZBuffer.GetCount(), m_WorldXYZBuffer.GetCount());
        m_WorldBound.ComputeFromData(static_cast<int>(count), m_WorldXYZBuffer.GetData());
        // Clearing the flag sends the next call to the cheaper branch, except for a skinned
        // geometry, which is measured afresh on every call.
        m_bBoundDirty = false;
    } else {
        m_WorldBound = m_LocalBound.TransformBy(m_mWorld);
    }
    return ZT_OK;
}

int CGeometry::DepthBase() { return 0x100000; }

// The linked object is searched only when the CSpatial part finds nothing, so a match there wins
// over one in the link.
CBase* CGeometry::GetObjectByNameRtti(const wchar_t* name, const CRtti* type, bool kindOf) const
{
    if (CBase* found = CSpatial::GetObjectByNameRtti(name, type, kindOf)) return found;
    return SearchHeld(this, m_pLinkedObject.Get(), name, type, kindOf);
}

void CGeometry::GetAllObjectsByNameRtti(std::vector<CBase*>& found, const wchar_t* name, const CRtti* type,
                                        bool kindOf) const
{
    CSpatial::GetAllObjectsByNameRtti(found, name, type, kindOf);
    SearchAllHeld(this, m_pLinkedObject.Get(), found, name, type, kindOf);
}

const CRtti* CGeometry::GetRtti() const noexcept { return &g_CGeometryRtti; }

CVersion CGeometry::Version() const noexcept { return CVersion(2, 1); }

Result CGeometry::DeepCopyTo(CPointer<CBase>& copy, std::map<CBase*, CBase*>& copies, CProgress* progress) const
{
    // Opened before the base copy so that one journal spans both the base part and the linked
    // object.
    internal::CCopyJournal journal(copies);
    const Result r = CSpatial::DeepCopyTo(copy, copies, progress);
    // Anything but a plain success ends here, and ZT_NOTHING_DONE is handed back unchanged without
    // copying the linked object.
    if (r.IsFailed() || r == ZT_NOTHING_DONE) return r;
    if (m_pLinkedObject) {
        CPointer<CBase> linked;
        // Uses the same map as the base copy, so an object reached both through the link and
        // elsewhere is matched to a single copy.
        const Result lr = m_pLinkedObject->DeepCopyTo(linked, copies, progress);
        if (lr.IsFailed()) return lr;
        CGeometry* out = static_cast<CGeometry*>(copy.Get());
        out->m_pLinkedObject = static_cast<CTirak*>(linked.Get());
        out->SetModified(true);
    }
    return ZT_OK;
}

Result CGeometry::AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress)
{
    const Result r = CSpatial::AssignTo(target, released, progress);
    if (r.IsFailed() || target == this) return r;
    // Guards the static_cast below, which does no check of its own.
    if (!target->IsKindOf(&g_CGeometryRtti)) return ZT_E_WRONGKIND;
    CGeometry* t = static_cast<CGeometry*>(target);
    // Copied in full before any is replaced: a lack of memory part-way leaves
    // the target's buffers as they were, never a half-assigned pair.
    CBuffer<Vec> xyz(m_XYZBuffer), world(m_WorldXYZBuffer), normals(m_NormalBuffer), worldNormals(m_WorldNormalBuffer),
        colours(m_ColorBuffer);
    CBuffer<uint32_t> ids(m_MtlIDBuffer), xyzMap(m_XYZMap), normalMap(m_NormalMap), colourMap(m_ColorMap);
    // A buffer's copy constructor cannot return a result, so a count differing from the source is
    // how a failed copy shows.
    if (xyz.GetCount() != m_XYZBuffer.GetCount() || world.GetCount() != m_WorldXYZBuffer.GetCount()
        || ids.GetCount() != m_MtlIDBuffer.GetCount() || normals.GetCount() != m_NormalBuffer.GetCount()
        || worldNormals.GetCount() != m_WorldNormalBuffer.GetCount() || colours.GetCount() != m_ColorBuffer.GetCount()
        || xyzMap.GetCount() != m_XYZMap.GetCount() || normalMap.GetCount() != m_NormalMap.GetCount()
        || colourMap.GetCount() != m_ColorMap.GetCount()) {
        return ZT_E_OUTOFMEMORY;
    }
    t->m_XYZBuffer = std::move(xyz);
    t->m_WorldXYZBuffer = std::move(world);
    t->m_MtlIDBuffer = std::move(ids);
    t->m_NormalBuffer = std::move(normals);
    t->m_WorldNormalBuffer = std::move(worldNormals);
    t->m_ColorBuffer = std::move(colours);
    t->m_XYZMap = std::move(xyzMap);
    t->m_NormalMap = std::move(normalMap);
    t->m_ColorMap = std::move(colourMap);
    t->m_bGeometryFlag1 = m_bGeometryFlag1;
    t->m_bGeometryFlag2 = m_bGeometryFlag2;
    t->m_bSkinned = m_bSkinned;
    t->m_bGeometryFlag3 = m_bGeometryFlag3;
    // The old linked object goes to the caller's list before the pointer is overwritten, so it
    // lives on until that list is cleared.
    if (t->m_pLinkedObject) released.emplace_back(t->m_pLinkedObject.Get());
    // Shares the linked object instead of copying it, unlike DeepCopyTo: afterwards both
    // geometries hold the same one.
    t->m_pLinkedObject = m_pLinkedObject;
    return ZT_OK;
}

// Grafts the base part and then the linked object to the same target. The first failure ends it,
// and steps already done are not undone here.
Result CGeometry::GraftTo(CTirak* target)
{
    const Result r = CSpatial::GraftTo(target);
    if (r.IsFailed()) return r;
    if (m_pLinkedObject) {
        const Result lr = m_pLinkedObject->GraftTo(target);
        if (lr.IsFailed()) return lr;
    }
    return ZT_OK;
}

Result CGeometry::GraftToByMap(std::map<CBase*, CBase*>& copies)
{
    const Result r = CSpatial::GraftToByMap(copies);
    if (r.IsFailed()) return r;
    if (m_pLinkedObject) {
        const Result lr = m_pLinkedObject->GraftToByMap(copies);
        if (lr.IsFailed()) return lr;
    }
    return ZT_OK;
}

// Updates this geometry before its linked object; if the base update fails, the linked one is not
// stepped.
Result CGeometry::UpdateWorldData(float time)
{
    const Result r = CSpatial::UpdateWorldData(time);
    if (r.IsFailed()) return r;
    if (m_pLinkedObject) {
        // A linked object can be held by several geometries, as after AssignTo, so its update runs
        // under the lock belonging to it. The lock is taken only after the base update and is
        // released on the failing return too.
        std::lock_guard<std::mutex> hold(StepLockOf(m_pLinkedObject.Get()));
        const Result lr = m_pLinkedObject->UpdateWorldData(time);
        if (lr.IsFailed()) return lr;
    }
    return ZT_OK;
}

}  // namespace ZT

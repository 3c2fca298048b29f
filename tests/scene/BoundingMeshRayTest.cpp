// The ray-triangle test and the bounding mesh's buffers, world data, chain
// detaching, depth, grafts and assignment. Expected values are worked by
// hand on data whose arithmetic is exact in float.
#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <vector>

#include "GeometryTestKit.h"

using namespace ZT;
using scenetest::TestMesh;
using scenetest::TestNode;
using V = CVector3<float>;

namespace {

// Gathers the result and the four outputs, so a case can also state what a miss leaves behind.
struct Hit {
    bool hit;
    uint32_t triangle;
    float distance;
    V point;
    V normal;
};

Hit CastRay(const std::vector<V>& vertices, const std::vector<uint32_t>& indices, V origin, V direction, bool bothSides)
{
    Hit h{};
    // This form gets no buffer sizes and so relies on the caller for valid indices. The triangle
    // count leaves out an incomplete triple at the end.
    h.hit = CGeometry::TriIntersectionTesting(origin, direction, bothSides, indices.data(), vertices.data(),
                                              static_cast<uint32_t>(indices.size() / 3), h.triangle, h.distance,
                                              h.point, h.normal);
    return h;
}

// Wound so that (B - A) x (C - A) points along +z, which makes a ray that travels down z meet the
// front.
const V kA(0, 0, 0), kB(1, 0, 0), kC(0, 1, 0);

}  // namespace

// The nearest hit wins whatever the order of the triangles, and the first one wins a tie. A hit
// must lie strictly inside the triangle, so its edges and corners miss, and so does the diagonal
// shared by the two halves of the square.
TEST(RayTriangleTest, Cases)
{
    const std::vector<V> one = {kA, kB, kC};
    // The second triangle lies one unit lower. From z = 1 the distances are 1 and 2, so swapping
    // the index triples changes the reported triangle but not the distance.
    const std::vector<V> two = {kA, kB, kC, V(0, 0, -1), V(1, 0, -1), V(0, 1, -1)};
    const std::vector<V> square = {kA, kB, kC, V(1, 1, 0)};
    const V down(0, 0, -1), up(0, 0, 1), above(0.25f, 0.25f, 1), below(0.25f, 0.25f, -1);
    const V z(0, 0, 1), zero(0, 0, 0), hitPoint(0.25f, 0.25f, 0);
    struct Case {
        const char* what;
        const std::vector<V>* vertices;
        std::vector<uint32_t> indices;
        V origin, direction;
        bool bothSides;
        Hit expected;
    };
    // A miss resets the outputs too: triangle 0 and a distance of FLT_MAX. Triangle 0 is also a
    // valid hit, so a caller must look at the returned bool first.
    const Hit miss{false, 0, FLT_MAX, zero, zero};
    // Two rules are easy to break here. The normal follows the winding even when the ray comes
    // from behind, so it is not turned towards the origin. The distance is a length and not the
    // ray parameter: the direction (0, 0, -2) reaches the plane at parameter 0.5, but the distance
    // stays 1.
    const Case cases[] = {
        {"from the front", &one, {0, 1, 2}, above, down, false, {true, 0, 1.0f, hitPoint, z}},
        {"from behind, one side", &one, {0, 1, 2}, below, up, false, miss},
        {"from behind, both sides", &one, {0, 1, 2}, below, up, true, {true, 0, 1.0f, hitPoint, z}},
        {"long direction: distance in position units",
         &one,
         {0, 1, 2},
         above,
         V(0, 0, -2),
         false,
         {true, 0, 1.0f, hitPoint, z}},
        {"on edge A-B", &one, {0, 1, 2}, V(0.5f, 0, 1), down, false, miss},
        {"at a vertex", &one, {0, 1, 2}, V(0, 0, 1), down, true, miss},
        {"pointing away (t = -1)", &one, {0, 1, 2}, above, up, true, miss},
        {"nearer first", &two, {0, 1, 2, 3, 4, 5}, above, down, false, {true, 0, 1.0f, hitPoint, z}},
        {"nearer second", &two, {3, 4, 5, 0, 1, 2}, above, down, false, {true, 1, 1.0f, hitPoint, z}},
        {"identical: the first", &one, {0, 1, 2, 0, 1, 2}, above, down, false, {true, 0, 1.0f, hitPoint, z}},
        {"degenerate", &one, {1, 1, 1}, V(1, 0, 1), down, true, miss},
        {"parallel ray", &one, {0, 1, 2}, V(-1, 0.25f, 0), V(1, 0, 0), true, miss},
        // Kept as the rule stands: the shared edge is inside neither.
        {"shared edge", &square, {0, 1, 2, 1, 3, 2}, V(0.5f, 0.5f, 1), down, true, miss},
        {"no triangles", &one, {}, above, down, true, miss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Hit h = CastRay(*c.vertices, c.indices, c.origin, c.direction, c.bothSides);
        EXPECT_EQ(h.hit, c.expected.hit);
        EXPECT_EQ(h.triangle, c.expected.triangle);
        EXPECT_EQ(h.distance, c.expected.distance);
        EXPECT_EQ(h.point, c.expected.point);
        EXPECT_EQ(h.normal, c.expected.normal);
    }
}

TEST(RayTriangleTest, TiltedTriangleGivesAUnitNormalOfItsWinding)
{
    // The plane x + z = 1 through (1,0,0), (0,1,1)... wound to face +x+z.
    const std::vector<V> v = {V(1, 0, 0), V(0, 1, 1), V(0, 0, 1)};
    // At x = 0.25 the plane x + z = 1 lies at z = 0.75, so the ray from z = 2 travels 1.25.
    const Hit h = CastRay(v, {0, 1, 2}, V(0.25f, 0.25f, 2), V(0, 0, -1), false);
    ASSERT_TRUE(h.hit);
    // n = (B - A) x (C - A) = (-1,1,1) x (-1,0,1) = (1, 0, 1), scaled by the
    // rounded reciprocal of sqrt(2).
    const float inv = 1.0f / std::sqrt(2.0f);
    // Compared exactly: the code must multiply by the rounded reciprocal, as a division by the
    // root could round differently.
    EXPECT_EQ(h.normal, V(inv, 0.0f, inv));
    EXPECT_FLOAT_EQ(h.point.z, 0.75f);
    EXPECT_FLOAT_EQ(h.distance, 1.25f);
}

// This form also takes the number of indices and vertices and passes over a triangle it cannot
// read. A skipped triangle keeps its number, so the good one after it is reported as 1, not 0.
TEST(RayTriangleTest, CheckedFormSkipsTrianglesOutsideTheBuffers)
{
    const std::vector<V> v = {kA, kB, kC};
    // Starts at 9, so the 0 expected after a miss shows that the output was written.
    uint32_t tri = 9;
    float dist = 0;
    V point, normal;
    struct Case {
        const char* what;
        std::vector<uint32_t> indices;
        uint32_t triangles;
        bool hit;
        uint32_t triangle;
    };
    // The count of 1000 is cut down to the single triangle that three indices can hold. A count
    // without indices comes with a null pointer, which must not be read.
    const Case cases[] = {
        {"an index past the vertices, then a good triangle", {0, 7, 2, 0, 1, 2}, 2, true, 1},
        {"a count beyond the indices", {0, 1, 2}, 1000, true, 0},
        {"a count with no indices", {}, 2, false, 0},
        {"only bad triangles", {3, 4, 5}, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Indices live on the heap at their exact size, so ASan sees any read past them.
        std::vector<uint32_t> heap(c.indices);
        const bool hit = CGeometry::TriIntersectionTesting(
            V(0.25f, 0.25f, 1), V(0, 0, -1), false, heap.empty() ? nullptr : heap.data(),
            static_cast<uint32_t>(heap.size()), v.data(), 3, c.triangles, tri, dist, point, normal);
        EXPECT_EQ(hit, c.hit);
        EXPECT_EQ(tri, c.triangle);
    }
}

TEST(BoundingMeshTest, BuffersAndHighestPoint)
{
    CPointer<TestMesh> m = new TestMesh();
    // These start with values that differ from those of a miss, so the checks below show that even
    // a mesh without buffers resets them.
    uint32_t tri = 5;
    float dist = 0;
    V point(1, 1, 1), normal(1, 1, 1);
    EXPECT_FALSE(m->IntersectionTesting(V(0, 0, 1), V(0, 0, -1), true, tri, dist, point, normal));
    EXPECT_EQ(tri, 0u);
    EXPECT_EQ(dist, FLT_MAX);
    EXPECT_EQ(point, V(0, 0, 0));
    EXPECT_EQ(normal, V(0, 0, 0));
    // The lowest float is the starting value of the search for the highest point, so an empty mesh
    // stays below every real height.
    EXPECT_EQ(m->GetWorldMaxZ(), -FLT_MAX);

    EXPECT_EQ(m->CreateXYZBuffer(0), ZT_E_INVALIDARG);
    EXPECT_EQ(m->CreateTriIndexBuffer(0), ZT_E_INVALIDARG);
    // Without positions, the call only records the triangle count and allocates nothing. The mesh
    // is then in a state where the count promises indices that do not exist.
    EXPECT_EQ(m->CreateTriIndexBuffer(2), ZT_NOTHING_DONE);
    EXPECT_EQ(m->GetTriangleCount(), 2u);
    EXPECT_EQ(m->GetTriIndexBuffer().GetData(), nullptr);
    // A triangle count with no indices is never read through.
    EXPECT_FALSE(m->IntersectionTesting(V(0, 0, 1), V(0, 0, -1), true, tri, dist, point, normal));

    ASSERT_EQ(m->CreateXYZBuffer(3), ZT_OK);
    // Creating the local positions also creates world positions of the same count, which
    // UpdateWorldData fills.
    EXPECT_EQ(m->GetWorldXYZBuffer().GetCount(), 3u);
    ASSERT_EQ(m->CreateTriIndexBuffer(1), ZT_OK);
    ASSERT_EQ(m->GetTriIndexBuffer().GetCount(), 3u);
    // New indices start at zero, and three of them are made for one triangle.
    EXPECT_EQ(m->GetTriIndexBuffer().GetData()[2], 0u);
    V* local = m->GetXYZBuffer().GetData();
    local[0] = V(0, 0, 1);
    local[1] = V(1, 0, 5);
    local[2] = V(0, 1, -2);
    uint32_t* idx = m->GetTriIndexBuffer().GetData();
    idx[0] = 0;
    idx[1] = 1;
    idx[2] = 2;
    ASSERT_EQ(m->UpdateWorldData(0.0f), ZT_OK);
    EXPECT_EQ(m->GetWorldXYZBuffer().GetData()[1], V(1, 0, 5));
    // The highest z of the world positions 1, 5 and -2. The mesh follows no object here, so they
    // equal the local ones.
    EXPECT_EQ(m->GetWorldMaxZ(), 5.0f);

    // An index past the positions: the triangle is refused, not read.
    idx[1] = 3;
    EXPECT_FALSE(m->IntersectionTesting(V(0.1f, 0.1f, 10), V(0, 0, -1), true, tri, dist, point, normal));

    // Cleared so that the flag checked below comes from RemoveAllBuffer.
    m->ClearModified();
    m->RemoveAllBuffer();
    EXPECT_TRUE(m->IsModified());
    EXPECT_EQ(m->GetTriangleCount(), 0u);
    EXPECT_EQ(m->GetXYZBuffer().GetCount(), 0u);
    EXPECT_EQ(m->GetWorldXYZBuffer().GetCount(), 0u);
    EXPECT_EQ(m->GetTriIndexBuffer().GetCount(), 0u);
}

// The mesh takes the world matrix of the object it follows: corner C goes from (0, 1, 0) to (1, 3,
// 3), and the triangle lies at z = 3. The ray is given in world space and starts at z = 5, hence
// the distance 2.
TEST(BoundingMeshTest, WorldRayThroughAFollowedObject)
{
    CPointer<TestNode> carrier = new TestNode();
    carrier->m_mWorld = scenetest::Translation(1, 2, 3);
    CPointer<TestMesh> m = new TestMesh();
    m->SetSpatial(carrier.Get());
    ASSERT_EQ(m->CreateXYZBuffer(3), ZT_OK);
    ASSERT_EQ(m->CreateTriIndexBuffer(1), ZT_OK);
    m->GetXYZBuffer().GetData()[0] = kA;
    m->GetXYZBuffer().GetData()[1] = kB;
    m->GetXYZBuffer().GetData()[2] = kC;
    // Index 0 is not written and relies on the buffer being created with zeros.
    m->GetTriIndexBuffer().GetData()[1] = 1;
    m->GetTriIndexBuffer().GetData()[2] = 2;
    ASSERT_EQ(m->UpdateWorldData(0.0f), ZT_OK);
    EXPECT_EQ(m->GetWorldXYZBuffer().GetData()[2], V(1, 3, 3));
    uint32_t tri = 9;
    float dist = 0;
    V point, normal;
    ASSERT_TRUE(m->IntersectionTesting(V(1.25f, 2.25f, 5), V(0, 0, -1), false, tri, dist, point, normal));
    EXPECT_EQ(tri, 0u);
    EXPECT_EQ(dist, 2.0f);
    EXPECT_EQ(point, V(1.25f, 2.25f, 3));
    EXPECT_EQ(normal, V(0, 0, 1));
}

// Both meshes are attached through the head and form the chain m1, m2, m3. Detaching m2 must join
// m1 to m3 and also clear the link of m2, or m2 would still lead into the chain it left.
TEST(BoundingMeshTest, DetachingFromTheChain)
{
    CPointer<TestMesh> m1 = new TestMesh(), m2 = new TestMesh(), m3 = new TestMesh();
    ASSERT_EQ(m1->AttachChild(m2.Get()), ZT_OK);
    ASSERT_EQ(m1->AttachChild(m3.Get()), ZT_OK);
    EXPECT_EQ(m1->DetachChild(nullptr), ZT_E_INVALIDARG);
    // The head cannot detach itself: the search covers the meshes after it.
    EXPECT_EQ(m1->DetachChild(m1.Get()), ZT_E_WRONGKIND);
    // The last mesh of a chain has nothing to detach, which gives another code than searching a
    // chain and not finding the mesh, as in the last line of this test.
    EXPECT_EQ(m3->DetachChild(m2.Get()), ZT_E_INVALIDARG);
    ASSERT_EQ(m1->DetachChild(m2.Get()), ZT_OK);
    EXPECT_EQ(m1->GetNextMesh(), m3.Get());
    EXPECT_EQ(m2->GetNextMesh(), nullptr);
    EXPECT_EQ(m1->DetachChild(m2.Get()), ZT_E_WRONGKIND);
}

// A mesh without a followed object, or one that follows the object passed in, adds no constraint
// and leaves the depth alone. Another object at depth 5 raises it to 6, so that its matrix is
// ready before the mesh uses it.
TEST(BoundingMeshTest, DepthFollowsOnlyAnotherObject)
{
    CPointer<TestNode> carrier = new TestNode(), other = new TestNode();
    other->depthBase = 5;
    other->SetDepthDirty(true);
    CPointer<TestMesh> m = new TestMesh();
    int depth = 2;
    EXPECT_EQ(m->GetNextDepth(carrier.Get(), 0.0f, depth), ZT_NOTHING_DONE);
    m->SetSpatial(carrier.Get());
    EXPECT_EQ(m->GetNextDepth(carrier.Get(), 0.0f, depth), ZT_NOTHING_DONE);
    EXPECT_EQ(depth, 2);
    m->SetSpatial(other.Get());
    EXPECT_EQ(m->GetNextDepth(carrier.Get(), 0.0f, depth), ZT_OK);
    EXPECT_EQ(depth, 6);
}

// Unlike a graft of the bone skin, this one works along the chain and stops at the first object it
// cannot find. What it has already re-bound stays, so after an error the chain can follow a
// mixture of old and new objects.
TEST(BoundingMeshTest, GraftsRebindTheFollowedObjectOrStop)
{
    CPointer<TestNode> a = new TestNode(), b = new TestNode();
    a->SetName(L"a");
    b->SetName(L"b");
    CPointer<TestMesh> m1 = new TestMesh();
    TestMesh* m2 = new TestMesh();
    TestMesh* m3 = new TestMesh();
    m1->SetSpatial(a.Get());
    m2->SetSpatial(b.Get());
    m3->SetSpatial(a.Get());
    ASSERT_EQ(m1->AttachChild(m2), ZT_OK);
    ASSERT_EQ(m1->AttachChild(m3), ZT_OK);

    CPointer<TestNode> copyA = new TestNode(), copyB = new TestNode();
    // m1 is re-bound, m2 then fails because b is not in the map, and m3 keeps a although the map
    // has an entry for it.
    std::map<CBase*, CBase*> partial{{a.Get(), copyA.Get()}};
    EXPECT_EQ(m1->GraftToByMap(partial), ZT_E_GRAFTNOTFOUND);
    EXPECT_EQ(m1->GetSpatial(), copyA.Get());
    EXPECT_EQ(m2->GetSpatial(), b.Get());
    EXPECT_EQ(m3->GetSpatial(), a.Get());

    // By name under a target: "a" and "b" found as spatial objects.
    CPointer<TestNode> target = new TestNode();
    TestNode* ta = new TestNode();
    TestNode* tb = new TestNode();
    ta->SetName(L"a");
    tb->SetName(L"b");
    ASSERT_EQ(target->AttachChild(ta), ZT_OK);
    ASSERT_EQ(target->AttachChild(tb), ZT_OK);
    // The failed graft left m1 on copyA, which was given no name. It is set back so that it can be
    // found by the name "a".
    m1->SetSpatial(a.Get());
    // One call on the head re-binds the whole chain, and two meshes may end on the same object.
    ASSERT_EQ(m1->GraftTo(target.Get()), ZT_OK);
    EXPECT_EQ(m1->GetSpatial(), ta);
    EXPECT_EQ(m2->GetSpatial(), tb);
    EXPECT_EQ(m3->GetSpatial(), ta);
    EXPECT_EQ(m1->GraftTo(nullptr), ZT_E_INVALIDARG);
}

TEST(BoundingMeshTest, CopyAndAssignment)
{
    CPointer<TestNode> carrier = new TestNode();
    CPointer<TestMesh> src = new TestMesh();
    src->SetSpatial(carrier.Get());
    ASSERT_EQ(src->CreateXYZBuffer(2), ZT_OK);
    src->GetXYZBuffer().GetData()[1] = V(4, 5, 6);
    ASSERT_EQ(src->CreateTriIndexBuffer(1), ZT_OK);
    TestMesh* srcNext = new TestMesh();
    ASSERT_EQ(src->AttachChild(srcNext), ZT_OK);

    CPointer<CBase> copy;
    ASSERT_EQ(src->CopyConstructTo(copy), ZT_OK);
    const CBoundingMesh* c = static_cast<CBoundingMesh*>(copy.Get());
    // The copy stands alone: it follows the same object and has the same triangles, but does not
    // take over the link to the next mesh.
    EXPECT_EQ(c->GetNextMesh(), nullptr);
    EXPECT_EQ(c->GetSpatial(), carrier.Get());
    EXPECT_EQ(c->GetTriangleCount(), 1u);

    CPointer<TestMesh> dst = new TestMesh();
    TestMesh* dstNext = new TestMesh();
    ASSERT_EQ(dst->AttachChild(dstNext), ZT_OK);
    std::vector<CPointer<CBase>> released;
    // Assignment, unlike the copy, takes over the link as well: dst now leads to the same srcNext
    // object as src, not to a duplicate of it.
    ASSERT_EQ(src->AssignTo(dst.Get(), released, nullptr), ZT_OK);
    EXPECT_EQ(dst->GetSpatial(), carrier.Get());
    EXPECT_EQ(dst->GetTriangleCount(), 1u);
    ASSERT_EQ(dst->GetXYZBuffer().GetCount(), 2u);
    // The positions are duplicated, so writing to one mesh later does not change the other.
    EXPECT_NE(dst->GetXYZBuffer().GetData(), src->GetXYZBuffer().GetData());
    EXPECT_EQ(dst->GetXYZBuffer().GetData()[1], V(4, 5, 6));
    EXPECT_EQ(dst->GetWorldXYZBuffer().GetCount(), 2u);
    EXPECT_EQ(dst->GetNextMesh(), srcNext);
    // The mesh that dst let go is handed over in this list, which keeps it alive; the raw pointer
    // dstNext is usable below for that reason.
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].Get(), dstNext);

    // Onto another kind, or onto a mesh of its own chain (a loop).
    CPointer<TestNode> node = new TestNode();
    EXPECT_EQ(src->AssignTo(node.Get(), released, nullptr), ZT_E_WRONGKIND);
    // Taking over the link would make srcNext its own successor, and a walk along the chain would
    // not end. It is refused before the link changes.
    EXPECT_EQ(src->AssignTo(srcNext, released, nullptr), ZT_E_INVALIDARG);
    EXPECT_EQ(srcNext->GetNextMesh(), nullptr);
}

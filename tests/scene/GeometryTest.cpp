// The geometry node: depth base, buffer creation, vertex maps, the world
// bound rule (which skins count), copy, assignment, the linked object's
// part in searches, grafts, copies and the data step.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "GeometryTestKit.h"

using namespace ZT;
using scenetest::TestCustomData;
using scenetest::TestGeometry;
using scenetest::TestMesh;
using scenetest::TestNode;
using V = CVector3<float>;

// Drives a geometry through buffer creation, bound updates, copying, assignment and calls that
// pass on to its linked object, and reads the outcome from its buffers and bounds. One create call
// makes a local buffer and a world buffer of equal count. The world bound comes either from the
// world positions or from the local box moved by the world matrix, and the skin and the dirty flag
// decide which. Copy construction keeps the dirty flag and drops the linked object, while
// assignment does the reverse, and a deep copy gives the new geometry a linked object of its own.
TEST(GeometryTest, TypeRecordDepthBaseAndFactories)
{
    EXPECT_STREQ(g_CGeometryRtti.GetName(), "CGeometry");
    EXPECT_EQ(g_CGeometryRtti.GetBase(), &g_CSpatialRtti);
    EXPECT_EQ(g_CGeometryRtti.GetVersion(), CVersion(201));
    CPointer<CBase> out;
    EXPECT_EQ(CGeometry::Factory(out), ZT_E_INVALIDARG);
    EXPECT_EQ(out.Get(), nullptr);
    ASSERT_EQ(TestGeometry::Factory(out), ZT_OK);
    // The test class reports its own type record, so the kind check has to climb from there to the
    // geometry record, its base.
    EXPECT_TRUE(out->IsKindOf(&g_CGeometryRtti));

    CPointer<TestGeometry> g = new TestGeometry();
    EXPECT_EQ(g->DepthBase(), 1048576);
    EXPECT_EQ(g->CGeometry::Version(), CVersion(201));
    g->SetDepthDirty(true);
    int depth = 0;
    // With the depth marked dirty and no parent above the geometry, the answer is the depth base
    // alone.
    ASSERT_EQ(g->GetDepth(0.0f, depth), ZT_OK);
    EXPECT_EQ(depth, 1048576);
}

TEST(GeometryTest, BufferCreation)
{
    CPointer<TestGeometry> g = new TestGeometry();
    // Material ids take their count from the positions, so the call is refused until a position
    // buffer exists. After three positions are created, it makes three ids.
    EXPECT_EQ(g->CreateXYZMtlID(), ZT_E_INVALIDARG);
    EXPECT_EQ(g->CreateXYZBuffer(0), ZT_E_INVALIDARG);
    EXPECT_EQ(g->CreateNormalBuffer(0), ZT_E_INVALIDARG);
    EXPECT_EQ(g->CreateColorBuffer(0), ZT_E_INVALIDARG);
    ASSERT_EQ(g->CreateXYZBuffer(3), ZT_OK);
    ASSERT_EQ(g->GetXYZBuffer().GetCount(), 3u);
    ASSERT_EQ(g->GetWorldXYZBuffer().GetCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g->GetXYZBuffer().GetData()[i], V(0, 0, 0));
        EXPECT_EQ(g->GetWorldXYZBuffer().GetData()[i], V(0, 0, 0));
    }
    ASSERT_EQ(g->CreateXYZMtlID(), ZT_OK);
    ASSERT_EQ(g->GetMtlIDBuffer().GetCount(), 3u);
    EXPECT_EQ(g->GetMtlIDBuffer().GetData()[2], 0u);
    // A count no buffer can hold changes nothing.
    EXPECT_EQ(g->CreateXYZBuffer(0xFFFFFFFFu), ZT_E_INVALIDARG);
    // A request that is refused must not cost the buffers already in place, so the local and the
    // world side both keep their three positions.
    EXPECT_EQ(g->GetXYZBuffer().GetCount(), 3u);
    EXPECT_EQ(g->GetWorldXYZBuffer().GetCount(), 3u);
    // The normal count is independent of the position count: two normals are accepted next to
    // three positions.
    ASSERT_EQ(g->CreateNormalBuffer(2), ZT_OK);
    EXPECT_EQ(g->GetWorldNormalBuffer().GetCount(), 2u);
}

TEST(GeometryTest, VertexMapsFollowTheBuffersThatHoldData)
{
    CPointer<TestGeometry> g = new TestGeometry();
    // While no buffer holds data there is no map to make, so even a count of zero succeeds. Once
    // positions and colors exist, the same argument is refused.
    EXPECT_EQ(g->CreateVertexMap(0), ZT_OK);
    ASSERT_EQ(g->CreateXYZBuffer(2), ZT_OK);
    ASSERT_EQ(g->CreateColorBuffer(2), ZT_OK);
    ASSERT_EQ(g->CreateVertexMap(5), ZT_OK);
    EXPECT_EQ(g->GetXYZMap().GetCount(), 5u);
    EXPECT_EQ(g->GetNormalMap().GetCount(), 0u);
    EXPECT_EQ(g->GetColorMap().GetCount(), 5u);
    EXPECT_EQ(g->GetColorMap().GetData()[4], 0u);
    EXPECT_EQ(g->CreateVertexMap(0), ZT_E_INVALIDARG);
    // Unlike a refused buffer creation, a refused map creation has an effect: the maps of five
    // entries are gone afterwards.
    EXPECT_EQ(g->GetXYZMap().GetCount(), 0u);
    EXPECT_EQ(g->GetColorMap().GetCount(), 0u);
}

TEST(GeometryTest, WorldBoundRule)
{
    enum Skin { None, InList, SecondInList, Derived, OnLinkedObject, OnMesh };
    struct Case {
        const char* what;
        Skin skin;
        // True when the bound must enclose the world positions, false when it must be the local
        // box moved by the world matrix.
        bool fromPositions;
    };
    const Case cases[] = {
        {"no skin: local bound through the world matrix", None, false},
        {"a skin in the list", InList, true},
        {"a skin behind another control", SecondInList, true},
        {"a class derived from the skin", Derived, false},
        // Another object's skin, reached only through the linked object.
        {"a skin of the linked object", OnLinkedObject, false},
        {"a skin on a bounding mesh", OnMesh, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPointer<TestGeometry> g = new TestGeometry();
        const float box[6] = {-1, -1, -1, 1, 1, 1};
        g->m_LocalBound.ComputeFromBox(box);
        // The two sources are kept apart so that a result shows which was used. The box from -1 to
        // 1 moved by 10 spans 9 to 11 along x, while the positions span 0 to 2.
        g->m_mWorld = scenetest::Translation(10, 0, 0);
        ASSERT_EQ(g->CreateXYZBuffer(2), ZT_OK);
        // Written straight into the world buffer because no transform step runs here. The position
        // at index 0 keeps the zero it was created with.
        g->GetWorldXYZBuffer().GetData()[1] = V(2, 0, 0);
        switch (c.skin) {
        case None:
            break;
        case InList:
            ASSERT_EQ(g->AttachControl(new CBoneSkinControl()), ZT_OK);
            break;
        case SecondInList:
            ASSERT_EQ(g->AttachControl(new scenetest::TestControl()), ZT_OK);
            ASSERT_EQ(g->AttachControl(new CBoneSkinControl()), ZT_OK);
            break;
        case Derived:
            // This skin reports a type record of its own, and having the skin as its base is not
            // enough to count.
            ASSERT_EQ(g->AttachControl(new scenetest::DerivedSkin()), ZT_OK);
            break;
        case OnLinkedObject: {
            TestNode* linked = new TestNode();
            ASSERT_EQ(linked->AttachControl(new CBoneSkinControl()), ZT_OK);
            g->SetLinkedObject(linked);
            break;
        }
        case OnMesh: {
            TestMesh* mesh = new TestMesh();
            ASSERT_EQ(mesh->AttachControl(new CBoneSkinControl()), ZT_OK);
            ASSERT_EQ(g->AttachBoundingMesh(mesh), ZT_OK);
            break;
        }
        }
        ASSERT_EQ(g->UpdateWorldBound(), ZT_OK);
        const CBound<float>& b = g->GetWorldBound();
        if (c.fromPositions) {
            EXPECT_EQ(b.m_vMin, V(0, 0, 0));
            EXPECT_EQ(b.m_vMax, V(2, 0, 0));
            EXPECT_EQ(b.m_vCenter, V(1, 0, 0));
            // Half of the extent from 0 to 2 along x.
            EXPECT_EQ(b.m_fRadius, 1.0f);
        } else {
            EXPECT_EQ(b.m_vMin, V(9, -1, -1));
            EXPECT_EQ(b.m_vMax, V(11, 1, 1));
            EXPECT_EQ(b.m_vCenter, V(10, 0, 0));
            // The distance from the center to a corner of a box with half size 1 on each axis, the
            // root of 1 + 1 + 1. It is not exact in floating point, hence the tolerant comparison.
            EXPECT_FLOAT_EQ(b.m_fRadius, std::sqrt(3.0f));
        }
    }
}

TEST(GeometryTest, DirtyBoundWithoutPositionsBecomesEmptyAndIsCleared)
{
    CPointer<TestGeometry> g = new TestGeometry();
    const float box[6] = {-1, -1, -1, 1, 1, 1};
    g->m_LocalBound.ComputeFromBox(box);
    // The flag sends the update to the world positions even without a skin. There are none here,
    // so the local box must not show up in the result.
    g->m_bBoundDirty = true;
    ASSERT_EQ(g->UpdateWorldBound(), ZT_OK);
    // The flag has to go even though there was nothing to enclose, or the second update below
    // would produce the empty bound again.
    EXPECT_FALSE(g->m_bBoundDirty);
    EXPECT_EQ(g->GetWorldBound().m_vMax, V(0, 0, 0));
    EXPECT_EQ(g->GetWorldBound().m_fRadius, 0.0f);
    // Clean again: the local bound through the identity world matrix.
    g->m_mWorld = CMatrix4<float>::Identity;
    ASSERT_EQ(g->UpdateWorldBound(), ZT_OK);
    EXPECT_EQ(g->GetWorldBound().m_vMax, V(1, 1, 1));
}

TEST(GeometryTest, CopyAndAssignment)
{
    CPointer<TestGeometry> src = new TestGeometry();
    ASSERT_EQ(src->CreateXYZBuffer(2), ZT_OK);
    src->GetXYZBuffer().GetData()[1] = V(1, 2, 3);
    // One color against two positions: the counts differ, so a copy that used one count for both
    // buffers would be noticed.
    ASSERT_EQ(src->CreateColorBuffer(1), ZT_OK);
    src->m_bBoundDirty = true;
    src->m_bGeometryFlag1 = true;
    src->m_bGeometryFlag3 = false;
    src->m_bSkinned = true;
    TestCustomData* linked = new TestCustomData();
    src->SetLinkedObject(linked);

    CPointer<CBase> copy;
    ASSERT_EQ(src->CopyConstructTo(copy), ZT_OK);
    TestGeometry* c = static_cast<TestGeometry*>(copy.Get());
    EXPECT_TRUE(c->m_bBoundDirty);
    EXPECT_TRUE(c->m_bSkinned);
    EXPECT_EQ(c->GetLinkedObject(), nullptr);
    EXPECT_EQ(c->GetXYZBuffer().GetData()[1], V(1, 2, 3));

    CPointer<TestGeometry> dst = new TestGeometry();
    TestCustomData* oldLinked = new TestCustomData();
    dst->SetLinkedObject(oldLinked);
    // The source has no normals, so these four must be gone after the assignment and not be left
    // over beside the new positions.
    ASSERT_EQ(dst->CreateNormalBuffer(4), ZT_OK);
    std::vector<CPointer<CBase>> released;
    ASSERT_EQ(src->AssignTo(dst.Get(), released, nullptr), ZT_OK);
    EXPECT_FALSE(dst->m_bBoundDirty);
    EXPECT_TRUE(dst->m_bGeometryFlag1);
    EXPECT_FALSE(dst->m_bGeometryFlag3);
    EXPECT_TRUE(dst->m_bSkinned);
    EXPECT_EQ(dst->GetXYZBuffer().GetData()[1], V(1, 2, 3));
    EXPECT_EQ(dst->GetWorldXYZBuffer().GetCount(), 2u);
    EXPECT_EQ(dst->GetColorBuffer().GetCount(), 1u);
    EXPECT_EQ(dst->GetNormalBuffer().GetCount(), 0u);
    EXPECT_EQ(dst->GetWorldNormalBuffer().GetCount(), 0u);
    // Both geometries now refer to the same object, not to a duplicate, and the one the target had
    // before comes out through the released list.
    EXPECT_EQ(dst->GetLinkedObject(), linked);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].Get(), oldLinked);

    // Onto a spatial object that is no geometry: the spatial level is
    // assigned, then 0x80000005.
    CPointer<TestNode> node = new TestNode();
    src->SetRTS(scenetest::Translation(4, 5, 6));
    EXPECT_EQ(src->AssignTo(node.Get(), released, nullptr), ZT_E_WRONGKIND);
    // The refusal comes after part of the work is done, so a caller cannot take ZT_E_WRONGKIND to
    // mean that the target is unchanged.
    EXPECT_EQ(node->GetTranslation(), V(4, 5, 6));
}

TEST(GeometryTest, LinkedObjectTakesPartInSearchGraftCopyAndDataStep)
{
    CPointer<TestNode> followed = new TestNode();
    followed->SetName(L"followed");
    CPointer<TestGeometry> g = new TestGeometry();
    TestMesh* linked = new TestMesh();
    linked->SetName(L"linked");
    linked->SetSpatial(followed.Get());
    g->SetLinkedObject(linked);
    EXPECT_EQ(g->GetObjectByNameRtti(L"linked", nullptr, false), linked);
    std::vector<CBase*> all;
    g->GetAllObjectsByNameRtti(all, nullptr, &g_CBoundingMeshRtti, false);
    EXPECT_EQ(all.size(), 1u);

    // The data step reaches the linked mesh: its world positions follow.
    followed->m_mWorld = scenetest::Translation(0, 0, 7);
    ASSERT_EQ(linked->CreateXYZBuffer(1), ZT_OK);
    ASSERT_EQ(g->UpdateWorldData(0.0f), ZT_OK);
    // The mesh's single position is zero, so its world position is the followed node's translation
    // itself.
    EXPECT_EQ(linked->GetWorldXYZBuffer().GetData()[0], V(0, 0, 7));

    CPointer<TestNode> empty = new TestNode();
    // The geometry itself has nothing to look up here. The failure comes from the linked mesh,
    // whose followed node has no namesake under the empty target, and so proves that the graft
    // reaches it.
    EXPECT_EQ(g->GraftTo(empty.Get()), ZT_E_GRAFTNOTFOUND);
    std::map<CBase*, CBase*> copies;
    CPointer<CBase> copy;
    ASSERT_EQ(g->DeepCopyTo(copy, copies, nullptr), ZT_OK);
    const TestGeometry* c = static_cast<TestGeometry*>(copy.Get());
    ASSERT_NE(c->GetLinkedObject(), nullptr);
    EXPECT_NE(c->GetLinkedObject(), linked);
    EXPECT_EQ(copies.at(linked), c->GetLinkedObject());
    // The map names the counterpart directly, so the graft succeeds with the same two nodes for
    // which the search by name failed.
    std::map<CBase*, CBase*> map{{followed.Get(), empty.Get()}};
    EXPECT_EQ(g->GraftToByMap(map), ZT_OK);
    EXPECT_EQ(linked->GetSpatial(), empty.Get());
}

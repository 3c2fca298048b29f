// Spatial objects: defaults, decomposition and composition of the local
// transform, copies, assignment, the bounding-mesh chain and lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SceneTestKit.h"
#include "TimeLimit.h"

using namespace ZT;
using scenetest::TestControl;
using scenetest::TestMesh;
using scenetest::TestNode;

namespace {

// Checks spatial objects on small hand-built graphs; each test makes its own objects, so no state
// passes between tests. Rows turns a literal laid out row by row into the matrix that SetRTS
// splits into scale, rotation and translation, with the translation in the fourth row. Matrix()
// composes the three again, while the world matrix is separate state that tests write directly.
// Later tests follow bounding meshes, which hang from an object as a chain and feed its lookups,
// data step and depth, so the order of attaching matters.
CMatrix4<float> Rows(const float (&r)[4][4])
{
    return CMatrix4<float>(r[0][0], r[0][1], r[0][2], r[0][3], r[1][0], r[1][1], r[1][2], r[1][3], r[2][0], r[2][1],
                           r[2][2], r[2][3], r[3][0], r[3][1], r[3][2], r[3][3]);
}

// Expands along the first row. The sign is what matters to the caller: a positive value means the
// rotation holds no mirroring, as for diag(1, -1, -1), which gives 1 * (-1 * -1) = 1.
float Det3(const CMatrix3<float>& m)
{
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0))
           + m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

}  // namespace

TEST(SpatialTest, NewObjectDefaults)
{
    CPointer<TestNode> n = new TestNode();
    EXPECT_EQ(n->GetTranslation(), CVector3<float>(0, 0, 0));
    EXPECT_EQ(n->GetScale(), CVector3<float>(1, 1, 1));
    EXPECT_EQ(n->GetRotation(), CMatrix3<float>::Identity);
    EXPECT_EQ(n->GetWorldMatrix(), CMatrix4<float>::Identity);
    EXPECT_EQ(n->Matrix(), CMatrix4<float>::Identity);
    // The bound is read as ten consecutive floats: centre, radius and the two box corners make 3 +
    // 1 + 3 + 3.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(n->m_LocalBound[i], 0.0f);
        EXPECT_EQ(n->m_WorldBound[i], 0.0f);
    }
    EXPECT_TRUE(n->m_bSpatialFlag1);
    EXPECT_FALSE(n->m_bSpatialFlag2);
    EXPECT_FALSE(n->m_bSpatialFlag3);
    EXPECT_EQ(n->GetSpatialOption(), 2);
    EXPECT_EQ(n->GetSpatialAttribute(), 0);
    EXPECT_EQ(n->GetParent(), nullptr);
    EXPECT_EQ(n->GetLinkObject(), nullptr);
    EXPECT_EQ(n->GetBoundingMesh(), nullptr);
    EXPECT_EQ(n->GetCachedDepth(), 0);
    EXPECT_FALSE(n->IsDepthDirty());
    CPointer<CBase> out;
    EXPECT_EQ(CSpatial::Factory(out), ZT_E_INVALIDARG);
}

TEST(SpatialTest, SetRTSDecomposes)
{
    struct Case {
        const char* label;
        float m[4][4];
        CVector3<float> scale;
        float rotation[3][3];
        bool reproduces;
    };
    // Each rotation row is the input row divided by its scale: (-3, 0, 0) / 3 gives (-1, 0, 0). In
    // the mirrored case the determinant is -2 * 3 * 4 = -24, so the lengths 2, 3 and 4 are taken
    // negative and (0, 3, 0) / -3 gives (0, -1, 0).
    const Case cases[] = {
        // A quarter turn about z, scaled by (2, 3, 4), moved by (5, 6, 7).
        {"rotation scale translation",
         {{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}},
         {2, 3, 4},
         {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
         true},
        // One mirrored axis: every scale negative, a proper rotation.
        {"mirrored x",
         {{-2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}},
         {-2, -3, -4},
         {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CPointer<TestNode> n = new TestNode();
        // Puts a value other than identity into the world matrix, so that the comparison after
        // SetRTS would notice a write to it.
        n->m_mWorld(3, 0) = 9.0f;
        const CMatrix4<float> world = n->GetWorldMatrix();
        n->ClearModified();
        const CMatrix4<float> m = Rows(c.m);
        n->SetRTS(m);
        EXPECT_TRUE(n->IsModified());
        EXPECT_EQ(n->GetWorldMatrix(), world);
        EXPECT_EQ(n->GetScale(), c.scale);
        EXPECT_EQ(n->GetTranslation(), CVector3<float>(c.m[3][0], c.m[3][1], c.m[3][2]));
        // Exact comparison works because each row has one non-zero entry, so lengths and quotients
        // carry no rounding; a -0 from a negative scale still compares equal to 0.
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(n->GetRotation()(r, k), c.rotation[r][k]) << r << "," << k;
        }
        EXPECT_GT(Det3(n->GetRotation()), 0.0f);
        if (c.reproduces) {
            const CMatrix4<float> back = n->Matrix();
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(static_cast<const float*>(back)[i], static_cast<const float*>(m)[i]) << i;
        }
    }
}

TEST(SpatialTest, SetRTSOfASingularBlockIsNotRefused)
{
    CPointer<TestNode> n = new TestNode();
    // The third row has length 0, so its scale is 0 and the rotation cannot be found by division.
    // Scale and translation still come out as finite numbers.
    n->SetRTS(Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {4, 5, 6, 1}}));
    EXPECT_EQ(n->GetScale(), CVector3<float>(1, 1, 0));
    EXPECT_EQ(n->GetTranslation(), CVector3<float>(4, 5, 6));
    for (int r = 0; r < 3; ++r) {
        // One non-finite entry per row is enough, but the two intact rows must show it as well as
        // the zero row, so no row of the rotation can be used after an axis collapses.
        bool nonFinite = false;
        for (int k = 0; k < 3; ++k) nonFinite |= !std::isfinite(n->GetRotation()(r, k));
        EXPECT_TRUE(nonFinite) << "row " << r;
    }
}

TEST(SpatialTest, CopyConstructorCarriesTransformNotLinks)
{
    CPointer<TestNode> parent = new TestNode();
    CPointer<TestNode> n = new TestNode();
    ASSERT_EQ(parent->AttachChild(n), ZT_OK);
    n->SetRTS(Rows({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 1, 1, 1}}));
    n->m_mWorld(3, 1) = 8.0f;
    n->m_LocalBound.Radius() = 3.0f;
    n->m_WorldBound.Radius() = 4.0f;
    n->m_nSpatialAttribute = 512;
    n->m_nSpatialOption = 7;
    n->m_bSpatialFlag1 = false;
    n->m_bSpatialFlag2 = true;
    n->m_bSpatialFlag3 = true;
    n->m_nDepth = 5;
    n->m_pLinkObject = new CAudioData();
    n->AttachBoundingMesh(new CBoundingMesh());
    CPointer<TestNode> copy = new TestNode(*n);
    // Parent, link, meshes and cached depth describe the place of the source in its graph. A
    // copied parent pointer would name a parent whose child list does not hold the copy.
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(copy->GetLinkObject(), nullptr);
    EXPECT_EQ(copy->GetBoundingMesh(), nullptr);
    EXPECT_EQ(copy->GetCachedDepth(), 0);
    EXPECT_EQ(copy->GetScale(), n->GetScale());
    EXPECT_EQ(copy->GetTranslation(), n->GetTranslation());
    EXPECT_EQ(copy->GetRotation(), n->GetRotation());
    EXPECT_EQ(copy->GetWorldMatrix(), n->GetWorldMatrix());
    EXPECT_EQ(copy->GetLocalBound().Radius(), 3.0f);
    EXPECT_EQ(copy->GetWorldBound().Radius(), 4.0f);
    EXPECT_EQ(copy->GetSpatialAttribute(), 512);
    EXPECT_EQ(copy->GetSpatialOption(), 7);
    EXPECT_FALSE(copy->m_bSpatialFlag1);
    EXPECT_TRUE(copy->m_bSpatialFlag2);
    EXPECT_TRUE(copy->m_bSpatialFlag3);
}

TEST(SpatialAssignTest, OntoAControlOnlyTheTirakLevel)
{
    CPointer<TestNode> n = new TestNode();
    n->SetName(L"spatial");
    CPointer<TestControl> c = new TestControl();
    n->AttachControl(c);
    CPointer<TestControl> target = new TestControl();
    std::vector<CPointer<CBase>> released;
    // The qualified call runs the CSpatial version whatever TestNode overrides. The base level
    // writes before the spatial part finds the wrong kind, so an error result does not mean an
    // untouched target: name and control head are already changed.
    EXPECT_EQ(n->CSpatial::AssignTo(target, released, nullptr), ZT_E_WRONGKIND);
    EXPECT_EQ(target->GetName(), L"spatial");
    EXPECT_EQ(target->GetControllers(), c.Get());
}

TEST(SpatialAssignTest, BetweenSpatialObjectsSharesLinkAndMeshes)
{
    CPointer<TestNode> src = new TestNode();
    src->SetRTS(Rows({{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}}));
    src->m_mWorld(3, 2) = 2.0f;
    src->m_nSpatialAttribute = 3;
    src->m_bSpatialFlag3 = true;
    src->m_nSpatialOption = 9;
    CPointer<CAudioData> link = new CAudioData();
    CPointer<CBoundingMesh> mesh = new CBoundingMesh();
    src->m_pLinkObject = link.Get();
    src->AttachBoundingMesh(mesh);

    // Gives the target a parent, bound radius and depth that differ from the source's, so the
    // checks can tell kept values from copied ones.
    CPointer<TestNode> parent = new TestNode();
    CPointer<TestNode> dst = new TestNode();
    parent->AttachChild(dst);
    dst->m_WorldBound.Radius() = 6.0f;
    dst->m_nDepth = 4;
    CPointer<CAudioData> oldLink = new CAudioData();
    CPointer<CBoundingMesh> oldMesh = new CBoundingMesh();
    dst->m_pLinkObject = oldLink.Get();
    dst->AttachBoundingMesh(oldMesh);

    std::vector<CPointer<CBase>> released;
    ASSERT_EQ(src->CSpatial::AssignTo(dst, released, nullptr), ZT_OK);
    EXPECT_EQ(dst->GetScale(), src->GetScale());
    EXPECT_EQ(dst->GetRotation(), src->GetRotation());
    EXPECT_EQ(dst->GetTranslation(), src->GetTranslation());
    EXPECT_EQ(dst->GetWorldMatrix(), src->GetWorldMatrix());
    EXPECT_EQ(dst->GetSpatialAttribute(), 3);
    EXPECT_EQ(dst->GetSpatialOption(), 9);
    EXPECT_TRUE(dst->m_bSpatialFlag3);
    EXPECT_EQ(dst->GetLinkObject(), link.Get());
    EXPECT_EQ(dst->GetBoundingMesh(), mesh.Get());
    // Bounds, parent and depth stay the target's.
    EXPECT_EQ(dst->GetWorldBound().Radius(), 6.0f);
    EXPECT_EQ(dst->GetParent(), parent.Get());
    EXPECT_EQ(dst->GetCachedDepth(), 4);
    // The target's former references are handed to the caller, link first and then the mesh head.
    // Neither object has controls, modifiers or custom data, and the empty heads add no entries.
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ(released[0].Get(), oldLink.Get());
    EXPECT_EQ(released[1].Get(), oldMesh.Get());
}

TEST(BoundingMeshChainTest, AttachDetachAndLoops)
{
    CPointer<TestNode> n = new TestNode();
    CPointer<CBoundingMesh> m1 = new CBoundingMesh(), m2 = new CBoundingMesh(), m3 = new CBoundingMesh();
    EXPECT_EQ(n->AttachBoundingMesh(nullptr), ZT_E_INVALIDARG);
    ASSERT_EQ(n->AttachBoundingMesh(m1), ZT_OK);
    EXPECT_EQ(n->GetBoundingMesh(), m1.Get());
    m1->ClearModified();
    ASSERT_EQ(n->AttachBoundingMesh(m2), ZT_OK);
    EXPECT_EQ(m1->GetNextMesh(), m2.Get());
    EXPECT_TRUE(m1->IsModified());
    ASSERT_EQ(n->AttachBoundingMesh(m3), ZT_OK);
    EXPECT_EQ(m2->GetNextMesh(), m3.Get());

    // Meshes of the chain, or a chain leading into it, would close a loop.
    CPointer<CBoundingMesh> lead = new CBoundingMesh();
    // m3 now has two meshes in front of it, m2 and lead. Appending lead to the chain would give m3
    // -> lead -> m3.
    ASSERT_EQ(lead->AttachChild(m3), ZT_OK);
    scenetest::RunWithin(std::chrono::seconds(10), [&] {
        for (CBoundingMesh* again : {m1.Get(), m2.Get(), m3.Get(), lead.Get()}) {
            EXPECT_EQ(n->AttachBoundingMesh(again), ZT_E_INVALIDARG);
        }
        EXPECT_EQ(m1->AttachChild(m1), ZT_E_INVALIDARG);
        EXPECT_EQ(m3->GetNextMesh(), nullptr);
    });
    ASSERT_EQ(lead->DetachChild(m3), ZT_OK);

    // There are two kinds of refusal: a null argument or a mesh without followers is an invalid
    // argument, while a search that does not find the given mesh answers wrong kind. m1 is not
    // behind itself, so it gets the second.
    EXPECT_EQ(m3->DetachChild(m2), ZT_E_INVALIDARG);  // nothing behind m3
    EXPECT_EQ(m1->DetachChild(nullptr), ZT_E_INVALIDARG);
    EXPECT_EQ(m1->DetachChild(m1), ZT_E_WRONGKIND);
    // Taking out the middle mesh joins m1 to m3 and clears the link of m2, so m2 no longer leads
    // into the chain.
    ASSERT_EQ(m1->DetachChild(m2), ZT_OK);
    EXPECT_EQ(m1->GetNextMesh(), m3.Get());
    EXPECT_EQ(m2->GetNextMesh(), nullptr);
}

TEST(SpatialLookupTest, TirakThenLinkThenMeshes)
{
    CPointer<TestNode> n = new TestNode();
    CPointer<CAudioData> link = new CAudioData();
    CPointer<CBoundingMesh> m1 = new CBoundingMesh(), m2 = new CBoundingMesh();
    CPointer<TestControl> c = new TestControl();
    link->SetName(L"same");
    m2->SetName(L"same");
    n->AttachControl(c);
    n->m_pLinkObject = link.Get();
    n->AttachBoundingMesh(m1);
    n->AttachBoundingMesh(m2);
    std::vector<CBase*> found;
    n->GetAllObjectsByNameRtti(found, nullptr, nullptr, false);
    EXPECT_EQ(found, (std::vector<CBase*>{n, c, link, m1, m2}));
    EXPECT_EQ(n->GetObjectByNameRtti(L"same", nullptr, false), link.Get());
    // The type filter passes over the node, control and link. Adding the name passes over m1 too,
    // since it was not given that name.
    EXPECT_EQ(n->GetObjectByNameRtti(nullptr, &g_CBoundingMeshRtti, false), m1.Get());
    EXPECT_EQ(n->GetObjectByNameRtti(L"same", &g_CBoundingMeshRtti, false), m2.Get());
}

TEST(BoundingMeshTest, WorldDataFollowsTheObjectAlongTheChain)
{
    CPointer<TestNode> followed = new TestNode();
    followed->m_mWorld(3, 0) = 1.0f;
    followed->m_mWorld(3, 1) = 2.0f;
    followed->m_mWorld(3, 2) = 3.0f;
    CPointer<TestNode> carrier = new TestNode();
    CPointer<CBoundingMesh> m1 = new CBoundingMesh(), m2 = new CBoundingMesh();
    carrier->AttachBoundingMesh(m1);
    carrier->AttachBoundingMesh(m2);
    m1->SetSpatial(followed);
    for (CBoundingMesh* m : {m1.Get(), m2.Get()}) {
        ASSERT_EQ(m->CreateXYZBuffer(2), ZT_OK);
        m->GetXYZBuffer().GetData()[0] = CVector3<float>(0.5f, 0.0f, -1.0f);
        m->GetXYZBuffer().GetData()[1] = CVector3<float>(-2.0f, 4.0f, 8.0f);
    }
    // A zero count is refused and leaves the two points in place, as the world points checked
    // below still come from them.
    EXPECT_EQ(m1->CreateXYZBuffer(0), ZT_E_INVALIDARG);
    CPointer<TestControl> c = new TestControl();
    m2->AttachControl(c);
    ASSERT_EQ(carrier->UpdateWorldData(0.0f), ZT_OK);
    const CVector3<float>* w1 = m1->GetWorldXYZBuffer().GetData();
    const CVector3<float>* w2 = m2->GetWorldXYZBuffer().GetData();
    // A world point is the local point taken through the followed world matrix, here a pure move
    // by (1, 2, 3): (0.5, 0, -1) becomes (1.5, 2, 2).
    EXPECT_EQ(w1[0], CVector3<float>(1.5f, 2.0f, 2.0f));
    EXPECT_EQ(w1[1], CVector3<float>(-1.0f, 6.0f, 11.0f));
    EXPECT_EQ(w2[0], CVector3<float>(0.5f, 0.0f, -1.0f));  // follows nothing: a copy
    EXPECT_EQ(w2[1], CVector3<float>(-2.0f, 4.0f, 8.0f));
    EXPECT_EQ(c->dataSteps, 1);

    // A failing attachment of the second mesh is the chain's result.
    c->dataResult = ZT_E_FAIL;
    EXPECT_EQ(carrier->UpdateWorldData(0.0f), ZT_E_FAIL);
}

TEST(BoundingMeshTest, NextDepthDefersToTheFollowedObject)
{
    CPointer<TestNode> root = new TestNode();
    CPointer<TestNode> followed = new TestNode();
    root->AttachChild(followed);
    CPointer<TestNode> carrier = new TestNode();
    CPointer<CBoundingMesh> mesh = new CBoundingMesh();
    carrier->AttachBoundingMesh(mesh);
    for (TestNode* n : {root.Get(), followed.Get(), carrier.Get()}) n->SetDepthDirty(true);

    int depth = 0;
    EXPECT_EQ(mesh->GetNextDepth(carrier, 0.0f, depth), ZT_NOTHING_DONE);  // follows nothing
    mesh->SetSpatial(carrier);
    // Asking the carrier for a depth it is still working out would lead back here, so following
    // the asker adds nothing and the depth argument stays 0.
    EXPECT_EQ(mesh->GetNextDepth(carrier, 0.0f, depth), ZT_NOTHING_DONE);  // follows its asker
    EXPECT_EQ(depth, 0);
    mesh->SetSpatial(followed);
    EXPECT_EQ(mesh->GetNextDepth(carrier, 0.0f, depth), ZT_OK);
    EXPECT_EQ(depth, 2);  // above the followed object's depth 1
    // The carrier's own depth is ordered after what its head mesh follows.
    int carrierDepth = 0;
    // Without a parent the carrier would have depth 0. Its mesh raises that to 2, one more than
    // the followed object, which sits under root.
    ASSERT_EQ(carrier->GetDepth(0.0f, carrierDepth), ZT_OK);
    EXPECT_EQ(carrierDepth, 2);
    CPointer<CBase> out;
    ASSERT_EQ(CBoundingMesh::Factory(out), ZT_OK);
    EXPECT_EQ(out->GetRtti(), &g_CBoundingMeshRtti);
}

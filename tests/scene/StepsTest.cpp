// The per-object steps of the world update: collection, the depth rule, the
// transform and data steps, and the bound pass of a node.
#include <gtest/gtest.h>

#include <vector>

#include "SceneTestKit.h"
#include "TimeLimit.h"

using namespace ZT;
using scenetest::TestControl;
using scenetest::TestInstance;
using scenetest::TestNode;

namespace {

// Calls the steps of a world update one at a time on hand-built trees. A depth query computes only
// while the dirty flag is set: it asks the parent first, then the attached controls, and caches
// the result, which is why MarkDirty comes before the depth checks. The bound pass uses no such
// flag here and rebuilds a node's bound from its children. Counters and settable results in
// TestControl show which hooks ran and where a failure stopped a step.
void MarkDirty(std::initializer_list<CSpatial*> objects)
{
    for (CSpatial* o : objects) o->SetDepthDirty(true);
}

// The box fits the sphere exactly: Ball({4, 0, 0}, 1) spans (3, -1, -1) to (5, 1, 1).
CBound<float> Ball(CVector3<float> c, float r)
{
    CBound<float> b;
    b.Center() = c;
    b.Radius() = r;
    b.Min() = CVector3<float>(c.x - r, c.y - r, c.z - r);
    b.Max() = CVector3<float>(c.x + r, c.y + r, c.z + r);
    return b;
}

}  // namespace

TEST(CollectTest, PreOrderThroughTheTree)
{
    CPointer<TestNode> root = new TestNode(), a = new TestNode();
    CPointer<TestInstance> a1 = new TestInstance(), r1 = new TestInstance();
    root->AttachChild(a);
    a->AttachChild(a1);
    root->AttachChild(r1);
    // The leading null shows that collecting appends and keeps what the list already held.
    std::vector<CSpatial*> list{nullptr};
    ASSERT_EQ(root->CollectRtsUpdateObjs(list), ZT_OK);
    EXPECT_EQ(list, (std::vector<CSpatial*>{nullptr, root, a, a1, r1}));
}

TEST(DepthTest, ParentChainGivesRisingDepths)
{
    CPointer<TestNode> root = new TestNode(), a = new TestNode(), b = new TestNode();
    root->AttachChild(a);
    a->AttachChild(b);
    MarkDirty({root, a, b});
    struct Row {
        CSpatial* object;
        int depth;
    };
    // Asked leaf first: the parents are computed on the way.
    const Row rows[] = {{b, 2}, {a, 1}, {root, 0}};
    for (const Row& r : rows) {
        int d = 0;
        ASSERT_EQ(r.object->GetDepth(0.0f, d), ZT_OK);
        EXPECT_EQ(d, r.depth);
        EXPECT_FALSE(r.object->IsDepthDirty());
    }
    // A clean object answers its cached depth and only raises the argument.
    int high = 9;
    EXPECT_EQ(b->GetDepth(0.0f, high), ZT_OK);
    EXPECT_EQ(high, 9);
    int next = 0;
    EXPECT_EQ(a->GetNextDepth(0.0f, next), ZT_OK);
    EXPECT_EQ(next, 2);
    next = 5;
    EXPECT_EQ(a->GetNextDepth(0.0f, next), ZT_OK);
    EXPECT_EQ(next, 5);
}

TEST(DepthTest, DepthBaseControlsAndLoopsBack)
{
    CPointer<TestNode> root = new TestNode(), geometryLike = new TestNode(), owner = new TestNode();
    root->AttachChild(geometryLike);
    root->AttachChild(owner);
    // The base is not added to the depth that comes from the parent, which would give 0x100001.
    geometryLike->depthBase = 0x100000;
    CPointer<TestControl> raising = new TestControl(), back = new TestControl();
    raising->reportedDepth = 7;
    owner->AttachControl(raising);
    MarkDirty({root, geometryLike, owner});
    int d = 0;
    ASSERT_EQ(geometryLike->GetDepth(0.0f, d), ZT_OK);
    EXPECT_EQ(d, 0x100000);
    d = 0;
    ASSERT_EQ(owner->GetDepth(0.0f, d), ZT_OK);
    EXPECT_EQ(d, 7);

    // A control whose query leads back to its own owner reads the owner's
    // partial depth (parent + 1) and ends.
    owner->RemoveControls();
    back->dependsOn = owner;
    owner->AttachControl(back);
    MarkDirty({owner});
    scenetest::RunWithin(std::chrono::seconds(10), [&] {
        int depth = 0;
        // The owner's dirty flag is cleared before its controls are asked, so the nested question
        // is answered from the partial depth 1 and does not recurse. The control's answer then
        // makes it 1 + 1 = 2.
        ASSERT_EQ(owner->GetDepth(0.0f, depth), ZT_OK);
        EXPECT_EQ(depth, 2);
        EXPECT_EQ(back->depthQueries, 1);
    });
}

TEST(DepthTest, FailuresAreReturned)
{
    CPointer<TestNode> root = new TestNode(), child = new TestNode();
    root->AttachChild(child);
    CPointer<TestControl> failing = new TestControl();
    failing->failDepth = true;
    root->AttachControl(failing);
    MarkDirty({root, child});
    int d = 0;
    // The query climbs to root first, where the control fails, and the error comes back through
    // the child unchanged. Root is left clean with its depth unfinished, so it has to be marked
    // again before another query computes it.
    EXPECT_EQ(child->GetDepth(0.0f, d), ZT_E_FAIL);
    EXPECT_TRUE(child->IsDepthDirty());  // failed in the parent: still to compute
    EXPECT_FALSE(root->IsDepthDirty());  // failed after the flag was cleared
}

TEST(StepsTest, TransformStepAndSyncQuery)
{
    CPointer<TestNode> node = new TestNode();
    CPointer<TestControl> c1 = new TestControl(), c2 = new TestControl();
    node->AttachControl(c1);
    node->AttachControl(c2);
    EXPECT_FALSE(node->IsSyncRequired());
    c1->sync = true;
    EXPECT_TRUE(node->IsSyncRequired());
    EXPECT_EQ(c2->syncQueries, 2);  // every control is asked, no early stop

    ASSERT_EQ(node->UpdateWorldRTS(1.0f), ZT_OK);
    EXPECT_EQ(c1->rtsSteps, 1);
    EXPECT_EQ(c1->doRts, 1);
    EXPECT_EQ(c2->doRts, 1);
    // Each control runs its transform step and then the hook counted by doRts, so an error from
    // c1's step skips its own second hook and the whole of c2: both counters stay at 1.
    c1->rtsResult = ZT_E_WRONGKIND;
    EXPECT_EQ(node->UpdateWorldRTS(1.0f), ZT_E_WRONGKIND);
    EXPECT_EQ(c1->doRts, 1);
    EXPECT_EQ(c2->rtsSteps, 1);
    EXPECT_EQ(node->DepthBase(), 0);
}

TEST(StepsTest, InstanceDataStepReachesItsAudioData)
{
    CPointer<CAudioInstance> inst = new CAudioInstance();
    CPointer<CAudioData> data = new CAudioData();
    CPointer<TestControl> onData = new TestControl(), onInstance = new TestControl();
    data->AttachControl(onData);
    inst->AttachControl(onInstance);
    inst->SetAudioData(data);
    onData->dataResult = ZT_E_FAIL;  // the data's result is not the instance's
    EXPECT_EQ(inst->UpdateWorldData(2.0f), ZT_OK);
    EXPECT_EQ(onData->dataSteps, 1);
    EXPECT_EQ(onInstance->dataSteps, 1);
    // The instance's own attachments run first, so their failure ends the step before the audio
    // data is reached and its count stays 1.
    onInstance->dataResult = ZT_E_FAIL;
    EXPECT_EQ(inst->UpdateWorldData(2.0f), ZT_E_FAIL);
    EXPECT_EQ(onData->dataSteps, 1);
}

TEST(BoundPassTest, NodeMergesItsChildren)
{
    struct Case {
        const char* label;
        std::vector<CBound<float>> children;
        Result result;
        CBound<float> expected;
    };
    // Along x the two spheres cover -1 to 5, giving centre 2 and radius 3. The box is the union of
    // the child boxes and stays at 1 in y and z, tighter than the box Ball makes.
    CBound<float> twoBalls = Ball({2, 0, 0}, 3);
    twoBalls.Min() = CVector3<float>(-1, -1, -1);
    twoBalls.Max() = CVector3<float>(5, 1, 1);
    // Radius 0 means empty. The odd centre and box corner would show up in the result if such a
    // child were merged and not skipped.
    CBound<float> emptyWithBox = Ball({9, 9, 9}, 0);
    emptyWithBox.Min() = CVector3<float>(-9, -9, -9);
    const Case cases[] = {
        {"two balls", {Ball({0, 0, 0}, 1), Ball({4, 0, 0}, 1)}, ZT_OK, twoBalls},
        {"first empty: the second whole", {emptyWithBox, Ball({1, 2, 3}, 2)}, ZT_OK, Ball({1, 2, 3}, 2)},
        {"one child: its copy", {Ball({1, 1, 1}, 0.5f)}, ZT_OK, Ball({1, 1, 1}, 0.5f)},
        {"all empty: the first", {emptyWithBox, Ball({0, 0, 0}, 0)}, ZT_OK, emptyWithBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CPointer<TestNode> node = new TestNode();
        node->m_LocalBound = Ball({100, 100, 100}, 50);  // plays no part
        for (const CBound<float>& b : c.children) {
            CPointer<TestInstance> inst = new TestInstance();
            inst->m_WorldBound = b;
            node->AttachChild(inst);
        }
        EXPECT_EQ(node->UpdateWorldBound(), c.result);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(node->m_WorldBound[i], const_cast<CBound<float>&>(c.expected)[i]) << i;
    }

    CPointer<TestNode> lonely = new TestNode();
    lonely->m_WorldBound = Ball({1, 0, 0}, 1);
    EXPECT_EQ(lonely->UpdateWorldBound(), ZT_NOTHING_DONE);
    EXPECT_EQ(lonely->m_WorldBound.Radius(), 1.0f);

    CPointer<TestInstance> inst = new TestInstance();
    inst->m_WorldBound = Ball({3, 0, 0}, 2);
    EXPECT_EQ(inst->UpdateWorldBound(), ZT_OK);
    EXPECT_EQ(inst->m_WorldBound.Radius(), 2.0f);
}

TEST(BoundPassTest, NestedNodesRecomputeBottomUp)
{
    CPointer<TestNode> root = new TestNode(), inner = new TestNode(), empty = new TestNode();
    CPointer<TestInstance> a = new TestInstance(), b = new TestInstance(), c = new TestInstance();
    a->m_WorldBound = Ball({0, 0, 0}, 1);
    b->m_WorldBound = Ball({4, 0, 0}, 1);
    c->m_WorldBound = Ball({2, 0, 0}, 1);
    inner->AttachChild(a);
    inner->AttachChild(b);
    root->AttachChild(inner);
    root->AttachChild(c);
    root->AttachChild(empty);                   // no children: its result 1 is not examined
    inner->m_WorldBound = Ball({50, 0, 0}, 1);  // stale: recomputed by the pass
    EXPECT_EQ(root->UpdateWorldBound(), ZT_OK);
    EXPECT_EQ(inner->m_WorldBound.Center(), CVector3<float>(2, 0, 0));
    EXPECT_EQ(inner->m_WorldBound.Radius(), 3.0f);
    EXPECT_EQ(root->m_WorldBound.Center(), CVector3<float>(2, 0, 0));
    // c lies wholly inside the merged sphere of inner, so root ends with that same sphere. Had the
    // stale bound at x = 50 been used, the result would reach far beyond 5.
    EXPECT_EQ(root->m_WorldBound.Radius(), 3.0f);
    EXPECT_EQ(root->m_WorldBound.Max(), CVector3<float>(5, 1, 1));
}

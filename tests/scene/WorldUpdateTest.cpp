// The world update: synchronisation schedule, depth levels, failures in
// lone and parallel levels, bounds, shared attachments and results that do
// not depend on the thread count.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include "SceneTestKit.h"

using namespace ZT;
using scenetest::TestNode;

namespace {

std::atomic<int> g_Sequence{0};

struct Step {
    char kind;  // 'r' transform step, 'd' data step
    float time;
    int sequence;
    std::thread::id thread;
    bool operator==(const Step& o) const { return kind == o.kind && time == o.time; }
};

// A control that records its steps and answers set results. It writes only
// itself and its owner, as a control of a parallel level may.
class RecordingControl : public CControl {
public:
    Result UpdateWorldData(float time) override
    {
        steps.push_back({'d', time, g_Sequence++, std::this_thread::get_id()});
        if (throwInData) throw std::bad_alloc();
        if (bound && m_pObject) {
            // A bound that follows the time, so the merge above sees each
            // child's own final value.
            TestNode* owner = static_cast<TestNode*>(m_pObject);
            owner->m_WorldBound.Center() = CVector3<float>(static_cast<float>(index) + time, 0.0f, 0.0f);
            owner->m_WorldBound.Radius() = 1.0f + static_cast<float>(index % 3);
        }
        return dataResult;
    }
    Result UpdateWorldRTS(float time) override
    {
        steps.push_back({'r', time, g_Sequence++, std::this_thread::get_id()});
        return rtsResult;
    }
    float MaxControlTime() const override { return 1.0f; }
    Result DoRTSUpdate() override { return ZT_OK; }
    Result DoDataUpdate() override { return ZT_OK; }
    bool IsSyncRequired() const override { return sync; }

    std::vector<Step> steps;
    Result rtsResult = ZT_OK, dataResult = ZT_OK;
    bool sync = false, bound = false, throwInData = false;
    int index = 0;
};

// A node that counts its bound passes.
class CountingNode : public TestNode {
public:
    Result UpdateWorldBound() override
    {
        ++boundPasses;
        return TestNode::UpdateWorldBound();
    }
    std::atomic<int> boundPasses{0};
};

RecordingControl* Record(CNode* node)
{
    RecordingControl* c = new RecordingControl();
    node->AttachControl(c);
    return c;
}

std::vector<float> Times(const RecordingControl* c, char kind)
{
    std::vector<float> t;
    for (const Step& s : c->steps) {
        if (s.kind == kind) t.push_back(s.time);
    }
    return t;
}

TEST(WorldUpdateTest, SyncScheduleInSinglePrecision)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float rate;
        size_t passes;
        float last;  // the last synchronisation time
    } cases[] = {{4.0f, 3, 0.75f},           {10.0f, 9, 0.9000001f}, {30.0f, 29, 0.96666706f}, {60.0f, 60, 0.9999997f},
                 {100.0f, 100, 0.99999934f}, {0.0f, 0, 0.0f},        {-1.0f, 0, 0.0f},         {nan, 0, 0.0f}};
    for (const Case& c : cases) {
        CPointer<TestNode> node = new TestNode();
        RecordingControl* rec = Record(node);
        rec->sync = true;
        ASSERT_EQ(node->UpdateGS(0.0f, 1.0f, c.rate, false), ZT_OK) << c.rate;
        const std::vector<float> t = Times(rec, 'r');
        ASSERT_EQ(t.size(), c.passes + 1) << c.rate;
        EXPECT_EQ(t.back(), 1.0f) << c.rate;
        if (c.passes > 0) {
            EXPECT_EQ(t[0], 1.0f / c.rate) << c.rate;
            EXPECT_EQ(t[c.passes - 1], c.last) << c.rate;
        }
        EXPECT_EQ(Times(rec, 'd'), t) << c.rate;
    }

    // A negative span: no synchronisation, the full pass at start + span.
    CPointer<TestNode> node = new TestNode();
    RecordingControl* rec = Record(node);
    rec->sync = true;
    ASSERT_EQ(node->UpdateGS(2.0f, -1.5f, 4.0f, false), ZT_OK);
    EXPECT_EQ(Times(rec, 'r'), std::vector<float>{0.5f});

    // A step of 0, or more passes than the cap: refused before any pass.
    struct Refused {
        float span, rate;
    } refused[] = {{1.0f, inf}, {1.0f, 2.0e6f}, {1001.0f, 1000.0f}, {1.0e30f, 1.0f}};
    for (const Refused& r : refused) {
        CPointer<TestNode> n = new TestNode();
        RecordingControl* c = Record(n);
        c->sync = true;
        EXPECT_EQ(n->UpdateGS(0.0f, r.span, r.rate, false), ZT_E_INVALIDARG) << r.span << " " << r.rate;
        EXPECT_TRUE(c->steps.empty());
    }
}

TEST(WorldUpdateTest, OnlyTheObjectsAskingForSyncAndWhatTheyDependOnRun)
{
    // root -> a -> b; b asks for synchronisation, so the sync passes run
    // root, a and b; the sibling c of a is left to the full pass.
    CPointer<TestNode> root = new TestNode(), a = new TestNode(), b = new TestNode(), c = new TestNode();
    root->AttachChild(a);
    root->AttachChild(c);
    a->AttachChild(b);
    RecordingControl *rr = Record(root), *ra = Record(a), *rb = Record(b), *rc = Record(c);
    rb->sync = true;
    ASSERT_EQ(root->UpdateGS(0.0f, 1.0f, 2.0f, false), ZT_OK);
    EXPECT_EQ(Times(rr, 'r'), (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(Times(ra, 'r'), (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(Times(rb, 'r'), (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(Times(rc, 'r'), std::vector<float>{1.0f});

    // Nothing asks: a sync pass runs nothing.
    rb->sync = false;
    const size_t before = rr->steps.size();
    EXPECT_EQ(root->SyncGSWorldRTS(0.5f), ZT_OK);
    EXPECT_EQ(rr->steps.size(), before);
}

TEST(WorldUpdateTest, LevelsRunInDepthOrderLoneLevelsOnTheCaller)
{
    // root -> a -> b, and a deep object with depth base 0x100000 hung
    // directly under the root.
    CPointer<TestNode> root = new TestNode(), a = new TestNode(), b = new TestNode(), deep = new TestNode();
    deep->depthBase = 0x100000;
    root->AttachChild(deep);
    root->AttachChild(a);
    a->AttachChild(b);
    RecordingControl *rr = Record(root), *ra = Record(a), *rb = Record(b), *rd = Record(deep);
    ASSERT_EQ(root->UpdateGS(0.0f, 1.0f, 0.0f, false), ZT_OK);
    EXPECT_EQ(root->GetCachedDepth(), 0);
    EXPECT_EQ(a->GetCachedDepth(), 1);
    EXPECT_EQ(b->GetCachedDepth(), 2);
    EXPECT_EQ(deep->GetCachedDepth(), 0x100000);
    const RecordingControl* order[] = {rr, ra, rb, rd};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(order[i]->steps.size(), 2u);
        EXPECT_EQ(order[i]->steps[0].kind, 'r');
        EXPECT_EQ(order[i]->steps[1].kind, 'd');
        EXPECT_EQ(order[i]->steps[0].thread, std::this_thread::get_id());
        if (i > 0) {
            EXPECT_GT(order[i]->steps[0].sequence, order[i - 1]->steps[1].sequence);
        }
    }
}

TEST(WorldUpdateTest, LoneFailureEndsTheUpdateWithoutBounds)
{
    CPointer<TestNode> root = new TestNode(), a = new TestNode(), b = new TestNode();
    root->AttachChild(a);
    a->AttachChild(b);
    b->m_WorldBound.Radius() = 2.0f;
    RecordingControl* ra = Record(a);
    RecordingControl* rb = Record(b);
    ra->rtsResult = ZT_E_WRONGKIND;
    EXPECT_EQ(root->UpdateGS(0.0f, 1.0f, 0.0f, false), ZT_E_WRONGKIND);
    EXPECT_EQ(ra->steps.size(), 1u);  // the data step of a lone object is not run
    EXPECT_TRUE(rb->steps.empty());
    EXPECT_EQ(root->m_WorldBound.Radius(), 0.0f);

    // A childless node: its bound pass answers 1, the update 0.
    CPointer<TestNode> leaf = new TestNode();
    EXPECT_EQ(leaf->UpdateWorldBound(), ZT_NOTHING_DONE);
    EXPECT_EQ(leaf->UpdateGS(0.0f, 1.0f, 0.0f, false), ZT_OK);
}

TEST(WorldUpdateParallel, FailingSiblingStillLetsEveryObjectRunBothSteps)
{
    struct Case {
        int failing;  // which sibling fails, and in which step
        bool inTransform;
        bool throws;
        Result expected;
    } cases[] = {
        {0, true, false, ZT_E_WRONGKIND}, {1, false, false, ZT_E_WRONGKIND}, {2, false, true, ZT_E_OUTOFMEMORY}};
    for (const Case& c : cases) {
        CPointer<TestNode> root = new TestNode();
        std::vector<RecordingControl*> rec;
        for (int i = 0; i < 3; ++i) {
            CPointer<TestNode> child = new TestNode();
            child->m_WorldBound.Radius() = 1.0f;
            root->AttachChild(child);
            rec.push_back(Record(child));
        }
        if (c.throws) {
            rec[static_cast<size_t>(c.failing)]->throwInData = true;
        } else if (c.inTransform) {
            rec[static_cast<size_t>(c.failing)]->rtsResult = c.expected;
        } else {
            rec[static_cast<size_t>(c.failing)]->dataResult = c.expected;
        }
        // A later sibling failing differently: the first in level order wins.
        if (c.failing < 2) rec[2]->dataResult = ZT_E_VERSION;
        EXPECT_EQ(root->UpdateGS(0.0f, 1.0f, 0.0f, false), c.expected) << c.failing;
        for (const RecordingControl* r : rec) {
            ASSERT_EQ(r->steps.size(), 2u);
            EXPECT_EQ(r->steps[0].kind, 'r');
            EXPECT_EQ(r->steps[1].kind, 'd');
        }
        // The pass ended: no bound was merged.
        EXPECT_EQ(root->m_WorldBound.Radius(), 0.0f);
    }
}

TEST(WorldUpdateParallel, FailedChildBoundKeepsTheNodesBound)
{
    // The bound loop: every child gets its pass, a failing one keeps the
    // parent's bound as it was and is reported.
    class FailingBound : public TestNode {
    public:
        Result UpdateWorldBound() override
        {
            ++passes;
            return ZT_E_FILEIO;
        }
        std::atomic<int> passes{0};
    };
    CPointer<TestNode> root = new TestNode();
    root->m_WorldBound.Radius() = 7.0f;
    CPointer<CountingNode> ok1 = new CountingNode(), ok2 = new CountingNode();
    CPointer<FailingBound> bad = new FailingBound();
    root->AttachChild(ok1);
    root->AttachChild(bad);
    root->AttachChild(ok2);
    EXPECT_EQ(root->UpdateWorldBound(), ZT_E_FILEIO);
    EXPECT_EQ(ok1->boundPasses.load(), 1);
    EXPECT_EQ(ok2->boundPasses.load(), 1);
    EXPECT_EQ(bad->passes.load(), 1);
    EXPECT_EQ(root->m_WorldBound.Radius(), 7.0f);
}

TEST(WorldUpdateTest, BoundsMergeAndPropagateToTheRoot)
{
    CPointer<CountingNode> root = new CountingNode();
    CPointer<TestNode> group = new TestNode(), other = new TestNode();
    CPointer<TestNode> c1 = new TestNode(), c2 = new TestNode();
    root->AttachChild(group);
    root->AttachChild(other);
    group->AttachChild(c1);
    group->AttachChild(c2);
    c1->m_WorldBound.Radius() = 1.0f;
    c2->m_WorldBound.Center() = CVector3<float>(4.0f, 0.0f, 0.0f);
    c2->m_WorldBound.Radius() = 1.0f;
    other->m_WorldBound.Radius() = 0.0f;

    ASSERT_EQ(group->UpdateGS(0.0f, 1.0f, 0.0f, true), ZT_OK);
    EXPECT_EQ(group->m_WorldBound.Center().x, 2.0f);
    EXPECT_EQ(group->m_WorldBound.Radius(), 3.0f);
    // The root, a root itself, refreshed once: the union of its children,
    // the first a copy of the group's bound.
    EXPECT_EQ(root->boundPasses.load(), 1);
    EXPECT_EQ(root->m_WorldBound.Center().x, 2.0f);
    EXPECT_EQ(root->m_WorldBound.Radius(), 3.0f);

    // A first child of radius 0: the node takes the second one's bound whole.
    CPointer<TestNode> n = new TestNode(), z = new TestNode(), two = new TestNode();
    n->AttachChild(z);
    n->AttachChild(two);
    two->m_WorldBound.Center() = CVector3<float>(1.0f, 2.0f, 3.0f);
    two->m_WorldBound.Radius() = 2.0f;
    ASSERT_EQ(n->UpdateGS(0.0f, 1.0f, 0.0f, false), ZT_OK);
    EXPECT_EQ(n->m_WorldBound.Center().y, 2.0f);
    EXPECT_EQ(n->m_WorldBound.Radius(), 2.0f);
}

struct TreeRun {
    std::vector<std::vector<Step>> steps;
    std::vector<float> bounds;  // centre x and radius of every node
};

TreeRun RunTree(bool oneThread)
{
    // Root, 10 groups, 189 leaves: 200 nodes, 3 levels. Some leaves ask for
    // synchronisation.
    std::unique_ptr<tbb::global_control> limit;
    if (oneThread) limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
    CPointer<TestNode> root = new TestNode();
    std::vector<TestNode*> nodes{root.Get()};
    std::vector<RecordingControl*> rec{Record(root)};
    int index = 0;
    for (int g = 0; g < 10; ++g) {
        CPointer<TestNode> group = new TestNode();
        root->AttachChild(group);
        nodes.push_back(group.Get());
        rec.push_back(Record(group));
        for (int l = 0; l < (g < 9 ? 19 : 18); ++l) {
            CPointer<TestNode> leaf = new TestNode();
            group->AttachChild(leaf);
            nodes.push_back(leaf.Get());
            RecordingControl* r = Record(leaf);
            r->bound = true;
            r->index = index++;
            r->sync = index % 17 == 0;
            rec.push_back(r);
        }
    }
    EXPECT_EQ(nodes.size(), 200u);
    EXPECT_EQ(root->UpdateGS(0.0f, 1.0f, 4.0f, false), ZT_OK);
    TreeRun run;
    for (RecordingControl* r : rec) run.steps.push_back(r->steps);
    for (TestNode* n : nodes) {
        run.bounds.push_back(n->m_WorldBound.Center().x);
        run.bounds.push_back(n->m_WorldBound.Radius());
    }
    return run;
}

TEST(WorldUpdateParallel, ResultsDoNotDependOnTheThreadCount)
{
    const TreeRun one = RunTree(true);
    const TreeRun all = RunTree(false);
    EXPECT_EQ(one.bounds, all.bounds);
    ASSERT_EQ(one.steps.size(), all.steps.size());
    for (size_t i = 0; i < one.steps.size(); ++i) EXPECT_EQ(one.steps[i], all.steps[i]) << i;
    // A leaf that asks for synchronisation ran at 0.25, 0.5, 0.75 and 1.
    EXPECT_EQ(one.steps[18].size(), 8u);
    // The root covers every leaf.
    EXPECT_GT(one.bounds[1], 90.0f);
}

// A control on shared audio data that notes overlapping calls.
class OverlapControl : public CControl {
public:
    Result UpdateWorldData(float) override
    {
        if (inFlight.fetch_add(1) != 0) overlapped = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++calls;  // plain: a race here is what the lock must rule out
        inFlight.fetch_sub(1);
        return ZT_OK;
    }
    Result UpdateWorldRTS(float) override { return ZT_OK; }
    float MaxControlTime() const override { return 1.0f; }
    Result DoRTSUpdate() override { return ZT_OK; }
    Result DoDataUpdate() override { return ZT_OK; }
    std::atomic<int> inFlight{0};
    std::atomic<bool> overlapped{false};
    int calls = 0;
};

TEST(WorldUpdateParallel, SharedAudioDataIsUpdatedOneCallAtATime)
{
    CPointer<CAudioData> data = new CAudioData();
    CPointer<OverlapControl> control = new OverlapControl();
    data->AttachControl(control);
    CPointer<CNode> track = new CNode();
    for (int i = 0; i < 50; ++i) {
        CPointer<CAudioInstance> inst = new CAudioInstance();
        inst->SetAudioData(data);
        track->AttachChild(inst);
    }
    ASSERT_EQ(track->UpdateGS(0.0f, 1.0f, 0.0f, false), ZT_OK);
    EXPECT_EQ(control->calls, 50);
    EXPECT_FALSE(control->overlapped.load());
}

}  // namespace

// The node tree: child operations, cycles refused, tree queries, id lookups
// and the player's audio tree.
#include <gtest/gtest.h>

#include <vector>

#include "SceneTestKit.h"
#include "TimeLimit.h"

using namespace ZT;
using scenetest::g_Destroyed;
using scenetest::TestControl;
using scenetest::TestInstance;
using scenetest::TestNode;

namespace {

// Lists the children as plain pointers, null entries included, so that one comparison covers
// count, order and identity.
std::vector<CSpatial*> Children(const CNode* node)
{
    std::vector<CSpatial*> out;
    for (uint32_t i = 0; i < node->GetChildCount(); ++i) out.push_back(node->GetChild(i).Get());
    return out;
}

}  // namespace

TEST(NodeChildTest, AttachCases)
{
    CPointer<TestNode> node = new TestNode();
    CPointer<TestNode> other = new TestNode();
    CPointer<TestInstance> child = new TestInstance();
    // Attaching null is no error, but it does not add an entry either.
    EXPECT_EQ(node->AttachChild(nullptr), ZT_NOTHING_DONE);
    // Both flags are cleared first so that what is read afterwards comes from AttachChild alone:
    // the parent is marked, the child is not.
    node->ClearModified();
    child->ClearModified();
    ASSERT_EQ(node->AttachChild(child), ZT_OK);
    EXPECT_EQ(child->GetParent(), node.Get());
    EXPECT_TRUE(node->IsModified());
    EXPECT_FALSE(child->IsModified());
    // One reference belongs to the local pointer and one to the child list.
    EXPECT_EQ(child->GetRefCount(), 2);
    // A parented child is refused, also by its own parent.
    EXPECT_EQ(node->AttachChild(child), ZT_E_INVALIDARG);
    EXPECT_EQ(other->AttachChild(child), ZT_E_INVALIDARG);
    EXPECT_EQ(Children(node), (std::vector<CSpatial*>{child}));
    EXPECT_EQ(other->GetChildCount(), 0u);
}

TEST(NodeChildTest, CyclesAreRefusedAndTheTreeStays)
{
    // A cycle let in by mistake would make GetRoot and the tree walk below run without end, which
    // is why the body runs under a time limit.
    scenetest::RunWithin(std::chrono::seconds(10), [] {
        CPointer<TestNode> root = new TestNode(), mid = new TestNode(), leaf = new TestNode();
        ASSERT_EQ(root->AttachChild(mid), ZT_OK);
        ASSERT_EQ(mid->AttachChild(leaf), ZT_OK);
        // The spare child gives leaf a valid index 0, so SetChild(0, root) below is refused
        // because of the cycle and not because of the index.
        CPointer<TestNode> spare = new TestNode();
        ASSERT_EQ(leaf->AttachChild(spare), ZT_OK);
        // The node itself, and the unparented root below its own descendants.
        EXPECT_EQ(root->AttachChild(root), ZT_E_INVALIDARG);
        EXPECT_EQ(leaf->AttachChild(root), ZT_E_INVALIDARG);
        EXPECT_EQ(mid->AttachChild(root), ZT_E_INVALIDARG);
        EXPECT_EQ(leaf->SetChild(0, root), nullptr);
        EXPECT_EQ(root->SetChild(0, root), nullptr);
        EXPECT_EQ(root->GetParent(), nullptr);
        EXPECT_EQ(Children(root), (std::vector<CSpatial*>{mid}));
        EXPECT_EQ(Children(mid), (std::vector<CSpatial*>{leaf}));
        EXPECT_EQ(Children(leaf), (std::vector<CSpatial*>{spare}));
        EXPECT_EQ(leaf->GetRoot(), root.Get());
        std::vector<CBase*> found;
        root->GetAllObjectsByNameRtti(found, nullptr, nullptr, false);
        // The four are root, mid, leaf and spare. Null for name and kind matches everything, so a
        // node reached twice would raise the count.
        EXPECT_EQ(found.size(), 4u);
    });
}

TEST(NodeChildTest, DetachCases)
{
    // The counter runs on across all tests, so only the difference from this starting value means
    // anything.
    const int before = g_Destroyed;
    CPointer<TestNode> node = new TestNode();
    CPointer<TestNode> other = new TestNode();
    // A plain pointer leaves the child list as the only owner, and it dangles as soon as the
    // detach succeeds.
    TestInstance* onlyRef = new TestInstance();
    node->AttachChild(onlyRef);
    EXPECT_EQ(node->DetachChild(nullptr), ZT_NOTHING_DONE);
    ASSERT_EQ(node->DetachChild(onlyRef), ZT_OK);  // the list held the only reference
    EXPECT_EQ(g_Destroyed, before + 1);

    TestInstance* kept = new TestInstance();
    node->AttachChild(kept);
    // The returned pointer holds a reference, so the child outlives its removal from the list and
    // the counter stays at before + 1.
    CPointer<CSpatial> alive = node->DetachChildAt(0);
    EXPECT_EQ(alive.Get(), kept);
    EXPECT_EQ(alive->GetParent(), nullptr);
    EXPECT_EQ(node->GetChildCount(), 0u);
    EXPECT_EQ(g_Destroyed, before + 1);
    EXPECT_EQ(node->DetachChildAt(0), nullptr);

    // Naming this node as parent without being listed: 1, the link cleared.
    CPointer<TestInstance> stray = new TestInstance();
    CPointer<TestNode> strayNode = new TestNode();
    // The link is set by hand because AttachChild would also list the child, and the mismatch
    // could not arise.
    strayNode->m_pParent = node.Get();
    ASSERT_EQ(node->DetachChild(strayNode), ZT_NOTHING_DONE);
    EXPECT_EQ(strayNode->GetParent(), nullptr);
    // A child of another node, or of none.
    other->AttachChild(stray);
    EXPECT_EQ(node->DetachChild(stray), ZT_E_INVALIDARG);
    EXPECT_EQ(stray->GetParent(), other.Get());
    // The first call cleared the parent link, so the same call now meets a node without a parent
    // and fails instead of reporting ZT_NOTHING_DONE.
    EXPECT_EQ(node->DetachChild(strayNode), ZT_E_INVALIDARG);
}

TEST(NodeChildTest, GetAndSetChild)
{
    CPointer<TestNode> node = new TestNode();
    CPointer<TestInstance> a = new TestInstance(), b = new TestInstance(), c = new TestInstance();
    node->AttachChild(a);
    node->AttachChild(b);
    EXPECT_EQ(node->GetChild(1).Get(), b.Get());
    EXPECT_EQ(node->GetChild(2), nullptr);
    // Index 2 is one past the end. SetChild replaces an existing entry and does not append, so c
    // stays without a parent and can be used below.
    EXPECT_EQ(node->SetChild(2, c), nullptr);
    // Null is refused as a new child, so SetChild cannot be used to empty a place.
    EXPECT_EQ(node->SetChild(0, nullptr), nullptr);
    EXPECT_EQ(node->SetChild(0, b), nullptr);  // already parented
    // The return value is the replaced child, while null stands for a refusal. Order is kept: c
    // takes the place of a, ahead of b.
    CPointer<CSpatial> old = node->SetChild(0, c);
    EXPECT_EQ(old.Get(), a.Get());
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(c->GetParent(), node.Get());
    EXPECT_EQ(Children(node), (std::vector<CSpatial*>{c, b}));
    EXPECT_EQ(a->GetRefCount(), 2);  // ours and the returned one
}

// A child does not keep its parent alive, so the node has to clear the link in each child as it
// goes. Otherwise the survivors would name a destroyed parent.
TEST(NodeChildTest, DestroyedNodeLeavesSurvivorsWithoutParent)
{
    CPointer<TestInstance> a = new TestInstance(), b = new TestInstance(), c = new TestInstance();
    {
        CPointer<TestNode> node = new TestNode();
        for (TestInstance* x : {a.Get(), b.Get(), c.Get()}) node->AttachChild(x);
    }
    for (TestInstance* x : {a.Get(), b.Get(), c.Get()}) {
        EXPECT_EQ(x->GetParent(), nullptr);
        // The one reference left is the local pointer's, which shows that the list gave up its
        // own.
        EXPECT_EQ(x->GetRefCount(), 1);
    }
}

TEST(NodeChildTest, NullEntriesCountButAreSkipped)
{
    CPointer<TestNode> node = new TestNode();
    CPointer<TestInstance> a = new TestInstance();
    // The null entry is written straight into the list, since AttachChild(nullptr) adds nothing.
    node->m_Children.emplace_back(nullptr);
    node->AttachChild(a);
    EXPECT_EQ(node->GetChildCount(), 2u);
    EXPECT_EQ(node->GetChild(0), nullptr);
    EXPECT_EQ(node->DetachChildAt(0), nullptr);
    // Detaching a null entry returns null and leaves it in place, so a loop that detaches index 0
    // until the count reaches zero would not end here.
    EXPECT_EQ(node->GetChildCount(), 2u);
    std::vector<CBase*> found;
    node->GetAllObjectsByNameRtti(found, nullptr, nullptr, false);
    EXPECT_EQ(found, (std::vector<CBase*>{node, a}));
    // The search passes over the null at index 0 and returns the first real child.
    EXPECT_EQ(node->GetChildObjectByNameRtti(nullptr, nullptr, false), a.Get());
    std::vector<CSpatial*> collected;
    EXPECT_EQ(node->CollectRtsUpdateObjs(collected), ZT_OK);
    EXPECT_EQ(collected, (std::vector<CSpatial*>{node, a}));
}

TEST(NodeQueryTest, RootAncestorsAndActiveControls)
{
    CPointer<TestNode> root = new TestNode(), mid = new TestNode(), leaf = new TestNode();
    root->AttachChild(mid);
    mid->AttachChild(leaf);
    EXPECT_EQ(root->GetRoot(), root.Get());
    EXPECT_EQ(leaf->GetRoot(), root.Get());
    // A node counts as its own ancestor, so a caller who needs a true ancestor must rule out
    // equality first.
    EXPECT_TRUE(leaf->IsMyAncestorNode(leaf));
    EXPECT_TRUE(leaf->IsMyAncestorNode(root));
    EXPECT_FALSE(root->IsMyAncestorNode(leaf));
    EXPECT_FALSE(root->IsMyAncestorNode(nullptr));

    // Two controls on mid show that the whole chain is switched, and the one on leaf shows that
    // child nodes are not.
    CPointer<TestControl> c1 = new TestControl(), c2 = new TestControl(), below = new TestControl();
    mid->AttachControl(c1);
    mid->AttachControl(c2);
    leaf->AttachControl(below);
    // The flags are cleared so that the checks below show that ActiveControls itself marks neither
    // the node nor its control as modified.
    for (CBase* o : {static_cast<CBase*>(mid), static_cast<CBase*>(c1), static_cast<CBase*>(c2)}) o->ClearModified();
    mid->ActiveControls(false);
    EXPECT_FALSE(c1->IsActive());
    EXPECT_FALSE(c2->IsActive());
    EXPECT_TRUE(below->IsActive());
    EXPECT_FALSE(mid->IsModified());
    EXPECT_FALSE(c1->IsModified());
    mid->ActiveControls(true);
    EXPECT_TRUE(c1->IsActive());
}

TEST(NodeLookupTest, DepthFirstAndChildOnly)
{
    CPointer<TestNode> root = new TestNode(), a = new TestNode(), b = new TestNode();
    CPointer<TestInstance> a1 = new TestInstance(), b1 = new TestInstance();
    root->AttachChild(a);
    root->AttachChild(b);
    a->AttachChild(a1);
    b->AttachChild(b1);
    a1->SetName(L"hit");
    b->SetName(L"hit");
    // Both a1 and b are named hit. The walk finishes the branch of a before it turns to b, so the
    // deeper a1 is found first.
    EXPECT_EQ(root->GetObjectByNameRtti(L"hit", nullptr, false), a1.Get());
    std::vector<CBase*> found;
    root->GetAllObjectsByNameRtti(found, nullptr, nullptr, false);
    EXPECT_EQ(found, (std::vector<CBase*>{root, a, a1, b, b1}));
    // This lookup looks at direct children only, passes over a and finds b, although a1 comes
    // earlier in the tree walk.
    EXPECT_EQ(root->GetChildObjectByNameRtti(L"hit", nullptr, false), b.Get());
    EXPECT_EQ(root->GetChildObjectByNameRtti(nullptr, &g_CAudioInstanceRtti, false), nullptr);  // no grandchild
    std::vector<CTirak*> direct;
    // With true as the last argument derived kinds match as well, so asking for CSpatial finds the
    // nodes.
    root->GetAllChildObjectsByNameRtti(direct, nullptr, &g_CSpatialRtti, true);
    EXPECT_EQ(direct, (std::vector<CTirak*>{a, b}));
}

TEST(NodeLookupTest, IdLookups)
{
    // root(0) -> a(5) -> g(7) ; root -> b(7) -> instance ; root -> instance
    CPointer<TestNode> root = new TestNode(), a = new TestNode(), g = new TestNode(), b = new TestNode();
    CPointer<TestInstance> bi = new TestInstance(), ri = new TestInstance();
    a->SetCustomID(5);
    g->SetCustomID(7);
    b->SetCustomID(7);
    g->SetName(L"g");
    root->AttachChild(a);
    a->AttachChild(g);
    root->AttachChild(b);
    b->AttachChild(bi);
    root->AttachChild(ri);

    EXPECT_EQ(root->GetNodeByNameId(nullptr, nullptr), root.Get());
    const uint32_t five = 5, seven = 7, nine = 9;
    // Both g and b carry 7. The branch of a is searched first, so g wins although b lies closer to
    // the root.
    EXPECT_EQ(root->GetNodeByNameId(nullptr, &seven), g.Get());
    // Name and id must both match: g has the right name, but its id is 7 and not 5.
    EXPECT_EQ(root->GetNodeByNameId(L"g", &five), nullptr);
    EXPECT_EQ(root->GetNodeByNameId(L"g", nullptr), g.Get());
    // The search begins with the node it is called on, so a finds itself.
    EXPECT_EQ(a->GetNodeByNameId(nullptr, &five), a.Get());
    EXPECT_EQ(root->GetNodeByNameId(nullptr, &nine), nullptr);

    std::vector<CNode*> nodes;
    // A node that does not match is still searched below: g is found under a root with id 0 and a
    // node with id 5. GetAllObjectsByCustomID further down stops at such nodes instead.
    root->GetAllNodesByNameId(nodes, nullptr, &seven);
    EXPECT_EQ(nodes, (std::vector<CNode*>{g, b}));
    nodes.clear();
    root->GetAllNodesByNameId(nodes, nullptr, nullptr);
    EXPECT_EQ(nodes, (std::vector<CNode*>{root, a, g, b}));

    // A root whose id differs collects nothing, even where children match.
    std::vector<CBase*> found;
    root->GetAllObjectsByCustomID(found, 7, nullptr, false);
    EXPECT_TRUE(found.empty());
    // Matching root: its own non-node children whole, nested nodes only
    // when their own id matches.
    root->GetAllObjectsByCustomID(found, 0, nullptr, false);
    // The root carries 0, so it is listed with its instance ri. The nodes a with 5 and b with 7
    // are left out, and their children with them.
    EXPECT_EQ(found, (std::vector<CBase*>{root, ri}));
    found.clear();
    // Here b matches the id but not the kind. It is left out of the list, yet its instance is
    // still reached.
    b->GetAllObjectsByCustomID(found, 7, &g_CAudioInstanceRtti, false);
    EXPECT_EQ(found, (std::vector<CBase*>{bi}));
}

TEST(NodeAudioTreeTest, SharedAudioDataListedOncePerInstanceInOrder)
{
    // The player's timeline: a root with six tracks; instances share data.
    CPointer<CBase> made;
    ASSERT_EQ(CNode::Factory(made), ZT_OK);
    // The root takes a reference of its own because made is reused for the instances below.
    CPointer<CNode> root = static_cast<CNode*>(made.Get());
    std::vector<CPointer<CNode>> tracks;
    for (int t = 0; t < 6; ++t) {
        tracks.emplace_back(new CNode());
        ASSERT_EQ(root->AttachChild(tracks.back()), ZT_OK);
    }
    CPointer<CAudioData> voice = new CAudioData(), music = new CAudioData();
    std::vector<CAudioInstance*> instances;
    // Tracks 1, 4 and 5 stay empty. The rows are in track order, so the order of creation is also
    // the order in which a tree walk meets the instances.
    const struct {
        int track;
        CAudioData* data;
    } placed[] = {{0, voice}, {0, voice}, {2, music}, {3, voice}, {3, music}};
    for (const auto& p : placed) {
        ASSERT_EQ(CAudioInstance::Factory(made), ZT_OK);
        // Only made owns the new instance until it is attached. That must happen before the next
        // round, when Factory overwrites made.
        CAudioInstance* inst = static_cast<CAudioInstance*>(made.Get());
        inst->SetAudioData(p.data);
        ASSERT_EQ(tracks[p.track]->AttachChild(inst), ZT_OK);
        instances.push_back(inst);
    }
    std::vector<CBase*> found;
    root->GetAllObjectsByNameRtti(found, nullptr, &g_CAudioDataRtti, false);
    // The walk lists data once for each instance that refers to it, so voice appears three times.
    // A caller who wants distinct data has to remove the repeats.
    EXPECT_EQ(found, (std::vector<CBase*>{voice, voice, music, voice, music}));
    found.clear();
    root->GetAllObjectsByNameRtti(found, nullptr, &g_CAudioInstanceRtti, false);
    EXPECT_EQ(found, (std::vector<CBase*>(instances.begin(), instances.end())));
    found.clear();
    root->GetAllObjectsByNameRtti(found, nullptr, &g_CTirakRtti, true);
    // One root, six tracks, and five instances that each add themselves and their data make 17.
    EXPECT_EQ(found.size(), 1u + 6u + 5u * 2u);
    // One local reference and three instances on tracks 0, 0 and 3. The lists filled above hold
    // plain pointers and add none.
    EXPECT_EQ(voice->GetRefCount(), 1 + 3);
}

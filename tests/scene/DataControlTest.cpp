// Data controls, and the chain operations of controls and bounding meshes:
// lookups, grafts and deep copies over chains of every length (100,000
// elements nest deeper than a thread's stack if each element recursed into
// the next).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GeometryTestKit.h"

using namespace ZT;
using scenetest::CopyableControl;
using scenetest::TestDataControl;
using scenetest::TestMesh;
using scenetest::TestNode;

namespace {

// Builds chains of controls or bounding meshes and runs lookups, grafts, deep copies and updates
// from the head, checking the results against the vector of element pointers the helpers return.
// Those vectors hold raw pointers, so a test that uses them attaches or holds the head before it
// walks the chain. The length tests send 1, 3 and 100000 elements through the same checks, and
// look at the tail to show that the walk arrived there. The failure tests put the bad element
// between good ones, so its neighbours reveal how far the walk got.
template <typename T>
std::vector<T*> MakeControlChain(int length)
{
    std::vector<T*> elements;
    for (int i = 0; i < length; ++i) {
        T* c = new T();
        c->SetName(L"c" + std::to_wstring(i));
        if (!elements.empty()) elements.back()->m_pNextControl = c;
        elements.push_back(c);
    }
    return elements;
}

// Linked through the last mesh each time, so each append walks one mesh.
std::vector<TestMesh*> MakeMeshChain(int length)
{
    std::vector<TestMesh*> elements;
    for (int i = 0; i < length; ++i) {
        TestMesh* m = new TestMesh();
        m->SetName(L"m" + std::to_wstring(i));
        if (!elements.empty()) {
            // A fatal assertion returns from the function without a value, which does not compile
            // where a vector is returned, so this check is non-fatal.
            EXPECT_EQ(elements.back()->AttachChild(m), ZT_OK);
        }
        elements.push_back(m);
    }
    return elements;
}

}  // namespace

TEST(DataControlTest, TypeRecordAndConstantAnswers)
{
    CPointer<TestDataControl> c = new TestDataControl();
    EXPECT_STREQ(c->CDataControl::GetRtti()->GetName(), "CDataControl");
    EXPECT_EQ(c->CDataControl::GetRtti()->GetBase(), &g_CControlRtti);
    EXPECT_EQ(c->Version(), CVersion(200));
    EXPECT_EQ(g_CControlRtti.GetVersion(), CVersion(202));

    CPointer<CBase> out;
    EXPECT_EQ(CDataControl::Factory(out), ZT_E_INVALIDARG);
    EXPECT_EQ(out.Get(), nullptr);
    // The test class has no CopyConstructTo of its own, so this reaches an inherited version,
    // which refuses and leaves out empty.
    EXPECT_EQ(c->CopyConstructTo(out), ZT_E_INVALIDARG);
    EXPECT_EQ(out.Get(), nullptr);

    // No transform step whatever the flag; the data body follows the flag.
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active);
        c->SetActive(active);
        EXPECT_EQ(c->UpdateWorldRTS(1.0f), ZT_NOTHING_DONE);
        EXPECT_EQ(c->DoRTSUpdate(), ZT_NOTHING_DONE);
        EXPECT_EQ(c->UpdateWorldData(1.0f), active ? ZT_OK : ZT_NOTHING_DONE);
    }
    // Seven is a marker: the call reports that nothing was done, so the caller's variable must
    // keep its value.
    int depth = 7;
    EXPECT_EQ(c->GetUpdateDepth(0.0f, depth), ZT_NOTHING_DONE);
    EXPECT_EQ(depth, 7);
}

TEST(DataControlTest, AssignmentKeepsTheTargetsOwnerAndSharesTheChain)
{
    CPointer<TestNode> a = new TestNode(), b = new TestNode();
    TestDataControl* src = new TestDataControl();
    TestDataControl* dst = new TestDataControl();
    TestDataControl* srcNext = new TestDataControl();
    TestDataControl* dstNext = new TestDataControl();
    // Each control gets its tail before it is attached. Attaching keeps the link, which the checks
    // on srcNext and dstNext below depend on.
    src->m_pNextControl = srcNext;
    dst->m_pNextControl = dstNext;
    ASSERT_EQ(a->AttachControl(src), ZT_OK);
    ASSERT_EQ(b->AttachControl(dst), ZT_OK);
    src->SetActive(false);

    std::vector<CPointer<CBase>> released;
    ASSERT_EQ(src->AssignTo(dst, released, nullptr), ZT_OK);
    EXPECT_EQ(dst->GetObject(), b.Get());
    EXPECT_FALSE(dst->IsActive());
    EXPECT_EQ(dst->GetNextControl(), srcNext);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].Get(), dstNext);
    // Still in its owner's list, so the owner can take it out.
    EXPECT_EQ(b->DetachControl(dst), ZT_OK);

    std::vector<CPointer<CBase>> none;
    CPointer<TestNode> node = new TestNode();
    EXPECT_EQ(src->AssignTo(node.Get(), none, nullptr), ZT_E_WRONGKIND);
    EXPECT_EQ(src->AssignTo(nullptr, none, nullptr), ZT_E_INVALIDARG);
}

TEST(ChainWalkTest, ControlChainLookupsGraftsAndCopiesAtEveryLength)
{
    for (const int length : {1, 3, 100000}) {
        SCOPED_TRACE(length);
        std::vector<CopyableControl*> chain = MakeControlChain<CopyableControl>(length);
        CPointer<TestNode> owner = new TestNode();
        ASSERT_EQ(owner->AttachControl(chain[0]), ZT_OK);
        // The tail's name makes the lookup go through the whole chain. For length 3 it is c2, and
        // for length 1 the head is also the tail.
        const std::wstring last = L"c" + std::to_wstring(length - 1);

        EXPECT_EQ(owner->GetObjectByNameRtti(last.c_str(), nullptr, false), chain.back());
        EXPECT_EQ(owner->GetObjectByNameRtti(L"none", nullptr, false), nullptr);
        std::vector<CBase*> all;
        // With no name given, the type record alone selects. The search starts at the head
        // control, not at the node, so the count equals the chain length.
        chain[0]->GetAllObjectsByNameRtti(all, nullptr, &g_CControlRtti, true);
        EXPECT_EQ(all.size(), static_cast<size_t>(length));

        CPointer<TestNode> target = new TestNode();
        // The target has no children and the map below has no entries, yet both grafts succeed,
        // since these controls refer to nothing that needs a counterpart.
        EXPECT_EQ(chain[0]->GraftTo(target.Get()), ZT_OK);
        std::map<CBase*, CBase*> empty;
        EXPECT_EQ(chain[0]->GraftToByMap(empty), ZT_OK);

        std::map<CBase*, CBase*> copies;
        CPointer<CBase> copy;
        ASSERT_EQ(chain[0]->DeepCopyTo(copy, copies, nullptr), ZT_OK);
        int count = 0;
        const CControl* c = static_cast<CControl*>(copy.Get());
        for (size_t i = 0; c; c = c->GetNextControl(), ++i) {
            // Stops a copy that is longer than the source before chain[i] reads past the vector. A
            // shorter copy is caught by the count after the loop.
            ASSERT_LT(i, chain.size());
            EXPECT_NE(c, chain[i]);
            EXPECT_EQ(copies.at(chain[i]), c);
            EXPECT_EQ(c->GetName(), chain[i]->GetName());
            // The original head belongs to a node, but its copy does not take that owner over.
            EXPECT_EQ(c->GetObject(), nullptr);
            ++count;
        }
        EXPECT_EQ(count, length);
    }
}

TEST(ChainWalkTest, ControlChainCopyStopsAtAFailureAndAtAnEarlierCopy)
{
    std::vector<CopyableControl*> chain = MakeControlChain<CopyableControl>(4);
    CPointer<CopyableControl> hold = chain[0];
    chain[2]->failCopy = true;
    std::map<CBase*, CBase*> copies;
    CPointer<CBase> copy;
    EXPECT_EQ(chain[0]->DeepCopyTo(copy, copies, nullptr), ZT_E_OUTOFMEMORY);
    ASSERT_NE(copy.Get(), nullptr);
    // The head's copy is handed back even though the call failed, but it has no next control. Not
    // even c1, which could have been copied, is linked behind it, so a caller must go by the
    // result code and not by the pointer.
    EXPECT_EQ(static_cast<CControl*>(copy.Get())->GetNextControl(), nullptr);
    EXPECT_EQ(copies.at(chain[0]), copy.Get());

    // A control copied before brings its copy and the chain behind it.
    chain[2]->failCopy = false;
    // A new map is needed because the failed run left an entry for chain[0] in the old one, and
    // that would count as an earlier copy.
    std::map<CBase*, CBase*> again;
    CPointer<CBase> tail;
    ASSERT_EQ(chain[2]->DeepCopyTo(tail, again, nullptr), ZT_OK);
    CPointer<CBase> whole;
    ASSERT_EQ(chain[0]->DeepCopyTo(whole, again, nullptr), ZT_OK);
    const CControl* second = static_cast<CControl*>(whole.Get())->GetNextControl();
    ASSERT_NE(second, nullptr);
    // The second call shares the map with the first, so it makes new copies for c0 and c1 and then
    // meets the entry for c2. The result reads new c0, new c1, tail, then the c3 copied along with
    // tail, with no second copy of c2.
    EXPECT_EQ(second->GetNextControl(), tail.Get());
    EXPECT_EQ(static_cast<CControl*>(tail.Get())->GetNextControl(), again.at(chain[3]));
}

TEST(ChainWalkTest, ControlChainGraftStopsAtTheFirstFailure)
{
    // The middle skin's bone has no counterpart under the target: its graft
    // fails, and the skin after it is not visited.
    CPointer<TestNode> bone = new TestNode(), present = new TestNode();
    bone->SetName(L"missing");
    present->SetName(L"present");
    CPointer<TestNode> target = new TestNode();
    TestNode* twin = new TestNode();
    twin->SetName(L"present");
    ASSERT_EQ(target->AttachChild(twin), ZT_OK);

    CPointer<CopyableControl> head = new CopyableControl();
    scenetest::OpenSkin* failing = new scenetest::OpenSkin();
    scenetest::OpenSkin* after = new scenetest::OpenSkin();
    ASSERT_EQ(failing->AddReferenceBone(bone.Get(), CMatrix4<float>::Identity), ZT_OK);
    ASSERT_EQ(after->AddReferenceBone(present.Get(), CMatrix4<float>::Identity), ZT_OK);
    head->m_pNextControl = failing;
    failing->m_pNextControl = after;

    EXPECT_EQ(head->GraftTo(target.Get()), ZT_E_GRAFTNOTFOUND);
    // The failed skin still names its old bone. The skin behind it still names present although
    // twin was there to be found, which shows that its graft did not run.
    EXPECT_EQ(failing->GetBones()[0], bone.Get());
    EXPECT_EQ(after->GetBones()[0], present.Get());
    // The tail alone grafts.
    EXPECT_EQ(after->GraftTo(target.Get()), ZT_OK);
    // The bone is matched by name: present and twin are different nodes that share one, and the
    // graft swaps the first for the second.
    EXPECT_EQ(after->GetBones()[0], twin);
    EXPECT_EQ(head->GraftTo(nullptr), ZT_E_INVALIDARG);
}

TEST(ChainWalkTest, MeshChainLookupsUpdatesGraftsCopiesAndReleaseAtEveryLength)
{
    for (const int length : {1, 3, 100000}) {
        SCOPED_TRACE(length);
        // The counter is global and keeps running across lengths and tests, so the check compares
        // the difference from this starting value.
        const int before = scenetest::g_Destroyed.load();
        {
            std::vector<TestMesh*> chain = MakeMeshChain(length);
            CPointer<TestNode> carrier = new TestNode();
            carrier->SetName(L"carrier");
            carrier->m_mWorld = scenetest::Translation(1.0f, 2.0f, 3.0f);
            ASSERT_EQ(carrier->AttachBoundingMesh(chain[0]), ZT_OK);
            // The tail needs a node to follow, because the world position and graft checks below
            // look at the tail to prove that the walk got there.
            chain.back()->SetSpatial(carrier.Get());
            ASSERT_EQ(chain.back()->CreateXYZBuffer(1), ZT_OK);
            chain.back()->GetXYZBuffer().GetData()[0] = CVector3<float>(1.0f, 1.0f, 1.0f);

            const std::wstring last = L"m" + std::to_wstring(length - 1);
            EXPECT_EQ(carrier->GetObjectByNameRtti(last.c_str(), nullptr, false), chain.back());
            std::vector<CBase*> all;
            chain[0]->GetAllObjectsByNameRtti(all, nullptr, &g_CBoundingMeshRtti, false);
            EXPECT_EQ(all.size(), static_cast<size_t>(length));

            ASSERT_EQ(chain[0]->UpdateWorldData(0.0f), ZT_OK);
            // The vertex (1, 1, 1) moved by the carrier's translation (1, 2, 3) gives (2, 3, 4).
            EXPECT_EQ(chain.back()->GetWorldXYZBuffer().GetData()[0], CVector3<float>(2.0f, 3.0f, 4.0f));

            CPointer<TestNode> target = new TestNode();
            CPointer<TestNode> twin = new TestNode();
            twin->SetName(L"carrier");
            ASSERT_EQ(target->AttachChild(twin.Get()), ZT_OK);
            ASSERT_EQ(chain[0]->GraftTo(target.Get()), ZT_OK);
            EXPECT_EQ(chain.back()->GetSpatial(), twin.Get());

            std::map<CBase*, CBase*> copies;
            CPointer<CBase> copy;
            ASSERT_EQ(chain[0]->DeepCopyTo(copy, copies, nullptr), ZT_OK);
            int count = 0;
            const CBoundingMesh* m = static_cast<CBoundingMesh*>(copy.Get());
            for (; m; m = m->GetNextMesh()) ++count;
            EXPECT_EQ(count, length);
            // The graft above made the tail follow twin, so the map needs an entry for twin before
            // a graft by map can look it up.
            copies[twin.Get()] = carrier.Get();
            ASSERT_EQ(static_cast<CBoundingMesh*>(copy.Get())->GraftToByMap(copies), ZT_OK);
        }
        // Each test mesh once (the copies are plain meshes) and the three
        // nodes.
        EXPECT_EQ(scenetest::g_Destroyed.load() - before, length + 3);
    }
}

TEST(ChainWalkTest, MeshAppendRefusesAChainThatWouldCloseALoop)
{
    std::vector<TestMesh*> chain = MakeMeshChain(3);
    CPointer<TestMesh> hold = chain[0];
    struct Case {
        const char* what;
        TestMesh* on;
        TestMesh* mesh;
    };
    // The chain is m0, m1, m2. Putting m0 onto m2 would link the tail back to the head. Putting m1
    // onto m0 is less obvious: the append walks to m2 and would link it back to m1. Either way, a
    // later walk to the null link would not end.
    const Case cases[] = {
        {"itself", chain[0], chain[0]},
        {"its own next", chain[0], chain[1]},
        {"the head onto the tail", chain[2], chain[0]},
        {"the middle onto the tail", chain[2], chain[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.on->AttachChild(c.mesh), ZT_E_INVALIDARG);
        // All cases share one chain, so the tail must still end it after each refusal, or the next
        // case would start from a loop.
        EXPECT_EQ(chain[2]->GetNextMesh(), nullptr);
    }
}

// Copy constructors and assignment of the node and control levels.
#include <gtest/gtest.h>

#include <vector>

#include "SceneTestKit.h"

using namespace ZT;
using scenetest::TestControl;
using scenetest::TestInstance;
using scenetest::TestNode;

// Builds small graphs of nodes and controls, copies or assigns one element, then reads back which
// fields followed and which links stayed behind. Copy construction is expected to carry plain
// values, such as flags, name and custom id, while parent, children, controllers, owner and next
// control start out empty. Assignment treats the next link differently: the target takes over the
// source's link, and the control it pointed to before is handed out through the released list. The
// target's owner is left alone in both directions, so a listed control can still be detached
// afterwards.
TEST(NodeCopyTest, FlagsAndIdNoChildren)
{
    CPointer<TestNode> parent = new TestNode();
    CPointer<TestNode> n = new TestNode();
    parent->AttachChild(n);
    n->AttachChild(new TestInstance());
    n->AttachControl(new TestControl());
    n->SetCustomID(42);
    // The three flags are set to the opposite of a new node's true, true, false, checked at the
    // end on a fresh node. A copy that just ran the default initialisation would fail here.
    n->m_bNodeFlag1 = false;
    n->m_bNodeFlag2 = false;
    n->m_bNodeFlag3 = true;
    n->SetName(L"node");
    CPointer<TestNode> copy = new TestNode(*n);
    EXPECT_EQ(copy->GetCustomID(), 42u);
    EXPECT_FALSE(copy->m_bNodeFlag1);
    EXPECT_FALSE(copy->m_bNodeFlag2);
    EXPECT_TRUE(copy->m_bNodeFlag3);
    EXPECT_EQ(copy->GetName(), L"node");
    EXPECT_EQ(copy->GetChildCount(), 0u);
    EXPECT_EQ(copy->GetControllers(), nullptr);
    EXPECT_EQ(copy->GetParent(), nullptr);

    CPointer<TestNode> fresh = new TestNode();
    EXPECT_TRUE(fresh->m_bNodeFlag1);
    EXPECT_TRUE(fresh->m_bNodeFlag2);
    EXPECT_FALSE(fresh->m_bNodeFlag3);
    EXPECT_EQ(fresh->GetCustomID(), 0u);
}

TEST(ControlCopyTest, CopyBelongsToNoList)
{
    CPointer<TestNode> owner = new TestNode();
    CPointer<TestControl> c = new TestControl();
    owner->AttachControl(c);
    // Attaching appends, so this control sits behind c. That gives c both an owner and a next
    // control that the copy must not inherit.
    owner->AttachControl(new TestControl());
    c->SetActive(false);
    CPointer<TestControl> copy = new TestControl(*c);
    EXPECT_EQ(copy->GetObject(), nullptr);
    EXPECT_EQ(copy->GetNextControl(), nullptr);
    EXPECT_FALSE(copy->IsActive());
}

TEST(ControlAssignTest, SharesTheNextControlAndKeepsTheTargetsOwner)
{
    CPointer<TestNode> owner = new TestNode();
    CPointer<TestControl> src = new TestControl(), srcNext = new TestControl();
    owner->AttachControl(src);
    owner->AttachControl(srcNext);
    src->SetActive(false);
    src->m_nLoopMode = 2;
    src->m_fSpeed = 3.0f;

    CPointer<TestControl> target = new TestControl(), targetNext = new TestControl();
    // Linked by hand, so the target has a next control to give up without being in a node's list.
    target->m_pNextControl = targetNext.Get();
    std::vector<CPointer<CBase>> released;
    ASSERT_EQ(src->AssignTo(target, released, nullptr), ZT_OK);
    EXPECT_EQ(target->GetNextControl(), srcNext.Get());
    EXPECT_EQ(target->GetObject(), nullptr);
    EXPECT_FALSE(target->IsActive());
    EXPECT_EQ(target->m_nLoopMode, 2);
    EXPECT_EQ(target->m_fSpeed, 3.0f);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].Get(), targetNext.Get());

    // A listed target still names its own owner, which can detach it.
    CPointer<TestNode> holder = new TestNode();
    CPointer<TestControl> listed = new TestControl();
    ASSERT_EQ(holder->AttachControl(listed), ZT_OK);
    released.clear();
    ASSERT_EQ(src->AssignTo(listed, released, nullptr), ZT_OK);
    EXPECT_EQ(listed->GetObject(), holder.Get());
    EXPECT_EQ(listed->GetNextControl(), srcNext.Get());
    // At this point the holder's list runs from listed into srcNext, which the first owner's list
    // also reaches. Detaching still works because listed kept its own owner.
    EXPECT_EQ(holder->DetachControl(listed), ZT_OK);
    EXPECT_EQ(listed->GetObject(), nullptr);

    // Onto something that is not a control: the tirak level, then 0x80000005.
    CPointer<CAudioData> data = new CAudioData();
    released.clear();
    EXPECT_EQ(src->AssignTo(data, released, nullptr), ZT_E_WRONGKIND);
    EXPECT_EQ(src->AssignTo(nullptr, released, nullptr), ZT_E_INVALIDARG);
}

TEST(ControlAssignTest, AModifierChainTakesModifiersOnly)
{
    CPointer<TestNode> owner = new TestNode();
    CPointer<scenetest::TestModifier> m = new scenetest::TestModifier();
    ASSERT_EQ(owner->AttachModifier(m), ZT_OK);
    CPointer<TestNode> holder = new TestNode();
    CPointer<TestControl> src = new TestControl(), plain = new TestControl();
    holder->AttachControl(src);
    holder->AttachControl(plain);
    std::vector<CPointer<CBase>> released;
    // The next control of src is plain, which is no modifier. Taking over that link would put it
    // into the owner's modifier chain, so the call has to refuse before changing m.
    EXPECT_EQ(src->AssignTo(m, released, nullptr), ZT_E_WRONGKIND);
    EXPECT_EQ(m->GetNextControl(), nullptr);
    EXPECT_EQ(owner->GetLastModifier(), m.Get());
    EXPECT_EQ(m->GetObject(), owner.Get());
}

// Releasing control chains: every element exactly once, a long chain without
// running out of stack, and a link held elsewhere keeping its tail.
#include <gtest/gtest.h>

#include <vector>

#include "SceneTestKit.h"

using namespace ZT;
using scenetest::TestControl;
using scenetest::TestNode;

namespace {

// A chain built link by link (appending through the owner would walk the
// chain once per element).
CPointer<TestControl> MakeChain(int length, std::vector<TestControl*>* elements = nullptr)
{
    CPointer<TestControl> head = new TestControl();
    TestControl* last = head.Get();
    if (elements) elements->push_back(last);
    for (int i = 1; i < length; ++i) {
        TestControl* c = new TestControl();
        last->m_pNextControl = c;
        last = c;
        if (elements) elements->push_back(c);
    }
    return head;
}

}  // namespace

TEST(ControlChainTest, ReleasesEveryElementOnce)
{
    struct Case {
        const char* what;
        int length;
    };
    // 100,000 elements nest far deeper than any thread's stack allows when
    // each release recurses into the next.
    const Case cases[] = {{"one", 1}, {"three", 3}, {"long", 100000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = scenetest::g_Destroyed.load();
        {
            CPointer<TestControl> head = MakeChain(c.length);
        }
        EXPECT_EQ(scenetest::g_Destroyed.load() - before, c.length);
    }
}

TEST(ControlChainTest, AnOwnersLongListIsReleasedWithIt)
{
    const int before = scenetest::g_Destroyed.load();
    {
        CPointer<TestNode> owner = new TestNode();
        ASSERT_EQ(owner->AttachControl(MakeChain(100000)), ZT_OK);
    }
    // The owner node itself counts one.
    EXPECT_EQ(scenetest::g_Destroyed.load() - before, 100001);
}

TEST(ControlChainTest, ALinkHeldElsewhereKeepsItsTail)
{
    std::vector<TestControl*> elements;
    CPointer<TestControl> head = MakeChain(5, &elements);
    CPointer<TestControl> third = elements[2];
    const int before = scenetest::g_Destroyed.load();
    head.Reset();
    EXPECT_EQ(scenetest::g_Destroyed.load() - before, 2);
    ASSERT_EQ(third->GetNextControl(), elements[3]);
    ASSERT_EQ(elements[3]->GetNextControl(), elements[4]);
    EXPECT_EQ(elements[4]->GetNextControl(), nullptr);
    third.Reset();
    EXPECT_EQ(scenetest::g_Destroyed.load() - before, 5);
}

// A host's callback object, built from the player's public header and linked
// to libJTPlayer.so alone.
#include <gtest/gtest.h>

#include "JTPlayerObject.h"

namespace {

// Overrides nothing: every call reaches the library's defaults.
class PlainHost : public CJTPOEventInterface {};

// Replaces one callback and leaves the others to the library's defaults. The destructor writes
// through the pointer it was given, so the flag must outlive the object.
class CountingHost : public CJTPOEventInterface {
public:
    explicit CountingHost(bool* destroyed) : m_pDestroyed(destroyed) {}
    ~CountingHost() override { *m_pDestroyed = true; }
    int GetCurrentMan() override { return 7; }

private:
    bool* m_pDestroyed;
};

TEST(EventInterfaceHost, TheDefaultsAnswerAsDocumented)
{
    PlainHost host;
    CJTPOEventInterface& callbacks = host;
    EXPECT_EQ(callbacks.BeforeUpdate(), 1);
    EXPECT_EQ(callbacks.GetCurrentMan(), 0);
    // These two return nothing, so the test only shows that the defaults can be called, here with
    // null for both arguments.
    callbacks.AfterUpdate(nullptr, nullptr);
    callbacks.showFPS(L"12");
}

TEST(EventInterfaceHost, CopiesCarryTheSevenHostFields)
{
    PlainHost a;
    // Each field gets a different value, so a copy that skips or swaps fields fails below.
    a.m_wHostValue1 = 0x1111;
    a.m_wHostValue2 = 0x2222;
    a.m_dwHostValue3 = 0x33333333u;
    a.m_dwHostValue4 = 0x44444444u;
    a.m_wHostValue5 = 0x5555;
    a.m_wHostValue6 = 0x6666;
    a.m_wHostValue7 = 0x7777;
    // b goes through the copy constructor and c through assignment, since either could miss a
    // field alone.
    PlainHost b(a);
    PlainHost c;
    c = a;
    for (const PlainHost* copy : {&b, &c}) {
        EXPECT_EQ(copy->m_wHostValue1, 0x1111);
        EXPECT_EQ(copy->m_wHostValue2, 0x2222);
        EXPECT_EQ(copy->m_dwHostValue3, 0x33333333u);
        EXPECT_EQ(copy->m_dwHostValue4, 0x44444444u);
        EXPECT_EQ(copy->m_wHostValue5, 0x5555);
        EXPECT_EQ(copy->m_wHostValue6, 0x6666);
        EXPECT_EQ(copy->m_wHostValue7, 0x7777);
    }
}

TEST(EventInterfaceHost, OverridesAndTheVirtualDestructorReachTheHost)
{
    bool destroyed = false;
    CJTPOEventInterface* callbacks = new CountingHost(&destroyed);
    EXPECT_EQ(callbacks->GetCurrentMan(), 7);
    EXPECT_EQ(callbacks->BeforeUpdate(), 1);
    // Deleting through the base pointer reaches ~CountingHost only because the base destructor is
    // virtual.
    delete callbacks;
    EXPECT_TRUE(destroyed);
}

}  // namespace

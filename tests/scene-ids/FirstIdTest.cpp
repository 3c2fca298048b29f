// Ids start at 1 in a fresh process; this executable holds this one test so
// that no other object is made before it.
#include <gtest/gtest.h>

#include "ZTNode.h"

TEST(FirstObjectIdTest, FirstObjectOfTheProcessGetsOneThenTwo)
{
    ZT::CPointer<ZT::CNode> first = new ZT::CNode();
    ZT::CPointer<ZT::CNode> second = new ZT::CNode();
    EXPECT_EQ(first->GetObjectID(), 1u);
    EXPECT_EQ(second->GetObjectID(), 2u);
}

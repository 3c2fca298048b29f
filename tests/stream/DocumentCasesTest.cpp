// Further document cases: levels of one class stored with different
// versions in one document, sizes past 4 GiB, factories that throw, and the
// fixed memory estimates.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "DocumentBuilder.h"
#include "MemoryByteStream.h"
#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTNode.h"
#include "ZTStream.h"

using namespace ZT;
using streamtest::CBuilder;
using streamtest::CMemoryByteStream;

namespace {

class Extra : public ::testing::Test {
protected:
    void SetUp() override { RegisterBuiltInClassFactories(); }
    void TearDown() override { RegisterBuiltInClassFactories(); }
};

TEST_F(Extra, EachObjectLinksByTheVersionsItsOwnLevelsWereStoredWith)
{
    // Node 1's spatial level is stored as 1.50 (a matrix, no references),
    // node 2's as 2.04 (two references), and node 2 is read last: node 1
    // must still take its child id as a child, not as its link object.
    CBuilder b;
    b.Header().EmptyParts().Root().BeginFrame("CNode").BaseLevel(1).TirakLevel();
    b.Ver(1, 50).Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).U8(1).I32(0);
    b.NodeLevel({2}).EndFrame();
    b.NodeFrame(2, {}, 1);
    CMemoryByteStream source(b.bytes);
    CStream in;
    ASSERT_EQ(in.Load(&source, 15, 0, nullptr), ZT_OK);
    auto* first = dynamic_cast<CNode*>(in.GetRoot(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLinkObject(), nullptr);
    ASSERT_EQ(first->GetChildCount(), 1u);
    auto* second = dynamic_cast<CNode*>(first->GetChild(0).Get());
    ASSERT_NE(second, nullptr);
    // Node 2's link object names its own parent: a cycle, dropped.
    EXPECT_EQ(second->GetLinkObject(), nullptr);
}

// An object that claims a frame of nearly 4 GiB.
class CHuge : public CNode {
public:
    uint32_t GetDiskUsed() const override { return 0xFFFFFF00u; }
};

TEST_F(Extra, ADocumentOf4GiBOrMoreIsRefusedBeforeAnyWrite)
{
    CPointer<CNode> root(new CNode);
    ASSERT_EQ(root->AttachChild(new CHuge), ZT_OK);
    ASSERT_EQ(root->AttachChild(new CHuge), ZT_OK);
    CStream out;
    out.AddRoot(root);
    CMemoryByteStream sink;
    EXPECT_EQ(out.Save(&sink, nullptr), ZT_E_INVALIDARG);
    EXPECT_TRUE(sink.Bytes().empty());
    uint32_t total = 0;
    EXPECT_EQ(out.GetTotalSize(total), ZT_E_INVALIDARG);
}

Result ThrowingFactory(CPointer<CBase>&) { throw std::bad_alloc(); }

TEST_F(Extra, NoExceptionLeavesLoad)
{
    RegisterClassFactory("CNode", &ThrowingFactory);
    CBuilder b;
    b.Header().EmptyParts().Root().NodeFrame(1, {});
    CMemoryByteStream source(b.bytes);
    CStream in;
    EXPECT_EQ(in.Load(&source, 15, 0, nullptr), ZT_E_OUTOFMEMORY);
    EXPECT_EQ(in.GetRootCount(), 0u);
}

TEST_F(Extra, FixedMemoryEstimates)
{
    CPointer<CNode> node(new CNode);
    CPointer<CAudioInstance> instance(new CAudioInstance);
    CPointer<CAudioData> audio(new CAudioData);
    EXPECT_EQ(node->GetMemoryUsed(), 272u);
    ASSERT_EQ(node->AttachChild(instance), ZT_OK);
    EXPECT_EQ(node->GetMemoryUsed(), 276u);
    EXPECT_EQ(instance->GetMemoryUsed(), 272u);
    EXPECT_EQ(audio->GetMemoryUsed(), 100u);
    EXPECT_EQ(node->CSpatial::GetMemoryUsed(), 232u);
    EXPECT_EQ(node->CTirak::GetMemoryUsed(), 76u);
    EXPECT_EQ(node->CBase::GetMemoryUsed(), 60u);
}

TEST_F(Extra, SavedPiecesAlone)
{
    // The pieces write what the whole save writes, each reserving its own.
    CPointer<CNode> root(new CNode);
    ASSERT_EQ(root->AttachChild(new CAudioInstance), ZT_OK);
    CStream whole;
    whole.AddRoot(root);
    CMemoryByteStream all;
    ASSERT_EQ(whole.Save(&all, nullptr), ZT_OK);

    CStream pieces;
    pieces.AddRoot(root);
    CMemoryByteStream sink;
    ASSERT_EQ(pieces.WriteHeader(&sink, nullptr), ZT_OK);
    EXPECT_EQ(sink.reservedTotal, 15u);
    ASSERT_EQ(pieces.WriteThumbnail(&sink, nullptr), ZT_OK);
    ASSERT_EQ(pieces.WriteExtendInfo(&sink, nullptr), ZT_OK);
    ASSERT_EQ(pieces.AddToSaveList(root), ZT_OK);
    ASSERT_EQ(pieces.WriteObjects(&sink, nullptr), ZT_OK);
    EXPECT_EQ(sink.Bytes(), all.Bytes());
    // Registered objects are not written again by the pieces.
    ASSERT_EQ(pieces.AddToSaveList(root), ZT_OK);
    EXPECT_TRUE(pieces.m_SaveList.empty());
}

}  // namespace

namespace {

// A chain of `depth` nodes, each the only child of the one before; ids
// ascending from the root, or descending so the walk meets the leaf first.
streamtest::CBuilder Chain(size_t depth, bool leafFirst)
{
    CBuilder b;
    b.Header().EmptyParts();
    for (size_t i = 0; i < depth; ++i) {
        const uint64_t id = leafFirst ? depth - i : i + 1;
        const uint64_t child = leafFirst ? id - 1 : id + 1;
        if (i == 0) b.Root();
        b.NodeFrame(id, i + 1 < depth ? std::vector<uint64_t>{child} : std::vector<uint64_t>{});
    }
    return b;
}

TEST_F(Extra, ChainsDeeperThanTheLimitAreRefusedWithoutRecursing)
{
    struct Case {
        size_t depth;
        bool leafFirst;
        Result want;
    };
    const Case cases[] = {{CStream::kMaxLoadDepth, false, ZT_OK},
                          {CStream::kMaxLoadDepth, true, ZT_OK},
                          {CStream::kMaxLoadDepth + 1, false, ZT_E_WRONGKIND},
                          {CStream::kMaxLoadDepth + 1, true, ZT_E_WRONGKIND},
                          {100000, true, ZT_E_WRONGKIND}};
    for (const Case& c : cases) {
        CMemoryByteStream source(Chain(c.depth, c.leafFirst).bytes);
        CStream in;
        EXPECT_EQ(in.Load(&source, 15, 0, nullptr), c.want) << c.depth << (c.leafFirst ? " leaf first" : "");
        EXPECT_EQ(in.GetRootCount(), c.want == ZT_OK ? 1u : 0u);
    }
}

}  // namespace

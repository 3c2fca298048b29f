// Buffer pairs and buffer assignments when memory runs out part-way: every
// array allocation of this test program goes through the counter below, so
// a test can make the n-th one fail and check that both buffers of a pair,
// or all buffers of an assignment, are made or none is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "GeometryTestKit.h"

namespace {

// -1: never fail; otherwise the number of array allocations still allowed.
thread_local int t_AllowedArrays = -1;

void* AllocateArray(std::size_t n) noexcept
{
    if (t_AllowedArrays == 0) return nullptr;
    if (t_AllowedArrays > 0) --t_AllowedArrays;
    return std::malloc(n == 0 ? 1 : n);
}

// Fails the (allowed + 1)-th array allocation on this thread while in scope.
class FailArrayAfter {
public:
    explicit FailArrayAfter(int allowed) { t_AllowedArrays = allowed; }
    ~FailArrayAfter() { t_AllowedArrays = -1; }
};

}  // namespace

void* operator new[](std::size_t n)
{
    void* p = AllocateArray(n);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return AllocateArray(n); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace ZT;
using scenetest::TestGeometry;
using scenetest::TestMesh;
using V = CVector3<float>;

TEST(AllocationFailureTest, PairsAreMadeWholeOrNotAtAll)
{
    for (const int allowed : {0, 1}) {
        SCOPED_TRACE(allowed);
        CPointer<TestGeometry> g = new TestGeometry();
        ASSERT_EQ(g->CreateXYZBuffer(2), ZT_OK);
        ASSERT_EQ(g->CreateNormalBuffer(2), ZT_OK);
        CPointer<TestMesh> m = new TestMesh();
        ASSERT_EQ(m->CreateXYZBuffer(2), ZT_OK);
        {
            FailArrayAfter fail(allowed);
            EXPECT_EQ(g->CreateXYZBuffer(5), ZT_E_OUTOFMEMORY);
        }
        {
            FailArrayAfter fail(allowed);
            EXPECT_EQ(g->CreateNormalBuffer(5), ZT_E_OUTOFMEMORY);
        }
        {
            FailArrayAfter fail(allowed);
            EXPECT_EQ(m->CreateXYZBuffer(5), ZT_E_OUTOFMEMORY);
        }
        // The old pairs stand, equal.
        EXPECT_EQ(g->GetXYZBuffer().GetCount(), 2u);
        EXPECT_EQ(g->GetWorldXYZBuffer().GetCount(), 2u);
        EXPECT_EQ(g->GetNormalBuffer().GetCount(), 2u);
        EXPECT_EQ(g->GetWorldNormalBuffer().GetCount(), 2u);
        EXPECT_EQ(m->GetXYZBuffer().GetCount(), 2u);
        EXPECT_EQ(m->GetWorldXYZBuffer().GetCount(), 2u);
    }
}

TEST(AllocationFailureTest, AssignmentCopiesEveryBufferOrNone)
{
    CPointer<TestGeometry> src = new TestGeometry();
    ASSERT_EQ(src->CreateXYZBuffer(3), ZT_OK);
    ASSERT_EQ(src->CreateNormalBuffer(3), ZT_OK);
    ASSERT_EQ(src->CreateColorBuffer(3), ZT_OK);
    ASSERT_EQ(src->CreateXYZMtlID(), ZT_OK);
    src->GetXYZBuffer().GetData()[0] = V(1, 2, 3);
    CPointer<TestMesh> msrc = new TestMesh();
    ASSERT_EQ(msrc->CreateXYZBuffer(3), ZT_OK);
    ASSERT_EQ(msrc->CreateTriIndexBuffer(1), ZT_OK);
    // Six arrays to copy for the geometry, three for the mesh: fail each one.
    for (int allowed = 0; allowed < 6; ++allowed) {
        SCOPED_TRACE(allowed);
        CPointer<TestGeometry> dst = new TestGeometry();
        ASSERT_EQ(dst->CreateXYZBuffer(1), ZT_OK);
        std::vector<CPointer<CBase>> released;
        {
            FailArrayAfter fail(allowed);
            EXPECT_EQ(src->AssignTo(dst.Get(), released, nullptr), ZT_E_OUTOFMEMORY);
        }
        EXPECT_EQ(dst->GetXYZBuffer().GetCount(), 1u);
        EXPECT_EQ(dst->GetWorldXYZBuffer().GetCount(), 1u);
        EXPECT_EQ(dst->GetNormalBuffer().GetCount(), 0u);
        EXPECT_EQ(dst->GetColorBuffer().GetCount(), 0u);
        if (allowed < 3) {
            CPointer<TestMesh> mdst = new TestMesh();
            FailArrayAfter fail(allowed);
            EXPECT_EQ(msrc->AssignTo(mdst.Get(), released, nullptr), ZT_E_OUTOFMEMORY);
            EXPECT_EQ(mdst->GetTriangleCount(), 0u);
            EXPECT_EQ(mdst->GetXYZBuffer().GetCount(), mdst->GetWorldXYZBuffer().GetCount());
        }
    }
    CPointer<TestGeometry> dst = new TestGeometry();
    std::vector<CPointer<CBase>> released;
    ASSERT_EQ(src->AssignTo(dst.Get(), released, nullptr), ZT_OK);
    EXPECT_EQ(dst->GetXYZBuffer().GetData()[0], V(1, 2, 3));
}

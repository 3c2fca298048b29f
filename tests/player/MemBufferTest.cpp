/*
 * Checks a pool of equal-sized memory blocks: which addresses it hands out and takes back, which
 * configurations it refuses, and whether its heap storage is returned. A pool has to be configured
 * with a block count and a size before it gives out anything, and the size is rounded up to a
 * multiple of 4. The tests run on a subclass that opens the pool's fields, so a block can be
 * checked by its offset from the start of the storage. Storage and flags come and go with each
 * configuration or release, while count and size outlive them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "MemBuffer.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes allocated and not yet freed (its
// header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Opens the pool's fields to the tests.
class PoolProbe : public CMemBuffer {
public:
    int Count() const { return m_nBlockCount; }
    int Size() const { return m_nBlockSize; }
    unsigned char* Storage() const { return m_pStorage; }
    // Count and size cannot tell whether a pool is usable, because they keep their values after a
    // release or a refused configuration. The two pointers can.
    bool Configured() const { return m_pStorage != nullptr && m_pFlags != nullptr; }
    void Release() { ReleaseBuffer(); }
};

static_assert(!std::is_copy_constructible_v<CMemBuffer> && !std::is_copy_assignable_v<CMemBuffer>,
              "copies would free the pool's storage twice");
static_assert(std::has_virtual_destructor_v<CMemBuffer>);

// Bytes the heap holds for the program, to see storage come back.
long long HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    // Both fields are needed: uordblks covers what malloc carved from its arenas, hblkhd what it
    // mapped directly. Large requests, such as the 256 KiB pools below, may be served by mapping
    // and would be missing from the first figure alone.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

TEST(MemBuffer, UnconfiguredPoolHandsOutNothing)
{
    PoolProbe pool;
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.Size(), 0);
    EXPECT_FALSE(pool.Configured());
    EXPECT_EQ(pool.AllocBlock(), nullptr);
    // An address the pool never owned is refused with 0, and so is null; neither needs a
    // configured pool.
    int local = 0;
    EXPECT_EQ(pool.FreeBlock(&local), 0);
    EXPECT_EQ(pool.FreeBlock(nullptr), 0);
}

TEST(MemBuffer, BlocksFirstFitAtExactStarts)
{
    // Offsets from the storage; kNull stands for a null block.
    constexpr ptrdiff_t kNull = -1;
    enum class Op { Alloc, Free };
    struct Step {
        Op op;
        ptrdiff_t offset;  // Free: the address given back; Alloc: the block expected
        int result;        // Free only
    };
    // Steps of one case run in order on one pool, so each expectation depends on the steps before
    // it. In the first case size 5 rounds to 8, which puts the blocks at 0, 8 and 16. Offset 4 is
    // inside the first block and 24 is the end of the storage, so neither is a block start and
    // both frees return 0.
    const struct {
        const char* name;
        int count;
        int size;
        int blockSize;
        std::vector<Step> steps;
    } cases[] = {
        {"three blocks of 5 bytes",
         3,
         5,
         8,
         {{Op::Alloc, 0, 0},
          {Op::Alloc, 8, 0},
          {Op::Alloc, 16, 0},
          {Op::Alloc, kNull, 0},
          {Op::Free, 4, 0},   // inside a block
          {Op::Free, 24, 0},  // just past the last block
          {Op::Free, 8, 1},
          {Op::Free, 8, 0},  // already free
          {Op::Alloc, 8, 0},
          {Op::Alloc, kNull, 0}}},
        {"no blocks", 0, 16, 16, {{Op::Alloc, kNull, 0}, {Op::Free, 0, 0}}},
        {"sizes already multiples of 4", 2, 4, 4, {{Op::Alloc, 0, 0}, {Op::Alloc, 4, 0}, {Op::Alloc, kNull, 0}}},
        {"one byte rounds to 4", 2, 1, 4, {{Op::Alloc, 0, 0}, {Op::Alloc, 4, 0}, {Op::Free, 0, 1}, {Op::Alloc, 0, 0}}},
        {"lowest free block first",
         4,
         12,
         12,
         {{Op::Alloc, 0, 0},
          {Op::Alloc, 12, 0},
          {Op::Alloc, 24, 0},
          {Op::Alloc, 36, 0},
          {Op::Free, 24, 1},
          {Op::Free, 0, 1},
          {Op::Free, 36, 1},
          {Op::Alloc, 0, 0},
          {Op::Alloc, 24, 0},
          {Op::Alloc, 36, 0},
          {Op::Alloc, kNull, 0}}},
        {"never taken is not in use", 2, 8, 8, {{Op::Free, 0, 0}, {Op::Free, 8, 0}, {Op::Alloc, 0, 0}}},
    };
    for (const auto& c : cases) {
        PoolProbe pool;
        ASSERT_EQ(pool.ConfigBuffer(c.count, c.size), 1) << c.name;
        EXPECT_EQ(pool.Count(), c.count) << c.name;
        EXPECT_EQ(pool.Size(), c.blockSize) << c.name;
        // Read after ConfigBuffer, which allocates the storage; all offsets in the steps count
        // from here.
        unsigned char* const base = pool.Storage();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.op == Op::Alloc) {
                void* const block = pool.AllocBlock();
                if (s.offset == kNull) {
                    EXPECT_EQ(block, nullptr) << c.name << " step " << i;
                } else {
                    EXPECT_EQ(block, base + s.offset) << c.name << " step " << i;
                }
            } else {
                EXPECT_EQ(pool.FreeBlock(base + s.offset), s.result) << c.name << " step " << i;
            }
        }
    }
}

TEST(MemBuffer, HostileConfigurationsLeaveThePoolUnconfigured)
{
    // The limits are on int arithmetic. 32768 x 65536 is 2,147,483,648, one more than INT_MAX, and
    // INT_MAX - 2 rounds up to that same number. With INT_MAX / 4 + 1 blocks of size 0 the storage
    // product is 0, so only the flags, at four bytes a block, go past the range.
    const struct {
        const char* name;
        int count;
        int size;
    } cases[] = {
        {"negative count", -1, 16},
        {"most negative count", INT_MIN, 4},
        {"negative size", 16, -1},
        {"most negative size", 1, INT_MIN},
        {"product beyond int", 70000, 65536},
        {"product just beyond int", 32768, 65536},
        {"size INT_MAX rounds beyond int", 1, INT_MAX},
        {"size INT_MAX - 2 rounds beyond int", 1, INT_MAX - 2},
        {"flags beyond int", INT_MAX / 4 + 1, 0},
        {"largest of both", INT_MAX, INT_MAX},
    };
    for (const auto& c : cases) {
        PoolProbe pool;
        // A working pool comes first, so the test shows that a refused configuration also drops
        // the storage held before it.
        ASSERT_EQ(pool.ConfigBuffer(3, 5), 1);
        void* const earlier = pool.AllocBlock();
        ASSERT_NE(earlier, nullptr);

        EXPECT_EQ(pool.ConfigBuffer(c.count, c.size), 0) << c.name;
        EXPECT_FALSE(pool.Configured()) << c.name;
        EXPECT_EQ(pool.AllocBlock(), nullptr) << c.name;
        // The block went away with its storage; the address is only compared here and must not be
        // written to.
        EXPECT_EQ(pool.FreeBlock(earlier), 0) << c.name;
        // Count and size keep the last configuration's values.
        EXPECT_EQ(pool.Count(), 3) << c.name;
        // The 5 of the first configuration, rounded up to 8.
        EXPECT_EQ(pool.Size(), 8) << c.name;

        // The pool can be configured again afterwards.
        ASSERT_EQ(pool.ConfigBuffer(2, 4), 1) << c.name;
        EXPECT_NE(pool.AllocBlock(), nullptr) << c.name;
    }
}

TEST(MemBuffer, EveryBlockHoldsItsWholeSizeApart)
{
    // Written to the last byte, each block in its own pattern; under
    // AddressSanitizer a block past the storage's end fails at once.
    const struct {
        int count;
        int size;
    } cases[] = {{3, 5}, {7, 13}, {1, 1}, {64, 4}, {5, 4093}, {1000, 30}};
    for (const auto& c : cases) {
        PoolProbe pool;
        ASSERT_EQ(pool.ConfigBuffer(c.count, c.size), 1);
        // The pool's rounding worked out separately: 5 gives 8 / 4 x 4 = 8, 13 gives 16 and 4093
        // gives 4096.
        const size_t blockSize = (static_cast<size_t>(c.size) + 3) / 4 * 4;
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < c.count; ++i) {
            auto* block = static_cast<unsigned char*>(pool.AllocBlock());
            ASSERT_NE(block, nullptr) << c.count << " x " << c.size;
            // Fills the rounded size, not just the size asked for. The pattern repeats after 256
            // blocks, so blocks 0 and 256 look alike, but neighbours always differ.
            std::memset(block, i & 0xFF, blockSize);
            blocks.push_back(block);
        }
        EXPECT_EQ(pool.AllocBlock(), nullptr);
        // Reading starts only after every block is written, so a later block that overlapped an
        // earlier one would have spoiled its pattern.
        for (int i = 0; i < c.count; ++i) {
            for (size_t b = 0; b < blockSize; ++b) {
                ASSERT_EQ(blocks[i][b], i & 0xFF) << c.count << " x " << c.size << " block " << i;
            }
        }
    }
}

TEST(MemBuffer, ReconfiguringAndReleasingGiveTheStorageBack)
{
    constexpr int kCount = 64;
    constexpr int kSize = 4096;  // 256 KiB a configuration
    const long long before = HeapInUse();
    {
        PoolProbe pool;
        // Each round configures over the last one without a release in between. The storage is at
        // least 262,144 bytes a round, so forty rounds that were never freed would hold over 10
        // million bytes, far above the limit of 532,480 checked after the loop.
        for (int round = 0; round < 40; ++round) {
            ASSERT_EQ(pool.ConfigBuffer(kCount, kSize + round), 1);
            void* const block = pool.AllocBlock();
            ASSERT_NE(block, nullptr);
            std::memset(block, 0x5A, static_cast<size_t>(pool.Size()));
        }
        // One configuration is held: 64 blocks and their flags.
        EXPECT_LT(HeapInUse() - before, 2LL * kCount * (kSize + 64));

        pool.Release();
        EXPECT_FALSE(pool.Configured());
        EXPECT_EQ(pool.AllocBlock(), nullptr);
        EXPECT_EQ(pool.Count(), kCount);
        EXPECT_EQ(pool.Size(), 4136);  // the last round's 4096 + 39 rounded up
        // The allowance of 4096 bytes leaves room for small unrelated allocations, yet is a small
        // fraction of one configuration.
        EXPECT_LT(HeapInUse() - before, kSize);

        // Gives the destructor something to free; after Release alone it would have had no storage
        // left.
        ASSERT_EQ(pool.ConfigBuffer(kCount, kSize), 1);
    }
    // The destructor released the last configuration.
    EXPECT_LT(HeapInUse() - before, kSize);
}

}  // namespace

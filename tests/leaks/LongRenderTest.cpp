// Two thousand frames of a clip rendered headless, as the example renders a
// movie: after a warm-up of a hundred frames, the heap's bytes in use and the
// resident memory stay where they were to the last frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "LeakCounts.h"
#include "LeakHost.h"
#include "OSMesaFixture.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr uint32_t kFrames = 2000, kWarmUpFrames = 100;
// Bounds over the 1,900 frames after the warm-up.
//
// Heap bytes in use: a leak of 35 bytes a frame (one small record) passes
// 64 KiB over 1,900 frames; what the allocator, llvmpipe and the player
// keep for good is made within the warm-up.
constexpr int64_t kHeapBound = 64 << 10;
// Resident memory: a frame read back is 160 x 120 x 4 = 75 KiB, so a lost
// frame's worth every 100 frames passes 1.4 MiB, and a leak the heap count
// cannot see (a mapping, a pooled block) as well. The allocator may grow its
// heap once, by a block's size plus a page, to place a large short-lived
// block (one such step of 1 MiB + 4 KiB is seen here with the bytes in use
// flat): 2 MiB leaves room for that step and no more than that.
constexpr int64_t kResidentBound = 2 << 20;

TEST(LongRender, MemoryStaysFlatOverTwoThousandFrames)
{
    zttest::OSMesaFrame context(kWidth, kHeight);
    ASSERT_TRUE(context.ok()) << context.why();
    leaktest::PrivatePoolFolder pool;
    ASSERT_TRUE(pool.ok());
    leaktest::HostInputs inputs;
    // Long enough for every frame: 2,000 frames at 30 fps are 66.7 s.
    inputs.Make(kWidth, kHeight, 67.0);
    ASSERT_FALSE(HasFatalFailure());
    leaktest::FrameImage frame(kWidth, kHeight);
    jtphost::PlayerModel model;
    CJTPlayerObject player;
    bool audio = false;
    const jtphost::Status set = jtphost::SetUpPlayer(player, inputs.job, 1, model, audio);
    ASSERT_TRUE(set.Ok()) << set.message;

    // Sized before the first frame: the test's own allocations stay out of
    // the measured window.
    std::vector<uint64_t> checksums(kFrames);
    uint64_t residentWarm = 0, heapWarm = 0;
    for (uint32_t k = 0; k < kFrames; ++k) {
        ASSERT_EQ(player.Render(static_cast<int>(jtphost::FrameTimeMs(k, 30)), &frame.image), 0u) << "frame " << k;
        checksums[k] = frame.Checksum();
        if (k + 1 == kWarmUpFrames) {
            heapWarm = leaktest::HeapBytesInUse();
            residentWarm = leaktest::ResidentBytes();
        }
    }
    const uint64_t heapEnd = leaktest::HeapBytesInUse(), residentEnd = leaktest::ResidentBytes();
    EXPECT_EQ(player.Finalize(), 0u);
    ASSERT_GT(residentWarm, 0u);
    ASSERT_GT(heapWarm, 0u);
    // The clip moves: visemes, blinks, a nod and a turn, the idle sway.
    std::sort(checksums.begin(), checksums.end());
    const auto distinct = std::unique(checksums.begin(), checksums.end()) - checksums.begin();
    EXPECT_GT(distinct, kFrames / 4) << "the frames hardly change";

    const int64_t heapGrowth = static_cast<int64_t>(heapEnd) - static_cast<int64_t>(heapWarm);
    const int64_t residentGrowth = static_cast<int64_t>(residentEnd) - static_cast<int64_t>(residentWarm);
    std::printf("after %u frames: heap in use %llu, resident %llu bytes; after %u: growth %lld and %lld bytes\n",
                kWarmUpFrames, static_cast<unsigned long long>(heapWarm), static_cast<unsigned long long>(residentWarm),
                kFrames, static_cast<long long>(heapGrowth), static_cast<long long>(residentGrowth));
    EXPECT_LT(heapGrowth, kHeapBound);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed blocks in its quarantine (up to 256 MiB)
    // before reusing them, so resident memory climbs however clean the code
    // is: here the heap count and leak detection are the checks.
    std::printf("resident memory is bounded in the normal build only\n");
#else
    EXPECT_LT(residentGrowth, kResidentBound);
#endif
}

}  // namespace

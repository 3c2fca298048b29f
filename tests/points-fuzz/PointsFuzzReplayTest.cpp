// Replays the control-point fuzz target in every build (under the
// sanitizers in theirs): the seeds from the synthetic face, their
// truncations at every point, each point and field of them set to values
// from outside the picture, and the kept inputs of the corpus folder beside
// this file (inputs the fuzzer found stay there once mended).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ZTFuzzReplay.h"
#include "PointsFuzzTarget.h"
#include "ZTFitFuzzKit.h"

namespace {

void Replay(const std::vector<uint8_t>& bytes) { zttest::ReplayExact(LLVMFuzzerTestOneInput, bytes); }

TEST(PointsFuzzReplay, SeedsTheirTruncationsAndFarValues)
{
    const auto seeds = pointsfuzz::WrittenSeeds();
    ASSERT_GT(seeds.size(), 10u);
    size_t runs = 0;
    for (const auto& seed : seeds) {
        Replay(seed);
        // Cut after every 32-bit field of the header and each of the first
        // 51 points.
        for (size_t k = 0; k <= seed.size() && k <= 1 + 60 + 51 * 8; k += k < 61 ? 4 : 8) {
            Replay(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(k)));
            ++runs;
        }
        // Each 32-bit field of the type, the header and the first 23 points
        // set to values a picture never has: negative, past every side, the
        // extremes of 16.16, a type above 4.
        for (size_t at = 1; at + 4 <= seed.size() && at < 1 + 60 + 23 * 8; at += 4) {
            for (uint32_t value : {0xFFFF0000u, 0x7FFFFFFFu, 0x80000000u, 0x08000000u, 5u}) {
                std::vector<uint8_t> changed(seed);
                std::memcpy(changed.data() + at, &value, 4);
                Replay(changed);
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 1000u);
}

// A seed that does not fit would only teach the fuzzer the checks.
TEST(PointsFuzzReplay, EverySeedFits)
{
    for (const auto& seed : pointsfuzz::WrittenSeeds()) {
        _JTPCControlPoint record;
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(&record);
        std::memcpy(&record, seed.data() + 1, std::min(seed.size() - 1, sizeof record));
        const bool small = (seed[0] & pointsfuzz::kSmallPicture) != 0;
        _JTPCWorkingArea* area = fitfuzz::FreshArea(0);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(JTPCDetect(area, &record, small ? fitfuzz::FacePicture(40, 34) : fitfuzz::FacePicture(240, 200)), 0)
            << "seed of type " << record.type << " with selector " << int(seed[0]);
        EXPECT_EQ(record.type, 3u);
    }
}

TEST(PointsFuzzReplay, KeptCorpus) { zttest::ReplayKeptCorpus(LLVMFuzzerTestOneInput, "tests/points-fuzz/corpus"); }

}  // namespace

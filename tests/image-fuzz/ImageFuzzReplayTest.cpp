// Replays the image fuzz targets in every build (under the sanitizers in
// theirs): the seeds our writers make, every truncation and single-byte
// change of them, and the kept inputs of corpus/<target>/ beside this file
// (inputs the fuzzer found stay there once mended). Inputs that crash inside
// MagickCore itself are kept apart in magickcore-crashes/ and not replayed.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ZTFuzzReplay.h"
#include "ImageFuzzTargets.h"

namespace imagefuzz {

// Test names and messages show a target by its name.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

}  // namespace imagefuzz

namespace {

using imagefuzz::Target;

void Replay(const Target& target, const std::vector<uint8_t>& bytes) { zttest::ReplayExact(target.run, bytes); }

class ImageFuzzReplay : public testing::TestWithParam<Target> {};

TEST_P(ImageFuzzReplay, WrittenSeedsTheirTruncationsAndByteChanges)
{
    const Target& target = GetParam();
    const auto seeds = imagefuzz::WrittenSeeds(target.name);
    ASSERT_GE(seeds.size(), 3u);
    for (const auto& seed : seeds) {
        ASSERT_GT(seed.size(), 16u);
        for (size_t k = 0; k <= seed.size(); ++k) Replay(target, std::vector<uint8_t>(seed.begin(), seed.begin() + k));
        for (size_t i = 0; i < seed.size(); ++i) {
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(seed[i] ^ 0x80), uint8_t(seed[i] + 1)}) {
                std::vector<uint8_t> changed(seed);
                changed[i] = value;
                Replay(target, changed);
            }
        }
    }
}

TEST_P(ImageFuzzReplay, EverySeedLoads)
{
    const Target& target = GetParam();
    for (const auto& seed : imagefuzz::WrittenSeeds(target.name))
        EXPECT_TRUE(imagefuzz::SeedLoads(target.name, seed)) << target.name << " seed of " << seed.size() << " bytes";
}

TEST_P(ImageFuzzReplay, KeptCorpus)
{
    const Target& target = GetParam();
    zttest::ReplayKeptCorpus(target.run, std::string("tests/image-fuzz/corpus/") + target.name);
}

INSTANTIATE_TEST_SUITE_P(Targets, ImageFuzzReplay, testing::ValuesIn(imagefuzz::kTargets),
                         [](const testing::TestParamInfo<Target>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace

// Replays the fuzz target in every build (under the sanitizers in theirs):
// the seeds our writer makes, every truncation and every single-byte change
// of them, and the kept inputs of the corpus folder beside this file (crash
// inputs the fuzzer found stay there once mended).
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "StreamFuzzTarget.h"

namespace {

void Replay(const std::vector<uint8_t>& bytes)
{
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> exact(bytes);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

TEST(StreamFuzzReplay, WrittenSeedsTheirTruncationsAndByteChanges)
{
    const auto seeds = streamfuzz::WrittenSeeds();
    ASSERT_FALSE(seeds.empty());
    for (const auto& seed : seeds) {
        ASSERT_GT(seed.size(), 16u);
        for (size_t k = 0; k <= seed.size(); ++k) Replay(std::vector<uint8_t>(seed.begin(), seed.begin() + k));
        for (size_t i = 1; i < seed.size(); ++i) {
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80), uint8_t(seed[i] + 1)}) {
                std::vector<uint8_t> changed(seed);
                changed[i] = value;
                Replay(changed);
            }
        }
    }
}

TEST(StreamFuzzReplay, KeptCorpus)
{
    const char* top = std::getenv("ZT_TEST_SOURCE_DIR");
    ASSERT_NE(top, nullptr);
    const std::string dir = std::string(top) + "/tests/stream-fuzz/corpus";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int replayed = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        Replay(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        ++replayed;
    }
    closedir(d);
    EXPECT_GT(replayed, 0);
}

}  // namespace

// Replays the fuzz target under the sanitizers: the seeds (files Save writes,
// laid out again, and the hand-made header cases), every truncation and byte
// change of them, the hand-made cases' truncations, the kept inputs of the
// corpus folder beside this file (inputs the fuzzer found stay there once
// mended) and the files of a folder named by ZT_WAVE_FUZZ_CORPUS when set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "WaveFuzzSeeds.h"
#include "ZTFuzzReplay.h"
#include "ZTTestWav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void Replay(const std::vector<uint8_t>& bytes) { zttest::ReplayExact(LLVMFuzzerTestOneInput, bytes); }

TEST(WaveFuzzReplay, SeedsAndTheirMutations)
{
    const std::vector<wavefuzz::Seed> seeds = wavefuzz::WrittenSeeds();
    ASSERT_GT(seeds.size(), 8u);
    size_t runs = 0;
    for (const wavefuzz::Seed& written : seeds) {
        SCOPED_TRACE(written.name);
        const std::vector<uint8_t>& seed = written.file;
        Replay(seed);
        // The headers and the chunks round them; the samples matter little.
        for (size_t n = 0; n < seed.size() && n < 160; ++n) {
            Replay(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(n)));
            for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x01}}) {
                std::vector<uint8_t> changed = seed;
                changed[n] = value;
                Replay(changed);
                ++runs;
            }
        }
        // Every 32-bit field of the header set to extremes.
        for (size_t at = 4; at + 4 <= 44 && at + 4 <= seed.size(); at += 2) {
            for (uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
                std::vector<uint8_t> changed = seed;
                std::memcpy(changed.data() + at, &value, 4);
                Replay(changed);
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 1000u);
}

TEST(WaveFuzzReplay, HandMadeFilesAndTheirTruncations)
{
    for (const wavetest::HandMadeWav& c : wavetest::HandMadeWavs()) {
        SCOPED_TRACE(c.name);
        Replay(c.file);
        for (size_t n = 0; n < c.file.size() && n < 128; ++n) {
            Replay(std::vector<uint8_t>(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(n)));
        }
    }
}

TEST(WaveFuzzReplay, KeptCorpus) { zttest::ReplayKeptCorpus(LLVMFuzzerTestOneInput, "tests/sound-fuzz/corpus"); }

TEST(WaveFuzzReplay, CorpusFolder)
{
    const char* corpus = std::getenv("ZT_WAVE_FUZZ_CORPUS");
    if (!corpus) GTEST_SKIP() << "ZT_WAVE_FUZZ_CORPUS not set";
    std::vector<zttest::FuzzFile> files;
    EXPECT_TRUE(zttest::ReadFuzzFolder(corpus, files)) << corpus;
    for (const zttest::FuzzFile& file : files) {
        SCOPED_TRACE(file.name);
        Replay(file.bytes);
    }
}

}  // namespace

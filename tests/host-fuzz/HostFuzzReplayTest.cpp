// Replays the example host's text-input fuzz target in every build (under
// the sanitizers in theirs): the seeds, every truncation and byte change of
// their first bytes, texts at and past the parsers' bounds, and the kept
// inputs of the corpus folder beside this file (inputs the fuzzer found stay
// there once mended).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ZTFuzzReplay.h"
#include "HostFuzzTarget.h"

namespace {

void Replay(const std::vector<uint8_t>& bytes) { zttest::ReplayExact(LLVMFuzzerTestOneInput, bytes); }

std::vector<uint8_t> Text(uint8_t kind, const std::string& text)
{
    std::vector<uint8_t> out{kind};
    for (char c : text) out.push_back(static_cast<uint8_t>(c));
    return out;
}

TEST(HostFuzzReplay, SeedsTheirTruncationsAndByteChanges)
{
    const auto seeds = hostfuzz::WrittenSeeds();
    ASSERT_EQ(seeds.size(), 6u);
    for (const auto& seed : seeds) {
        for (size_t k = 0; k <= seed.size() && k <= 200; ++k)
            Replay(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(k)));
        for (size_t i = 1; i < seed.size() && i <= 200; ++i) {
            for (uint8_t value : {uint8_t{0}, uint8_t{'-'}, uint8_t{'9'}, uint8_t{'e'}, uint8_t{0xFF}, uint8_t{'\n'}}) {
                std::vector<uint8_t> changed(seed);
                changed[i] = value;
                Replay(changed);
            }
        }
    }
}

TEST(HostFuzzReplay, TextsAtTheBounds)
{
    using Texts = std::vector<std::string>;
    const std::string huge(400, '9');
    for (const std::string& points :
         Texts{huge, "1e999,2,3,4,5,6,7,8", "nan,0,0,0,0,0,0,0", "1,2,3,4,5,6,7,", ",,,,,,,", "-0x1p3,1,2,3,4,5,6,7"})
        Replay(Text(hostfuzz::kPointsText, points));
    for (const std::string& track : Texts{std::string(300, '1'), huge + " 1 1", "4294967296 1 1", "10 16 1", "10 1 256",
                                          "20 1 1\n10 1 1", "10 -1 1", "\r", "#\r\n\r\n"})
        Replay(Text(hostfuzz::kVisemeText, track));
    for (const std::string& args : Texts{std::string("--size\0", 7) + huge, std::string("--size\0" "99999999999x1", 20),
                                         std::string("--fps\0-1", 8), std::string("--frames\0", 9),
                                         std::string("--seconds\0inf", 13)})
        Replay(Text(hostfuzz::kArguments, args));
}

TEST(HostFuzzReplay, KeptCorpus) { zttest::ReplayKeptCorpus(LLVMFuzzerTestOneInput, "tests/host-fuzz/corpus"); }

}  // namespace

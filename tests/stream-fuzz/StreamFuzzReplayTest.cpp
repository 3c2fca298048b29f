// Replays the fuzz target in every build (under the sanitizers in theirs):
// the seeds our writer makes, every truncation and every single-byte change
// of them, and the kept inputs of the corpus folder beside this file (crash
// inputs the fuzzer found stay there once mended).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ZTFuzzReplay.h"
#include "StreamFuzzTarget.h"
#include "ZTStream.h"

namespace {

void Replay(const std::vector<uint8_t>& bytes) { zttest::ReplayExact(LLVMFuzzerTestOneInput, bytes); }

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

// A seed that does not load would only teach the fuzzer the first bytes.
TEST(StreamFuzzReplay, EverySeedLoads)
{
    streamfuzz::RegisterFactories();
    class CBytes : public ZT::CIByteStream {
    public:
        explicit CBytes(const std::vector<uint8_t>& b) : bytes(b) {}
        bool IsEnd() override { return at >= bytes.size(); }
        uint64_t Remaining() override { return bytes.size() - at; }
        ZT::Result Reserve(uint32_t, uint32_t) override { return ZT::ZT_OK; }
        ZT::Result Read(void* buffer, uint32_t, uint32_t count, ZT::CProgress*) override
        {
            if (count > bytes.size() - at) return ZT::ZT_E_FILEIO;
            std::copy(bytes.begin() + at, bytes.begin() + at + count, static_cast<uint8_t*>(buffer));
            at += count;
            return ZT::ZT_OK;
        }
        ZT::Result Write(const void*, uint32_t, ZT::CProgress*) override { return ZT::ZT_E_FILEIO; }
        ZT::Result Skip(uint32_t count) override
        {
            if (count > bytes.size() - at) return ZT::ZT_E_FILEIO;
            at += count;
            return ZT::ZT_OK;
        }
        std::vector<uint8_t> bytes;
        size_t at = 0;
    };
    for (const auto& seed : streamfuzz::WrittenSeeds()) {
        CBytes in(std::vector<uint8_t>(seed.begin() + 1, seed.end()));
        ZT::CStream stream;
        EXPECT_EQ(stream.Load(&in, seed[0] & 0x0F, (seed[0] >> 4) & 0x0E, nullptr), ZT::ZT_OK) << seed.size();
    }
}

TEST(StreamFuzzReplay, KeptCorpus) { zttest::ReplayKeptCorpus(LLVMFuzzerTestOneInput, "tests/stream-fuzz/corpus"); }

}  // namespace

// Replays the fuzz target under the sanitizers: seeds written by Save, every
// truncation and byte change of them, the hand-made header cases and their
// truncations, and the
// files of a corpus folder named by ZT_WAVE_FUZZ_CORPUS when it is set.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZTPlatformFS.h"
#include "ZTTestWav.h"
#include "ZTWave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Replay(const std::vector<uint8_t>& bytes)
{
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> exact(bytes);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
}

// Seeds as Save writes them, for every sample width and an odd length.
std::vector<std::vector<uint8_t>> SavedSeeds()
{
    struct Seed {
        uint32_t flag;
        uint16_t bits, channels;
        uint32_t bytes;
    };
    const Seed seeds[] = {{0x40, 16, 1, 40}, {0x20, 8, 2, 33}, {0, 24, 2, 36}, {0, 32, 1, 32}, {0x10, 8, 1, 7}};
    char dir[] = "/tmp/ztwavefuzzXXXXXX";
    std::vector<std::vector<uint8_t>> out;
    if (!mkdtemp(dir)) return out;
    const std::string path = std::string(dir) + "/seed.wav";
    const std::wstring wpath = ZT::platform::Utf8ToWide(path);
    for (const Seed& s : seeds) {
        CZTWave wave;
        if (s.flag) {
            wave.SetFormatFlag(s.flag);
        } else {
            WAVEFORMATEX f{1, s.channels, 22050, 0, static_cast<uint16_t>(s.channels * s.bits / 8), s.bits, 18};
            f.nAvgBytesPerSec = 22050u * f.nBlockAlign;
            wave.SetFormat(&f);
        }
        wave.Allocate(s.bytes);
        wave.SetDataLength(s.bytes);
        unsigned char* p = wave.Lock();
        for (uint32_t i = 0; i < s.bytes; ++i) p[i] = static_cast<unsigned char>(i * 37 + 11);
        wave.Unlock(p);
        if (wave.Save(wpath.c_str()) == 1) out.push_back(ReadAll(path));
    }
    unlink(path.c_str());
    rmdir(dir);
    return out;
}

TEST(WaveFuzzReplay, SeedsAndTheirMutations)
{
    const std::vector<std::vector<uint8_t>> seeds = SavedSeeds();
    ASSERT_EQ(seeds.size(), 5u);
    size_t runs = 0;
    for (const std::vector<uint8_t>& seed : seeds) {
        Replay(seed);
        for (size_t n = 0; n < seed.size(); ++n) {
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

TEST(WaveFuzzReplay, CorpusFolder)
{
    const char* corpus = std::getenv("ZT_WAVE_FUZZ_CORPUS");
    if (!corpus) GTEST_SKIP() << "ZT_WAVE_FUZZ_CORPUS not set";
    DIR* d = opendir(corpus);
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        Replay(ReadAll(std::string(corpus) + "/" + e->d_name));
    }
    closedir(d);
}

}  // namespace

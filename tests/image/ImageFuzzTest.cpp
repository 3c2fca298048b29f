// Replays a fixed fuzz corpus through every image loader: seeds written by
// our own encoders (every format, HDR flat and run-length), each cut short,
// bit-flipped, overwritten with runs and given hostile HDR sizes, with a
// fixed generator so every run feeds the same bytes. The harness aborts on a
// failed load that changed its record; the sanitizer build catches the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "ImageFuzzHarness.h"
#include "ImageTestSupport.h"
#include "ZTImageFile.h"

namespace {

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (ZTPixelType type : {ZT_PIXEL_BGR24, ZT_PIXEL_BGRA32}) {
        zttest::Image img;
        ZTImageCreate(img.get(), 9, 4, type);
        zttest::FillTestPattern(img.rec);
        for (int code = 1; code <= 7; ++code) {
            char* block = nullptr;
            int size = 0;
            if (ZTImageSaveToMemory(img.rec, code, &block, &size).IsFailed()) continue;
            seeds.emplace_back(block, size_t(size));
            if (code == 3 || code == 7)
                delete[] block;
            else
                ZTImageFreeBlob(block);
        }
    }
    // HDR written flat (width 3).
    zttest::Image flat;
    ZTImageCreate(flat.get(), 3, 2, ZT_PIXEL_RGBF, ZTColor{0.5f, 2.0f, 0.25f, 0.0f});
    char* block = nullptr;
    int size = 0;
    if (ZTImageSaveToMemory(flat.rec, 7, &block, &size).IsSucceeded()) seeds.emplace_back(block, size_t(size));
    delete[] block;
    return seeds;
}

struct Lcg {
    uint32_t state = 12345;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

std::vector<std::string> Corpus()
{
    std::vector<std::string> corpus;
    Lcg random;
    for (const std::string& seed : Seeds()) {
        corpus.push_back(seed);
        for (size_t cut : {size_t(0), size_t(1), size_t(8), size_t(20), seed.size() / 2, seed.size() - 1})
            if (cut < seed.size()) corpus.push_back(seed.substr(0, cut));
        for (int k = 0; k < 24; ++k) {
            std::string flipped = seed;
            const int flips = 1 + int(random.Next() % 4);
            for (int f = 0; f < flips; ++f) flipped[random.Next() % flipped.size()] ^= char(1u << (random.Next() % 8));
            corpus.push_back(flipped);
        }
        for (int k = 0; k < 6; ++k) {
            std::string run = seed;
            const size_t at = random.Next() % run.size();
            const size_t n = std::min<size_t>(run.size() - at, 1 + random.Next() % 64);
            run.replace(at, n, n, char(k % 2 ? 0xFF : 0x80));
            corpus.push_back(run);
        }
    }
    // HDR headers with hostile sizes over a run-length scanline.
    const std::string scan = std::string{2, 2, 0, 8} + std::string(8, char(0x82));
    for (const char* size : {"-Y 1 +X 8", "-Y 30000 +X 30000", "-Y 2147483647 +X 1", "-Y 1 +X 65535", "-Y 4 +X 8",
                             "+Y 1 +X 8", "-Y 1 -X 8", "-Y 01 +X 8", "-Y 1 +X 8 "})
        corpus.push_back(std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n") + size + "\n" + scan);
    return corpus;
}

// With ZT_IMAGE_FUZZ_SEEDS naming a folder, the seeds are written there as
// the starting corpus of image_loaders_fuzzer.
TEST(ImageFuzzReplay, SeedsForTheFuzzer)
{
    const char* folder = std::getenv("ZT_IMAGE_FUZZ_SEEDS");
    if (!folder) GTEST_SKIP() << "ZT_IMAGE_FUZZ_SEEDS not set";
    int n = 0;
    for (const std::string& seed : Seeds()) {
        std::ofstream(std::string(folder) + "/seed" + std::to_string(n++), std::ios::binary)
            .write(seed.data(), std::streamsize(seed.size()));
    }
    EXPECT_GT(n, 10);
}

TEST(ImageFuzzReplay, EveryLoaderSurvivesTheCorpus)
{
    const std::vector<std::string> corpus = Corpus();
    ASSERT_GT(corpus.size(), 400u);
    for (const std::string& input : corpus)
        zttest::FuzzImageLoaders(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    RecordProperty("inputs", int(corpus.size()));
    std::filesystem::remove_all(zttest::FuzzFolder());
}

}  // namespace

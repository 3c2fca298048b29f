// The frame writers and the progress lines: frames written by a pool of
// threads keep their names and pixels whatever the pool's size, a failed
// write is reported and stops the queue, and the progress prints each line
// once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ExampleFixture.h"
#include "HostFrameWriter.h"
#include "HostOutput.h"
#include "ZTImageFile.h"

namespace {

using namespace jtphost;

// Frame k: a BGRA picture whose every byte depends on k and the place, with
// an alpha below full (the file keeps the colour and drops the alpha).
void PaintFrame(_ZTImage& img, uint32_t k)
{
    ASSERT_EQ(ZTImageCreate(&img, 37, 23, ZT_PIXEL_BGRA32), ZT::ZT_OK);
    for (int y = 0; y < img.height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(img.data) + static_cast<size_t>(y) * img.stride;
        for (int x = 0; x < img.width; ++x) {
            row[x * 4 + 0] = static_cast<uint8_t>(x * 7 + k * 13);
            row[x * 4 + 1] = static_cast<uint8_t>(y * 11 + k * 5);
            row[x * 4 + 2] = static_cast<uint8_t>((x ^ y) + k * 29);
            row[x * 4 + 3] = static_cast<uint8_t>(100 + k);
        }
    }
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(ExampleFrameWriter, PoolsOfAnySizeWriteTheSameFiles)
{
    hosttest::ScratchFolder scratch;
    constexpr uint32_t kFrames = 24;
    std::vector<_ZTImage> frames(kFrames);
    for (uint32_t k = 0; k < kFrames; ++k) PaintFrame(frames[k], k);
    for (unsigned threads : {1u, 4u}) {
        const std::string folder = scratch / ("w" + std::to_string(threads));
        std::string absolute;
        ASSERT_TRUE(PrepareOutputFolder(folder, absolute).Ok());
        FrameWriter writer(threads);
        for (uint32_t k = 0; k < kFrames; ++k) {
            const Status s = writer.Write(frames[k], folder + "/" + FrameFileName(k));
            ASSERT_TRUE(s.Ok()) << s.message;
        }
        const Status s = writer.Finish();
        ASSERT_TRUE(s.Ok()) << s.message;
    }
    for (uint32_t k = 0; k < kFrames; ++k) {
        const std::string one = scratch / ("w1/" + FrameFileName(k)), four = scratch / ("w4/" + FrameFileName(k));
        EXPECT_EQ(hosttest::ReadBytes(one), hosttest::ReadBytes(four)) << k;
        _ZTImage back{};
        ASSERT_EQ(ZTImageLoadFromFile(back, Wide(four).c_str()), ZT::ZT_OK) << k;
        ASSERT_EQ(back.width, 37);
        ASSERT_EQ(back.height, 23);
        int wrong = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                const uint8_t* p = static_cast<const uint8_t*>(back.data) + y * back.stride + x * back.bytesPerPixel;
                const uint8_t* q = static_cast<const uint8_t*>(frames[k].data) + y * frames[k].stride + x * 4;
                if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++wrong;
                if (back.bytesPerPixel == 4 && p[3] != 255) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "frame " << k;
        ZTImageDestroy(&back);
    }
    for (_ZTImage& f : frames) ZTImageDestroy(&f);
}

TEST(ExampleFrameWriter, AFailedWriteIsReportedAndStopsTheQueue)
{
    hosttest::ScratchFolder scratch;
    _ZTImage frame{};
    PaintFrame(frame, 3);
    FrameWriter writer(2);
    const std::string bad = scratch / "no-such-folder/frame-000000.png";
    Status s = writer.Write(frame, bad);
    // The failure shows at the latest when the queue is drained, then on
    // every later write.
    if (s.Ok()) s = writer.Finish();
    EXPECT_EQ(s.code, kExitFailed);
    EXPECT_NE(s.message.find(bad), std::string::npos) << s.message;
    const Status later = writer.Write(frame, scratch / "frame-000001.png");
    EXPECT_EQ(later.code, kExitFailed);
    EXPECT_EQ(writer.Finish().code, kExitFailed);
    EXPECT_TRUE(hosttest::ReadBytes(scratch / "frame-000001.png").empty());
    ZTImageDestroy(&frame);
}

// The lines a run of `total` frames prints when not on a terminal.
std::vector<std::string> ProgressLines(uint32_t total)
{
    FILE* out = std::tmpfile();
    if (!out) return {"no temporary file"};
    Progress progress(total, false, out);
    for (uint32_t done = 1; done <= total; ++done) progress.Update(done);
    progress.Finish();
    std::rewind(out);
    std::vector<std::string> lines;
    char line[256];
    while (std::fgets(line, sizeof line, out)) lines.emplace_back(line);
    std::fclose(out);
    return lines;
}

TEST(ExampleProgress, EachLineOnceWithTheFramesDone)
{
    // Hand-worked: each frame of 3 passes three or four tenths; each of 20
    // frames passes half a tenth.
    EXPECT_EQ(ProgressLines(3),
              (std::vector<std::string>{"rendered 30% (1 of 3 frames)\n", "rendered 60% (2 of 3 frames)\n",
                                        "rendered 100% (3 of 3 frames)\n"}));
    std::vector<std::string> twenty;
    for (int t = 1; t <= 10; ++t)
        twenty.push_back("rendered " + std::to_string(t * 10) + "% (" + std::to_string(t * 2) + " of 20 frames)\n");
    EXPECT_EQ(ProgressLines(20), twenty);
    EXPECT_EQ(ProgressLines(1), (std::vector<std::string>{"rendered 100% (1 of 1 frames)\n"}));
    EXPECT_TRUE(ProgressLines(0).empty());
}

}  // namespace

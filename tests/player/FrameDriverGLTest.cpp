// The frame driver drawing fitted synthetic characters through OSMesa:
// drawing order, a failed draw, visemes and blinks, stamps, direct renders
// and tiles. Colours are read at interior pixels of flat-coloured layers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FrameStage.h"
#include "JTPlayerFrameTables.h"

namespace {

using namespace playertest;
using Bgra = zttest::OSMesaFrame::Bgra;

constexpr uint32_t kFailed = 0x80000000u;
constexpr Bgra kRed{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kBlue{255, 0, 0, 255};
constexpr Bgra kBackground{0x40, 0x60, 0x80, 255};  // the stage's 0x00406080

// The face picture in three upright bands: red, green and blue.
struct Bands : Picture {
    Bands() : Picture(FrameStage::kFaceWidth, FrameStage::kFaceHeight, ZT_PIXEL_BGRA32)
    {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                uint8_t* p = Px(x, y);
                const int band = x * 3 / img.width;
                p[0] = band == 2 ? 255 : 0, p[1] = band == 1 ? 255 : 0, p[2] = band == 0 ? 255 : 0, p[3] = 255;
            }
    }
};

// Three characters side by side in a 720 x 200 frame, 120 scene units (=
// pixels) apart. The face picture spans 240 units, its bands 80 each; the
// mesh around it reaches 60 units further on each side (the picture's edge
// colours stretched), so character k covers 360 units about -120 + 120 k.
// Where characters overlap, the one drawn last shows the band under its own
// part of the pixel.
class ThreeInARow : public ::testing::Test {
protected:
    ThreeInARow() : stage(3, 720, 200) {}
    void SetUp() override
    {
        ASSERT_TRUE(stage.Start());
        for (int i = 0; i < 3; ++i) stage.Place(i, -120.0 + 120.0 * i);
        stage.UsePicture(&bands.img);
    }
    // Screen pixel of scene x on a row below the face's features.
    Bgra AtScene(double x) const { return stage.At(static_cast<int>(x + 360), 170); }

    FrameStage stage;
    Bands bands;
};

TEST_F(ThreeInARow, TheLastCharacterIsDrawnFirst)
{
    stage.player.m_nRenderTime = 1000;
    ASSERT_EQ(stage.player.Render(0), 0u);
    if (const char* dir = std::getenv("ZT_PLAYER_FRAMES")) stage.SavePpm(std::string(dir) + "/order.ppm");
    struct Probe {
        double x;
        Bgra colour;
        const char* why;
    };
    const Probe probes[] = {
        {-340, kBackground, "no character: the backdrop of character 2, drawn first"},
        {-250, kRed, "character 0 alone, its left band"},
        {-100, kGreen, "0 (middle band) over 1 (left band): 0 was drawn after 1"},
        {0, kBlue, "0 (right band) over 1 (middle) and 2 (left)"},
        {120, kBlue, "1 (right band) over 2 (middle): 1 was drawn after 2"},
        {250, kBlue, "character 2 alone, its right band"},
        {340, kBackground, "no character"},
    };
    for (const Probe& p : probes) EXPECT_EQ(AtScene(p.x), p.colour) << p.why;
}

TEST_F(ThreeInARow, AFailedDrawStopsTheFrameAndGivesEveryRecordBack)
{
    CountingEvents events;
    stage.player.RegistEventInterface(&events);
    std::vector<_JTPCControlPoint> before(3);
    for (int i = 0; i < 3; ++i) {
        stage.player.m_Characters[static_cast<size_t>(i)]->m_bCloseMouth = 1;
        std::memcpy(&before[static_cast<size_t>(i)], stage.Record(i), sizeof(_JTPCControlPoint));
    }
    // Character 1's area fails its check: its preparation fails (ignored)
    // and so does its draw.
    _JTPCWorkingArea* broken = stage.player.Area(1);
    broken->signature[0] = 'X';
    stage.player.m_nRenderTime = 1000;
    EXPECT_EQ(stage.player.Render(0), 0u);
    EXPECT_EQ(events.before, 1);
    EXPECT_EQ(events.after, 0) << "a failed frame reports no picture";
    EXPECT_EQ(AtScene(250), kBlue) << "character 2 was drawn";
    EXPECT_EQ(AtScene(120), kGreen) << "character 1 was not drawn over it";
    EXPECT_EQ(AtScene(-250), kBackground) << "character 0 was not drawn";
    EXPECT_EQ(AtScene(-100), kBackground) << "neither 0 nor 1";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&before[static_cast<size_t>(i)], stage.Record(i), sizeof(_JTPCControlPoint)), 0)
            << "host record " << i << " keeps its open mouth";

    // Mended, the next frame is whole again, and the records are still the
    // host's own (a closed mouth saved as the host's would stay closed).
    broken->signature[0] = 'J';
    EXPECT_EQ(stage.player.Render(0), 0u);
    EXPECT_EQ(events.after, 1);
    EXPECT_EQ(AtScene(-250), kRed);
    EXPECT_EQ(AtScene(-100), kGreen);
    EXPECT_EQ(AtScene(120), kBlue);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&before[static_cast<size_t>(i)], stage.Record(i), sizeof(_JTPCControlPoint)), 0) << i;
}

TEST_F(ThreeInARow, TheMouthClosingIsUndoneAfterDrawing)
{
    // While preparing, the host's record is mouth-closed; after the frame
    // it is the host's again.
    std::vector<_JTPCControlPoint> before(3);
    for (int i = 0; i < 3; ++i) {
        stage.player.m_Characters[static_cast<size_t>(i)]->m_bCloseMouth = 1;
        std::memcpy(&before[static_cast<size_t>(i)], stage.Record(i), sizeof(_JTPCControlPoint));
    }
    stage.player.m_nRenderTime = 1000;
    ASSERT_EQ(stage.player.Render(0), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(&before[static_cast<size_t>(i)], stage.Record(i), sizeof(_JTPCControlPoint)), 0) << i;
        // The private copy was taken before the closing.
        EXPECT_EQ(
            std::memcmp(&before[static_cast<size_t>(i)],
                        &stage.player.m_Characters[static_cast<size_t>(i)]->m_CtrlPointCopy, sizeof(_JTPCControlPoint)),
            0);
    }
}

// ---- Tiles ------------------------------------------------------------------

// The frame of three characters rendered into a 3000 x 1000 image through a
// drawable and viewport of view x view pixels.
std::vector<uint8_t> TiledFrame(int viewWidth, int viewHeight, uint32_t* result, int* tilesSeen = nullptr)
{
    FrameStage stage(3, viewWidth, viewHeight);
    EXPECT_TRUE(stage.Start());
    for (int i = 0; i < 3; ++i) stage.Place(i, -150.0 + 150.0 * i);
    _JTPCGlobalArea* g = stage.player.m_pGlobalArea;
    g->viewFlag = 1;
    Picture image(3000, 1000, ZT_PIXEL_BGR24);
    *result = stage.player.Render(1000, &image.img);
    EXPECT_EQ(g->viewWidth, viewWidth) << "the host's viewport comes back";
    EXPECT_EQ(g->viewHeight, viewHeight);
    EXPECT_EQ(stage.player.m_bForceRender, 0);
    if (tilesSeen) {
        ZT::internal::JTPOTilePlan plan{};
        ZT::internal::JTPOPlanTiles(3000, 1000, viewWidth, viewHeight, stage.player.m_nTextureSize, &plan);
        *tilesSeen = plan.columns * plan.rows;
    }
    std::vector<uint8_t> out(static_cast<size_t>(3000) * 1000 * 3);
    for (int y = 0; y < 1000; ++y) std::memcpy(&out[static_cast<size_t>(y) * 9000], image.Px(0, y), 9000);
    return out;
}

TEST(FrameTiles, AStitchedFrameEqualsOneDrawnWhole)
{
    uint32_t whole = 1, tiled = 1;
    int tiles = 0;
    const std::vector<uint8_t> reference = TiledFrame(3000, 1000, &whole);
    const std::vector<uint8_t> stitched = TiledFrame(1024, 768, &tiled, &tiles);
    ASSERT_EQ(whole, 0u);
    ASSERT_EQ(tiled, 0u);
    EXPECT_EQ(tiles, 6);
    // Something was drawn: the three characters span the middle.
    size_t notBackground = 0, differing = 0;
    int worst = 0;
    for (size_t k = 0; k < reference.size(); k += 3) {
        const bool bg = reference[k] == 0x40 && reference[k + 1] == 0x60 && reference[k + 2] == 0x80;
        if (!bg) ++notBackground;
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(reference[k + c]) - int(stitched[k + c])));
        worst = std::max(worst, d);
        if (d > 2) ++differing;
    }
    EXPECT_GT(notBackground, reference.size() / 3 / 4);
    // The drawing tests' tolerance: 2 per channel, a few pixels beyond it
    // along the tile seams.
    EXPECT_LT(differing, reference.size() / 3 / 1000) << "worst difference " << worst;
}

TEST(FrameTiles, AZeroViewportIsRefusedAtOnce)
{
    FrameStage stage(1, 64, 64);
    ASSERT_TRUE(stage.Start());
    _JTPCGlobalArea* g = stage.player.m_pGlobalArea;
    g->viewFlag = 1;
    Picture image(300, 100, ZT_PIXEL_BGR24);
    const int sizes[][2] = {{0, 64}, {64, 0}, {-3, 64}, {64, -1}};
    for (const auto& s : sizes) {
        g->viewWidth = s[0];
        g->viewHeight = s[1];
        EXPECT_EQ(stage.player.Render(0, &image.img), kFailed);
        EXPECT_EQ(g->viewWidth, s[0]);
        EXPECT_EQ(g->viewHeight, s[1]);
        EXPECT_EQ(stage.player.m_bForceRender, 0);
    }
    stage.player.m_nTextureSize = 0;
    g->viewWidth = g->viewHeight = 64;
    EXPECT_EQ(stage.player.Render(0, &image.img), kFailed);
}

TEST(FrameTiles, AfterAFailedTileTheNextFrameIsRight)
{
    FrameStage stage(2, 200, 160);
    ASSERT_TRUE(stage.Start());
    _JTPCGlobalArea* g = stage.player.m_pGlobalArea;
    g->viewFlag = 1;
    Picture good(480, 300, ZT_PIXEL_BGR24), failed(480, 300, ZT_PIXEL_BGR24), again(480, 300, ZT_PIXEL_BGR24);
    ASSERT_EQ(stage.player.Render(800, &good.img), 0u);

    stage.player.Area(0)->signature[0] = 'X';
    EXPECT_EQ(stage.player.Render(800, &failed.img), kFailed);
    EXPECT_EQ(g->viewWidth, 200) << "the viewport is the host's again";
    EXPECT_EQ(g->viewHeight, 160);
    EXPECT_EQ(stage.player.m_bForceRender, 0);

    stage.player.Area(0)->signature[0] = 'J';
    ASSERT_EQ(stage.player.Render(800, &again.img), 0u);
    for (int y = 0; y < 300; ++y) ASSERT_EQ(std::memcmp(good.Px(0, y), again.Px(0, y), 480 * 3), 0) << "row " << y;
}

TEST(FrameTiles, WithoutForceOrPlayingATiledFrameDrawsNothing)
{
    FrameStage stage(1, 64, 64);
    ASSERT_TRUE(stage.Start());
    stage.player.m_pGlobalArea->viewFlag = 1;
    Picture target(64, 64, ZT_PIXEL_BGR24);
    target.Fill(1, 2, 3);
    stage.player.m_pTargetImage = &target.img;
    stage.log().state = 2;
    EXPECT_EQ(stage.player.Render(0), 0u);
    EXPECT_EQ(target.Px(10, 10)[0], 1) << "untouched";
    // Property 18's force flag, or playing, draws it.
    stage.player.m_bForceRender = 1;
    EXPECT_EQ(stage.player.Render(0), 0u);
    EXPECT_NE(target.Px(10, 10)[0], 1);
    EXPECT_EQ(stage.player.m_bForceRender, 0);
}

}  // namespace

// The backdrop rendered into a caller's image: a picture of flat blocks
// must come out upright in every fit mode, in one tile or stitched from
// several, with one character or two; what the call saves is restored on
// every exit, and a view of no size is refused instead of tiling forever.
// The targets are BGR: a BGRA target gets the backdrop colour at alpha 0,
// for the host to lay over its own picture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "PlayerFixture.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCStatus.h"

using namespace zttest;

namespace {

constexpr int kW = 64, kH = 48;

// Four flat blocks, B, G, R, A: red top left, green top right, blue bottom
// left, grey bottom right.
constexpr uint8_t kBlocks[4][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {128, 128, 128, 255}};

int BlockAt(int x, int y, int w, int h) { return (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1); }

void PaintBlocks(Picture& p)
{
    p.Paint([&](int x, int y, int c) { return kBlocks[BlockAt(x, y, p.img.width, p.img.height)][c]; });
}

// Every pixel at least `margin` away from a block edge has its block's colour.
::testing::AssertionResult Upright(const Picture& target, int margin = 3)
{
    const int w = target.img.width, h = target.img.height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (std::abs(x - w / 2) < margin || std::abs(y - h / 2) < margin) continue;
            if (x < margin || y < margin || x >= w - margin || y >= h - margin) continue;
            const uint8_t* p = target.At(x, y);
            const uint8_t* want = kBlocks[BlockAt(x, y, w, h)];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(want[c])) > 2)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") channel " << c << " is " << int(p[c]) << ", block "
                           << BlockAt(x, y, w, h) << " wants " << int(want[c]);
        }
    return ::testing::AssertionSuccess();
}

}  // namespace

class PlayerBackground : public PlayerTest, public ::testing::WithParamInterface<int> {
protected:
    PlayerBackground() : PlayerTest(GetParam(), 128, 128) {}
    void SetUp() override
    {
        PlayerTest::SetUp();
        _JTPCGlobalArea* g = m_Player.m_pGlobalArea;
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(g, 0, 0), 0);
        g->flags |= JTPC_GLOBAL_GL_READBACK;
        m_Frame.SetView(g);
        PaintBlocks(m_Source);
    }
    Picture m_Source{kW, kH};
};

TEST_P(PlayerBackground, FlatBlocksComeOutUprightInEveryFitMode)
{
    _JTPCGlobalArea* g = m_Player.m_pGlobalArea;
    for (intptr_t mode : {0x10000, 0x20000, 0x40000}) {
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(g, 2, mode), 0);
        Picture target(kW, kH, ZT_PIXEL_BGR24);
        ASSERT_EQ(m_Player.GetBackgroundImage(&m_Source.img, &target.img), 0u) << std::hex << mode;
        EXPECT_TRUE(Upright(target)) << "fit mode " << std::hex << mode;

        EXPECT_EQ(g->viewWidth, 128);
        EXPECT_EQ(g->viewHeight, 128);
    }
}

TEST_P(PlayerBackground, TilesStitchToTheSingleTileResult)
{
    _JTPCGlobalArea* g = m_Player.m_pGlobalArea;
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(g, 2, 0x40000), 0);
    Picture whole(kW, kH, ZT_PIXEL_BGR24), tiled(kW, kH, ZT_PIXEL_BGR24);
    ASSERT_EQ(m_Player.GetBackgroundImage(&m_Source.img, &whole.img), 0u);
    // A 40 x 32 view: 2 x 2 tiles, the last column 24 wide, the last row 16 high.
    ASSERT_EQ(m_Player.SetOpenGLViewport(CRect{0, 0, 40, 32}, 1), 0u);
    ASSERT_EQ(m_Player.GetBackgroundImage(&m_Source.img, &tiled.img), 0u);
    EXPECT_EQ(g->viewWidth, 40);
    EXPECT_EQ(g->viewHeight, 32);
    EXPECT_TRUE(Upright(tiled));
    int differing = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) differing += std::memcmp(whole.At(x, y), tiled.At(x, y), 3) != 0;
    EXPECT_LE(differing, kW + kH) << "only pixels along block edges may differ";
}

TEST_P(PlayerBackground, SavedStateIsRestoredOnEveryExit)
{
    _JTPCGlobalArea* g = m_Player.m_pGlobalArea;
    Picture second(8, 8);
    ASSERT_EQ(m_Player.SetMainImage(&m_Source.img, &second.img), 0u);
    g->flags |= 0x8;
    const uint32_t flags = g->flags;

    // A null target: refused, nothing changed.
    EXPECT_EQ(m_Player.GetBackgroundImage(&m_Source.img, nullptr), 0x80000000u);
    EXPECT_EQ(g->flags, flags);
    EXPECT_EQ(m_Player.m_ImageSetting.secondImage, &second.img);

    // Success.
    Picture target(kW, kH, ZT_PIXEL_BGR24);
    ASSERT_EQ(m_Player.GetBackgroundImage(&m_Source.img, &target.img), 0u);
    EXPECT_EQ(g->flags, flags);
    EXPECT_EQ(m_Player.m_ImageSetting.secondImage, &second.img);

    // Failure: a target the read-back cannot fill.
    Picture rgb565(kW, kH, ZT_PIXEL_RGB565);
    EXPECT_EQ(m_Player.GetBackgroundImage(&m_Source.img, &rgb565.img), 0x80000000u);
    EXPECT_EQ(g->flags, flags);
    EXPECT_EQ(m_Player.m_ImageSetting.secondImage, &second.img);
    EXPECT_EQ(g->viewWidth, 128);
    EXPECT_EQ(g->viewHeight, 128);

    // A view of no size would tile forever: refused, the view kept.
    ASSERT_EQ(m_Player.SetOpenGLViewport(CRect{0, 0, 0, 128}, 1), 0u);
    EXPECT_EQ(m_Player.GetBackgroundImage(&m_Source.img, &target.img), 0x80000000u);
    EXPECT_EQ(g->viewWidth, 0);
    EXPECT_EQ(g->viewHeight, 128);
    EXPECT_EQ(g->flags, flags);
    EXPECT_EQ(m_Player.m_ImageSetting.secondImage, &second.img);

    // The same saves with bit 8 clear.
    ASSERT_EQ(m_Player.SetOpenGLViewport(CRect{0, 0, 128, 128}, 0), 0u);
    g->flags &= ~0x8u;
    ASSERT_EQ(m_Player.GetBackgroundImage(&m_Source.img, &target.img), 0u);
    EXPECT_EQ(g->flags & 0x8u, 0u);
}

TEST_P(PlayerBackground, WithoutASourceTheTargetIsZero)
{
    Picture target(kW, kH, ZT_PIXEL_BGR24);
    target.Paint([](int, int, int) { return uint8_t(77); });
    ASSERT_EQ(m_Player.GetBackgroundImage(nullptr, &target.img), 0u);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(target.At(x, y)[0], 0) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Characters, PlayerBackground, ::testing::Values(1, 2));

TEST_P(PlayerBackground, BothPathsGiveTheSamePicture)
{
    _JTPCGlobalArea* g = m_Player.m_pGlobalArea;
    for (intptr_t mode : {0x10000, 0x20000, 0x40000}) {
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(g, 2, mode), 0);
        // A wider target than the picture, so that the fit modes differ.
        Picture gl(96, 48, ZT_PIXEL_BGR24), soft(96, 48, ZT_PIXEL_BGR24);
        g->flags |= JTPC_GLOBAL_GL_READBACK;
        ASSERT_EQ(m_Player.GetBackgroundImage(&m_Source.img, &gl.img), 0u);
        g->flags &= ~JTPC_GLOBAL_GL_READBACK;
        ASSERT_EQ(m_Player.GetBackgroundImage(&m_Source.img, &soft.img), 0u);
        // Away from block and picture edges (where the OpenGL frame is flat
        // over a 7 x 7 window) the two agree.
        auto near = [](const uint8_t* a, const uint8_t* b) {
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > 8) return false;
            return true;
        };
        int compared = 0, differing = 0;
        for (int y = 3; y < 45; ++y)
            for (int x = 3; x < 93; ++x) {
                bool flat = true;
                for (int dy = -3; flat && dy <= 3; ++dy)
                    for (int dx = -3; flat && dx <= 3; ++dx) flat = near(gl.At(x, y), gl.At(x + dx, y + dy));
                if (!flat) continue;
                ++compared;
                differing += !near(gl.At(x, y), soft.At(x, y));
            }
        EXPECT_GT(compared, 96 * 48 / 2) << "fit mode " << std::hex << mode;
        EXPECT_EQ(differing, 0) << "fit mode " << std::hex << mode;
        // The top-left block of the picture's first copy is red on both.
        const int x0 = mode == 0x20000 ? 48 - kW / 2 + 8 : 8;
        EXPECT_EQ(soft.At(x0, 8)[2], 255) << std::hex << mode;
        EXPECT_EQ(gl.At(x0, 8)[2], 255) << std::hex << mode;
    }
}

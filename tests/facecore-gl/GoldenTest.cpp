// The synthetic character drawn whole, against reference frames our own
// scripts made and we looked at (scripts/gl-character-sheets.sh --golden for
// the frame at rest, scripts/frame-sheets.sh --golden for the states of the
// per-frame road): within 2 per channel, and only a few pixels (edges a
// rasteriser may place differently) beyond.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MorphScene.h"
#include "SyntheticScene.h"

using namespace zttest;

namespace {

void ExpectNearGolden(const std::vector<uint8_t>& got, const std::string& name)
{
    int w = 0, h = 0;
    std::vector<uint8_t> want;
    const std::string path = std::string(ZT_GL_GOLDEN_DIR) + "/" + name + ".ppm";
    ASSERT_TRUE(ReadPpm(path, &w, &h, &want)) << path;
    ASSERT_EQ(w, SyntheticScene::kWidth);
    ASSERT_EQ(h, SyntheticScene::kHeight);
    ASSERT_EQ(got.size(), want.size());
    int off = 0, worst = 0;
    for (size_t i = 0; i < got.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(got[i + c]) - int(want[i + c])));
        worst = std::max(worst, d);
        off += d > 2;
    }
    // At most 0.2% of the pixels, and not a frame that is merely close.
    EXPECT_LE(off, w * h / 500) << name << ": pixels off by more than 2; the worst by " << worst;
    // The frame is a character, not an empty clear: many colours.
    std::vector<int> seen(1 << 15, 0);
    int distinct = 0;
    for (size_t i = 0; i < got.size(); i += 3) {
        const int key = (got[i] >> 3) << 10 | (got[i + 1] >> 3) << 5 | (got[i + 2] >> 3);
        distinct += seen[key]++ == 0;
    }
    EXPECT_GT(distinct, 20) << name;
}

}  // namespace

TEST(GoldenGL, SyntheticCharacterAtRest)
{
    OSMesaFrame frame(SyntheticScene::kWidth, SyntheticScene::kHeight);
    ASSERT_TRUE(frame.ok()) << frame.why();
    SyntheticScene scene;
    ASSERT_TRUE(scene.Draw(SceneVariant::kRest));
    ExpectNearGolden(scene.Rgb(), "character");
}

// Neutral, a wide viseme, eyes closed, a head turn and stamps, each prepared
// from its clip, morphed and drawn.
TEST(GoldenGL, SheetStatesThroughTheFrameRoad)
{
    OSMesaFrame frame(SyntheticScene::kWidth, SyntheticScene::kHeight);
    ASSERT_TRUE(frame.ok()) << frame.why();
    SyntheticScene scene;
    for (const SheetState& state : kSheetStates) {
        SCOPED_TRACE(state.name);
        std::string why;
        ASSERT_TRUE(DrawSheetState(scene, state, &why)) << why;
        ExpectNearGolden(scene.Rgb(), state.name);
    }
}

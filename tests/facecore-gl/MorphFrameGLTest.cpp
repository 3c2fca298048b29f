// The fitted synthetic character through the preparation, the parallel
// morph and the render driver on llvmpipe: a wide viseme parts the lips, a
// blink shuts the lids over the iris, the head follows its track.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MorphScene.h"
#include "OSMesaFixture.h"
#include "ZTParallel.h"
#include "anim/JTPCAnimPresets.h"

namespace {

using namespace zttest;

struct Box {
    int left, top, right, bottom;
};

struct Shot {
    std::vector<uint8_t> rgb;
    std::vector<_JTPCPoint3> vertices;
};

class MorphFrameGL : public ::testing::Test {
protected:
    OSMesaFrame frame{SyntheticScene::kWidth, SyntheticScene::kHeight};
    SyntheticScene scene;

    void SetUp() override { ASSERT_TRUE(frame.ok()) << frame.why(); }

    Shot Take(MorphVariant variant)
    {
        MorphClip clip(variant);
        EXPECT_TRUE(scene.Draw(SceneVariant::kRest, clip.Steps()));
        EXPECT_EQ(clip.prepared(), 0);
        EXPECT_EQ(clip.morphed(), 0);
        EXPECT_EQ(scene.Area()->status, 402);
        const _JTPCPoint3* v = scene.Area()->arrays.vertices;
        return {scene.Rgb(), std::vector<_JTPCPoint3>(v, v + kJTPCFaceVertexCount)};
    }

    // The pixel box of face vertices (mesh x -256 to 256 across the
    // picture, y 256 at its top), grown by a margin.
    static Box BoxOf(const std::vector<_JTPCPoint3>& v, std::span<const uint16_t> list, int margin)
    {
        Box b{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
        for (uint16_t i : list) {
            const int x = static_cast<int>((v[i].x / 65536.0 + 256) / 512 * SyntheticScene::kWidth);
            const int y = static_cast<int>((256 - v[i].y / 65536.0) / 512 * SyntheticScene::kHeight);
            b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
        }
        return {std::max(0, b.left - margin), std::max(0, b.top - margin),
                std::min(SyntheticScene::kWidth - 1, b.right + margin),
                std::min(SyntheticScene::kHeight - 1, b.bottom + margin)};
    }

    static int Differing(const Shot& a, const Shot& b, const Box& box)
    {
        int n = 0;
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x) {
                const size_t at = (static_cast<size_t>(y) * SyntheticScene::kWidth + x) * 3;
                int d = 0;
                for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a.rgb[at + c] - b.rgb[at + c]));
                if (d > 24) ++n;
            }
        return n;
    }

    // Pixels of the eye picture's pupil (near black) in the box.
    static int Dark(const Shot& s, const Box& box)
    {
        int n = 0;
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x) {
                const uint8_t* p = &s.rgb[(static_cast<size_t>(y) * SyntheticScene::kWidth + x) * 3];
                if (p[0] < 50 && p[1] < 50 && p[2] < 50) ++n;
            }
        return n;
    }

    static ZTFixed Height(const std::vector<_JTPCPoint3>& v, std::span<const uint16_t> list)
    {
        ZTFixed lo = v[list[0]].y, hi = lo;
        for (uint16_t i : list) lo = std::min(lo, v[i].y), hi = std::max(hi, v[i].y);
        return hi - lo;
    }
};

TEST_F(MorphFrameGL, WideVisemePartsTheLips)
{
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    const Shot rest = Take(MorphVariant::kNeutral);
    const Shot wide = Take(MorphVariant::kViseme);
    // The mouth's interior opens by more than two mesh units ...
    EXPECT_GT(Height(wide.vertices, m.mouthInterior), Height(rest.vertices, m.mouthInterior) + 2 * 65536);
    // ... and it shows in the frame around the mouth, not at the eyes.
    const Box mouth = BoxOf(rest.vertices, m.mouthInterior, 3);
    EXPECT_GT(Differing(rest, wide, mouth), 20);
    EXPECT_EQ(Differing(rest, wide, BoxOf(rest.vertices, m.eyeballA, 1)), 0);
}

TEST_F(MorphFrameGL, BlinkShutsTheLidsOverTheIris)
{
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    const Shot open = Take(MorphVariant::kNeutral);
    const Shot shut = Take(MorphVariant::kBlink);
    for (size_t i = 0; i < m.upperLidA.size(); ++i) {
        EXPECT_NEAR(shut.vertices[m.upperLidA[i]].y, shut.vertices[m.lowerLidA[i]].y, 0x100) << i;
        EXPECT_NEAR(shut.vertices[m.upperLidB[i]].y, shut.vertices[m.lowerLidB[i]].y, 0x100) << i;
    }
    // The pupils show when open and are covered when shut.
    const Box eyeA = BoxOf(open.vertices, m.eyeballA, 1);
    const Box eyeB = BoxOf(open.vertices, m.eyeballB, 1);
    EXPECT_GT(Dark(open, eyeA), 5);
    EXPECT_GT(Dark(open, eyeB), 5);
    EXPECT_LT(Dark(shut, eyeA), Dark(open, eyeA) / 4);
    EXPECT_LT(Dark(shut, eyeB), Dark(open, eyeB) / 4);
}

TEST_F(MorphFrameGL, HeadFollowsItsTrack)
{
    const Shot rest = Take(MorphVariant::kNeutral);
    const Shot turned = Take(MorphVariant::kHeadTurn);
    // Turned about Y the face's sides move in x, its middle barely.
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    const int side = m.eyeballA[0];
    EXPECT_GT(std::abs(turned.vertices[side].x - rest.vertices[side].x), 65536);
    EXPECT_GT(Differing(rest, turned, {0, 0, SyntheticScene::kWidth - 1, SyntheticScene::kHeight - 1}), 200);
}

}  // namespace

namespace {

// The whole-frame driver: the same frame as the morph followed by the render
// driver, its stamp checks before anything is morphed, 401 on the rest-pose
// path.
TEST_F(MorphFrameGL, WholeFrameDriver)
{
    const Shot parts = Take(MorphVariant::kBlink);
    struct Case {
        const char* name;
        int16_t result;
        int16_t status;
        bool restPose;
        bool slotWithoutStamp;
    };
    const Case cases[] = {
        {"frame", 0, 402, false, false},
        {"rest pose", 0, 401, true, false},
        {"slot in use without a stamp", -3, -406, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorphClip clip(MorphVariant::kBlink);
        int16_t result = 1;
        int16_t status = 0;
        std::vector<_JTPCPoint3> before;
        auto steps = [&](_JTPCWorkingArea* a, _JTPCControlPoint* record, const _JTPCImageSetting* setting,
                         const _ZTImage* target) {
            static const _JTPCChannelRecord channels[2] = {{5, 0, 0}, {6, 0, 0}};
            _JTPCExpressionTemplate blink{};
            blink.channelCount = 2;
            for (uint16_t& b : blink.boneValues) b = 127;
            blink.targetWeights[32] = blink.targetWeights[33] = blink.targetWeights[34] = 128;
            blink.channels = channels;
            const _JTPCExpressionTemplateCollection collection{1, &blink};
            CJTPlayerCoreAPI::JTPCInitializeHSEData(a);
            _tmpJTPCStampCollect stamps{};
            if (CJTPlayerCoreAPI::JTPCPrepareFrameMT(a, record, MorphClip::kLength, MorphClip::kTime, clip.data(),
                                                     nullptr, nullptr, &stamps, 0)
                != 0)
                return false;
            if (c.restPose) a->noAnimation = 1;
            if (c.slotWithoutStamp) a->comicSlots[3].effect = 0;
            before.assign(a->arrays.vertices, a->arrays.vertices + kJTPCFaceVertexCount);
            result = CJTPlayerCoreAPI::JTPCMorphFrameMTGL(a, setting, &stamps, &collection, JTPCGetPresetTemplate(1),
                                                          nullptr, nullptr, target, nullptr, nullptr, nullptr);
            status = a->status;
            if (c.slotWithoutStamp) a->comicSlots[3].effect = -1;  // let the scene's own draw go on
            return true;
        };
        ASSERT_TRUE(scene.Draw(SceneVariant::kRest, steps));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(status, c.status);
        const _JTPCPoint3* v = scene.Area()->arrays.vertices;
        const bool unchanged = std::memcmp(before.data(), v, before.size() * sizeof before[0]) == 0;
        if (c.slotWithoutStamp) {
            EXPECT_TRUE(unchanged);
        }
        if (!c.restPose && !c.slotWithoutStamp) {
            EXPECT_TRUE(scene.Rgb() == parts.rgb);
        }
        if (c.restPose) {
            EXPECT_FALSE(unchanged);  // the rest-pose chain still ran
        }
    }
}

}  // namespace

namespace {

// RGB pixels within 24 per channel of a colour, inside a box.
int NearColour(const std::vector<uint8_t>& rgb, const Box& box, int r, int g, int b)
{
    int n = 0;
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * SyntheticScene::kWidth + x) * 3];
            n += std::abs(p[0] - r) <= 24 && std::abs(p[1] - g) <= 24 && std::abs(p[2] - b) <= 24;
        }
    return n;
}

// Stamps the scene put into its slots survive the preparation (comic step
// off), pass the morph and are drawn by the render driver: the yellow star
// at the left, under the face, and the cyan RGB565 bubble at the upper
// right; neither colour is in the face's frame without them.
TEST_F(MorphFrameGL, StampsShowAfterTheMorph)
{
    const SheetState& stamped = kSheetStates[4];
    ASSERT_EQ(stamped.morph, MorphVariant::kStamps);
    std::string why;
    ASSERT_TRUE(DrawSheetState(scene, stamped, &why)) << why;
    EXPECT_EQ(scene.Area()->status, 402);
    const std::vector<uint8_t> with = scene.Rgb();
    ASSERT_TRUE(DrawSheetState(scene, kSheetStates[0], &why)) << why;
    const std::vector<uint8_t> without = scene.Rgb();
    constexpr int W = SyntheticScene::kWidth, H = SyntheticScene::kHeight;
    const Box left{0, 0, W / 2 - 1, H - 1}, upperRight{W / 2, 0, W - 1, H / 2 - 1}, all{0, 0, W - 1, H - 1};
    const int star[3] = {250, 210, 40}, bubble[3] = {0, 252, 248};
    EXPECT_GT(NearColour(with, left, star[0], star[1], star[2]), 40);
    EXPECT_GT(NearColour(with, upperRight, bubble[0], bubble[1], bubble[2]), 40);
    EXPECT_EQ(NearColour(without, all, star[0], star[1], star[2]), 0);
    EXPECT_EQ(NearColour(without, all, bubble[0], bubble[1], bubble[2]), 0);
}

// Four characters prepared and morphed one task each, then drawn one at a
// time on the context's thread, last character first, as the player does:
// the frames equal those of the same characters run one after another, byte
// for byte, and the four differ from each other.
TEST(MorphFrameGLCast, FourCharactersDrawnAfterAParallelMorphEqualASerialRun)
{
    OSMesaFrame frame{SyntheticScene::kWidth, SyntheticScene::kHeight};
    ASSERT_TRUE(frame.ok()) << frame.why();
    const MorphVariant variants[4] = {MorphVariant::kNeutral, MorphVariant::kViseme, MorphVariant::kBlink,
                                      MorphVariant::kHeadTurn};
    auto run = [&](bool parallel) {
        std::unique_ptr<SyntheticScene> scenes[4];
        std::unique_ptr<MorphClip> clips[4];
        for (int i = 0; i < 4; ++i) {
            scenes[i] = std::make_unique<SyntheticScene>();
            EXPECT_TRUE(scenes[i]->Set(SceneVariant::kRest));
            clips[i] = std::make_unique<MorphClip>(variants[i]);
        }
        std::atomic<int> failed{0};
        auto steps = [&](int i) {
            if (!scenes[i]->RunSteps(clips[i]->Steps())) failed.fetch_add(1);
        };
        if (parallel)
            ZT::platform::ParallelFor(4, steps);
        else
            for (int i = 0; i < 4; ++i) steps(i);
        EXPECT_EQ(failed.load(), 0);
        std::vector<std::vector<uint8_t>> frames(4);
        for (int i = 3; i >= 0; --i) {
            EXPECT_EQ(scenes[i]->Render(), 0) << i;
            EXPECT_EQ(scenes[i]->Area()->status, 402) << i;
            frames[i] = scenes[i]->Rgb();
        }
        return frames;
    };
    const auto parallel = run(true);
    const auto serial = run(false);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(parallel[i] == serial[i]) << i;
        for (int j = 0; j < i; ++j) EXPECT_FALSE(parallel[i] == parallel[j]) << i << " " << j;
    }
}

}  // namespace

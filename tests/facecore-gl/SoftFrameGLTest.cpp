// The software frame path against the OpenGL frame of the same state: the
// sheet states drawn by both differ only along edges and by filtering, a
// bound a one-pixel shift of the face layer or a missing layer breaks; the
// software frames are the same bits on every run, and their checksums are
// the committed ones (scripts/frame-sheets.sh --golden rewrites them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "MorphScene.h"
#include "SoftScene.h"

namespace {

using namespace zttest;

constexpr int kW = SyntheticScene::kWidth, kH = SyntheticScene::kHeight;

struct Diff {
    int over24 = 0;  // pixels with a channel more than 24 apart
    int over64 = 0;
    double mean = 0;  // of the largest channel difference
};

Diff Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Diff r;
    long sum = 0;
    for (size_t i = 0; i < a.size(); i += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[i + c] - b[i + c]));
        r.over24 += d > 24;
        r.over64 += d > 64;
        sum += d;
    }
    r.mean = static_cast<double>(sum) / (kW * kH);
    return r;
}

// Edges and filtering: a few hundred pixels of the 48,000 a little apart,
// hardly any far apart.
bool Close(const Diff& d) { return d.over64 <= 60 && d.over24 <= 900 && d.mean <= 1.0; }

std::string Explain(const Diff& d)
{
    std::ostringstream s;
    s << d.over24 << " pixels over 24, " << d.over64 << " over 64, mean " << d.mean;
    return s.str();
}

// The morph states (the stamp state zooms the global camera, which the
// software frame does not follow).
constexpr int kCompared = 4;

class SoftFrameVsGL : public ::testing::Test {
protected:
    OSMesaFrame frame{kW, kH};
    SyntheticScene scene{true};
    void SetUp() override { ASSERT_TRUE(frame.ok()) << frame.why(); }
};

TEST_F(SoftFrameVsGL, SheetStatesDifferOnlyAlongEdges)
{
    for (int i = 0; i < kCompared; ++i) {
        const SheetState& state = kSheetStates[i];
        SCOPED_TRACE(state.name);
        ASSERT_TRUE(DrawSheetState(scene, state));
        const std::vector<uint8_t> gl = scene.Rgb();
        const SoftShot soft = SoftFrame(scene);
        ASSERT_EQ(soft.background, 1);
        ASSERT_EQ(soft.frame, 1);
        EXPECT_EQ(scene.Area()->rasterReady, 1);
        const Diff d = Compare(gl, soft.rgb);
        EXPECT_TRUE(Close(d)) << Explain(d);

        // The face layer one pixel to either side is not close.
        _JTPCPoint3* v = scene.Area()->arrays.vertices;
        const std::vector<_JTPCPoint3> kept(v, v + kJTPCFaceVertexCount);
        for (int side : {-1, 1}) {
            for (int k = 0; k < kJTPCFaceVertexCount; ++k) v[k].x = kept[k].x + side * (512 << 16) / kW;
            const Diff shifted = Compare(gl, SoftFrame(scene).rgb);
            EXPECT_FALSE(Close(shifted)) << side << ": " << Explain(shifted);
            std::copy(kept.begin(), kept.end(), v);
        }
    }
}

TEST_F(SoftFrameVsGL, AMissingLayerIsNotClose)
{
    struct Case {
        const char* name;
        int state;
        QD2Image* _JTPCImageSettingQD::*picture;
    };
    const Case cases[] = {
        {"eyes", 0, &_JTPCImageSettingQD::image0},
        {"teeth", 1, &_JTPCImageSettingQD::image1},
        {"lashes", 2, &_JTPCImageSettingQD::image4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DrawSheetState(scene, kSheetStates[c.state]));
        const std::vector<uint8_t> gl = scene.Rgb();
        SoftSetting setting(scene.Setting());
        setting.qd.*c.picture = nullptr;
        std::vector<uint8_t> bgr(static_cast<size_t>(kW) * kH * 3);
        QD2Image target{};
        QD2ImageInit(&target, kW, kH, 1, bgr.data());
        ASSERT_EQ(JTPCSoftBackground(scene.Area(), setting.qd.secondImage, &target, true), 1);
        ASSERT_EQ(JTPCSoftRender(&setting.qd, scene.Area(), &target), 1);
        std::vector<uint8_t> rgb(bgr.size());
        for (size_t i = 0; i < bgr.size(); i += 3) rgb[i] = bgr[i + 2], rgb[i + 1] = bgr[i + 1], rgb[i + 2] = bgr[i];
        const Diff d = Compare(gl, rgb);
        EXPECT_FALSE(Close(d)) << Explain(d);
    }
}

uint32_t Fnv1a(const std::vector<uint8_t>& bytes)
{
    uint32_t h = 2166136261u;
    for (uint8_t b : bytes) h = (h ^ b) * 16777619u;
    return h;
}

// The committed checksums of the software frames of the sheet states.
std::map<std::string, uint32_t> Committed()
{
    std::map<std::string, uint32_t> sums;
    std::ifstream in(std::string(ZT_GL_GOLDEN_DIR) + "/soft-checksums.txt");
    std::string name;
    std::string hex;
    while (in >> name >> hex) sums[name] = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    return sums;
}

TEST_F(SoftFrameVsGL, SoftwareFramesAreTheSameBitsEveryRun)
{
    const std::map<std::string, uint32_t> committed = Committed();
    for (int i = 0; i < kCompared; ++i) {
        const SheetState& state = kSheetStates[i];
        SCOPED_TRACE(state.name);
        ASSERT_TRUE(DrawSheetState(scene, state));
        const std::vector<uint8_t> first = SoftFrame(scene).rgb;
        // Drawn again from the same area, and from a new scene.
        EXPECT_TRUE(SoftFrame(scene).rgb == first);
        SyntheticScene again(true);
        ASSERT_TRUE(DrawSheetState(again, state));
        EXPECT_TRUE(SoftFrame(again).rgb == first);
        const auto it = committed.find(state.name);
        ASSERT_NE(it, committed.end()) << "no committed checksum";
        char got[16];
        std::snprintf(got, sizeof got, "%08x", Fnv1a(first));
        char want[16];
        std::snprintf(want, sizeof want, "%08x", it->second);
        EXPECT_STREQ(got, want);
    }
}

}  // namespace

namespace {

using namespace zttest;

// The software whole-frame driver draws the scene's stamps: the star,
// moved over the face's upper left and to a layer above it, in its yellow;
// none while life mode suppresses the stamps.
TEST(SoftFrameStamps, StarOverTheFace)
{
    OSMesaFrame frame(SyntheticScene::kWidth, SyntheticScene::kHeight);
    ASSERT_TRUE(frame.ok()) << frame.why();
    for (bool suppressed : {false, true}) {
        SCOPED_TRACE(suppressed ? "suppressed" : "shown");
        SyntheticScene scene(true);
        ASSERT_TRUE(scene.Set(SceneVariant::kStamps));
        _JTPCWorkingArea* a = scene.Area();
        MorphClip clip(MorphVariant::kStamps);
        _tmpJTPCStampCollect unused{};
        ASSERT_TRUE(scene.RunSteps(
            [&](_JTPCWorkingArea* area, _JTPCControlPoint* record, const _JTPCImageSetting*, const _ZTImage*) {
                CJTPlayerCoreAPI::JTPCInitializeHSEData(area);
                area->flags |= JTPC_AREA_NO_COMIC;
                return CJTPlayerCoreAPI::JTPCPrepareFrameMT(area, record, MorphClip::kLength, MorphClip::kTime,
                                                            clip.data(), nullptr, nullptr, &unused, 0)
                       == 0;
            }));
        // Mesh (-200, 200)-(-80, 80): pixels x 26 to 82, y 27 to 84.
        _JTPCComicEffectSlot& star = a->comicSlots[0];
        star.layer = 1;
        const ZTFixed box[4] = {-200 << 16, 200 << 16, -80 << 16, 80 << 16};
        std::memcpy(star.layers[0].boxA, box, sizeof box);
        std::memcpy(star.layers[0].boxB, box, sizeof box);
        a->suppressStamps = suppressed ? 1 : 0;
        SoftSetting setting(scene.Setting());
        _tmpJTPCStampCollectQD stamps{};
        QD2Image stampPictures[8]{};
        for (int k = 0; k < 8; ++k) stamps.image[k] = Describe(scene.Stamps().image[k], &stampPictures[k]);
        const int w = SyntheticScene::kWidth, h = SyntheticScene::kHeight;
        std::vector<uint8_t> bgr(size_t(w) * h * 3);
        QD2Image target{};
        QD2ImageInit(&target, w, h, 1, bgr.data());
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCMorphFrameMTQD(a, &setting.qd, &stamps, nullptr, nullptr, scene.Comics(),
                                                       scene.Comics(), &target, nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(a->status, 402);
        int yellow = 0;
        for (int y = 27; y < 85; ++y)
            for (int x = 26; x < 83; ++x) {
                const uint8_t* p = &bgr[(size_t(y) * w + x) * 3];
                yellow += p[2] > 220 && p[1] > 180 && p[0] < 80;
            }
        if (suppressed) {
            EXPECT_EQ(yellow, 0);
        } else {
            EXPECT_GT(yellow, 300);
        }
    }
}

}  // namespace

namespace {

using namespace zttest;

// The wire variant: the frame, then the face, surround and teeth as lines of
// the rasteriser's wire colour (bytes AA 00 FF on a BGR target).
TEST(SoftFrameWire, LinesOverTheFrame)
{
    OSMesaFrame frame(SyntheticScene::kWidth, SyntheticScene::kHeight);
    ASSERT_TRUE(frame.ok()) << frame.why();
    SyntheticScene scene(true);
    ASSERT_TRUE(DrawSheetState(scene, kSheetStates[0]));
    auto wire = [](const std::vector<uint8_t>& rgb) {
        int n = 0;
        for (size_t i = 0; i < rgb.size(); i += 3) n += rgb[i] == 0xFF && rgb[i + 1] == 0 && rgb[i + 2] == 0xAA;
        return n;
    };
    const SoftShot plain = SoftFrame(scene);
    EXPECT_EQ(wire(plain.rgb), 0);
    scene.Global()->flags |= JTPC_GLOBAL_WIREFRAME;
    const SoftShot lined = SoftFrame(scene);
    scene.Global()->flags &= ~JTPC_GLOBAL_WIREFRAME;
    EXPECT_EQ(lined.frame, 1);
    EXPECT_EQ(scene.Area()->rasterReady, 1);
    EXPECT_GT(wire(lined.rgb), 2000);
    // Under the lines the frame is the plain one.
    int other = 0;
    for (size_t i = 0; i < plain.rgb.size(); i += 3) {
        const bool isWire = lined.rgb[i] == 0xFF && lined.rgb[i + 1] == 0 && lined.rgb[i + 2] == 0xAA;
        if (!isWire) other += std::memcmp(&lined.rgb[i], &plain.rgb[i], 3) != 0;
    }
    EXPECT_EQ(other, 0);
}

}  // namespace

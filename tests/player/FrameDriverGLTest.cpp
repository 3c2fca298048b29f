// The frame driver drawing fitted synthetic characters through OSMesa:
// drawing order, a failed draw, visemes and blinks, stamps, direct renders
// and tiles. Colours are read at interior pixels of flat-coloured layers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FrameStage.h"
#include "JTPlayerFrameTables.h"
#include "anim/JTPCAnimPresets.h"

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

// Drawn straight into the host's context (viewport flag 0), as a window host
// does: the frame takes its size and pixel type from the target image, so
// without one nothing at all is drawn, and the only sign of it is the missing
// AfterUpdate. With a BGRA image (a window host's usual choice) the frame is
// in the context, over a transparent backdrop, the image is never written,
// and the host's own viewport does not cut the frame.
TEST_F(ThreeInARow, DrawnIntoTheHostsContextTheFrameNeedsATargetImageAndLeavesItAlone)
{
    ASSERT_EQ(stage.player.m_pGlobalArea->viewFlag, 0);
    CountingEvents events;
    stage.player.RegistEventInterface(&events);
    stage.player.m_nRenderTime = 1000;
    constexpr Bgra kHostColour{10, 20, 30, 255};
    auto hostClear = [] {
        glViewport(0, 0, 10, 10);
        glClearColor(30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };

    hostClear();
    stage.player.m_pTargetImage = nullptr;
    EXPECT_EQ(stage.player.Render(0), 0u) << "the frame's failure is not the call's";
    EXPECT_EQ(events.before, 1);
    EXPECT_EQ(events.after, 0) << "no AfterUpdate for a frame not drawn";
    for (double x : {-340.0, -250.0, 0.0, 250.0, 340.0})
        EXPECT_EQ(AtScene(x), kHostColour) << "nothing drawn at scene x " << x;

    Picture image(720, 200, ZT_PIXEL_BGRA32);
    image.Fill(1, 2, 3, 4);
    hostClear();
    stage.player.m_pTargetImage = &image.img;
    EXPECT_EQ(stage.player.Render(0), 0u);
    EXPECT_EQ(events.after, 1);
    const Bgra transparentBackground{kBackground.b, kBackground.g, kBackground.r, 0};
    EXPECT_EQ(AtScene(-340), transparentBackground) << "the backdrop, cleared with alpha 0 for a BGRA target";
    EXPECT_EQ(AtScene(340), transparentBackground) << "beyond the host's 10 x 10 viewport";
    EXPECT_EQ(AtScene(-250), kRed);
    EXPECT_EQ(AtScene(0), kBlue);
    EXPECT_EQ(AtScene(250), kBlue);
    int written = 0;
    for (int y = 0; y < image.img.height; ++y)
        for (int x = 0; x < image.img.width; ++x) {
            const uint8_t* p = image.Px(x, y);
            written += p[0] != 1 || p[1] != 2 || p[2] != 3 || p[3] != 4;
        }
    EXPECT_EQ(written, 0) << "the target image is only the frame's reference";
    stage.player.RegistEventInterface(nullptr);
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
    CountingEvents events;
    stage.player.RegistEventInterface(&events);
    Picture image(3000, 1000, ZT_PIXEL_BGR24);
    *result = stage.player.Render(1000, &image.img);
    EXPECT_EQ(events.before, 0) << "a direct render calls only GetCurrentMan";
    EXPECT_EQ(g->viewWidth, viewWidth) << "the host's viewport comes back";
    EXPECT_EQ(g->viewHeight, viewHeight);
    EXPECT_EQ(stage.player.m_bForceRender, 0);
    // Every tile prepares every character once, asking the host which
    // one it edits: the calls count the tiles drawn.
    if (tilesSeen) *tilesSeen = events.manCalls.load() / 3;
    std::vector<uint8_t> out(static_cast<size_t>(3000) * 1000 * 3);
    for (int y = 0; y < 1000; ++y) std::memcpy(&out[static_cast<size_t>(y) * 9000], image.Px(0, y), 9000);
    if (const char* dir = std::getenv("ZT_PLAYER_FRAMES"))
        FrameStage::WritePpm(std::string(dir) + "/tiled-" + std::to_string(viewWidth) + ".ppm", 3000, 1000, out, 3);
    return out;
}

TEST(FrameTiles, AStitchedFrameEqualsOneDrawnWhole)
{
    uint32_t whole = 1, tiled = 1;
    int wholeTiles = 0, tiles = 0;
    const std::vector<uint8_t> reference = TiledFrame(3000, 1000, &whole, &wholeTiles);
    const std::vector<uint8_t> stitched = TiledFrame(1024, 768, &tiled, &tiles);
    ASSERT_EQ(whole, 0u);
    ASSERT_EQ(tiled, 0u);
    EXPECT_EQ(wholeTiles, 1);
    EXPECT_EQ(tiles, 6) << "3 columns (the last 952 wide) by 2 rows (the second 232 high)";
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

namespace {

using namespace playertest;
using Bgra = zttest::OSMesaFrame::Bgra;

// ---- The face of one character -----------------------------------------------

// The viseme that opens the jaw widest.
int16_t WideViseme()
{
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    int best = 1;
    for (int k = 1; k < static_cast<int>(m.visemeTable.size()); ++k)
        if (m.visemeTable[k].boneValues[7] > m.visemeTable[best].boneValues[7]) best = k;
    return static_cast<int16_t>(best);
}

// Pixels within r of (cx, cy) for which `match` holds.
template <class Match>
int Count(const FrameStage& stage, double cx, double cy, int rx, int ry, Match match)
{
    int n = 0;
    for (int y = static_cast<int>(cy) - ry; y <= static_cast<int>(cy) + ry; ++y)
        for (int x = static_cast<int>(cx) - rx; x <= static_cast<int>(cx) + rx; ++x)
            if (match(stage.At(x, y))) ++n;
    return n;
}

class OneFace : public ::testing::Test {
protected:
    OneFace() : stage(1, FrameStage::kFaceWidth, FrameStage::kFaceHeight) {}
    void SetUp() override { ASSERT_TRUE(stage.Start()); }
    void Frame(uint32_t time)
    {
        stage.player.m_nRenderTime = time;
        ASSERT_EQ(stage.player.Render(0), 0u);
    }
    double X(int point) const { return stage.face().points[point][0] / 65536.0; }
    double Y(int point) const { return stage.face().points[point][1] / 65536.0; }
    // Teeth (the stage's 245-grey teeth picture) in the mouth.
    int Teeth() const
    {
        return Count(stage, X(14), Y(14), 16, 10, [](Bgra p) { return p.r >= 225 && p.g >= 225 && p.b >= 220; });
    }
    // Iris (the stage's eye picture) in the eye of points 0 and 8.
    int Iris() const
    {
        return Count(stage, (X(0) + X(8)) / 2, (Y(9) + Y(10)) / 2, 8, 5,
                     [](Bgra p) { return p.b > 150 && p.r < 60 && p.g < 100; });
    }
    void Save(const char* name) const
    {
        if (const char* dir = std::getenv("ZT_PLAYER_FRAMES")) stage.SavePpm(std::string(dir) + "/" + name + ".ppm");
    }

    FrameStage stage;
};

TEST_F(OneFace, TheMouthOpensOnAVisemeAndTheEyesCloseOnABlink)
{
    Frame(1000);
    Save("neutral");
    const int teethAtRest = Teeth(), irisAtRest = Iris();
    EXPECT_GT(irisAtRest, 10) << "the eyes are open at rest";

    stage.Clip(0).viseme = {{0, 0, 0}, {500, WideViseme(), 255}};
    stage.Rebuild(0);
    Frame(1000);
    Save("viseme");
    EXPECT_GT(Teeth(), teethAtRest + 40) << "the jaw opens: the teeth show";

    // Eye closure: channels 33 to 35 at 128 each (the closure sums).
    static const _JTPCChannelRecord channels[2] = {{5, 0, 0}, {6, 0, 0}};
    _JTPCExpressionTemplate blink{};
    blink.channelCount = 2;
    for (uint16_t& b : blink.boneValues) b = 127;
    blink.targetWeights[32] = blink.targetWeights[33] = blink.targetWeights[34] = 128;
    blink.channels = channels;
    _JTPCExpressionTemplateCollection collection{1, &blink};
    stage.Clip(0).viseme.clear();
    stage.Clip(0).expression = {{0, 0, 0, 0}, {500, 0, 255, 0}};
    stage.Rebuild(0);
    stage.Content(0).expressionsA = &collection;
    Frame(1000);
    Save("blink");
    EXPECT_LT(Iris(), irisAtRest / 4) << "the lids cover the irises";
}

TEST_F(OneFace, AStampOfAnotherPixelTypeIsConvertedAndDrawn)
{
    // A magenta BGR stamp over the face, started by a comic track at 0.
    Picture stamp(32, 32, ZT_PIXEL_BGR24);
    stamp.Fill(255, 0, 255);
    zttest::Comics comics(0);
    // Its picture is one sprite cell.
    const uint8_t cells[1] = {0};
    const _JTPCComicFrameList list{1, 0, cells};
    _JTPCComicImage sheet{};
    sheet.rows = sheet.columns = 1;
    sheet.frameLists = &list;
    _JTPCComicEffectTrackDataCollection collection{1, 0, &sheet, comics.Get()->effects};
    const _JTPCComicKey key{0, 0, 0};
    stage.Clip(0).comic = {_JTPCComicTrack{1, 0, &key, 1, 0}};
    stage.Rebuild(0);
    _tmpJTPClipContent& content = stage.Content(0);
    content.comicEffectsA = &collection;
    content.stampImagesA = &stamp.img;
    Frame(1000);
    Save("stamp");
    auto magenta = [](Bgra p) { return p.r == 255 && p.g == 0 && p.b == 255; };
    EXPECT_GT(Count(stage, 120, 100, 119, 99, magenta), 100);
    for (void* image : stage.player.m_Characters[0]->m_Stamps.image)
        EXPECT_EQ(image, nullptr) << "released after drawing";

    // The same conversion for the host's query; an index beyond the
    // pictures the collection names, or a clip without content, gives none.
    CJTPlayerDataMember* m = stage.player.m_Characters[0];
    _ZTImage out{};
    ASSERT_EQ(stage.player.GetStampFromClip(m, 0, 0, &out, 0), &out);
    EXPECT_EQ(out.type, ZT_PIXEL_BGRA32);
    ASSERT_EQ(out.width, 32);
    const uint8_t* p = static_cast<const uint8_t*>(out.data);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 255);
    ASSERT_EQ(stage.player.GetStampFromClip(m, 0, 1, &out, 0), &out);
    EXPECT_EQ(out.width, 1) << "picture 1 is not named by the collection: the empty stamp";
    EXPECT_EQ(static_cast<const uint8_t*>(out.data)[3], 0);
    EXPECT_EQ(stage.player.GetStampFromClip(m, 0, 0, &out, 1), nullptr) << "no set B";
    EXPECT_EQ(stage.player.GetStampFromClip(m, 5, 0, &out, 0), nullptr) << "clip 5 has no content";
    EXPECT_EQ(stage.player.GetStampFromClip(m, -1, 0, &out, 0), nullptr);
    ZTImageDestroy(&out);
}

TEST_F(OneFace, AClipIdBeyondTheContentsIsAClipWithoutContent)
{
    CJTPlayerDataMember* m = stage.player.m_Characters[0];
    // The host made room for no content: the clip is current, but has none.
    m->m_ClipContents.clear();
    Frame(1000);
    EXPECT_EQ(m->m_nCurrentClip, 0);
    EXPECT_EQ(m->m_pCurAnimation, nullptr);
    EXPECT_EQ(m->m_nClipLength, 10000u);
}

double g_FakeMs = 0;
double FakeClock() { return g_FakeMs; }

TEST_F(OneFace, ADirectRenderOfOneTimeIsTheSameEveryTime)
{
    // An idle animation that turns the head over its 2 s, and no clip: the
    // direct render mixes it in at the idle time of the render's own time.
    zttest::Animation idle;
    idle.head = {{0, 0, 0, 0, 0}, {1000, 140, 60, 0, 0}, {2000, 0, 0, 0, 0}};
    CJTPlayerDataMember* m = stage.player.m_Characters[0];
    m->m_ClipIndex.clear();
    m->m_pLifeAnimation = idle.Build();
    m->m_nLifePeriod = 2000;
    _JTPCGlobalArea* g = stage.player.m_pGlobalArea;
    g->viewFlag = 1;
    ZT::internal::JTPOSetClockForTest(FakeClock);
    Picture first(240, 200, ZT_PIXEL_BGR24), later(240, 200, ZT_PIXEL_BGR24), other(240, 200, ZT_PIXEL_BGR24);
    g_FakeMs = 50000;
    ASSERT_EQ(stage.player.Render(1000, &first.img), 0u);
    g_FakeMs = 50700;  // a pause of 0.7 s on the wall clock
    ASSERT_EQ(stage.player.Render(1000, &later.img), 0u);
    g_FakeMs = 51300;
    ASSERT_EQ(stage.player.Render(3500, &other.img), 0u);
    ZT::internal::JTPOSetClockForTest(nullptr);
    int changedRows = 0;
    for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(std::memcmp(first.Px(0, y), later.Px(0, y), 240 * 3), 0) << "row " << y;
        if (std::memcmp(first.Px(0, y), other.Px(0, y), 240 * 3) != 0) ++changedRows;
    }
    EXPECT_GT(changedRows, 20) << "another idle time turns the head: the idle motion is in the picture";
}

// ---- Templates ------------------------------------------------------------------

class FourFaces : public ::testing::Test {
protected:
    FourFaces() : stage(4, 240, 200) {}
    void SetUp() override
    {
        ASSERT_TRUE(stage.Start());
        stage.player.RegistEventInterface(&events);
    }
    std::vector<_JTPCPoint3> Mesh(int i) const
    {
        const _JTPCPoint3* v = stage.player.m_Characters[static_cast<size_t>(i)]->m_pWorkingArea->arrays.vertices;
        return std::vector<_JTPCPoint3>(v, v + kJTPCFaceVertexCount);
    }
    static bool Same(const std::vector<_JTPCPoint3>& a, const std::vector<_JTPCPoint3>& b)
    {
        return std::memcmp(a.data(), b.data(), a.size() * sizeof(_JTPCPoint3)) == 0;
    }
    // A preview frame of mode 1 (the jaw-open preset) for the character the
    // host says it is editing.
    void PreviewFrame(int man)
    {
        events.man = man;
        stage.player.m_nPreviewMode = 1;
        stage.player.m_bPreviewPending = 1;
        const int calls = events.manCalls.load();
        ASSERT_EQ(stage.player.Render(0), 0u);
        EXPECT_EQ(events.manCalls.load() - calls, 4) << "once per character and frame";
    }

    FrameStage stage;
    CountingEvents events;
};

TEST_F(FourFaces, OnlyTheCharacterBeingEditedTakesThePreviewPreset)
{
    const _JTPCExpressionTemplateEx preset = *JTPCGetPresetTemplate(0);
    events.man = 0;
    stage.player.m_nRenderTime = 1000;
    ASSERT_EQ(stage.player.Render(0), 0u);
    const std::vector<_JTPCPoint3> rest = Mesh(0);
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(Same(Mesh(i), rest)) << i;

    for (int man : {0, 2}) {
        PreviewFrame(man);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Same(Mesh(i), rest), i != man) << "editing " << man << ", character " << i;
    }
    for (int man : {-1, 4, 70}) {
        PreviewFrame(man);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(Same(Mesh(i), rest)) << "editing " << man << ": neutral for " << i;
    }
    EXPECT_EQ(std::memcmp(&preset, JTPCGetPresetTemplate(0), sizeof preset), 0) << "the preset itself is never written";
}

TEST_F(FourFaces, EachCharacterKeepsItsOwnMouthPair)
{
    const _JTPCExpressionTemplateEx neutral = *JTPCGetPresetTemplate(1);
    stage.player.m_Characters[0]->m_nInitMouthA = 40;
    stage.player.m_Characters[0]->m_nInitMouthB = -30;
    stage.player.m_Characters[1]->m_nInitMouthA = -25;
    stage.player.m_Characters[1]->m_nInitMouthB = 60;
    stage.player.m_nRenderTime = 1000;
    ASSERT_EQ(stage.player.Render(0), 0u);
    const auto* a = reinterpret_cast<const uint16_t*>(&stage.player.m_Characters[0]->m_NeutralTemplate.expression);
    const auto* b = reinterpret_cast<const uint16_t*>(&stage.player.m_Characters[1]->m_NeutralTemplate.expression);
    for (int k = 0; k < 50; ++k) EXPECT_EQ(a[k] != b[k], k == 17 || k == 18 || k == 21 || k == 22) << "word " << k;
    EXPECT_EQ(a[18], 40);
    EXPECT_EQ(a[21], 30);
    EXPECT_EQ(b[22], 25);
    EXPECT_EQ(b[17], 60);
    EXPECT_FALSE(Same(Mesh(0), Mesh(1))) << "the mouth pairs reach the morph";
    EXPECT_TRUE(Same(Mesh(2), Mesh(3)));
    EXPECT_EQ(std::memcmp(&neutral, JTPCGetPresetTemplate(1), sizeof neutral), 0) << "the neutral preset is untouched";
}

}  // namespace

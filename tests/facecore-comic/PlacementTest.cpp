// Face measures, frame, anchors and alignment of comic-effect layer boxes.
#include <gtest/gtest.h>

#include "ComicFixture.h"
#include "anim/JTPCComicPlacement.h"
#include "ZTTestFix.h"

namespace {

struct Box {
    ZTFixed left, top, right, bottom;
    uint16_t vertex;
};

// The box of a key, or nullopt when it fails (the outputs are then checked
// to be untouched).
std::optional<Box> BoxOf(const ComicFace& face, const _JTPCComicLayerKey& key)
{
    constexpr ZTFixed kSentinel = 0x5A5A5A5A;
    Box b{kSentinel, kSentinel, kSentinel, kSentinel, 0x5A5A};
    if (JTPCEffectKeyBox(face.Get(), &key, &b.left, &b.top, &b.right, &b.bottom, &b.vertex) == 0) {
        EXPECT_TRUE(b.left == kSentinel && b.top == kSentinel && b.right == kSentinel && b.bottom == kSentinel
                    && b.vertex == 0x5A5A)
            << "a failing box wrote its outputs";
        return std::nullopt;
    }
    return b;
}

// value/256 of a measure, or nullopt when it fails.
std::optional<ZTFixed> MeasureOf(const ComicFace& face, int measure, int horizontal, int value,
                                 ZTFixed ratio = ZTFIX_ONE)
{
    ZTFixed out = 0x5A5A5A5A;
    if (JTPCEffectMeasure(face.Get(), measure, horizontal, value, ratio, &out) == 0) {
        EXPECT_EQ(out, 0x5A5A5A5A);
        return std::nullopt;
    }
    return out;
}

// Each measure used in its own direction at 256/256 gives the length itself.
// The clip rectangle (64, 32, 256, 384) of a 512 x 512 picture makes the
// frame 256 x 384 units with a y offset of ((384 - 32) / 2) x 512 / 512 =
// 176, and its whole-number aspect 4 / 3 = 1.
TEST(ComicPlacement, MeasuresWithAndWithoutClipRect)
{
    struct Case {
        int measure;
        int horizontal;
        int noRect;
        int withRect;
    };
    const Case cases[] = {
        {0, 1, 40, 40},    {1, 0, 180, 180}, {2, 1, 100, 100}, {3, 0, 24, 24},   {4, 1, 80, 80},
        {5, 0, 36, 36},    {6, 1, 60, 60},   {7, 0, 28, 28},   {8, 1, 72, 72},   {9, 0, 52, 52},
        {10, 1, 512, 256}, {11, 0, 512, 384}, {12, 1, 220, 220}, {13, 0, 276, 196},
        // Ratio 1.0 against a frame ratio of 1.0: the frame height.
        {14, 0, 512, 384},
    };
    ComicFace plain;
    ComicFace clipped;
    clipped.SetClipRect(64, 32, 256, 384, 4, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measure);
        EXPECT_EQ(MeasureOf(plain, c.measure, c.horizontal, 256), M(c.noRect));
        EXPECT_EQ(MeasureOf(clipped, c.measure, c.horizontal, 256), M(c.withRect));
    }
}

// value/256 of the measure: 128 halves it; -300/256 of 24 is -28.125.
TEST(ComicPlacement, MeasureTakesValueIn256ths)
{
    ComicFace face;
    EXPECT_EQ(MeasureOf(face, 0, 1, 128), M(20));
    EXPECT_EQ(MeasureOf(face, 3, 0, -300), -FixTrunc(28.125));
    EXPECT_EQ(MeasureOf(face, 10, 1, 1023), FixTrunc(1023.0 * 2));
}

// On a 512 x 256 picture a mesh unit across is half a pixel's height less
// than one down: a horizontal length used vertically doubles, a vertical one
// used horizontally halves; in its own direction a measure stays.
TEST(ComicPlacement, CrossUseScalesByFaceAspect)
{
    struct Case {
        int measure;
        int horizontal;
        double expected;
    };
    const Case cases[] = {
        {0, 1, 40},   {0, 0, 80},     {1, 0, 180},  {1, 1, 90},   {10, 1, 512}, {10, 0, 1024},
        {11, 0, 512}, {11, 1, 256},   {12, 0, 440}, {13, 1, 138},
    };
    ComicFace wide(512, 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "measure " << c.measure << " horizontal " << c.horizontal);
        EXPECT_EQ(MeasureOf(wide, c.measure, c.horizontal, 256), FixTrunc(c.expected));
    }
    // The rectangle's pixels become units by the picture's own sizes:
    // 256 x 512 / 512 = 256 across, 384 x 512 / 256 = 768 down, y offset
    // ((384 - 32) / 2) x 512 / 256 = 352.
    wide.SetClipRect(64, 32, 256, 384, 4, 3);
    EXPECT_EQ(MeasureOf(wide, 10, 1, 256), M(256));
    EXPECT_EQ(MeasureOf(wide, 11, 0, 256), M(768));
    EXPECT_EQ(MeasureOf(wide, 13, 0, 256), M(20 + 352));
    // The half is taken before the scaling: (384 - 33) / 2 = 175, then
    // 175 x 512 / 256 = 350 (not 351 x 256 / 256).
    wide.SetClipRect(64, 33, 256, 384, 4, 3);
    EXPECT_EQ(MeasureOf(wide, 13, 0, 256), M(20 + 350));
}

// Measure 14 takes the frame height when the box is at least as tall for its
// width as the frame (ratios rounded half up to 1/64), else the frame width.
TEST(ComicPlacement, Measure14ChoosesByRoundedRatio)
{
    struct Case {
        const char* name;
        int faceWidth;
        bool clip;
        int horizontal;
        ZTFixed ratio;
        ZTFixed expected;
    };
    // 504 / 512 = 63/64 exactly: the frame ratio of a 504-wide picture.
    // The frame height used across such a picture: 512 x floor(512/504 x 2^16) / 2^16.
    const ZTFixed heightAcross504 = static_cast<ZTFixed>(512 * 66576);
    const Case cases[] = {
        // Clip rectangle 256 x 384 with aspect 4/3 -> 1: height 384, width 256.
        {"equal ratio", 512, true, 0, ZTFIX_ONE, M(384)},
        {"wider box", 512, true, 0, ZTFIX_ONE / 2, M(256)},
        {"taller box", 512, true, 1, 2 * ZTFIX_ONE, M(384)},
        // 255/256 = 63.75/64 rounds up to 1.0, which truncation would not.
        {"255/256 rounds up", 512, true, 0, 65280, M(384)},
        {"249/256 stays below", 512, true, 0, 63744, M(256)},
        // 250/256 = 62.5/64 rounds half up to 63/64, the frame's ratio.
        {"half rounds up", 504, false, 1, 64000, heightAcross504},
        {"below half", 504, false, 1, 63744, M(512)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComicFace face(c.faceWidth, 512);
        if (c.clip) face.SetClipRect(64, 32, 256, 384, 4, 3);
        EXPECT_EQ(MeasureOf(face, 14, c.horizontal, 256, c.ratio), c.expected);
    }
}

// The clip rectangle's aspect is its words 4 and 5 divided as integers, so
// 7/2 is 3; a denominator of 0 or below leaves the picture's own aspect
// (1.0 here), with no division.
TEST(ComicPlacement, ClipRectAspectAndZeroDenominator)
{
    struct Case {
        int num, den;
        ZTFixed ratio;
        int expected;
    };
    const Case cases[] = {
        {7, 2, 3 * ZTFIX_ONE, 384}, {7, 2, 3 * ZTFIX_ONE - 600, 256}, {4, 0, ZTFIX_ONE, 384},
        {4, 0, ZTFIX_ONE - 600, 256}, {4, -1, ZTFIX_ONE, 384},         {0, 0, ZTFIX_ONE / 2, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.den << " ratio " << c.ratio);
        ComicFace face;
        face.SetClipRect(64, 32, 256, 384, c.num, c.den);
        EXPECT_EQ(MeasureOf(face, 14, 0, 256, c.ratio), M(c.expected));
    }
    // Through a key's box: 64 x 64 on measure 14, denominator 0.
    ComicFace face;
    face.SetClipRect(64, 32, 256, 384, 4, 0);
    const std::optional<Box> b = BoxOf(face, LayerKey(0, 5, 0, 14, 64, 14, 64));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->right - b->left, M(96));  // 64/256 of the frame height 384
}

// Value 0 answers 0 before anything is checked; a measure above 14 fails
// otherwise; an unfitted area (face size 0) fails instead of dividing.
TEST(ComicPlacement, MeasureChecks)
{
    ComicFace face;
    EXPECT_EQ(MeasureOf(face, 15, 1, 0), 0);
    EXPECT_EQ(MeasureOf(face, 15, 1, 1), std::nullopt);
    EXPECT_EQ(MeasureOf(face, 255, 0, 1), std::nullopt);
    EXPECT_EQ(MeasureOf(face, -1, 0, 1), std::nullopt);
    ZTFixed out = 0;
    EXPECT_EQ(JTPCEffectMeasure(nullptr, 0, 1, 1, ZTFIX_ONE, &out), 0);
    EXPECT_EQ(JTPCEffectMeasure(face.Get(), 0, 1, 1, ZTFIX_ONE, nullptr), 0);

    face->faceWidth = 0;
    EXPECT_EQ(MeasureOf(face, 0, 1, 0), 0);
    EXPECT_EQ(MeasureOf(face, 0, 1, 256), std::nullopt);
    EXPECT_EQ(BoxOf(face, BoxKey(0)), std::nullopt);
    face->faceWidth = 512;
    face->faceHeight = 0;
    face.SetClipRect(64, 32, 256, 384, 4, 3);
    EXPECT_EQ(MeasureOf(face, 11, 0, 256), std::nullopt);
    EXPECT_EQ(BoxOf(face, BoxKey(0)), std::nullopt);

    face->faceHeight = 512;
    face->globalArea = nullptr;
    EXPECT_EQ(MeasureOf(face, 0, 1, 256), std::nullopt);
    EXPECT_EQ(BoxOf(face, BoxKey(0)), std::nullopt);
}

// Alignment 0-8 puts the top-left, top centre, top right, middle left,
// middle right, bottom left, bottom centre, bottom right or centre of a
// 64 x 32 box on vertex 5 at (-64, 96); 9 behaves as 0.
TEST(ComicPlacement, Alignments)
{
    struct Case {
        int align;
        int left, top;
    };
    const Case cases[] = {
        {0, -64, 96},  {1, -96, 96},  {2, -128, 96}, {3, -64, 112}, {4, -128, 112},
        {5, -64, 128}, {6, -96, 128}, {7, -128, 128}, {8, -96, 112}, {9, -64, 96},
    };
    ComicFace face;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        _JTPCComicLayerKey key = BoxKey(0);
        key.align = static_cast<uint8_t>(c.align);
        const std::optional<Box> b = BoxOf(face, key);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->left, M(c.left));
        EXPECT_EQ(b->top, M(c.top));
        EXPECT_EQ(b->right, M(c.left + 64));
        EXPECT_EQ(b->bottom, M(c.top - 32));
        EXPECT_EQ(b->vertex, 5);
    }
}

// The three families name the same points; the follow flags tell them apart.
TEST(ComicPlacement, AnchorFamiliesAndFollowFlags)
{
    struct Case {
        int anchor;
        int x, y;
        uint16_t vertex;
        uint8_t head, roll;
    };
    const Case cases[] = {
        {5, -64, 96, 5, 1, 1},      {105, -64, 96, 5, 0, 1},   {185, -64, 96, 5, 0, 0},
        {59, 20, 20, 133, 1, 1},    {159, 20, 20, 133, 0, 1},  {239, 20, 20, 133, 0, 0},
        {52, 256, 256, 52, 0, 1},   {152, 256, 256, 52, 0, 1}, {232, 256, 256, 52, 0, 0},
        {50, -256, 256, 52, 0, 1},  {60, -256, 256, 52, 1, 1}, {99, -256, 256, 52, 1, 1},
        {150, -256, 256, 52, 0, 1}, {179, -256, 256, 52, 0, 1}, {230, -256, 256, 52, 0, 0},
        {240, -256, 256, 52, 0, 1}, {255, -256, 256, 52, 0, 1},
    };
    ComicFace face;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        const std::optional<Box> b = BoxOf(face, LayerKey(0, static_cast<uint8_t>(c.anchor), 0, 10, 32, 11, 16));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->left, M(c.x));
        EXPECT_EQ(b->top, M(c.y));
        EXPECT_EQ(b->vertex, c.vertex);
        const JTPCAnchorFollow f = JTPCEffectAnchorFollow(c.anchor);
        EXPECT_EQ(f.head, c.head);
        EXPECT_EQ(f.roll, c.roll);
    }
}

// Anchors 0-49 of every family name the face vertices of the anchor table:
// 0-30 the vertices 0-30, 31 vertex 52, 32-39 vertices 31-38, 40 and 41
// vertices 53 and 54, 42-49 vertices 39-46.
TEST(ComicPlacement, AnchorTable)
{
    ComicFace face;
    for (int n = 0; n < kJTPCFaceVertexCount; ++n) face->arrays.vertices[n] = {M(n - 200), M(100 - n), 0};
    for (int a = 0; a < 50; ++a) {
        const int vertex = a <= 30 ? a : a == 31 ? 52 : a <= 39 ? a - 1 : a == 40 ? 53 : a == 41 ? 54 : a - 3;
        for (int family : {0, 100, 180}) {
            SCOPED_TRACE(family + a);
            const std::optional<Box> b =
                BoxOf(face, LayerKey(0, static_cast<uint8_t>(family + a), 0, 10, 32, 11, 16));
            ASSERT_TRUE(b);
            EXPECT_EQ(b->vertex, vertex);
            EXPECT_EQ(b->left, M(vertex - 200));
            EXPECT_EQ(b->top, M(100 - vertex));
        }
    }
}

// Frame points 51-58 (and the top-left corner of 50) lie on the face picture
// or on the clip rectangle (64, 32, 256, 384): left -192, centre -64,
// right 64, top 224, middle 32, bottom -160 in mesh units.
TEST(ComicPlacement, FramePoints)
{
    struct Case {
        int anchor;
        int x, y, clipX, clipY;
    };
    const Case cases[] = {
        {50, -256, 256, -192, 224}, {51, 0, 256, -64, 224},     {52, 256, 256, 64, 224},
        {53, -256, 0, -192, 32},    {54, 256, 0, 64, 32},       {55, -256, -256, -192, -160},
        {56, 0, -256, -64, -160},   {57, 256, -256, 64, -160}, {58, 0, 0, -64, 32},
    };
    ComicFace plain;
    ComicFace clipped;
    clipped.SetClipRect(64, 32, 256, 384, 4, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        const _JTPCComicLayerKey key = LayerKey(0, static_cast<uint8_t>(c.anchor), 0, 10, 32, 11, 16);
        const std::optional<Box> p = BoxOf(plain, key);
        const std::optional<Box> q = BoxOf(clipped, key);
        ASSERT_TRUE(p && q);
        EXPECT_EQ(p->left, M(c.x));
        EXPECT_EQ(p->top, M(c.y));
        EXPECT_EQ(q->left, M(c.clipX));
        EXPECT_EQ(q->top, M(c.clipY));
        EXPECT_EQ(p->vertex, kJTPCComicFrameVertex);
        EXPECT_EQ(q->vertex, kJTPCComicFrameVertex);
    }
}

// left = x + dx, top = y - dy: a positive yOffset moves the box down in mesh
// space (y up). xOffset 128 of measure 0 (40) is 20, yOffset 128 of measure
// 3 (24) is 12.
TEST(ComicPlacement, OffsetsAndYOffsetSign)
{
    ComicFace face;
    _JTPCComicLayerKey key = BoxKey(0);
    key.xMeasure = 0;
    key.yMeasure = 3;
    key.xOffset = 128;
    key.yOffset = 128;
    std::optional<Box> b = BoxOf(face, key);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->left, M(-64 + 20));
    EXPECT_EQ(b->top, M(96 - 12));
    EXPECT_EQ(b->right, M(-64 + 20 + 64));
    EXPECT_EQ(b->bottom, M(96 - 12 - 32));
    key.xOffset = -256;
    key.yOffset = -256;
    b = BoxOf(face, key);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->left, M(-64 - 40));
    EXPECT_EQ(b->top, M(96 + 24));
}

// Width 256 on measure 10 spans the whole picture: meshWidth.
TEST(ComicPlacement, FullWidthBox)
{
    ComicFace face;
    face->meshWidth = M(500);  // the box follows the area's own value
    const std::optional<Box> b = BoxOf(face, LayerKey(0, 50, 0, 10, 256, 11, 16));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->right - b->left, M(500));
    EXPECT_EQ(b->left, M(-256));
}

// Sizes up to 1,023 and offsets within +-1,023 pass; one more fails, and so
// does a size on a measure above 14, unless the size is 0.
TEST(ComicPlacement, KeyLimits)
{
    struct Case {
        const char* name;
        uint16_t width, height;
        int16_t xOffset, yOffset;
        uint8_t widthMeasure;
        bool passes;
    };
    const Case cases[] = {
        {"sizes 1023", 1023, 1023, 0, 0, 10, true},     {"width 1024", 1024, 16, 0, 0, 10, false},
        {"height 1024", 32, 1024, 0, 0, 10, false},     {"offsets 1023", 32, 16, 1023, -1023, 10, true},
        {"xOffset -1024", 32, 16, -1024, 0, 10, false}, {"yOffset 1024", 32, 16, 0, 1024, 10, false},
        {"xOffset 1024", 32, 16, 1024, 0, 10, false},   {"yOffset -1024", 32, 16, 0, -1024, 10, false},
        {"measure 15, width 0", 0, 16, 0, 0, 15, true}, {"measure 15, width 1", 1, 16, 0, 0, 15, false},
    };
    ComicFace face;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _JTPCComicLayerKey key = LayerKey(0, 5, 0, c.widthMeasure, c.width, 11, c.height);
        key.xOffset = c.xOffset;
        key.yOffset = c.yOffset;
        EXPECT_EQ(BoxOf(face, key).has_value(), c.passes);
    }
    ZTFixed l, t, r, b;
    uint16_t v;
    const _JTPCComicLayerKey key = BoxKey(0);
    EXPECT_EQ(JTPCEffectKeyBox(nullptr, &key, &l, &t, &r, &b, &v), 0);
    EXPECT_EQ(JTPCEffectKeyBox(face.Get(), nullptr, &l, &t, &r, &b, &v), 0);
    EXPECT_EQ(JTPCEffectKeyBox(face.Get(), &key, &l, &t, &r, &b, nullptr), 0);
}

// A box sized by face measures across a non-square picture: the height on
// measure 0 (40 across) doubles on a 512 x 256 picture.
TEST(ComicPlacement, KeyBoxCrossScales)
{
    ComicFace wide(512, 256);
    const std::optional<Box> b = BoxOf(wide, LayerKey(0, 5, 0, 1, 256, 0, 256));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->right - b->left, M(90));   // 180 down, halved across
    EXPECT_EQ(b->top - b->bottom, M(80));   // 40 across, doubled down
}

}  // namespace

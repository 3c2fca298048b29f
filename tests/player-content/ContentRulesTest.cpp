// The player's content rules checked on their own: the slot maps, the size
// a texture copy is uploaded at, the control-point parts kept across a
// refit, the rescaling of control points, the tile grid of a read-back and
// the preview zoom. Expected values are worked by hand from the rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <array>
#include <utility>
#include <vector>

#include "JTPlayerContent.h"
#include "ZTFixed.h"
#include "model/JTPCControlPoint.h"

using namespace ZT::internal;

namespace {

// A record whose every byte differs from its neighbours', so any byte copied
// or left out shows.
void Pattern(_JTPCControlPoint* cp, uint8_t seed)
{
    auto* b = reinterpret_cast<uint8_t*>(cp);
    // Since 13 is odd the values repeat only after 256 bytes, so a copy shifted by less than that
    // shows as well. The type is overwritten too, so a test that needs one sets it after this
    // call.
    for (size_t i = 0; i < sizeof *cp; ++i) b[i] = uint8_t(seed + i * 13);
}

}  // namespace

TEST(PlayerContentSlots, ModelArgumentsAndImageTypesShareOneCrossedMap)
{
    // slot of m1..m7 and of SetFaceImg types 0..6
    const int want[7] = {2, 3, 4, 6, 5, 7, 8};
    // The crossing is at the fourth and fifth entries, which lead to slots 6 and 5; the others
    // rise in order.
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(kJTPModelSlotOf[k], want[k]) << "m" << k + 1;
        EXPECT_EQ(JTPModelSlotOfType(k), want[k]) << "type " << k;
    }
    // A type outside 0 to 6 has no slot and gives -1, so callers have to check before using the
    // result as an index.
    for (int type : {-1, 7, 100}) EXPECT_EQ(JTPModelSlotOfType(type), -1) << type;
}

TEST(PlayerContentSlots, SlotIndexesNameTheSettingsFieldsInOrder)
{
    _JTPCImageSetting s{};
    _ZTImage pictures[9]{};
    // JTPImageSlot gives back a reference to the pointer field, so assigning through it fills the
    // setting. Nine distinct addresses show which index reaches which field.
    for (int i = 0; i < 9; ++i) JTPImageSlot(s, i) = &pictures[i];
    EXPECT_EQ(s.mainImage, &pictures[0]);
    EXPECT_EQ(s.secondImage, &pictures[1]);
    EXPECT_EQ(s.image0, &pictures[2]);
    EXPECT_EQ(s.image1, &pictures[3]);
    EXPECT_EQ(s.mouthImage, &pictures[4]);
    EXPECT_EQ(s.image3, &pictures[5]);
    EXPECT_EQ(s.image4, &pictures[6]);
    EXPECT_EQ(s.image5, &pictures[7]);
    EXPECT_EQ(s.image6, &pictures[8]);
}

TEST(PlayerContentTextures, CopySizeTable)
{
    // Each side grows to the next power of two and is then capped at textureSize: 300 becomes 512,
    // and 4000 becomes 4096. The cap belongs to the resize: 8192 x 8192 is already two powers of
    // two, so it passes unchanged even with a limit of 4096.
    const struct {
        int w, h;
        bool anySize;
        int textureSize;
        int wantW, wantH;
        bool wantResize;
    } cases[] = {
        {300, 200, false, 4096, 512, 256, true},
        {256, 256, false, 4096, 256, 256, false},
        {300, 8192, false, 4096, 512, 4096, true},  // the power-of-two side is capped too
        {8192, 8192, false, 4096, 8192, 8192, false},
        {513, 1, false, 4096, 1024, 1, true},
        {512, 300, false, 256, 256, 256, true},
        {300, 200, true, 4096, 300, 200, false},  // any size allowed: nothing changes
        {300, 8192, true, 4096, 300, 8192, false},
        {0, 10, false, 4096, 0, 16, true},  // 0 counts as a power of two
        {0, 0, false, 4096, 0, 0, false},
        {4000, 3000, false, 4096, 4096, 4096, true},
        {3, 5, false, 1, 1, 1, true},
    };
    for (const auto& c : cases) {
        const JTPTextureSize got = JTPTextureCopySize(c.w, c.h, c.anySize, c.textureSize);
        EXPECT_EQ(got.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(got.height, c.wantH) << c.w << "x" << c.h;
        EXPECT_EQ(got.resize, c.wantResize) << c.w << "x" << c.h;
    }
}

TEST(PlayerContentTextures, CopyIsResizedAndTheSourceKept)
{
    _ZTImage src{};
    ASSERT_EQ(ZTImageCreate(&src, 300, 200, ZT_PIXEL_BGR24, ZTColor{1.0f, 0.5f, 0.0f, 1.0f}).Code(), 0);
    // A snapshot over stride * 200 bytes, so padding at the row ends is compared as well.
    std::vector<uint8_t> before(static_cast<uint8_t*>(src.data), static_cast<uint8_t*>(src.data) + src.stride * 200);
    _ZTImage copy{};
    ASSERT_EQ(JTPMakeTextureCopy(&src, false, 4096, &copy).Code(), 0);
    EXPECT_EQ(copy.width, 512);
    EXPECT_EQ(copy.height, 256);
    EXPECT_EQ(copy.type, ZT_PIXEL_BGR24);
    EXPECT_EQ(src.width, 300);
    EXPECT_EQ(std::memcmp(before.data(), src.data, before.size()), 0);
    // A flat colour stays that colour through the resize (B, G, R).
    const uint8_t* p = static_cast<const uint8_t*>(copy.data) + 100 * copy.stride + 200 * 3;
    EXPECT_EQ(p[0], 0);
    // 0.5 x 255 = 127.5 is stored as 127, cut and not rounded up, and the resize must not move it.
    EXPECT_EQ(p[1], 127);
    EXPECT_EQ(p[2], 255);
    ZTImageDestroy(&copy);
    ZTImageDestroy(&src);
}

TEST(PlayerContentTextures, PicturesWithoutPixelsGiveNoCopy)
{
    _ZTImage none{};
    _ZTImage copy{};
    EXPECT_NE(JTPMakeTextureCopy(nullptr, false, 4096, &copy).Code(), 0);
    EXPECT_NE(JTPMakeTextureCopy(&none, false, 4096, &copy).Code(), 0);
    // A pixel pointer is not enough: with a width of 0 the picture still counts as having nothing
    // to upload.
    none.width = 0;
    none.height = 10;
    uint8_t px[4] = {};
    none.data = px;
    EXPECT_NE(JTPMakeTextureCopy(&none, false, 4096, &copy).Code(), 0);
    EXPECT_FALSE(JTPHasUploadablePixels(&none));
    // The failed calls left the output as it was, so there is nothing to destroy.
    EXPECT_EQ(copy.data, nullptr);
}

TEST(PlayerContentCtrlPoints, StoreAndRestoreCopyTheTypesPart)
{
    // The part starts at byte 60 and its length depends on the type: type 1 covers bytes 60 to
    // 243. Types 7 and 255 have no part, so storing them carries over the type alone.
    const struct {
        uint32_t type;
        size_t bytes;  // from byte 60; the whole record for type 3
    } cases[] = {{0, 32}, {1, 184}, {2, 408}, {3, 4232}, {7, 0}, {255, 0}};
    for (const auto& c : cases) {
        _JTPCControlPoint src, keep, keepBefore;
        Pattern(&src, 1);
        src.type = c.type;
        Pattern(&keep, 99);
        keepBefore = keep;
        JTPStoreCtrlPoint(&src, &keep, 1);
        const auto* s = reinterpret_cast<const uint8_t*>(&src);
        const auto* k = reinterpret_cast<const uint8_t*>(&keep);
        const auto* kb = reinterpret_cast<const uint8_t*>(&keepBefore);
        // The type travels in all cases, even without a part, because the restore below goes by
        // the type kept in the record.
        EXPECT_EQ(keep.type, c.type);
        const size_t from = c.bytes == sizeof keep ? 0 : 60;
        // Starts at 4 because the first four bytes hold the type, which was checked above.
        for (size_t i = 4; i < sizeof keep; ++i) {
            const bool inPart = i >= from && i < from + c.bytes;
            ASSERT_EQ(k[i], inPart ? s[i] : kb[i]) << "store, type " << c.type << " byte " << i;
        }

        _JTPCControlPoint target, targetBefore;
        Pattern(&target, 200);
        // The target claims type 3 while keep holds c.type. If the restore went by the target's
        // type it would copy the whole record, and the shorter cases would fail.
        target.type = 3;
        targetBefore = target;
        JTPRestoreCtrlPoint(&target, &keep, 1);
        const auto* t = reinterpret_cast<const uint8_t*>(&target);
        const auto* tb = reinterpret_cast<const uint8_t*>(&targetBefore);
        // Starts at 0 this time: a partial restore leaves the target's own type alone, unlike the
        // store.
        for (size_t i = 0; i < sizeof target; ++i) {
            const bool inPart = c.bytes == sizeof keep ? true : (i >= 60 && i < 60 + c.bytes);
            ASSERT_EQ(t[i], inPart ? k[i] : tb[i]) << "restore, type " << c.type << " byte " << i;
        }
    }
}

TEST(PlayerContentCtrlPoints, WithoutThePartFlagTheWholeRecordMoves)
{
    _JTPCControlPoint src, keep, target;
    Pattern(&src, 5);
    // Type 1 would move 184 bytes with the flag set; with 0 the type is ignored and all bytes have
    // to match.
    src.type = 1;
    Pattern(&keep, 77);
    JTPStoreCtrlPoint(&src, &keep, 0);
    EXPECT_EQ(std::memcmp(&src, &keep, sizeof src), 0);
    Pattern(&target, 33);
    JTPRestoreCtrlPoint(&target, &keep, 0);
    EXPECT_EQ(std::memcmp(&target, &keep, sizeof src), 0);
    // Null records: nothing happens.
    JTPStoreCtrlPoint(nullptr, &keep, 1);
    JTPRestoreCtrlPoint(nullptr, &keep, 1);
    JTPStoreCtrlPoint(&src, nullptr, 1);
    EXPECT_EQ(std::memcmp(&target, &keep, sizeof src), 0);
}

TEST(PlayerContentCtrlPoints, SizeRatiosRoundAwayFromZero)
{
    // The float ratio is scaled by 65536, pushed away from zero by about a half and then cut,
    // which gives the nearest whole number. INT32_MIN stands for a result that does not fit, be it
    // a division by zero or 100000 x 65536.
    const struct {
        int n, d;
        ZTFixed want;
    } cases[] = {
        {320, 640, 0x8000},    // 0.5
        {3, 4, 49152},         // 0.75
        {1, 3, 21845},         // 0.33333334f x 65536 = 21845.334 -> 21845
        {2, 3, 43691},         // 0.6666667f x 65536 = 43690.668 -> 43691
        {640, 640, 0x10000},
        {-1, 2, -32768},       // -0.5 x 65536 - 0.499 = -32768.499 -> -32768
        {1, 0, INT32_MIN},     // infinite
        {100000, 1, INT32_MIN},  // 6.5e9 does not fit
    };
    for (const auto& c : cases) EXPECT_EQ(JTPSizeRatioToFix(c.n, c.d), c.want) << c.n << "/" << c.d;
}

TEST(PlayerContentCtrlPoints, OffsetHalvesEveryPointAndKeepsTheTriples)
{
    _JTPCControlPoint cp;
    Pattern(&cp, 9);
    cp.type = 3;
    // All the coordinates are odd numbers, so halving leaves a remainder and the direction of
    // rounding is tested, with x positive and y negative.
    for (int i = 0; i < 315; ++i) cp.points[i] = {(i * 5 + 1) * 65536 + 4 * i + 1, -(i * 3 + 3) * 65536 - 6 * i - 1};
    cp.extraPointA = {123 * 65536 + 2, 45 * 65536};
    cp.extraPointB = {-9 * 65536 - 2, 7 * 65536 + 1};
    const _JTPCControlPoint before = cp;
    // The old size comes first, then the new one: 640 to 320 and 480 to 240 both give the factor
    // 0x8000.
    ASSERT_TRUE(JTPOffsetCtrlPoints(&cp, 640, 480, 320, 240));
    // Halving a 16.16 value with ZTFixMul(v, 0x8000) truncates toward zero.
    auto half = [](ZTFixed v) { return v >= 0 ? v / 2 : -((-v) / 2); };
    for (int i = 0; i < 315; ++i) {
        ASSERT_EQ(cp.points[i].x, half(before.points[i].x)) << i;
        ASSERT_EQ(cp.points[i].y, half(before.points[i].y)) << i;
    }
    EXPECT_EQ(cp.extraPointA.x, half(before.extraPointA.x));
    EXPECT_EQ(cp.extraPointB.y, half(before.extraPointB.y));
    EXPECT_EQ(cp.extraPointB.x, -(9 * 65536 + 2) / 2);
    // Just the points are scaled; the surround values, header and type have to come through
    // unchanged.
    EXPECT_EQ(std::memcmp(cp.surround, before.surround, sizeof cp.surround), 0);
    EXPECT_EQ(std::memcmp(cp.header, before.header, sizeof cp.header), 0);
    EXPECT_EQ(cp.type, 3u);
    EXPECT_EQ(cp.surroundSet, before.surroundSet);
}

TEST(PlayerContentCtrlPoints, OffsetByThreeQuartersUsesTheRoundedFactor)
{
    _JTPCControlPoint cp{};
    cp.points[0] = {400 * 65536, 100 * 65536 + 1};
    ASSERT_TRUE(JTPOffsetCtrlPoints(&cp, 400, 400, 300, 300));
    EXPECT_EQ(cp.points[0].x, 300 * 65536);
    // 6553601 x 0.75 = 4915200.75 is cut to 4915200. The product with 49152 needs 64 bits, as it
    // far exceeds the 32-bit range before the shift.
    EXPECT_EQ(cp.points[0].y, int32_t((int64_t(100 * 65536 + 1) * 49152) >> 16));
}

TEST(PlayerContentCtrlPoints, NonPositiveSizesAreRefusedByteForByte)
{
    // Each of the four sizes is zero in turn, then one is negative. The last row has valid sizes,
    // but its ratio of 1000000 does not fit 16.16.
    const int sizes[][4] = {{0, 480, 320, 240}, {640, 0, 320, 240}, {640, 480, 0, 240}, {640, 480, 320, 0},
                            {-640, 480, 320, 240}, {1, 1, 1000000, 1}};
    for (const auto& s : sizes) {
        _JTPCControlPoint cp;
        Pattern(&cp, 42);
        const _JTPCControlPoint before = cp;
        EXPECT_FALSE(JTPOffsetCtrlPoints(&cp, s[0], s[1], s[2], s[3])) << s[0] << " " << s[1] << " " << s[2] << " " << s[3];
        // Both ratios have to be checked before the first point is written, or a refused record
        // would be left half scaled.
        EXPECT_EQ(std::memcmp(&cp, &before, sizeof cp), 0);
    }
    EXPECT_FALSE(JTPOffsetCtrlPoints(nullptr, 640, 480, 320, 240));
}

TEST(PlayerContentTiles, GridTable)
{
    // A tile is the view size capped at the texture size, and the counts round up: 3000 / 1024
    // gives 3 columns and 1000 / 768 gives 2 rows. An empty picture is accepted and gives a grid
    // of 0 x 0.
    const struct {
        int w, h, vw, vh, tex;
        JTPTileGrid want;
    } cases[] = {
        {3000, 1000, 1024, 768, 4096, {1024, 768, 3, 2}},
        {640, 480, 640, 480, 4096, {640, 480, 1, 1}},
        {640, 480, 1024, 1024, 256, {256, 256, 3, 2}},
        {1, 1, 512, 512, 4096, {512, 512, 1, 1}},
        {0, 0, 512, 512, 4096, {512, 512, 0, 0}},
    };
    for (const auto& c : cases) {
        JTPTileGrid g{};
        ASSERT_TRUE(JTPTileGridFor(c.w, c.h, c.vw, c.vh, c.tex, &g));
        EXPECT_EQ(g.tileWidth, c.want.tileWidth);
        EXPECT_EQ(g.tileHeight, c.want.tileHeight);
        EXPECT_EQ(g.columns, c.want.columns);
        EXPECT_EQ(g.rows, c.want.rows);
    }
    // Sevens mark the grid as untouched; a refused view or texture size must not write to it.
    JTPTileGrid g{7, 7, 7, 7};
    for (const auto& bad : {std::array<int, 5>{640, 480, 0, 480, 4096}, std::array<int, 5>{640, 480, 640, -1, 4096},
                            std::array<int, 5>{640, 480, 640, 480, 0}}) {
        EXPECT_FALSE(JTPTileGridFor(bad[0], bad[1], bad[2], bad[3], bad[4], &g));
    }
    EXPECT_EQ(g.columns, 7);
}

TEST(PlayerContentCamera, PreviewZoomFactor)
{
    // The factor is one over the zoom and keeps its sign, so -4 gives -0.25.
    float f = -1.0f;
    ASSERT_TRUE(JTPPreviewZoomFactor(2.0f, &f));
    EXPECT_EQ(f, 0.5f);
    ASSERT_TRUE(JTPPreviewZoomFactor(-4.0f, &f));
    EXPECT_EQ(f, -0.25f);
    f = 9.0f;
    // These are the inputs without a usable reciprocal. 1e-40f is not zero, but 1 / 1e-40 lies
    // beyond the largest float, so it is refused as well and f keeps its 9.
    for (float bad : {0.0f, -0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                      1e-40f}) {
        EXPECT_FALSE(JTPPreviewZoomFactor(bad, &f)) << bad;
        EXPECT_EQ(f, 9.0f);
    }
}


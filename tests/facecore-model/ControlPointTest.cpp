/*
 * Exercises three operations on caller-supplied records: resetting control points, scaling their
 * four reference points from the fitted face to a target size, and copying a mesh style into the
 * working area as 16.16 numbers. The fixtures obtain a laid-out area from FreshArea and fill a
 * valid input; a test then changes what it is about, calls, and reads back both the return code
 * and the data left behind. Refusals are also compared byte for byte with a snapshot, because a
 * failed call must not leave a half-written record or area. The last test covers the factor
 * derived from a style's strength.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "AreaFixture.h"
#include "model/JTPCControlPointCalls.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "ZTTestFix.h"

namespace {

// Fills the whole record, padding included, with one known byte, so a test can tell which bytes a
// later call wrote and can compare records with memcmp.
std::unique_ptr<_JTPCControlPoint> RecordFilledWith(unsigned char byte)
{
    auto record = std::make_unique<_JTPCControlPoint>();
    std::memset(record.get(), byte, sizeof *record);
    return record;
}

TEST(ControlPoints, ResetGivesTheUnsetRecord)
{
    // A null record is reported as -1 instead of being written to.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCTFInitCtlPts(nullptr), -1);

    // 0xAB occurs nowhere in the expected result, which consists of 0x00 and 0xFF bytes, so a byte
    // the reset skipped would show up in the checks below.
    auto record = RecordFilledWith(0xAB);
    record->surroundSet = 1;
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCTFInitCtlPts(record.get()), 0);

    uint32_t type = 0;
    std::memcpy(&type, record.get(), 4);
    EXPECT_EQ(type, 255u);
    // The record is read as raw words to pin its layout: 4 bytes of type, then 14 words of 4
    // bytes, which end at byte 60, where the zero check further down begins.
    uint32_t header[14];
    std::memcpy(header, reinterpret_cast<const unsigned char*>(record.get()) + 4, sizeof header);
    for (int i = 0; i < 14; ++i) {
        // Even words are 0 and odd words hold 255 in both 16-bit halves, so word 0 is 0, word 1 is
        // 0x00FF00FF, word 2 is 0 again.
        EXPECT_EQ(header[i], i % 2 == 0 ? 0u : 0x00FF00FFu) << "header word " << i;
    }
    // Every byte from the points on is 0: points, extra points, surroundSet
    // and its pad, the surround triples.
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.get());
    size_t nonZero = 0;
    for (size_t i = 60; i < sizeof *record; ++i) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    EXPECT_EQ(record->surroundSet, 0) << "a reset record has no surround";
}

// A record that was fitted and then reset is the same record, byte for
// byte, as one reset straight from the host's memory; so refitting it gives
// the fresh record's surround and reference points, not a surround built
// from zeroed triples.
TEST(ControlPoints, FittedThenResetEqualsFresh)
{
    // The two records start from opposite fills, 0xFF here and 0 below. A byte that the reset left
    // alone would therefore differ between them, even in padding.
    auto fresh = RecordFilledWith(0xFF);
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCTFInitCtlPts(fresh.get()), 0);

    auto fitted = RecordFilledWith(0);
    fitted->type = 3;
    // The fitted record gets nonzero values in its points, surround triples, extra points and
    // flag, so the reset has real contents to clear in each of these parts.
    for (int i = 0; i < 315; ++i) fitted->points[i] = {FixTrunc(10 + i), FixTrunc(20 + i)};
    for (int i = 0; i < 136; ++i) fitted->surround[i] = {FixTrunc(-700 + i), FixTrunc(550 - i), 0x29B9};
    fitted->extraPointA = {FixTrunc(1), FixTrunc(2)};
    fitted->extraPointB = {FixTrunc(3), FixTrunc(4)};
    fitted->surroundSet = 1;
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCTFInitCtlPts(fitted.get()), 0);

    EXPECT_EQ(std::memcmp(fresh.get(), fitted.get(), sizeof *fresh), 0);
}

// Shares a 400 x 300 face and a record whose first four surround entries are set. The scaling
// divides by size minus one, so the last pixel (399, 299) is the point that must land exactly on
// the target's last pixel.
class ScaleRefPoints : public ::testing::Test {
protected:
    void SetUp() override
    {
        area = fresh.Initialised();
        area->faceWidth = 400;
        area->faceHeight = 300;
        record = RecordFilledWith(0);
        record->type = 3;
        // The samples cover the last pixel, fractions, a point near the middle and negative
        // coordinates outside the picture. The odd depth 0x1234 shows whether z survives.
        const _JTPCPoint3 given[4] = {
            {FixTrunc(399), FixTrunc(299), 0x1234},
            {FixTrunc(398.5), FixTrunc(0.25), 0},
            {FixTrunc(200.75), FixTrunc(150.5), 0},
            {FixTrunc(-20.25), FixTrunc(-33.5), 0},
        };
        // Only four entries are copied; the others keep the zero fill, which lets a test see
        // whether the scaling reaches past the fourth.
        std::memcpy(record->surround, given, sizeof given);
    }
    FreshArea fresh;
    _JTPCWorkingArea* area = nullptr;
    std::unique_ptr<_JTPCControlPoint> record;
};

// From a 400 x 300 face to an 800 x 600 target each step of 16.16 is exact:
// x / 399 truncated, then times 799 (y likewise with 299 and 599). Formed in
// the order multiply-first, 512 x 399 alone would leave the 16.16 range.
TEST_F(ScaleRefPoints, MovesTheFourPointsToTheTarget)
{
    // The originals must be saved first because the call overwrites the record in place.
    ZTFixed given[4][2];
    for (int i = 0; i < 4; ++i) {
        given[i][0] = record->surround[i].x;
        given[i][1] = record->surround[i].y;
    }
    ASSERT_EQ(ZT::internal::JTPCScaleRefPointsToSize(area, 800, 600, record.get()), 0);
    for (int i = 0; i < 4; ++i) {
        // Division comes first and truncates toward zero, so the order decides the low bits. For x
        // = -20.25 the raw value is -1327104; divided by 399 it gives -3326, and times 799 it
        // gives -2657474.
        EXPECT_EQ(record->surround[i].x, given[i][0] / 399 * 799) << "point " << i;
        EXPECT_EQ(record->surround[i].y, given[i][1] / 299 * 599) << "point " << i;
    }
    EXPECT_EQ(record->surround[0].x, FixTrunc(799)) << "the last column stays the last column";
    EXPECT_EQ(record->surround[0].y, FixTrunc(599));
    EXPECT_EQ(record->surround[0].z, 0x1234) << "depth is kept";
    EXPECT_EQ(record->surround[4].x, 0) << "only the four reference points move";

    // The mesh positions kept in the area: the picture's corner is (256, -256).
    const _JTPCPoint3& corner = area->arrays.refBlock.refPoints[0];
    EXPECT_EQ(corner.x, FixTrunc(256));
    EXPECT_EQ(corner.y, FixTrunc(-256));
}

// Each row has a single fault, so the table fixes the code for each fault but not which one wins
// when several meet. A face one pixel wide or high is refused because size minus one, the divisor,
// would be 0.
TEST_F(ScaleRefPoints, RefusesWhatItCannotScale)
{
    // Its storage exists but Initialised is not called on it, which is how the -2 case differs
    // from the null area's -11.
    FreshArea unlaid;
    struct Case {
        const char* name;
        _JTPCWorkingArea* area;
        int width, height;
        bool nullRecord;
        int faceWidth, faceHeight;
        int expected;
    };
    const Case cases[] = {
        {"null area", nullptr, 800, 600, false, 400, 300, -11},
        {"area never initialised", unlaid.Get(), 800, 600, false, 400, 300, -2},
        {"target without width", area, 0, 600, false, 400, 300, -3},
        {"target without height", area, 800, -1, false, 400, 300, -3},
        {"null record", area, 800, 600, true, 400, 300, -12},
        {"unfitted area", area, 800, 600, false, 0, 0, -1},
        {"face one pixel wide", area, 800, 600, false, 1, 300, -1},
        {"face one pixel high", area, 800, 600, false, 400, 1, -1},
    };
    for (const Case& c : cases) {
        // The face size is always set on the fixture's area, even in the rows that pass a null or
        // unlaid one, so each row starts from its own size and not from the previous row's.
        area->faceWidth = static_cast<uint16_t>(c.faceWidth);
        area->faceHeight = static_cast<uint16_t>(c.faceHeight);
        // Taken anew in each round and compared after the call; a refusal found only after some
        // points had been scaled would show here.
        const auto before = std::make_unique<_JTPCControlPoint>(*record);
        EXPECT_EQ(ZT::internal::JTPCScaleRefPointsToSize(c.area, c.width, c.height,
                                                         c.nullRecord ? nullptr : record.get()),
                  c.expected)
            << c.name;
        EXPECT_EQ(std::memcmp(before.get(), record.get(), sizeof *record), 0) << c.name << ": record untouched";
    }
}

// A style of the host, with every part in its own block.
struct HostStyle {
    float depth[315] = {};
    _JTPCMeshStyleList list1{};
    _JTPCMeshStyleList list2{};
    _JTPCMeshStyleProfile profile{};
    // The style points into this same object. A copied HostStyle would still refer to the
    // original's blocks, which is why the fixture creates it in place on the heap.
    _JTPCMeshStyle style{depth, &list1, &list2, &profile};
};

// Starts each test from a style that fills both lists to the largest count accepted, 315 and 161
// entries, with the profile switched on. Tests shrink or spoil parts of it from there.
class MeshStyle : public ::testing::Test {
protected:
    void SetUp() override
    {
        area = fresh.Initialised();
        host = std::make_unique<HostStyle>();
        host->list1.count = 315;
        for (int i = 0; i < 315; ++i) {
            // Indices run backwards, 314 down to 0, so an entry's index differs from its position
            // (except in the middle) and a copy that confused the two would be noticed.
            host->list1.indices[i] = static_cast<uint16_t>(314 - i);
            host->list1.values[i] = 0.25f;
        }
        host->list2.count = 161;
        for (int i = 0; i < 161; ++i) {
            host->list2.indices[i] = static_cast<uint16_t>(i);
            host->list2.values[i] = -0.25f;
        }
        host->profile.on = 1;
        for (int i = 0; i < 60; ++i) host->profile.values[i] = 1.5f;
    }
    FreshArea fresh;
    _JTPCWorkingArea* area = nullptr;
    std::unique_ptr<HostStyle> host;
};

// Converting a float that does not fit the integer type is undefined in C++, so the range must be
// tested before the cast. 32767 becomes 0x7FFF0000 and fits; 32768 would need 2 to the power 31,
// one more than the largest int, and gives INT_MIN, as do NaN and both infinities.
TEST_F(MeshStyle, FloatsBecome16Dot16WithoutUndefinedConversions)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        ZTFixed expected;
    } cases[] = {
        {1.0f, 0x10000},
        {0.5f, 0x8000},
        {-0.25f, -0x4000},
        {32767.0f, 0x7FFF0000},
        {32768.0f, INT_MIN},
        {-32769.0f, INT_MIN},
        {1e10f, INT_MIN},
        {inf, INT_MIN},
        {-inf, INT_MIN},
        {std::numeric_limits<float>::quiet_NaN(), INT_MIN},
    };
    constexpr int n = sizeof cases / sizeof cases[0];
    // Only the first ten depths are replaced; the other 305 stay at 0 from the style's
    // initialiser.
    for (int i = 0; i < n; ++i) host->depth[i] = cases[i].value;
    ASSERT_EQ(ZT::internal::JTPCApplyMeshStyle(area, &host->style), 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(area->arrays.styleDepth[i], cases[i].expected) << "value " << cases[i].value;
    }
}

TEST_F(MeshStyle, ListsAndProfileReachTheArea)
{
    // The host still has 161 filled entries, so lowering the count alone shows that the count, not
    // the contents, decides how much is copied.
    host->list2.count = 3;
    ASSERT_EQ(ZT::internal::JTPCApplyMeshStyle(area, &host->style), 0);
    EXPECT_EQ(area->styleList1.count, 315);
    // The area's list must point at the area's own arrays. Pointing at the host's blocks would tie
    // the area to memory the host may free.
    EXPECT_EQ(area->styleList1.indices, area->arrays.styleList1Index);
    EXPECT_EQ(area->styleList1.values, area->arrays.styleList1Value);
    EXPECT_EQ(area->arrays.styleList1Index[0], 314);
    EXPECT_EQ(area->arrays.styleList1Index[314], 0);
    EXPECT_EQ(area->arrays.styleList1Value[7], 0x4000);
    EXPECT_EQ(area->styleList2.count, 3);
    EXPECT_EQ(area->arrays.styleList2Index[2], 2);
    EXPECT_EQ(area->arrays.styleList2Value[2], -0x4000);
    // The host's entry 3 holds -0.25, which would read 0xFFFFC000 had it been copied.
    EXPECT_EQ(static_cast<uint32_t>(area->arrays.styleList2Value[3]), 0xFFFFFFFFu) << "entries past the count untouched";
    EXPECT_EQ(area->arrays.styleProfile[59], 0x18000);

    // A second call on the same area shows what carries over: a count of 0 replaces the earlier
    // list, while a switched-off profile is skipped. Had it been copied, 9.0 would read 0x90000.
    host->list2.count = 0;
    host->profile.on = 0;
    host->profile.values[0] = 9.0f;
    ASSERT_EQ(ZT::internal::JTPCApplyMeshStyle(area, &host->style), 0);
    EXPECT_EQ(area->styleList2.count, 0) << "an empty list empties the area's list";
    EXPECT_EQ(area->arrays.styleProfile[0], 0x18000) << "switch 0 leaves the profile as it was";
}

// Counts and vertex indices are checked before anything is written. The limits are 315 and 161
// entries, and vertices run from 0 to 314, so 316, 162 and vertex 315 are the first values
// refused.
TEST_F(MeshStyle, RefusesWhatTheAreaCannotHold)
{
    const auto before = std::make_unique<_JTPCWorkingArea>(*area);
    struct Case {
        const char* name;
        void (*spoil)(HostStyle&);
        int expected;
    };
    const Case cases[] = {
        {"list 1 of 316 entries", [](HostStyle& h) { h.list1.count = 316; }, -7},
        {"list 2 of 162 entries", [](HostStyle& h) { h.list2.count = 162; }, -7},
        {"list 2 of 65,535 entries", [](HostStyle& h) { h.list2.count = 0xFFFF; }, -7},
        {"vertex 315 in list 1", [](HostStyle& h) { h.list1.indices[200] = 315; }, -7},
        {"vertex 65,535 in list 2", [](HostStyle& h) { h.list2.indices[160] = 0xFFFF; }, -7},
        {"no depth", [](HostStyle& h) { h.style.depth = nullptr; }, -7},
        {"no list 2", [](HostStyle& h) { h.style.list2 = nullptr; }, -7},
        {"no profile", [](HostStyle& h) { h.style.profile = nullptr; }, -7},
    };
    for (const Case& c : cases) {
        // Rebuilds the host style, since the previous row's spoiling would otherwise remain and
        // hide which fault caused the refusal.
        SetUp();
        // Restoring the area by bytes makes it equal to the snapshot including any padding, which
        // the memcmp below also compares.
        std::memcpy(static_cast<void*>(area), before.get(), sizeof *area);
        c.spoil(*host);
        EXPECT_EQ(ZT::internal::JTPCApplyMeshStyle(area, &host->style), c.expected) << c.name;
        EXPECT_EQ(std::memcmp(area, before.get(), sizeof *area), 0) << c.name << ": area untouched";
    }
    EXPECT_EQ(ZT::internal::JTPCApplyMeshStyle(area, nullptr), -7);
    EXPECT_EQ(ZT::internal::JTPCApplyMeshStyle(nullptr, &host->style), -11);
    FreshArea unlaid;
    EXPECT_EQ(ZT::internal::JTPCApplyMeshStyle(unlaid.Get(), &host->style), -2);

    // The last row left the profile pointer null, so a fresh style is needed before a call that
    // must succeed.
    SetUp();
    host->list1.indices[0] = 314;
    EXPECT_EQ(ZT::internal::JTPCApplyMeshStyle(area, &host->style), 0) << "the largest lists and index fit";
}

// Strength 10 is the neutral factor 1.0, and 0 is a special case that gives 1.0 too, not 0.
// Otherwise the factor is strength / 10 in 16.16: 25 gives 2.5, or 0x28000. The result is rounded,
// not truncated: 3 gives 19660.8, which becomes 19661. Negative strengths keep their sign.
TEST(MeshStyleStrength, IsATenthOfTheStrength)
{
    const struct {
        int strength;
        ZTFixed expected;
    } cases[] = {
        {0, 0x10000}, {10, 0x10000}, {25, 0x28000}, {3, 19661}, {-5, -0x8000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZT::internal::JTPCMeshDepthScale(c.strength), c.expected) << c.strength;
    }
}

}  // namespace

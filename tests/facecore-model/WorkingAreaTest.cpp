/*
 * Checks how one large working-area block is laid out and read. FreshArea supplies a block filled
 * with 0xFF. Some tests initialise it and look at its signature, self pointer, status and feature
 * groups. Others run a single lay-out step on the raw block, so that the pointers found there can
 * come only from that step. The FeatureGroups fixture shares one initialised area between its
 * helpers: a test plants vertices and index lists first, then computes boxes or clamps, then reads
 * the same arrays back. Expected values are in 16.16 fixed point, where 0x10000 is 1.0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AreaFixture.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCRecords.h"
#include "model/JTPCStatus.h"
#include "ZTTestFix.h"

namespace {

TEST(WorkingArea, ValidityCheckAcceptsOnlyAnInitialisedAreaAtItsOwnAddress)
{
    FreshArea fresh;
    EXPECT_EQ(JTPCCheckWorkingArea(fresh.Get()), JTPC_V_BAD_AREA) << "a block still holding the 0xFF fill";
    EXPECT_EQ(JTPCCheckWorkingArea(nullptr), JTPC_V_BAD_AREA);

    FreshArea initialised;
    _JTPCWorkingArea* area = initialised.Initialised();
    EXPECT_EQ(JTPCCheckWorkingArea(area), JTPC_VALID);

    // The byte copy carries an intact signature, so only the stored address can make it fail. An
    // initialised area therefore cannot be moved with a plain memcpy.
    FreshArea copy;
    std::memcpy(copy.Bytes(), initialised.Bytes(), initialised.Size());
    EXPECT_EQ(JTPCCheckWorkingArea(copy.Get()), JTPC_V_BAD_AREA) << "its self pointer names the first block";
    EXPECT_EQ(JTPCCheckWorkingArea(area), JTPC_VALID) << "the original is unaffected";

    // The same XOR runs twice, once to damage a byte and once to restore it, so each pass tests a
    // single wrong byte. Without the second one, later bytes would fail because of the first.
    for (int i = 0; i < 4; ++i) {
        area->signature[i] ^= 0x20;
        EXPECT_EQ(JTPCCheckWorkingArea(area), JTPC_V_BAD_AREA) << "signature byte " << i << " changed";
        area->signature[i] ^= 0x20;
    }
    EXPECT_EQ(JTPCCheckWorkingArea(area), JTPC_VALID);

    // The pointer now names a real block and the signature is whole again, so a check for a
    // non-null pointer would not be enough. It has to equal the area's own address.
    area->selfPointer = copy.Get();
    EXPECT_EQ(JTPCCheckWorkingArea(area), JTPC_V_BAD_AREA) << "self pointer of another block";
}

TEST(WorkingArea, StatusIsStoredAsSigned16Bit)
{
    FreshArea fresh;
    _JTPCWorkingArea* area = fresh.Initialised();
    JTPCSetStatus(area, JTPC_STATUS_INIT_SETUP_FAILED);
    // Reading the field's bytes as unsigned shows the stored bit pattern: -103 + 65,536 = 65,433,
    // which is 0xFF99.
    uint16_t raw = 0;
    std::memcpy(&raw, &area->status, sizeof raw);
    EXPECT_EQ(raw, 0xFF99) << "-103";
    EXPECT_EQ(area->status, -103);

    _JTPCGlobalArea global{};
    // The global area takes the same setter as the working area, and its status also reads back as
    // a negative number.
    JTPCSetStatus(&global, JTPC_STATUS_SETTINGS_COUNT);
    EXPECT_EQ(global.status, -511);
    EXPECT_EQ(JTPCStatusSuccess(JTPC_FAMILY_QUERY, 1), 801);
    EXPECT_EQ(JTPCStatusFailure(JTPC_FAMILY_FIT, 4), -204);
}

// Keeps the start as an untyped pointer so that arrays of different element types fit in one list
// and can be sorted by address.
struct Range {
    const char* name;
    const void* start;
    size_t bytes;
    size_t alignment;
};

// T is deduced from the table's own pointer, so size and alignment follow the element type if that
// changes. The count is in elements, not bytes, and has to be given by hand because a pointer
// carries no length.
template <class T>
Range RangeOf(const char* name, const T* start, size_t count)
{
    return {name, start, count * sizeof(T), alignof(T)};
}

// The laid-out arrays: every one inside the block, aligned for its
// elements, none overlapping another, and the last ending with the block.
TEST(WorkingArea, LaidOutArraysLieInsideTheBlockWithoutOverlap)
{
    FreshArea fresh;
    _JTPCWorkingArea* area = fresh.Get();
    // Only the lay-out step runs on the filled block. A pointer it left out would keep the
    // all-ones fill, an odd address that fails the alignment check below for elements aligned to
    // two bytes or more.
    ZT::internal::JTPCLayOutArrays(area);
    const _JTPCArrayTable& t = area->arrayTable;

    std::vector<Range> ranges = {
        RangeOf("vertices", t.vertices, 315),
        RangeOf("texCoords", t.texCoords, 315),
        RangeOf("surroundPoints", t.surroundPoints, 136),
        RangeOf("surroundCoords", t.surroundCoords, 136),
        RangeOf("surroundWeights", t.surroundWeights, 136),
        RangeOf("framePoints", t.framePoints, 36),
        RangeOf("frameCoords", t.frameCoords, 36),
        RangeOf("mouthInteriorPoints", t.mouthInteriorPoints, 32),
        RangeOf("mouthInteriorCoords", t.mouthInteriorCoords, 32),
        RangeOf("mouthStripAPoints", t.mouthStripAPoints, 18),
        RangeOf("mouthStripBPoints", t.mouthStripBPoints, 18),
        RangeOf("eyeballAPoints", t.eyeballAPoints, 28),
        RangeOf("eyeballBPoints", t.eyeballBPoints, 28),
        RangeOf("eyeballACoords", t.eyeballACoords, 28),
        RangeOf("eyeballBCoords", t.eyeballBCoords, 28),
        RangeOf("lashAPoints", t.lashAPoints, 30),
        RangeOf("lashBPoints", t.lashBPoints, 30),
        RangeOf("lashCoords 0", t.lashCoords[0], 30),
        RangeOf("lashCoords 1", t.lashCoords[1], 30),
        RangeOf("lashCoords 2", t.lashCoords[2], 30),
        RangeOf("lashCoords 3", t.lashCoords[3], 30),
        RangeOf("eyeLayerCoords 0", t.eyeLayerCoords[0], 28),
        RangeOf("eyeLayerCoords 1", t.eyeLayerCoords[1], 28),
        RangeOf("eyeLayerCoords 2", t.eyeLayerCoords[2], 28),
        RangeOf("eyeLayerCoords 3", t.eyeLayerCoords[3], 28),
        RangeOf("outerPoints", t.outerPoints, 151),
        RangeOf("outerCoords", t.outerCoords, 151),
        RangeOf("lidDelta", t.lidDelta, 315),
        RangeOf("lashADelta", t.lashADelta, 30),
        RangeOf("lashBDelta", t.lashBDelta, 30),
        RangeOf("styleProfile", t.styleProfile, 60),
        RangeOf("featureGroups", t.featureGroups, 11),
        RangeOf("channelValues", t.channelValues, 36),
        RangeOf("faceTargetDelta", t.faceTargetDelta, 315),
        RangeOf("mouthStripADelta", t.mouthStripADelta, 18),
        RangeOf("mouthStripBDelta", t.mouthStripBDelta, 18),
        RangeOf("styleDepth", t.styleDepth, 315),
        RangeOf("styleList1Index", t.styleList1Index, 315),
        RangeOf("styleList1Value", t.styleList1Value, 315),
        RangeOf("styleList2Index", t.styleList2Index, 161),
        RangeOf("styleList2Value", t.styleList2Value, 161),
        RangeOf("baseVertices", t.baseVertices, 315),
        RangeOf("mouthStripBBase", t.mouthStripBBase, 18),
        RangeOf("mouthStripABase", t.mouthStripABase, 18),
        RangeOf("boneDelta", t.boneDelta, 315),
        RangeOf("refBlock", t.refBlock, 1),
    };
    // Guards the hand-written list: an array added to or dropped from it must be matched by a new
    // count here.
    ASSERT_EQ(ranges.size(), 46u);
    // The comic slots hold their own pointers instead of using the array table, so they are added
    // separately: four points and four coordinates for each slot.
    for (int k = 0; k < kJTPCComicSlotCount; ++k) {
        ranges.push_back(RangeOf("comic slot points", area->comicSlots[k].quadPoints, 4));
        ranges.push_back(RangeOf("comic slot coords", area->comicSlots[k].quadCoords, 4));
    }

    const auto* block = fresh.Bytes();
    // Laid-out arrays may not begin before this member. Anything lower would overwrite the fixed
    // fields in front of it.
    const auto* arraysStart = reinterpret_cast<const unsigned char*>(&area->arrays);
    for (const Range& r : ranges) {
        const auto* p = static_cast<const unsigned char*>(r.start);
        EXPECT_GE(p, arraysStart) << r.name << " lies in the variable part";
        // The end is one past the last byte, so an array that finishes exactly at the end of the
        // block passes.
        EXPECT_LE(p + r.bytes, block + fresh.Size()) << r.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % r.alignment, 0u) << r.name;
    }
    // Once sorted by address, comparing neighbours is enough: if each range ends no later than the
    // next one starts, no two ranges in the list can overlap.
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.start < b.start; });
    for (size_t i = 1; i < ranges.size(); ++i) {
        const auto* end = static_cast<const unsigned char*>(ranges[i - 1].start) + ranges[i - 1].bytes;
        // Equality is allowed, since arrays may touch. A gap also passes here, which leaves room
        // for alignment padding.
        EXPECT_LE(end, static_cast<const unsigned char*>(ranges[i].start))
            << ranges[i - 1].name << " overlaps " << ranges[i].name;
    }
    // The sort has put the highest range last. Exact equality means the block has no unused tail,
    // so a change to an array's length has to be matched by the block's size.
    const Range& last = ranges.back();
    EXPECT_EQ(static_cast<const unsigned char*>(last.start) + last.bytes, block + fresh.Size())
        << "the last array ends the block";
}

// The lay-out writes only its pointers: every other byte keeps the fill.
TEST(WorkingArea, LayOutWritesNothingButItsPointers)
{
    FreshArea fresh;
    _JTPCWorkingArea* area = fresh.Get();
    ZT::internal::JTPCLayOutArrays(area);

    // One flag for each byte of the block, set where the lay-out is permitted to write.
    std::vector<bool> written(fresh.Size(), false);
    // Turns a field's address into its offset from the start of the block and flags the half-open
    // range from there. The field must lie inside this block, or the offset is meaningless.
    const auto mark = [&](const void* field, size_t bytes) {
        const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(field) - fresh.Bytes());
        std::fill(written.begin() + static_cast<ptrdiff_t>(at), written.begin() + static_cast<ptrdiff_t>(at + bytes),
                  true);
    };
    mark(&area->arrayTable, sizeof area->arrayTable);
    for (const _JTPCComicEffectSlot& slot : area->comicSlots) {
        mark(&slot.quadPoints, sizeof slot.quadPoints);
        mark(&slot.quadCoords, sizeof slot.quadCoords);
    }
    size_t changed = 0;
    for (size_t i = 0; i < fresh.Size(); ++i) {
        // Bytes are compared with the fill value, so a stray write of 0xFF would go unnoticed.
        // Counting them gives one failure with a total instead of one for each byte.
        if (!written[i] && fresh.Bytes()[i] != 0xFF) ++changed;
    }
    EXPECT_EQ(changed, 0u);
}

TEST(WorkingArea, MeshPartTableNamesThePartOfEachId)
{
    FreshArea fresh;
    _JTPCWorkingArea* area = fresh.Get();
    // The table holds addresses of members of the area, so it can be filled before the parts
    // themselves have any contents.
    ZT::internal::JTPCLayOutMeshPartTable(area);
    const struct {
        int id;
        const _JTPCMeshPart* part;
    } cases[] = {
        {JTPC_PART_FACE, &area->faceMesh},          {JTPC_PART_SURROUND, &area->surroundMesh},
        {JTPC_PART_MOUTH_STRIP_A, &area->mouthStripA}, {JTPC_PART_MOUTH_STRIP_B, &area->mouthStripB},
        {JTPC_PART_LASH_A, &area->lashA},           {JTPC_PART_LASH_B, &area->lashB},
        {JTPC_PART_EYEBALL_A, &area->eyeballA},     {JTPC_PART_EYEBALL_B, &area->eyeballB},
        {JTPC_PART_OUTER, &area->outerMesh},        {JTPC_PART_FRAME, &area->frameMesh},
    };
    for (const auto& c : cases) {
        // Part ids start at 100 while the table starts at 0, hence the subtraction.
        EXPECT_EQ(area->meshPartTable[c.id - 100], c.part) << "id " << c.id;
    }
}

TEST(WorkingArea, ContourListsFollowOneAnotherInTheReferenceBlock)
{
    FreshArea fresh;
    _JTPCWorkingArea* area = fresh.Get();
    ZT::internal::JTPCLayOutContourLists(area);
    const _JTPCReferenceBlock& block = area->arrays.refBlock;
    // Walks through the shared value array in step with the lists: the x values of a list, then
    // its y values, then the next list. List 0 has x at 0 and y at 14, so list 1 starts at 28.
    const ZTFixed* expected = block.contourValues;
    // Lengths are for one axis, so each list takes twice its number here.
    const int sizes[12] = {14, 14, 18, 18, 17, 17, 2, 2, 2, 2, 2, 2};
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(block.contourX[k], expected) << "x values of list " << k;
        expected += sizes[k];
        EXPECT_EQ(block.contourY[k], expected) << "y values of list " << k;
        expected += sizes[k];
    }
    // List 5's y values end after 196 values, lists 6 to 11 take 4 values each.
    EXPECT_EQ(block.contourY[5] + 17, block.contourValues + 196);
    EXPECT_EQ(block.contourY[11] + 2, block.contourValues + 220);
    // The array may be longer than the 220 values in use, but never shorter.
    EXPECT_LE(block.contourY[11] + 2, block.contourValues + kJTPCContourValueCount);
}

// Feature groups of our own over a few vertices, so that each box can be
// worked out by hand.
class FeatureGroups : public ::testing::Test {
protected:
    // Emptying the groups after initialisation leaves a test with only the ones it sets itself,
    // and makes an untouched group a ready example of one with no vertices.
    void SetUp() override
    {
        area = fresh.Initialised();
        for (_JTPCFeatureGroup& g : area->arrays.featureGroups) {
            g.count = 0;
            g.indices = nullptr;
        }
    }
    // Stores the caller's pointer without copying the indices, so the array must stay alive until
    // the last call that reads the group.
    void SetGroup(int id, const uint16_t* indices, int count)
    {
        area->arrays.featureGroups[id].indices = indices;
        area->arrays.featureGroups[id].count = count;
    }
    void SetVertex(int i, ZTFixed x, ZTFixed y) { area->arrays.vertices[i] = {x, y, 0}; }

    FreshArea fresh;
    _JTPCWorkingArea* area = nullptr;
};

TEST_F(FeatureGroups, BoxesAreCentreAndHalfSizeOfEachGroup)
{
    SetVertex(10, FixTrunc(-10), FixTrunc(3));
    SetVertex(11, FixTrunc(4), FixTrunc(-7));
    SetVertex(12, FixTrunc(7), FixTrunc(1.5));
    SetVertex(20, FixTrunc(5), FixTrunc(-2));
    // Raw units, not whole numbers. x runs from -3 to 0, so the centre is -3 / 2 = -1 and the half
    // width 3 / 2 = 1. y runs from 0 to 5, which gives 2 and 2.
    SetVertex(30, -3, 0);
    SetVertex(31, 0, 5);
    static const uint16_t three[] = {10, 11, 12};
    static const uint16_t one[] = {20};
    static const uint16_t odd[] = {30, 31};
    // 400 lies past the 315 face vertices, so the box has to come from vertex 20 alone.
    static const uint16_t outside[] = {20, 400};
    SetGroup(0, three, 3);
    SetGroup(4, one, 1);
    SetGroup(8, odd, 2);
    SetGroup(9, outside, 2);
    ZT::internal::JTPCComputeGroupBoxes(area);

    const struct {
        const char* name;
        int id;
        ZTFixed centreX, centreY, halfWidth, halfHeight;
    } cases[] = {
        {"x -10..7, y -7..3", 0, FixTrunc(-1.5), FixTrunc(-2), FixTrunc(8.5), FixTrunc(5)},
        {"one vertex", 4, FixTrunc(5), FixTrunc(-2), 0, 0},
        {"odd raw sums truncate toward zero", 8, -1, 2, 1, 2},
        {"an index past the mesh is passed over", 9, FixTrunc(5), FixTrunc(-2), 0, 0},
        {"no vertices", 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const _JTPCFeatureGroup& g = area->arrays.featureGroups[c.id];
        EXPECT_EQ(g.centreX, c.centreX) << c.name;
        EXPECT_EQ(g.centreY, c.centreY) << c.name;
        EXPECT_EQ(g.halfWidth, c.halfWidth) << c.name;
        EXPECT_EQ(g.halfHeight, c.halfHeight) << c.name;
    }
}

TEST_F(FeatureGroups, ClampPullsPointsIntoTheMeshSquare)
{
    // Width and height limits differ on purpose. The lower edge follows the half height at -200.0,
    // while the upper edge stays at 256.0, as the rows for the top show.
    area->meshHalfWidth = FixTrunc(256);
    area->meshHalfHeight = FixTrunc(200);
    const ZTFixed left = FixTrunc(-256);
    const struct {
        const char* name;
        ZTFixed x, y, clampedX, clampedY;
    } cases[] = {
        {"inside", FixTrunc(10), FixTrunc(-20), FixTrunc(10), FixTrunc(-20)},
        {"right of the half width", FixTrunc(300), 0, FixTrunc(256), 0},
        {"at the half width", FixTrunc(256), 0, FixTrunc(256), 0},
        {"at -256.0", left, 0, left, 0},
        {"one unit left of -256.0", left - 1, 0, left, 0},
        {"at -255.99998", -0xFFFFFF, 0, -0xFFFFFF, 0},
        {"at the top", 0, FixTrunc(256), 0, FixTrunc(256)},
        {"above the top", 0, FixTrunc(256) + 1, 0, FixTrunc(256)},
        {"at the bottom", 0, FixTrunc(-200), 0, FixTrunc(-200)},
        {"below the bottom", 0, FixTrunc(-200) - 1, 0, FixTrunc(-200)},
    };
    constexpr int n = sizeof cases / sizeof cases[0];
    uint16_t indices[n];
    for (int i = 0; i < n; ++i) {
        indices[i] = static_cast<uint16_t>(100 + i);
        SetVertex(100 + i, cases[i].x, cases[i].y);
    }
    SetGroup(3, indices, n);
    // The result counts the points in the group, ten here, and not the four that had to move.
    EXPECT_EQ(JTPCClampGroup(area, 3), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(area->arrays.vertices[100 + i].x, cases[i].clampedX) << cases[i].name;
        EXPECT_EQ(area->arrays.vertices[100 + i].y, cases[i].clampedY) << cases[i].name;
    }

    for (_JTPCPoint3& p : area->arrays.surroundPoints) p = {FixTrunc(-713.5), FixTrunc(550.25), 7};
    // The surround's part id is accepted in place of a group number and covers its 136 points
    // directly, without an index list.
    EXPECT_EQ(JTPCClampGroup(area, JTPC_PART_SURROUND), 136);
    for (const _JTPCPoint3& p : area->arrays.surroundPoints) {
        EXPECT_EQ(p.x, left);
        EXPECT_EQ(p.y, FixTrunc(256));
        EXPECT_EQ(p.z, 7) << "depth is not clamped";
    }
}

TEST_F(FeatureGroups, ClampReturnsOtherIdsUnchanged)
{
    SetVertex(0, FixTrunc(999), FixTrunc(999));
    static const uint16_t first[] = {0};
    SetGroup(0, first, 1);
    // Groups run from 0 to 10, so 11 is the first number past them. A refused id comes back as the
    // result, where an accepted one gives a point count.
    for (const int id : {11, 100, 102, -1, 0x7FFFFFFF}) {
        EXPECT_EQ(JTPCClampGroup(area, id), id);
    }
    EXPECT_EQ(area->arrays.vertices[0].x, FixTrunc(999)) << "no vertex was touched";
}

TEST(WorkingArea, MeshPartCheckNeedsAllFourPointers)
{
    static const uint16_t triangles[3] = {0, 1, 2};
    _JTPCPoint3 points[3] = {};
    static const _JTPCTexCoord coords[3] = {};
    _JTPCFeatureGroup groups[1] = {};
    const _JTPCMeshPart whole = {3, 1, triangles, points, coords, groups};
    EXPECT_EQ(JTPCCheckMeshPart(&whole), 1);
    EXPECT_EQ(JTPCCheckMeshPart(nullptr), JTPC_V_NULL_RECORD);
    // Each pass starts from a fresh copy of the whole part, so exactly one pointer is missing at a
    // time.
    for (int missing = 0; missing < 4; ++missing) {
        _JTPCMeshPart part = whole;
        if (missing == 0) part.triangles = nullptr;
        if (missing == 1) part.points = nullptr;
        if (missing == 2) part.coords = nullptr;
        if (missing == 3) part.extra = nullptr;
        EXPECT_EQ(JTPCCheckMeshPart(&part), JTPC_V_MESH_PART) << "pointer " << missing;
    }
}

}  // namespace

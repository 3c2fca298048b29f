// Settings of a character and of the scene, the state queries and the idle
// event lookup. Expected values are worked by hand from the id tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "InitialisedArea.h"
#include "fit/JTPCFit.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCStatus.h"
#include "settings/JTPCState.h"

namespace {

// Settings take one intptr_t that is a plain number for some ids and the address of a record for
// others; this makes the second kind.
intptr_t Ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

// One row of the table: `before` prepares the area, then `value` is passed with `id`, and the
// return code and area status are compared. `check` receives the area after the call and a byte
// copy from just before it, so it can look for wanted changes as well as unwanted ones.
struct AreaCase {
    const char* name;
    std::function<void(_JTPCWorkingArea*)> before;  // may be empty
    int32_t id;
    std::function<intptr_t()> value;
    int16_t result;
    int16_t status;
    std::function<void(const _JTPCWorkingArea*, const _JTPCWorkingArea* was)> check;
};

// Bytes of the area that a setting may change, compared against a copy taken
// before it ran.
bool SameExcept(const _JTPCWorkingArea* a, const _JTPCWorkingArea* b, const void* field, size_t bytes)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    // The offset is measured from `a`, so `field` must point into `a`, never into the copy `b`.
    const size_t from = static_cast<const unsigned char*>(field) - pa;
    const size_t statusAt = offsetof(_JTPCWorkingArea, status);
    for (size_t i = 0; i < sizeof(_JTPCWorkingArea); ++i) {
        // With a length of 0 this skips nothing, which is how the refused cases demand that no
        // byte but the status has changed.
        if (i >= from && i < from + bytes) continue;
        // The status is exempt in every comparison because accepted and refused settings alike
        // write it.
        if (i >= statusAt && i < statusAt + sizeof a->status) continue;
        if (pa[i] != pb[i]) return false;
    }
    return true;
}

const _JTPCLiveValues kLive = {1, {10, -20, 30}, {4, -5}, {6, 7, 8, -9}};
const int32_t kMouth[3] = {11, -22, 33};
// The count is 2, so the two 99 entries lie past it and must not matter.
const _JTPCFixedEffectList kTwoEffects = {2, {{7, 1, {}}, {-3, 5, {}}, {99, 99, {}}, {99, 99, {}}}};
// The count alone gets this list refused; its entries are all zero.
const _JTPCFixedEffectList kFiveEffects = {5, {}};

TEST(AreaSettings, IdTable)
{
    // Id 0 restores default flags and a single bit up to 128 sets or clears that flag, so clearing
    // 128 in 0xFF leaves 0x7F. Ids from 0x10000 up carry values or record addresses. An unknown id
    // returns -6 with status -502, while a known id with a bad value returns -7 with its own
    // status, such as -504 for intensity or -511 for fixed effects. Success is 0 with status 501.
    const std::vector<AreaCase> cases = {
        {"id 0 gives the default flags", [](auto* a) { a->flags = 0xFFu; }, 0, [] { return intptr_t{0}; }, 0, 501,
         [](auto* a, auto*) { EXPECT_EQ(a->flags, 0x23u); }},
        {"id 2 is a bit", [](auto* a) { a->flags = 0; }, 2, [] { return intptr_t{1}; }, 0, 501,
         [](auto* a, auto*) { EXPECT_EQ(a->flags, 0x02u); }},
        {"id 128 cleared by 0", [](auto* a) { a->flags = 0xFFu; }, 128, [] { return intptr_t{0}; }, 0, 501,
         [](auto* a, auto*) { EXPECT_EQ(a->flags, 0x7Fu); }},
        {"id 3 is not a single bit", [](auto* a) { a->flags = 0; }, 3, [] { return intptr_t{1}; }, -6, -502,
         [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
        {"id 256 is no area bit", nullptr, 256, [] { return intptr_t{1}; }, -6, -502,
         [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
        {"intensity 255 is 1.0", nullptr, 0x10000, [] { return intptr_t{255}; }, 0, 501,
         [](auto* a, auto*) { EXPECT_EQ(a->intensity, 0x10000); }},
        // 512/255 = 2.0078431..., truncated to 16.16: 131,586.
        {"intensity 512", nullptr, 0x10000, [] { return intptr_t{512}; }, 0, 501,
         [](auto* a, auto*) { EXPECT_EQ(a->intensity, 0x20202); }},
        {"intensity 0", nullptr, 0x10000, [] { return intptr_t{0}; }, 0, 501,
         [](auto* a, auto*) { EXPECT_EQ(a->intensity, 0); }},
        {"intensity 513 refused", [](auto* a) { a->intensity = 0x1234; }, 0x10000, [] { return intptr_t{513}; }, -7,
         -504, [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
        {"intensity -1 refused", [](auto* a) { a->intensity = 0x1234; }, 0x10000, [] { return intptr_t{-1}; }, -7, -504,
         [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
        {"live values copied", nullptr, 0x20000, [] { return Ptr(&kLive); }, 0, 501,
         [](auto* a, auto* was) {
             EXPECT_EQ(std::memcmp(&a->liveValues, &kLive, sizeof kLive), 0);
             EXPECT_TRUE(SameExcept(a, was, &a->liveValues, sizeof a->liveValues));
         }},
        {"null live values switch them off only", [](auto* a) { a->liveValues = kLive; }, 0x20000,
         [] { return intptr_t{0}; }, 0, 501,
         [](auto* a, auto* was) {
             // A null pointer clears just the `on` member. The earlier head and eyeball numbers
             // stay in the area, so they must not be read as live without checking `on`.
             EXPECT_EQ(a->liveValues.on, 0);
             EXPECT_EQ(a->liveValues.head[0], 10);
             EXPECT_EQ(a->liveValues.eyeball[3], -9);
             EXPECT_TRUE(SameExcept(a, was, &a->liveValues.on, sizeof a->liveValues.on));
         }},
        {"mouth adjust copied", nullptr, 0x40000, [] { return Ptr(kMouth); }, 0, 501,
         [](auto* a, auto* was) {
             EXPECT_EQ(a->mouthAdjust[0], 11);
             EXPECT_EQ(a->mouthAdjust[1], -22);
             EXPECT_EQ(a->mouthAdjust[2], 33);
             EXPECT_TRUE(SameExcept(a, was, a->mouthAdjust, sizeof a->mouthAdjust));
         }},
        {"null mouth adjust changes nothing", nullptr, 0x40000, [] { return intptr_t{0}; }, 0, 501,
         [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
        {"null mesh point changes nothing", nullptr, 0x80000, [] { return intptr_t{0}; }, 0, 501,
         [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
        {"two fixed effects", [](auto* a) { a->fixedEffectCount = 0; }, 0x200000, [] { return Ptr(&kTwoEffects); }, 0,
         501,
         [](auto* a, auto*) {
             EXPECT_EQ(a->fixedEffectCount, 2);
             EXPECT_EQ(a->fixedEffects[0].effect, 7);
             EXPECT_EQ(a->fixedEffects[0].layer, 1);
             EXPECT_EQ(a->fixedEffects[1].effect, -3);
             EXPECT_EQ(a->fixedEffects[1].layer, 5);
         }},
        {"five fixed effects refused", [](auto* a) { a->fixedEffectCount = 1; }, 0x200000,
         [] { return Ptr(&kFiveEffects); }, -7, -511,
         [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
        {"null fixed effects refused", [](auto* a) { a->fixedEffectCount = 1; }, 0x200000, [] { return intptr_t{0}; },
         -7, -511, [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
        {"0x400000 accepted", nullptr, 0x400000, [] { return intptr_t{5}; }, 0, 501,
         [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
        {"0x800000 accepted", nullptr, 0x800000, [] { return intptr_t{5}; }, 0, 501,
         [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
        {"0x100000 unknown", nullptr, 0x100000, [] { return intptr_t{5}; }, -6, -502,
         [](auto* a, auto* was) { EXPECT_TRUE(SameExcept(a, was, &a->status, 0)); }},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh area for each row keeps one row's setting from leaking into the next.
        InitialisedArea area;
        // Rows may leave `before` empty, and calling an empty std::function throws.
        if (c.before) c.before(area.Get());
        // Cleared after the preparation, so the expected status can only come from the call under
        // test.
        area->status = 0;
        std::vector<unsigned char> was(sizeof(_JTPCWorkingArea));
        // The copy has to be taken after `before` has run, or the preparation itself would count
        // as a change made by the setting.
        std::memcpy(was.data(), area.Get(), was.size());
        EXPECT_EQ(CJTPlayerCoreAPI::JTPCSetState(area.Get(), c.id, c.value()), c.result);
        EXPECT_EQ(area->status, c.status);
        c.check(area.Get(), reinterpret_cast<const _JTPCWorkingArea*>(was.data()));
    }
}

TEST(AreaSettings, EveryFlagBitSetsAndClearsOnlyItself)
{
    InitialisedArea area;
    // Walks the eight single bits 1, 2, 4 up to 0x80; the next shift gives 0x100 and ends the
    // loop.
    for (uint32_t bit = 1; bit <= 0x80; bit <<= 1) {
        area->flags = 0;
        // Passing 7 shows that any non-zero value sets the bit: the number itself is not stored in
        // the flags.
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(area.Get(), static_cast<int32_t>(bit), 7), 0);
        EXPECT_EQ(area->flags, bit);
        // Starting from all ones also covers the bits above 0x80, which have no area id. For bit 4
        // the expected result is 0xFFFFFFFB.
        area->flags = 0xFFFFFFFFu;
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(area.Get(), static_cast<int32_t>(bit), 0), 0);
        EXPECT_EQ(area->flags, ~bit);
    }
}

TEST(AreaSettings, MeshPointMovesTheVertexAndIgnoresARefusedIndex)
{
    InitialisedArea area;
    // A 257-pixel picture maps pixel p to mesh 2p - 256 on x and 256 - 2p on y.
    area->faceWidth = area->faceHeight = 257;
    // The setting carries no z, so the vertex must keep the depth it had.
    const ZTFixed z = area->arrays.vertices[10].z;
    // Vertex 10 goes to pixel (64, 32), given in 16.16. On x that is 2 x 64 - 256 = -128, and on y
    // 256 - 2 x 32 = 192; y is flipped because it grows downwards in the picture and upwards in
    // the mesh.
    const _JTPCMeshPointSetting move = {10, 64 << 16, 32 << 16};
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCSetState(area.Get(), 0x80000, Ptr(&move)), 0);
    EXPECT_EQ(area->status, 501);
    EXPECT_EQ(area->arrays.vertices[10].x, -128 << 16);
    EXPECT_EQ(area->arrays.vertices[10].y, 192 << 16);
    EXPECT_EQ(area->arrays.vertices[10].z, z);

    // Copied after the accepted move, so vertex 10 is compared at its new position.
    std::vector<_JTPCPoint3> before(area->arrays.vertices, area->arrays.vertices + kJTPCFaceVertexCount);
    // Index 315 is ignored silently: the call still returns 0 with status 501, so a caller can't
    // learn from the codes that nothing moved. The vertex comparison is what proves it.
    const _JTPCMeshPointSetting outside = {315, 0, 0};
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCSetState(area.Get(), 0x80000, Ptr(&outside)), 0);
    EXPECT_EQ(area->status, 501);
    EXPECT_EQ(std::memcmp(before.data(), area->arrays.vertices, sizeof area->arrays.vertices), 0);
}

TEST(AreaSettings, NullAreaIsRefusedByEverySettingAndQuery)
{
    int32_t out = 0;
    // JTPCSetState is overloaded for both kinds of area, so a bare nullptr would be ambiguous and
    // the casts pick the overload. With no area there is nowhere to store a status, and -11 is
    // reported by the return value alone.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCSetState(static_cast<_JTPCWorkingArea*>(nullptr), 0, 0), -11);
    // On a real area this id with value 0 gives -7, so -11 here shows that the area is checked
    // before the value.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCSetState(static_cast<_JTPCWorkingArea*>(nullptr), 0x200000, 0), -11);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCSetState(static_cast<_JTPCGlobalArea*>(nullptr), 0, 0), -11);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetState(nullptr, 1, &out), -11);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGettate(nullptr, 0x100000, &out), -11);
}

TEST(AreaQueries, FixedEffectsReadBackAsSetAndHeadValues)
{
    InitialisedArea area;
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(area.Get(), 0x200000, Ptr(&kTwoEffects)), 0);
    _JTPCFixedEffectList back;
    // The filler makes untouched entries recognisable: two bytes of 0x5A read back as 0x5A5A in an
    // entry the query did not write.
    std::memset(&back, 0x5A, sizeof back);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGettate(area.Get(), 0x200000, &back), 0);
    // Queries report success as 801 and an unknown id as -802, apart from the 501 and -502 of the
    // settings.
    EXPECT_EQ(area->status, 801);
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.effects[0].effect, 7);
    EXPECT_EQ(back.effects[0].layer, 1);
    EXPECT_EQ(back.effects[1].effect, -3);
    EXPECT_EQ(back.effects[1].layer, 5);
    EXPECT_EQ(back.effects[2].effect, 0x5A5A);  // past the count: untouched

    area->headAxis0 = 12;
    area->headAxis1 = -34;
    area->headAxis2 = 56;
    // `valid` starts at 0, so the 1 expected below must have been written by the query.
    _JTPCHeadValues head = {0, {0, 0, 0}};
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGettate(area.Get(), 0x100000, &head), 0);
    EXPECT_EQ(head.valid, 1);
    EXPECT_EQ(head.head[0], 12);
    EXPECT_EQ(head.head[1], -34);
    EXPECT_EQ(head.head[2], 56);
    // A null output is accepted for the head values and still returns 0.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGettate(area.Get(), 0x100000, nullptr), 0);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGettate(area.Get(), 0x400000, &head), 0);
    // 0x20000 can be set but not queried: the live values have no way back through this call.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGettate(area.Get(), 0x20000, &head), -6);
    EXPECT_EQ(area->status, -802);
}

TEST(AreaQueries, CurrentHSEAndHeadTransformWriteOnlyTheirMembers)
{
    InitialisedArea area;
    area->headAxis0 = 1;
    area->headAxis1 = -2;
    area->headAxis2 = 3;
    area->shoulder0 = -4;
    area->shoulder1 = 5;
    const int16_t eyes[4] = {6, -7, 8, -9};
    std::memcpy(area->eyeball, eyes, sizeof eyes);
    _JTPCWUMorphData live;
    // Both records get the same filler and `want` then receives the expected members by hand.
    // Comparing them whole catches a stray write to any other byte, padding included, which checks
    // of single members would miss.
    std::memset(&live, 0xA5, sizeof live);
    _JTPCWUMorphData want;
    std::memset(&want, 0xA5, sizeof want);
    want.liveHeadX = 1;
    want.liveHeadY = -2;
    want.liveHeadZ = 3;
    want.liveShoulder0 = -4;
    want.liveShoulder1 = 5;
    std::memcpy(want.liveEyeball, eyes, sizeof eyes);
    CJTPlayerCoreAPI::JTPCGetCurrentHSE(area.Get(), &live);
    EXPECT_EQ(std::memcmp(&live, &want, sizeof live), 0);

    // These four numbers have exact binary forms, and the key is compared byte for byte, so the
    // transform must be copied without any arithmetic on it.
    area->headTransform[0] = 1.25;
    area->headTransform[1] = -2.5;
    area->headTransform[2] = 0.75;
    area->headTransform[3] = 33.0;
    _JTPCHeadTransformKey key;
    std::memset(&key, 0xC3, sizeof key);
    _JTPCHeadTransformKey wantKey;
    std::memset(&wantKey, 0xC3, sizeof wantKey);
    const double t[4] = {1.25, -2.5, 0.75, 33.0};
    std::memcpy(wantKey.transform, t, sizeof t);
    JTPCGetCurrentHeadTransform(area.Get(), &key);
    EXPECT_EQ(std::memcmp(&key, &wantKey, sizeof key), 0);
}

// One row for the global area. `flagsAfter` is the whole word, so a setting that disturbs a
// neighbouring bit fails its row, and a refused one must leave `flagsBefore` standing.
struct GlobalCase {
    const char* name;
    uint32_t flagsBefore;
    int32_t id;
    intptr_t value;
    int16_t result;
    int16_t status;
    uint32_t flagsAfter;
};

TEST(GlobalSettings, FlagAndFitModeTable)
{
    // Id 2 is the fit mode here, not a flag bit as it is for a working area. The mode is one bit
    // in the upper half of the flags and replaces whatever mode bits were there: 0x50005 loses
    // 0x50000, keeps 0x5 and gains 0x20000, giving 0x20005. A value with two mode bits or none
    // returns -7. Flag ids work as single bits up to 256; 64 cleared in 0xFF leaves 0xBF.
    const std::vector<GlobalCase> cases = {
        {"defaults", 0xFFFFu, 0, 0, 0, 501, 0x10000u},
        {"fit mode resize after defaults", 0x10000u, 2, 0x40000, 0, 501, 0x40000u},
        {"fit mode centre keeps other bits", 0x50005u, 2, 0x20000, 0, 501, 0x20005u},
        {"fit mode of two bits refused", 0x10000u, 2, 0x30000, -7, -503, 0x10000u},
        {"fit mode 0 refused", 0x10000u, 2, 0, -7, -503, 0x10000u},
        {"bit 1 set", 0, 1, 1, 0, 501, 0x1u},
        {"bit 4 set", 0, 4, 9, 0, 501, 0x4u},
        {"bit 256 set", 0, 256, 1, 0, 501, 0x100u},
        {"bit 64 cleared", 0xFFu, 64, 0, 0, 501, 0xBFu},
        {"id 512 unknown", 0, 512, 1, -6, -502, 0},
        {"id 3 unknown", 0, 3, 1, -6, -502, 0},
        {"0x80000 accepted", 0x7u, 0x80000, 1, 0, 501, 0x7u},
        {"0x100000 accepted", 0x7u, 0x100000, 1, 0, 501, 0x7u},
    };
    for (const GlobalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The status starts at zero, and no row expects zero, so each expected code must have been
        // written by the call.
        _JTPCGlobalArea g{};
        g.flags = c.flagsBefore;
        EXPECT_EQ(CJTPlayerCoreAPI::JTPCSetState(&g, c.id, c.value), c.result);
        EXPECT_EQ(g.status, c.status);
        EXPECT_EQ(g.flags, c.flagsAfter);
    }
}

TEST(GlobalSettings, DefaultsColourAndClipRectangle)
{
    _JTPCGlobalArea g;
    // Filling with 0x77 instead of zero proves that the zeros expected below are really written by
    // the defaults.
    std::memset(&g, 0x77, sizeof g);
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(&g, 0, 0), 0);
    EXPECT_EQ(g.viewFlag, 0);
    EXPECT_EQ(g.reserved52, 0);
    EXPECT_EQ(g.viewX, 0);
    EXPECT_EQ(g.viewY, 0);
    EXPECT_EQ(g.viewWidth, 512);
    EXPECT_EQ(g.viewHeight, 512);
    EXPECT_EQ(g.clipRectSet, 0);
    EXPECT_EQ(g.backgroundColour, 0x77777777u);  // not a default

    // The colour travels in the value itself, while the clip rectangle below is passed by address.
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(&g, 0x200000, 0x00112233), 0);
    EXPECT_EQ(g.backgroundColour, 0x00112233u);

    const int32_t rect[6] = {1, 2, 300, 400, 4, 3};
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(&g, 0x400000, Ptr(rect)), 0);
    EXPECT_EQ(std::memcmp(g.clipRect, rect, sizeof rect), 0);
    EXPECT_EQ(g.clipRectSet, 1);
    // Zero turns the rectangle off but leaves its six numbers in place, so `clipRectSet` decides
    // whether they count.
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(&g, 0x400000, 0), 0);
    EXPECT_EQ(g.clipRectSet, 0);
    EXPECT_EQ(std::memcmp(g.clipRect, rect, sizeof rect), 0);
}

TEST(GlobalQueries, FlagBitsAndUnknownIds)
{
    _JTPCGlobalArea g{};
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(&g, 0, 0), 0);
    // A start value that no flag query returns shows whether `out` was written.
    int32_t out = 7;
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetState(&g, 4, &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(g.status, 801);
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetState(&g, 4, 1), 0);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetState(&g, 4, &out), 0);
    // The answer is 1 and not the bit's own value 4, so it can be used as a yes or no.
    EXPECT_EQ(out, 1);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetState(&g, 8, &out), 0);
    EXPECT_EQ(out, 0);
    out = 7;
    // This id is accepted with 0 but writes nothing: `out` keeps the 7, and a caller has to
    // initialise it.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetState(&g, 0x80000, &out), 0);
    EXPECT_EQ(out, 7);
    // The fit mode can be set through id 2 but not read back, and the refusal also leaves `out`
    // alone.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetState(&g, 2, &out), -6);
    EXPECT_EQ(g.status, -802);
    EXPECT_EQ(out, 7);
}

// The idle event lookup on the model's intervals: G[0] = 9,880, G[1] =
// 8,778, G[2] = 5,585, every interval at least 3,003 ms. The event of an
// interval runs from its start for `span` ms; here span 1,000 over the
// three-point curve 0, 100, 200 (step 333), so 100 ms into an event the value
// is 100 x 100 / 333 = 30.
struct LifeCase {
    // The lookup adds to the number already in its output. `want` is the total afterwards: 5 + 30
    // = 35 for a full event, 5 + 15 = 20 at half scale, and plain 5 when no event is running.
    const char* name;
    uint32_t t;
    int16_t seed;
    uint16_t span;
    ZTFixed scale;
    int16_t count;
    std::vector<int16_t> values;
    ZTFixed periodScale;
    int16_t want;  // added to a start value of 5
};

TEST(LifeModeValue, IntervalsSeedsAndGuards)
{
    const std::vector<int16_t> up = {0, 100, 200};
    const std::vector<int16_t> down = {0, -100, -200};
    // The seed picks the interval to start from. With seed 1 the second event starts at 8,778, so
    // 8,878 is 100 ms into it, while 9,980 is 1,202 ms in and past the span of 1,000. Halving the
    // period scale brings the second event of seed 0 to 4,940 but leaves the span alone. The last
    // rows are the guards: span 2 over three points would make the step 2 / 3 = 0 in whole
    // numbers, which can't be divided by.
    const std::vector<LifeCase> cases = {
        {"first event of seed 0", 100, 0, 1000, 0x10000, 3, up, 0x10000, 35},
        {"scaled by one half", 100, 0, 1000, 0x8000, 3, up, 0x10000, 20},
        // -30 x 0.75 = -22.5, rounded down: -23.
        {"negative value rounds down", 100, 0, 1000, 0xC000, 3, down, 0x10000, 5 - 23},
        {"time 0 is no event", 0, 0, 1000, 0x10000, 3, up, 0x10000, 5},
        {"after the event", 1001, 0, 1000, 0x10000, 3, up, 0x10000, 5},
        {"at the span's end", 1000, 0, 1000, 0x10000, 3, up, 0x10000, 5},
        // seed 0 repeats G[0]: the second event starts at 9,880.
        {"second event of seed 0", 9980, 0, 1000, 0x10000, 3, up, 0x10000, 35},
        {"seed 1 starts with G[1]", 8878, 1, 1000, 0x10000, 3, up, 0x10000, 35},
        {"seed 1 has no event at 9,980", 9980, 1, 1000, 0x10000, 3, up, 0x10000, 5},
        // -400 leaves the remainder 1 once made non-negative.
        {"negative seed", 8878, -400, 1000, 0x10000, 3, up, 0x10000, 35},
        {"seed -1 in the first interval", 100, -1, 1000, 0x10000, 3, up, 0x10000, 35},
        {"period scale one half", 4940 + 100, 0, 1000, 0x10000, 3, up, 0x8000, 35},
        {"span 0", 100, 0, 0, 0x10000, 3, up, 0x10000, 5},
        {"count 0", 100, 0, 1000, 0x10000, 0, {}, 0x10000, 5},
        {"count 1", 100, 0, 1000, 0x10000, 1, {50}, 0x10000, 5},
        {"span below the count", 1, 0, 2, 0x10000, 3, up, 0x10000, 5},
    };
    for (const LifeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly count values on the heap, so a read past them is caught.
        std::vector<int16_t> values(c.values);
        // Starts at 5 rather than 0, so overwriting the output and adding to it give different
        // results.
        int16_t out = 5;
        // An empty vector may return a null data pointer. The address of `out` replaces it, so the
        // count of 0 has to stop the lookup, not a null check.
        CJTPlayerCoreAPI::_GetLifeModeValue(c.t, c.seed, c.span, c.scale, &out, c.count,
                                            values.empty() ? reinterpret_cast<const int16_t*>(&out) : values.data(),
                                            c.periodScale);
        EXPECT_EQ(out, c.want);
    }
}

TEST(LifeModeValue, TheModelsFirstIntervalsAreTheGivenOnes)
{
    // The table above is worked from these numbers, so a change in the model's intervals fails
    // here first and explains failures there.
    const auto g = JTPCGetBuiltInFaceModel().lifeIntervals;
    // The size matters for negative seeds, since -400 + 401 = 1 is what makes seed -400 act like
    // seed 1. It is an ASSERT because the reads below need the entries to exist.
    ASSERT_EQ(g.size(), 401u);
    EXPECT_EQ(g[0], 9880);
    EXPECT_EQ(g[1], 8778);
    EXPECT_EQ(g[2], 5585);
}

}  // namespace

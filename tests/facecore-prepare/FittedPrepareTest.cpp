// The preparation of a character fitted to the synthetic face: the static
// pose, a frozen area, and a clip with every track kind and both kinds of
// comic effect at chosen times.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "PrepareFixture.h"
#include "fit/JTPCDerived.h"
#include "model/JTPCCore.h"
#include "model/JTPCStatus.h"
#include "model/generated/JTPCLandmarks.h"

namespace {

using zttest::Character;

// The face mesh and its companions as one comparable copy.
struct MeshCopy {
    std::vector<unsigned char> bytes;
    explicit MeshCopy(const _JTPCWorkingArea* a)
    {
        auto add = [&](const void* p, size_t n) {
            const auto* b = static_cast<const unsigned char*>(p);
            bytes.insert(bytes.end(), b, b + n);
        };
        add(a->arrays.vertices, sizeof a->arrays.vertices);
        add(a->arrays.surroundPoints, sizeof a->arrays.surroundPoints);
        add(a->arrays.mouthStripAPoints, sizeof a->arrays.mouthStripAPoints);
        add(a->arrays.mouthStripBPoints, sizeof a->arrays.mouthStripBPoints);
        add(a->arrays.lashAPoints, sizeof a->arrays.lashAPoints);
        add(a->arrays.lashBPoints, sizeof a->arrays.lashBPoints);
        add(a->arrays.eyeballAPoints, sizeof a->arrays.eyeballAPoints);
        add(a->arrays.eyeballBPoints, sizeof a->arrays.eyeballBPoints);
        for (const _JTPCFeatureGroup& g : a->arrays.featureGroups) {
            add(&g.centreX, sizeof g.centreX);
            add(&g.centreY, sizeof g.centreY);
            add(&g.halfWidth, sizeof g.halfWidth);
            add(&g.halfHeight, sizeof g.halfHeight);
        }
    }
    bool operator==(const MeshCopy& o) const { return bytes == o.bytes; }
};

TEST(FittedPrepare, StaticPoseEmptiesEverySlotAfterAFixedEffect)
{
    Character c;
    c.Fit();
    const zttest::Comics comicsB(5);
    c.area->fixedEffectCount = 1;
    c.area->fixedEffects[0] = {0, 1, {}};
    zttest::Animation anim;
    ASSERT_EQ(c.Prepare(1000, 100, anim.Build(), nullptr, comicsB.Get()), 0);
    ASSERT_EQ(c.area->comicSlots[0].effect, 0);  // the fixed effect shows
    ASSERT_EQ(c.stamps.index[0], 5);

    // The static pose of a character out of life mode, live offsets on.
    c.area->flags &= ~JTPC_AREA_LIFE_MODE;
    c.area->liveValues = {1, {3, -4, 5}, {6, -7}, {8, 9, -10, 11}};
    CJTPlayerCoreAPI::JTPCInitializeHSEData(c.area.Get());
    EXPECT_EQ(c.Prepare(1000, 100, nullptr, nullptr, comicsB.Get()), 0);
    EXPECT_EQ(c.area->status, 301);
    EXPECT_EQ(c.area->noAnimation, 1);
    for (int k = 0; k < kJTPCComicSlotCount; ++k) {
        EXPECT_EQ(c.stamps.index[k], -1) << k;
        EXPECT_EQ(c.area->comicSlots[k].effect, -1) << k;
    }
    const int16_t want[9] = {3, -4, 5, 6, -7, 8, 9, -10, 11};
    const int16_t got[9] = {c.area->headAxis0,  c.area->headAxis1,  c.area->headAxis2,
                            c.area->shoulder0,  c.area->shoulder1,  c.area->eyeball[0],
                            c.area->eyeball[1], c.area->eyeball[2], c.area->eyeball[3]};
    EXPECT_EQ(std::memcmp(want, got, sizeof want), 0);

    // Live offsets off: every move 0.
    c.area->liveValues.on = 0;
    c.area->headAxis0 = 77;
    EXPECT_EQ(c.Prepare(1000, 100, nullptr), 0);
    EXPECT_EQ(c.area->headAxis0, 0);
    EXPECT_EQ(c.area->eyeball[3], 0);
}

TEST(FittedPrepare, StaticPoseMeshIsTheRecordsBuild)
{
    Character c;
    c.Fit();
    Character twin;
    twin.Fit();
    c.area->flags &= ~JTPC_AREA_LIFE_MODE;
    // Disturb the mesh: the static pose must rebuild it from the record.
    for (_JTPCPoint3& v : c.area->arrays.vertices) v.x += 1 << 16;
    ASSERT_EQ(c.Prepare(1000, 0, nullptr), 0);
    ASSERT_TRUE(JTPCBuildMesh(twin.area.Get(), twin.record.get()));
    ZT::internal::JTPCComputeGroupBoxes(twin.area.Get());
    if ((twin.area->flags & JTPC_AREA_ROLL_CORRECTION) != 0) JTPCRollMesh(twin.area.Get(), twin.area->rollAngle);
    EXPECT_TRUE(MeshCopy(c.area.Get()) == MeshCopy(twin.area.Get()));
}

TEST(FittedPrepare, LifeModeWithoutAnimationIsPrepared)
{
    Character c;
    c.Fit();
    ASSERT_NE(c.area->flags & JTPC_AREA_LIFE_MODE, 0u);
    EXPECT_EQ(c.Prepare(1000, 100, nullptr), 0);
    EXPECT_EQ(c.area->status, 302);
    EXPECT_EQ(c.area->noAnimation, 0);
    EXPECT_EQ(c.area->templateIndex0, -1);
    // The empty animation's expression track has weight 0.
    EXPECT_EQ(c.area->animationStrength, 0);
}

TEST(FittedPrepare, FrozenKeepsTheMeshAndAdvancesTheComics)
{
    Character c;
    c.Fit();
    const zttest::Comics comicsB(6);
    c.area->fixedEffectCount = 1;
    c.area->fixedEffects[0] = {0, 2, {}};
    c.area->flags |= JTPC_AREA_FROZEN;
    for (_JTPCPoint3& v : c.area->arrays.vertices) v.y -= 3 << 16;  // a mesh a rebuild would undo
    const MeshCopy before(c.area.Get());
    zttest::Animation anim;
    anim.head = {{0, 50, 50, 50, 0}, {1000, 60, 60, 60, 0}};
    anim.expression = {{0, 1, 255, 0}};
    EXPECT_EQ(c.Prepare(1000, 500, anim.Build(), nullptr, comicsB.Get()), 0);
    EXPECT_EQ(c.area->status, 301);
    EXPECT_TRUE(MeshCopy(c.area.Get()) == before);
    EXPECT_EQ(c.area->headAxis0, 0);
    EXPECT_EQ(c.area->templateIndex0, -1);
    EXPECT_EQ(c.area->comicSlots[0].effect, 0);
    EXPECT_EQ(c.area->comicSlots[0].layer, 2);
    EXPECT_EQ(c.stamps.index[0], 6);
}

// A clip with every track kind; at 500 ms the moves lie halfway between
// their keys at 0 and 1,000 ms, weighted by the track weight 102/255, whose
// 16.16 fraction 26,214/65,536 lies just below 0.4: head (100, -50, 20) x 0.5
// = (50, -25, 10), weighted floor(19.9998) = 19, floor(-9.9999) = -10,
// floor(3.9999) = 3; the eyeballs are weighted first, floor(10 x 0.39999) = 3
// and floor(-30 x 0.39999) = -12, then halved toward zero: 1 and -6; the head
// transform halfway in double.
TEST(FittedPrepare, ClipWithEveryTrackKind)
{
    Character c;
    c.Fit();
    Character twin;
    twin.Fit();
    const zttest::Comics comicsA(7), comicsB(8);
    c.area->fixedEffectCount = 1;
    c.area->fixedEffects[0] = {0, 1, {}};
    const _JTPCComicKey comicKey = {200, 0, 0};
    zttest::Animation anim;
    anim.expression = {{0, 1, 255, 0}, {2000, 2, 255, 0}};
    anim.head = {{0, 0, 0, 0, 0}, {1000, 100, -50, 20, 0}};
    anim.shoulder = {{0, {0, 0}}, {1000, {40, -40}}};
    anim.eyeball = {{0, {0, 0, 0, 0}}, {1000, {10, 20, -30, 40}}};
    anim.viseme = {{100, 3, 255}, {900, 4, 255}};
    _JTPCHeadTransformKey h0{}, h1{};
    h0.transform[0] = 0.0;
    h0.transform[1] = 0.0;
    h0.transform[2] = 1.0;
    h0.transform[3] = 0.0;
    h1.time = 1000;
    h1.transform[0] = 10.0;
    h1.transform[1] = -4.0;
    h1.transform[2] = 2.0;
    h1.transform[3] = 30.0;
    anim.transform = {h0, h1};
    anim.comic = {{1, 0, &comicKey, 3, 0}};
    c.area->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
    ASSERT_EQ(c.Prepare(2000, 500, anim.Build(200, 102), comicsA.Get(), comicsB.Get()), 0);
    EXPECT_EQ(c.area->status, 302);
    EXPECT_EQ(c.area->animationStrength, 200);
    EXPECT_EQ(c.global.animationStrength, 0);  // never written by a preparation
    EXPECT_EQ(c.area->headMoveLive[0], 50);
    EXPECT_EQ(c.area->headMoveLive[1], -25);
    EXPECT_EQ(c.area->headMoveLive[2], 10);
    EXPECT_EQ(c.area->headAxis0, 19);
    EXPECT_EQ(c.area->headAxis1, -10);
    EXPECT_EQ(c.area->headAxis2, 3);
    EXPECT_EQ(c.area->eyeball[0], 1);
    EXPECT_EQ(c.area->eyeball[2], -6);
    EXPECT_EQ(c.area->headTransform[0], 5.0);
    EXPECT_EQ(c.area->headTransform[1], -2.0);
    EXPECT_EQ(c.area->headTransform[2], 1.5);
    EXPECT_EQ(c.area->headTransform[3], 15.0);
    EXPECT_EQ(c.area->templateIndex0, 1);
    EXPECT_EQ(c.area->templateIndex1, 2);
    EXPECT_EQ(c.area->visemeIndex0, 3);
    EXPECT_EQ(c.area->visemeIndex1, 4);
    EXPECT_EQ(c.area->visemeActive, 0);
    EXPECT_EQ(c.area->noAnimation, 0);
    EXPECT_EQ(c.area->earliestKeyTime, 0u);
    // Both kinds of effect: the fixed one in slot 0, the track's in slot 4.
    EXPECT_EQ(c.area->comicSlots[0].effect, 0);
    EXPECT_EQ(c.stamps.index[0], 8);
    EXPECT_EQ(c.area->comicSlots[4].effect, 0);
    EXPECT_EQ(c.area->comicSlots[4].layer, 3);
    EXPECT_EQ(c.area->comicSlots[4].elapsed, 300u);
    EXPECT_EQ(c.stamps.index[4], 7);
    EXPECT_EQ(c.stamps.useSetB[4], 0);

    // The mesh is the record's build, pinned, the shoulders' coordinates
    // refreshed, never deformed by the moves.
    ASSERT_TRUE(JTPCBuildMesh(twin.area.Get(), twin.record.get()));
    JTPCPinSurround(twin.area.Get());
    ZT::internal::JTPCComputeGroupBoxes(twin.area.Get());
    if ((twin.area->flags & JTPC_AREA_ROLL_CORRECTION) != 0) JTPCRollMesh(twin.area.Get(), twin.area->rollAngle);
    EXPECT_TRUE(MeshCopy(c.area.Get()) == MeshCopy(twin.area.Get()));
    for (int p : {JTPCLandmarks::kShoulderA, JTPCLandmarks::kShoulderB}) {
        const _JTPCPoint3& s = c.area->arrays.surroundPoints[p];
        const double u = (s.x / 65536.0 + 256.0) / 512.0;
        const double v = 1.0 - (s.y / 65536.0 + 256.0) / 512.0;
        EXPECT_NEAR(c.area->arrays.surroundCoords[p].u / 65536.0, u, 2.0 / 65536) << p;
        EXPECT_NEAR(c.area->arrays.surroundCoords[p].v / 65536.0, v, 2.0 / 65536) << p;
    }
}

}  // namespace

namespace {

// The evaluation time: with JTPC_AREA_TIMED clear every track is read at 0;
// past a non-zero duration at the duration; with duration 0 as given. The
// head track runs from (10, 0, 0) at 0 to (110, 0, 0) at 1,000 ms at full
// weight, read unweighted before and at its first key.
TEST(FittedPrepare, EvaluationTime)
{
    const struct {
        const char* name;
        bool timed;
        uint32_t duration, time;
        int16_t head;
    } rows[] = {
        {"untimed reads 0", false, 2000, 700, 10},
        {"untimed, another time", false, 2000, 1500, 10},
        {"timed halfway", true, 2000, 500, 60},
        {"past the duration reads the duration", true, 1000, 5000, 110},
        {"duration 0 reads the time", true, 0, 500, 60},
    };
    Character c;
    c.Fit();
    zttest::Animation anim;
    anim.head = {{0, 10, 0, 0, 0}, {1000, 110, 0, 0, 0}};
    anim.Build();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.timed)
            c.area->flags |= JTPC_AREA_TIMED;
        else
            c.area->flags &= ~JTPC_AREA_TIMED;
        CJTPlayerCoreAPI::JTPCInitializeHSEData(c.area.Get());
        ASSERT_EQ(c.Prepare(row.duration, row.time, &anim.data), 0);
        EXPECT_EQ(c.area->headAxis0, row.head);
    }
}

// An effect whose layer box fails (width 1,024) fails its slot only: the
// frame is prepared (302), the slot and its stamp are empty, and the next
// track's slot shows its effect.
TEST(FittedPrepare, FailingComicEffectLeavesItsSlotEmptyOnly)
{
    Character c;
    c.Fit();
    _JTPCComicLayerKey bad{};
    bad.opacity = 255;
    bad.widthMeasure = 10;
    bad.heightMeasure = 11;
    bad.anchor = 5;
    bad.width = 1024;
    bad.height = 16;
    const _JTPCComicLayerKey badKeys[2] = {bad, bad};
    const _JTPCComicLayerTrack badLayer = {badKeys, 2, 0};
    zttest::Comics good(7);
    _JTPCComicEffect effects[2] = {};
    effects[0] = good.Get()->effects[0];
    effects[1] = good.Get()->effects[0];
    effects[1].layerTracks[0] = &badLayer;
    const _JTPCComicEffectTrackDataCollection comicsA = {2, 0, nullptr, effects};
    const _JTPCComicKey badKey = {0, 1, 0}, goodKey = {0, 0, 0};
    zttest::Animation anim;
    anim.comic = {{1, 0, &badKey, 1, 0}, {1, 0, &goodKey, 1, 0}};
    EXPECT_EQ(c.Prepare(2000, 300, anim.Build(), &comicsA, nullptr), 0);
    EXPECT_EQ(c.area->status, 302);
    EXPECT_EQ(c.area->comicSlots[4].effect, -1);
    EXPECT_EQ(c.stamps.index[4], -1);
    EXPECT_EQ(c.area->comicSlots[5].effect, 0);
    EXPECT_EQ(c.stamps.index[5], 7);
}

}  // namespace

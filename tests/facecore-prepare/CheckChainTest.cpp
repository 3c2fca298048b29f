// The preparation's checks in their order, on a pretend-fitted frozen area:
// every status, the limits on each side, the order of the comic checks, and
// what a failing check leaves behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "PrepareFixture.h"
#include "model/JTPCStatus.h"

namespace {

using zttest::Character;

// A call as a row changes it from the passing default.
struct Call {
    // Borrowed from the loop that runs the row, which builds a new character each time.
    Character* c;
    bool nullArea = false;
    bool nullRecord = false;
    bool nullStamps = false;
    uint32_t duration = 2000;
    uint32_t time = 500;
    const _JTPCAnimationData* animation = nullptr;
    const _JTPCComicEffectTrackDataCollection* comicA = nullptr;
    const _JTPCComicEffectTrackDataCollection* comicB = nullptr;
    // Passed on as the last argument. The row that sets it to 1 gets its comic track through
    // without collection A.
    uint16_t reserved = 0;
};

// One change to the passing call and what must come back. The setter runs before the animation is
// built, so it may fill the key vectors, but key counts it wrote into the tracks would come too
// early.
struct Row {
    const char* name;
    std::function<void(Call&, zttest::Animation&, Character&)> set;
    int16_t result;
    int16_t status;  // 0: not written (the fixture's 0 stays)
};

const _JTPCExpressionKey kExprKey = {0, 0, 255, 0};
const _JTPCHeadMoveKey kHeadKey = {0, 0, 0, 0, 0};
const _JTPCComicKey kComicKey = {0, 0, 0};

// A track claiming `count` keys over a one-key array: a frozen area reads
// no key, so only the count is seen.
template <class Key>
void Claim(std::vector<Key>& keys, const Key& key)
{
    // A single real key gives the track something to point at; the large count is written over it
    // later.
    keys.assign(1, key);
}

// The rows change a fresh default call, so none depends on the row before it. Both the returned
// code and the area's status are compared, because different checks share a code: -23 comes with
// -307, -315 and -316.
TEST(PrepareChecks, ChainInOrder)
{
    // Static, so the lambdas below can name it without a capture.
    static const zttest::Comics comicsA;
    const std::vector<Row> rows = {
        {"passes", nullptr, 0, 301},
        {"null area", [](Call& k, auto&, auto&) { k.nullArea = true; }, -11, 0},
        {"area fails its check", [](Call&, auto&, Character& c) { c.area->signature[0] = 'X'; }, -2, -301},
        {"no record", [](Call& k, auto&, auto&) { k.nullRecord = true; }, -12, -302},
        {"record of type 0", [](Call&, auto&, Character& c) { c.record->type = 0; }, -22, -303},
        {"duration 1,800,000", [](Call& k, auto&, auto&) { k.duration = 1800000; }, 0, 301},
        {"duration 1,800,001", [](Call& k, auto&, auto&) { k.duration = 1800001; }, -26, -304},
        {"time 1,800,000", [](Call& k, auto&, auto&) { k.time = 1800000; }, 0, 301},
        {"time 1,800,001", [](Call& k, auto&, auto&) { k.time = 1800001; }, -26, -305},
        {"no stamps", [](Call& k, auto&, auto&) { k.nullStamps = true; }, -17, -311},
        {"65,536 expression keys", [](Call&, auto& a, auto&) { Claim(a.expression, kExprKey); }, 0, 301},
        {"65,537 expression keys", [](Call&, auto& a, auto&) { Claim(a.expression, kExprKey); }, -23, -307},
        {"65,535 head-move keys", [](Call&, auto& a, auto&) { Claim(a.head, kHeadKey); }, 0, 301},
        {"65,536 head-move keys", [](Call&, auto& a, auto&) { Claim(a.head, kHeadKey); }, -23, -315},
        {"65,536 shoulder keys",
         [](Call&, auto& a, auto&) {
             a.shoulder.assign(1, {0, {0, 0}});
         },
         -23, -316},
        {"comic tracks without A",
         [](Call&, auto& a, auto&) {
             a.comic.assign(1, {1, 0, &kComicKey, 1, 0});
         },
         -15, -310},
        {"five comic tracks without A",
         [](Call&, auto& a, auto&) {
             // Too many tracks and no collection A at once: -310 rather than -312 shows that the
             // missing collection is found before the count is tested.
             a.comic.assign(5, {1, 0, &kComicKey, 1, 0});
         },
         -15, -310},
        {"five comic tracks with A",
         [](Call& k, auto& a, auto&) {
             a.comic.assign(5, {1, 0, &kComicKey, 1, 0});
             k.comicA = comicsA.Get();
         },
         -24, -312},
        {"65,536 viseme keys",
         [](Call&, auto& a, auto&) {
             a.viseme.assign(1, {0, 0, 255});
         },
         -25, -309},
        {"65,536 head-transform keys", [](Call&, auto& a, auto&) { a.transform.assign(1, _JTPCHeadTransformKey{}); },
         -25, -313},
        {"65,536 eyeball keys are not checked",
         [](Call&, auto& a, auto&) {
             // Expects success at 65,536, the count that fails for the shoulder and viseme tracks.
             a.eyeball.assign(1, {0, {0, 0, 0, 0}});
         },
         0, 301},
        {"fixed effects without B show nothing",
         [](Call&, auto&, Character& c) {
             // A fixed effect without its collection passes, unlike a comic track without A, which
             // fails with -15.
             c.area->fixedEffectCount = 1;
             c.area->fixedEffects[0] = {0, 1, {}};
         },
         0, 301},
        {"never fitted",
         [](Call&, auto&, Character& c) {
             // Zeroing both face scales undoes what the fixture pretended.
             c.area->fitMeasures[kJTPCFitFaceScaleX] = c.area->fitMeasures[kJTPCFitFaceScaleY] = 0;
         },
         -99, -317},
        {"never fitted, static pose",
         [](Call& k, auto&, Character& c) {
             c.area->fitMeasures[kJTPCFitFaceScaleX] = c.area->fitMeasures[kJTPCFitFaceScaleY] = 0;
             c.area->flags &= ~JTPC_AREA_LIFE_MODE;
             // The null also makes the loop skip building the animation and claiming counts.
             k.animation = nullptr;
         },
         -99, -317},
        {"life pass without A",
         [](Call& k, auto& a, auto&) {
             a.comic.assign(1, {1, 0, &kComicKey, 1, 0});
             // The same track with this argument at 0 fails with -310.
             k.reserved = 1;
         },
         0, 301},
        {"no comic step, nothing comic checked",
         [](Call&, auto& a, Character& c) {
             a.comic.assign(5, {1, 0, &kComicKey, 1, 0});
             // With this flag set, five tracks and no A pass, though either fault alone fails in
             // the rows above.
             c.area->flags |= JTPC_AREA_NO_COMIC;
         },
         0, 301},
    };
    // Counts the rows claim, by row name.
    auto claimed = [](const std::string& name, zttest::Animation& a) {
        // The strings must match the row names exactly. After a rename the row would run with its
        // one real key, and a row expecting success would still pass without testing its limit.
        if (name == "65,536 expression keys") a.tracks[0].keyCount = 65536;
        if (name == "65,537 expression keys") a.tracks[0].keyCount = 65537;
        if (name == "65,535 head-move keys") a.tracks[1].keyCount = 65535;
        if (name == "65,536 head-move keys") a.tracks[1].keyCount = 65536;
        if (name == "65,536 shoulder keys") a.tracks[2].keyCount = 65536;
        if (name == "65,536 eyeball keys are not checked") a.tracks[3].keyCount = 65536;
        if (name == "65,536 viseme keys") a.tracks[4].keyCount = 65536;
        if (name == "65,536 head-transform keys") a.tracks[5].keyCount = 65536;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Character c;
        c.PretendFitted();
        // Zero marks a status the call did not write, as the null-area row expects.
        c.area->status = 0;
        zttest::Animation anim;
        Call k{&c};
        k.animation = &anim.data;
        // The first row has no setter and runs the default call.
        if (row.set) row.set(k, anim, c);
        if (k.animation == &anim.data) {
            anim.Build();
            // Must follow the build, so that the claimed count is what the call sees.
            claimed(row.name, anim);
        }
        // The flags turn into null pointers only here, so the character stays whole and its status
        // can be read even when the call was given no area.
        const int16_t r = CJTPlayerCoreAPI::JTPCPrepareFrameMT(
            k.nullArea ? nullptr : c.area.Get(), k.nullRecord ? nullptr : c.record.get(), k.duration, k.time,
            k.animation, k.comicA, k.comicB, k.nullStamps ? nullptr : &c.stamps, k.reserved);
        EXPECT_EQ(r, row.result);
        EXPECT_EQ(c.area->status, row.status);
    }
}

TEST(PrepareChecks, WhatAFailingCheckLeaves)
{
    // After the never-fitted failure: earliestKeyTime is the duration.
    {
        Character c;
        c.PretendFitted();
        c.area->fitMeasures[kJTPCFitFaceScaleX] = c.area->fitMeasures[kJTPCFitFaceScaleY] = 0;
        zttest::Animation anim;
        // A value unlike the duration 1234, so the check below proves that the failing call wrote
        // it.
        c.area->earliestKeyTime = 7;
        EXPECT_EQ(c.Prepare(1234, 0, anim.Build()), -99);
        EXPECT_EQ(c.area->earliestKeyTime, 1234u);
        EXPECT_EQ(c.area->noAnimation, 0);
    }
    // A head-move failure comes after the strength is taken from the
    // expression track: the area has it, the global area keeps 255.
    {
        Character c;
        c.PretendFitted();
        c.global.animationStrength = 255;
        zttest::Animation anim;
        anim.expression.assign(1, kExprKey);
        anim.head.assign(1, kHeadKey);
        anim.Build(99);
        // The expression track keeps its one key and passes, so the call gets as far as the
        // head-move check.
        anim.tracks[1].keyCount = 65536;
        // Shows that the 99 below comes from the call and was not there before it.
        EXPECT_EQ(c.area->animationStrength, 255);
        // Passes the data as it stands instead of building again, to keep the claimed count.
        EXPECT_EQ(c.Prepare(1000, 0, &anim.data), -23);
        EXPECT_EQ(c.area->animationStrength, 99);
        EXPECT_EQ(c.global.animationStrength, 255);
    }
    // An expression failure comes before it: the reset's 255 stays.
    {
        Character c;
        c.PretendFitted();
        zttest::Animation anim;
        anim.expression.assign(1, kExprKey);
        anim.Build(99);
        // One over the limit, since 65,536 expression keys still pass.
        anim.tracks[0].keyCount = 65537;
        EXPECT_EQ(c.Prepare(1000, 0, &anim.data), -23);
        EXPECT_EQ(c.area->animationStrength, 255);
    }
}

}  // namespace

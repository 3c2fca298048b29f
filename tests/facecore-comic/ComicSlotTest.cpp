// The comic-effect step: fixed effects, comic tracks, runs, layers and the
// stamps it hands to the player.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "ComicFixture.h"
#include "anim/JTPCComic.h"

namespace {

// The box of BoxKey: (-64, 96, 0, 64).
void ExpectBoxKeyBox(const ZTFixed* box)
{
    EXPECT_EQ(box[0], M(-64));
    EXPECT_EQ(box[1], M(96));
    EXPECT_EQ(box[2], M(0));
    EXPECT_EQ(box[3], M(64));
}

// A stamp collection whose entries show which ones the step wrote.
_tmpJTPCStampCollect MarkedStamps()
{
    _tmpJTPCStampCollect s{};
    for (int k = 0; k < 8; ++k) {
        s.index[k] = 77;
        s.useSetB[k] = 7;
    }
    return s;
}

EffectSpec Effect(uint16_t period, uint16_t defaultRepeat, uint16_t image,
                  std::vector<_JTPCComicLayerKey> layer0)
{
    EffectSpec e;
    e.period = period;
    e.defaultRepeat = defaultRepeat;
    e.imageIndex = image;
    e.layers[0] = std::move(layer0);
    return e;
}

struct Step {
    ComicFace face;
    _tmpJTPCStampCollect stamps = MarkedStamps();

    int16_t Run(uint32_t t, _JTPCAnimationData* animation, _JTPCComicEffectTrackDataCollection* a,
                _JTPCComicEffectTrackDataCollection* b)
    {
        return JTPCPrepareComicEffect(face.Get(), 0, t, animation, a, b, &stamps);
    }
    const _JTPCComicEffectSlot& Slot(int k) const { return face->comicSlots[k]; }
};

// A fixed effect whose index equals collection B's count is ignored; a valid
// one shows from the second set, on its record's layer, without end, always
// at its first moment; its first layer key at 0 ms shows that key's box, one
// at 10 ms leaves the slot empty. Slots 4 to 7 without comic tracks have no
// stamp and keep their set flag.
TEST(ComicSlots, FixedEffects)
{
    ComicCollection b({Effect(1000, 1, 11, {BoxKey(0, 200), BoxKey(500)}), Effect(1000, 1, 12, {BoxKey(10)})});
    Step step;
    step.face->fixedEffectCount = 3;
    step.face->fixedEffects[0].effect = 2;  // == effectCount
    step.face->fixedEffects[0].layer = 4;
    step.face->fixedEffects[1].effect = 0;
    step.face->fixedEffects[1].layer = 3;
    step.face->fixedEffects[2].effect = 1;
    step.face->fixedEffects[2].layer = 2;
    step.face->fixedEffects[3].effect = 0;  // beyond the count

    ASSERT_EQ(step.Run(12345, nullptr, nullptr, b.Get()), 1);

    EXPECT_EQ(step.Slot(0).effect, -1);
    EXPECT_EQ(step.stamps.index[0], -1);
    EXPECT_EQ(step.stamps.useSetB[0], 1);

    const _JTPCComicEffectSlot& s = step.Slot(1);
    EXPECT_EQ(s.effect, 0);
    EXPECT_EQ(step.stamps.index[1], 11);
    EXPECT_EQ(step.stamps.useSetB[1], 1);
    EXPECT_EQ(s.layer, 3);
    EXPECT_EQ(s.repeatCount, 0xFFFF);
    EXPECT_EQ(s.elapsed, 0u);
    EXPECT_EQ(s.startTime, 0u);
    EXPECT_EQ(s.period, 1000u);
    EXPECT_EQ(s.layers[0].state, 1);
    EXPECT_EQ(s.layers[0].opacityA, 200);
    EXPECT_EQ(s.layers[0].timeA, 0u);
    EXPECT_EQ(s.layers[0].timeB, 500u);
    ExpectBoxKeyBox(s.layers[0].boxA);
    for (int j = 1; j < 4; ++j) EXPECT_EQ(s.layers[j].state, 0xFF);

    EXPECT_EQ(step.Slot(2).effect, -1);
    EXPECT_EQ(step.stamps.index[2], -1);
    EXPECT_EQ(step.Slot(3).effect, -1);
    EXPECT_EQ(step.stamps.index[3], -1);
    for (int k = 4; k < 8; ++k) {
        EXPECT_EQ(step.Slot(k).effect, -1);
        EXPECT_EQ(step.stamps.index[k], -1);
        EXPECT_EQ(step.stamps.useSetB[k], 7) << "slot " << k;
    }
}

// An effect of period 1,000 run twice from 5,000 ms.
TEST(ComicSlots, RunsOfAStartedEffect)
{
    ComicCollection a({Effect(1000, 1, 21, {BoxKey(0), BoxKey(1000)})});
    ComicAnimation anim({{2, {{5000, 0, 2}}}});
    struct Case {
        uint32_t t;
        int effect;
        uint32_t elapsed;
    };
    const Case cases[] = {{4999, -1, 0}, {5000, 0, 0}, {5999, 0, 999}, {6000, 0, 0},
                          {6500, 0, 500}, {6999, 0, 999}, {7000, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Step step;
        ASSERT_EQ(step.Run(c.t, anim.Get(), a.Get(), nullptr), 1);
        const _JTPCComicEffectSlot& s = step.Slot(4);
        EXPECT_EQ(s.effect, c.effect);
        EXPECT_EQ(step.stamps.index[4], c.effect < 0 ? -1 : 21);
        EXPECT_EQ(step.stamps.useSetB[4], 0);
        for (int k = 5; k < 8; ++k) EXPECT_EQ(step.stamps.index[k], -1);
        if (c.effect >= 0) {
            EXPECT_EQ(s.elapsed, c.elapsed);
            EXPECT_EQ(s.repeatCount, 2);
            EXPECT_EQ(s.startTime, 5000u);
            EXPECT_EQ(s.layer, 2);
            EXPECT_EQ(s.layers[0].state, 1);
        } else {
            for (const _JTPCComicLayerState& l : s.layers) EXPECT_EQ(l.state, 0xFF);
        }
    }
}

// Of the keys that have started, the later one holds the slot; a key not
// yet started does nothing; a repeat of 0 runs the effect's defaultRepeat
// times, and the host's key keeps its 0.
TEST(ComicSlots, LastStartedKeyWinsAndDefaultRepeat)
{
    ComicCollection a({Effect(1000, 1, 30, {BoxKey(0), BoxKey(1000)}),
                       Effect(1000, 3, 31, {BoxKey(0), BoxKey(1000)}),
                       Effect(1000, 1, 32, {BoxKey(0), BoxKey(1000)})});
    ComicAnimation anim({{1, {{0, 0, 5}, {100, 1, 0}, {10000, 2, 1}}}});
    Step step;
    ASSERT_EQ(step.Run(2600, anim.Get(), a.Get(), nullptr), 1);
    const _JTPCComicEffectSlot& s = step.Slot(4);
    EXPECT_EQ(s.effect, 1);
    EXPECT_EQ(step.stamps.index[4], 31);
    EXPECT_EQ(s.startTime, 100u);
    EXPECT_EQ(s.repeatCount, 3);
    EXPECT_EQ(s.elapsed, 500u);  // third run of (2600 - 100)
    EXPECT_EQ(anim.Keys(0)[1].repeat, 0);
    // Three runs from 100 end at 3,100.
    ASSERT_EQ(step.Run(3100, anim.Get(), a.Get(), nullptr), 1);
    EXPECT_EQ(step.Slot(4).effect, -1);
    EXPECT_EQ(step.stamps.index[4], -1);
}

// Past one layer's last key only that layer hides; at a layer's last key both
// bracketing keys are that key.
TEST(ComicSlots, LayersEndOnTheirOwn)
{
    EffectSpec e = Effect(2000, 1, 40, {BoxKey(0, 10), BoxKey(400, 20)});
    e.layers[2] = std::vector<_JTPCComicLayerKey>{BoxKey(0, 30), BoxKey(900, 40)};
    ComicCollection a({e});
    ComicAnimation anim({{1, {{0, 0, 0xFFFF}}}});

    Step step;
    ASSERT_EQ(step.Run(600, anim.Get(), a.Get(), nullptr), 1);
    const _JTPCComicEffectSlot& s = step.Slot(4);
    EXPECT_EQ(s.effect, 0);
    EXPECT_EQ(s.layers[0].state, 0xFF);
    EXPECT_EQ(s.layers[1].state, 0xFF);
    EXPECT_EQ(s.layers[2].state, 1);
    EXPECT_EQ(s.layers[2].timeA, 0u);
    EXPECT_EQ(s.layers[2].timeB, 900u);
    EXPECT_EQ(s.layers[2].opacityA, 30);
    EXPECT_EQ(s.layers[2].opacityB, 40);

    ASSERT_EQ(step.Run(900, anim.Get(), a.Get(), nullptr), 1);
    EXPECT_EQ(s.layers[2].state, 1);
    EXPECT_EQ(s.layers[2].timeA, 900u);
    EXPECT_EQ(s.layers[2].timeB, 900u);
    EXPECT_EQ(s.layers[2].opacityA, 40);
    EXPECT_EQ(s.layers[2].opacityB, 40);

    // An endless effect runs on: 2,000 ms later it is where it was.
    ASSERT_EQ(step.Run(2900, anim.Get(), a.Get(), nullptr), 1);
    EXPECT_EQ(s.elapsed, 900u);
    EXPECT_EQ(s.layers[2].timeA, 900u);
}

// The previous key's anchor decides whether the quad follows head and roll.
TEST(ComicSlots, FollowFlagsFromTheAnchor)
{
    struct Case {
        uint8_t anchor;
        uint8_t head, roll;
    };
    const Case cases[] = {{5, 1, 1}, {105, 0, 1}, {185, 0, 0}, {55, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        _JTPCComicLayerKey first = BoxKey(0);
        first.anchor = c.anchor;
        ComicCollection a({Effect(1000, 1, 0, {first, BoxKey(1000)})});
        ComicAnimation anim({{1, {{0, 0, 1}}}});
        Step step;
        ASSERT_EQ(step.Run(10, anim.Get(), a.Get(), nullptr), 1);
        EXPECT_EQ(step.Slot(4).layers[0].followHead, c.head);
        EXPECT_EQ(step.Slot(4).layers[0].followRoll, c.roll);
        EXPECT_EQ(step.Slot(4).layers[0].vertexB, 5);
    }
}

// A layer key whose box fails empties its own slot and fails the step with
// -314; the slots after it are filled for the new time all the same.
TEST(ComicSlots, FailingSlotIsEmptiedAndTheRestFilled)
{
    _JTPCComicLayerKey tooWide = BoxKey(0);
    tooWide.width = 1024;
    ComicCollection a({Effect(1000, 1, 50, {tooWide, BoxKey(1000)}), Effect(1000, 1, 51, {BoxKey(0), BoxKey(1000)})});
    ComicAnimation good({{1, {{0, 1, 0xFFFF}}}, {1, {{0, 1, 0xFFFF}}}, {1, {{0, 1, 0xFFFF}}}});
    ComicAnimation bad({{1, {{0, 0, 0xFFFF}}}, {1, {{0, 1, 0xFFFF}}}, {1, {{0, 1, 0xFFFF}}}});

    Step step;
    // A frame before leaves every slot showing something.
    ASSERT_EQ(step.Run(100, good.Get(), a.Get(), nullptr), 1);
    ASSERT_EQ(step.Slot(4).effect, 1);
    step.face->status = 301;

    EXPECT_EQ(step.Run(700, bad.Get(), a.Get(), nullptr), -1);
    EXPECT_EQ(step.face->status, -314);
    EXPECT_EQ(step.Slot(4).effect, -1);
    EXPECT_EQ(step.stamps.index[4], -1);
    for (const _JTPCComicLayerState& l : step.Slot(4).layers) EXPECT_EQ(l.state, 0xFF);
    for (int k = 5; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(step.Slot(k).effect, 1);
        EXPECT_EQ(step.Slot(k).elapsed, 700u);
        EXPECT_EQ(step.stamps.index[k], 51);
        EXPECT_EQ(step.Slot(k).layers[0].state, 1);
    }
    EXPECT_EQ(step.stamps.index[7], -1);
}

// A fixed effect of index 256 or more (from a collection that large) cannot
// be held: -313, its slot empty, the others filled.
TEST(ComicSlots, EffectIndexBeyondTheSlotsFailsItsSlot)
{
    std::vector<EffectSpec> specs(300, Effect(1000, 1, 60, {BoxKey(0), BoxKey(1000)}));
    ComicCollection b(std::move(specs));
    Step step;
    step.face->fixedEffectCount = 2;
    step.face->fixedEffects[0].effect = 256;
    step.face->fixedEffects[1].effect = 255;
    EXPECT_EQ(step.Run(0, nullptr, nullptr, b.Get()), -1);
    EXPECT_EQ(step.face->status, -313);
    EXPECT_EQ(step.Slot(0).effect, -1);
    EXPECT_EQ(step.stamps.index[0], -1);
    EXPECT_EQ(step.Slot(1).effect, 255);
    EXPECT_EQ(step.stamps.index[1], 60);
}

// Host records the step cannot trust: comic keys naming no effect of
// collection A start nothing (an earlier good key keeps the slot); an
// endless effect of period 0 stays at its first moment; counts with null
// arrays hold nothing; the fixed-effect count is bounded to 0-4. Run under
// the sanitizers, none of it reads outside an array or divides by zero.
TEST(ComicSlots, UntrustedRecords)
{
    ComicCollection a({Effect(0, 1, 70, {BoxKey(0), BoxKey(1000)}), Effect(1000, 1, 71, {BoxKey(0), BoxKey(1000)})});
    const int16_t badEffects[] = {-1, 2, 300, -32768};
    for (int16_t bad : badEffects) {
        SCOPED_TRACE(bad);
        ComicAnimation anim({{1, {{0, 1, 1}, {10, bad, 0}}}, {1, {{0, bad, 0}}}});
        Step step;
        ASSERT_EQ(step.Run(20, anim.Get(), a.Get(), nullptr), 1);
        EXPECT_EQ(step.Slot(4).effect, 1);
        EXPECT_EQ(step.Slot(4).startTime, 0u);
        EXPECT_EQ(step.stamps.index[4], 71);
        EXPECT_EQ(step.Slot(5).effect, -1);
        EXPECT_EQ(step.stamps.index[5], -1);
        EXPECT_EQ(anim.Keys(1)[0].repeat, 0);
    }

    // Period 0, endless: as a comic key and as a fixed effect.
    {
        ComicAnimation anim({{1, {{0, 0, 0xFFFF}}}});
        Step step;
        step.face->fixedEffectCount = 1;
        step.face->fixedEffects[0].effect = 0;
        ASSERT_EQ(step.Run(12345, anim.Get(), a.Get(), a.Get()), 1);
        for (int k : {0, 4}) {
            SCOPED_TRACE(k);
            EXPECT_EQ(step.Slot(k).effect, 0);
            EXPECT_EQ(step.Slot(k).elapsed, 0u);
            EXPECT_EQ(step.Slot(k).layers[0].state, 1);
            EXPECT_EQ(step.Slot(k).layers[0].timeA, 0u);
        }
        // With a finite repeat count it has ended at once.
        ComicAnimation twice({{1, {{0, 0, 2}}}});
        ASSERT_EQ(step.Run(0, twice.Get(), a.Get(), nullptr), 1);
        EXPECT_EQ(step.Slot(4).effect, -1);
    }

    // Counts with null arrays.
    {
        _JTPCComicEffectTrackDataCollection noEffects{5, 0, nullptr, nullptr};
        ComicAnimation anim({{1, {{0, 0, 1}}}});
        Step step;
        step.face->fixedEffectCount = 1;
        step.face->fixedEffects[0].effect = 0;
        ASSERT_EQ(step.Run(10, anim.Get(), &noEffects, &noEffects), 1);
        EXPECT_EQ(step.Slot(0).effect, -1);
        EXPECT_EQ(step.Slot(4).effect, -1);
        EXPECT_EQ(step.stamps.useSetB[4], 0);

        _JTPCComicTrack keyless{3, 0, nullptr, 1, 0};
        _JTPCAnimationData keylessAnim{};
        keylessAnim.comicTrackCount = 1;
        keylessAnim.comicTracks = &keyless;
        ASSERT_EQ(step.Run(10, &keylessAnim, a.Get(), nullptr), 1);
        EXPECT_EQ(step.Slot(4).effect, -1);
        EXPECT_EQ(step.stamps.index[4], -1);

        // No tracks at all: a count without an array, an array without a count.
        _JTPCAnimationData noTracks{};
        noTracks.comicTrackCount = 2;
        step.stamps = MarkedStamps();
        ASSERT_EQ(step.Run(10, &noTracks, a.Get(), nullptr), 1);
        EXPECT_EQ(step.stamps.index[4], -1);
        EXPECT_EQ(step.stamps.useSetB[4], 7);
        noTracks.comicTrackCount = 0;
        noTracks.comicTracks = &keyless;
        ASSERT_EQ(step.Run(10, &noTracks, a.Get(), nullptr), 1);
        EXPECT_EQ(step.stamps.useSetB[5], 7);

        // A layer track with a count and no keys is a track without keys.
        ComicCollection b({Effect(1000, 1, 80, {BoxKey(0), BoxKey(1000)})});
        b.Track(0, 0).keys = nullptr;
        ASSERT_EQ(step.Run(10, anim.Get(), b.Get(), nullptr), -1);
        EXPECT_EQ(step.face->status, -314);
        EXPECT_EQ(step.Slot(4).effect, -1);
        EXPECT_EQ(step.stamps.index[4], -1);
    }

    // More than four comic tracks counted over an array of four.
    {
        ComicAnimation anim({{1, {{0, 1, 1}}}, {1, {{0, 1, 1}}}, {1, {{0, 1, 1}}}, {1, {{0, 1, 1}}}});
        anim.Get()->comicTrackCount = 9;
        Step step;
        ASSERT_EQ(step.Run(10, anim.Get(), a.Get(), nullptr), 1);
        for (int k = 4; k < 8; ++k) EXPECT_EQ(step.Slot(k).effect, 1);
    }

    // fixedEffectCount written outside 0-4.
    for (int count : {7, -1, 1000000}) {
        SCOPED_TRACE(count);
        Step step;
        step.face->fixedEffectCount = count;
        for (_JTPCFixedEffect& f : step.face->fixedEffects) f.effect = 1;
        ASSERT_EQ(step.Run(10, nullptr, nullptr, a.Get()), 1);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(step.Slot(k).effect, count > 0 ? 1 : -1);
        for (int k = 4; k < 8; ++k) EXPECT_EQ(step.Slot(k).effect, -1);
    }
}

// The step refuses a null area, and an area that is not one with -312
// without touching its slots; a null stamp collection still fills the slots.
TEST(ComicSlots, AreaAndStampChecks)
{
    ComicCollection a({Effect(1000, 1, 90, {BoxKey(0), BoxKey(1000)})});
    ComicAnimation anim({{1, {{0, 0, 1}}}});
    _tmpJTPCStampCollect stamps{};
    EXPECT_EQ(JTPCPrepareComicEffect(nullptr, 0, 10, anim.Get(), a.Get(), nullptr, &stamps), -1);

    Step step;
    ASSERT_EQ(JTPCPrepareComicEffect(step.face.Get(), 0, 10, anim.Get(), a.Get(), nullptr, nullptr), 1);
    EXPECT_EQ(step.Slot(4).effect, 0);

    step.face->signature[0] = 'X';
    step.face->comicSlots[4].effect = 5;
    EXPECT_EQ(step.Run(10, anim.Get(), a.Get(), nullptr), -1);
    EXPECT_EQ(step.face->status, -312);
    EXPECT_EQ(step.Slot(4).effect, 5);
    EXPECT_EQ(step.stamps.index[4], 77);
}

// The slot routines on their own: reset, start and the key search.
TEST(ComicSlots, SlotRoutines)
{
    ComicCollection a({Effect(750, 1, 0, {BoxKey(100, 1), BoxKey(200, 2), BoxKey(200, 3), BoxKey(300, 4)})});
    ComicFace face;
    _JTPCWorkingArea* area = face.Get();

    ASSERT_EQ(JTPCResetEffectSlot(area, 6), 1);
    const _JTPCComicEffectSlot& s = area->comicSlots[6];
    EXPECT_EQ(s.effect, -1);
    EXPECT_EQ(s.opacity, 0);
    EXPECT_EQ(s.period, 0u);
    const _JTPCTexCoord unit[4] = {{0, 0}, {ZTFIX_ONE, 0}, {0, ZTFIX_ONE}, {ZTFIX_ONE, ZTFIX_ONE}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.quadCoords[i].u, unit[i].u);
        EXPECT_EQ(s.quadCoords[i].v, unit[i].v);
    }
    for (const _JTPCComicLayerState& l : s.layers) {
        EXPECT_EQ(l.state, 0xFF);
        EXPECT_EQ(l.followHead, 1);
        EXPECT_EQ(l.followRoll, 1);
    }
    EXPECT_EQ(JTPCResetEffectSlot(nullptr, 0), 0);
    EXPECT_EQ(JTPCResetEffectSlot(area, 8), 0);

    area->comicSlots[6].layers[0].frame = 9;
    area->comicSlots[6].layers[1].frame = 9;
    ASSERT_EQ(JTPCStartEffectSlot(area, a.Get(), 0, 6), 1);
    EXPECT_EQ(s.period, 750u);
    EXPECT_EQ(s.elapsed, 0u);
    EXPECT_EQ(s.layers[0].frame, 0);
    EXPECT_EQ(s.layers[1].frame, 9);  // no track
    EXPECT_EQ(JTPCStartEffectSlot(area, a.Get(), 1, 6), 0);
    EXPECT_EQ(JTPCStartEffectSlot(area, a.Get(), 256, 6), 0);
    EXPECT_EQ(JTPCStartEffectSlot(nullptr, a.Get(), 0, 6), 0);

    // Keys at 100, 200, 200, 300 (opacities 1 to 4).
    struct Case {
        uint32_t time;
        int previous, next;  // opacity of the key found, 0 none
    };
    const Case cases[] = {{99, 0, 0}, {100, 1, 2}, {199, 1, 2}, {200, 3, 4}, {250, 3, 4}, {300, 4, 4}, {301, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const _JTPCComicLayerKey* previous = &a.Track(0, 0).keys[0];
        const _JTPCComicLayerKey* next = previous;
        ASSERT_EQ(JTPCFindEffectKeys(area, a.Get(), &previous, &next, 0, 0, c.time, 6), 1);
        EXPECT_EQ(previous ? previous->opacity : 0, c.previous);
        EXPECT_EQ(next ? next->opacity : 0, c.next);
    }
    const _JTPCComicLayerKey* previous = nullptr;
    const _JTPCComicLayerKey* next = nullptr;
    EXPECT_EQ(JTPCFindEffectKeys(area, a.Get(), &previous, &next, 1, 0, 150, 6), 0);  // no track
    EXPECT_EQ(JTPCFindEffectKeys(area, a.Get(), &previous, &next, 4, 0, 150, 6), 0);
    EXPECT_EQ(JTPCFindEffectKeys(area, a.Get(), &previous, &next, 0, 1, 150, 6), 0);
    EXPECT_EQ(JTPCFindEffectKeys(area, a.Get(), &previous, &next, 0, 0, 150, 8), 0);
}

// The frame list the layer plays is the previous key's.
TEST(ComicSlots, FrameListOfThePreviousKey)
{
    ComicCollection a({Effect(1000, 1, 0,
                              {LayerKey(0, 5, 0, 10, 32, 11, 16, 255, 3), LayerKey(500, 5, 0, 10, 32, 11, 16, 255, 6)})});
    ComicAnimation anim({{1, {{0, 0, 1}}}});
    Step step;
    ASSERT_EQ(step.Run(499, anim.Get(), a.Get(), nullptr), 1);
    EXPECT_EQ(step.Slot(4).layers[0].frameListIndex, 3);
    ASSERT_EQ(step.Run(500, anim.Get(), a.Get(), nullptr), 1);
    EXPECT_EQ(step.Slot(4).layers[0].frameListIndex, 6);
}

// Characters prepared in parallel on one animation record and one
// collection, with keys of repeat 0: each gets the same slots as one
// prepared alone, and the host's records stay as they were.
TEST(ComicSlots, CharactersShareHostRecords)
{
    ComicCollection a({Effect(1000, 4, 5, {BoxKey(0), BoxKey(1000)}), Effect(300, 2, 6, {BoxKey(0), BoxKey(1000)})});
    ComicAnimation anim({{1, {{0, 0, 0}, {50, 1, 0}}}, {2, {{0, 1, 0}}}, {3, {{20, 0, 0}}}});
    const std::vector<_JTPCComicKey> before = anim.Keys(0);

    Step alone;
    ASSERT_EQ(alone.Run(3456, anim.Get(), a.Get(), nullptr), 1);

    constexpr int kCharacters = 6;
    std::vector<std::unique_ptr<Step>> steps;
    for (int i = 0; i < kCharacters; ++i) steps.push_back(std::make_unique<Step>());
    std::vector<std::thread> threads;
    std::vector<int16_t> results(kCharacters, 0);
    for (int i = 0; i < kCharacters; ++i) {
        threads.emplace_back([&, i] {
            for (int frame = 0; frame < 50; ++frame) results[i] = steps[i]->Run(3456, anim.Get(), a.Get(), nullptr);
        });
    }
    for (std::thread& t : threads) t.join();

    for (int i = 0; i < kCharacters; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i], 1);
        for (int k = 4; k < 7; ++k) {
            EXPECT_EQ(steps[i]->Slot(k).effect, alone.Slot(k).effect);
            EXPECT_EQ(steps[i]->Slot(k).elapsed, alone.Slot(k).elapsed);
            EXPECT_EQ(steps[i]->Slot(k).repeatCount, alone.Slot(k).repeatCount);
            EXPECT_EQ(std::memcmp(steps[i]->Slot(k).layers, alone.Slot(k).layers, sizeof alone.Slot(k).layers), 0);
        }
    }
    // Slot 4: effect 1 from 50 ms, twice 300 ms, has ended; slot 5: effect 1
    // from 0, ended; slot 6: effect 0 from 20 ms, 4 runs of 1,000, in its
    // fourth run at 436 ms.
    EXPECT_EQ(alone.Slot(4).effect, -1);
    EXPECT_EQ(alone.Slot(5).effect, -1);
    EXPECT_EQ(alone.Slot(6).effect, 0);
    EXPECT_EQ(alone.Slot(6).elapsed, 436u);
    EXPECT_EQ(alone.Slot(6).repeatCount, 4);
    EXPECT_EQ(std::memcmp(anim.Keys(0).data(), before.data(), before.size() * sizeof before[0]), 0);
    for (size_t i = 0; i < 3; ++i)
        for (const _JTPCComicKey& key : anim.Keys(i)) EXPECT_EQ(key.repeat, 0);
}

}  // namespace

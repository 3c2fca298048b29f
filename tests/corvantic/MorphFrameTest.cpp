// The parallel morph driver and the live stage on a fitted character: the
// statuses, the live record's arithmetic, templates adding up, the static
// pose and the frozen character morphed at most once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "PrepareFixture.h"
#include "ZTParallel.h"
#include "ZTImage.h"
#include "anim/JTPCAnimPresets.h"
#include "anim/JTPCAnimRecords.h"
#include "model/JTPCFaceModel.h"

namespace {

using zttest::Character;

// Runs the morph driver and, in one table, the live stage by itself on fitted characters, then
// checks return codes, statuses and the points left in the working area. A test usually resets the
// animation state with JTPCInitializeHSEData, writes indexes, axes or flags into the area, calls
// Morph and compares the vertices byte for byte with those of a second character. The reset has to
// come before those writes, because it clears the state they set. Expected values are therefore
// mostly relative, one run against another, and few depend on the model's own coordinates.
const _JTPCChannelRecord kTargetsAndBones[2] = {{5, 0, 0}, {6, 0, 0}};

// A template of the morph targets and bones: weight 256 on the targets
// named, bones at rest.
_JTPCExpressionTemplate TargetTemplate(std::initializer_list<int> targets, uint16_t weight = 256)
{
    // Zero initialisation gives weight 0 to each target that is not named, so a template moves
    // only what its list asks for.
    _JTPCExpressionTemplate t{};
    t.channelCount = 2;
    for (uint16_t& b : t.boneValues) b = 127;
    for (int k : targets) t.targetWeights[k] = weight;
    // The template holds just a pointer to its channels. The array has namespace scope, so the
    // pointer stays valid when the template is returned by value and copied into live records.
    t.channels = kTargetsAndBones;
    return t;
}

// One fitted character with its render target, ready for an ordinary animated frame. Tests build a
// new one for each run they compare, so no vertices or state carry over from an earlier run.
struct Morphed {
    std::unique_ptr<Character> c = std::make_unique<Character>();
    _ZTImage target{};
    Morphed()
    {
        c->Fit();
        // Static poses, life mode, freezing and roll correction are switched off here. A test of
        // one of these turns it on again after construction, as the static pose and frozen tests
        // do.
        c->area->noAnimation = 0;
        c->area->flags &= ~(JTPC_AREA_LIFE_MODE | JTPC_AREA_FROZEN | JTPC_AREA_ROLL_CORRECTION);
    }
    _JTPCWorkingArea* a() const { return c->area.Get(); }
    // The argument order differs from the driver's: collection A, live record, collection B, then
    // the preset frame. With no arguments the frame has nothing to apply, which still counts as
    // success and gives the rest face used as a reference.
    int16_t Morph(const _JTPCExpressionTemplateCollection* collA = nullptr, _JTPCWUMorphData* live = nullptr,
                  const _JTPCExpressionTemplateCollection* collB = nullptr,
                  const _JTPCExpressionTemplateEx* frame = nullptr)
    {
        return CJTPlayerCoreAPI::JTPCParallelMorphFrameMTGL(a(), nullptr, collA, frame, &target, nullptr, live, collB);
    }
    // Returns a copy, so the points can outlive the character or be kept from before a morph that
    // overwrites them.
    std::vector<_JTPCPoint3> Vertices() const
    {
        return {a()->arrays.vertices, a()->arrays.vertices + kJTPCFaceVertexCount};
    }
};

bool Same(const _JTPCPoint3& p, const _JTPCPoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

TEST(ParallelMorph, StatusTable)
{
    const _JTPCExpressionTemplate empty{};  // channel count 0
    const _JTPCExpressionTemplateCollection emptyCollection{1, &empty};
    struct Case {
        const char* name;
        std::function<int16_t(Morphed&)> run;
        int16_t result;
        int16_t status;
        // True if the frame gets as far as refreshing the points derived from the vertices. A
        // refused call must leave those points alone.
        bool chainRuns;
    };
    const Case cases[] = {
        {"null area",
         [](Morphed&) {
             // With no area there is nowhere to write a status, so the 777 stored by the loop is
             // expected to remain in the fixture's own area.
             _ZTImage t{};
             return CJTPlayerCoreAPI::JTPCParallelMorphFrameMTGL(nullptr, nullptr, nullptr, nullptr, &t, nullptr,
                                                                 nullptr, nullptr);
         },
         -11, 777, false},
        {"copied area",
         [](Morphed& m) {
             // The bytes are identical and only the address differs, and that alone must get the
             // call refused with -2.
             auto copy = std::make_unique<unsigned char[]>(sizeof(_JTPCWorkingArea));
             std::memcpy(copy.get(), m.a(), sizeof(_JTPCWorkingArea));
             auto* other = reinterpret_cast<_JTPCWorkingArea*>(copy.get());
             const int16_t r = CJTPlayerCoreAPI::JTPCParallelMorphFrameMTGL(other, nullptr, nullptr, nullptr, &m.target,
                                                                            nullptr, nullptr, nullptr);
             // The status lands in the copy, which is freed when the lambda returns. It is carried
             // back so that the common check in the loop can read it.
             m.a()->status = other->status;
             return r;
         },
         -2, -401, false},
        {"null target",
         [](Morphed& m) {
             return CJTPlayerCoreAPI::JTPCParallelMorphFrameMTGL(m.a(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                 nullptr, nullptr);
         },
         -4, -408, false},
        {"template of no channels",
         [&](Morphed& m) {
             // Index 0 does exist in the collection, so the refusal comes from the template's
             // channel count of 0 and not from a bad index.
             m.a()->templateIndex0 = 0;
             m.a()->exprValue0 = 0x10000;
             return m.Morph(&emptyCollection);
         },
         -1, -413, false},
        {"nothing to apply", [](Morphed& m) { return m.Morph(); }, 0, 402, true},
    };
    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Morphed m;
        // A marker that differs from each status a call is expected to write, so an untouched
        // status can be told from a written one.
        m.a()->status = 777;
        // Marker points: after a refused call the first must still read {1, 2, 3}, and after a
        // successful one it must have been replaced.
        for (_JTPCPoint3& p : m.a()->arrays.eyeballAPoints) p = {1, 2, 3};
        EXPECT_EQ(c.run(m), c.result);
        EXPECT_EQ(m.a()->status, c.status);
        const _JTPCWorkingArea* a = m.a();
        EXPECT_EQ(Same(a->arrays.eyeballAPoints[0], {1, 2, 3}), !c.chainRuns);
        if (!c.chainRuns) continue;
        // The outer points are plain copies of vertices picked through the model's map, so they
        // must match exactly and follow the vertices of the same frame.
        for (size_t i = 0; i < model.outerCopyMap.size(); ++i)
            EXPECT_TRUE(Same(a->arrays.outerPoints[i], a->arrays.vertices[model.outerCopyMap[i]])) << i;
        // One index walks both eyeball lists, so eyeball B needs at least as many entries as
        // eyeball A.
        for (size_t j = 0; j < model.eyeballA.size(); ++j) {
            EXPECT_TRUE(Same(a->arrays.eyeballAPoints[j], a->arrays.vertices[model.eyeballA[j]])) << j;
            EXPECT_TRUE(Same(a->arrays.eyeballBPoints[j], a->arrays.vertices[model.eyeballB[j]])) << j;
        }
    }
}

// The live stage alone: each case sets up the area and the record, runs it
// and checks what it must leave.
TEST(ParallelMorph, LiveStageTable)
{
    const _JTPCExpressionTemplate active = TargetTemplate({2, 7}, 120);
    const _JTPCExpressionTemplateCollection collection{1, &active};
    struct Case {
        const char* name;
        std::function<void(_JTPCWorkingArea*, _JTPCWUMorphData&)> setUp;
        // The check receives the record as well as the area, because the stage also writes to the
        // record, as the stored strength shows.
        std::function<void(const _JTPCWorkingArea*, const _JTPCWUMorphData&)> check;
    };
    const Case cases[] = {
        {"strength 300 stored as 255",
         [](_JTPCWorkingArea*, _JTPCWUMorphData& l) {
             // All weights are 0, so the case concerns only the strength, which is capped in the
             // caller's own record.
             l.liveTemplate = TargetTemplate({}, 0);
             l.liveStrength = 300;
         },
         [](const _JTPCWorkingArea*, const _JTPCWUMorphData& l) { EXPECT_EQ(l.liveStrength, 255); }},
        {"head sums clamp to +-255",
         [](_JTPCWorkingArea* a, _JTPCWUMorphData& l) {
             // 200 + 100 = 300 stops at 255 and -200 - 100 = -300 stops at -255. The limited sum
             // must appear both in headMoveLive and in the head axis.
             a->headMoveLive[0] = 200;
             l.liveHeadX = 100;
             a->headMoveLive[2] = -200;
             l.liveHeadZ = -100;
         },
         [](const _JTPCWorkingArea* a, const _JTPCWUMorphData&) {
             EXPECT_EQ(a->headMoveLive[0], 255);
             EXPECT_EQ(a->headAxis0, 255);
             EXPECT_EQ(a->headMoveLive[2], -255);
             EXPECT_EQ(a->headAxis2, -255);
         }},
        {"strength 128, shoulder -100 truncates to -50",
         [](_JTPCWorkingArea* a, _JTPCWUMorphData& l) {
             a->animationStrength = 128;
             // Cleared so that the expected shoulder comes from the live value alone. The negative
             // input matters: rounding down would give -51, while truncating toward zero gives
             // -50.
             a->shoulderExtra[0] = 0;
             l.liveShoulder0 = -100;
             l.liveEyeball[1] = -100;
         },
         [](const _JTPCWorkingArea* a, const _JTPCWUMorphData&) {
             EXPECT_EQ(a->shoulder0, -50);  // 128 x -100 / 255 = -50.2
             EXPECT_EQ(a->eyeball[1], -50);
         }},
        {"eyeballs unclamped",
         [](_JTPCWorkingArea* a, _JTPCWUMorphData& l) {
             // 250 + 100 = 350 is kept whole, unlike the head sums, which stop at 255.
             a->eyeball[0] = 250;
             l.liveEyeball[0] = 100;
         },
         [](const _JTPCWorkingArea* a, const _JTPCWUMorphData&) { EXPECT_EQ(a->eyeball[0], 350); }},
        {"strength above 255 used as 255",
         [](_JTPCWorkingArea* a, _JTPCWUMorphData& l) {
             // Used as it stands, 400 would give 400 x 100 / 255 = 156. The cap applies only to
             // the value used in the sum, so the area's field still reads 400 afterwards.
             a->animationStrength = 400;
             l.liveHeadY = 100;
         },
         [](const _JTPCWorkingArea* a, const _JTPCWUMorphData&) {
             EXPECT_EQ(a->headAxis1, 100);
             EXPECT_EQ(a->animationStrength, 400);
         }},
        {"mode 1 resets, visemes kept",
         [](_JTPCWorkingArea* a, _JTPCWUMorphData& l) {
             // The template index and head axis must go back to -1 and 0. The two visemes have
             // different indexes and values, so a swap between the slots would show as well as a
             // loss.
             l.mode = 1;
             a->templateIndex0 = 3;
             a->headAxis1 = 90;
             a->visemeIndex0 = 5;
             a->visemeIndex1 = 9;
             a->visemeValue0 = 0x8000;
             a->visemeValue1 = 0x4000;
         },
         [](const _JTPCWorkingArea* a, const _JTPCWUMorphData&) {
             EXPECT_EQ(a->templateIndex0, -1);
             EXPECT_EQ(a->headAxis1, 0);
             EXPECT_EQ(a->visemeIndex0, 5);
             EXPECT_EQ(a->visemeIndex1, 9);
             EXPECT_EQ(a->visemeValue0, 0x8000);
             EXPECT_EQ(a->visemeValue1, 0x4000);
         }},
        {"head transform",
         [](_JTPCWorkingArea* a, _JTPCWUMorphData& l) {
             // Moves and roll are added and the scale is multiplied: 1.5 + 0.5 = 2, -2 + 1 = -1, 2
             // x 1.5 = 3 and 10 - 4 = 6. These doubles are exact, so plain equality is enough.
             a->headTransform[0] = 1.5;
             a->headTransform[1] = -2.0;
             a->headTransform[2] = 2.0;
             a->headTransform[3] = 10.0;
             l.liveMoveX = 0.5;
             l.liveMoveY = 1.0;
             l.liveScale = 1.5;
             l.liveRoll = -4.0;
         },
         [](const _JTPCWorkingArea* a, const _JTPCWUMorphData&) {
             EXPECT_EQ(a->headTransform[0], 2.0);
             EXPECT_EQ(a->headTransform[1], -1.0);
             EXPECT_EQ(a->headTransform[2], 3.0);
             EXPECT_EQ(a->headTransform[3], 6.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Morphed m;
        CJTPlayerCoreAPI::JTPCInitializeHSEData(m.a());
        _JTPCWUMorphData live{};
        // The scale is a factor, so the 0 left by zero initialisation would shrink the head to
        // nothing. 1.0 is the value that changes nothing.
        live.liveScale = 1.0;
        c.setUp(m.a(), live);
        // Success is 1 here, whereas the whole driver returns 0.
        EXPECT_EQ(CJTPlayerCoreAPI::JTPCWUMorph(m.a(), &live, &collection, nullptr), 1);
        c.check(m.a(), live);
    }
}

// Live weights equal to the active templates' add nothing, and the host's
// weights survive the frame (the player hands in the same record again).
TEST(ParallelMorph, LiveWeightsReducedInACopy)
{
    const _JTPCExpressionTemplate active = TargetTemplate({4, 11}, 200);
    const _JTPCExpressionTemplateCollection b{1, &active};
    Morphed with;
    Morphed without;
    // Both characters get the same active template, so the live record is the only difference
    // between the two runs.
    for (Morphed* m : {&with, &without}) {
        CJTPlayerCoreAPI::JTPCInitializeHSEData(m->a());
        m->a()->templateIndex0 = 0;
        m->a()->templateFlag0 = 0x2;  // collection B
        m->a()->exprValue0 = 0x10000;
    }
    _JTPCWUMorphData live{};
    live.liveScale = 1.0;
    live.liveTemplate = TargetTemplate({4, 11}, 200);
    live.liveStrength = 255;
    // On targets 4 and 11 the live 200 less the active 200 leaves 0, so the vertices must equal
    // those of the run without a live record.
    ASSERT_EQ(with.Morph(nullptr, &live, &b), 0);
    ASSERT_EQ(without.Morph(nullptr, nullptr, &b), 0);
    EXPECT_EQ(std::memcmp(with.a()->arrays.vertices, without.a()->arrays.vertices, sizeof with.a()->arrays.vertices),
              0);
    EXPECT_EQ(live.liveTemplate.targetWeights[4], 200);
    EXPECT_EQ(live.liveTemplate.targetWeights[11], 200);
    // A live template on a target no template uses does move the face.
    Morphed moved;
    CJTPlayerCoreAPI::JTPCInitializeHSEData(moved.a());
    // The copy keeps the scale of 1.0 and the strength of 255. Only the template changes, and with
    // no active template on target 4 nothing is taken off its weight.
    _JTPCWUMorphData other = live;
    other.liveTemplate = TargetTemplate({4}, 256);
    ASSERT_EQ(moved.Morph(nullptr, &other, nullptr), 0);
    Morphed rest;
    CJTPlayerCoreAPI::JTPCInitializeHSEData(rest.a());
    ASSERT_EQ(rest.Morph(), 0);
    EXPECT_NE(std::memcmp(moved.a()->arrays.vertices, rest.a()->arrays.vertices, sizeof rest.a()->arrays.vertices), 0);
}

// A constant live shoulder value gives the same shoulder every frame.
TEST(ParallelMorph, ConstantLiveShoulderDoesNotClimb)
{
    // The character and the record are shared by all three frames on purpose, since a value that
    // builds up only shows when state is carried over.
    Morphed m;
    _JTPCWUMorphData live{};
    live.liveScale = 1.0;
    live.liveShoulder0 = 40;
    live.liveShoulder1 = -30;
    int16_t first[2] = {};
    for (int frame = 0; frame < 3; ++frame) {
        // The player's per-frame reset. If the live amount were added to something this call does
        // not clear, shoulder 0 would read 40, 80, 120.
        CJTPlayerCoreAPI::JTPCInitializeHSEData(m.a());
        ASSERT_EQ(m.Morph(nullptr, &live), 0);
        if (frame == 0) {
            first[0] = m.a()->shoulder0;
            first[1] = m.a()->shoulder1;
            EXPECT_EQ(first[0], 40);
            EXPECT_EQ(first[1], -30);
        }
        EXPECT_EQ(m.a()->shoulder0, first[0]) << frame;
        EXPECT_EQ(m.a()->shoulder1, first[1]) << frame;
    }
}

// Template 0 and template 1 add up; template 1 alone is applied as the
// second of the pair.
TEST(ParallelMorph, TwoTemplatesAddUp)
{
    const _JTPCExpressionTemplate t = TargetTemplate({0}, 256);
    const _JTPCExpressionTemplateCollection a{1, &t};
    // Morphs a new character with the given pair of indexes into collection A, where -1 means no
    // template, and returns its vertices.
    auto run = [&](int16_t index0, int16_t index1) {
        Morphed m;
        CJTPlayerCoreAPI::JTPCInitializeHSEData(m.a());
        m.a()->templateIndex0 = index0;
        m.a()->templateIndex1 = index1;
        // Both values are set even when an index is -1, so the index alone decides whether a slot
        // counts.
        m.a()->exprValue0 = m.a()->exprValue1 = 0x10000;
        EXPECT_EQ(m.Morph(&a), 0);
        return m.Vertices();
    };
    const std::vector<_JTPCPoint3> rest = run(-1, -1);
    const std::vector<_JTPCPoint3> one = run(0, -1);
    const std::vector<_JTPCPoint3> second = run(-1, 0);
    const std::vector<_JTPCPoint3> both = run(0, 0);
    // Vertex 7 is the first record of expression target 0.
    const int v = 7;
    const ZTFixed dx = one[v].x - rest[v].x;
    const ZTFixed dy = one[v].y - rest[v].y;
    // If the vertex did not move, the doubled distance would be 0 and the sums below would prove
    // nothing.
    ASSERT_TRUE(dx != 0 || dy != 0);
    // The tolerance is 2 raw fixed-point units, which leaves room for rounding when the two
    // templates are applied.
    EXPECT_NEAR(both[v].x - rest[v].x, 2 * dx, 2);
    EXPECT_NEAR(both[v].y - rest[v].y, 2 * dy, 2);
    EXPECT_EQ(std::memcmp(second.data(), one.data(), one.size() * sizeof one[0]), 0);
}

// Indexes that name nothing are skipped, not read.
TEST(ParallelMorph, IndexesNamingNothingAreSkipped)
{
    Morphed ref;
    CJTPlayerCoreAPI::JTPCInitializeHSEData(ref.a());
    ASSERT_EQ(ref.Morph(), 0);
    const _JTPCExpressionTemplate t = TargetTemplate({0}, 256);
    const _JTPCExpressionTemplateCollection a{1, &t};
    Morphed m;
    CJTPlayerCoreAPI::JTPCInitializeHSEData(m.a());
    // The collection holds one template, so 0 is its only valid index.
    m.a()->templateIndex0 = 1;  // beyond collection A
    m.a()->templateIndex1 = 0;
    // Index 0 would be valid in collection A. The flag sends it to collection B, which Morph
    // passes as null here.
    m.a()->templateFlag1 = 0x2;  // into a missing collection B
    m.a()->visemeIndex0 = 16;
    m.a()->visemeIndex1 = 300;
    // Non-zero values, so the visemes are skipped because of their indexes and not because they
    // weigh nothing.
    m.a()->visemeValue0 = m.a()->visemeValue1 = 0x10000;
    EXPECT_EQ(m.Morph(&a), 0);
    // Skipped indexes are not errors: the status is the same 402 as for a frame with nothing to
    // apply.
    EXPECT_EQ(m.a()->status, 402);
    EXPECT_EQ(std::memcmp(m.a()->arrays.vertices, ref.a()->arrays.vertices, sizeof ref.a()->arrays.vertices), 0);
}

// A static pose (prepared without animation) turns the head once, as the
// same state morphed as an ordinary frame does.
TEST(ParallelMorph, StaticPoseTurnsOnce)
{
    Morphed pose;
    Morphed frame;
    for (Morphed* m : {&pose, &frame}) {
        CJTPlayerCoreAPI::JTPCInitializeHSEData(m->a());
        m->a()->headAxis1 = 100;
        m->a()->shoulder0 = 60;
    }
    // The only difference between the two characters. Turning the head a second time on this path
    // would break the byte comparison below.
    pose.a()->noAnimation = 1;
    // Taken before the morph, to show at the end that the pose really moved and that the two
    // results are not equal merely because neither turned.
    const std::vector<_JTPCPoint3> before = pose.Vertices();
    ASSERT_EQ(pose.Morph(), 0);
    EXPECT_EQ(pose.a()->status, 402);
    ASSERT_EQ(frame.Morph(), 0);
    EXPECT_EQ(std::memcmp(pose.a()->arrays.vertices, frame.a()->arrays.vertices, sizeof frame.a()->arrays.vertices), 0);
    EXPECT_EQ(std::memcmp(pose.a()->arrays.surroundPoints, frame.a()->arrays.surroundPoints,
                          sizeof frame.a()->arrays.surroundPoints),
              0);
    // Turned about Y by (100 / 2) x 8 / 127 = 3.15 degrees: the nose tip
    // side of the face moves in x.
    EXPECT_NE(std::memcmp(before.data(), pose.a()->arrays.vertices, sizeof pose.a()->arrays.vertices), 0);
}

// A frozen character's area is left byte for byte as it is.
TEST(ParallelMorph, FrozenAreaStaysIdentical)
{
    Morphed m;
    // Set after construction, because the fixture clears this flag. The head axis, template and
    // preset below give the frame work that it must ignore.
    m.a()->flags |= JTPC_AREA_FROZEN;
    m.a()->headAxis0 = 50;
    m.a()->templateIndex0 = 0;
    m.a()->exprValue0 = 0x10000;
    const _JTPCExpressionTemplate t = TargetTemplate({0, 3});
    const _JTPCExpressionTemplateCollection a{1, &t};
    const _JTPCExpressionTemplateEx* neutral = JTPCGetPresetTemplate(1);
    ASSERT_NE(neutral, nullptr);
    // The comparison covers the whole area, status included. Starting from the status of a
    // successful frame keeps that field from counting as a change.
    m.a()->status = 402;
    std::vector<unsigned char> before(sizeof(_JTPCWorkingArea));
    std::memcpy(before.data(), m.a(), before.size());
    // The second call checks that freezing also holds on repeated frames.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(m.Morph(&a, nullptr, nullptr, neutral), 0);
        EXPECT_EQ(std::memcmp(before.data(), m.a(), before.size()), 0) << frame;
    }
}

}  // namespace

namespace {

// A blink: targets 32 and 34 (33) at full weight close eye A (B) fully, so
// every upper-lid vertex lies on its lower partner.
TEST(ParallelMorph, BlinkLidsMeet)
{
    // The weight is 128, half of what TargetTemplate gives by default, and the checks below expect
    // it to bring the lids together.
    const _JTPCExpressionTemplate blink = TargetTemplate({32, 33, 34}, 128);
    const _JTPCExpressionTemplateCollection a{1, &blink};
    Morphed m;
    CJTPlayerCoreAPI::JTPCInitializeHSEData(m.a());
    m.a()->templateIndex0 = 0;
    m.a()->exprValue0 = 0x10000;
    ASSERT_EQ(m.Morph(&a), 0);
    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    const _JTPCPoint3* v = m.a()->arrays.vertices;
    // The lid lists run in parallel: entry i of the upper lid belongs to entry i of the lower one.
    // The tolerance 0x100 is 1/256 of the gap of 0x10000 that the open eye must exceed.
    for (size_t i = 0; i < model.upperLidA.size(); ++i) {
        EXPECT_NEAR(v[model.upperLidA[i]].y, v[model.lowerLidA[i]].y, 0x100) << i;
        EXPECT_NEAR(v[model.upperLidB[i]].y, v[model.lowerLidB[i]].y, 0x100) << i;
    }
    // Open at rest.
    Morphed open;
    CJTPlayerCoreAPI::JTPCInitializeHSEData(open.a());
    ASSERT_EQ(open.Morph(), 0);
    const _JTPCPoint3* o = open.a()->arrays.vertices;
    // The middle pair is used because an eye is widest there, while lids run together toward the
    // corners. Upper less lower is positive, so y grows upward.
    const size_t mid = model.upperLidA.size() / 2;
    EXPECT_GT(o[model.upperLidA[mid]].y - o[model.lowerLidA[mid]].y, 0x10000);
}

// Four fitted characters prepared and morphed one task each, as the player
// runs them, equal the same frames run one after another byte for byte.
TEST(ParallelMorph, FourCharactersEqualASerialRun)
{
    const _JTPCExpressionTemplate templates[2] = {TargetTemplate({0, 5}), TargetTemplate({12, 20}, 180)};
    const _JTPCExpressionTemplateCollection a{2, templates};
    // Four characters with their clips, built the same way each time, so that the parallel and the
    // serial cast start out equal.
    struct Cast {
        std::unique_ptr<Morphed> m[4];
        zttest::Animation clip[4];
        _JTPCWUMorphData live{};
        Cast()
        {
            for (int i = 0; i < 4; ++i) {
                m[i] = std::make_unique<Morphed>();
                zttest::Animation& c = clip[i];
                // The clips vary with i: the first template is 0 or 1 in turn, the head key is 0,
                // 20, 40 or 60 and the first viseme is 2 to 5. A mix-up between tasks would
                // therefore change the vertices.
                c.expression = {{0, static_cast<int16_t>(i % 2), 255, 0}, {800, 1, 200, 0}};
                c.head = {{0, 0, 0, 0, 0}, {1000, static_cast<int16_t>(20 * i), -30, 10, 0}};
                c.viseme = {{100, static_cast<int16_t>(2 + i), 255}, {600, 9, 200}};
                c.Build(200, 255);
            }
            live.liveScale = 1.0;
            live.liveHeadZ = 15;
            // Matches the character that Frame hands the record to. Only that one task uses it, so
            // no two tasks write to the same record.
            live.characterIndex = 2;
        }
        // One task's work, in the order it needs: the reset clears the last frame's state, Prepare
        // fills in the clip's state for this time, and Morph turns that into points. A failed
        // ASSERT_EQ leaves only this function, so the test itself goes on.
        void Frame(int i, uint32_t time)
        {
            Morphed& c = *m[i];
            CJTPlayerCoreAPI::JTPCInitializeHSEData(c.a());
            c.c->Prepare(1200, time, &clip[i].data);
            ASSERT_EQ(c.Morph(collection, i == 2 ? &live : nullptr), 0);
        }
        // Set after construction and before the first Frame. Both casts point to the same
        // templates, which the four tasks read at the same time.
        const _JTPCExpressionTemplateCollection* collection = nullptr;
    };
    Cast parallel;
    Cast serial;
    parallel.collection = serial.collection = &a;
    for (int frame = 0; frame < 12; ++frame) {
        // Times run from 0 to 1,100 ms, within the 1,200 passed to Prepare, and pass the clips'
        // keys at 100, 600, 800 and 1,000.
        const uint32_t time = static_cast<uint32_t>(frame) * 100;
        // The lambda refers to the loop's time and the serial run and comparisons follow directly,
        // so all four tasks must be finished when ParallelFor returns.
        ZT::platform::ParallelFor(4, [&](int i) { parallel.Frame(i, time); });
        for (int i = 0; i < 4; ++i) serial.Frame(i, time);
        for (int i = 0; i < 4; ++i) {
            const _JTPCWorkingArea* p = parallel.m[i]->a();
            const _JTPCWorkingArea* s = serial.m[i]->a();
            // Taking the arrays by reference keeps their full type, so sizeof x covers every point
            // and not just a pointer.
            auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
            EXPECT_TRUE(same(p->arrays.vertices, s->arrays.vertices)) << frame << " " << i;
            EXPECT_TRUE(same(p->arrays.surroundPoints, s->arrays.surroundPoints)) << frame << " " << i;
            EXPECT_TRUE(same(p->arrays.mouthStripAPoints, s->arrays.mouthStripAPoints)) << frame << " " << i;
            EXPECT_TRUE(same(p->arrays.lashAPoints, s->arrays.lashAPoints)) << frame << " " << i;
            EXPECT_TRUE(same(p->arrays.eyeballAPoints, s->arrays.eyeballAPoints)) << frame << " " << i;
            EXPECT_TRUE(same(p->arrays.eyeballACoords, s->arrays.eyeballACoords)) << frame << " " << i;
            EXPECT_TRUE(same(p->arrays.outerPoints, s->arrays.outerPoints)) << frame << " " << i;
            EXPECT_TRUE(same(p->arrays.framePoints, s->arrays.framePoints)) << frame << " " << i;
            EXPECT_EQ(std::memcmp(p->headTransform, s->headTransform, sizeof p->headTransform), 0);
            EXPECT_EQ(p->status, 402);
        }
    }
    // Guards against an empty success: if each character came out with the same face, the
    // comparisons above would pass without showing that the tasks keep their data apart.
    EXPECT_NE(std::memcmp(parallel.m[0]->a()->arrays.vertices, parallel.m[1]->a()->arrays.vertices,
                          sizeof parallel.m[0]->a()->arrays.vertices),
              0);
}

}  // namespace

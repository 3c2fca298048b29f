// The frame rules without drawing: pacing, clip lookup, clip time, the
// idle clock, the six passes table, the mouth closing, the initial mouth
// pair, the stamp bound and the tile plan. Expected values are worked by
// hand from the rules, never taken from the code.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "JTPlayerFrameTables.h"
#include "anim/JTPCAnimPresets.h"
#include "anim/JTPCAnimRecords.h"

namespace {

using namespace ZT::internal;

// Stopped, the wait is 2500 / fps and the frame's own time plays no part. Playing, it is what is
// left of 1000 / fps after the elapsed time, but at least 10 ms. Fractions are dropped in both.
TEST(FrameTables, WaitBeforeTheNextTick)
{
    struct Case {
        const char* name;
        bool playing;
        unsigned fps;
        double elapsed;
        uint32_t wait;
    };
    // At 60 fps, 16.67 - 5 leaves 11.67, which becomes 11. At 30 fps, 33.3 - 25 leaves 8.3, which
    // is raised to 10. A 50 ms frame leaves a negative rest, so the lower bound has to apply
    // before the value becomes unsigned, or the wait would be huge.
    const Case cases[] = {
        {"30 fps, not playing: 2500 / 30", false, 30, 0.0, 83},
        {"not playing ignores the frame's time", false, 30, 500.0, 83},
        {"60 fps, not playing", false, 60, 0.0, 41},
        {"60 fps playing, 5 ms frame: 16.67 - 5", true, 60, 5.0, 11},
        {"30 fps playing, 20 ms frame: 33.3 - 20", true, 30, 20.0, 13},
        {"left under 10 still waits 10", true, 30, 25.0, 10},
        {"over budget", true, 30, 50.0, 10},
        {"exactly the budget", true, 10, 100.0, 10},
        {"10 fps, quick frame", true, 10, 0.5, 99},
        {"fps 0 counts as 1, not playing", false, 0, 0.0, 2500},
        {"fps 0 counts as 1, playing", true, 0, 1.0, 999},
    };
    for (const Case& c : cases) EXPECT_EQ(JTPOFrameWait(c.playing, c.fps, c.elapsed), c.wait) << c.name;
}

// The current clip is the last one whose start is not after the time. A time before the first
// start still answers the first clip, and only an empty list answers -1.
TEST(FrameTables, CurrentClip)
{
    // The fields are start, length and repeat count. Only the start matters here: b's two runs end
    // at 1000 + 2 * 400 = 1800, yet b stays current through 4999, until c starts.
    const _tmpJTPTrackJTSClipData a{0, 500, 1}, b{1000, 400, 2}, c{5000, 100, 1}, d{8000, 100, 1};
    // Ids differ from positions: the lookup answers the id stored with a clip.
    const std::vector<JTPOClipRef> three = {{&a, 7}, {&b, 3}, {&c, 9}};
    const std::vector<JTPOClipRef> four = {{&a, 7}, {&b, 3}, {&c, 9}, {&d, 4}};
    // The only clip starts at 1000, so time 0 lies before it and must still give id 5.
    const std::vector<JTPOClipRef> one = {{&b, 5}};
    struct Case {
        const std::vector<JTPOClipRef>* clips;
        uint32_t time;
        int id;
    };
    const Case cases[] = {
        {&three, 0, 7},    {&three, 999, 7},  {&three, 1000, 3}, {&three, 1001, 3},      {&three, 4000, 3},
        {&three, 4999, 3}, {&three, 5000, 9}, {&three, 5001, 9}, {&three, 1000000, 9},   {&four, 999, 7},
        {&four, 1000, 3},  {&four, 4999, 3},  {&four, 5000, 9},  {&four, 7999, 9},       {&four, 8000, 4},
        {&four, 9000, 4},  {&one, 0, 5},      {&one, 1000, 5},   {&one, 0xFFFFFFFFu, 5},
    };
    for (const Case& k : cases) EXPECT_EQ(JTPOFindClip(*k.clips, k.time), k.id) << "time " << k.time;
    EXPECT_EQ(JTPOFindClip({}, 100), -1);
}

// Inside the runs the clip time is the offset from the start modulo the length; from the end on it
// is the plain offset. nearStart depends on the offset from the clip's start, not from the current
// run's: it holds from 0 to 500 ms inclusive.
TEST(FrameTables, ClipTime)
{
    struct Case {
        _tmpJTPTrackJTSClipData clip;
        uint32_t time;
        uint32_t clipTime;
        bool nearStart;
    };
    // With start 2000 and three runs of 300, the end is 2900. Time 2450 is 450 in, and 450 mod 300
    // = 150; time 2899 is 899 in and gives 299. At 2900 the wrapping stops, so the result jumps to
    // 900. With no length or no runs the end equals the start, and the offset comes back
    // unwrapped.
    const Case cases[] = {
        {{2000, 300, 3}, 2450, 150, true},                                       // 450 into three runs of 300
        {{2000, 300, 3}, 2950, 950, false},                                      // past the end: keeps counting
        {{2000, 300, 3}, 1999, 0, false},                                        // before the start
        {{2000, 300, 3}, 2000, 0, true},    {{2000, 300, 3}, 2500, 200, true},   // 500 ms in: still near the start
        {{2000, 300, 3}, 2501, 201, false}, {{2000, 300, 3}, 2899, 299, false},  // the last ms of the last run
        {{2000, 300, 3}, 2900, 900, false},                                      // the end itself is past the runs
        {{2000, 0, 5}, 2600, 600, false},                                        // no length: no division
        {{2000, 300, 0}, 2100, 100, true},                                       // no runs
    };
    for (const Case& c : cases) {
        const JTPOClipTime t = JTPOClipTimeAt(c.clip, c.time);
        EXPECT_EQ(t.clipTime, c.clipTime) << c.time;
        EXPECT_EQ(t.nearStart, c.nearStart) << c.time;
        EXPECT_EQ(t.start, c.clip.start);
        // The end is the same wherever the time falls, also before the clip has begun.
        EXPECT_EQ(t.end, c.clip.start + c.clip.length * c.clip.repeatCount);
    }
    EXPECT_EQ(JTPOClipTimeAt({2000, 300, 3}, 0).end, 2900u);
}

// In these rows the clip pass runs exactly when the mode is 0. The idle pass runs when the player
// is not playing, except for a direct frame in mode 0, where the clip pass runs alone. Playing in
// mode 1 runs neither, and being paused gives the same answer as being stopped.
TEST(FrameTables, WhichPassesRun)
{
    struct Case {
        const char* name;
        bool playing, paused, direct;
        int mode;
        bool idle, clip;
    };
    const Case cases[] = {
        {"stopped, mode 0", false, false, false, 0, true, true},
        {"paused, mode 0", false, true, false, 0, true, true},
        {"stopped, mode 1", false, false, false, 1, true, false},
        {"paused, mode 2", false, true, false, 2, true, false},
        {"playing, mode 0", true, false, false, 0, false, true},
        {"playing, mode 1", true, false, false, 1, false, false},
        {"direct, mode 0", false, false, true, 0, false, true},
        {"direct while playing, mode 0", true, false, true, 0, false, true},
        {"direct, mode 1", false, false, true, 1, true, false},
        {"direct while paused, mode 3", false, true, true, 3, true, false},
    };
    for (const Case& c : cases) {
        const JTPOPasses p = JTPOFramePasses(c.playing, c.paused, c.direct, c.mode);
        EXPECT_EQ(p.idle, c.idle) << c.name;
        EXPECT_EQ(p.clip, c.clip) << c.name;
    }
}

// On its own clock a character's idle time is now - start, and reaching the period sets the start
// to now and the time to 0. In mode 1, or for a direct frame, it is time mod period and the start
// stays as it was.
TEST(FrameTables, IdleClock)
{
    struct Case {
        const char* name;
        int mode;
        bool direct;
        uint32_t time, period, now, start;
        uint32_t idle, startAfter;
    };
    // At now 3000 with start 1000, the whole period of 2000 has passed, so the clock restarts. At
    // 90000 the new start is 90000 itself, not the last multiple of the period. In the wrapping
    // row, 0x100 - 0xFFFFFF00 is 0x200 in unsigned 32-bit arithmetic, still under the period; a
    // signed or wider difference would break it. A zero period gives 0 without a division and
    // leaves the start alone.
    const Case cases[] = {
        {"own clock", 0, false, 4500, 2000, 1500, 1000, 500, 1000},
        {"a whole period: restart now", 0, false, 4500, 2000, 3000, 1000, 0, 3000},
        {"long past the period", 0, false, 4500, 2000, 90000, 1000, 0, 90000},
        {"clock mode 2 is the own clock too", 2, false, 4500, 2000, 1700, 1000, 700, 1000},
        {"wraps at 2^32", 0, false, 0, 2000, 0x100, 0xFFFFFF00u, 0x200, 0xFFFFFF00u},
        {"mode 1: time mod period", 1, false, 4500, 2000, 99999, 1000, 500, 1000},
        {"direct, mode 0: time mod period", 0, true, 4500, 2000, 99999, 1000, 500, 1000},
        {"direct, mode 1", 1, true, 6100, 2000, 0, 7, 100, 7},
        {"period 0", 0, false, 4500, 0, 5000, 1000, 0, 1000},
        {"period 0, mode 1", 1, false, 4500, 0, 5000, 1000, 0, 1000},
    };
    for (const Case& c : cases) {
        // The call may write the start back through the pointer, so each row hands over a copy.
        uint32_t start = c.start;
        EXPECT_EQ(JTPOIdleTime(c.mode, c.direct, c.time, c.period, c.now, &start), c.idle) << c.name;
        EXPECT_EQ(start, c.startAfter) << c.name;
    }
}

TEST(FrameTables, IdleClocksOfTwoCharactersAreTheirOwn)
{
    // A 1 s and a 3 s idle period on their own clocks: the short one
    // restarting does not cut the long one short.
    uint32_t shortStart = 0, longStart = 0;
    uint32_t longIdle = 0;
    // Steps of 100 land exactly on 1000 and 2000, so the short clock's last restart is at 2000.
    // Since a restart takes the current time, a step of 300 would restart it at 1200 and 2400
    // instead, and the expected start would change.
    for (uint32_t now = 0; now <= 2500; now += 100) {
        // The returned time is not needed; the call is made for its effect on shortStart.
        JTPOIdleTime(0, false, 0, 1000, now, &shortStart);
        longIdle = JTPOIdleTime(0, false, 0, 3000, now, &longStart);
    }
    EXPECT_EQ(shortStart, 2000u);
    EXPECT_EQ(longStart, 0u);
    EXPECT_EQ(longIdle, 2500u);
}

TEST(FrameTables, CloseMouthLine)
{
    _JTPCControlPoint record;
    std::memset(&record, 0, sizeof record);
    // Each y equals its point's number in 16.16 pixels, so expected values can be read from the
    // indices. The x values are offset by 1000, so a mix-up of the two coordinates would show.
    for (int k = 0; k < kJTPCFaceVertexCount; ++k) record.points[k] = {(k + 1000) << 16, k << 16};
    const _JTPCControlPoint before = record;
    JTPOCloseMouthLine(&record);
    // y_k was k: each pair meets at its mean, each dependent moves with its
    // lip point (values in pixels).
    struct Want {
        int point;
        double y;
    };
    // Points 100 and 160 meet at (100 + 160) / 2 = 130. Point 100 moved by +30, so 86 goes to 116;
    // point 160 moved by -30, so 182 goes to 152. A dependent takes its lip point's shift, not the
    // mean itself.
    const Want want[] = {
        {100, 130}, {160, 130}, {86, 116},    {182, 152},  // 100, 160
        {34, 35.5}, {37, 35.5}, {246, 247.5},              // 34, 37
        {57, 62},   {67, 62},   {157, 162},   {64, 59},    // 57, 67
        {14, 24.5}, {35, 24.5}, {33, 43.5},   {32, 21.5},  // 14, 35
        {155, 157}, {159, 157}, {150, 152},   {158, 156},  // 155, 159
        {36, 37},   {38, 37},   {247, 248},                // 36, 38
        {156, 159}, {162, 159}, {152, 155},   {161, 158},  // 156, 162
    };
    std::vector<bool> moved(kJTPCFaceVertexCount, false);
    for (const Want& w : want) {
        // Halves are exact in 16.16, so equality needs no tolerance: 35.5 is 2326528.
        EXPECT_EQ(record.points[w.point].y, static_cast<ZTFixed>(w.y * 65536)) << "point " << w.point;
        moved[w.point] = true;
    }
    // No x may change, and a y may change only for the points listed above. A point added to the
    // closing rule therefore has to be added to the table too.
    for (int k = 0; k < kJTPCFaceVertexCount; ++k) {
        EXPECT_EQ(record.points[k].x, before.points[k].x) << k;
        if (!moved[k]) {
            EXPECT_EQ(record.points[k].y, before.points[k].y) << k;
        }
    }
    EXPECT_EQ(std::memcmp(record.header, before.header, sizeof record.header), 0);
    EXPECT_EQ(std::memcmp(record.surround, before.surround, sizeof record.surround), 0);

    // The mean truncates toward zero: -3 and 0 (in 1/65536 px) meet at -1.
    record.points[100].y = -3;
    record.points[160].y = 0;
    // Both dependents start at 10 so their shifts can be read off: point 100 goes from -3 to -1,
    // which is +2 and gives 12, while point 160 goes from 0 to -1 and gives 9.
    record.points[86].y = 10;
    record.points[182].y = 10;
    JTPOCloseMouthLine(&record);
    // An arithmetic right shift in place of the division would round -3 / 2 down to -2 and fail
    // here.
    EXPECT_EQ(record.points[100].y, -1);
    EXPECT_EQ(record.points[160].y, -1);
    EXPECT_EQ(record.points[86].y, 12);
    EXPECT_EQ(record.points[182].y, 9);
    JTPOCloseMouthLine(nullptr);
}

// The first value goes to word 18 when positive and to word 22, as its magnitude, when negative.
// The second goes to 17 or 21 in the same way. The opposite word is left as it was, but a zero
// clears both words of its side.
TEST(FrameTables, InitialMouthPair)
{
    const _JTPCExpressionTemplateEx* neutral = JTPCGetPresetTemplate(1);
    // The copies below read through this pointer, so the test has to stop here if there is no
    // preset.
    ASSERT_NE(neutral, nullptr);
    // Words are counted from the step count: word k is targetWeights[k - 1].
    auto word = [](const _JTPCExpressionTemplateEx& t, int k) { return t.expression.targetWeights[k - 1]; };
    struct Case {
        int a, b;
        uint16_t w17, w18, w21, w22;
    };
    // Applied to a copy that already holds 11 in words 17, 18, 21 and 22.
    const Case cases[] = {
        {40, 60, 60, 40, 11, 11}, {0, 0, 0, 0, 0, 0},   {-40, -60, 11, 11, 60, 40},
        {0, 25, 25, 0, 11, 0},    {-9, 0, 0, 11, 0, 9}, {70000, -70000, 11, 4464, 4464, 11},
    };
    // For (0, 25), the zero clears 18 and 22, 25 goes to 17, and 21 keeps its 11. Magnitudes are
    // cut to 16 bits, not clamped: 70000 - 65536 = 4464.
    for (const Case& c : cases) {
        _JTPCExpressionTemplateEx t;
        std::memcpy(&t, neutral, sizeof t);
        // The 11 is a marker: a word still holding it afterwards was not written, which a preset's
        // own value could not show.
        for (int k : {17, 18, 21, 22}) t.expression.targetWeights[k - 1] = 11;
        JTPOApplyInitMouth(&t, c.a, c.b);
        EXPECT_EQ(word(t, 17), c.w17) << c.a << ", " << c.b;
        EXPECT_EQ(word(t, 18), c.w18) << c.a << ", " << c.b;
        EXPECT_EQ(word(t, 21), c.w21) << c.a << ", " << c.b;
        EXPECT_EQ(word(t, 22), c.w22) << c.a << ", " << c.b;
    }

    // Two characters' copies differ only in words 17, 18, 21 and 22.
    _JTPCExpressionTemplateEx one, two;
    std::memcpy(&one, neutral, sizeof one);
    std::memcpy(&two, neutral, sizeof two);
    // The signs are crossed so that all four words are touched between the copies: this call
    // writes 30 to word 18 and 20 to word 21, the next writes 50 to word 22 and 45 to word 17.
    JTPOApplyInitMouth(&one, 30, -20);
    JTPOApplyInitMouth(&two, -50, 45);
    const auto* w1 = reinterpret_cast<const uint16_t*>(&one.expression);
    const auto* w2 = reinterpret_cast<const uint16_t*>(&two.expression);
    const auto* w0 = reinterpret_cast<const uint16_t*>(&neutral->expression);
    // Here the index is the word number itself, without the - 1 needed for targetWeights, because
    // the pointer starts at the expression's first word.
    for (int k = 0; k < 50; ++k) {
        const bool mouth = k == 17 || k == 18 || k == 21 || k == 22;
        EXPECT_EQ(w1[k] != w2[k], mouth) << "word " << k;
        if (!mouth) {
            EXPECT_EQ(w1[k], w0[k]) << "word " << k;
        }
    }
    EXPECT_EQ(one.expression.channels, neutral->expression.channels);
    EXPECT_EQ(two.expression.channels, neutral->expression.channels);
    JTPOApplyInitMouth(nullptr, 1, 1);
}

// The count is the highest image index among the counted effects plus one, not the number of
// effects: indices 2, 0 and 5 need 6 pictures.
TEST(FrameTables, StampPictureCount)
{
    _JTPCComicEffect effects[3] = {};
    effects[0].imageIndex = 2;
    effects[1].imageIndex = 0;
    effects[2].imageIndex = 5;
    const _JTPCComicEffectTrackDataCollection three{3, 0, nullptr, effects};
    // A count of 1 hides the later effects, so index 5 is not seen and the answer is 2 + 1 = 3.
    const _JTPCComicEffectTrackDataCollection first{1, 0, nullptr, effects};
    const _JTPCComicEffectTrackDataCollection none{0, 0, nullptr, effects};
    // A count without an array must give 0 and must not be followed into the null pointer.
    const _JTPCComicEffectTrackDataCollection noArray{4, 0, nullptr, nullptr};
    EXPECT_EQ(JTPOStampPictureCount(&three), 6);
    EXPECT_EQ(JTPOStampPictureCount(&first), 3);
    EXPECT_EQ(JTPOStampPictureCount(&none), 0);
    EXPECT_EQ(JTPOStampPictureCount(&noArray), 0);
    EXPECT_EQ(JTPOStampPictureCount(nullptr), 0);
}

// A tile is the viewport, cut in each direction to the texture size, and the columns and rows are
// the target's size divided by the tile's, rounded up.
TEST(FrameTables, TilePlan)
{
    struct Case {
        const char* name;
        int w, h, vw, vh, tex;
        int tw, th, nx, ny;
    };
    // For 3000 x 1000 with a texture size of 512, 3000 / 512 = 5.86 gives 6 columns and 1000 / 512
    // = 1.95 gives 2 rows. A target smaller than the viewport does not shrink the tile: it stays
    // 640 x 480.
    const Case cases[] = {
        {"3000 x 1000 in 1024 x 768", 3000, 1000, 1024, 768, 4096, 1024, 768, 3, 2},
        {"the texture size bounds the tile", 3000, 1000, 1024, 768, 512, 512, 512, 6, 2},
        {"a target the viewport's size: one tile", 1024, 768, 1024, 768, 4096, 1024, 768, 1, 1},
        {"a target smaller than the viewport", 160, 120, 640, 480, 4096, 640, 480, 1, 1},
        {"one pixel over", 1025, 769, 1024, 768, 4096, 1024, 768, 2, 2},
    };
    for (const Case& c : cases) {
        JTPOTilePlan plan{};
        ASSERT_TRUE(JTPOPlanTiles(c.w, c.h, c.vw, c.vh, c.tex, &plan)) << c.name;
        EXPECT_EQ(plan.tileWidth, c.tw) << c.name;
        EXPECT_EQ(plan.tileHeight, c.th) << c.name;
        EXPECT_EQ(plan.columns, c.nx) << c.name;
        EXPECT_EQ(plan.rows, c.ny) << c.name;
    }
    JTPOTilePlan plan{};
    ASSERT_TRUE(JTPOPlanTiles(3000, 1000, 1024, 768, 4096, &plan));
    struct Tile {
        int i, j, x, y, w, h;
    };
    // The last column and row are cut to what is left of the target: 3000 - 2 * 1024 = 952 wide
    // and 1000 - 768 = 232 high.
    const Tile tiles[] = {{0, 0, 0, 0, 1024, 768},
                          {1, 0, 1024, 0, 1024, 768},
                          {2, 0, 2048, 0, 952, 768},
                          {0, 1, 0, 768, 1024, 232},
                          {2, 1, 2048, 768, 952, 232}};
    for (const Tile& t : tiles) {
        // The plan keeps the uncut tile size, so the target's size is passed again to trim the
        // edge tiles.
        const JTPOTileRect r = JTPOTileAt(plan, t.i, t.j, 3000, 1000);
        EXPECT_EQ(r.x, t.x);
        EXPECT_EQ(r.y, t.y);
        EXPECT_EQ(r.width, t.w) << t.i << ", " << t.j;
        EXPECT_EQ(r.height, t.h) << t.i << ", " << t.j;
    }

    // No viewport, texture size or target: refused at once, plan untouched.
    const int refused[][5] = {{3000, 1000, 0, 768, 4096},   {3000, 1000, 1024, 0, 4096}, {3000, 1000, -5, 768, 4096},
                              {3000, 1000, 1024, -1, 4096}, {3000, 1000, 1024, 768, 0},  {0, 1000, 1024, 768, 4096},
                              {3000, -1, 1024, 768, 4096}};
    // Each row has exactly one value that is zero or negative, so each check has to refuse on its
    // own.
    for (const auto& r : refused) {
        JTPOTilePlan untouched{1, 2, 3, 4};
        EXPECT_FALSE(JTPOPlanTiles(r[0], r[1], r[2], r[3], r[4], &untouched));
        EXPECT_EQ(untouched.tileWidth, 1);
        EXPECT_EQ(untouched.rows, 4);
    }
}

}  // namespace

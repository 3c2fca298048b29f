// The static helpers of the controls: time mapping, the four key searches,
// transition shapes and insert positions. Expected values are worked by hand;
// every one of them is exact in single precision, so floats compare exactly
// (NaN rows compare as NaN).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "SceneTestKit.h"

using namespace ZT;
using scenetest::TestControl;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Half a control time unit, as single precision holds it.
const float kTau = std::bit_cast<float>(0x3C088889u);

// Compares bits, so 0.0 and -0.0 count as different, but accepts any NaN where NaN is expected
// because its sign and payload are not fixed. The checks are non-fatal, so a failing row does not
// stop the ones after it.
void ExpectSameFloat(float expected, float actual, const char* what)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    else
        EXPECT_EQ(std::bit_cast<uint32_t>(expected), std::bit_cast<uint32_t>(actual))
            << what << ": expected " << expected << ", got " << actual;
}

using IR = CControl::IndexResult;
using TT = CControl::ETransitionType;

// The gaps of 1 are far wider than the tolerance of about 0.00833, so a time can be near one key
// at most.
const std::vector<float> kKeys012{0.0f, 1.0f, 2.0f};
const std::vector<float> kNoKeys;

}  // namespace

// Pins the numeric values of both enums, not just their names. Tests below cast plain integers to
// the transition type, so renumbering an enumerator would silently change which shape those rows
// select.
TEST(ControlTimeTest, ConstantsAndNestedValues)
{
    // The same value is checked twice, as bits and as a decimal literal. The tolerance used by the
    // searches is half of it.
    EXPECT_EQ(std::bit_cast<uint32_t>(CControl::UnitControlTime()), 0x3C888889u);
    EXPECT_EQ(CControl::UnitControlTime(), 0.016666668f);
    EXPECT_EQ(int(CControl::NoKeys), 0);
    EXPECT_EQ(int(CControl::BeforeFirst), 1);
    EXPECT_EQ(int(CControl::BetweenBackward), 2);
    EXPECT_EQ(int(CControl::OnKey), 3);
    EXPECT_EQ(int(CControl::BetweenForward), 4);
    EXPECT_EQ(int(CControl::AfterLast), 5);
    EXPECT_EQ(int(CControl::TransitionHold), 1);
    EXPECT_EQ(int(CControl::TransitionEaseOut), 2);
    EXPECT_EQ(int(CControl::TransitionEaseIn), 3);
    EXPECT_EQ(int(CControl::TransitionFastEnds), 4);
    EXPECT_EQ(int(CControl::TransitionEaseInOut), 5);
}

// The time is first multiplied by the speed. Mode 0 and negative products return it as it is with
// 0 loops. Otherwise the loop count is the whole number of lengths passed and the result is the
// remainder, which ping-pong mirrors to length minus remainder when the count is odd. For time
// 1.25 and length 1 the count is 1 and the remainder 0.25, so ping-pong gives 0.75.
TEST(ControlTimeTest, GetControlTimeByLoopMode)
{
    struct Case {
        const char* what;
        int32_t mode;
        float speed, time, length;
        float result, loops;
    };
    // The order of the checks shows where conditions meet. A negative product wins over a length
    // of 0, giving -6 and not 0, and a length that is not above 0, NaN included, gives 0 before
    // any division. At exactly one length the loop is back at 0 while ping-pong stands at the far
    // end, 4.
    const Case cases[] = {
        {"none", 0, 2.0f, 3.0f, 4.0f, 6.0f, 0.0f},
        {"loop", 1, 2.0f, 3.0f, 4.0f, 2.0f, 1.0f},
        {"ping-pong odd cycle", 2, 2.0f, 3.0f, 4.0f, 2.0f, 1.0f},
        {"ping-pong even cycle", 2, 2.0f, 5.0f, 4.0f, 2.0f, 2.0f},
        {"loop at 2.5 lengths", 1, 2.0f, 5.0f, 4.0f, 2.0f, 2.0f},
        {"other modes are ping-pong", 3, 2.0f, 3.0f, 4.0f, 2.0f, 1.0f},
        {"negative modes are ping-pong", -1, 2.0f, 3.0f, 4.0f, 2.0f, 1.0f},
        {"ping-pong odd, off the middle", 2, 1.0f, 1.25f, 1.0f, 0.75f, 1.0f},
        {"ping-pong even, off the middle", 2, 1.0f, 2.25f, 1.0f, 0.25f, 2.0f},
        {"loop, two lengths exactly", 1, 2.0f, 4.0f, 4.0f, 0.0f, 2.0f},
        {"ping-pong, two lengths exactly", 2, 2.0f, 4.0f, 4.0f, 0.0f, 2.0f},
        {"loop, one length exactly", 1, 2.0f, 2.0f, 4.0f, 0.0f, 1.0f},
        {"ping-pong, one length exactly", 2, 2.0f, 2.0f, 4.0f, 4.0f, 1.0f},
        {"within the first length", 1, 2.0f, 1.0f, 4.0f, 2.0f, 0.0f},
        {"negative time, none", 0, 2.0f, -3.0f, 4.0f, -6.0f, 0.0f},
        {"negative time, loop", 1, 2.0f, -3.0f, 4.0f, -6.0f, 0.0f},
        {"negative time, ping-pong", 2, 2.0f, -3.0f, 4.0f, -6.0f, 0.0f},
        {"negative speed", 1, -2.0f, 3.0f, 4.0f, -6.0f, 0.0f},
        {"time 0", 2, 2.0f, 0.0f, 4.0f, 0.0f, 0.0f},
        {"length 0, loop", 1, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f},
        {"length 0, ping-pong", 2, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f},
        {"negative length", 1, 2.0f, 3.0f, -4.0f, 0.0f, 0.0f},
        {"NaN length", 2, 2.0f, 3.0f, kNaN, 0.0f, 0.0f},
        {"length 0 without a loop mode", 0, 2.0f, 3.0f, 0.0f, 6.0f, 0.0f},
        {"negative time, length 0", 1, 2.0f, -3.0f, 0.0f, -6.0f, 0.0f},
        // Counts beyond any 32-bit integer: the parity still holds, every
        // float from 2^24 up being an even whole number.
        {"count 2^31", 2, 1.0f, 2147483648.0f, 1.0f, 0.0f, 2147483648.0f},
        {"count 2^40", 2, 1.0f, 1099511627776.0f, 1.0f, 0.0f, 1099511627776.0f},
        {"count 2^32, loop", 1, 2.0f, 1073741824.0f, 0.5f, 0.0f, 4294967296.0f},
        {"largest odd count", 2, 1.0f, 16777215.0f, 1.0f, 1.0f, 16777215.0f},
        {"count 2^24", 2, 1.0f, 16777216.0f, 1.0f, 0.0f, 16777216.0f},
        // Non-finite inputs follow the same steps and yield NaN, not a trap.
        {"NaN time, none", 0, 1.0f, kNaN, 4.0f, kNaN, 0.0f},
        {"NaN time, loop", 1, 1.0f, kNaN, 4.0f, kNaN, kNaN},
        {"NaN time, ping-pong", 2, 1.0f, kNaN, 4.0f, kNaN, kNaN},
        {"NaN speed", 2, kNaN, 3.0f, 4.0f, kNaN, kNaN},
        {"infinite time, loop", 1, 1.0f, kInf, 4.0f, kNaN, kInf},
        {"infinite time, ping-pong", 2, 1.0f, kInf, 4.0f, kNaN, kInf},
        {"minus infinite time", 2, 1.0f, -kInf, 4.0f, -kInf, 0.0f},
        {"infinite time, NaN length", 2, 1.0f, kInf, kNaN, 0.0f, 0.0f},
        // 0 x infinity: an endless length leaves nothing defined to wrap.
        {"infinite length", 1, 2.0f, 3.0f, kInf, kNaN, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPointer<TestControl> control = new TestControl();
        control->m_nLoopMode = c.mode;
        control->m_fSpeed = c.speed;
        // No row expects 99, so a path that forgets to write the loop count is caught, the
        // unlooped ones included.
        float loops = 99.0f;
        const float result = control->GetControlTime(c.time, c.length, loops);
        ExpectSameFloat(c.result, result, "result");
        ExpectSameFloat(c.loops, loops, "loops");
    }
}

// The search starts at the hint, clamped to the valid keys, and accepts that key if the time is
// within tolerance. Otherwise it walks forward to the last key not after the time, or back to the
// first one found that is not after it. The result tells the direction walked, so the same time
// can give different answers from different hints.
TEST(ControlKeyTest, SingleIndexSearchWithSignedHint)
{
    struct Case {
        const char* what;
        std::vector<float> keys;
        float time;
        int hint;
        IR result;
        int index;
    };
    const std::vector<float> one{1.0f};
    // Tolerance applies to the hinted key and to the key where a forward walk ends, not to a key
    // reached backwards or to the next one ahead. Thus 1.004 is on key 1 from hint 0, but between
    // keys from hint 2; and 0.996 from hint 0 stays at key 0, although key 1 is only 0.004 away.
    const Case cases[] = {
        {"between, found forwards", kKeys012, 1.5f, 0, CControl::BetweenForward, 1},
        {"on the hinted key", kKeys012, 0.004f, 0, CControl::OnKey, 0},
        {"stepping back takes no tolerance", kKeys012, 1.004f, 2, CControl::BetweenBackward, 1},
        {"before the first key", kKeys012, -0.5f, 0, CControl::BeforeFirst, -1},
        {"after the last key", kKeys012, 2.5f, 0, CControl::AfterLast, 2},
        {"hint 9 is clamped to the last key", kKeys012, 1.996f, 9, CControl::OnKey, 2},
        {"clamped hint, then back", kKeys012, 1.5f, 9, CControl::BetweenBackward, 1},
        {"negative hint is clamped to 0", kKeys012, 1.5f, -3, CControl::BetweenForward, 1},
        {"forward scan ends on a key", kKeys012, 1.004f, 0, CControl::OnKey, 1},
        {"forward scan does not look ahead", kKeys012, 0.996f, 0, CControl::BetweenForward, 0},
        {"exactly on the last key", kKeys012, 2.0f, 0, CControl::OnKey, 2},
        {"back to key 0", kKeys012, 0.0f, 2, CControl::BetweenBackward, 0},
        {"no keys", kNoKeys, 1.0f, 4, CControl::NoKeys, -1},
        {"one key, on it", one, 1.0f, 0, CControl::OnKey, 0},
        {"one key, before it", one, 0.5f, 0, CControl::BeforeFirst, -1},
        {"one key, after it", one, 1.5f, 0, CControl::AfterLast, 0},
        // A NaN time passes every test and ends on the hinted key.
        {"NaN time, hint 0", kKeys012, kNaN, 0, CControl::BetweenBackward, 0},
        {"NaN time, hint 2", kKeys012, kNaN, 2, CControl::BetweenBackward, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index is written on every path, also without keys, where it becomes -1. That is the
        // same value as before the first key, so callers must tell the two apart by the result.
        int index = 77;
        EXPECT_EQ(CControl::GetKeyInfo(c.time, c.keys, c.hint, index), c.result);
        EXPECT_EQ(index, c.index);
    }
}

// This overload is chosen by the unsigned hint and index. It differs from the signed one in two
// ways: a hint past the end restarts at key 0 instead of being clamped to the last key, and where
// no key applies the index receives the hint, as -1 is not available.
TEST(ControlKeyTest, SingleIndexSearchWithUnsignedHint)
{
    struct Case {
        const char* what;
        std::vector<float> keys;
        float time;
        uint32_t hint;
        IR result;
        uint32_t index;
    };
    // With hint 9 and time 1.996 the walk starts at key 0 and ends at key 1, since the forward
    // walk does not look ahead to key 2. The signed search clamps to key 2 and reports it as hit.
    // Before the first key the original 9 comes back, not the restarted 0, so the index must not
    // be used without checking the result.
    const Case cases[] = {
        {"hint 9 restarts at 0", kKeys012, 1.5f, 9, CControl::BetweenForward, 1},
        {"hint 9 restarts at 0, not the last key", kKeys012, 1.996f, 9, CControl::BetweenForward, 1},
        {"before the first key leaves the hint", kKeys012, -0.5f, 9, CControl::BeforeFirst, 9},
        {"no keys leave the hint", kNoKeys, 1.0f, 7, CControl::NoKeys, 7},
        {"after the last key", kKeys012, 2.5f, 9, CControl::AfterLast, 2},
        {"on the hinted key", kKeys012, 1.004f, 1, CControl::OnKey, 1},
        {"stepping back takes no tolerance", kKeys012, 1.004f, 2, CControl::BetweenBackward, 1},
        {"back to key 0", kKeys012, 0.004f, 1, CControl::BetweenBackward, 0},
        {"forward scan ends on a key", kKeys012, 1.004f, 0, CControl::OnKey, 1},
        {"NaN time, hint 0", kKeys012, kNaN, 0, CControl::BetweenBackward, 0},
        {"NaN time, hint 9", kKeys012, kNaN, 9, CControl::BetweenBackward, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t index = 77;
        EXPECT_EQ(CControl::GetKeyInfo(c.time, c.keys, c.hint, index), c.result);
        EXPECT_EQ(index, c.index);
    }
}

// Finds the keys on both sides of the time and the fraction of the gap covered: for keys 4 and 6
// and time 5 the ratio is (5 - 4) / (6 - 4) = 0.5. No tolerance is applied, and the end keys
// belong to the outside, so time 2 on the last key is already after it. Outside, prev and next are
// the same end key and the ratio is 0.
TEST(ControlKeyTest, LinearPairSearch)
{
    struct Case {
        const char* what;
        std::vector<float> keys;
        float time;
        uint32_t hint;
        IR result;
        float ratio;
        uint32_t prev, next, hintAfter;
    };
    const std::vector<float> wide{0.0f, 4.0f, 6.0f};
    // In every row the hint leaves equal to prev, which lets the next search start where this one
    // ended. Equality with an inner key belongs to the gap that follows it: time 1 gives the pair
    // 1 and 2 with ratio 0, not the pair 0 and 1 with ratio 1.
    const Case cases[] = {
        {"forwards", kKeys012, 1.5f, 0, CControl::BetweenForward, 0.5f, 1, 2, 1},
        {"backwards from the hint left above", kKeys012, 0.25f, 1, CControl::BetweenBackward, 0.25f, 0, 1, 0},
        {"exactly on an inner key", kKeys012, 1.0f, 0, CControl::BetweenForward, 0.0f, 1, 2, 1},
        {"no tolerance near a key", kKeys012, 0.004f, 0, CControl::BetweenForward, 0.004f, 0, 1, 0},
        {"several keys back", kKeys012, 0.5f, 2, CControl::BetweenBackward, 0.5f, 0, 1, 0},
        {"hint past the end restarts at 0", kKeys012, 0.5f, 9, CControl::BetweenForward, 0.5f, 0, 1, 0},
        {"on the first key", kKeys012, 0.0f, 2, CControl::BeforeFirst, 0.0f, 0, 0, 0},
        {"before the first key", kKeys012, -1.0f, 2, CControl::BeforeFirst, 0.0f, 0, 0, 0},
        {"on the last key", kKeys012, 2.0f, 0, CControl::AfterLast, 0.0f, 2, 2, 2},
        {"after the last key", kKeys012, 3.0f, 0, CControl::AfterLast, 0.0f, 2, 2, 2},
        {"uneven gaps", wide, 5.0f, 0, CControl::BetweenForward, 0.5f, 1, 2, 1},
        {"uneven gaps, backwards", wide, 1.0f, 2, CControl::BetweenBackward, 0.25f, 0, 1, 0},
        // A NaN time is on no side of any key; with hint 0 a step back would
        // read before the vector (run under ASan).
        {"NaN time, hint 0", kKeys012, kNaN, 0, CControl::OnKey, 0.0f, 0, 0, 0},
        {"NaN time, hint 1", kKeys012, kNaN, 1, CControl::OnKey, 0.0f, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The hint is both input and output here, so each row works on a copy.
        uint32_t hint = c.hint, prev = 77, next = 77;
        float ratio = 7.0f;
        EXPECT_EQ(CControl::GetKeyInfo(c.time, c.keys, hint, ratio, prev, next), c.result);
        ExpectSameFloat(c.ratio, ratio, "ratio");
        EXPECT_EQ(prev, c.prev);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(hint, c.hintAfter);
    }

    // No keys: nothing is written.
    uint32_t hint = 5, prev = 6, next = 7;
    // Distinct values in all four outputs show that none is touched or swapped. The single-index
    // searches behave differently, as they write their index even without keys.
    float ratio = 7.0f;
    EXPECT_EQ(CControl::GetKeyInfo(1.0f, kNoKeys, hint, ratio, prev, next), CControl::NoKeys);
    EXPECT_EQ(hint, 5u);
    EXPECT_EQ(prev, 6u);
    EXPECT_EQ(next, 7u);
    EXPECT_EQ(ratio, 7.0f);
}

// Each key's length is a window that ends at that key, and its type shapes the ratio inside the
// window. Before the window opens the ratio is 0. With keys 0 and 1 and a length of 0.5 the window
// opens at 0.5, so time 0.75 gives (0.75 - 0.5) / 0.5 = 0.5.
TEST(ControlKeyTest, TransitionPairSearch)
{
    struct Case {
        const char* what;
        std::vector<float> keys, lengths;
        std::vector<TT> types;
        float time;
        uint32_t hint;
        IR result;
        float ratio;
        uint32_t prev, next, hintAfter;
    };
    const std::vector<float> k01{0.0f, 1.0f};
    const std::vector<float> k0123{0.0f, 1.0f, 2.0f, 3.0f};
    // With gaps of 1, a length of 1 opens the window right at the previous key, so the ratio is
    // simply the fraction of the gap.
    const std::vector<float> ones(4, 1.0f);
    const std::vector<TT> linear2(2, TT(0)), linear4(4, TT(0));
    const std::vector<float> halfWindow{0.0f, 0.5f}, longWindow{0.0f, 2.0f}, noWindow{0.0f, 0.0f},
        tinyWindow{0.0f, 0.000005f};
    // The two entries differ on purpose: half-way through the window, the first key's type would
    // give 0.5 in both lists, while the second key's gives 0.25 and 0. A lookup with the wrong
    // index therefore fails.
    const std::vector<TT> easeIn{TT(0), CControl::TransitionEaseIn}, hold{TT(5), CControl::TransitionHold};
    // Unlike the linear search, this one uses the tolerance. Time 1.995 counts as having reached
    // key 2, so the pair is 2 and 3, and the ratio is held at 0 because the time is still 0.005
    // short of the window. A length of 2 in a gap of 1 is cut to 1; without the cut, time 0.5
    // would give 0.75.
    const Case cases[] = {
        {"before the window", k01, halfWindow, linear2, 0.25f, 0, CControl::BetweenForward, 0.0f, 0, 1, 0},
        {"half-way through the window", k01, halfWindow, linear2, 0.75f, 0, CControl::BetweenForward, 0.5f, 0, 1, 0},
        {"within tolerance of the last key", k01, halfWindow, linear2, 0.995f, 0, CControl::AfterLast, 0.0f, 1, 1, 1},
        {"within tolerance of the first key", k01, halfWindow, linear2, 0.005f, 1, CControl::BeforeFirst, 0.0f, 0, 0,
         0},
        {"well before the first key", k01, halfWindow, linear2, -1.0f, 1, CControl::BeforeFirst, 0.0f, 0, 0, 0},
        {"a length beyond the gap is capped", k01, longWindow, linear2, 0.5f, 0, CControl::BetweenForward, 0.5f, 0, 1,
         0},
        {"the shape of the next key", k01, halfWindow, easeIn, 0.75f, 0, CControl::BetweenForward, 0.25f, 0, 1, 0},
        {"hold until the key", k01, halfWindow, hold, 0.75f, 0, CControl::BetweenForward, 0.0f, 0, 1, 0},
        {"length 0 has no window", k01, noWindow, linear2, 0.5f, 0, CControl::BetweenForward, 0.0f, 0, 1, 0},
        // Too short to divide by: the capped distance itself is the ratio.
        {"a tiny length is not divided", k01, tinyWindow, linear2, 0.5f, 0, CControl::BetweenForward, 0.000005f, 0, 1,
         0},
        {"several keys forwards", k0123, ones, linear4, 2.5f, 0, CControl::BetweenForward, 0.5f, 2, 3, 2},
        {"several keys backwards", k0123, ones, linear4, 0.5f, 3, CControl::BetweenBackward, 0.5f, 0, 1, 0},
        {"a key within tolerance counts as reached", k0123, ones, linear4, 1.995f, 0, CControl::BetweenForward, 0.0f, 2,
         3, 2},
        {"on the hinted key", k0123, ones, linear4, 1.005f, 1, CControl::OnKey, 0.0f, 1, 1, 1},
        {"hint past the end restarts at 0", k0123, ones, linear4, 0.75f, 9, CControl::BetweenForward, 0.75f, 0, 1, 0},
        {"NaN time, hint 0", k0123, ones, linear4, kNaN, 0, CControl::OnKey, 0.0f, 0, 0, 0},
        {"NaN time, hint 2", k0123, ones, linear4, kNaN, 2, CControl::OnKey, 0.0f, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t hint = c.hint, prev = 77, next = 77;
        float ratio = 7.0f;
        EXPECT_EQ(CControl::GetKeyInfo(c.time, c.keys, c.lengths, c.types, hint, ratio, prev, next), c.result);
        ExpectSameFloat(c.ratio, ratio, "ratio");
        EXPECT_EQ(prev, c.prev);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(hint, c.hintAfter);
    }
}

// Lengths and types are read by key index, so both must have at least as many entries as there are
// keys. If not, the search answers as if there were no keys and leaves all four outputs alone.
TEST(ControlKeyTest, TransitionSearchRefusesShortLengthsOrTypes)
{
    struct Case {
        const char* what;
        std::vector<float> keys, lengths;
        std::vector<TT> types;
        float time;
    };
    // Each time would look up the last key's length and type.
    const Case cases[] = {
        {"no keys", {}, {1.0f}, {TT(0)}, 0.5f},
        {"lengths short", {0.0f, 1.0f}, {1.0f}, {TT(0), TT(0)}, 0.75f},
        {"types short", {0.0f, 1.0f}, {1.0f, 1.0f}, {TT(0)}, 0.75f},
        {"both empty", {0.0f, 1.0f}, {}, {}, 0.75f},
        {"short, time after the end", {0.0f, 1.0f}, {}, {}, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t hint = 5, prev = 6, next = 7;
        float ratio = 7.0f;
        // The sizes decide before the time does: time 5 lies past the last key, yet with short
        // vectors the answer is still NoKeys and not AfterLast.
        EXPECT_EQ(CControl::GetKeyInfo(c.time, c.keys, c.lengths, c.types, hint, ratio, prev, next), CControl::NoKeys);
        EXPECT_EQ(hint, 5u);
        EXPECT_EQ(prev, 6u);
        EXPECT_EQ(next, 7u);
        EXPECT_EQ(ratio, 7.0f);
    }
}

// Each shape keeps 0 at 0, and all but hold reach 1 at 1. Values outside 1 to 5, negative ones
// too, leave the ratio linear.
TEST(ControlKeyTest, TransitionShapes)
{
    const float rs[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    struct Row {
        int32_t type;
        float at[5];
    };
    // Type 2 is 1 - (1 - r)^2 and type 3 is r^2, giving 0.4375 and 0.0625 at r = 0.25. Types 4 and
    // 5 switch formula in the middle: below it they are 2r(1 - r) and 2r^2, so 0.375 and 0.125 at
    // 0.25; above it they mirror this to 0.625 and 0.875 at 0.75.
    const Row rows[] = {
        {0, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},      {1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {2, {0.0f, 0.4375f, 0.75f, 0.9375f, 1.0f}}, {3, {0.0f, 0.0625f, 0.25f, 0.5625f, 1.0f}},
        {4, {0.0f, 0.375f, 0.5f, 0.625f, 1.0f}},    {5, {0.0f, 0.125f, 0.5f, 0.875f, 1.0f}},
        {6, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},      {7, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {-1, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
    };
    for (const Row& row : rows) {
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(testing::Message() << "type " << row.type << ", r " << rs[i]);
            ExpectSameFloat(row.at[i], CControl::AdjustTransitionRatio(rs[i], TT(row.type)), "shaped");
        }
    }
    // Just below the middle the lower branches hold. With r = 1/2 - 2^-25:
    // type 4 gives (1 - 2^-24) x 1/2 = r (1 - r rounds to 1/2), type 5 gives
    // 1/2 - 2^-24; the upper branches would both round to exactly 1/2.
    const float below = std::nextafter(0.5f, 0.0f);
    // The worked values below depend on this exact neighbour of 0.5, so the test stops if it
    // differs.
    ASSERT_EQ(below, 0.5f - 0x1p-25f);
    ExpectSameFloat(below, CControl::AdjustTransitionRatio(below, TT(4)), "type 4 below the middle");
    ExpectSameFloat(0.5f - 0x1p-24f, CControl::AdjustTransitionRatio(below, TT(5)), "type 5 below the middle");
}

// Gives the position that keeps the keys ascending: that of the first key later than the time, or
// the key count if there is none. A key within tolerance is reported as existing with its own
// index, so the caller can replace it instead of inserting a near duplicate.
TEST(ControlKeyTest, InsertIndex)
{
    struct Case {
        const char* what;
        std::vector<float> keys;
        float time;
        uint32_t index;
        bool exists;
    };
    // The tolerance test comes before the ordering test and works on both sides: 0.995 and 1.005
    // both find key 1. It is strict, so a time exactly the tolerance after key 0 gets a new
    // position 1, and the next smaller float still matches key 0.
    const Case cases[] = {
        {"on a key within tolerance", kKeys012, 1.005f, 1, true},
        {"between keys", kKeys012, 1.5f, 2, false},
        {"after every key", kKeys012, 3.0f, 3, false},
        {"no keys", kNoKeys, 1.0f, 0, false},
        {"before every key", kKeys012, -1.0f, 0, false},
        {"just below a key", kKeys012, 0.995f, 1, true},
        {"near the last key", kKeys012, 1.996f, 2, true},
        {"tolerance itself is apart", {0.0f}, kTau, 1, false},
        {"just inside tolerance", {0.0f}, std::nextafter(kTau, 0.0f), 0, true},
        {"NaN goes to the end", kKeys012, kNaN, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t index = 77;
        // Starting from the opposite of the expected flag proves that the call sets it in both
        // cases.
        bool exists = !c.exists;
        CControl::GetInsertIndex(c.keys, c.time, index, exists);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(exists, c.exists);
    }
}

// Keys out of order, repeated, infinite or NaN, with any time and hint: the
// searches still read only inside the vectors (run under ASan) and hand out
// only indexes of keys.
TEST(ControlKeyTest, DisorderedKeysAreNeverReadOutside)
{
    std::mt19937 rng(20261226);
    // The repeated 0 makes equal keys likelier, and 1 and 1.004 are distinct keys within one
    // tolerance. The same pool supplies keys, lengths and times, so lengths may be negative,
    // infinite or NaN as well.
    const float pool[] = {-1.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1.004f, 2.0f, 3.0f, kInf, -kInf, kNaN};
    std::uniform_int_distribution<size_t> pick(0, std::size(pool) - 1);
    // There are at most 6 keys, so a hint of 6 to 8 is always past the end. The negative hints
    // turn into huge values when cast to unsigned, which tests the restart at 0 from another side.
    std::uniform_int_distribution<int> count(1, 6), hintPick(-2, 8);
    for (int round = 0; round < 20000; ++round) {
        const int n = count(rng);
        std::vector<float> keys, lengths;
        std::vector<TT> types;
        for (int i = 0; i < n; ++i) {
            keys.push_back(pool[pick(rng)]);
            lengths.push_back(pool[pick(rng)]);
            // Types run from -2 to 8, which covers values on both sides of the named ones.
            types.push_back(TT(int(pick(rng)) - 2));
        }
        if (round % 2) std::sort(keys.begin(), keys.end());
        const float time = pool[pick(rng)];
        const int hint = hintPick(rng);
        SCOPED_TRACE(testing::Message() << "round " << round);

        int index1 = 0;
        CControl::GetKeyInfo(time, keys, hint, index1);
        // Which key is found has no clear meaning for disordered keys, so only the bounds are
        // checked; -1 stands for a time before the first key.
        EXPECT_TRUE(index1 >= -1 && index1 < n);

        uint32_t index2 = 0;
        CControl::GetKeyInfo(time, keys, uint32_t(hint), index2);
        // The unsigned search may hand back the caller's hint when the time is before the first
        // key, and that hint can lie outside the vector.
        EXPECT_TRUE(index2 < uint32_t(n) || index2 == uint32_t(hint));

        uint32_t h3 = uint32_t(hint), prev3 = 0, next3 = 0;
        float ratio3 = 0.0f;
        CControl::GetKeyInfo(time, keys, h3, ratio3, prev3, next3);
        // There is at least one key, so no output may be out of range here, and an invalid hint
        // must have been replaced by a valid one.
        EXPECT_TRUE(h3 < uint32_t(n) && prev3 < uint32_t(n) && next3 < uint32_t(n));

        uint32_t h4 = uint32_t(hint), prev4 = 0, next4 = 0;
        float ratio4 = 0.0f;
        CControl::GetKeyInfo(time, keys, lengths, types, h4, ratio4, prev4, next4);
        EXPECT_TRUE(h4 < uint32_t(n) && prev4 < uint32_t(n) && next4 < uint32_t(n));

        uint32_t insert = 0;
        bool exists = false;
        CControl::GetInsertIndex(keys, time, insert, exists);
        // The key count is a valid place to insert but not a key, so it may not be combined with
        // an existing match.
        EXPECT_TRUE(insert < uint32_t(n) || (insert == uint32_t(n) && !exists));
    }
}

// Priority choice between controls and the priority lists a control fills.
// The test control's own time ends at 10.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "SceneTestKit.h"

using namespace ZT;
using scenetest::TestControl;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// A takeover needs an active control, a strictly higher priority and a time no more than the
// tolerance before the best one. It returns 2 and writes both reference arguments; a refusal
// returns 0 and leaves both as they were.
TEST(ControlPriorityTest, TakesOverOnlyWhenHigherAndNotEarlier)
{
    struct Case {
        const char* what;
        float priority;
        bool active;
        float time, bestTime, bestPriority;
        int result;
        float bestTimeAfter, bestPriorityAfter;
    };
    // The rows bracket the tolerance: 4.995 lies 0.005 before 5 and is accepted, while 4.99 lies
    // 0.01 before it and is refused. A comparison with NaN is false, so a takeover has to rest on
    // tests that must succeed, not on the absence of a failed one.
    const Case cases[] = {
        {"within tolerance before the best", 1.0f, true, 4.995f, 5.0f, 0.0f, 2, 4.995f, 1.0f},
        {"clearly before the best", 1.0f, true, 4.0f, 5.0f, 0.0f, 0, 5.0f, 0.0f},
        {"just outside tolerance before", 1.0f, true, 4.99f, 5.0f, 0.0f, 0, 5.0f, 0.0f},
        {"after the best", 1.0f, true, 6.0f, 5.0f, 0.0f, 2, 6.0f, 1.0f},
        {"inactive", 1.0f, false, 6.0f, 5.0f, 0.0f, 0, 5.0f, 0.0f},
        {"equal priorities never take over", 1.0f, true, 6.0f, 5.0f, 1.0f, 0, 5.0f, 1.0f},
        {"lower priority", 1.0f, true, 6.0f, 5.0f, 2.0f, 0, 5.0f, 2.0f},
        {"NaN best priority", 1.0f, true, 6.0f, 5.0f, kNaN, 0, 5.0f, kNaN},
        {"NaN own priority", kNaN, true, 6.0f, 5.0f, 0.0f, 0, 5.0f, 0.0f},
        {"NaN time", 1.0f, true, kNaN, 5.0f, 0.0f, 0, 5.0f, 0.0f},
        {"NaN best time", 1.0f, true, 6.0f, kNaN, 0.0f, 0, kNaN, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPointer<TestControl> control = new TestControl();
        control->m_fPriority = c.priority;
        control->SetActive(c.active);
        float bestTime = c.bestTime, bestPriority = c.bestPriority;
        EXPECT_EQ(control->IsHigherPriority(c.time, bestTime, bestPriority), c.result);
        // Bits are compared because NaN never equals itself, and the NaN rows must still show the
        // best values unchanged.
        EXPECT_EQ(std::bit_cast<uint32_t>(bestTime), std::bit_cast<uint32_t>(c.bestTimeAfter));
        EXPECT_EQ(std::bit_cast<uint32_t>(bestPriority), std::bit_cast<uint32_t>(c.bestPriorityAfter));
    }
}

// The control's own time is time x speed and runs from 0 up to, but not including, 10. Inside that
// range the given time is listed; before it, an entry at the start is listed only if the scaled
// span goes past 0. With speed -2, time 1 and span -2, own time goes from -2 to 2, so the start is
// crossed.
TEST(ControlPriorityTest, CollectsAtMostOneEntryPerCall)
{
    struct Case {
        const char* what;
        float speed, time, span;
        bool appends;
        float entryTime;
    };
    const Case cases[] = {
        {"span reaching into the control", 1.0f, -1.0f, 2.0f, true, 0.0f},
        {"span ending before it", 1.0f, -1.0f, 0.5f, false, 0.0f},
        {"span ending exactly at its start", 1.0f, -1.0f, 1.0f, false, 0.0f},
        {"inside the control", 1.0f, 3.0f, 0.0f, true, 3.0f},
        {"at its end", 1.0f, 10.0f, 1.0f, false, 0.0f},
        {"after its end", 1.0f, 12.0f, 1.0f, false, 0.0f},
        {"scaled inside, unscaled time listed", 2.0f, 3.0f, 0.0f, true, 3.0f},
        {"scaled past its end", 2.0f, 6.0f, 0.0f, false, 0.0f},
        {"reversed, before its start", -2.0f, 1.0f, -2.0f, true, -0.0f},
        {"reversed, span not reaching", -1.0f, 1.0f, 2.0f, false, 0.0f},
        {"reversed, inside", -1.0f, -1.0f, 0.0f, true, -1.0f},
        {"NaN time", 1.0f, kNaN, 2.0f, false, 0.0f},
        {"NaN span before the control", 1.0f, -1.0f, kNaN, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPointer<TestControl> control = new TestControl();
        control->m_fSpeed = c.speed;
        control->m_fPriority = 0.5f;
        // The lists are appended to, never cleared.
        std::vector<float> times{-7.0f}, priorities{-7.0f}, values{-7.0f};
        control->CollectPriorityInfo(c.time, c.span, times, priorities, values);
        // The starting -7 is always there. A wrong size must stop the test here, since index 1 is
        // read below.
        const size_t expected = c.appends ? 2 : 1;
        ASSERT_EQ(times.size(), expected);
        ASSERT_EQ(priorities.size(), expected);
        ASSERT_EQ(values.size(), expected);
        EXPECT_EQ(times[0], -7.0f);
        if (c.appends) {
            // Comparing bits tells the -0.0 of the reversed row from 0.0, which == would not.
            EXPECT_EQ(std::bit_cast<uint32_t>(times[1]), std::bit_cast<uint32_t>(c.entryTime));
            EXPECT_EQ(priorities[1], 0.5f);
            EXPECT_EQ(values[1], 200.0f);
        }
    }
}

/*
 * Works out the timing and lookup rules of playing: how long to wait for a frame, which clip a
 * time falls in, which passes run, how idle time cycles, how the mouth is closed and how a target
 * is split into tiles. The functions compute from their arguments and the records passed in; the
 * only changeable state they share is the clock pointer, which JTPOClockMs and JTPOTickCount look
 * up on each call. A plan has to come from a successful JTPOPlanTiles before JTPOTileAt can use
 * it.
 */
#include "JTPlayerFrameTables.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "ZTPlatformTimer.h"

namespace ZT::internal {

namespace {

// A lip pair of the mouth closing and the points that follow each lip point
// (-1: none).
struct LipPair {
    int a;
    int b;
    int followA[2];
    int followB[2];
};

// No point index occurs twice in this table, so the pairs can be handled in any order. A repeated
// index would be moved twice.
constexpr LipPair kLipPairs[] = {
    {100, 160, {86, -1}, {182, -1}},  {34, 37, {246, -1}, {-1, -1}},    {57, 67, {157, -1}, {64, -1}},
    {14, 35, {33, -1}, {32, -1}},     {155, 159, {150, -1}, {158, -1}}, {36, 38, {247, -1}, {-1, -1}},
    {156, 162, {152, -1}, {161, -1}},
};

// Stores a weight as the record's 16-bit word.
uint16_t Word(int64_t v) noexcept { return static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu); }

}  // namespace

uint32_t JTPOFrameWait(bool playing, unsigned fps, double elapsedMs) noexcept
{
    const double rate = fps == 0 ? 1.0 : static_cast<double>(fps);
    // While not playing, the wait is two and a half frame times whatever the elapsed time: 100 ms
    // at 25 fps.
    if (!playing) return static_cast<uint32_t>(2500.0 / rate);
    const double budget = 1000.0 / rate;
    // Written as a negation so that a NaN elapsed time also takes the 10 ms wait. At 25 fps the
    // budget is 40 ms: 12 ms elapsed leaves 28, while 35 leaves 5, which is raised to 10.
    if (!(budget > elapsedMs)) return 10;
    const double left = budget - elapsedMs;
    return left < 10.0 ? 10 : static_cast<uint32_t>(left);
}

// The clips must be sorted by start. A time before the first start still gives the first clip, and
// a time past the last start gives the last one. With starts 0, 1000 and 2500, time 1700 narrows
// to lo 1, hi 2 and gives the second clip.
int JTPOFindClip(std::span<const JTPOClipRef> clips, uint32_t time) noexcept
{
    const size_t n = clips.size();
    if (n == 0) return -1;
    if (time <= clips[0].first->start) return clips[0].second;
    if (time >= clips[n - 1].first->start) return clips[n - 1].second;
    size_t lo = 0, hi = n;
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        const uint32_t s = clips[mid].first->start;
        if (s == time) {
            lo = mid;
            hi = mid + 1;
            break;
        }
        if (time < s)
            hi = mid;
        else
            lo = mid;
    }
    // hi can be n only when the time is past the last start, handled above.
    if (hi >= n) return clips[lo].second;
    if (clips[lo].first->start <= time && time <= clips[hi].first->start) return clips[lo].second;
    if (time >= clips[hi].first->start) return clips[hi].second;
    return -1;
}

JTPOClipTime JTPOClipTimeAt(const _tmpJTPTrackJTSClipData& clip, uint32_t time) noexcept
{
    JTPOClipTime t{};
    t.start = clip.start;
    const uint32_t span = clip.repeatCount * clip.length;
    t.end = clip.start + span;
    if (clip.start > time) {
        t.clipTime = 0;
    } else {
        t.clipTime = time - clip.start;
        // The time wraps only inside the repeats. For start 1000, length 400 and 3 repeats, time
        // 1900 gives 900 % 400 = 100, while 2300 lies past the end and stays 1300.
        if (t.clipTime < span && clip.length != 0) t.clipTime %= clip.length;
    }
    // The start is compared first because the unsigned difference would wrap to a huge number for
    // a clip still to come.
    t.nearStart = clip.start <= time && time - clip.start <= 500;
    return t;
}

JTPOPasses JTPOFramePasses(bool playing, bool paused, bool direct, int clockMode) noexcept
{
    const bool mode0 = clockMode == 0;
    // Direct mode overrides playing and paused and sets exactly one of the two passes. Otherwise
    // the first pass runs only when stopped or paused, so normal playing with a nonzero clock mode
    // runs neither.
    if (direct) return {!mode0, mode0};
    if (!playing || paused) return {true, mode0};
    return {false, mode0};
}

uint32_t JTPOIdleTime(int clockMode, bool direct, uint32_t time, uint32_t period, uint32_t now,
                      uint32_t* startTick) noexcept
{
    if (period == 0) return 0;
    if (clockMode == 1 || direct) return time % period;
    // Unsigned subtraction stays right when the tick counter wraps: from 4294967290 to 10 is 16
    // ticks. Once a period is full the count restarts at now, and the overshoot is dropped.
    uint32_t elapsed = now - *startTick;
    if (elapsed >= period) {
        *startTick = now;
        elapsed = 0;
    }
    return elapsed;
}

void JTPOCloseMouthLine(_JTPCControlPoint* points) noexcept
{
    if (points == nullptr) return;
    _JTPCPoint2* p = points->points;
    for (const LipPair& pair : kLipPairs) {
        const ZTFixed ya = p[pair.a].y, yb = p[pair.b].y;
        // Summed in 64 bits so that two large coordinates cannot overflow. For 100 and 105 the
        // mean is 102, so the followers of a move by 2 and those of b by -3.
        const ZTFixed mean = static_cast<ZTFixed>((static_cast<int64_t>(ya) + yb) / 2);
        const int64_t da = static_cast<int64_t>(mean) - ya, db = static_cast<int64_t>(mean) - yb;
        p[pair.a].y = mean;
        p[pair.b].y = mean;
        for (int f : pair.followA)
            if (f >= 0) p[f].y = static_cast<ZTFixed>(static_cast<uint32_t>(static_cast<int64_t>(p[f].y) + da));
        for (int f : pair.followB)
            if (f >= 0) p[f].y = static_cast<ZTFixed>(static_cast<uint32_t>(static_cast<int64_t>(p[f].y) + db));
    }
}

void JTPOApplyInitMouth(_JTPCExpressionTemplateEx* tmpl, int mouthA, int mouthB) noexcept
{
    if (tmpl == nullptr) return;
    uint16_t* w = tmpl->expression.targetWeights;  // word k is w[k - 1]
    auto apply = [w](int v, int open, int shut) {
        // A positive value sets only the open weight and a negative one only the shut weight,
        // leaving the opposite word as it was; 0 clears both. A mouthA of -300 puts 300 into
        // w[21].
        if (v > 0) {
            w[open - 1] = Word(v);
        } else if (v == 0) {
            w[open - 1] = 0;
            w[shut - 1] = 0;
        } else {
            w[shut - 1] = Word(-static_cast<int64_t>(v));
        }
    };
    apply(mouthA, 18, 22);
    apply(mouthB, 17, 21);
}

int JTPOStampPictureCount(const _JTPCComicEffectTrackDataCollection* collection) noexcept
{
    if (collection == nullptr || collection->effects == nullptr) return 0;
    // The result is the highest image index plus one, not the number of effects: indices 0, 4 and
    // 2 give 5, so an array of that size can be indexed by each of them.
    int count = 0;
    for (uint16_t e = 0; e < collection->effectCount; ++e)
        count = std::max(count, static_cast<int>(collection->effects[e].imageIndex) + 1);
    return count;
}

bool JTPOPlanTiles(int targetWidth, int targetHeight, int viewWidth, int viewHeight, int textureSize,
                   JTPOTilePlan* plan) noexcept
{
    if (plan == nullptr || viewWidth <= 0 || viewHeight <= 0 || textureSize <= 0 || targetWidth <= 0
        || targetHeight <= 0)
        return false;
    const int tw = std::min(viewWidth, textureSize), th = std::min(viewHeight, textureSize);
    plan->tileWidth = tw;
    plan->tileHeight = th;
    plan->columns = static_cast<int>(std::ceil(static_cast<float>(targetWidth) / static_cast<float>(tw)));
    plan->rows = static_cast<int>(std::ceil(static_cast<float>(targetHeight) / static_cast<float>(th)));
    return true;
}

namespace {

std::atomic<JTPOClockFn> g_pfnClock{nullptr};

}  // namespace

double JTPOClockMs() noexcept
{
    // The pointer is loaded once and called through the local, so a change between test and call
    // cannot lead to a null call. The acquire pairs with the release in JTPOSetClockForTest.
    if (const JTPOClockFn clock = g_pfnClock.load(std::memory_order_acquire)) return clock();
    static const double kTicksPerMs = static_cast<double>(ZT::platform::PerformanceFrequency()) / 1000.0;
    return static_cast<double>(ZT::platform::PerformanceCounter()) / kTicksPerMs;
}

uint32_t JTPOTickCount() noexcept
{
    if (g_pfnClock.load(std::memory_order_acquire) == nullptr) return ZT::platform::TickCount();
    const double ms = JTPOClockMs();
    // Going through 64 bits makes a large time wrap as a 32-bit tick counter does: 4294967301 ms
    // becomes 5. Zero, negative and NaN times give 0.
    return ms > 0 ? static_cast<uint32_t>(static_cast<uint64_t>(ms)) : 0;
}

void JTPOSetClockForTest(JTPOClockFn clock) noexcept { g_pfnClock.store(clock, std::memory_order_release); }

JTPOTileRect JTPOTileAt(const JTPOTilePlan& plan, int column, int row, int targetWidth, int targetHeight) noexcept
{
    JTPOTileRect r{};
    r.x = column * plan.tileWidth;
    r.y = row * plan.tileHeight;
    // The last tile is cut to what remains: 1000 wide in tiles of 256 leaves 1000 - 768 = 232 for
    // column 3. A column past the end gets width 0 instead of a negative one.
    r.width = std::max(0, std::min(plan.tileWidth, targetWidth - r.x));
    r.height = std::max(0, std::min(plan.tileHeight, targetHeight - r.y));
    return r;
}

}  // namespace ZT::internal

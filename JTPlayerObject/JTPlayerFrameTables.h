// The player's frame rules that need no face core and no OpenGL: the wait
// before the next tick, which clip is current and where in it a frame
// falls, the idle-animation clock, which animation passes run, the mouth
// closing of a control-point record, the initial mouth pair of a template,
// the stamp index bound and the tile plan of a frame read back into an
// image. The frame driver (JTPlayerRender.cpp) is built from these.
//
// Pure functions of their arguments (the idle clock writes only the start
// tick it is given); any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCComicRecords.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"

namespace ZT::internal {

// The wait in ms before the next tick. Not playing: 2500 / fps truncated
// (83 at 30 fps). Playing: the frame budget 1000 / fps less the time the
// frame took, truncated, at least 10; 10 when the frame took the whole
// budget or more. An fps of 0 counts as 1.
uint32_t JTPOFrameWait(bool playing, unsigned fps, double elapsedMs) noexcept;

// One clip of a character's timeline with the id of its content.
using JTPOClipRef = std::pair<const _tmpJTPTrackJTSClipData*, int>;

// The id of the clip current at `time` among clips in start order: the
// first clip's at or before its start, the last clip's at or after its
// start, otherwise the clip whose start is the last one at or before the
// time (no end is tested). -1 without clips.
int JTPOFindClip(std::span<const JTPOClipRef> clips, uint32_t time) noexcept;

// Where a frame at `time` falls in a clip.
struct JTPOClipTime {
    uint32_t clipTime;  // T: 0 before the start; past the last run it keeps counting
    uint32_t start;     // S
    uint32_t end;       // E = S + runs x length (32-bit)
    bool nearStart;     // S <= time and time - S <= 500
};
// The clip time of `time`: T = time - S, taken modulo the length while it
// lies within the runs; a length of 0 never divides.
JTPOClipTime JTPOClipTimeAt(const _tmpJTPTrackJTSClipData& clip, uint32_t time) noexcept;

// Which animation passes a frame runs.
struct JTPOPasses {
    bool idle;
    bool clip;
};
// The six-row table: a direct render runs the clip in clock mode 0 and the
// idle animation in any other; otherwise a playing, unpaused frame runs the
// clip in clock mode 0 and nothing else, and a frame that is not playing (or
// is paused) runs the idle animation and, in clock mode 0, the clip too.
JTPOPasses JTPOFramePasses(bool playing, bool paused, bool direct, int clockMode) noexcept;

// The time L into a character's idle period. With clock mode 1, and in
// every direct render, L = time mod period, so one time always gives one
// picture. Otherwise the character's own clock: L = now - *startTick, and
// once L reaches the period the clock restarts at now (L then 0). A period
// of 0 gives 0 and leaves the clock. `now` and *startTick are tick counts
// in ms that wrap at 2^32.
uint32_t JTPOIdleTime(int clockMode, bool direct, uint32_t time, uint32_t period, uint32_t now,
                      uint32_t* startTick) noexcept;

// Closes the mouth line of a record in place: each of the seven lip pairs
// gets the mean of its two y values (truncated toward zero) and each
// dependent point moves by its lip point's change. Nothing for null.
void JTPOCloseMouthLine(_JTPCControlPoint* points) noexcept;

// Applies the initial mouth pair to a template: A above 0 sets weight word
// 18 to A, A = 0 sets words 18 and 22 to 0, A below 0 sets word 22 to -A;
// B the same with words 17 and 21 (words count from the template's first
// word, the step count: word k is targetWeights[k - 1]). Values are stored
// as 16-bit words. Nothing for null.
void JTPOApplyInitMouth(_JTPCExpressionTemplateEx* tmpl, int mouthA, int mouthB) noexcept;

// The number of stamp pictures a comic collection names: one more than the
// largest picture index of its effects; 0 for null or an empty collection.
// A stamp index at or beyond it (or negative) gives no stamp.
int JTPOStampPictureCount(const _JTPCComicEffectTrackDataCollection* collection) noexcept;

// How a target is cut into tiles no larger than the viewport and the
// texture size.
struct JTPOTilePlan {
    int tileWidth;
    int tileHeight;
    int columns;
    int rows;
};
// False, with *plan untouched, when a viewport side, the texture size or a
// target side is 0 or less (the tile loop would never end). Columns and
// rows are single-precision ceilings, as the tiles have always been cut.
bool JTPOPlanTiles(int targetWidth, int targetHeight, int viewWidth, int viewHeight, int textureSize,
                   JTPOTilePlan* plan) noexcept;

// Tile (column, row) of a plan, cut to the target's right and bottom edges.
struct JTPOTileRect {
    int x;
    int y;
    int width;
    int height;
};
JTPOTileRect JTPOTileAt(const JTPOTilePlan& plan, int column, int row, int targetWidth, int targetHeight) noexcept;

}  // namespace ZT::internal

namespace ZT::internal {

// The frame driver's clock in ms: how long a frame took, and the idle
// animation's tick count (truncated to 32 bits). The monotonic performance
// counter unless a test has put its own in place (null puts the counter
// back). Any thread.
using JTPOClockFn = double (*)();
double JTPOClockMs() noexcept;
uint32_t JTPOTickCount() noexcept;
void JTPOSetClockForTest(JTPOClockFn clock) noexcept;

}  // namespace ZT::internal

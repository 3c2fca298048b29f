// The global camera. Expected cameras come from the independent model in
// reference/camera_reference.py (float and double per step as described),
// written to reference/camera_cases.inc and compared bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "model/JTPCCoreAPI.h"
#include "model/JTPCRecords.h"
#include "ZTImage.h"
#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCCamera.h"

namespace {

// The camera values a case expects. Zoom is held as a float and the rest as doubles because
// ExpectCamera compares with ==, so each value must already be rounded to the width it is compared
// at. There is no time here, since the query leaves that word alone.
struct RefCamera {
    double x, y, z;
    float zoom;
    double angle;
};
// One query of a keyed track: keys and count go into the track as they stand, and want is the
// camera at time. The case only points at its keys, so they must outlive it.
struct RefTrackCase {
    const char* name;
    const _tmpJTPCCameraDataf* keys;
    uint32_t count;
    uint32_t time;
    RefCamera want;
};
// One update: width and height size the target picture, x and y are the position of the track's
// single key, and wantX and wantY are what cameraA must hold afterwards. previewZoom is put in
// cameraB and must come back unchanged.
struct RefScaleCase {
    const char* name;
    int32_t width, height, viewWidth, viewHeight;
    float previewZoom;
    double x, y, wantX, wantY;
};
// One call of JTPCCalcGlobalCameraOffset, which rewrites x and y through pointers. It has no
// preview zoom because the test uses a fixed one for every case.
struct RefOffsetCase {
    const char* name;
    int32_t width, height, viewWidth, viewHeight;
    double x, y, wantX, wantY;
};

#include "camera_cases.inc"

// A camera record full of a marker, to see what a routine leaves alone.
_tmpJTPCCameraDataf Marked()
{
    _tmpJTPCCameraDataf c;
    // Clears the whole record first, so the fields not named below also hold a known value.
    std::memset(&c, 0, sizeof c);
    c.time = 0xC0FFEE;
    c.x = c.y = c.z = c.angle = -999.0;
    c.zoom = -999.0f;
    return c;
}

// A global area that is zero apart from its two cameras and the view size. cameraA starts neutral,
// at the origin with zoom 1, and cameraB carries the preview zoom. The positional values run time,
// a zero word, x, y, z, zoom, a zero word, angle.
_JTPCGlobalArea Global(int32_t viewWidth, int32_t viewHeight, float previewZoom)
{
    _JTPCGlobalArea g{};
    g.cameraA = {0, 0, 0.0, 0.0, 0.0, 1.0f, 0, 0.0};
    g.cameraB = {0, 0, 0.0, 0.0, 0.0, previewZoom, 0, 0.0};
    g.viewWidth = viewWidth;
    g.viewHeight = viewHeight;
    return g;
}

// An image that has only a size; every other field is zero, so there are no pixels behind it.
_ZTImage Picture(int32_t width, int32_t height)
{
    _ZTImage img{};
    img.width = width;
    img.height = height;
    return img;
}

// Compares exactly, with no tolerance, so a difference in the last bit fails. The checks do not
// stop at the first mismatch, so one run reports each field that differs.
void ExpectCamera(const _tmpJTPCCameraDataf& got, const RefCamera& want, const char* name)
{
    EXPECT_EQ(got.x, want.x) << name;
    EXPECT_EQ(got.y, want.y) << name;
    EXPECT_EQ(got.z, want.z) << name;
    EXPECT_EQ(got.zoom, want.zoom) << name;
    EXPECT_EQ(got.angle, want.angle) << name;
}

TEST(GlobalCamera, TrackAtATimeMatchesTheModel)
{
    _JTPCGlobalArea g = Global(512, 512, 1.0f);
    for (const RefTrackCase& c : kRefTrackCases) {
        const _JTPCGlobalCameraTrack track = {c.count, c.keys};
        // A fresh marker for each case, so a value left by the previous query cannot pass for a
        // result.
        _tmpJTPCCameraDataf out = Marked();
        // 1800000 is the largest duration accepted; one more gives -26, as the query checks below
        // show.
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(&g, &track, 1800000, c.time, &out), 0) << c.name;
        ExpectCamera(out, c.want, c.name);
        EXPECT_EQ(out.time, 0xC0FFEEu) << c.name;  // the time word is not written
    }
}

TEST(GlobalCamera, DescribedCases)
{
    // Keys at 0 (x 0) and 1,000 ms (x 10): 2.5 at 250 ms, 10 from 1,000 on;
    // zoom 1.0 to 2.0 is exactly 1.5 at the midpoint.
    const _tmpJTPCCameraDataf keys[] = {{0, 0, 0.0, 0.0, 0.0, 1.0f, 0, 0.0}, {1000, 0, 10.0, 0.0, 0.0, 2.0f, 0, 0.0}};
    const _JTPCGlobalCameraTrack track = {2, keys};
    _JTPCGlobalArea g = Global(512, 512, 1.0f);
    // At 250 ms a quarter of the way is covered: x is 0 + 10 x 0.25 = 2.5 and zoom is 1 + 1 x 0.25
    // = 1.25. These values are exact in binary, so == is a fair test. 5000 lies past the last key,
    // whose camera holds.
    const struct {
        uint32_t time;
        double x;
        float zoom;
    } cases[] = {{250, 2.5, 1.25f}, {500, 5.0, 1.5f}, {1000, 10.0, 2.0f}, {5000, 10.0, 2.0f}};
    for (const auto& c : cases) {
        _tmpJTPCCameraDataf out = Marked();
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(&g, &track, 0, c.time, &out), 0);
        EXPECT_EQ(out.x, c.x) << c.time;
        EXPECT_EQ(out.zoom, c.zoom) << c.time;
    }
    // No track, and a count without keys: the default camera.
    const _JTPCGlobalCameraTrack claimed = {7, nullptr};
    // The cast gives both list entries the same pointer type; a bare nullptr beside &claimed would
    // not deduce.
    for (const _JTPCGlobalCameraTrack* t : {static_cast<const _JTPCGlobalCameraTrack*>(nullptr), &claimed}) {
        _tmpJTPCCameraDataf out = Marked();
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(&g, t, 0, 100, &out), 0);
        ExpectCamera(out, {0.0, 0.0, 0.0, 1.0f, 0.0}, "default");
    }
}

TEST(GlobalCamera, QueryChecksAndWritesTheHostsRecordInPlace)
{
    _JTPCGlobalArea g = Global(512, 512, 1.0f);
    _tmpJTPCCameraDataf out = Marked();
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(nullptr, nullptr, 0, 0, &out), -11);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(&g, nullptr, 1800001, 0, &out), -26);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(&g, nullptr, 0, 1800001, &out), -26);
    // The three refused calls above were given a valid output record, and its marker must survive
    // them.
    EXPECT_EQ(out.x, -999.0);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(&g, nullptr, 0, 0, nullptr), -7);
    // Both limits are inclusive: duration and time may each be exactly 1800000.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(&g, nullptr, 1800000, 1800000, &out), 0);

    // The query into a live record fills its camera and nothing around it.
    const _tmpJTPCCameraDataf keys[] = {{0, 0, 1.5, -2.5, 3.5, 0.75f, 0, 45.0}};
    const _JTPCGlobalCameraTrack track = {1, keys};
    _JTPCWUMorphData record;
    // A non-zero fill, so that a stray write of zeros around the camera would show as well.
    std::memset(&record, 0x5A, sizeof record);
    const _JTPCWUMorphData before = record;
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCGetCurrentGlobalCamera(&g, &track, 0, 10, &record.camera), 0);
    ExpectCamera(record.camera, {1.5, -2.5, 3.5, 0.75f, 45.0}, "live record");
    EXPECT_EQ(record.camera.time, before.camera.time);
    EXPECT_EQ(record.characterIndex, before.characterIndex);
    EXPECT_EQ(record.liveStrength, before.liveStrength);
    // Compares all bytes ahead of the camera, including fields not checked by name and any
    // padding.
    EXPECT_EQ(std::memcmp(&record, &before, offsetof(_JTPCWUMorphData, camera)), 0);
}

TEST(GlobalCamera, UpdateScalesToTheViewLikeTheModel)
{
    for (const RefScaleCase& c : kRefScaleCases) {
        // With a single key at 0, the camera at 500 ms is that key itself, so only the scaling to
        // the view can change x and y. z, zoom and angle must pass through unscaled.
        const _tmpJTPCCameraDataf keys[] = {{0, 0, c.x, c.y, 4.0, 1.25f, 0, 12.0}};
        const _JTPCGlobalCameraTrack track = {1, keys};
        _JTPCGlobalArea g = Global(c.viewWidth, c.viewHeight, c.previewZoom);
        const _ZTImage target = Picture(c.width, c.height);
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCUpdateGlobalCamera(&g, &track, 1000, 500, nullptr, &target), 0) << c.name;
        EXPECT_EQ(g.cameraA.x, c.wantX) << c.name;
        EXPECT_EQ(g.cameraA.y, c.wantY) << c.name;
        EXPECT_EQ(g.cameraA.z, 4.0) << c.name;
        EXPECT_EQ(g.cameraA.zoom, 1.25f) << c.name;
        EXPECT_EQ(g.cameraA.angle, 12.0) << c.name;
        EXPECT_EQ(g.cameraB.zoom, c.previewZoom) << c.name;
    }
}

TEST(GlobalCamera, LiveRecordDrivesTheCameraOnlyWithIndexMinusOne)
{
    const _tmpJTPCCameraDataf keys[] = {{0, 0, 1.0, 2.0, 3.0, 1.0f, 0, 4.0}};
    const _JTPCGlobalCameraTrack track = {1, keys};
    _JTPCWUMorphData live{};
    live.camera = {0, 0, 10.0, 20.0, 30.0, 0.5f, 0, 40.0};
    const _ZTImage target = Picture(400, 400);  // into an 800 x 800 view: x and y double
    // 0 and 3 stand for ordinary indexes, where the record is passed but the track must still win.
    for (int32_t index : {0, 3, -1}) {
        live.characterIndex = index;
        // Rebuilt on each pass, so a camera written for one index cannot carry over to the next.
        _JTPCGlobalArea g = Global(800, 800, 1.0f);
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCUpdateGlobalCamera(&g, &track, 0, 0, &live, &target), 0);
        if (index == -1) {
            // The live position 10, 20 doubles to 20, 40, while z, zoom and angle stay as given.
            ExpectCamera(g.cameraA, {20.0, 40.0, 30.0, 0.5f, 40.0}, "live");
        } else {
            // The track's 1, 2 doubles to 2, 4, so the track's camera is scaled in the same way.
            ExpectCamera(g.cameraA, {2.0, 4.0, 3.0, 1.0f, 4.0}, "track");
        }
    }
}

TEST(GlobalCamera, UpdateRefusesWhatItCannotScale)
{
    const _tmpJTPCCameraDataf keys[] = {{0, 0, 1.0, 2.0, 3.0, 2.0f, 0, 4.0}};
    const _JTPCGlobalCameraTrack track = {1, keys};
    const _ZTImage good = Picture(640, 480);
    const _ZTImage noWidth = Picture(0, 480);
    const _ZTImage noHeight = Picture(640, 0);
    // Each row breaks one argument and leaves the others valid, so the result code can only come
    // from that one.
    const struct {
        const char* name;
        bool nullGlobal;
        uint32_t duration, time;
        const _ZTImage* target;
        int16_t result;
    } cases[] = {
        {"null global", true, 0, 0, &good, -11},
        {"duration", false, 1800001, 0, &good, -26},
        {"time", false, 0, 1800001, &good, -26},
        {"null target", false, 0, 0, nullptr, -3},
        {"width 0", false, 0, 0, &noWidth, -3},
        {"height 0", false, 0, 0, &noHeight, -3},
    };
    for (const auto& c : cases) {
        _JTPCGlobalArea g = Global(640, 480, 1.0f);
        g.cameraA = Marked();
        // Snapshot for the byte comparison below: a refused update must leave both cameras and the
        // view size untouched, not just return its code.
        const _JTPCGlobalArea before = g;
        EXPECT_EQ(CJTPlayerCoreAPI::JTPCUpdateGlobalCamera(c.nullGlobal ? nullptr : &g, &track, c.duration, c.time,
                                                           nullptr, c.target),
                  c.result)
            << c.name;
        EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0) << c.name;
    }
}

TEST(GlobalCamera, OffsetBackToPictureUnitsMatchesTheModel)
{
    for (const RefOffsetCase& c : kRefOffsetCases) {
        const _JTPCGlobalArea g = Global(c.viewWidth, c.viewHeight, 0.5f);  // the preview zoom is not undone
        const _ZTImage picture = Picture(c.width, c.height);
        // Copies, because the call reads and writes through the same pointers and the case table
        // is const.
        double x = c.x;
        double y = c.y;
        JTPCCalcGlobalCameraOffset(&g, &x, &y, &picture);
        EXPECT_EQ(x, c.wantX) << c.name;
        EXPECT_EQ(y, c.wantY) << c.name;
    }
    // 640 x 480 in a 640 x 480 view: x x 4/3 (in float), y unchanged.
    const _JTPCGlobalArea g = Global(640, 480, 1.0f);
    const _ZTImage picture = Picture(640, 480);
    double x = 3.0;
    double y = 2.0;
    JTPCCalcGlobalCameraOffset(&g, &x, &y, &picture);
    // The ratio is divided in float and then widened, as the routine does it. 4.0f / 3.0f is about
    // 1.33333337, so a ratio taken in double would differ in the low bits and fail the exact
    // comparison.
    EXPECT_EQ(x, 3.0 * static_cast<double>(4.0f / 3.0f));
    EXPECT_EQ(y, 2.0);
}

TEST(GlobalCamera, OffsetLeavesValuesForMissingOrEmptySizes)
{
    const _ZTImage good = Picture(640, 480);
    const _ZTImage empty = Picture(0, 0);
    // Each row has a zero size or no picture, so no ratio can be formed and the offsets must come
    // back as 3 and 2.
    const struct {
        const char* name;
        int32_t viewWidth, viewHeight;
        const _ZTImage* picture;
    } cases[] = {
        {"null picture", 640, 480, nullptr},
        {"empty picture", 640, 480, &empty},
        {"view width 0", 0, 480, &good},
        {"view height 0", 640, 0, &good},
    };
    for (const auto& c : cases) {
        const _JTPCGlobalArea g = Global(c.viewWidth, c.viewHeight, 1.0f);
        double x = 3.0;
        double y = 2.0;
        JTPCCalcGlobalCameraOffset(&g, &x, &y, c.picture);
        EXPECT_EQ(x, 3.0) << c.name;
        EXPECT_EQ(y, 2.0) << c.name;
    }
    double x = 1.0;
    // The same variable serves as both offsets, so a write through either pointer would show in
    // the final check.
    JTPCCalcGlobalCameraOffset(nullptr, &x, &x, &good);
    const _JTPCGlobalArea g = Global(640, 480, 1.0f);
    // Null offsets with an otherwise valid area and picture: the call has nothing to write to and
    // must simply return.
    JTPCCalcGlobalCameraOffset(&g, nullptr, nullptr, &good);
    EXPECT_EQ(x, 1.0);
}

}  // namespace

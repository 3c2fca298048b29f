// What the track steps hand on: each writes only its own fields of the
// working area, and the camera only the global area's frame camera.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AnimFixture.h"
#include "ZTImage.h"
#include "anim/JTPCExpression.h"
#include "anim/JTPCMoves.h"
#include "model/JTPCCoreAPI.h"

namespace {

// Checks by byte comparison which memory the animation steps change. The first test runs six track
// steps through one table, each on a fresh working area, and compares the area with a snapshot
// taken just before the call; a changed byte must fall inside one of the fields listed for that
// step. The second test does the same for the camera update on the global area, with a single
// permitted range. Both also require that something did change, so a step that does nothing cannot
// pass.
struct Field {
    std::size_t offset;
    std::size_t size;
};

#define ZT_FIELD(name) Field{offsetof(_JTPCWorkingArea, name), sizeof(_JTPCWorkingArea::name)}

// Ranges are half-open: a field at offset 8 of size 4 covers bytes 8 to 11, and byte 12 already
// belongs to whatever follows, padding included.
bool Allowed(std::size_t byte, const std::vector<Field>& fields)
{
    for (const Field& f : fields)
        if (byte >= f.offset && byte < f.offset + f.size) return true;
    return false;
}

TEST(StepWrites, EveryStepWritesOnlyItsOwnFields)
{
    // Every track has keys at 100 and 900 with differing values, so a time between them gives the
    // step something to write.
    const std::vector<_JTPCExpressionKey> expr = {{100, 1, 200, 0x2}, {900, 2, 100, 0}};
    const std::vector<_JTPCHeadMoveKey> head = {{100, 5, 6, 7, 0}, {900, -5, -6, -7, 0}};
    const std::vector<_JTPCShoulderMoveKey> shoulder = {{100, {5, 6}}, {900, {-5, -6}}};
    const std::vector<_JTPCEyeballMoveKey> eyes = {{100, {1, 2, 3, 4}}, {900, {-1, -2, -3, -4}}};
    const std::vector<_JTPCVisemeKey> visemes = {{100, 3, 255}, {900, 4, 128}};
    std::vector<_JTPCHeadTransformKey> transform(2);
    transform[0].time = 100;
    transform[1].time = 900;
    for (int k = 0; k < 4; ++k) transform[1].transform[k] = 1.0 + k;
    const _JTPCTrack tracks[] = {TrackOf(expr, 200), TrackOf(head, 128), TrackOf(shoulder, 128),
                                 TrackOf(eyes, 128), TrackOf(visemes), TrackOf(transform)};
    _JTPCAnimationData anim{};
    anim.expressionTrack = &tracks[0];
    anim.headMoveTrack = &tracks[1];
    anim.shoulderMoveTrack = &tracks[2];
    anim.eyeballMoveTrack = &tracks[3];
    anim.visemeTrack = &tracks[4];
    anim.headTransformTrack = &tracks[5];

    using Step = void (*)(_JTPCWorkingArea*, uint32_t, uint32_t, const _JTPCAnimationData*) noexcept;
    const struct {
        const char* name;
        Step step;
        std::vector<Field> fields;
    } cases[] = {
        {"expression", JTPCPrepareExpression,
         {ZT_FIELD(templateIndex0), ZT_FIELD(templateIndex1), ZT_FIELD(exprValue0), ZT_FIELD(exprValue1),
          ZT_FIELD(templateFlag0), ZT_FIELD(templateFlag1), ZT_FIELD(earliestKeyTime)}},
        {"viseme", JTPCPrepareViseme,
         {ZT_FIELD(visemeIndex0), ZT_FIELD(visemeIndex1), ZT_FIELD(visemeValue0), ZT_FIELD(visemeValue1),
          ZT_FIELD(visemeActive), ZT_FIELD(earliestKeyTime)}},
        {"head", JTPCPrepareHeadMove,
         {ZT_FIELD(headAxis0), ZT_FIELD(headAxis1), ZT_FIELD(headAxis2), ZT_FIELD(headMoveLive),
          ZT_FIELD(earliestKeyTime)}},
        {"shoulder", JTPCPrepareShoulderMove,
         {ZT_FIELD(shoulder0), ZT_FIELD(shoulder1), ZT_FIELD(shoulderExtra), ZT_FIELD(earliestKeyTime)}},
        {"eyeball", JTPCPrepareEyeballMove, {ZT_FIELD(eyeball), ZT_FIELD(earliestKeyTime)}},
        {"head transform", JTPCPrepareHeadtransform, {ZT_FIELD(headTransform)}},
    };
    for (const auto& c : cases) {
        // Covers before the first key, on it, midway, on the last key and past it.
        for (uint32_t t : {0u, 100u, 500u, 900u, 2000u}) {
            AnimArea area;
            area->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
            area->liveValues = {1, {1, 2, 3}, {4, 5}, {6, 7, 8, 9}};
            area->earliestKeyTime = 3000;
            // The snapshot must follow the setup above, or the test's own writes would count as
            // the step's.
            std::vector<unsigned char> before(sizeof(_JTPCWorkingArea));
            std::memcpy(before.data(), area.Get(), before.size());
            c.step(area.Get(), 3000, t, &anim);
            const auto* after = reinterpret_cast<const unsigned char*>(area.Get());
            std::size_t changed = 0;
            for (std::size_t i = 0; i < before.size(); ++i) {
                if (before[i] == after[i]) continue;
                if (Allowed(i, c.fields)) {
                    ++changed;
                } else {
                    ADD_FAILURE() << c.name << " at " << t << " wrote byte " << i;
                    // One stray byte is enough; stopping here avoids a failure for each byte of
                    // the same field.
                    break;
                }
            }
            // Only the midway time must show a change. Elsewhere a step may leave the values as
            // they were, which this comparison cannot tell from not writing.
            if (t == 500) {
                EXPECT_GT(changed, 0u) << c.name;
            }
        }
    }
}

TEST(StepWrites, CameraWritesOnlyTheFrameCamera)
{
    const _tmpJTPCCameraDataf keys[] = {{0, 0, 1.0, 2.0, 3.0, 1.5f, 0, 4.0}, {1000, 0, 5.0, 6.0, 7.0, 0.5f, 0, 8.0}};
    const _JTPCGlobalCameraTrack track = {2, keys};
    _JTPCGlobalArea g;
    // A non-zero fill makes a stray write of zeros show up as a difference.
    std::memset(&g, 0x3C, sizeof g);
    g.viewWidth = 640;
    g.viewHeight = 480;
    g.cameraB.zoom = 1.0f;
    _ZTImage target{};
    target.width = 640;
    target.height = 480;
    const _JTPCGlobalArea before = g;
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCUpdateGlobalCamera(&g, &track, 0, 500, nullptr, &target), 0);
    const auto* a = reinterpret_cast<const unsigned char*>(&before);
    const auto* b = reinterpret_cast<const unsigned char*>(&g);
    // Starting at x, not at the start of cameraA, keeps any member laid out before x among the
    // bytes that must not change.
    const std::size_t first = offsetof(_JTPCGlobalArea, cameraA) + offsetof(_tmpJTPCCameraDataf, x);
    const std::size_t end = offsetof(_JTPCGlobalArea, cameraA) + sizeof(_tmpJTPCCameraDataf);
    for (std::size_t i = 0; i < sizeof g; ++i) {
        if (i >= first && i < end) continue;
        EXPECT_EQ(a[i], b[i]) << "byte " << i;
    }
    EXPECT_EQ(g.cameraA.time, before.cameraA.time);
    // The loop skips this range, so without this check an update that wrote nothing would pass.
    EXPECT_NE(g.cameraA.x, before.cameraA.x);
}

}  // namespace

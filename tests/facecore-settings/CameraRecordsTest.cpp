// The global area's camera records and the picking wrapper.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ZTImage.h"
#include "anim/JTPCCamera.h"
#include "model/JTPCRecords.h"

namespace {

// Gives the exact bit pattern of a float, so the zoom check accepts 1.0f as 0x3F800000 and nothing
// near it. memcpy reads the bits without breaking the aliasing rules.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// No field starts at its reset value, so a field that the reset skipped would show up.
_tmpJTPCCameraDataf Junk(uint32_t time) { return {time, 0xDEADu, 5.0, -6.0, 7.0, 3.5f, 0xBEEFu, 45.0}; }

TEST(CameraRecords, InitResetsBothCamerasAndKeepsTimeAndPadding)
{
    _JTPCGlobalArea g{};
    g.cameraA = Junk(11);
    g.cameraB = Junk(22);
    JTPCInitCamera(&g);
    for (const _tmpJTPCCameraDataf* c : {&g.cameraA, &g.cameraB}) {
        EXPECT_EQ(c->x, 0.0);
        EXPECT_EQ(c->y, 0.0);
        EXPECT_EQ(c->z, 0.0);
        EXPECT_EQ(Bits(c->zoom), 0x3F800000u);
        EXPECT_EQ(c->angle, 0.0);
        EXPECT_EQ(c->padding4, 0xDEADu);
        EXPECT_EQ(c->padding36, 0xBEEFu);
    }
    EXPECT_EQ(g.cameraA.time, 11u);
    EXPECT_EQ(g.cameraB.time, 22u);
    // A null area has no result to check; the test passes if the call returns.
    JTPCInitCamera(nullptr);
}

TEST(CameraRecords, PreviewCameraTakesThePreviewAndLeavesCameraA)
{
    _JTPCGlobalArea g{};
    g.cameraA = Junk(11);
    g.cameraB = Junk(22);
    const _tmpJTPCCameraDataf preview = {77, 88, 1.5, -2.0, 10.0, 0.5f, 99, 30.0};
    EXPECT_EQ(JTPCCalcPreviewCamera(&g, &preview), &g);
    EXPECT_EQ(g.cameraB.x, 1.5);
    EXPECT_EQ(g.cameraB.y, -2.0);
    EXPECT_EQ(g.cameraB.z, 10.0);
    EXPECT_EQ(g.cameraB.zoom, 0.5f);
    EXPECT_EQ(g.cameraB.angle, 30.0);
    EXPECT_EQ(g.cameraB.time, 77u);
    EXPECT_EQ(g.cameraB.padding4, 88u);
    // padding4 comes over from the preview (88) but padding36 keeps its old 0xBEEF rather than 99,
    // so this is not a whole-record copy.
    EXPECT_EQ(g.cameraB.padding36, 0xBEEFu);
    const _tmpJTPCCameraDataf a = Junk(11);
    EXPECT_EQ(std::memcmp(&g.cameraA, &a, sizeof a), 0);
    EXPECT_EQ(JTPCCalcPreviewCamera(nullptr, &preview), nullptr);
}

}  // namespace

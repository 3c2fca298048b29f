// The player's picking wrapper over the unprojection of the drawn frame.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "OSMesaFixture.h"
#include "ZTImage.h"
#include "gl/JTPCGLFrame.h"
#include "model/JTPCRecords.h"
#include "settings/JTPCPicking.h"

namespace {

using zttest::GLTest;

// Compares JTPCGetGLPos with JTPCUnProjectGL at one pixel: the worker's point is taken first, then
// the wrapper must either give exactly that point or leave the outputs alone, depending on the
// flags and null arguments. Camera and depth must stay unchanged between the calls.
class PickingWrapperGL : public GLTest {
protected:
    PickingWrapperGL() : GLTest(64, 32) {}
};

TEST_F(PickingWrapperGL, StatusesAndWhatItWrites)
{
    m_Global.cameraA = {0, 0, 3, -2, 5, 1.0f, 0, 30};
    // Nothing is drawn, so the clear alone gives the pixel its depth, 0.25.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    _ZTImage target{};
    target.width = 64;
    target.height = 32;

    // What the worker itself gives for the pixel.
    double wx = 0, wy = 0, wz = 0;
    JTPCUnProjectGL(10, 7, &wx, &wy, &wz, &m_Global, &target, nullptr);
    // wz started at 0, so a non-zero value shows the worker wrote it.
    ASSERT_NE(wz, 0.0);

    struct Case {
        const char* name;
        bool global, target;
        uint32_t flags;
        int16_t result, status;
        bool written;
    };
    const Case cases[] = {
        {"flag clear: outputs untouched", true, true, 0, 0, 701, false},
        {"flag set: the unprojected point", true, true, JTPC_GLOBAL_GL_READBACK, 0, 701, true},
        {"no target", true, false, JTPC_GLOBAL_GL_READBACK, -3, -1, false},
        {"no global area", false, true, JTPC_GLOBAL_GL_READBACK, -11, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Global.flags = c.flags;
        // Reset so that one case's 701 cannot satisfy the next; without a global area it must stay
        // 0.
        m_Global.status = 0;
        double x = 1.0, y = 2.0, z = 3.0;
        EXPECT_EQ(JTPCGetGLPos(10, 7, &x, &y, &z, c.global ? &m_Global : nullptr, c.target ? &target : nullptr,
                               nullptr),
                  c.result);
        EXPECT_EQ(m_Global.status, c.status);
        EXPECT_EQ(x, c.written ? wx : 1.0);
        EXPECT_EQ(y, c.written ? wy : 2.0);
        EXPECT_EQ(z, c.written ? wz : 3.0);
    }

    // A host that asks for no coordinate gets none written, and still the status.
    m_Global.flags = JTPC_GLOBAL_GL_READBACK;
    double y = 2.0;
    // With x and z null, even the y passed stays 2.0, though the call returns 0.
    EXPECT_EQ(JTPCGetGLPos(10, 7, nullptr, &y, nullptr, &m_Global, &target, nullptr), 0);
    EXPECT_EQ(y, 2.0);
    EXPECT_EQ(m_Global.status, 701);
}

}  // namespace

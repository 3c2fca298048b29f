// An OSMesa context current on the test thread, for the tests of the OpenGL
// drawing: a BGRA colour buffer with a 24-bit depth buffer, drawn by
// llvmpipe, and a global area whose view is the whole buffer.
//
// A test using it fails, never skips, when the context cannot be made, the
// renderer string is missing or a cleared colour does not read back: a
// context that draws nothing would otherwise pass every layer-order check
// by accident. A fresh context per test, because the drawing relies on
// OpenGL's default state.
//
// Only for suites that link libOSMesa and then libGLU, never libGL.
#pragma once

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/JTPCRecords.h"

namespace zttest {

class OSMesaFrame {
public:
    // Makes a width x height context current; ok() tells whether it works.
    OSMesaFrame(int width, int height) : m_nWidth(width), m_nHeight(height), m_Pixels(size_t(width) * height * 4)
    {
        // The test environment pins the driver; a run outside CTest gets it
        // too (an already set value is kept).
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        m_Context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
        if (m_Context == nullptr) {
            m_Why = "OSMesaCreateContextExt failed";
            return;
        }
        if (!OSMesaMakeCurrent(m_Context, m_Pixels.data(), GL_UNSIGNED_BYTE, width, height)) {
            m_Why = "OSMesaMakeCurrent failed";
            return;
        }
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (renderer == nullptr || renderer[0] == '\0') {
            m_Why = "no renderer string (are the calls reaching libGL instead of libOSMesa?)";
            return;
        }
        m_Renderer = renderer;
        // A known colour must come back from the buffer, byte for byte.
        glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        uint8_t px[4] = {};
        glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, px);
        const uint8_t want[4] = {153, 102, 51, 204};
        if (std::memcmp(px, want, 4) != 0) {
            m_Why = "a cleared colour did not read back";
            return;
        }
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        m_bOk = true;
    }
    ~OSMesaFrame()
    {
        if (m_Context != nullptr) OSMesaDestroyContext(m_Context);
    }
    OSMesaFrame(const OSMesaFrame&) = delete;
    OSMesaFrame& operator=(const OSMesaFrame&) = delete;

    bool ok() const { return m_bOk; }
    const std::string& why() const { return m_Why; }
    const std::string& renderer() const { return m_Renderer; }
    int width() const { return m_nWidth; }
    int height() const { return m_nHeight; }

    // Sets the global area's view to the whole buffer.
    void SetView(_JTPCGlobalArea* global) const
    {
        global->viewX = 0;
        global->viewY = 0;
        global->viewWidth = m_nWidth;
        global->viewHeight = m_nHeight;
    }

    // Pixel (x, y) of the frame, y counted from the top row of the picture
    // (OpenGL's row height - 1 - y), as B, G, R, A.
    struct Bgra {
        uint8_t b, g, r, a;
        bool operator==(const Bgra&) const = default;
    };
    Bgra At(int x, int y) const
    {
        glFinish();
        // OSMesa keeps row 0 at the bottom (OpenGL's order) by default.
        const uint8_t* p = &m_Pixels[(size_t(m_nHeight - 1 - y) * m_nWidth + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    // The whole frame, rows from the top.
    std::vector<uint8_t> TopDown() const
    {
        glFinish();
        std::vector<uint8_t> out(m_Pixels.size());
        const size_t row = size_t(m_nWidth) * 4;
        for (int y = 0; y < m_nHeight; ++y)
            std::memcpy(&out[size_t(y) * row], &m_Pixels[size_t(m_nHeight - 1 - y) * row], row);
        return out;
    }

private:
    int m_nWidth;
    int m_nHeight;
    std::vector<uint8_t> m_Pixels;
    OSMesaContext m_Context = nullptr;
    bool m_bOk = false;
    std::string m_Why;
    std::string m_Renderer;
};

inline std::ostream& operator<<(std::ostream& os, const OSMesaFrame::Bgra& p)
{
    return os << "(b " << int(p.b) << ", g " << int(p.g) << ", r " << int(p.r) << ", a " << int(p.a) << ")";
}

// A test base with a fresh context and a zeroed global area viewing it.
class GLTest : public ::testing::Test {
protected:
    explicit GLTest(int width = 64, int height = 64) : m_Frame(width, height)
    {
        std::memset(&m_Global, 0, sizeof m_Global);
        m_Global.cameraA.zoom = 1.0f;
        m_Global.cameraB.zoom = 1.0f;
        m_Frame.SetView(&m_Global);
    }
    void SetUp() override { ASSERT_TRUE(m_Frame.ok()) << m_Frame.why(); }

    OSMesaFrame m_Frame;
    _JTPCGlobalArea m_Global{};
};

}  // namespace zttest

// A host as hosts are built: the player's public header, libJTPlayer.so and
// libOSMesa, nothing else of the project. The library's OpenGL calls must
// reach the host's OSMesa context whichever of the two the host links first.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "JTPlayerObject.h"

extern "C" const char* JTPlayerLibraryVersion();

namespace {

// The host's own derived player: hosts may reach the record this way.
class HostPlayer : public CJTPlayerObject {
public:
    _JTPCWorkingArea* Area(size_t i) const { return m_Characters.at(i)->m_pWorkingArea; }
};

class OSMesaHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        m_Context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
        ASSERT_NE(m_Context, nullptr);
        ASSERT_TRUE(OSMesaMakeCurrent(m_Context, m_Pixels.data(), GL_UNSIGNED_BYTE, 32, 32));
        ASSERT_NE(glGetString(GL_RENDERER), nullptr);
    }
    void TearDown() override
    {
        if (m_Context) OSMesaDestroyContext(m_Context);
    }

    OSMesaContext m_Context = nullptr;
    std::vector<uint8_t> m_Pixels = std::vector<uint8_t>(32 * 32 * 4);
};

TEST_F(OSMesaHost, TheLibrarysOpenGLCallsReachTheHostsContext)
{
    EXPECT_STREQ(JTPlayerLibraryVersion(), "0.1.0");
    HostPlayer player;
    ASSERT_EQ(player.Initialize(), 0u);
    ASSERT_EQ(player.SetNumOfChar(2), 0u);
    ASSERT_EQ(player.GetNumberOfChar(), 2u);
    GLuint names[2] = {};
    glGenTextures(2, names);
    for (GLuint name : names) {
        glBindTexture(GL_TEXTURE_2D, name);
        const uint8_t pixel[4] = {9, 8, 7, 6};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixel);
    }
    ASSERT_TRUE(glIsTexture(names[0]) && glIsTexture(names[1]));
    player.Area(0)->modelTextures[0] = names[0];
    player.Area(1)->modelTextures[5] = names[1];
    // The library asks the context whether each name is a texture before it
    // deletes it: calls that went anywhere but the host's context would
    // leave both textures alive.
    EXPECT_EQ(player.Finalize(), 0u);
    EXPECT_FALSE(glIsTexture(names[0]));
    EXPECT_FALSE(glIsTexture(names[1]));
}

TEST_F(OSMesaHost, TheSoundtrackAndImageCallsAreThere)
{
    HostPlayer player;
    ASSERT_EQ(player.Initialize(), 0u);
    CZTWave wave(0);
    WAVEFORMATEX format{1, 1, 22050, 44100, 2, 16, 0};
    ASSERT_EQ(wave.SetFormat(&format), 1);
    ASSERT_EQ(wave.Allocate(44100), 1);
    wave.SetDataLength(44100);
    EXPECT_EQ(wave.GetDuration(), 1000.0f);
    ASSERT_EQ(player.SetAudio(&wave), 0u);
    EXPECT_EQ(player.GetTotalMillisec(), 1000u);
    ASSERT_EQ(player.ProcessAudio(), 0u);
    CZTWave mixed(0);
    EXPECT_EQ(player.GetPlayerWave(mixed, 0.0f, 1.0f, &format, nullptr), 0u);
    EXPECT_EQ(mixed.GetDataLength(), 44100u);
    uint32_t slowDown = 0;
    EXPECT_EQ(player.GetPlayerProperty(1003, 0, &slowDown), 0u);
    EXPECT_EQ(slowDown, 1u);
    EXPECT_EQ(player.SetPlayerProperty(5, 0, 0, 0), 0x80000001u);

    _ZTImage image{};
    ASSERT_EQ(ZTImageCreate(&image, 4, 3, ZT_PIXEL_BGRA32).Code(), 0);
    EXPECT_TRUE(ZTImageHasPixels(&image));
    ZTImageDestroy(&image);
    EXPECT_FALSE(ZTImageHasPixels(&image));
    EXPECT_EQ(player.Finalize(), 0u);
}

}  // namespace

// A player with its characters, its records reachable by the tests, on a
// fresh OSMesa context; pictures painted by the tests.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "JTPlayerObject.h"
#include "OSMesaFixture.h"
#include "ZTImage.h"
#include "model/JTPCCoreAPI.h"

namespace zttest {

// The player with its protected record opened for the tests.
class TestPlayer : public CJTPlayerObject {
public:
    using CJTPlayerObject::GetCurrentJTSClipID;
    using CJTPlayerObject::m_bCalibrating;
    using CJTPlayerObject::m_Characters;
    using CJTPlayerObject::m_ImageSetting;
    using CJTPlayerObject::m_nCalibrationChar;
    using CJTPlayerObject::m_nTextureSize;
    using CJTPlayerObject::m_pGlobalArea;
    using CJTPlayerObject::m_pGlobalCameraTrack;
    using CJTPlayerObject::m_pLiveMorphData;
    using CJTPlayerObject::m_PreviewCamera;
    using CJTPlayerObject::m_pTargetImage;
    using CJTPlayerObject::RestoreCtrlPoint;
    using CJTPlayerObject::StoreCtrlPoint;

    CJTPlayerDataMember* Member(int i) const { return m_Characters[static_cast<size_t>(i)]; }
    _JTPCWorkingArea* Area(int i) const { return Member(i)->m_pWorkingArea; }
};

// A picture of the given size and type, painted by f(x, y, channel).
struct Picture {
    _ZTImage img{};
    Picture(int w, int h, ZTPixelType type = ZT_PIXEL_BGRA32)
    {
        ZTImageReset(&img, ZT_MEMORY_HEAP, false, 96, 96);
        EXPECT_EQ(ZTImageCreate(&img, w, h, type).Code(), 0);
    }
    ~Picture() { ZTImageDestroy(&img); }
    Picture(const Picture&) = delete;
    template <class F>
    void Paint(F f)
    {
        auto* p = static_cast<uint8_t*>(img.data);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                for (int c = 0; c < img.bytesPerPixel; ++c)
                    p[size_t(y) * img.stride + size_t(x) * img.bytesPerPixel + c] = f(x, y, c);
    }
    const uint8_t* At(int x, int y) const
    {
        return static_cast<const uint8_t*>(img.data) + size_t(y) * img.stride + size_t(x) * img.bytesPerPixel;
    }
};

// Width, height and internal format of a texture's level 0 (0s for a name
// that is not a texture).
struct TextureInfo {
    int width = 0, height = 0, format = 0;
};
inline TextureInfo TextureOf(uint32_t name)
{
    TextureInfo t;
    if (name == 0 || !glIsTexture(name)) return t;
    glBindTexture(GL_TEXTURE_2D, name);
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &v);
    t.width = v;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &v);
    t.height = v;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &v);
    t.format = v;
    return t;
}

// A context and an initialised player with `characters` characters and
// OpenGL drawing on.
class PlayerTest : public ::testing::Test {
protected:
    explicit PlayerTest(int characters = 1, int width = 128, int height = 128)
        : m_Frame(width, height), m_nCharacters(characters)
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_Frame.ok()) << m_Frame.why();
        m_Player.Initialize();
        ASSERT_NE(m_Player.m_pGlobalArea, nullptr);
        ASSERT_EQ(m_Player.SetNumOfChar(static_cast<unsigned>(m_nCharacters)), 0u);
        ASSERT_EQ(m_Player.GetNumberOfChar(), static_cast<unsigned>(m_nCharacters));
        m_Player.m_pGlobalArea->flags |= JTPC_GLOBAL_GL_READBACK;
        m_Frame.SetView(m_Player.m_pGlobalArea);
    }
    void TearDown() override { m_Player.Finalize(); }

    OSMesaFrame m_Frame;
    int m_nCharacters;
    TestPlayer m_Player;
};

}  // namespace zttest

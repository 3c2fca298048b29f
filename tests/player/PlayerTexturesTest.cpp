// The characters' OpenGL textures are released whenever characters are
// replaced or the player is torn down, with a real context current.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OSMesaFixture.h"
#include "PlayerTestSupport.h"

using playertest::PlayerProbe;
using playertest::ViewLog;

namespace {

// Gives every character eight model textures and the global area its two,
// as uploads would; returns every name handed out.
std::vector<GLuint> GiveTextures(PlayerProbe& player)
{
    std::vector<GLuint> names;
    auto make = [&names]() {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        const uint8_t pixel[4] = {1, 2, 3, 4};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixel);
        names.push_back(name);
        return name;
    };
    for (CJTPlayerDataMember* member : player.m_Characters)
        for (uint32_t& texture : member->m_pWorkingArea->modelTextures) texture = make();
    player.m_pGlobalArea->foregroundTexture = make();
    player.m_pGlobalArea->backgroundTexture = make();
    glBindTexture(GL_TEXTURE_2D, 0);
    return names;
}

int LiveTextures(const std::vector<GLuint>& names)
{
    int live = 0;
    for (GLuint name : names) live += glIsTexture(name) ? 1 : 0;
    return live;
}

TEST(PlayerTextures, FinalizeDeletesEveryTexture)
{
    zttest::OSMesaFrame frame(64, 64);
    ASSERT_TRUE(frame.ok()) << frame.why();
    auto log = std::make_shared<ViewLog>();
    PlayerProbe player;
    playertest::StartWithRecordingView(player, log);
    ASSERT_EQ(player.SetNumOfChar(3), 0u);
    const std::vector<GLuint> names = GiveTextures(player);
    ASSERT_EQ(LiveTextures(names), 3 * 8 + 2);
    EXPECT_EQ(player.Finalize(), 0u);
    EXPECT_EQ(LiveTextures(names), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(PlayerTextures, ReplacingTheCharactersDeletesTheirTextures)
{
    zttest::OSMesaFrame frame(64, 64);
    ASSERT_TRUE(frame.ok()) << frame.why();
    auto log = std::make_shared<ViewLog>();
    PlayerProbe player;
    playertest::StartWithRecordingView(player, log);
    ASSERT_EQ(player.SetNumOfChar(2), 0u);
    const std::vector<GLuint> names = GiveTextures(player);
    ASSERT_EQ(player.SetNumOfChar(2), 0u);
    // The base-layer character took the global pictures' textures with it.
    EXPECT_EQ(LiveTextures(names), 0);
    EXPECT_EQ(player.m_pGlobalArea->foregroundTexture, 0u);
    EXPECT_EQ(player.m_pGlobalArea->backgroundTexture, 0u);
    EXPECT_EQ(player.Finalize(), 0u);
}

}  // namespace

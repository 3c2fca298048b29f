// The scene's own textures, the face picture and the backdrop, are kept by
// the player rather than by a character; only the character drawn first
// (the last one) lets them go with its own. Lives in which no character
// carries that part when Finalize comes must give them back all the same.
#include <gtest/gtest.h>

#include <functional>

#include "LeakCounts.h"
#include "LeakHost.h"
#include "OSMesaFixture.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr unsigned kPropOpenGL = 70;

struct SceneCase {
    const char* name;
    // What the host does after Initialize, with the pictures named.
    std::function<void(CJTPlayerObject&, _ZTImage* picture, _ZTImage* backdrop)> live;
};

const SceneCase kCases[] = {
    {"the character Initialize makes (no SetNumOfChar)",
     [](CJTPlayerObject& player, _ZTImage* picture, _ZTImage* backdrop) {
         EXPECT_EQ(player.SetPlayerProperty(kPropOpenGL, 0, 1, 0), 0u);
         EXPECT_EQ(player.SetMainImage(picture, backdrop), 0u);
         EXPECT_EQ(player.SetOGLModelTexture(), 0u);
     }},
    {"the pictures uploaded again once every character is gone",
     [](CJTPlayerObject& player, _ZTImage* picture, _ZTImage* backdrop) {
         EXPECT_EQ(player.SetNumOfChar(1), 0u);
         EXPECT_EQ(player.SetPlayerProperty(kPropOpenGL, 0, 1, 0), 0u);
         EXPECT_EQ(player.SetMainImage(picture, backdrop), 0u);
         EXPECT_EQ(player.SetOGLModelTexture(), 0u);
         EXPECT_EQ(player.SetNumOfChar(0), 0u);
         EXPECT_EQ(player.SetOGLModelTexture(), 0u);
     }},
    {"the usual life: SetNumOfChar, the last character drawn first",
     [](CJTPlayerObject& player, _ZTImage* picture, _ZTImage* backdrop) {
         EXPECT_EQ(player.SetNumOfChar(2), 0u);
         EXPECT_EQ(player.SetPlayerProperty(kPropOpenGL, 0, 1, 0), 0u);
         EXPECT_EQ(player.SetMainImage(picture, backdrop), 0u);
         EXPECT_EQ(player.SetOGLModelTexture(), 0u);
     }},
};

TEST(SceneTextures, FinalizeGivesThemBackWhoeverHoldsThem)
{
    zttest::OSMesaFrame context(kWidth, kHeight);
    ASSERT_TRUE(context.ok()) << context.why();
    leaktest::HostInputs inputs;
    inputs.Make(kWidth, kHeight, 0.5);
    ASSERT_FALSE(HasFatalFailure());
    leaktest::TextureNames textures;
    for (const SceneCase& c : kCases) {
        const int before = textures.Live();
        CJTPlayerObject player;
        player.Initialize();
        c.live(player, &inputs.face.image, &inputs.face.image);
        // The picture and the backdrop are up.
        EXPECT_GE(textures.Live(), before + 2) << c.name;
        EXPECT_EQ(player.Finalize(), 0u) << c.name;
        EXPECT_EQ(textures.Live(), before) << c.name;
    }
}

}  // namespace

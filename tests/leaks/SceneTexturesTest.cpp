// The scene's own textures, the face picture and the backdrop, are kept by
// the player rather than by a character; only the character drawn first
// (the last one) lets them go with its own. Lives in which no character
// carries that part when Finalize comes must give them back all the same.
#include <gtest/gtest.h>

#include "LeakCounts.h"
#include "LeakHost.h"
#include "OSMesaFixture.h"

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr unsigned kPropOpenGL = 70;

// What the host does after Initialize: SetNumOfChar(characters) unless
// characters is -1, OpenGL drawing on, the picture and the backdrop set and
// uploaded; then, with thenNone, SetNumOfChar(0) and the upload again.
struct SceneCase {
    const char* name;
    int characters;
    bool thenNone;
};

const SceneCase kCases[] = {
    {"the character Initialize makes (no SetNumOfChar)", -1, false},
    {"the pictures uploaded again once every character is gone", 1, true},
    {"the usual life: SetNumOfChar, the last character drawn first", 2, false},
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
        if (c.characters >= 0) {
            EXPECT_EQ(player.SetNumOfChar(c.characters), 0u);
        }
        EXPECT_EQ(player.SetPlayerProperty(kPropOpenGL, 0, 1, 0), 0u);
        EXPECT_EQ(player.SetMainImage(&inputs.face.image, &inputs.face.image), 0u);
        EXPECT_EQ(player.SetOGLModelTexture(), 0u);
        if (c.thenNone) {
            EXPECT_EQ(player.SetNumOfChar(0), 0u);
            EXPECT_EQ(player.SetOGLModelTexture(), 0u);
        }
        // The picture and the backdrop are up.
        EXPECT_GE(textures.Live(), before + 2) << c.name;
        EXPECT_EQ(player.Finalize(), 0u) << c.name;
        EXPECT_EQ(textures.Live(), before) << c.name;
    }
}

}  // namespace

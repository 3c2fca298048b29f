// A fitted, textured character set up through the player's public interface
// alone, as a host does it; the records are only looked at afterwards.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PlayerFixture.h"
#include "ZTSyntheticFace.h"
#include "model/JTPCFaceModel.h"

using namespace zttest;

// Takes one character from an empty player to uploaded textures in the order a host needs: the
// main image goes in before the fit that reads it, and the upload comes last. The pictures and the
// control point record stay locals of the test, and the player works on that same record, so they
// have to live as long as it uses them.
TEST(PlayerSetUp, AFittedTexturedCharacterThroughThePublicInterface)
{
    OSMesaFrame frame(128, 128);
    ASSERT_TRUE(frame.ok()) << frame.why();
    TestPlayer player;
    CJTPlayerObject& host = player;  // only public calls below

    const SyntheticFace face = MakeSyntheticFace(JTPCGetBuiltInFaceModel(), 240, 200);
    Picture photo(240, 200), background(300, 200), layer(120, 100), mouth(32, 32, ZT_PIXEL_BGR24);
    // Copied row by row because the picture's stride may be wider than the 960 bytes of a packed
    // row.
    for (int y = 0; y < 200; ++y)
        std::memcpy(static_cast<uint8_t*>(photo.img.data) + size_t(y) * photo.img.stride, &face.bgra[size_t(y) * 240 * 4],
                    240 * 4);

    host.Initialize();
    ASSERT_EQ(host.SetNumOfChar(1), 0u);
    ASSERT_EQ(host.SetPlayerProperty(70, 0, 1, 0), 0u);  // OpenGL drawing
    ASSERT_EQ(host.SetMainImage(&photo.img, &background.img), 0u);

    _JTPCControlPoint cp;
    std::memset(&cp, 0, sizeof cp);
    ASSERT_EQ(host.InitControlPoint(&cp), 0u);
    // Set after InitControlPoint, which leaves the type at 255. Type 0 offers the fit just four
    // points.
    cp.type = 0;
    for (int i = 0; i < 4; ++i) cp.points[i] = {face.points[i][0], face.points[i][1]};
    ASSERT_EQ(host.SetModel(0, &layer.img, nullptr, &mouth.img, nullptr, nullptr, nullptr, nullptr, &cp), 0u);
    ASSERT_EQ(host.UpdatePlayerCtrlPoint(0, &cp, 1), 0u);
    ASSERT_EQ(host.SetOGLModelTexture(), 0u);

    EXPECT_EQ(host.GetCtrlPoint(0), &cp);
    EXPECT_EQ(cp.type, 3u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cp.points[i].x, face.points[i][0]) << i;  // kept as given
        EXPECT_EQ(cp.points[i].y, face.points[i][1]) << i;
    }
    std::vector<int32_t> vertices(945);
    ASSERT_EQ(host.GetFacePoint(0, vertices.data()), 0u);
    // Three values per vertex, so these are the x of points 14 and 17; equal values would mean a
    // collapsed mesh.
    EXPECT_NE(vertices[3 * 14], vertices[3 * 17]);

    const _JTPCWorkingArea* area = player.Area(0);
    EXPECT_EQ(TextureOf(area->modelTextures[2]).width, 128);  // the 120 x 100 layer as 128 x 128
    EXPECT_EQ(TextureOf(area->modelTextures[0]).format, 3);   // the mouth, BGR
    // Widths round up to a power of two: 240 becomes 256 and 300 becomes 512.
    EXPECT_EQ(TextureOf(player.m_pGlobalArea->foregroundTexture).width, 256);
    EXPECT_EQ(TextureOf(player.m_pGlobalArea->backgroundTexture).width, 512);
    EXPECT_EQ(host.Finalize(), 0u);
}

// The player's pictures and textures on a real context: the slots the
// pictures go to, the sizes and formats the textures are read back with,
// which textures a release frees, and where a failing upload stops.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "JTPlayerContent.h"
#include "PlayerFixture.h"
#include "model/JTPCStatus.h"

using namespace zttest;

namespace {

// The modelTextures entry of each model slot 2 to 8.
int EntryOfSlot(int slot)
{
    // Indexed by slot, so the argument must lie in 0 to 8. Slots 0 and 1 have no entry here, and
    // their -1 must not be used as an index. Slots 2 to 4 run backwards through entries 2 to 0,
    // while slots 5 to 8 take entries 4 to 7, passing over 3.
    static constexpr int kEntry[9] = {-1, -1, 2, 1, 0, 4, 5, 6, 7};
    return kEntry[slot];
}

// A pattern that changes with column, row and channel, so swapped axes or channels show up in a
// comparison. The sum wraps at 256: x 31, y 31, c 2 gives 1281, stored as 1.
uint8_t Byte(int x, int y, int c) { return uint8_t(x * 7 + y * 31 + c * 50 + 3); }

}  // namespace

// One character, so index 0 is valid and the tests use index 1 as the bad one. The base SetUp has
// already turned drawing on.
class PlayerTextures : public PlayerTest {
protected:
    PlayerTextures() : PlayerTest(1) {}
};

TEST_F(PlayerTextures, SetModelFillsTheCrossedSlots)
{
    Picture m[7] = {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}};
    _JTPCControlPoint cp{};
    CJTPlayerDataMember* member = m_Player.Member(0);
    // Filled beforehand so that the null check below proves a clearing and not just an initial
    // value.
    member->m_ImageSetting.mainImage = &m[0].img;  // cleared by SetModel
    ASSERT_EQ(m_Player.SetModel(0, &m[0].img, &m[1].img, &m[2].img, &m[3].img, &m[4].img, &m[5].img, &m[6].img, &cp),
              0u);
    const _JTPCImageSetting& s = member->m_ImageSetting;
    EXPECT_EQ(s.mainImage, nullptr);
    EXPECT_EQ(s.secondImage, nullptr);
    EXPECT_EQ(s.image0, &m[0].img);
    EXPECT_EQ(s.image1, &m[1].img);
    EXPECT_EQ(s.mouthImage, &m[2].img);
    EXPECT_EQ(s.image3, &m[4].img);  // slot 5: m5
    EXPECT_EQ(s.image4, &m[3].img);  // slot 6: m4
    EXPECT_EQ(s.image5, &m[5].img);
    EXPECT_EQ(s.image6, &m[6].img);
    EXPECT_EQ(member->m_pControlPoint, &cp);
    // No texture is made by SetModel.
    for (uint32_t name : m_Player.Area(0)->modelTextures) EXPECT_EQ(name, 0u);

    // The two refusals have different codes: a bad character index gives 0x80000000, a null
    // control point record 0x80000021.
    EXPECT_EQ(m_Player.SetModel(1, &m[0].img, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &cp), 0x80000000u);
    EXPECT_EQ(m_Player.SetModel(0, &m[0].img, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0x80000021u);
}

TEST_F(PlayerTextures, SetFaceImgTypesThreeAndFourGoToSlotsSixAndFive)
{
    Picture a(4, 4), b(4, 4);
    ASSERT_EQ(m_Player.SetFaceImg(0, 3, &a.img), 0u);
    ASSERT_EQ(m_Player.SetFaceImg(0, 4, &b.img), 0u);
    EXPECT_EQ(m_Player.Member(0)->m_ImageSetting.image4, &a.img);  // slot 6
    EXPECT_EQ(m_Player.Member(0)->m_ImageSetting.image3, &b.img);  // slot 5
    // SetFaceImg uploads at once, unlike SetModel, so the texture names exist without a call to
    // SetOGLModelTexture.
    EXPECT_NE(m_Player.Area(0)->modelTextures[EntryOfSlot(6)], 0u);
    EXPECT_NE(m_Player.Area(0)->modelTextures[EntryOfSlot(5)], 0u);
    // Types outside 0 to 6 change no slot; bad characters are refused.
    _JTPCImageSetting before = m_Player.Member(0)->m_ImageSetting;
    // An unknown type still returns 0, so only the comparison of the whole setting shows that
    // nothing was stored.
    EXPECT_EQ(m_Player.SetFaceImg(0, 7, &a.img), 0u);
    EXPECT_EQ(std::memcmp(&before, &m_Player.Member(0)->m_ImageSetting, sizeof before), 0);
    EXPECT_EQ(m_Player.SetFaceImg(1, 0, &a.img), 0x80000000u);
}

TEST_F(PlayerTextures, UploadSizesReadBack)
{
    // One side that is no power of two makes both sides go through the resize, which rounds up and
    // then caps at the texture size: 300 x 8192 becomes 512 x 4096. With any size allowed there is
    // neither rounding nor cap, so 33 x 17 passes a texture size of 16.
    const struct {
        int w, h;
        bool anySize;
        int textureSize;
        int wantW, wantH;
    } cases[] = {
        {300, 200, false, 4096, 512, 256},
        {256, 256, false, 4096, 256, 256},
        {300, 8192, false, 4096, 512, 4096},
        {2048, 2048, false, 1024, 2048, 2048},  // powers of two are not resized, even above the size
        {300, 200, true, 4096, 300, 200},
        {33, 17, true, 16, 33, 17},
    };
    for (const auto& c : cases) {
        // The flag outlives a pass of the loop, so each case sets or clears it explicitly.
        if (c.anySize)
            m_Player.m_pGlobalArea->flags |= JTPC_GLOBAL_ANY_TEXTURE_SIZE;
        else
            m_Player.m_pGlobalArea->flags &= ~JTPC_GLOBAL_ANY_TEXTURE_SIZE;
        EXPECT_EQ(m_Player.isSupportNPOTTexture(), c.anySize ? 1 : 0);
        ASSERT_EQ(m_Player.SetOGLTextureSize(c.textureSize), 0u);
        Picture p(c.w, c.h);
        ASSERT_EQ(m_Player.SetFaceImg(0, 0, &p.img), 0u);
        const TextureInfo t = TextureOf(m_Player.Area(0)->modelTextures[2]);
        EXPECT_EQ(t.width, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(t.height, c.wantH) << c.w << "x" << c.h;
        // The host's picture is never changed.
        EXPECT_EQ(p.img.width, c.w);
        EXPECT_EQ(p.img.height, c.h);
        // Releases the texture so the next case cannot read this one's, and drops the pointer to p
        // before p is destroyed at the end of the pass.
        ASSERT_EQ(m_Player.SetFaceImg(0, 0, nullptr), 0u);
    }
}

TEST_F(PlayerTextures, APictureWithASideOfZeroUploadsNothing)
{
    _ZTImage empty{};
    uint8_t pixels[64] = {};
    ZTImageWrap(&empty, 0, 10, ZT_PIXEL_BGRA32, false, pixels);
    // A zero side counts as nothing to upload, not as a failure: the call succeeds and the slot
    // keeps the picture, but no texture is made. The later upload of all slots passes over it in
    // the same way.
    ASSERT_EQ(m_Player.SetFaceImg(0, 0, &empty), 0u);
    EXPECT_EQ(m_Player.Member(0)->m_ImageSetting.image0, &empty);
    EXPECT_EQ(m_Player.Area(0)->modelTextures[2], 0u);
    ASSERT_EQ(m_Player.SetOGLModelTexture(), 0u);
    EXPECT_EQ(m_Player.Area(0)->modelTextures[2], 0u);
}

TEST_F(PlayerTextures, TheMouthSlotUploadsAsBgr)
{
    Picture mouth(32, 32, ZT_PIXEL_BGR24);
    mouth.Paint(Byte);
    // Type 2 goes to the mouth slot, 4, whose texture is entry 0.
    ASSERT_EQ(m_Player.SetFaceImg(0, 2, &mouth.img), 0u);
    const uint32_t name = m_Player.Area(0)->modelTextures[0];
    const TextureInfo t = TextureOf(name);
    EXPECT_EQ(t.width, 32);
    EXPECT_EQ(t.height, 32);
    EXPECT_EQ(t.format, 3);  // three components: uploaded as BGR
    std::vector<uint8_t> got(32 * 32 * 3);
    glBindTexture(GL_TEXTURE_2D, name);
    // Keeps rows tightly packed, as the index arithmetic below assumes. At 96 bytes a row the
    // default alignment of 4 would add no padding either, but other widths could.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reading back as BGR gives the bytes in the picture's own channel order, so they compare
    // directly with the painted pattern.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGR, GL_UNSIGNED_BYTE, got.data());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(got[(y * 32 + x) * 3 + c], Byte(x, y, c)) << x << "," << y;
    // Other slots upload with four components.
    Picture face(8, 8);
    ASSERT_EQ(m_Player.SetFaceImg(0, 0, &face.img), 0u);
    EXPECT_EQ(TextureOf(m_Player.Area(0)->modelTextures[2]).format, 4);
}

TEST_F(PlayerTextures, ANullPictureReleasesOnlyItsSlot)
{
    Picture a(8, 8), b(16, 16);
    ASSERT_EQ(m_Player.SetFaceImg(0, 0, &a.img), 0u);
    ASSERT_EQ(m_Player.SetFaceImg(0, 1, &b.img), 0u);
    const uint32_t kept = m_Player.Area(0)->modelTextures[1];
    const uint32_t freed = m_Player.Area(0)->modelTextures[2];
    // Both names must be live textures first, or the check after the release would prove nothing.
    ASSERT_TRUE(glIsTexture(kept));
    ASSERT_TRUE(glIsTexture(freed));
    ASSERT_EQ(m_Player.SetFaceImg(0, 0, nullptr), 0u);
    EXPECT_EQ(m_Player.Member(0)->m_ImageSetting.image0, nullptr);
    EXPECT_EQ(m_Player.Area(0)->modelTextures[2], 0u);
    // Asks the context itself, since a zeroed entry alone could hide a texture that was never
    // deleted.
    EXPECT_FALSE(glIsTexture(freed));
    EXPECT_EQ(m_Player.Area(0)->modelTextures[1], kept);
    EXPECT_EQ(TextureOf(kept).width, 16);
    EXPECT_EQ(m_Player.Area(0)->status, JTPC_STATUS_INIT_OK);
}

TEST_F(PlayerTextures, TextureSizeLimits)
{
    // The accepted range is 1 to 4096, both ends included. A refused value leaves the current size
    // as it was, here still 4096.
    EXPECT_EQ(m_Player.SetOGLTextureSize(0), 0x80000000u);
    EXPECT_EQ(m_Player.SetOGLTextureSize(4097), 0x80000000u);
    EXPECT_EQ(m_Player.SetOGLTextureSize(-1), 0x80000000u);
    EXPECT_EQ(m_Player.m_nTextureSize, 4096);
    EXPECT_EQ(m_Player.SetOGLTextureSize(1), 0u);
    EXPECT_EQ(m_Player.m_nTextureSize, 1);
    EXPECT_EQ(m_Player.SetOGLTextureSize(4096), 0u);
}

TEST_F(PlayerTextures, MainAndSecondImages)
{
    Picture main(300, 200), second(64, 64);
    // Has a size but a null data pointer. As a second image this is accepted and stored as no
    // image at all, while a null main image is refused.
    _ZTImage noPixels{};
    noPixels.width = 4;
    noPixels.height = 4;
    EXPECT_EQ(m_Player.SetMainImage(nullptr, &second.img), 0x80000020u);
    ASSERT_EQ(m_Player.SetMainImage(&main.img, &noPixels), 0u);
    EXPECT_EQ(m_Player.m_ImageSetting.mainImage, &main.img);
    EXPECT_EQ(m_Player.m_ImageSetting.secondImage, nullptr);
    ASSERT_EQ(m_Player.SetMainImage(&main.img, &second.img), 0u);
    EXPECT_EQ(m_Player.m_ImageSetting.secondImage, &second.img);

    _JTPCGlobalArea* g = m_Player.m_pGlobalArea;
    // The foreground texture comes from the main image, 300 x 200 raised to 512 x 256, and the
    // background texture from the second image, whose 64 is kept.
    ASSERT_EQ(m_Player.SetOGLForegroundTex(), 0u);
    EXPECT_EQ(TextureOf(g->foregroundTexture).width, 512);
    EXPECT_EQ(TextureOf(g->foregroundTexture).height, 256);
    ASSERT_EQ(m_Player.SetOGLBackgroundTex(), 0u);
    // Saved now because the field is zeroed on deletion, and the name is still needed to ask
    // whether the texture is gone.
    const uint32_t background = g->backgroundTexture;
    EXPECT_EQ(TextureOf(background).width, 64);
    EXPECT_EQ(g->status, JTPC_STATUS_INIT_OK);
    // Without a second image the background texture is deleted.
    ASSERT_EQ(m_Player.SetMainImage(&main.img, nullptr), 0u);
    ASSERT_EQ(m_Player.SetOGLBackgroundTex(), 0u);
    EXPECT_EQ(g->backgroundTexture, 0u);
    EXPECT_FALSE(glIsTexture(background));
    // With OpenGL drawing off nothing is uploaded.
    g->flags &= ~JTPC_GLOBAL_GL_READBACK;
    // With the flag cleared the call still reports success, so the unchanged name is compared as
    // well.
    const uint32_t foreground = g->foregroundTexture;
    ASSERT_EQ(m_Player.SetOGLForegroundTex(), 0u);
    EXPECT_EQ(g->foregroundTexture, foreground);
}

TEST_F(PlayerTextures, StretchImage2PowerResizesThePictureItself)
{
    Picture p(300, 200, ZT_PIXEL_BGR24);
    // Works on the caller's picture in place, unlike the slot uploads, which leave the host's
    // picture at its own size.
    m_Player.StretchImage2Power(&p.img);
    EXPECT_EQ(p.img.width, 512);
    EXPECT_EQ(p.img.height, 256);
    m_Player.m_pGlobalArea->flags |= JTPC_GLOBAL_ANY_TEXTURE_SIZE;
    Picture q(300, 200);
    m_Player.StretchImage2Power(&q.img);
    EXPECT_EQ(q.img.width, 300);
    // Null has no result to compare; the call only has to return.
    m_Player.StretchImage2Power(nullptr);
}

class PlayerTexturesThree : public PlayerTest {
protected:
    // Three characters give one before the failing upload, the failing one, and one after it.
    PlayerTexturesThree() : PlayerTest(3) {}
};

TEST_F(PlayerTexturesThree, AFailingUploadStopsAtItsCharacter)
{
    Picture first(300, 200), second(64, 64), old(32, 32), later(128, 128);
    // RGB565 cannot be resized to a power of two: its upload fails.
    Picture unsized(300, 200, ZT_PIXEL_RGB565);
    // Gives the last character a 32-wide texture beforehand, so that finding 32 again later shows
    // the upload never reached it.
    ASSERT_EQ(m_Player.SetFaceImg(2, 0, &old.img), 0u);
    ASSERT_EQ(TextureOf(m_Player.Area(2)->modelTextures[2]).width, 32);
    // Written straight into the records because SetFaceImg would upload each picture at once, and
    // the failure has to happen inside SetOGLModelTexture.
    m_Player.Member(0)->m_ImageSetting.image0 = &first.img;
    m_Player.Member(1)->m_ImageSetting.image0 = &unsized.img;
    m_Player.Member(2)->m_ImageSetting.image0 = &later.img;
    ASSERT_EQ(m_Player.SetMainImage(&second.img, &second.img), 0u);

    EXPECT_EQ(m_Player.SetOGLModelTexture(), 0x80000000u);
    // Work done before the failure is not rolled back: character 0 has its new texture, character
    // 1 has none, and character 2 keeps its old one.
    EXPECT_EQ(TextureOf(m_Player.Area(0)->modelTextures[2]).width, 512);
    EXPECT_EQ(m_Player.Area(1)->modelTextures[2], 0u);
    EXPECT_EQ(TextureOf(m_Player.Area(2)->modelTextures[2]).width, 32);
    // The global uploads before the characters stand.
    EXPECT_EQ(TextureOf(m_Player.m_pGlobalArea->foregroundTexture).width, 64);
    EXPECT_EQ(TextureOf(m_Player.m_pGlobalArea->backgroundTexture).width, 64);

    // Two characters may share one picture. With the bad one replaced, the same call runs through
    // to the last character, whose width goes from 32 to 128.
    m_Player.Member(1)->m_ImageSetting.image0 = &first.img;
    EXPECT_EQ(m_Player.SetOGLModelTexture(), 0u);
    EXPECT_EQ(TextureOf(m_Player.Area(2)->modelTextures[2]).width, 128);

    // A release deletes every character's textures and the global ones.
    const uint32_t names[3] = {m_Player.Area(0)->modelTextures[2], m_Player.Area(1)->modelTextures[2],
                               m_Player.Area(2)->modelTextures[2]};
    // The names were copied beforehand because the release zeroes the entries as well as deleting
    // the textures.
    ASSERT_EQ(m_Player.ReleaseOpenGLTexture(), 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_Player.Area(i)->modelTextures[2], 0u);
        EXPECT_FALSE(glIsTexture(names[i]));
    }
    EXPECT_EQ(m_Player.m_pGlobalArea->foregroundTexture, 0u);
    EXPECT_EQ(m_Player.m_pGlobalArea->backgroundTexture, 0u);
}

// Texture uploads and releases on a real context: names per slot, the
// unpack alignment, the upload format taken from the picture (read back with
// glGetTexImage, so a BGR picture in a BGRA slot would be over-read under
// ASan), rows at the stride, pooled pixels, and which names a release frees.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OSMesaFixture.h"
#include "ZTImage.h"
#include "gl/JTPCGLTextures.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCStatus.h"

using namespace ZT::internal;
using zttest::GLTest;

namespace {

struct Picture {
    _ZTImage img{};
    Picture(int w, int h, ZTPixelType type, bool alignRows = false, int16_t kind = ZT_MEMORY_HEAP)
    {
        ZTImageReset(&img, kind, alignRows, 96, 96);
        EXPECT_EQ(ZTImageCreate(&img, w, h, type).Code(), 0);
    }
    ~Picture() { ZTImageDestroy(&img); }
    // Pixel (x, y) gets bytes from f(x, y, channel).
    template <class F>
    void Paint(F f)
    {
        auto* p = static_cast<uint8_t*>(img.data ? img.data : ZTImageLock(&img));
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                for (int c = 0; c < img.bytesPerPixel; ++c) p[y * img.stride + x * img.bytesPerPixel + c] = f(x, y, c);
        if (!img.data) ZTImageUnlock(&img);
    }
};

// Level 0 of a texture as BGRA rows; empty when it has no image.
std::vector<uint8_t> TextureBgra(GLuint name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    if (w == 0 || h == 0) return out;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

uint8_t Byte(int x, int y, int c) { return uint8_t(x * 7 + y * 31 + c * 50 + 3); }

}  // namespace

class TextureGL : public GLTest {
protected:
    TextureGL()
    {
        std::memset(static_cast<void*>(&m_Area), 0, sizeof m_Area);
        m_Area.globalArea = &m_Global;
    }
    static _JTPCWorkingArea m_Area;  // only the texture names, glDrawing and globalArea are used
};
_JTPCWorkingArea TextureGL::m_Area;

TEST_F(TextureGL, UnpackAlignmentFromTheWidth)
{
    const struct {
        int width, want;
    } cases[] = {{30, 2}, {31, 1}, {64, 8}, {12, 4}, {1, 1}, {8, 8}};
    for (const auto& c : cases) {
        _ZTImage img{};
        img.width = c.width;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        JTPCSetUnpackAlignment(&img);
        GLint got = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &got);
        EXPECT_EQ(got, c.want) << "width " << c.width;
    }
}

TEST_F(TextureGL, UploadsInThePicturesOwnFormat)
{
    // Each case: a picture in a slot, what its texture must read back as.
    struct Case {
        const char* name;
        ZTPixelType type;
        bool alignRows;
        int16_t kind;
        int width;
    };
    const Case cases[] = {
        {"BGRA", ZT_PIXEL_BGRA32, false, ZT_MEMORY_HEAP, 5},
        {"BGR in a BGRA slot", ZT_PIXEL_BGR24, false, ZT_MEMORY_HEAP, 5},
        {"BGR with padded rows", ZT_PIXEL_BGR24, true, ZT_MEMORY_HEAP, 6},
        {"BGR pooled", ZT_PIXEL_BGR24, true, ZT_MEMORY_POOLED, 7},
        {"RGB565 converted", ZT_PIXEL_RGB565, false, ZT_MEMORY_HEAP, 5},
        {"8-bit converted", ZT_PIXEL_8BIT, false, ZT_MEMORY_HEAP, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture pic(c.width, 4, c.type, c.alignRows, c.kind);
        pic.Paint(Byte);
        _JTPCImageSetting setting{};
        setting.image0 = &pic.img;  // entry 2, a BGRA slot
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCInitTexOGL(&m_Area, &setting), 0);
        EXPECT_EQ(m_Area.status, 101);
        ASSERT_NE(m_Area.modelTextures[2], 0u);
        const std::vector<uint8_t> got = TextureBgra(m_Area.modelTextures[2]);
        ASSERT_EQ(got.size(), size_t(c.width) * 4 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* g = &got[(size_t(y) * c.width + x) * 4];
                uint8_t want[4];
                if (c.type == ZT_PIXEL_RGB565) {
                    const unsigned v = Byte(x, y, 0) | (Byte(x, y, 1) << 8);
                    const unsigned r = v >> 11, gg = (v >> 5) & 63, b = v & 31;
                    want[0] = uint8_t(b * 255 / 31.0 + 0.5);
                    want[1] = uint8_t(gg * 255 / 63.0 + 0.5);
                    want[2] = uint8_t(r * 255 / 31.0 + 0.5);
                    want[3] = 255;
                    // Bit replication and rounding agree within one step.
                    for (int k = 0; k < 3; ++k) EXPECT_NEAR(g[k], want[k], 1) << "x " << x << " y " << y;
                    EXPECT_EQ(g[3], 255);
                    continue;
                }
                if (c.type == ZT_PIXEL_8BIT) {
                    want[0] = want[1] = want[2] = Byte(x, y, 0);
                    want[3] = 255;
                } else {
                    for (int k = 0; k < 3; ++k) want[k] = Byte(x, y, k);
                    want[3] = c.type == ZT_PIXEL_BGRA32 ? Byte(x, y, 3) : 255;
                }
                for (int k = 0; k < 4; ++k) ASSERT_EQ(g[k], want[k]) << "x " << x << " y " << y << " channel " << k;
            }
        EXPECT_EQ(pic.img.lockCount, 0);
    }
}

TEST_F(TextureGL, SlotsEntriesAndReuploads)
{
    Picture pic(4, 4, ZT_PIXEL_BGR24);
    _JTPCImageSetting setting{};
    setting.mouthImage = &pic.img;
    setting.image0 = &pic.img;
    setting.image1 = &pic.img;
    setting.image3 = &pic.img;
    setting.image4 = &pic.img;
    setting.image5 = &pic.img;
    setting.image6 = &pic.img;
    m_Area.modelTextures[3] = 0;
    ASSERT_EQ(JTPCUploadModelTextures(&m_Area, &setting), 1);
    for (int e : {0, 1, 2, 4, 5, 6, 7}) EXPECT_TRUE(glIsTexture(m_Area.modelTextures[e])) << "entry " << e;
    EXPECT_EQ(m_Area.modelTextures[3], 0u) << "entry 3 is the comic quad's";
    uint32_t before[8];
    std::memcpy(before, m_Area.modelTextures, sizeof before);

    // A second upload of one slot: the entry's old name is gone, the new one
    // live; a slot without a picture keeps its texture.
    _JTPCImageSetting one{};
    one.image1 = &pic.img;
    ASSERT_EQ(JTPCUploadModelTextures(&m_Area, &one), 1);
    EXPECT_TRUE(glIsTexture(m_Area.modelTextures[1]));
    if (m_Area.modelTextures[1] != before[1]) {
        EXPECT_FALSE(glIsTexture(before[1]));
    }
    for (int e : {0, 2, 4, 5, 6, 7}) EXPECT_EQ(m_Area.modelTextures[e], before[e]) << "entry " << e;

    // Releasing the empty slots of a full setting deletes nothing.
    std::memcpy(before, m_Area.modelTextures, sizeof before);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCReleaseOpenGLTexture(&m_Area, &setting), 0);
    for (int e = 0; e < 8; ++e) EXPECT_EQ(m_Area.modelTextures[e], before[e]);
    // Of a setting with two slots set, only those two stay; entry 3 is never
    // touched by this release.
    m_Area.modelTextures[3] = 77;
    _JTPCImageSetting two{};
    two.image0 = &pic.img;
    two.image6 = &pic.img;
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCReleaseOpenGLTexture(&m_Area, &two), 0);
    EXPECT_EQ(m_Area.status, 101);
    for (int e : {0, 1, 4, 5, 6}) {
        EXPECT_EQ(m_Area.modelTextures[e], 0u) << "entry " << e;
        EXPECT_FALSE(glIsTexture(before[e])) << "entry " << e;
    }
    EXPECT_EQ(m_Area.modelTextures[2], before[2]);
    EXPECT_EQ(m_Area.modelTextures[7], before[7]);
    EXPECT_EQ(m_Area.modelTextures[3], 77u);
    m_Area.modelTextures[3] = 0;
}

TEST_F(TextureGL, SceneTexturesAndTheirRelease)
{
    Picture bgr(8, 4, ZT_PIXEL_BGR24);
    Picture rgb565(8, 4, ZT_PIXEL_RGB565);
    Picture fgPic(4, 4, ZT_PIXEL_BGR24);
    fgPic.Paint(Byte);

    // The foreground in its own format: a BGR picture reads back as BGR.
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(&m_Global, &fgPic.img), 0);
    EXPECT_EQ(m_Global.status, 101);
    const GLuint fg = m_Global.foregroundTexture;
    ASSERT_TRUE(glIsTexture(fg));
    const std::vector<uint8_t> fgBytes = TextureBgra(fg);
    ASSERT_EQ(fgBytes.size(), 64u);
    EXPECT_EQ(fgBytes[4 * 5 + 2], Byte(1, 1, 2));
    EXPECT_EQ(fgBytes[4 * 5 + 3], 255);
    // A null foreground keeps the current one.
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(&m_Global, nullptr), 0);
    EXPECT_EQ(m_Global.foregroundTexture, fg);

    // A background of type 2 gets a name without an image.
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetBGTex2Ogl(&m_Global, &rgb565.img), 0);
    EXPECT_NE(m_Global.backgroundTexture, 0u);
    EXPECT_TRUE(TextureBgra(m_Global.backgroundTexture).empty());
    // A null one deletes it.
    const GLuint old = m_Global.backgroundTexture;
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetBGTex2Ogl(&m_Global, nullptr), 0);
    EXPECT_EQ(m_Global.backgroundTexture, 0u);
    EXPECT_FALSE(glIsTexture(old));
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetBGTex2Ogl(&m_Global, &bgr.img), 0);
    EXPECT_EQ(TextureBgra(m_Global.backgroundTexture).size(), 8u * 4 * 4);

    EXPECT_EQ(CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(nullptr, &bgr.img), -11);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCSetBGTex2Ogl(nullptr, &bgr.img), -11);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCInitTexOGL(nullptr, nullptr), -11);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCReleaseOpenGLTexture(nullptr), -11);
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCReleaseOpenGLTexture(nullptr, nullptr), -11);

    // A character that does not draw the base layer leaves the scene's
    // textures; the one that does releases them with its own.
    _JTPCImageSetting setting{};
    setting.image0 = &bgr.img;
    ASSERT_EQ(JTPCUploadModelTextures(&m_Area, &setting), 1);
    const GLuint model = m_Area.modelTextures[2];
    const GLuint bg = m_Global.backgroundTexture;
    m_Area.glDrawing = 0;
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCReleaseOpenGLTexture(&m_Area), 0);
    EXPECT_EQ(m_Area.modelTextures[2], 0u);
    EXPECT_FALSE(glIsTexture(model));
    EXPECT_TRUE(glIsTexture(fg));
    EXPECT_TRUE(glIsTexture(bg));
    m_Area.glDrawing = 1;
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCReleaseOpenGLTexture(&m_Area), 0);
    EXPECT_EQ(m_Area.status, 101);
    EXPECT_EQ(m_Global.foregroundTexture, 0u);
    EXPECT_EQ(m_Global.backgroundTexture, 0u);
    EXPECT_FALSE(glIsTexture(fg));
    EXPECT_FALSE(glIsTexture(bg));
}

// With no character drawing the base layer, the scene's two textures are
// released on their own (as the player does at its teardown).
TEST_F(TextureGL, SceneTexturesReleasedWithoutACharacter)
{
    Picture bgr(8, 4, ZT_PIXEL_BGR24);
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(&m_Global, &bgr.img), 0);
    ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetBGTex2Ogl(&m_Global, &bgr.img), 0);
    const GLuint fg = m_Global.foregroundTexture, bg = m_Global.backgroundTexture;
    ASSERT_TRUE(glIsTexture(fg) && glIsTexture(bg));
    EXPECT_EQ(JTPCReleaseGlobalTextures(&m_Global), 1);
    EXPECT_EQ(m_Global.foregroundTexture, 0u);
    EXPECT_EQ(m_Global.backgroundTexture, 0u);
    EXPECT_FALSE(glIsTexture(fg));
    EXPECT_FALSE(glIsTexture(bg));
    // Again, and on no area: nothing to do.
    EXPECT_EQ(JTPCReleaseGlobalTextures(&m_Global), 1);
    EXPECT_EQ(JTPCReleaseGlobalTextures(nullptr), 1);
}

TEST_F(TextureGL, WhiteKeyedUpload)
{
    // A type-2 picture keyed as the software path keys it: pure white is
    // transparent, every other colour opaque.
    Picture pic(2, 1, ZT_PIXEL_RGB565);
    auto* p = static_cast<uint8_t*>(pic.img.data);
    p[0] = 0xFF;
    p[1] = 0xFF;  // white
    p[2] = 0x1F;
    p[3] = 0x00;  // blue
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    ASSERT_TRUE(JTPCTexImageFromPicture(&pic.img, true));
    const std::vector<uint8_t> got = TextureBgra(name);
    ASSERT_EQ(got.size(), 8u);
    const uint8_t want[8] = {255, 255, 255, 0, 255, 0, 0, 255};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], want[k]) << k;
    glDeleteTextures(1, &name);
}

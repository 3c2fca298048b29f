// A whole frame of the synthetic character through OSMesa, for the golden
// test and the PNG sheets (sheet/CharacterSheet.cpp): the synthetic face
// picture fitted from its eye and mouth corners, drawn over a gradient
// background with simple eye, teeth and lash pictures of our own, in one of a
// few variants.
#pragma once

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AreaFixture.h"
#include "OSMesaFixture.h"
#include "ZTImage.h"
#include "ZTSyntheticFace.h"
#include "anim/JTPCComicRecords.h"
#include "fit/JTPCFit.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "morph/JTPCHeadRotation.h"

namespace zttest {

enum class SceneVariant { kRest, kHeadMoved, kWireframe, kStamps, kNoModelImages, kOutline };

struct ScenePicture {
    _ZTImage img{};
    ScenePicture(int w, int h, ZTPixelType type)
    {
        ZTImageReset(&img, ZT_MEMORY_HEAP, false, 96, 96);
        ZTImageCreate(&img, w, h, type);
    }
    ~ScenePicture() { ZTImageDestroy(&img); }
    ScenePicture(const ScenePicture&) = delete;
    ScenePicture& operator=(const ScenePicture&) = delete;
    uint8_t* Px(int x, int y) { return static_cast<uint8_t*>(img.data) + y * img.stride + x * img.bytesPerPixel; }
};

class SyntheticScene {
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 200;

    // fullBackdrop: a background picture of the frame's size (which every
    // fit mode shows as it is) instead of a small one the frame resizes.
    explicit SyntheticScene(bool fullBackdrop = false)
        : m_Face(MakeSyntheticFace(JTPCGetBuiltInFaceModel(), kWidth, kHeight)),
          m_Picture(kWidth, kHeight, ZT_PIXEL_BGRA32),
          m_Background(fullBackdrop ? kWidth : 64, fullBackdrop ? kHeight : 48, ZT_PIXEL_BGR24),
          m_Target(kWidth, kHeight, ZT_PIXEL_BGR24),
          m_Eye(32, 32, ZT_PIXEL_BGRA32),
          m_Teeth(32, 16, ZT_PIXEL_BGRA32),
          m_Lash(32, 8, ZT_PIXEL_BGRA32),
          m_StarStamp(32, 32, ZT_PIXEL_BGRA32),
          m_BubbleStamp(32, 32, ZT_PIXEL_RGB565)
    {
        std::memcpy(m_Picture.img.data, m_Face.bgra.data(), m_Face.bgra.size());
        const int bw = m_Background.img.width, bh = m_Background.img.height;
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                uint8_t* p = m_Background.Px(x, y);
                const int gx = x * 64 / bw, gy = y * 48 / bh;  // the same gradient at any size
                p[0] = uint8_t(200 - gy * 2);
                p[1] = uint8_t(150 + gx);
                p[2] = uint8_t(90 + gy);
            }
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const double r = std::hypot(x - 15.5, y - 15.5);
                uint8_t* p = m_Eye.Px(x, y);
                const uint8_t white[4] = {235, 240, 245, 255}, iris[4] = {150, 110, 60, 255},
                              pupil[4] = {25, 20, 20, 255};
                std::memcpy(p, r < 4 ? pupil : r < 9 ? iris : white, 4);
                uint8_t* s = m_StarStamp.Px(x, y);
                const double a = std::atan2(y - 15.5, x - 15.5);
                const double edge = 9 + 5 * std::cos(5 * a);
                const uint8_t star[4] = {40, 210, 250, 255}, none[4] = {0, 0, 0, 0};
                std::memcpy(s, r < edge ? star : none, 4);
                // The bubble: an RGB565 disc keyed on white.
                const uint16_t v = r < 14 ? (r < 12 ? 0x07E0 | 0x001F : 0x0000) : 0xFFFF;
                uint8_t* b = m_BubbleStamp.Px(x, y);
                b[0] = uint8_t(v);
                b[1] = uint8_t(v >> 8);
            }
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = m_Teeth.Px(x, y);
                const uint8_t v = (x % 8 == 0 || y == 8) ? 170 : 245;
                p[0] = uint8_t(v - 10), p[1] = v, p[2] = v, p[3] = 255;
            }
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = m_Lash.Px(x, y);
                p[0] = 20, p[1] = 25, p[2] = 35, p[3] = uint8_t(x % 4 < 2 ? 230 : 60);
            }
    }

    // A frame's own steps between the fitting and the drawing (the
    // preparation and the morph): the area, the fitted record, the setting
    // and the target; false stops the frame.
    using FrameSteps =
        std::function<bool(_JTPCWorkingArea*, _JTPCControlPoint*, const _JTPCImageSetting*, const _ZTImage*)>;

    // Fits and draws the variant into the current context (its view the
    // scene's size); false when a step fails.
    bool Draw(SceneVariant variant, const FrameSteps& steps = {})
    {
        return Set(variant) && RunSteps(steps) && Render() == 0;
    }

    // The frame's own steps alone, on any thread (they call no OpenGL).
    bool RunSteps(const FrameSteps& steps)
    {
        return !steps || steps(m_Block->Get(), m_Record.get(), &m_Setting, &m_Target.img);
    }

    // Fits the variant and loads its textures (on the context's thread),
    // ready for the frame's steps and the drawing.
    bool Set(SceneVariant variant)
    {
        std::memset(&m_Global, 0, sizeof m_Global);
        m_Global.cameraA.zoom = m_Global.cameraB.zoom = 1.0f;
        m_Global.viewWidth = kWidth;
        m_Global.viewHeight = kHeight;
        m_Global.backgroundColour = 0x00806040;
        m_Global.flags = JTPC_GLOBAL_FIT_RESIZE;
        m_Block = std::make_unique<FreshArea>();
        _JTPCWorkingArea* a = m_Block->Get();
        CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(a);
        if (CJTPlayerCoreAPI::JTPCInit(a) != 0) return false;
        a->globalArea = &m_Global;
        a->glDrawing = 1;
        m_Record = std::make_unique<_JTPCControlPoint>();
        _JTPCControlPoint* record = m_Record.get();
        std::memset(record, 0, sizeof *record);
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(record);
        record->type = 0;
        for (int i = 0; i < 4; ++i) record->points[i] = {m_Face.points[i][0], m_Face.points[i][1]};
        if (JTPCDetect(a, record, &m_Picture.img) != 0) return false;
        if (JTPCUpdateOuterMesh(a) != 1) return false;
        const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
        for (int s = 0; s < 4; ++s)
            for (int i = 0; i < kJTPCLashPointCount; ++i) a->arrays.lashCoords[s][i] = model.lashCoords[s][i];

        _JTPCImageSetting& setting = m_Setting;
        setting = {};
        setting.mainImage = &m_Picture.img;
        setting.secondImage = &m_Background.img;
        if (variant != SceneVariant::kNoModelImages) {
            setting.image0 = &m_Eye.img;
            setting.image1 = &m_Teeth.img;
            setting.image4 = &m_Lash.img;
        }
        CJTPlayerCoreAPI::JTPCInitTexOGL(a, &setting);
        CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(&m_Global, &m_Picture.img);
        CJTPlayerCoreAPI::JTPCSetBGTex2Ogl(&m_Global, &m_Background.img);

        _tmpJTPCStampCollect& stamps = m_Stamps;
        stamps = {};
        for (_JTPCComicEffectSlot& s : a->comicSlots) s.effect = -1;
        m_Frames[0] = 0;
        m_List = {1, 0, m_Frames};
        m_SheetImage = {};
        m_SheetImage.rows = m_SheetImage.columns = 1;
        m_SheetImage.frameLists = &m_List;
        m_Track = {nullptr, 1, 0};
        m_Effect = {};
        m_Effect.period = 1000;
        m_Effect.layerTracks[0] = &m_Track;
        m_Collection = {1, 0, &m_SheetImage, &m_Effect};
        a->comicLevel = 255;
        switch (variant) {
        case SceneVariant::kHeadMoved:
            a->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
            a->headTransform[0] = 12;
            a->headTransform[1] = 6;
            a->headTransform[2] = 1.25;
            a->headTransform[3] = 10;
            break;
        case SceneVariant::kWireframe:
            m_Global.flags |= JTPC_GLOBAL_WIREFRAME;
            break;
        case SceneVariant::kOutline:
            // Zoomed out so that the surround's corners, beyond the picture,
            // come into view.
            m_Global.cameraB.zoom = 1.6f;
            m_Global.flags |= JTPC_GLOBAL_OUTLINE;
            a->flags |= JTPC_AREA_CURRENT;
            break;
        case SceneVariant::kStamps:
            // Zoomed out: a star under the face, half behind the surround's
            // left edge, and a bubble over the head.
            m_Global.cameraB.zoom = 2.2f;
            Stamp(a, 0, 0, -540, 60, -420, -60);
            Stamp(a, 5, 3, 60, 250, 250, 60);  // a bubble over it, upper right
            stamps.image[0] = &m_StarStamp.img;
            stamps.image[5] = &m_BubbleStamp.img;
            break;
        default:
            break;
        }
        return true;
    }

    // Draws the frame prepared by the last Draw again: the driver's result.
    int16_t Render()
    {
        return CJTPlayerCoreAPI::JTPCParallelRenderFrameMTGL(m_Block->Get(), &m_Setting, &m_Stamps, &m_Collection,
                                                             &m_Collection, &m_Target.img);
    }

    // The area of the last Draw.
    _JTPCWorkingArea* Area() const { return m_Block->Get(); }
    // The pictures and the global area of the last Draw.
    const _JTPCImageSetting& Setting() const { return m_Setting; }
    _JTPCGlobalArea* Global() { return &m_Global; }
    // The stamp pictures and the comic collection (both sets) of the last Draw.
    const _tmpJTPCStampCollect& Stamps() const { return m_Stamps; }
    const _JTPCComicEffectTrackDataCollection* Comics() const { return &m_Collection; }

    // The frame read back through the core's read-back, rows from the top,
    // RGB.
    std::vector<uint8_t> Rgb()
    {
        ScenePicture back(kWidth, kHeight, ZT_PIXEL_BGR24);
        m_Global.flags |= JTPC_GLOBAL_GL_READBACK;
        CJTPlayerCoreAPI::JTPCGetRenderImageGL(&m_Global, &back.img, 0, 0, kWidth, kHeight);
        std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = back.Px(x, kHeight - 1 - y);  // bottom-up rows
                uint8_t* q = &rgb[(size_t(y) * kWidth + x) * 3];
                q[0] = p[2], q[1] = p[1], q[2] = p[0];
            }
        return rgb;
    }

private:
    void Stamp(_JTPCWorkingArea* a, int slot, int layer, int l, int t, int r, int b)
    {
        _JTPCComicEffectSlot& s = a->comicSlots[slot];
        s.effect = 0;
        s.layer = uint16_t(layer);
        s.elapsed = 0;
        for (_JTPCComicLayerState& st : s.layers) st.state = 0xFF;
        _JTPCComicLayerState& st = s.layers[0];
        std::memset(&st, 0, sizeof st);
        const ZTFixed box[4] = {l << 16, t << 16, r << 16, b << 16};
        std::memcpy(st.boxA, box, sizeof box);
        std::memcpy(st.boxB, box, sizeof box);
        st.opacityA = st.opacityB = 255;
        st.state = 1;
    }

    SyntheticFace m_Face;
    ScenePicture m_Picture, m_Background, m_Target, m_Eye, m_Teeth, m_Lash, m_StarStamp, m_BubbleStamp;
    _JTPCGlobalArea m_Global{};
    std::unique_ptr<FreshArea> m_Block;
    std::unique_ptr<_JTPCControlPoint> m_Record;
    _JTPCImageSetting m_Setting{};
    _tmpJTPCStampCollect m_Stamps{};
    uint8_t m_Frames[1] = {0};
    _JTPCComicFrameList m_List{};
    _JTPCComicImage m_SheetImage{};
    _JTPCComicLayerKey m_Key{};
    _JTPCComicLayerTrack m_Track{};
    _JTPCComicEffect m_Effect{};
    _JTPCComicEffectTrackDataCollection m_Collection{};
};

// Binary PPM (P6) files: the golden frame and the sheet frames.
inline bool WritePpm(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && ok;
}

inline bool ReadPpm(const std::string& path, int* w, int* h, std::vector<uint8_t>* rgb)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int maxval = 0;
    const bool header = std::fscanf(f, "P6 %d %d %d", w, h, &maxval) == 3 && maxval == 255 && std::fgetc(f) != EOF;
    bool ok = header && *w > 0 && *h > 0 && *w <= 4096 && *h <= 4096;
    if (ok) {
        rgb->resize(size_t(*w) * *h * 3);
        ok = std::fread(rgb->data(), 1, rgb->size(), f) == rgb->size();
    }
    std::fclose(f);
    return ok;
}

}  // namespace zttest

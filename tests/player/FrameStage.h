// A stage for the frame driver's tests: a player (with a recording sound
// view) whose characters are the synthetic face fitted from its eye and
// mouth corners, each with one clip of its own, drawn through OSMesa. The
// face picture is uploaded as the frame's picture texture; a test may upload
// another picture of the same size in its place (flat colours), so that what
// is on top can be read from a pixel's colour.
#pragma once

#include <GL/gl.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "OSMesaFixture.h"
#include "PlayerTestSupport.h"
#include "PrepareFixture.h"
#include "ZTImage.h"
#include "ZTSyntheticFace.h"
#include "fit/JTPCFit.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "morph/JTPCHeadRotation.h"

namespace playertest {

// The player with the frame driver's record and steps in reach.
class FramePlayer : public PlayerProbe {
public:
    using CJTPlayerObject::DoParallelDraw;
    using CJTPlayerObject::DoRender;
    using CJTPlayerObject::GetStampFromClip;
    using CJTPlayerObject::m_ImageSetting;
    using CJTPlayerObject::m_nCalibrationChar;
    using CJTPlayerObject::m_nPlayState;
    using CJTPlayerObject::m_nTextureSize;
    using CJTPlayerObject::m_pEventInterface;
    using CJTPlayerObject::m_pGlobalCameraTrack;
    using CJTPlayerObject::m_pLiveMorphData;
    using CJTPlayerObject::m_PreviewCamera;
    using CJTPlayerObject::MultiTrackRender;
};

// A heap picture that frees itself.
struct Picture {
    _ZTImage img{};
    Picture(int w, int h, ZTPixelType type)
    {
        ZTImageReset(&img, ZT_MEMORY_HEAP, false, 96, 96);
        ZTImageCreate(&img, w, h, type);
    }
    ~Picture() { ZTImageDestroy(&img); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    uint8_t* Px(int x, int y) { return static_cast<uint8_t*>(img.data) + y * img.stride + x * img.bytesPerPixel; }
    void Fill(uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255)
    {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                uint8_t* p = Px(x, y);
                p[0] = b, p[1] = g, p[2] = r;
                if (img.bytesPerPixel == 4) p[3] = a;
            }
    }
};

// Counts the callbacks; GetCurrentMan answers `man` from any thread.
class CountingEvents : public CJTPOEventInterface {
public:
    int BeforeUpdate() override
    {
        ++before;
        return 0;  // a 0 must not keep the frame from being drawn
    }
    void AfterUpdate(_ZTImage*, const wchar_t*) override { ++after; }
    void showFPS(const wchar_t*) override { ++fps; }
    int GetCurrentMan() override
    {
        manCalls.fetch_add(1, std::memory_order_relaxed);
        return man.load(std::memory_order_relaxed);
    }
    int before = 0, after = 0, fps = 0;
    std::atomic<int> manCalls{0};
    std::atomic<int> man{0};
};

class FrameStage {
public:
    static constexpr int kFaceWidth = 240;
    static constexpr int kFaceHeight = 200;

    // n characters in a frame of width x height; the view reports `state`.
    FrameStage(int n, int width, int height)
        : m_Frame(width, height),
          m_Face(zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), kFaceWidth, kFaceHeight)),
          m_Photo(kFaceWidth, kFaceHeight, ZT_PIXEL_BGRA32),
          m_Eye(32, 32, ZT_PIXEL_BGRA32),
          m_Teeth(32, 16, ZT_PIXEL_BGRA32),
          m_Lash(32, 8, ZT_PIXEL_BGRA32),
          m_Target(width, height, ZT_PIXEL_BGR24),
          m_Clips(static_cast<size_t>(n)),
          m_ClipRecords(static_cast<size_t>(n), _tmpJTPTrackJTSClipData{0, 10000, 1})
    {
        m_Log = std::make_shared<ViewLog>();
        m_Log->state = 2;
        for (int y = 0; y < kFaceHeight; ++y)
            std::memcpy(m_Photo.Px(0, y), &m_Face.bgra[static_cast<size_t>(y) * kFaceWidth * 4], kFaceWidth * 4);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const double r = std::hypot(x - 15.5, y - 15.5);
                uint8_t* p = m_Eye.Px(x, y);
                const uint8_t white[4] = {235, 240, 245, 255}, iris[4] = {200, 60, 20, 255};
                std::memcpy(p, r < 9 ? iris : white, 4);
            }
        m_Teeth.Fill(240, 245, 245);
        m_Lash.Fill(30, 25, 20, 200);
        m_nCount = n;
    }
    ~FrameStage()
    {
        if (m_bStarted) {
            player.RegistEventInterface(nullptr);
            player.Finalize();
        }
    }

    // Starts the player and fits every character; false when a step fails.
    bool Start()
    {
        if (!m_Frame.ok()) return false;
        StartWithRecordingView(player, m_Log);
        m_bStarted = true;
        if (player.SetNumOfChar(static_cast<unsigned>(m_nCount)) != 0) return false;
        _JTPCGlobalArea* g = player.m_pGlobalArea;
        g->viewWidth = m_Frame.width();
        g->viewHeight = m_Frame.height();
        g->backgroundColour = 0x00406080;  // 0x00BBGGRR
        g->flags = JTPC_GLOBAL_FIT_RESIZE | JTPC_GLOBAL_GL_READBACK;
        g->cameraA.zoom = g->cameraB.zoom = 1.0f;
        player.m_ImageSetting.mainImage = &m_Photo.img;
        player.m_pTargetImage = &m_Target.img;
        const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
        m_Records.resize(static_cast<size_t>(m_nCount));
        for (int i = 0; i < m_nCount; ++i) {
            CJTPlayerDataMember* m = player.m_Characters[static_cast<size_t>(i)];
            _JTPCWorkingArea* a = m->m_pWorkingArea;
            m_Records[static_cast<size_t>(i)] = std::make_unique<_JTPCControlPoint>();
            _JTPCControlPoint* record = m_Records[static_cast<size_t>(i)].get();
            std::memset(record, 0, sizeof *record);
            CJTPlayerCoreAPI::JTPCTFInitCtlPts(record);
            record->type = 0;
            for (int p = 0; p < 4; ++p) record->points[p] = {m_Face.points[p][0], m_Face.points[p][1]};
            if (JTPCDetect(a, record, &m_Photo.img) != 0) return false;
            if (JTPCUpdateOuterMesh(a) != 1) return false;
            for (int s = 0; s < 4; ++s)
                for (int k = 0; k < kJTPCLashPointCount; ++k) a->arrays.lashCoords[s][k] = model.lashCoords[s][k];
            a->flags |= JTPC_AREA_HEAD_TRANSFORM_TRACK;
            m->m_pControlPoint = record;
            m->m_ImageSetting.image0 = &m_Eye.img;
            m->m_ImageSetting.image1 = &m_Teeth.img;
            m->m_ImageSetting.image4 = &m_Lash.img;
            CJTPlayerCoreAPI::JTPCInitTexOGL(a, &m->m_ImageSetting);
            Place(i, 0.0);
        }
        CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(g, &m_Photo.img);
        return true;
    }

    // Character i's one clip (0 to 10 s): its keys, moved sideways by dx
    // scene units (the head-transform track), and its content.
    zttest::Animation& Clip(int i) { return m_Clips[static_cast<size_t>(i)]; }
    _tmpJTPClipContent& Content(int i) { return player.m_Characters[static_cast<size_t>(i)]->m_ClipContents.at(0); }
    void Place(int i, double dx)
    {
        zttest::Animation& clip = Clip(i);
        clip.transform.assign(1, _JTPCHeadTransformKey{0, 0, {dx, 0.0, 1.0, 0.0}, {}});
        Rebuild(i);
    }
    // Points character i at its clip again after its keys changed.
    void Rebuild(int i)
    {
        CJTPlayerDataMember* m = player.m_Characters[static_cast<size_t>(i)];
        _tmpJTPClipContent content{};
        if (!m->m_ClipContents.empty()) content = m->m_ClipContents[0];
        content.animation = Clip(i).Build();
        m->m_ClipIndex.assign(1, {&m_ClipRecords[static_cast<size_t>(i)], 0});
        m->m_ClipContents.assign(1, content);
    }

    // Uploads a picture of the face's size as the frame's picture texture.
    void UsePicture(const _ZTImage* picture) { CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(player.m_pGlobalArea, picture); }

    zttest::OSMesaFrame::Bgra At(int x, int y) const { return m_Frame.At(x, y); }
    std::vector<uint8_t> Frame() const { return m_Frame.TopDown(); }
    // The drawable as a binary PPM, rows from the top (for the sheets).
    bool SavePpm(const std::string& path) const
    {
        return WritePpm(path, m_Frame.width(), m_Frame.height(), Frame(), 4);
    }
    // Pixels of `bpp` bytes (B, G, R first), rows from the top, as a PPM.
    static bool WritePpm(const std::string& path, int w, int h, const std::vector<uint8_t>& px, int bpp)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * bpp];
                row[static_cast<size_t>(x) * 3] = p[2], row[static_cast<size_t>(x) * 3 + 1] = p[1],
                                             row[static_cast<size_t>(x) * 3 + 2] = p[0];
            }
            std::fwrite(row.data(), 1, row.size(), f);
        }
        return std::fclose(f) == 0;
    }
    _JTPCControlPoint* Record(int i) { return m_Records[static_cast<size_t>(i)].get(); }
    const zttest::SyntheticFace& face() const { return m_Face; }
    _ZTImage* target() { return &m_Target.img; }
    ViewLog& log() { return *m_Log; }

    FramePlayer player;

private:
    zttest::OSMesaFrame m_Frame;
    zttest::SyntheticFace m_Face;
    Picture m_Photo, m_Eye, m_Teeth, m_Lash, m_Target;
    std::vector<zttest::Animation> m_Clips;
    std::vector<_tmpJTPTrackJTSClipData> m_ClipRecords;
    std::vector<std::unique_ptr<_JTPCControlPoint>> m_Records;
    std::shared_ptr<ViewLog> m_Log;
    int m_nCount = 0;
    bool m_bStarted = false;
};

}  // namespace playertest

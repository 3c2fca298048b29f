// The software whole-frame drivers on a fitted character: the checks in
// their order, the front end's descriptors, a whole frame (morph, background,
// character), the frozen and rest-pose frames, a live template that cannot
// be applied, and four characters drawn at once equal to a serial run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "PrepareFixture.h"
#include "ZTImage.h"
#include "ZTParallel.h"
#include "ZTSyntheticFace.h"
#include "model/JTPCFaceModel.h"
#include "soft/JTPCSoftFrame.h"

namespace {

using zttest::Character;

constexpr int kW = 240, kH = 200;

// A fitted character with the synthetic face as its main picture, a
// gradient backdrop of the frame's size and a BGR target, all described.
struct SoftCast {
    std::unique_ptr<Character> c = std::make_unique<Character>();
    std::vector<uint8_t> face, backdrop, frame;
    QD2Image main{}, second{}, target{};
    _JTPCImageSettingQD setting{};

    SoftCast()
    {
        c->Fit();
        _JTPCWorkingArea* a = c->area.Get();
        a->noAnimation = 0;
        a->flags &= ~(JTPC_AREA_LIFE_MODE | JTPC_AREA_FROZEN | JTPC_AREA_ROLL_CORRECTION);
        a->glDrawing = 1;
        for (_JTPCComicEffectSlot& s : a->comicSlots) s.effect = -1;
        face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), kW, kH).bgra;
        backdrop.resize(size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t* p = &backdrop[(size_t(y) * kW + x) * 3];
                p[0] = uint8_t(200 - y / 2), p[1] = uint8_t(150 + x / 4), p[2] = uint8_t(90 + y / 4);
            }
        frame.assign(size_t(kW) * kH * 3, 0);
        QD2ImageInit(&main, kW, kH, 0, face.data());
        QD2ImageInit(&second, kW, kH, 1, backdrop.data());
        QD2ImageInit(&target, kW, kH, 1, frame.data());
        setting.mainImage = &main;
        setting.secondImage = &second;
    }
    _JTPCWorkingArea* a() const { return c->area.Get(); }
    int16_t Frame(_JTPCWUMorphData* live = nullptr, const _tmpJTPCStampCollectQD* stamps = nullptr,
                  QD2Image* to = nullptr, const _JTPCImageSettingQD* with = nullptr)
    {
        return CJTPlayerCoreAPI::JTPCMorphFrameMTQD(a(), with ? with : &setting, stamps, nullptr, nullptr, nullptr,
                                                    nullptr, to ? to : &target, nullptr, live, nullptr);
    }
};

TEST(SoftwareFrameDriver, ChecksInOrder)
{
    SoftCast cast;
    std::vector<uint8_t> big(16);
    QD2Image huge{}, wide{}, tall{}, bgrStamp{};
    QD2ImageInit(&huge, 3000, 2000, 1, big.data());  // described only; refused before any read
    QD2ImageInit(&wide, 4000, 3000, 1, big.data());
    QD2ImageInit(&tall, 5000, 10, 1, big.data());
    QD2ImageInit(&bgrStamp, 8, 8, 1, big.data());
    struct Case {
        const char* name;
        std::function<void(SoftCast&, _JTPCImageSettingQD&, _tmpJTPCStampCollectQD&, bool&)> set;
        int16_t result, status;
    };
    const Case cases[] = {
        {"null setting before the stamps",
         [](SoftCast& c, _JTPCImageSettingQD&, _tmpJTPCStampCollectQD&, bool&) { c.a()->comicSlots[2].effect = 0; },
         -13, -402},
        {"no main picture",
         [](SoftCast&, _JTPCImageSettingQD& s, _tmpJTPCStampCollectQD&, bool&) { s.mainImage = nullptr; }, -4, -403},
        {"main picture over 2,048",
         [&](SoftCast&, _JTPCImageSettingQD& s, _tmpJTPCStampCollectQD&, bool&) { s.mainImage = &huge; }, -4, -403},
        {"second picture over 4,500",
         [&](SoftCast&, _JTPCImageSettingQD& s, _tmpJTPCStampCollectQD&, bool&) { s.secondImage = &tall; }, -4, -404},
        {"second picture of 4,000 x 3,000 passes to the stamps",
         [&](SoftCast& c, _JTPCImageSettingQD& s, _tmpJTPCStampCollectQD&, bool&) {
             s.secondImage = &wide;
             c.a()->comicSlots[7].effect = 0;
         },
         -3, -406},
        {"stamp of type 1",
         [&](SoftCast&, _JTPCImageSettingQD&, _tmpJTPCStampCollectQD& st, bool&) { st.image[3] = &bgrStamp; }, -5,
         -405},
        {"null target",
         [](SoftCast&, _JTPCImageSettingQD&, _tmpJTPCStampCollectQD&, bool& noTarget) { noTarget = true; }, -4, -408},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftCast s;
        _JTPCImageSettingQD setting = s.setting;
        _tmpJTPCStampCollectQD stamps{};
        bool noTarget = false;
        c.set(s, setting, stamps, noTarget);
        const std::vector<_JTPCPoint3> before(s.a()->arrays.vertices, s.a()->arrays.vertices + kJTPCFaceVertexCount);
        const bool nullSetting = c.status == -402;
        const int16_t r = CJTPlayerCoreAPI::JTPCMorphFrameMTQD(
            s.a(), nullSetting ? nullptr : &setting, &stamps, nullptr, nullptr, nullptr, nullptr,
            noTarget ? nullptr : &s.target, nullptr, nullptr, nullptr);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(s.a()->status, c.status);
        EXPECT_EQ(std::memcmp(before.data(), s.a()->arrays.vertices, before.size() * sizeof before[0]), 0);
        EXPECT_EQ(s.frame, std::vector<uint8_t>(s.frame.size(), 0));
    }
    EXPECT_EQ(CJTPlayerCoreAPI::JTPCMorphFrameMTQD(nullptr, &cast.setting, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   &cast.target, nullptr, nullptr, nullptr),
              -11);
    cast.a()->signature[0] = 'X';
    EXPECT_EQ(cast.Frame(), -2);
    cast.a()->signature[0] = 'J';
    EXPECT_EQ(cast.a()->status, -401);
}

TEST(SoftwareFrameDriver, DrawsTheMorphedCharacterOverTheBackground)
{
    SoftCast cast;
    ASSERT_EQ(cast.Frame(), 0);
    EXPECT_EQ(cast.a()->status, 402);
    EXPECT_EQ(cast.a()->rasterReady, 1);
    // The face's skin where the backdrop was: the middle of the frame.
    const uint8_t* mid = &cast.frame[(size_t(kH / 2) * kW + kW / 2) * 3];
    const uint8_t* face = &cast.face[(size_t(kH / 2) * kW + kW / 2) * 4];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mid[c], face[c], 12) << c;
    int differ = 0;
    for (size_t i = 0; i < cast.frame.size(); i += 3) differ += cast.frame[i] != cast.backdrop[i];
    EXPECT_GT(differ, kW * kH / 4);
    // The same bits again.
    const std::vector<uint8_t> first = cast.frame;
    SoftCast again;
    ASSERT_EQ(again.Frame(), 0);
    EXPECT_TRUE(again.frame == first);
}

TEST(SoftwareFrameDriver, FrozenRestPoseAndLiveFailure)
{
    {
        // Frozen: the mesh as it was, the background alone (no stamps).
        SoftCast cast;
        cast.a()->flags |= JTPC_AREA_FROZEN;
        const std::vector<_JTPCPoint3> before(cast.a()->arrays.vertices,
                                              cast.a()->arrays.vertices + kJTPCFaceVertexCount);
        ASSERT_EQ(cast.Frame(), 0);
        EXPECT_EQ(cast.a()->status, 402);
        EXPECT_EQ(std::memcmp(before.data(), cast.a()->arrays.vertices, before.size() * sizeof before[0]), 0);
        EXPECT_TRUE(cast.frame == cast.backdrop);
        // Not the character that lays the base layer: nothing at all.
        SoftCast other;
        other.a()->flags |= JTPC_AREA_FROZEN;
        other.a()->glDrawing = 0;
        ASSERT_EQ(other.Frame(), 0);
        EXPECT_EQ(other.frame, std::vector<uint8_t>(other.frame.size(), 0));
    }
    {
        SoftCast cast;
        cast.a()->noAnimation = 1;
        ASSERT_EQ(cast.Frame(), 0);
        EXPECT_EQ(cast.a()->status, 401);
        EXPECT_FALSE(cast.frame == cast.backdrop);
    }
    {
        // A live template of a channel no list knows cannot be applied: the
        // frame stops with -409 instead of passing as drawn.
        SoftCast cast;
        static const _JTPCChannelRecord unknown[1] = {{99, 0, 0}};
        _JTPCWUMorphData live{};
        live.liveScale = 1.0;
        live.liveStrength = 255;
        live.liveTemplate.channelCount = 1;
        live.liveTemplate.channels = unknown;
        EXPECT_EQ(cast.Frame(&live), -1);
        EXPECT_EQ(cast.a()->status, -409);
        EXPECT_EQ(cast.frame, std::vector<uint8_t>(cast.frame.size(), 0));
    }
}

void Wrap(_ZTImage* img, int w, int h, ZTPixelType type, void* pixels)
{
    ZTImageReset(img, ZT_MEMORY_HEAP, false, 96, 96);
    ASSERT_NE(ZTImageWrap(img, w, h, type, false, pixels), nullptr);
}

TEST(SoftwareFrameDriver, FrontEndDescribesTheCallersImages)
{
    SoftCast cast;
    _ZTImage main{}, second{}, target{}, outerPicture{}, floating{};
    Wrap(&main, kW, kH, ZT_PIXEL_BGRA32, cast.face.data());
    Wrap(&second, kW, kH, ZT_PIXEL_BGR24, cast.backdrop.data());
    Wrap(&target, kW, kH, ZT_PIXEL_BGR24, cast.frame.data());
    std::vector<uint8_t> outer(32 * 32 * 4, 0x80);
    Wrap(&outerPicture, 32, 32, ZT_PIXEL_BGRA32, outer.data());
    std::vector<float> floats(16 * 16 * 3);
    Wrap(&floating, 16, 16, ZT_PIXEL_RGBF, floats.data());
    _JTPCImageSetting setting{};
    setting.mainImage = &main;
    setting.secondImage = &second;
    auto frame = [&](_JTPCImageSetting* s, _ZTImage* t) {
        return CJTPlayerCoreAPI::JTPCMorphFrameMT(cast.a(), s, nullptr, nullptr, nullptr, nullptr, nullptr, t, nullptr,
                                                  nullptr, nullptr);
    };
    EXPECT_EQ(frame(nullptr, &target), -3);
    EXPECT_EQ(cast.a()->status, -1);
    EXPECT_EQ(frame(&setting, nullptr), -3);
    _JTPCImageSetting noMain = setting;
    noMain.mainImage = nullptr;
    EXPECT_EQ(frame(&noMain, &target), -3);
    _JTPCImageSetting floatMain = setting;
    floatMain.mainImage = &floating;
    EXPECT_EQ(frame(&floatMain, &target), -3);
    EXPECT_EQ(cast.a()->status, -1);
    EXPECT_EQ(cast.frame, std::vector<uint8_t>(cast.frame.size(), 0));

    // Model picture 3 (the outer mesh) never reaches the software setting:
    // the frame is the one drawn without it.
    _JTPCImageSetting withOuter = setting;
    withOuter.image3 = &outerPicture;
    ASSERT_EQ(frame(&withOuter, &target), 0);
    EXPECT_EQ(cast.a()->status, 402);
    SoftCast plain;
    ASSERT_EQ(plain.Frame(), 0);
    EXPECT_TRUE(cast.frame == plain.frame);
    // Given straight to the software setting, it is drawn.
    SoftCast drawn;
    QD2Image outerQD{};
    QD2ImageInit(&outerQD, 32, 32, 0, outer.data());
    _JTPCImageSettingQD s = drawn.setting;
    s.image3 = &outerQD;
    ASSERT_EQ(drawn.Frame(nullptr, nullptr, nullptr, &s), 0);
    EXPECT_FALSE(drawn.frame == plain.frame);
}

// Four characters morphed and drawn one task each equal the same frames run
// one after another, byte for byte.
TEST(ParallelMorph, FourCharactersDrawnBySoftwareEqualASerialRun)
{
    auto run = [](bool parallel) {
        std::unique_ptr<SoftCast> casts[4];
        zttest::Animation clips[4];
        for (int i = 0; i < 4; ++i) {
            casts[i] = std::make_unique<SoftCast>();
            clips[i].head = {{0, 0, 0, 0, 0}, {1000, static_cast<int16_t>(30 * i), -40, 10, 0}};
            clips[i].viseme = {{100, static_cast<int16_t>(2 + i), 255}, {600, 9, 200}};
            clips[i].Build(200, 255);
        }
        std::vector<std::vector<uint8_t>> frames(4);
        auto one = [&](int i) {
            SoftCast& c = *casts[i];
            CJTPlayerCoreAPI::JTPCInitializeHSEData(c.a());
            c.c->Prepare(1200, 500, &clips[i].data);
            if (c.Frame() == 0) frames[i] = c.frame;
        };
        if (parallel)
            ZT::platform::ParallelFor(4, one);
        else
            for (int i = 0; i < 4; ++i) one(i);
        return frames;
    };
    const auto parallel = run(true);
    const auto serial = run(false);
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(parallel[i].empty()) << i;
        EXPECT_TRUE(parallel[i] == serial[i]) << i;
        if (i > 0) {
            EXPECT_FALSE(parallel[i] == parallel[0]) << i;
        }
    }
}

}  // namespace

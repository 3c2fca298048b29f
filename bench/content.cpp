// The upload of a host's photo as the scene's picture texture (copy, resize
// to 4096 x 4096, upload) beside its bare parts in the same run: the resize
// alone and glTexImage2D of the resized pixels. Mesa's llvmpipe through
// OSMesa.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstring>

#include "JTPlayerObject.h"
#include "OSMesaFixture.h"
#include "ZTImage.h"
#include "ZTImageResize.h"

namespace {

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr int kTextureSize = 4096;

// A 4000 x 3000 BGRA photo of smooth gradients.
struct Photo {
    _ZTImage img{};
    Photo()
    {
        if (ZTImageCreate(&img, kPhotoWidth, kPhotoHeight, ZT_PIXEL_BGRA32).Code() != 0) return;
        auto* p = static_cast<uint8_t*>(img.data);
        for (int y = 0; y < kPhotoHeight; ++y)
            for (int x = 0; x < kPhotoWidth; ++x) {
                uint8_t* q = p + size_t(y) * img.stride + size_t(x) * 4;
                q[0] = uint8_t(x / 16);
                q[1] = uint8_t(y / 12);
                q[2] = uint8_t((x + y) / 28);
                q[3] = 255;
            }
    }
    ~Photo() { ZTImageDestroy(&img); }
    bool ok() const { return img.data != nullptr; }
};

void BM_SetOGLForegroundTex(benchmark::State& state)
{
    zttest::OSMesaFrame frame(64, 64);
    Photo photo;
    if (!frame.ok() || !photo.ok()) {
        state.SkipWithError("no OSMesa context or photo");
        return;
    }
    CJTPlayerObject player;
    player.Initialize();
    if (player.SetNumOfChar(1) != 0 || player.SetPlayerProperty(70, 0, 1, 0) != 0 ||
        player.SetMainImage(&photo.img, nullptr) != 0) {
        state.SkipWithError("player set-up failed");
        return;
    }
    for (auto _ : state) {
        if (player.SetOGLForegroundTex() != 0) {
            state.SkipWithError("upload failed");
            break;
        }
        glFinish();
    }
    player.Finalize();
    state.SetLabel("4000x3000 BGRA -> 4096x4096");
}

void BM_ResizeAlone(benchmark::State& state)
{
    Photo photo;
    if (!photo.ok()) {
        state.SkipWithError("no photo");
        return;
    }
    // Into a fresh image each time, as an upload needs one.
    for (auto _ : state) {
        _ZTImage out{};
        benchmark::DoNotOptimize(ZTImageResize(&photo.img, kTextureSize, kTextureSize, &out));
        ZTImageDestroy(&out);
    }
}

void BM_TexImageAlone(benchmark::State& state)
{
    zttest::OSMesaFrame frame(64, 64);
    Photo photo;
    _ZTImage resized{};
    if (!frame.ok() || !photo.ok() || ZTImageResize(&photo.img, kTextureSize, kTextureSize, &resized).Code() != 0) {
        state.SkipWithError("no OSMesa context or resized photo");
        return;
    }
    GLuint name = 0;
    for (auto _ : state) {
        // As the upload does: a fresh name for every picture.
        if (name != 0) glDeleteTextures(1, &name);
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, resized.data);
        glFinish();
    }
    glDeleteTextures(1, &name);
    ZTImageDestroy(&resized);
}

BENCHMARK(BM_SetOGLForegroundTex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TexImageAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// The OpenGL drawing on Mesa's llvmpipe through OSMesa: one character's
// frame (base layer, eyes, teeth, face, lashes) and the read-back of a frame.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "SyntheticScene.h"
#include "gl/JTPCGLFrame.h"

using namespace zttest;

namespace {

// The synthetic character's frame, drawn again and again (textures and fit
// made once), with and without comic stamps (each re-uploads its picture).
void BM_CharacterFrame(benchmark::State& state)
{
    OSMesaFrame frame(SyntheticScene::kWidth, SyntheticScene::kHeight);
    if (!frame.ok()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    SyntheticScene scene;
    if (!scene.Draw(state.range(0) ? SceneVariant::kStamps : SceneVariant::kRest)) {
        state.SkipWithError("scene failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.Render());
        glFinish();
    }
    state.SetLabel(state.range(0) ? "240x200, two stamps" : "240x200");
}
BENCHMARK(BM_CharacterFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Read-back of a whole frame into a packed BGR and a padded BGR image.
void BM_ReadPixels(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    OSMesaFrame frame(w, h);
    if (!frame.ok()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    ScenePicture img(w, h, ZT_PIXEL_BGR24);
    for (auto _ : state) benchmark::DoNotOptimize(ZT::internal::JTPCReadPixels(nullptr, &img.img, 0, 0, w, h));
    state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 3);
}
BENCHMARK(BM_ReadPixels)->Arg(640)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

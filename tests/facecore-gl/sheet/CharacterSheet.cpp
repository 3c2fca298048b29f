// Draws the synthetic character through OSMesa in each scene variant and
// writes the frames as PPM files for scripts/gl-character-sheets.sh and
// scripts/frame-sheets.sh; with --golden PATH it writes only the rest frame
// there, as the golden test's reference.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MorphScene.h"
#include "SoftScene.h"
#include "SyntheticScene.h"

using namespace zttest;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER | --golden PATH\n", argv[0]);
        return 2;
    }
    OSMesaFrame frame(SyntheticScene::kWidth, SyntheticScene::kHeight);
    if (!frame.ok()) {
        std::fprintf(stderr, "no OpenGL context: %s\n", frame.why().c_str());
        return 1;
    }
    SyntheticScene scene;
    auto render = [&](SceneVariant v, const std::string& path) {
        if (!scene.Draw(v)) {
            std::fprintf(stderr, "drawing %s failed\n", path.c_str());
            return false;
        }
        return WritePpm(path, SyntheticScene::kWidth, SyntheticScene::kHeight, scene.Rgb());
    };
    if (std::strcmp(argv[1], "--golden") == 0) {
        if (argc < 3) return 2;
        return render(SceneVariant::kRest, argv[2]) ? 0 : 1;
    }
    const struct {
        SceneVariant v;
        const char* name;
    } variants[] = {
        {SceneVariant::kRest, "rest"},
        {SceneVariant::kNoModelImages, "no-model-images"},
        {SceneVariant::kHeadMoved, "head-moved"},
        {SceneVariant::kStamps, "stamps"},
        {SceneVariant::kOutline, "outline"},
        {SceneVariant::kWireframe, "wireframe"},
    };
    const std::string out = argv[1];
    for (const auto& v : variants)
        if (!render(v.v, out + "/" + v.name + ".ppm")) return 1;
    // The frames of the per-frame road: prepared from a small clip, morphed,
    // drawn.
    for (const SheetState& state : kSheetStates) {
        std::string why;
        if (!DrawSheetState(scene, state, &why)) {
            std::fprintf(stderr, "%s failed\n", why.c_str());
            return 1;
        }
        if (!WritePpm(out + "/" + state.name + ".ppm", SyntheticScene::kWidth, SyntheticScene::kHeight, scene.Rgb()))
            return 1;
    }
    // The same states on a backdrop of the frame's size drawn by both paths:
    // the OpenGL frame, the software frame and their difference (four times
    // the largest channel's).
    SyntheticScene backdrop(true);
    std::FILE* sums = std::fopen((out + "/soft-checksums.txt").c_str(), "w");
    if (!sums) return 1;
    for (const SheetState& state : kSheetStates) {
        std::string why;
        if (!DrawSheetState(backdrop, state, &why)) {
            std::fprintf(stderr, "%s failed\n", why.c_str());
            return 1;
        }
        const std::vector<uint8_t> gl = backdrop.Rgb();
        const SoftShot soft = SoftFrame(backdrop);
        if (soft.background != 1 || soft.frame != 1) {
            std::fprintf(stderr, "%s: software background %d, frame %d\n", state.name, soft.background, soft.frame);
            return 1;
        }
        std::vector<uint8_t> diff(gl.size());
        for (size_t i = 0; i < gl.size(); i += 3) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(gl[i + c] - soft.rgb[i + c]));
            diff[i] = diff[i + 1] = diff[i + 2] = static_cast<uint8_t>(std::min(255, 4 * d));
        }
        // FNV-1a of the software frame's RGB bytes, for the committed
        // checksums.
        uint32_t sum = 2166136261u;
        for (uint8_t b : soft.rgb) sum = (sum ^ b) * 16777619u;
        std::fprintf(sums, "%s %08x\n", state.name, sum);
        const std::string name = state.name;
        if (!WritePpm(out + "/gl-" + name + ".ppm", SyntheticScene::kWidth, SyntheticScene::kHeight, gl)
            || !WritePpm(out + "/soft-" + name + ".ppm", SyntheticScene::kWidth, SyntheticScene::kHeight, soft.rgb)
            || !WritePpm(out + "/diff-" + name + ".ppm", SyntheticScene::kWidth, SyntheticScene::kHeight, diff))
            return 1;
    }
    if (std::fclose(sums) != 0) return 1;
    std::printf("frames written to %s (%s)\n", out.c_str(), frame.renderer().c_str());
    return 0;
}

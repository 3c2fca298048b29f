// Draws the synthetic character through OSMesa in each scene variant and
// writes the frames as PPM files for scripts/gl-character-sheets.sh and
// scripts/frame-sheets.sh; with --golden PATH it writes only the rest frame
// there, as the golden test's reference.
#include <cstdio>
#include <cstring>
#include <string>

#include "MorphScene.h"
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
    std::printf("frames written to %s (%s)\n", out.c_str(), frame.renderer().c_str());
    return 0;
}

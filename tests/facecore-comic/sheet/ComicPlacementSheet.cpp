// Prints the comic-effect boxes of the built-in face at rest on a 512 x 512
// picture, for scripts/comic-placement-sheets.sh to draw:
//   tri a b c                        a face triangle (vertex numbers)
//   v n x y                          face vertex n in mesh units
//   box <sheet> <label> l t r b n    a key's box and its vertex
// Sheets: anchors (a 24-unit box centred on every anchor of the family 0-59),
// align (a 64 x 32 box on vertex 5 for alignments 0-8), measures (each
// measure 0-13 as the width of a box on the face centre), clip (the frame
// points with the clip rectangle (96, 64, 320, 384)).
#include <cstdio>

#include "InitialisedArea.h"
#include "anim/JTPCComicPlacement.h"

namespace {

double Units(ZTFixed v) { return v / 65536.0; }

void PrintBox(const _JTPCWorkingArea* area, const char* sheet, const char* label, const _JTPCComicLayerKey& key)
{
    ZTFixed l, t, r, b;
    uint16_t n;
    if (JTPCEffectKeyBox(area, &key, &l, &t, &r, &b, &n) == 0) {
        std::fprintf(stderr, "box %s %s failed\n", sheet, label);
        return;
    }
    std::printf("box %s %s %.4f %.4f %.4f %.4f %d\n", sheet, label, Units(l), Units(t), Units(r), Units(b), n);
}

_JTPCComicLayerKey Key(int anchor, int align, int widthMeasure, int width, int heightMeasure, int height)
{
    _JTPCComicLayerKey k{};
    k.anchor = static_cast<uint8_t>(anchor);
    k.align = static_cast<uint8_t>(align);
    k.widthMeasure = static_cast<uint8_t>(widthMeasure);
    k.heightMeasure = static_cast<uint8_t>(heightMeasure);
    k.width = static_cast<uint16_t>(width);
    k.height = static_cast<uint16_t>(height);
    return k;
}

}  // namespace

int main()
{
    InitialisedArea area;
    if (area.Result() != 0) return 1;
    _JTPCGlobalArea global{};
    area->globalArea = &global;
    area->faceWidth = area->faceHeight = 512;
    area->meshHalfWidth = area->meshHalfHeight = ZTIntToFix(256);
    area->meshWidth = area->meshHeight = ZTIntToFix(512);

    const _JTPCMeshPart& face = area->faceMesh;
    for (int i = 0; i < face.triangleCount; ++i)
        std::printf("tri %d %d %d\n", face.triangles[3 * i], face.triangles[3 * i + 1], face.triangles[3 * i + 2]);
    for (int n = 0; n < kJTPCFaceVertexCount; ++n)
        std::printf("v %d %.4f %.4f\n", n, Units(area->arrays.vertices[n].x), Units(area->arrays.vertices[n].y));

    char label[16];
    // 12/256 of the 512-unit frame: 24 units.
    for (int a = 0; a < 60; ++a) {
        std::snprintf(label, sizeof label, "%d", a);
        PrintBox(area.Get(), "anchors", label, Key(a, 8, 10, 12, 11, 12));
    }
    for (int align = 0; align <= 8; ++align) {
        std::snprintf(label, sizeof label, "%d", align);
        PrintBox(area.Get(), "align", label, Key(5, align, 10, 32, 11, 16));
    }
    // Measure m as the width (height 8 units), stacked down from the top.
    for (int m = 0; m < 14; ++m) {
        std::snprintf(label, sizeof label, "m%d", m);
        _JTPCComicLayerKey k = Key(51, 1, m, 256, 11, 4);
        k.yMeasure = 11;
        k.yOffset = static_cast<int16_t>(6 + 6 * m);  // 12 units apart, moving down
        PrintBox(area.Get(), "measures", label, k);
    }
    global.clipRectSet = 1;
    const int32_t rect[6] = {96, 64, 320, 384, 5, 6};
    for (int i = 0; i < 6; ++i) global.clipRect[i] = rect[i];
    for (int a = 50; a < 60; ++a) {
        std::snprintf(label, sizeof label, "%d", a);
        PrintBox(area.Get(), "clip", label, Key(a, 8, 10, 12, 11, 12));
    }
    return 0;
}

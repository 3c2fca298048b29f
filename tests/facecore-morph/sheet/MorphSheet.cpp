// Prints the fitted face deformed by templates, visemes, bones and the eye
// steps, one panel each, for scripts/morph-sheets.sh to draw:
//   panel <name>                   starts a panel
//   seg <kind> x0 y0 x1 y1         an edge in mesh units; kind 0 the face
//                                  mesh, 1 a mouth strip, 2 a lash strip
#include <cstdio>
#include <cstring>

#include "../FittedFace.h"
#include "fit/JTPCChannels.h"
#include "fit/JTPCContour.h"
#include "morph/JTPCEyes.h"
#include "morph/JTPCMorphTargets.h"

namespace {

double Units(ZTFixed v) { return v / 65536.0; }

void Seg(int kind, const _JTPCPoint3& a, const _JTPCPoint3& b)
{
    std::printf("seg %d %.3f %.3f %.3f %.3f\n", kind, Units(a.x), Units(a.y), Units(b.x), Units(b.y));
}

void PrintPart(const _JTPCMeshPart& part, int kind)
{
    for (int i = 0; i < part.triangleCount; ++i) {
        const uint16_t* t = part.triangles + 3 * i;
        Seg(kind, part.points[t[0]], part.points[t[1]]);
        Seg(kind, part.points[t[1]], part.points[t[2]]);
        Seg(kind, part.points[t[2]], part.points[t[0]]);
    }
}

void PrintLash(const _JTPCPoint3* points, std::span<const uint16_t> roots, std::span<const uint16_t> tips)
{
    for (std::size_t i = 0; i < roots.size(); ++i) {
        Seg(2, points[roots[i]], points[tips[i]]);
        if (i + 1 < roots.size()) Seg(2, points[tips[i]], points[tips[i + 1]]);
    }
}

struct Panel {
    const char* name;
    uint16_t weights[36];
    uint16_t bones[12];
    int viseme;  // -1 none
};

}  // namespace

int main()
{
    const JTPCFaceModel& m = JTPCGetBuiltInFaceModel();
    const _JTPCChannelRecord list[2] = {{5, 0, 0}, {6, 0, 0}};
    const auto rest = [] {
        Panel p{};
        for (uint16_t& b : p.bones) b = 127;
        p.viseme = -1;
        return p;
    };
    Panel panels[8];
    for (Panel& p : panels) p = rest();
    panels[0].name = "rest";
    panels[1].name = "viseme 5 (wide open)";
    panels[1].viseme = 5;
    panels[2].name = "viseme 7 (teeth by strip)";
    panels[2].viseme = 7;
    panels[3].name = "targets 16+17 and 0+1";
    panels[3].weights[16] = panels[3].weights[17] = panels[3].weights[0] = panels[3].weights[1] = 256;
    panels[4].name = "target 11";
    panels[4].weights[11] = 256;
    panels[5].name = "eyes shut (33, 34)";
    panels[5].weights[33] = panels[5].weights[34] = 255;
    panels[6].name = "eye A half shut (34 at 128)";
    panels[6].weights[34] = 128;
    panels[7].name = "head Y+12, jaw 18 down 12";
    panels[7].bones[0] = 139;
    panels[7].bones[7] = 145;
    panels[7].bones[10] = 115;
    for (const Panel& p : panels) {
        FittedFaceArea area;
        if (!area.Ok()) return 1;
        JTPCAttachContours(area.Get());
        _JTPCExpressionTemplate t{};
        t.channelCount = 2;
        t.channels = list;
        std::memcpy(t.targetWeights, p.weights, sizeof t.targetWeights);
        std::memcpy(t.boneValues, p.bones, sizeof t.boneValues);
        JTPCApplyChannelList(area.Get(), &t, ZTFIX_ONE, 0);
        if (p.viseme >= 0) JTPCApplyViseme(area.Get(), p.viseme, ZTFIX_ONE);
        // The head of the morph chain: the lids close, the eye curves are put
        // back through their controls, the lashes follow.
        JTPCClearLidDeltas(area.Get(), JTPC_EYE_BOTH);
        JTPCClearContourDeltas(area.Get(), JTPC_EYE_BOTH);
        JTPCCloseEyelids(area.Get());
        JTPCEyeCurves(area.Get());
        JTPCFollowEyelids(area.Get());
        std::printf("panel %s\n", p.name);
        PrintPart(area->faceMesh, 0);
        PrintPart(area->mouthStripA, 1);
        PrintPart(area->mouthStripB, 1);
        PrintLash(area->arrays.lashAPoints, m.lashRootsA, m.lashTipsA);
        PrintLash(area->arrays.lashBPoints, m.lashRootsB, m.lashTipsB);
    }
    return 0;
}

// Renders the player's backdrop of a picture of flat blocks and gradients
// into 96 x 64 images: in each fit mode, in one tile and stitched from 40 x 32
// tiles, with one and with two characters; writes them as PPM files for
// scripts/player-background-sheets.sh.
#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "JTPlayerObject.h"
#include "OSMesaFixture.h"
#include "ZTImage.h"
#include "model/JTPCCoreAPI.h"

namespace {

// The using-declaration makes the inherited area pointer public, so main can set states and flags
// on it directly.
class SheetPlayer : public CJTPlayerObject {
public:
    using CJTPlayerObject::m_pGlobalArea;
};

constexpr int kW = 96, kH = 64;

// Works for BGRA and BGR images alike, because it steps by the image's own bytesPerPixel and drops
// any fourth byte. The file is always kW x kH: a larger image is cropped, and a smaller one, such
// as the 40 x 56 source, sits top left on white.
bool WritePpm(const std::string& path, const _ZTImage& img)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    std::vector<uint8_t> rgb(size_t(kW) * kH * 3, 255);
    for (int y = 0; y < img.height && y < kH; ++y)
        for (int x = 0; x < img.width && x < kW; ++x) {
            // Rows are found by stride, not width times pixel size, since a row may be padded.
            const uint8_t* p = static_cast<const uint8_t*>(img.data) + size_t(y) * img.stride + size_t(x) * img.bytesPerPixel;
            uint8_t* q = &rgb[(size_t(y) * kW + x) * 3];
            // The image stores blue first, PPM wants red first.
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    // fclose comes first in the test so that the file is closed even after a short write; its
    // result also catches data that fails to flush.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    zttest::OSMesaFrame frame(128, 128);
    if (!frame.ok()) {
        std::fprintf(stderr, "no OSMesa context: %s\n", frame.why().c_str());
        return 1;
    }
    // A taller-than-wide picture, so that the fit modes differ on the wide
    // target: four blocks, a gradient bar and a marker in the top-left corner.
    _ZTImage source{};
    ZTImageCreate(&source, 40, 56, ZT_PIXEL_BGRA32);
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* p = static_cast<uint8_t*>(source.data) + size_t(y) * source.stride + size_t(x) * 4;
            // Left to right, then top to bottom: x = 25, y = 40 gives 2 + 1 = 3, the grey block.
            const int block = (y < 28 ? 0 : 2) + (x < 20 ? 0 : 1);
            static const uint8_t kBlocks[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {128, 128, 128}};
            p[0] = kBlocks[block][0];
            p[1] = kBlocks[block][1];
            p[2] = kBlocks[block][2];
            // Painted over the blocks, across their border at row 28. The last column gives 39 * 6
            // = 234, so the byte cannot overflow.
            if (y >= 24 && y < 32) p[0] = p[1] = p[2] = uint8_t(x * 6);
            if (x < 6 && y < 6) p[0] = p[1] = p[2] = 255;
            p[3] = 255;
        }
    if (!WritePpm(out + "/source.ppm", source)) return 1;

    // Each count gets a fresh player and 3 modes by 3 ways, so a full run writes 18 sheets besides
    // source.ppm.
    for (int characters : {1, 2}) {
        SheetPlayer player;
        player.Initialize();
        player.SetNumOfChar(static_cast<unsigned>(characters));
        _JTPCGlobalArea* g = player.m_pGlobalArea;
        CJTPlayerCoreAPI::JTPCSetState(g, 0, 0);
        CJTPlayerCoreAPI::JTPCSetState(g, 0x200000, 0x00204060);
        g->flags |= JTPC_GLOBAL_GL_READBACK;
        const struct {
            intptr_t mode;
            const char* name;
        } modes[] = {{0x10000, "tile"}, {0x20000, "centre"}, {0x40000, "resize"}};
        for (const auto& m : modes) {
            CJTPlayerCoreAPI::JTPCSetState(g, 2, m.mode);
            for (int way : {0, 1, 2}) {
                // 0 one tile, 1 stitched tiles, 2 the software backdrop.
                const bool tiled = way == 1;
                // The area outlives the pass, so the flag cleared here has to be set again for the
                // next mode's first two ways.
                if (way == 2)
                    g->flags &= ~JTPC_GLOBAL_GL_READBACK;
                else
                    g->flags |= JTPC_GLOBAL_GL_READBACK;
                // At 40 x 32 the 96 x 64 target needs 3 columns, the last 16 wide, by 2 rows; 128
                // x 128 holds it whole.
                player.SetOpenGLViewport(tiled ? CRect{0, 0, 40, 32} : CRect{0, 0, 128, 128}, tiled ? 1 : 0);
                _ZTImage target{};
                ZTImageCreate(&target, kW, kH, ZT_PIXEL_BGR24);
                const uint32_t r = player.GetBackgroundImage(&source, &target);
                const std::string name = std::string(m.name) + (way == 1 ? "-tiled" : way == 2 ? "-soft" : "") + "-" +
                                         std::to_string(characters) + "char";
                // A failed render is only reported: its sheet is still written and the run goes
                // on.
                if (r != 0) std::fprintf(stderr, "%s: 0x%08x\n", name.c_str(), r);
                if (!WritePpm(out + "/" + name + ".ppm", target)) return 1;
                std::printf("%s\n", name.c_str());
                ZTImageDestroy(&target);
            }
        }
        player.Finalize();
    }
    ZTImageDestroy(&source);
    return 0;
}

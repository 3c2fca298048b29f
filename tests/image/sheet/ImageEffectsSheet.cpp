// Draws the image library's effects on one synthetic picture and saves them
// as a PNG sheet (with the library's own PNG encoder) for a visual check:
// source, quad warp, rotation, box blur, sharpen, hue shift, colour balance,
// auto levels, sketch and a blend.
// Usage: image_effects_sheet <output.png>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ZTImageBridge.h"
#include "ZTImageEffects.h"
#include "ZTImageFile.h"
#include "ZTImageWarp.h"

namespace {

constexpr int kSide = 160;

// A picture with gradients, a dark disc and a grid, in BGRA.
void MakeSource(_ZTImage& img)
{
    ZTImageCreate(&img, kSide, kSide, ZT_PIXEL_BGRA32);
    auto* p = static_cast<uint8_t*>(img.data);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x, p += 4) {
            const double dx = x - 100.0, dy = y - 60.0;
            const bool disc = dx * dx + dy * dy < 30.0 * 30.0;
            const bool grid = x % 20 == 0 || y % 20 == 0;
            p[0] = static_cast<uint8_t>(disc ? 40 : 255 - y);
            p[1] = static_cast<uint8_t>(disc ? 30 : x * 3 / 2);
            p[2] = static_cast<uint8_t>(disc ? 20 : (x + y) * 3 / 4);
            if (grid) p[0] = p[1] = p[2] = 0;
            p[3] = 255;
        }
    }
}

// Pastes tile at cell (col, row) of the sheet, as BGRA.
void Paste(_ZTImage& sheet, const _ZTImage& tile, int col, int row)
{
    _ZTImage bgra{};
    ZTImageConvert(&tile, ZT_PIXEL_BGRA32, &bgra);
    ZTImageBlit(&sheet, col * (kSide + 8) + 4, row * (kSide + 8) + 4, &bgra, 0, 0, bgra.width, bgra.height);
    ZTImageDestroy(&bgra);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: image_effects_sheet <output.png>\n");
        return 2;
    }
    _ZTImage sheet{};
    ZTImageCreate(&sheet, 5 * (kSide + 8), 2 * (kSide + 8), ZT_PIXEL_BGRA32, ZTColor{0.5f, 0.5f, 0.5f, 1.0f});
    _ZTImage src{};
    MakeSource(src);
    Paste(sheet, src, 0, 0);

    _ZTImage out{};
    const float quad[4][2] = {{0.1f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {0.9f, 0.0f}};
    ZTImageWarpQuad(&src, quad, true, &out);
    Paste(sheet, out, 1, 0);
    const float centre[2] = {kSide / 2.0f, kSide / 2.0f};
    ZTImageRotate(&src, centre, 0.5f, true, ZTColor{1.0f, 1.0f, 1.0f, 1.0f}, &out);
    Paste(sheet, out, 2, 0);
    ZTImageBoxBlur(&src, 5.0f, &out);
    Paste(sheet, out, 3, 0);
    ZTImageSharpen(src, &out);
    Paste(sheet, out, 4, 0);
    ZTImageAdjustHSL(src, nullptr, 0.33f, 0.0f, 0.0f, 0.0f, &out);
    Paste(sheet, out, 0, 1);
    ZTImageColorBalance(src, &out, -60.0f, 0.0f, 80.0f, 1);
    Paste(sheet, out, 1, 1);
    const float cut[3] = {0.05f, 0.05f, 0.05f};
    ZTImageAutoLevels(src, cut, cut, &out);
    Paste(sheet, out, 2, 1);
    ZTImageCopy(&out, &src);
    ZTImageCreate(&out, kSide, kSide, ZT_PIXEL_BGR24);
    _ZTImage srcBgr{};
    ZTImageConvert(&src, ZT_PIXEL_BGR24, &srcBgr);
    ZTImageSketch(srcBgr, &out, 0.7f, 20, 20, 60);
    Paste(sheet, out, 3, 1);
    _ZTImage blended{};
    ZTImageCopy(&blended, &src);
    ZTImageBlend(blended, out, 40, 40, 0, 0, 120, 120, 160);
    Paste(sheet, blended, 4, 1);

    std::string path = argv[1];
    const ZT::Result saved = ZTImageSaveToFile(sheet, std::wstring(path.begin(), path.end()).c_str());
    ZTImageDestroy(&blended);
    ZTImageDestroy(&srcBgr);
    ZTImageDestroy(&out);
    ZTImageDestroy(&src);
    ZTImageDestroy(&sheet);
    if (saved.IsFailed()) {
        std::fprintf(stderr, "saving %s failed: 0x%08x\n", path.c_str(), static_cast<unsigned>(saved.Code()));
        return 1;
    }
    return 0;
}

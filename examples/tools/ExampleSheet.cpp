// Draws what the example host makes before the player sees it, as one PNG
// sheet: the model images it paints (eyeball, teeth), and 6 s of its
// synthesised speech as a waveform over the viseme weights taken from it,
// frame by frame (wide open red, narrower orange, hiss blue).
//
// Usage: example-sheet <sheet.png>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "HostModelImages.h"
#include "HostSpeech.h"
#include "HostVisemes.h"
#include "ZTImageFile.h"

namespace {

void Fill(_ZTImage& img, int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b)
{
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
            uint8_t* p = static_cast<uint8_t*>(img.data) + static_cast<size_t>(y) * img.stride + x * 4;
            p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
        }
}

// Copies a BGR picture scaled up by `zoom` (nearest) to (x, y).
void Place(_ZTImage& sheet, const _ZTImage& pic, int x, int y, int zoom)
{
    for (int v = 0; v < pic.height * zoom; ++v)
        for (int u = 0; u < pic.width * zoom; ++u) {
            const uint8_t* s = static_cast<const uint8_t*>(pic.data) + static_cast<size_t>(v / zoom) * pic.stride
                               + (u / zoom) * 3;
            Fill(sheet, x + u, y + v, x + u + 1, y + v + 1, s[2], s[1], s[0]);
        }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <sheet.png>\n", argv[0]);
        return 2;
    }
    constexpr int kWidth = 1200, kHeight = 560;
    _ZTImage sheet{}, eye{}, teeth{};
    if (ZTImageCreate(&sheet, kWidth, kHeight, ZT_PIXEL_BGRA32) != ZT::ZT_OK || jtphost::PaintEyeball(eye) != ZT::ZT_OK
        || jtphost::PaintTeeth(teeth) != ZT::ZT_OK)
        return 1;
    Fill(sheet, 0, 0, kWidth, kHeight, 40, 44, 52);
    Place(sheet, eye, 20, 20, 2);
    Place(sheet, teeth, 300, 20, 2);

    // 6 s of speech across the sheet's width; the visemes at 30 fps below.
    const std::vector<int16_t> s = jtphost::SynthesiseSpeech(6.0);
    const uint32_t ms = 6000, frames = jtphost::FrameCountFor(ms, 30);
    const std::vector<jtphost::VisemeKey> keys = jtphost::VisemesFromLoudness(s.data(), s.size(), jtphost::kSpeechRate,
                                                                              30, frames);
    const int top = 300, mid = top + 70, base = kHeight - 20;
    for (int x = 0; x < kWidth; ++x) {
        const size_t a = s.size() * x / kWidth, b = s.size() * (x + 1) / kWidth;
        int lo = 0, hi = 0;
        for (size_t i = a; i < b; ++i) lo = std::min<int>(lo, s[i]), hi = std::max<int>(hi, s[i]);
        Fill(sheet, x, mid - hi * 70 / 32768, x + 1, mid - lo * 70 / 32768 + 1, 200, 220, 200);
    }
    for (const jtphost::VisemeKey& k : keys) {
        const int x0 = static_cast<int>(uint64_t{k.time} * kWidth / ms);
        const int x1 = static_cast<int>(uint64_t{k.time + 1000 / 30} * kWidth / ms);
        const int h = k.weight * 100 / 255;
        const uint8_t r = k.viseme == jtphost::kVisemeWideOpen ? 230 : k.viseme == jtphost::kVisemeMidOpen ? 240 : 60;
        const uint8_t g = k.viseme == jtphost::kVisemeMidOpen ? 160 : 80;
        const uint8_t b = k.viseme == jtphost::kVisemeHiss ? 230 : 60;
        Fill(sheet, x0, base - h, std::max(x0 + 1, x1 - 1), base, r, g, b);
    }
    std::wstring path;
    for (const char* p = argv[1]; *p; ++p) path.push_back(static_cast<unsigned char>(*p));
    const bool ok = ZTImageSaveToFile(sheet, path.c_str()) == ZT::ZT_OK;
    ZTImageDestroy(&sheet);
    ZTImageDestroy(&eye);
    ZTImageDestroy(&teeth);
    ZTImageMagickCleanup();
    return ok ? 0 : 1;
}

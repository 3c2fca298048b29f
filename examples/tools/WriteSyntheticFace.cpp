// Build-time tool: writes the example's bundled face, the synthetic face
// picture drawn from the built-in face model, and its four control points
// (the outer eye corners and the mouth corners, as a host hands them in for
// fitting). The
// picture's header needs the model's internal data, which the example host
// itself never sees.
//
// Usage: write-synthetic-face <picture.png> <points.txt> [width height]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZTImageFile.h"
#include "ZTSyntheticFace.h"
#include "model/JTPCFaceModel.h"

namespace {

std::wstring Wide(const char* text)
{
    std::wstring out;
    for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s <picture.png> <points.txt> [width height]\n", argv[0]);
        return 2;
    }
    const int width = argc == 5 ? std::atoi(argv[3]) : 640;
    const int height = argc == 5 ? std::atoi(argv[4]) : 480;
    if (width < 64 || height < 64 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "%s: a side of 64 to 4096 pixels\n", argv[0]);
        return 2;
    }
    const zttest::SyntheticFace face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), width, height);
    _ZTImage image{};
    if (ZTImageWrap(&image, face.width, face.height, ZT_PIXEL_BGRA32, false, const_cast<uint8_t*>(face.bgra.data()))
        == nullptr) {
        std::fprintf(stderr, "%s: cannot wrap the picture\n", argv[0]);
        return 1;
    }
    // Opaque BGRA; written as BGR so no pixel is whitened as transparent on load.
    _ZTImage bgr{};
    if (ZTImageConvert(&image, ZT_PIXEL_BGR24, &bgr) != ZT::ZT_OK
        || ZTImageSaveToFile(bgr, Wide(argv[1]).c_str()) != ZT::ZT_OK) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        ZTImageDestroy(&bgr);
        return 1;
    }
    ZTImageDestroy(&bgr);
    FILE* points = std::fopen(argv[2], "wb");
    if (!points) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    for (int i = 0; i < 4; ++i)
        std::fprintf(points, "%s%.4f,%.4f", i ? "," : "", face.points[i][0] / 65536.0, face.points[i][1] / 65536.0);
    std::fprintf(points, "\n");
    const bool ok = std::fclose(points) == 0;
    ZTImageMagickCleanup();
    return ok ? 0 : 1;
}

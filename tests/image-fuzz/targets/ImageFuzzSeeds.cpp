// Seeds for the image fuzz targets, written by the library's own writers at
// test time: ZTImageSaveToMemory per format code, the HDR writer and the zoom
// kit's BMP writer.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "ImageFuzzHarness.h"
#include "ImageFuzzTargets.h"
#include "ZTImage.h"
#include "ZTImageBridge.h"
#include "ZTImageFile.h"
#include "ZTImageInternal.h"
#include "ZTZoom.h"

namespace imagefuzz {

namespace {

using Bytes = std::vector<uint8_t>;

// A record of a size and type with a pattern that differs from pixel to
// pixel and channel to channel (float channels span 0 to about 4), and
// transparent and translucent pixels in BGRA.
struct Pattern {
    _ZTImage rec{};
    Pattern(int width, int height, ZTPixelType type)
    {
        if (ZTImageCreate(&rec, width, height, type).IsFailed()) return;
        const ZT::internal::CImagePixels pixels(&rec);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = pixels.Row(y);
            for (int x = 0; x < width; ++x) {
                if (type == ZT_PIXEL_RGBF) {
                    float* p = reinterpret_cast<float*>(row) + 3 * x;
                    for (int c = 0; c < 3; ++c) p[c] = float((x * 7 + y * 3 + c * 5) % 17) / 4.0f;
                    continue;
                }
                uint8_t* p = row + x * rec.bytesPerPixel;
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(x * 37 + y * 91 + c * 53);
                if (type == ZT_PIXEL_BGRA32) p[3] = uint8_t(x == 0 ? 0 : 255 - y * 40);
            }
        }
    }
    ~Pattern() { ZTImageDestroy(&rec); }
};

// The file ZTImageSaveToMemory writes, behind a selector byte when the
// target takes one (selector -1: none).
Bytes Saved(const _ZTImage& img, int code, int selector)
{
    char* block = nullptr;
    int size = 0;
    if (ZTImageSaveToMemory(img, code, &block, &size).IsFailed()) return {};
    Bytes out;
    if (selector >= 0) out.push_back(uint8_t(selector));
    out.insert(out.end(), block, block + size);
    if (code == 3 || code == 7)
        delete[] block;
    else
        ZTImageFreeBlob(block);
    return out;
}

// A BMP as the zoom kit's BMP device writes it.
Bytes ZoomWritten(int width, int height)
{
    using namespace ZT::platform;
    const std::string path = TargetFolder() + "/seed.bmp";
    ZoomPicture* pic = ZoomOpenPicture(path.c_str(), "wb");
    if (!pic) return {};
    pic->procs->setChannelCount(pic, 3);
    pic->procs->setWindow(pic, 0, 0, width, height);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 29 + y * 71);
        pic->procs->writeRowBytes(pic, y, 0, width, row.data());
    }
    ZoomClosePicture(pic);
    std::ifstream in(path, std::ios::binary);
    Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return out;
}

}  // namespace

std::vector<Bytes> WrittenSeeds(const std::string& target)
{
    UseFuzzLimits();
    std::vector<Bytes> seeds;
    const auto add = [&](Bytes b) {
        if (!b.empty()) seeds.push_back(std::move(b));
    };
    if (target == "image") {
        // Each code from memory and from a file, over either record; a
        // larger JPEG, and the codes that recognise the bytes.
        for (ZTPixelType type : {ZT_PIXEL_BGRA32, ZT_PIXEL_BGR24}) {
            const Pattern img(5, 3, type);
            for (int code = 1; code <= 6; ++code) {
                const int over = type == ZT_PIXEL_BGR24 ? 0x10 : 0;
                add(Saved(img.rec, code, code | over));
                add(Saved(img.rec, code, code | 0x08 | (over ^ 0x10)));
            }
        }
        const Pattern large(20, 12, ZT_PIXEL_BGR24);
        add(Saved(large.rec, 2, 2));
        add(Saved(large.rec, 3, 0));
        add(Saved(large.rec, 3, 0x08));
    } else if (target == "hdr") {
        // Flat scanlines (width below 8) and run-length ones.
        for (const auto& [w, h] : {std::pair{3, 2}, std::pair{12, 3}, std::pair{1, 1}}) {
            const Pattern img(w, h, ZT_PIXEL_RGBF);
            add(Saved(img.rec, 7, -1));
        }
        const Pattern bytes(9, 2, ZT_PIXEL_BGRA32);
        add(Saved(bytes.rec, 7, -1));
    } else if (target == "zoom-bmp") {
        add(ZoomWritten(5, 3));
        add(ZoomWritten(8, 2));
        add(ZoomWritten(1, 1));
        const Pattern img(6, 4, ZT_PIXEL_BGR24);
        add(Saved(img.rec, 1, -1));
    } else if (target == "bridge") {
        // Every road, with and without alpha and premultiplied, over the
        // formats the bridges recognise.
        const Pattern img(5, 3, ZT_PIXEL_BGRA32);
        const int codes[] = {3, 1, 2, 5, 6};
        for (int selector = 0; selector < 16; ++selector) add(Saved(img.rec, codes[selector % 5], selector));
    }
    return seeds;
}

bool SeedLoads(const std::string& target, const std::vector<uint8_t>& seed)
{
    if (seed.size() < 2) return false;
    _ZTImage img{};
    bool loaded = false;
    if (target == "image") {
        const char* bytes = reinterpret_cast<const char*>(seed.data() + 1);
        loaded = ZTImageLoadFromMemory(img, (seed[0] & 7) % 7, bytes, int(seed.size() - 1)).IsSucceeded();
    } else if (target == "hdr") {
        loaded = ZTImageLoadFromMemory(img, 7, reinterpret_cast<const char*>(seed.data()), int(seed.size()))
                     .IsSucceeded();
    } else if (target == "zoom-bmp") {
        const std::string path = TargetFolder() + "/seed-check.bmp";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), f);
            std::fclose(f);
        }
        ZT::platform::ZoomPicture* pic = ZT::platform::ZoomOpenPicture(path.c_str(), "rb");
        loaded = pic != nullptr;
        ZT::platform::ZoomClosePicture(pic);
        std::remove(path.c_str());
    } else if (target == "bridge") {
        loaded = ZTImageLoadFromMemoryGdiplus(img, seed.data() + 1, int(seed.size() - 1), seed[0] & 4, seed[0] & 8)
                     .IsSucceeded();
    }
    ZTImageDestroy(&img);
    return loaded;
}

}  // namespace imagefuzz

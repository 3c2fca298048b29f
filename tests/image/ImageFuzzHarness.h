// One fuzz input through every image loader: each format code from memory,
// the file loaders, the HDR loader and the bitmap bridges (memory, stream,
// file section). A loader may refuse the input with any code; what it may
// not do is crash, touch memory it does not own, or change the caller's
// record when it fails. Shared by the replay test (ImageFuzzTest.cpp) and
// the libFuzzer entry (fuzz/ImageLoadersFuzzTarget.cpp).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "ZTImage.h"
#include "ZTImageBridge.h"
#include "ZTImageFile.h"
#include "ZTImageInternal.h"

namespace zttest {

// A record with pixels, filled with a pattern, to load over.
inline void MakeVictim(_ZTImage& img, ZTPixelType type)
{
    ZTImageCreate(&img, 5, 3, type);
    const ZT::internal::CImagePixels pixels(&img);
    if (!pixels) return;
    for (int32_t y = 0; y < img.height; ++y)
        for (int32_t i = 0; i < img.width * img.bytesPerPixel; ++i) pixels.Row(y)[i] = uint8_t(i * 13 + y * 7 + 1);
}

inline bool SameImage(const _ZTImage& a, const _ZTImage& b, const std::string& bytes)
{
    if (std::memcmp(&a, &b, sizeof a) != 0) return false;
    const ZT::internal::CImagePixels pixels(&a);
    return pixels && std::memcmp(pixels.Get(), bytes.data(), bytes.size()) == 0;
}

// Aborts (a crash the fuzzer and the replay both report) when a failed load
// changed the record.
inline void CheckKept(ZT::Result result, const _ZTImage& img, const _ZTImage& before, const std::string& bytes,
                      const char* what)
{
    if (result.IsSucceeded() || SameImage(img, before, bytes)) return;
    std::fprintf(stderr, "%s failed with 0x%08x and changed the record\n", what, static_cast<unsigned>(result.Code()));
    std::abort();
}

// The folder the file loaders read from: one per process.
inline const std::string& FuzzFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/zt_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

inline int FuzzImageLoaders(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const int length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    for (int code = 0; code <= 8; ++code) {
        _ZTImage img{};
        MakeVictim(img, code == 7 ? ZT_PIXEL_RGBF : ZT_PIXEL_BGRA32);
        const _ZTImage before = img;
        const std::string pixels(static_cast<const char*>(img.data), size_t(img.stride) * size_t(img.height));
        CheckKept(ZTImageLoadFromMemory(img, code, bytes, length), img, before, pixels, "ZTImageLoadFromMemory");
        ZTImageDestroy(&img);
    }
    {
        _ZTImage img{};
        MakeVictim(img, ZT_PIXEL_BGR24);
        const _ZTImage before = img;
        const std::string pixels(static_cast<const char*>(img.data), size_t(img.stride) * size_t(img.height));
        CheckKept(ZTImageLoadFromMemoryGdiplus(img, data, length, true, true), img, before, pixels,
                  "ZTImageLoadFromMemoryGdiplus");
        std::istringstream stream(std::string(bytes, size));
        ZTImageFromGdiplusStream(img, &stream, false, false);
        ZTImageDestroy(&img);
    }
    // The file roads: one extension per input, chosen by its first byte.
    static const char* const kExtensions[] = {"bmp", "jpg", "png", "tga", "gif", "tif", "hdr", "PNG"};
    const std::string path = FuzzFolder() + "/input." + kExtensions[size > 0 ? data[0] % 8 : 0];
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        const std::wstring wide(path.begin(), path.end());
        _ZTImage img{};
        MakeVictim(img, ZT_PIXEL_BGRA32);
        const _ZTImage before = img;
        const std::string pixels(static_cast<const char*>(img.data), size_t(img.stride) * size_t(img.height));
        CheckKept(ZTImageLoadFromFile(img, wide.c_str()), img, before, pixels, "ZTImageLoadFromFile");
        ZTImageDestroy(&img);
        ZTImageLoadFromFileMagick(img, wide.c_str());
        ZTImageDestroy(&img);
        ZT::platform::ZTHBITMAP section = ZTLoadDIBSectionFromFile(wide.c_str(), true, false);
        if (section) {
            ZTImageFromDIBSection(section, img);
            ZT::platform::DeleteObject(section);
        }
        ZTImageDestroy(&img);
        std::remove(path.c_str());
    }
    return 0;
}

}  // namespace zttest

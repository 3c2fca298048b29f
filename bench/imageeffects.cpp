// The image library's effects and codecs on a 1920 x 1080 picture beside
// MagickCore (one thread, as the library runs it) on the same pixels.
// scripts/bench-image-effects.sh runs this and Pillow's equivalents in one
// run and prints the ratios.
//
// Each MagickCore figure includes making its image from the bytes and
// exporting the result (ConstituteImage, ExportImagePixels), as ours reads
// and writes records; the codec round trips are encode then decode to bytes
// on both sides. One iteration per repetition, so the script takes medians.
#include <benchmark/benchmark.h>

#include <magick/MagickCore.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ZTImage.h"
#include "ZTImageEffects.h"
#include "ZTImageFile.h"
#include "ZTImageWarp.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// Channel c of pixel (x, y): (7(c + 1)x + 5(c + 2)y + (xy >> 4)) mod 256;
// alpha (channel 3) from the same rule, so blending mixes.
std::vector<uint8_t> Pattern(int w, int h, int channels)
{
    std::vector<uint8_t> p(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                p[(size_t(y) * w + x) * channels + c] = uint8_t(
                    (7 * (c + 1) * int64_t{x} + 5 * (c + 2) * int64_t{y} + ((int64_t{x} * y) >> 4)) & 255);
    return p;
}

void Fill(_ZTImage& img, int channels, int seed)
{
    ZTImageCreate(&img, kW, kH, channels == 4 ? ZT_PIXEL_BGRA32 : ZT_PIXEL_BGR24);
    std::vector<uint8_t> p = Pattern(kW, kH, channels);
    for (auto& b : p) b = uint8_t(b + seed);
    std::memcpy(img.data, p.data(), p.size());
}

struct Magick {
    Magick()
    {
        MagickCoreGenesis(nullptr, MagickFalse);
        SetMagickResourceLimit(ThreadResource, 1);
        exception = AcquireExceptionInfo();
        info = AcquireImageInfo();
    }
    ExceptionInfo* exception;
    ImageInfo* info;
};
Magick& M()
{
    static Magick m;
    return m;
}

::Image* Constitute(const _ZTImage& img)
{
    return ConstituteImage(size_t(img.width), size_t(img.height), img.type == ZT_PIXEL_BGRA32 ? "BGRA" : "BGR",
                           CharPixel, img.data, M().exception);
}

void Export(::Image* image, std::vector<uint8_t>& out, const char* map)
{
    out.resize(image->columns * image->rows * std::strlen(map));
    ExportImagePixels(image, 0, 0, image->columns, image->rows, map, CharPixel, out.data(), M().exception);
}

// ---- Ours ----

void OursBlend(benchmark::State& state)
{
    _ZTImage dst{}, src{}, work{};
    Fill(dst, 4, 0);
    Fill(src, 4, 91);
    for (auto _ : state) {
        state.PauseTiming();
        ZTImageCopy(&work, &dst);
        state.ResumeTiming();
        ZTImageBlend(work, src, 0, 0, 0, 0, kW, kH, 255);
    }
    ZTImageDestroy(&work), ZTImageDestroy(&src), ZTImageDestroy(&dst);
}

template <class Op>
void RunOurs(benchmark::State& state, int channels, Op op)
{
    _ZTImage src{}, out{};
    Fill(src, channels, 0);
    for (auto _ : state) op(src, out);
    ZTImageDestroy(&out), ZTImageDestroy(&src);
}

void OursSharpen(benchmark::State& s)
{
    RunOurs(s, 3, [](_ZTImage& a, _ZTImage& b) { ZTImageSharpen(a, &b); });
}
void OursAutoLevels(benchmark::State& s)
{
    const float cut[3] = {0.01f, 0.01f, 0.01f};
    RunOurs(s, 3, [&](_ZTImage& a, _ZTImage& b) { ZTImageAutoLevels(a, cut, cut, &b); });
}
void OursHsl(benchmark::State& s)
{
    RunOurs(s, 3, [](_ZTImage& a, _ZTImage& b) { ZTImageAdjustHSL(a, nullptr, 0.1f, 0, 0, 0, &b); });
}
void OursBoxBlur1(benchmark::State& s)
{
    RunOurs(s, 3, [](_ZTImage& a, _ZTImage& b) { ZTImageBoxBlur(&a, 1, &b); });
}
void OursBoxBlur20(benchmark::State& s)
{
    RunOurs(s, 3, [](_ZTImage& a, _ZTImage& b) { ZTImageBoxBlur(&a, 20, &b); });
}

void OursHdr(benchmark::State& state)
{
    _ZTImage src{}, back{};
    ZTImageCreate(&src, 2048, 1024, ZT_PIXEL_RGBF);
    auto* f = static_cast<float*>(src.data);
    for (size_t i = 0; i < size_t(2048) * 1024 * 3; ++i) f[i] = float((i * 2654435761u) % 1000) / 250.0f;
    for (auto _ : state) {
        char* block = nullptr;
        int size = 0;
        ZTImageSaveToMemory(src, 7, &block, &size);
        ZTImageLoadFromMemory(back, 7, block, size);
        delete[] block;
    }
    ZTImageDestroy(&back), ZTImageDestroy(&src);
}

void OursCodec(benchmark::State& state, int code)
{
    _ZTImage src{}, back{};
    Fill(src, 3, 0);
    for (auto _ : state) {
        char* block = nullptr;
        int size = 0;
        ZTImageSaveToMemory(src, code, &block, &size, 90);
        ZTImageLoadFromMemory(back, code, block, size);
        if (code == 3)
            delete[] block;
        else
            ZTImageFreeBlob(block);
    }
    ZTImageDestroy(&back), ZTImageDestroy(&src);
}

// ---- MagickCore ----

void MagickBlend(benchmark::State& state)
{
    _ZTImage dst{}, src{};
    Fill(dst, 4, 0);
    Fill(src, 4, 91);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        ::Image* d = Constitute(dst);
        ::Image* s = Constitute(src);
        CompositeImage(d, OverCompositeOp, s, 0, 0);
        Export(d, out, "BGRA");
        DestroyImage(s), DestroyImage(d);
    }
    ZTImageDestroy(&src), ZTImageDestroy(&dst);
}

template <class Op>
void RunMagick(benchmark::State& state, int channels, Op op)
{
    _ZTImage src{};
    Fill(src, channels, 0);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        ::Image* image = Constitute(src);
        ::Image* result = op(image);
        Export(result, out, channels == 4 ? "BGRA" : "BGR");
        if (result != image) DestroyImage(result);
        DestroyImage(image);
    }
    ZTImageDestroy(&src);
}

void MagickSharpen(benchmark::State& s)
{
    const double kernel[9] = {0, -1.0 / 11, 0, -1.0 / 11, 15.0 / 11, -1.0 / 11, 0, -1.0 / 11, 0};
    RunMagick(s, 3, [&](::Image* i) { return ConvolveImage(i, 3, kernel, M().exception); });
}
void MagickAutoLevels(benchmark::State& s)
{
    RunMagick(s, 3, [](::Image* i) {
        ContrastStretchImage(i, "1%x1%");
        return i;
    });
}
void MagickHsl(benchmark::State& s)
{
    RunMagick(s, 3, [](::Image* i) {
        ModulateImage(i, "100,100,136");
        return i;
    });
}

void MagickHdr(benchmark::State& state)
{
    std::vector<float> f(size_t(2048) * 1024 * 3);
    for (size_t i = 0; i < f.size(); ++i) f[i] = float((i * 2654435761u) % 1000) / 250.0f;
    std::vector<float> out(f.size());
    for (auto _ : state) {
        ::Image* image = ConstituteImage(2048, 1024, "RGB", FloatPixel, f.data(), M().exception);
        CopyMagickString(M().info->magick, "HDR", MaxTextExtent);
        CopyMagickString(image->magick, "HDR", MaxTextExtent);
        size_t length = 0;
        void* blob = ImageToBlob(M().info, image, &length, M().exception);
        ::Image* back = BlobToImage(M().info, blob, length, M().exception);
        ExportImagePixels(back, 0, 0, 2048, 1024, "RGB", FloatPixel, out.data(), M().exception);
        DestroyImage(back), RelinquishMagickMemory(blob), DestroyImage(image);
    }
}

void MagickCodec(benchmark::State& state, const char* format)
{
    _ZTImage src{};
    Fill(src, 3, 0);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        ::Image* image = Constitute(src);
        CopyMagickString(M().info->magick, format, MaxTextExtent);
        CopyMagickString(image->magick, format, MaxTextExtent);
        // The settings the library's own encoders use: quality 90 for JPEG (as
        // OursCodec asks), MagickCore's defaults otherwise.
        const bool jpeg = std::strcmp(format, "JPEG") == 0;
        M().info->quality = jpeg ? 90 : 0;
        image->quality = jpeg ? 90 : 0;
        if (std::strncmp(format, "PNG", 3) == 0) SetImageOption(M().info, "png:exclude-chunk", "date,time");
        size_t length = 0;
        void* blob = ImageToBlob(M().info, image, &length, M().exception);
        ::Image* back = BlobToImage(M().info, blob, length, M().exception);
        Export(back, out, "BGR");
        DestroyImage(back), RelinquishMagickMemory(blob), DestroyImage(image);
    }
    ZTImageDestroy(&src);
}

}  // namespace

#define ZT_ONCE ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(OursBlend) ZT_ONCE;
BENCHMARK(MagickBlend) ZT_ONCE;
BENCHMARK(OursSharpen) ZT_ONCE;
BENCHMARK(MagickSharpen) ZT_ONCE;
BENCHMARK(OursAutoLevels) ZT_ONCE;
BENCHMARK(MagickAutoLevels) ZT_ONCE;
BENCHMARK(OursHsl) ZT_ONCE;
BENCHMARK(MagickHsl) ZT_ONCE;
BENCHMARK(OursBoxBlur1) ZT_ONCE;
BENCHMARK(OursBoxBlur20) ZT_ONCE;
BENCHMARK(OursHdr) ZT_ONCE;
BENCHMARK(MagickHdr) ZT_ONCE;
BENCHMARK_CAPTURE(OursCodec, png, 3) ZT_ONCE;
BENCHMARK_CAPTURE(MagickCodec, png, "PNG24") ZT_ONCE;
BENCHMARK_CAPTURE(OursCodec, jpeg, 2) ZT_ONCE;
BENCHMARK_CAPTURE(MagickCodec, jpeg, "JPEG") ZT_ONCE;
BENCHMARK_CAPTURE(OursCodec, bmp, 1) ZT_ONCE;
BENCHMARK_CAPTURE(MagickCodec, bmp, "BMP3") ZT_ONCE;

BENCHMARK_MAIN();

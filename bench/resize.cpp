// Texture-sized resizes of BGR and BGRA pictures: our triangle resampler
// (through the adapter the image library uses, and through ZTImageResize)
// beside MagickCore's triangle-filter resize of the same pixels.
// scripts/bench-resize.sh runs this and Pillow's bilinear resize of the same
// pixels in one run and prints the ratios.
//
// Every peer does the same steps in its timed run: contiguous bytes in,
// resampled contiguous bytes out (MagickCore's import and export are timed,
// as ours reads and writes the caller's buffers). Each benchmark times single
// resizes (one iteration per repetition), so the script can take the median
// of the repetitions for every peer alike. Before timing, our result is
// checked against MagickCore's: a resampler that drops work fails the run
// instead of reading as a speed-up.
#include <benchmark/benchmark.h>

#include <magick/MagickCore.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ZTImage.h"
#include "ZTImageResize.h"
#include "ZTZoomAdapter.h"

namespace {

struct Case {
    int sw, sh, dw, dh;
    int channels;  // 3: B, G, R; 4: B, G, R, A
};
constexpr Case kBgrEnlarge{3000, 2000, 4096, 2048, 3};
constexpr Case kBgrShrink{4096, 4096, 512, 512, 3};
constexpr Case kBgraEnlarge{3000, 2000, 4096, 2048, 4};
constexpr Case kBgraShrink{4096, 4096, 512, 512, 4};
// Beyond MagickCore's area limit under Debian's resource policy.
constexpr Case kBgraHuge{12000, 11000, 4096, 4096, 4};

// The pixels every peer resizes (scripts/bench-resize.sh builds the same
// ones for Pillow): channel c of pixel (x, y) is
// (7(c + 1)x + 5(c + 2)y + (xy >> 4)) mod 256, alpha being channel 3.
std::vector<uint8_t> Pattern(int w, int h, int channels)
{
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                const int64_t v = 7 * (c + 1) * int64_t{x} + 5 * (c + 2) * int64_t{y} + ((int64_t{x} * y) >> 4);
                p[(static_cast<size_t>(y) * w + x) * channels + c] = static_cast<uint8_t>(v & 255);
            }
        }
    }
    return p;
}

const std::vector<uint8_t>& Source(const Case& c)
{
    if (c.sw == kBgraHuge.sw) {
        static const std::vector<uint8_t> huge = Pattern(kBgraHuge.sw, kBgraHuge.sh, 4);
        return huge;
    }
    if (c.channels == 3) {
        static const std::vector<uint8_t> enlarge = Pattern(kBgrEnlarge.sw, kBgrEnlarge.sh, 3);
        static const std::vector<uint8_t> shrink = Pattern(kBgrShrink.sw, kBgrShrink.sh, 3);
        return c.sw == kBgrEnlarge.sw ? enlarge : shrink;
    }
    static const std::vector<uint8_t> enlarge = Pattern(kBgraEnlarge.sw, kBgraEnlarge.sh, 4);
    static const std::vector<uint8_t> shrink = Pattern(kBgraShrink.sw, kBgraShrink.sh, 4);
    return c.sw == kBgraEnlarge.sw ? enlarge : shrink;
}

size_t DstBytes(const Case& c) { return static_cast<size_t>(c.dw) * c.dh * c.channels; }

const char* Map(const Case& c) { return c.channels == 4 ? "BGRA" : "BGR"; }

// MagickCore is started here, by the host, before the library touches it,
// so the library leaves its thread limit to the benchmarks.
void StartMagick()
{
    static const bool started = [] {
        if (IsMagickCoreInstantiated() == MagickFalse) MagickCoreGenesis(nullptr, MagickFalse);
        return true;
    }();
    (void)started;
}

// MagickCore's side: import the bytes, resize with the triangle filter,
// export the bytes. Empty when MagickCore gives no image; `why` says where.
bool MagickResize(const Case& c, uint8_t* out, std::string& why)
{
    ExceptionInfo* ex = AcquireExceptionInfo();
    Image* image = ConstituteImage(c.sw, c.sh, Map(c), CharPixel, Source(c).data(), ex);
    Image* zoomed = image ? ResizeImage(image, c.dw, c.dh, TriangleFilter, 1.0, ex) : nullptr;
    bool ok = zoomed && ExportImagePixels(zoomed, 0, 0, c.dw, c.dh, Map(c), CharPixel, out, ex) != MagickFalse;
    if (!ok) {
        why = image ? (zoomed ? "export failed" : "resize gave no image") : "import gave no image";
        if (ex->severity != UndefinedException && ex->reason) why += std::string(": ") + ex->reason;
    }
    if (zoomed) DestroyImageList(zoomed);
    if (image) DestroyImageList(image);
    DestroyExceptionInfo(ex);
    return ok;
}

bool OurResize(const Case& c, uint8_t* out)
{
    const uint8_t* src = Source(c).data();
    return c.channels == 4 ? ZTZoomBgraPixels(src, c.sw, c.sh, c.dw, c.dh, out) != 0
                           : ZTZoomPixels(src, c.sw, c.sh, 3, c.dw, c.dh, out) != 0;
}

// Our result against MagickCore's, once per case: alpha and colour within
// one level, colour wherever the result is not nearly transparent (there
// MagickCore's 16-bit steps between its passes weigh more). A case
// MagickCore cannot do has nothing to compare with; ours must still succeed.
bool CheckAgainstMagick(const Case& c, const std::vector<uint8_t>& ours, std::string& why)
{
    static std::vector<std::string> checked;
    const std::string key = std::to_string(c.sw) + "x" + std::to_string(c.channels);
    for (const std::string& k : checked) {
        if (k == key) return true;
    }
    StartMagick();
    SetMagickResourceLimit(ThreadResource, 1);
    std::vector<uint8_t> ref(DstBytes(c));
    checked.push_back(key);
    if (!MagickResize(c, ref.data(), why)) return true;
    int64_t bad = 0;
    for (size_t p = 0; p < ref.size(); p += c.channels) {
        const bool visible = c.channels == 3 || ref[p + 3] >= 32;
        for (int ch = 0; ch < c.channels; ++ch) {
            if (ch < 3 && !visible) continue;
            if (std::abs(int{ours[p + ch]} - int{ref[p + ch]}) > 1) ++bad;
        }
    }
    if (bad) {
        checked.pop_back();
        why = std::to_string(bad) + " values differ from MagickCore's by more than 1";
        return false;
    }
    return true;
}

void SetCounters(benchmark::State& state, const Case& c)
{
    state.counters["dst_pixels"] = static_cast<double>(c.dw) * c.dh;
    state.SetItemsProcessed(state.iterations() * int64_t{c.dw} * c.dh);
}

// Our resampler through the adapter: the caller's contiguous buffer in, its
// contiguous buffer out.
void Ours(benchmark::State& state, Case c)
{
    std::vector<uint8_t> dst(DstBytes(c));
    if (!OurResize(c, dst.data())) {
        state.SkipWithError("our resize refused");
        return;
    }
    std::string why;
    if (!CheckAgainstMagick(c, dst, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        if (!OurResize(c, dst.data())) state.SkipWithError("our resize refused");
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, c);
}

// ZTImageResize of a record into another, the player's texture path.
void ImageResize(benchmark::State& state, Case c)
{
    const std::vector<uint8_t>& pixels = Source(c);
    _ZTImage src{};
    ZTImageWrap(&src, c.sw, c.sh, c.channels == 4 ? ZT_PIXEL_BGRA32 : ZT_PIXEL_BGR24, false,
                const_cast<uint8_t*>(pixels.data()));
    _ZTImage dst{};
    for (auto _ : state) {
        if (ZTImageResize(&src, c.dw, c.dh, &dst).IsFailed()) state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(dst.data);
    }
    ZTImageDestroy(&dst);
    SetCounters(state, c);
}

// Processor time of the whole process (every thread), seconds.
double ProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// MagickCore's triangle resize, import and export included; threads as
// given (1 is how the library runs it). The counter cpu_per_real shows how
// many threads were busy on average: the process's processor time over the
// wall time of the run.
void Magick(benchmark::State& state, Case c, int threads)
{
    StartMagick();
    SetMagickResourceLimit(ThreadResource, static_cast<MagickSizeType>(threads));
    if (GetMagickResourceLimit(ThreadResource) != static_cast<MagickSizeType>(threads)) {
        state.SkipWithError("MagickCore refused the thread limit");
        return;
    }
    std::vector<uint8_t> out(DstBytes(c));
    std::string why;
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!MagickResize(c, out.data(), why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    SetMagickResourceLimit(ThreadResource, 1);
    SetCounters(state, c);
    state.counters["cpu_per_real"] = wall > 0 ? (ProcessCpuSeconds() - cpu0) / wall : 0.0;
}

const int kAllThreads = static_cast<int>(std::thread::hardware_concurrency());

// Single resizes: the script asks for repetitions and takes their median.
void Single(benchmark::internal::Benchmark* b) { b->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime(); }

}  // namespace

BENCHMARK_CAPTURE(Ours, bgr_enlarge_3000x2000_to_4096x2048, kBgrEnlarge)->Apply(Single);
BENCHMARK_CAPTURE(Ours, bgr_shrink_4096x4096_to_512x512, kBgrShrink)->Apply(Single);
BENCHMARK_CAPTURE(Ours, bgra_enlarge_3000x2000_to_4096x2048, kBgraEnlarge)->Apply(Single);
BENCHMARK_CAPTURE(Ours, bgra_shrink_4096x4096_to_512x512, kBgraShrink)->Apply(Single);
BENCHMARK_CAPTURE(Ours, bgra_shrink_12000x11000_to_4096x4096, kBgraHuge)->Apply(Single);
BENCHMARK_CAPTURE(ImageResize, bgr_enlarge_3000x2000_to_4096x2048, kBgrEnlarge)->Apply(Single);
BENCHMARK_CAPTURE(ImageResize, bgr_shrink_4096x4096_to_512x512, kBgrShrink)->Apply(Single);
BENCHMARK_CAPTURE(ImageResize, bgra_enlarge_3000x2000_to_4096x2048, kBgraEnlarge)->Apply(Single);
BENCHMARK_CAPTURE(ImageResize, bgra_shrink_4096x4096_to_512x512, kBgraShrink)->Apply(Single);
BENCHMARK_CAPTURE(Magick, bgr_enlarge_3000x2000_to_4096x2048_1thread, kBgrEnlarge, 1)->Apply(Single);
BENCHMARK_CAPTURE(Magick, bgr_shrink_4096x4096_to_512x512_1thread, kBgrShrink, 1)->Apply(Single);
BENCHMARK_CAPTURE(Magick, bgra_enlarge_3000x2000_to_4096x2048_1thread, kBgraEnlarge, 1)->Apply(Single);
BENCHMARK_CAPTURE(Magick, bgra_shrink_4096x4096_to_512x512_1thread, kBgraShrink, 1)->Apply(Single);
BENCHMARK_CAPTURE(Magick, bgra_shrink_12000x11000_to_4096x4096_1thread, kBgraHuge, 1)->Apply(Single);
BENCHMARK_CAPTURE(Magick, bgr_enlarge_3000x2000_to_4096x2048_allthreads, kBgrEnlarge, kAllThreads)->Apply(Single);
BENCHMARK_CAPTURE(Magick, bgr_shrink_4096x4096_to_512x512_allthreads, kBgrShrink, kAllThreads)->Apply(Single);
BENCHMARK_CAPTURE(Magick, bgra_enlarge_3000x2000_to_4096x2048_allthreads, kBgraEnlarge, kAllThreads)->Apply(Single);
BENCHMARK_CAPTURE(Magick, bgra_shrink_4096x4096_to_512x512_allthreads, kBgraShrink, kAllThreads)->Apply(Single);

BENCHMARK_MAIN();

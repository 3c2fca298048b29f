// The software rasteriser beside Mesa's llvmpipe (through OSMesa) drawing the
// same textured mesh: a 315-vertex, 560-triangle grid standing in for the
// face mesh, a 512 x 512 BGRA texture, BGRA targets of 512 x 512 and
// 2048 x 2048, nearest and linear filtering.
//
// llvmpipe reads its thread count once per process, so the one-thread runs
// (LP_NUM_THREADS=1) happen in a child process forked before any GL call;
// the parent runs ours and llvmpipe with all its threads, then prints the
// ratios of the three. A GL frame is clear, draw and glReadPixels into memory;
// ours draws straight into the memory image, set-up of the mesh included.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "raster/JTPCRaster.h"
#include "raster/QD2Image.h"

namespace {

constexpr int kCols = 20;  // 21 x 15 = 315 vertices, 20 x 14 x 2 = 560 triangles
constexpr int kRows = 14;
constexpr int kTextureSize = 512;

struct Scene {
    int size;
    std::vector<ZTFixed> xyz;
    std::vector<ZTFixed> uv;
    std::vector<uint16_t> indices;
    std::vector<float> glXy;
    std::vector<float> glUv;
};

// The grid covers the whole target; inner vertices are moved by up to a
// fifth of a cell, so edges run at every slope, and the texture follows them.
Scene MakeScene(int size)
{
    Scene s{size, {}, {}, {}, {}, {}};
    std::mt19937 rng(7);
    const double cw = static_cast<double>(size) / kCols;
    const double ch = static_cast<double>(size) / kRows;
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    for (int j = 0; j <= kRows; ++j) {
        for (int i = 0; i <= kCols; ++i) {
            double x = i * cw;
            double y = j * ch;
            if (i > 0 && i < kCols) x += jitter(rng) * cw;
            if (j > 0 && j < kRows) y += jitter(rng) * ch;
            const double u = static_cast<double>(i) / kCols;
            const double v = static_cast<double>(j) / kRows;
            s.xyz.insert(s.xyz.end(), {static_cast<ZTFixed>(x * 65536), static_cast<ZTFixed>(y * 65536), 0});
            s.uv.insert(s.uv.end(), {static_cast<ZTFixed>(u * 65536), static_cast<ZTFixed>(v * 65536)});
            // GL samples pixel centres, the rasteriser pixel corners: shift
            // by half a pixel so both cover the same pixels.
            s.glXy.insert(s.glXy.end(), {static_cast<float>(x + 0.5), static_cast<float>(y + 0.5)});
            s.glUv.insert(s.glUv.end(), {static_cast<float>(u), static_cast<float>(v)});
        }
    }
    auto id = [](int i, int j) { return static_cast<uint16_t>(j * (kCols + 1) + i); };
    for (int j = 0; j < kRows; ++j) {
        for (int i = 0; i < kCols; ++i) {
            // Counter-clockwise on the screen, as the face mesh is drawn.
            s.indices.insert(s.indices.end(), {id(i, j), id(i, j + 1), id(i + 1, j + 1)});
            s.indices.insert(s.indices.end(), {id(i + 1, j + 1), id(i + 1, j), id(i, j)});
        }
    }
    return s;
}

const std::vector<unsigned char>& TexturePixels()
{
    static const std::vector<unsigned char> pixels = [] {
        std::vector<unsigned char> p(size_t{kTextureSize} * kTextureSize * 4);
        for (int y = 0; y < kTextureSize; ++y) {
            for (int x = 0; x < kTextureSize; ++x) {
                unsigned char* q = &p[(static_cast<size_t>(y) * kTextureSize + x) * 4];
                q[0] = static_cast<unsigned char>(x ^ y);
                q[1] = static_cast<unsigned char>(x + 2 * y);
                q[2] = static_cast<unsigned char>(3 * x - y);
                q[3] = 0xFF;
            }
        }
        return p;
    }();
    return pixels;
}

QD2Image Describe(int width, int height, void* pixels)
{
    QD2Image d{};
    QD2ImageInit(&d, width, height, 0, pixels);
    return d;
}

void BM_Ours(benchmark::State& state, int size, int mode)
{
    const Scene scene = MakeScene(size);
    std::vector<unsigned char> texturePixels = TexturePixels();
    const QD2Image texture = Describe(kTextureSize, kTextureSize, texturePixels.data());
    // An opaque background: the BGRA fillers take their full blend path.
    std::vector<unsigned char> targetPixels(static_cast<size_t>(size) * size * 4, 0x80);
    const QD2Image target = Describe(size, size, targetPixels.data());
    auto context = std::make_unique<JTPCRasterContext>();
    JTPCRasterMesh* mesh = nullptr;
    JTPCRasterInitContext(context.get());
    JTPCRasterCreateMesh(context.get(), &mesh);
    const auto vertexCount = static_cast<uint16_t>(scene.xyz.size() / 3);
    const auto triangleCount = static_cast<uint16_t>(scene.indices.size() / 3);
    for (auto _ : state) {
        int r = JTPCRasterSetVertices(context.get(), mesh, vertexCount, scene.xyz.data(), triangleCount,
                                      scene.indices.data());
        r = r == 1 ? JTPCRasterSetTexCoords(context.get(), mesh, vertexCount, scene.uv.data()) : r;
        r = r == 1 ? JTPCRasterSetTexture(context.get(), mesh, &texture) : r;
        r = r == 1 ? JTPCRasterDraw(mesh, 0, size, 0, size, mode, 1, &target, nullptr) : r;
        if (r != 1) {
            state.SkipWithError("the rasteriser refused the draw");
            break;
        }
        benchmark::DoNotOptimize(targetPixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}

// One OSMesa context drawing the scene; a frame ends with the read-back.
void BM_Llvmpipe(benchmark::State& state, int size, bool linear)
{
    const Scene scene = MakeScene(size);
    OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_BGRA, 0, 0, 0, nullptr);
    std::vector<unsigned char> frame(static_cast<size_t>(size) * size * 4);
    std::vector<unsigned char> readBack(frame.size());
    if (ctx == nullptr || !OSMesaMakeCurrent(ctx, frame.data(), GL_UNSIGNED_BYTE, size, size)) {
        state.SkipWithError("no OSMesa context");
        if (ctx != nullptr) OSMesaDestroyContext(ctx);
        return;
    }
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, size, size, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 TexturePixels().data());
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);  // the triangles turn counter-clockwise as seen
    glCullFace(GL_BACK);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, scene.glXy.data());
    glTexCoordPointer(2, GL_FLOAT, 0, scene.glUv.data());
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    auto drawFrame = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(scene.indices.size()), GL_UNSIGNED_SHORT,
                       scene.indices.data());
        glReadPixels(0, 0, size, size, GL_BGRA, GL_UNSIGNED_BYTE, readBack.data());
    };
    drawFrame();
    // The centre must show the texture, not the clear colour.
    const unsigned char* centre = &readBack[(static_cast<size_t>(size / 2) * size + size / 2) * 4];
    if (glGetError() != GL_NO_ERROR || (centre[0] == 0x80 && centre[1] == 0x80 && centre[2] == 0x80)) {
        state.SkipWithError("llvmpipe did not draw the mesh");
    } else {
        for (auto _ : state) {
            drawFrame();
            benchmark::DoNotOptimize(readBack.data());
        }
        state.SetItemsProcessed(state.iterations() * size * size);
    }
    glDeleteTextures(1, &texture);
    OSMesaDestroyContext(ctx);
}

// Keeps each run's real time per frame, in nanoseconds, by name.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}

    std::map<std::string, double> nanoseconds;

    // The median of the repetitions (the machine is shared: single runs
    // scatter), under the benchmark's name without its timing suffix.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            std::string name = run.run_name.function_name;
            const bool seen = nanoseconds.count(name) != 0;
            if (run.run_type == Run::RT_Iteration && seen) continue;
            nanoseconds[name] = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
};

const int kSizes[] = {512, 2048};
constexpr int kRepetitions = 5;

void RegisterLlvmpipe(const std::string& prefix)
{
    for (int size : kSizes) {
        for (bool linear : {false, true}) {
            const std::string name = prefix + "/" + std::to_string(size) + (linear ? "/linear" : "/nearest");
            benchmark::RegisterBenchmark(name.c_str(), BM_Llvmpipe, size, linear)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true);
        }
    }
}

void RegisterOurs()
{
    const struct {
        int mode;
        const char* name;
    } modes[] = {{JTPC_RASTER_MODE_NEAREST, "nearest"},
                 {JTPC_RASTER_MODE_FILTERED, "filtered"},
                 {JTPC_RASTER_MODE_BILINEAR, "bilinear"}};
    for (int size : kSizes) {
        for (const auto& m : modes) {
            const std::string name = "ours/" + std::to_string(size) + "/" + m.name;
            benchmark::RegisterBenchmark(name.c_str(), BM_Ours, size, m.mode)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Repetitions(kRepetitions)
                ->ReportAggregatesOnly(true);
        }
    }
}

// Runs the one-thread llvmpipe benchmarks in a child and returns its times.
std::map<std::string, double> RunSingleThreadedChild()
{
    std::map<std::string, double> times;
    int fds[2];
    if (pipe(fds) != 0) return times;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        setenv("LP_NUM_THREADS", "1", 1);
        RegisterLlvmpipe("llvmpipe_1thread");
        CollectingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        FILE* out = fdopen(fds[1], "w");
        for (const auto& [name, ns] : reporter.nanoseconds) std::fprintf(out, "%s %.17g\n", name.c_str(), ns);
        std::fclose(out);
        std::fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return times;
    }
    FILE* in = fdopen(fds[0], "r");
    char name[256];
    double ns = 0;
    while (std::fscanf(in, "%255s %lf", name, &ns) == 2) times[name] = ns;
    std::fclose(in);
    int status = 0;
    waitpid(child, &status, 0);
    return times;
}

void PrintRatios(const std::map<std::string, double>& t)
{
    std::printf("\nMedian frame times (ms) and llvmpipe time / ours (above 1: ours is faster); llvmpipe with all\n"
                "its threads runs one per core (%ld here)\n",
                sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-6s %-9s %9s %10s %10s %10s %10s\n", "size", "ours", "ours", "lp 1 thr", "lp all", "1 thr/ours",
                "all/ours");
    const struct {
        const char* ours;
        const char* gl;
    } pairs[] = {{"nearest", "nearest"}, {"filtered", "linear"}, {"bilinear", "linear"}};
    for (int size : kSizes) {
        for (const auto& p : pairs) {
            const std::string s = std::to_string(size);
            auto find = [&](const std::string& key) {
                const auto it = t.find(key);
                return it == t.end() ? 0.0 : it->second;
            };
            const double ours = find("ours/" + s + "/" + p.ours);
            const double one = find("llvmpipe_1thread/" + s + "/" + p.gl);
            const double all = find("llvmpipe_allthreads/" + s + "/" + p.gl);
            if (ours <= 0) continue;
            std::printf("%-6d %-9s %9.3f %10.3f %10.3f %10.2f %10.2f\n", size, p.ours, ours / 1e6, one / 1e6,
                        all / 1e6, one / ours, all / ours);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    std::map<std::string, double> times = RunSingleThreadedChild();
    unsetenv("LP_NUM_THREADS");
    RegisterOurs();
    RegisterLlvmpipe("llvmpipe_allthreads");
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    times.insert(reporter.nanoseconds.begin(), reporter.nanoseconds.end());
    PrintRatios(times);
    benchmark::Shutdown();
    return 0;
}

// The software rasteriser beside Mesa's llvmpipe (through OSMesa) drawing the
// same textured mesh: a 315-vertex, 560-triangle grid standing in for the
// face mesh, a 512 x 512 BGRA texture, BGRA targets of 512 x 512 and
// 2048 x 2048.
//
// Both sides do the same work per frame: clear the target to the same
// opaque colour, then draw the mesh. Ours clears with the image library's
// fill, sets the mesh up (vertices, texture coordinates, texture) and draws
// straight into the memory image; llvmpipe clears, draws from client arrays
// into a renderbuffer of its own and finishes, and is timed a second time
// with the read-back of the whole frame into memory. (OSMesa's finish on
// its window buffer copies the frame into the caller's memory, so the draw
// alone is measured on a framebuffer object.)
//
// The nearest and filtered fillers lay the texture over the target: an
// opaque texel is stored as it is, a translucent one is blended. So each is
// measured twice: with an opaque texture beside llvmpipe replacing, and with
// a translucent one beside llvmpipe blending. The bilinear filler always
// replaces, beside llvmpipe replacing.
//
// Before anything is timed, each of our frames is compared with llvmpipe's
// frame of the same work: no pixel may be left at the clear colour where
// llvmpipe drew, and the colours must agree within the bound of the
// sampling pair. A frame that fails (a dropped triangle, a wrong texel)
// aborts the run with a non-zero exit. Each timed run also checks that its
// first and last frames hash to the checked frame.
//
// llvmpipe reads its thread count once per process, so the one-thread runs
// (LP_NUM_THREADS=1) happen in a child process forked before any GL call;
// the parent checks the frames, runs ours and llvmpipe with all its threads,
// then prints the ratios of the three.
//
// ZT_RASTER_FRAMES=<folder> writes each checked pair as a PPM sheet (ours,
// llvmpipe, and their difference times 8).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ZTImage.h"
#include "raster/JTPCRaster.h"
#include "raster/QD2Image.h"

namespace {

constexpr int kCols = 20;  // 21 x 15 = 315 vertices, 20 x 14 x 2 = 560 triangles
constexpr int kRows = 14;
constexpr int kTextureSize = 512;

// The clear colour of both sides, B, G, R, A: an opaque background, as the
// face is drawn over.
constexpr unsigned char kClear[4] = {0x80, 0x80, 0x80, 0xFF};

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
    // The texture coordinates end on the last texel rather than the far
    // edge: points beyond it take each filler's outside rule, which no GL
    // wrap mode has.
    const double texels = static_cast<double>(kTextureSize - 1) / kTextureSize;
    for (int j = 0; j <= kRows; ++j) {
        for (int i = 0; i <= kCols; ++i) {
            double x = i * cw;
            double y = j * ch;
            if (i > 0 && i < kCols) x += jitter(rng) * cw;
            if (j > 0 && j < kRows) y += jitter(rng) * ch;
            // On the 1/256-pixel grid, which llvmpipe snaps to: both sides
            // then see the same edges.
            x = std::round(x * 256) / 256;
            y = std::round(y * 256) / 256;
            const auto u = static_cast<ZTFixed>(static_cast<double>(i) / kCols * texels * 65536);
            const auto v = static_cast<ZTFixed>(static_cast<double>(j) / kRows * texels * 65536);
            s.xyz.insert(s.xyz.end(), {static_cast<ZTFixed>(x * 65536), static_cast<ZTFixed>(y * 65536), 0});
            s.uv.insert(s.uv.end(), {u, v});
            // GL samples pixel centres, the rasteriser pixel corners: shift
            // by half a pixel so both cover the same pixels. GL's texel k
            // is centred at (k + 0.5) / size, ours at k / size: shift by half
            // a texel so both sample the same texels.
            s.glXy.insert(s.glXy.end(), {static_cast<float>(x + 0.5), static_cast<float>(y + 0.5)});
            s.glUv.insert(s.glUv.end(), {static_cast<float>(u / 65536.0 + 0.5 / kTextureSize),
                                         static_cast<float>(v / 65536.0 + 0.5 / kTextureSize)});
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

// Smooth like a photograph, yet changing by up to about 20 levels a texel,
// so a texel picked one off shows in the comparison. Opaque, or translucent
// with an alpha of 0xC0 to 0xFE that changes slowly.
const std::vector<unsigned char>& TexturePixels(bool translucent)
{
    static const auto make = [](bool withAlpha) {
        std::vector<unsigned char> p(size_t{kTextureSize} * kTextureSize * 4);
        constexpr double kTurn = 2 * 3.14159265358979323846;
        for (int y = 0; y < kTextureSize; ++y) {
            for (int x = 0; x < kTextureSize; ++x) {
                unsigned char* q = &p[(static_cast<size_t>(y) * kTextureSize + x) * 4];
                const double wave = std::sin(kTurn * x / 40) * std::cos(kTurn * y / 56);
                q[0] = static_cast<unsigned char>(std::lround(127.5 + 120 * wave));
                q[1] = static_cast<unsigned char>(std::lround(127.5 + 120 * std::sin(kTurn * (x + 2 * y) / 96)));
                q[2] = static_cast<unsigned char>((x + y) / 4);
                const double fade = std::cos(kTurn * x / 160) * std::sin(kTurn * y / 200);
                q[3] = withAlpha ? static_cast<unsigned char>(std::lround(0xDF + 31 * fade)) : 0xFF;
            }
        }
        return p;
    };
    static const std::vector<unsigned char> opaque = make(false);
    static const std::vector<unsigned char> seeThrough = make(true);
    return translucent ? seeThrough : opaque;
}

QD2Image Describe(int width, int height, void* pixels)
{
    QD2Image d{};
    QD2ImageInit(&d, width, height, 0, pixels);
    return d;
}

// FNV-1a over the frame's bytes.
uint64_t Hash(const std::vector<unsigned char>& bytes)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// Our frame: clear, mesh set-up and draw into the memory image.
class OurFrame {
public:
    OurFrame(int size, int mode, bool translucent)
        : scene_(MakeScene(size)), texturePixels_(TexturePixels(translucent)),
          texture_(Describe(kTextureSize, kTextureSize, texturePixels_.data())),
          pixels_(static_cast<size_t>(size) * size * 4), target_(Describe(size, size, pixels_.data())),
          context_(std::make_unique<JTPCRasterContext>()), mode_(mode)
    {
        ZTImageWrap(&image_, size, size, ZT_PIXEL_BGRA32, false, pixels_.data());
        JTPCRasterInitContext(context_.get());
        JTPCRasterCreateMesh(context_.get(), &mesh_);
    }

    OurFrame(const OurFrame&) = delete;
    OurFrame& operator=(const OurFrame&) = delete;

    // 1, or the failure of the clear or of a rasteriser call.
    int Draw()
    {
        if (ZTImageFillPattern(&image_, kClear) != ZT::ZT_OK) return 0;
        const auto vertexCount = static_cast<uint16_t>(scene_.xyz.size() / 3);
        const auto triangleCount = static_cast<uint16_t>(scene_.indices.size() / 3);
        int r = JTPCRasterSetVertices(context_.get(), mesh_, vertexCount, scene_.xyz.data(), triangleCount,
                                      scene_.indices.data());
        r = r == 1 ? JTPCRasterSetTexCoords(context_.get(), mesh_, vertexCount, scene_.uv.data()) : r;
        r = r == 1 ? JTPCRasterSetTexture(context_.get(), mesh_, &texture_) : r;
        const int size = scene_.size;
        return r == 1 ? JTPCRasterDraw(mesh_, 0, size, 0, size, mode_, 1, &target_, nullptr) : r;
    }

    const std::vector<unsigned char>& Pixels() const { return pixels_; }

private:
    Scene scene_;
    std::vector<unsigned char> texturePixels_;
    QD2Image texture_;
    std::vector<unsigned char> pixels_;
    QD2Image target_;
    _ZTImage image_{};
    std::unique_ptr<JTPCRasterContext> context_;
    JTPCRasterMesh* mesh_ = nullptr;
    int mode_;
};

// How llvmpipe draws: nearest or linear filtering, blending the
// translucent texture or replacing with the opaque one.
struct GlMode {
    bool linear;
    bool blend;
};

std::string GlModeName(GlMode m)
{
    return std::string(m.linear ? "linear" : "nearest") + (m.blend ? "-blend" : "-replace");
}

template <class F>
F GlProc(const char* name)
{
    return reinterpret_cast<F>(OSMesaGetProcAddress(name));
}

// One OSMesa context drawing the scene into a framebuffer object.
class GlFrame {
public:
    GlFrame(int size, GlMode mode)
        : scene_(MakeScene(size)), frame_(static_cast<size_t>(size) * size * 4), readBack_(frame_.size())
    {
        context_ = OSMesaCreateContextExt(OSMESA_BGRA, 0, 0, 0, nullptr);
        if (context_ == nullptr || !OSMesaMakeCurrent(context_, frame_.data(), GL_UNSIGNED_BYTE, size, size)) return;
        const auto genFramebuffers = GlProc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
        const auto bindFramebuffer = GlProc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        const auto genRenderbuffers = GlProc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
        const auto bindRenderbuffer = GlProc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
        const auto renderbufferStorage = GlProc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
        const auto framebufferRenderbuffer = GlProc<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
        const auto checkFramebufferStatus = GlProc<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
        if (genFramebuffers == nullptr || bindFramebuffer == nullptr || genRenderbuffers == nullptr ||
            bindRenderbuffer == nullptr || renderbufferStorage == nullptr || framebufferRenderbuffer == nullptr ||
            checkFramebufferStatus == nullptr) {
            return;
        }
        // Freed with the context.
        GLuint framebuffer = 0;
        GLuint renderbuffer = 0;
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        genRenderbuffers(1, &renderbuffer);
        bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
        framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        if (checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;
        // Framebuffer row k is the scene's row k, so the read-back comes in
        // our image's row order. GL's tie rule then puts the scene's top
        // edge inside the mesh, as ours does.
        glViewport(0, 0, size, size);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, size, 0, size, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     TexturePixels(mode.blend).data());
        const GLint filter = mode.linear ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        if (mode.blend) {
            // Colour as ours over an opaque pixel; the alpha stays opaque,
            // as ours does.
            using BlendFuncSeparate = void (*)(GLenum, GLenum, GLenum, GLenum);
            const auto blendFuncSeparate =
                reinterpret_cast<BlendFuncSeparate>(OSMesaGetProcAddress("glBlendFuncSeparate"));
            if (blendFuncSeparate == nullptr) return;
            glEnable(GL_BLEND);
            blendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            glDisable(GL_BLEND);
        }
        glEnable(GL_CULL_FACE);
        // Counter-clockwise on our screen (y down) is clockwise in GL's
        // window (y up).
        glFrontFace(GL_CW);
        glCullFace(GL_BACK);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, scene_.glXy.data());
        glTexCoordPointer(2, GL_FLOAT, 0, scene_.glUv.data());
        glClearColor(kClear[2] / 255.0f, kClear[1] / 255.0f, kClear[0] / 255.0f, kClear[3] / 255.0f);
        ready_ = glGetError() == GL_NO_ERROR;
    }

    ~GlFrame()
    {
        if (context_ == nullptr) return;
        if (texture_ != 0) glDeleteTextures(1, &texture_);
        OSMesaDestroyContext(context_);
    }

    GlFrame(const GlFrame&) = delete;
    GlFrame& operator=(const GlFrame&) = delete;

    bool Ready() const { return ready_; }

    // Clear and draw; then either wait for the draw to finish (the frame
    // stays in llvmpipe's renderbuffer) or read the whole frame back into
    // memory (which waits too).
    void Draw(bool readBack)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(scene_.indices.size()), GL_UNSIGNED_SHORT,
                       scene_.indices.data());
        if (readBack) {
            glReadPixels(0, 0, scene_.size, scene_.size, GL_BGRA, GL_UNSIGNED_BYTE, readBack_.data());
        } else {
            glFinish();
        }
    }

    bool Drawn() const { return glGetError() == GL_NO_ERROR; }
    const std::vector<unsigned char>& ReadBack() const { return readBack_; }

private:
    Scene scene_;
    std::vector<unsigned char> frame_;  // OSMesa's window buffer, which the framebuffer object bypasses
    std::vector<unsigned char> readBack_;
    OSMesaContext context_ = nullptr;
    GLuint texture_ = 0;
    bool ready_ = false;
};

bool IsClear(const unsigned char* pixel) { return std::equal(kClear, kClear + 4, pixel); }

// Pixels still at the clear colour.
size_t Cleared(const std::vector<unsigned char>& frame)
{
    size_t n = 0;
    for (size_t i = 0; i < frame.size(); i += 4) n += IsClear(&frame[i]);
    return n;
}

// Our modes, the llvmpipe mode that does the same work, and how far the
// colours may differ. Nearest and bilinear sample the same texels as GL
// once the half texel is aligned: ties at texel boundaries, GL's coarser
// filter weights and the blend's rounding leave a few levels. The filtered
// mode approximates bilinear filtering by zones (one texel, two or four
// averaged), so it stays within about a third of a texel step of GL's
// linear filter.
struct OurMode {
    int mode;
    const char* name;
    bool translucent;
    GlMode gl;
    int levels;          // a pixel whose channels all lie within this many levels agrees
    double disagreeing;  // the largest share of pixels that may disagree
};
const OurMode kOurModes[] = {
    {JTPC_RASTER_MODE_NEAREST, "nearest", false, {false, false}, 0, 0.005},
    {JTPC_RASTER_MODE_NEAREST, "nearest", true, {false, true}, 1, 0.005},
    {JTPC_RASTER_MODE_FILTERED, "filtered", false, {true, false}, 10, 0.001},
    {JTPC_RASTER_MODE_FILTERED, "filtered", true, {true, true}, 10, 0.001},
    {JTPC_RASTER_MODE_BILINEAR, "bilinear", false, {true, false}, 2, 0.001},
};
const GlMode kGlModes[] = {{false, false}, {false, true}, {true, false}, {true, true}};

const int kSizes[] = {512, 2048};
constexpr int kRepetitions = 5;

std::string OursName(int size, const OurMode& m)
{
    return "ours/" + std::to_string(size) + "/" + m.name + (m.translucent ? "/translucent" : "/opaque");
}

// The hash of each checked frame of ours, by benchmark name.
std::map<std::string, uint64_t>& CheckedHashes()
{
    static std::map<std::string, uint64_t> hashes;
    return hashes;
}

bool g_failed = false;

void WriteSheet(const std::string& path, int size, const std::vector<unsigned char>& ours,
                const std::vector<unsigned char>& gl)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P6\n%d %d\n255\n", 3 * size, size);
    std::vector<unsigned char> row(static_cast<size_t>(size) * 9);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const size_t i = (static_cast<size_t>(y) * size + x) * 4;
            for (int c = 0; c < 3; ++c) {
                // PPM wants R, G, B; the frames hold B, G, R.
                const unsigned char a = ours[i + 2 - c];
                const unsigned char b = gl[i + 2 - c];
                row[static_cast<size_t>(x) * 3 + c] = a;
                row[static_cast<size_t>(size + x) * 3 + c] = b;
                row[static_cast<size_t>(2 * size + x) * 3 + c] =
                    static_cast<unsigned char>(std::min(255, 8 * std::abs(a - b)));
            }
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

// Draws each of our frames and llvmpipe's frame of the same pair and
// compares them; keeps the hash of every frame that passes. False when any
// fails.
bool CheckOurFrames()
{
    const char* sheets = std::getenv("ZT_RASTER_FRAMES");
    bool ok = true;
    std::printf("Frame checks (ours against llvmpipe's frame of the same work):\n");
    for (int size : kSizes) {
        for (const OurMode& m : kOurModes) {
            const std::string name = OursName(size, m);
            OurFrame ours(size, m.mode, m.translucent);
            GlFrame gl(size, m.gl);
            const int r = ours.Draw();
            if (gl.Ready()) gl.Draw(true);
            if (r != 1 || !gl.Ready() || !gl.Drawn()) {
                std::printf("  %-30s FAILED: %s\n", name.c_str(),
                            r != 1 ? "the rasteriser refused the draw" : "llvmpipe did not draw");
                ok = false;
                continue;
            }
            const std::vector<unsigned char>& a = ours.Pixels();
            const std::vector<unsigned char>& b = gl.ReadBack();
            // Not drawn: left at the clear colour where llvmpipe's pixel is
            // beyond the bound from it.
            size_t notDrawn = 0;
            size_t disagreeing = 0;
            int worst = 0;
            double sum = 0;
            for (size_t i = 0; i < a.size(); i += 4) {
                int d = 0;
                for (int c = 0; c < 4; ++c) {
                    const int e = std::abs(a[i + c] - b[i + c]);
                    d = std::max(d, e);
                    sum += e;
                }
                disagreeing += d > m.levels;
                notDrawn += d > m.levels && IsClear(&a[i]);
                worst = std::max(worst, d);
            }
            const double pixels = static_cast<double>(a.size() / 4);
            const double share = static_cast<double>(disagreeing) / pixels;
            const bool pass = notDrawn == 0 && share <= m.disagreeing;
            std::printf("  %-30s %s: not drawn %zu, beyond %d levels %.3f%% (at most %.1f%%), mean %.2f, worst %d\n",
                        name.c_str(), pass ? "ok" : "FAILED", notDrawn, m.levels, 100 * share, 100 * m.disagreeing,
                        sum / (4 * pixels), worst);
            if (sheets != nullptr) {
                WriteSheet(std::string(sheets) + "/raster-" + std::to_string(size) + "-" + m.name +
                               (m.translucent ? "-translucent" : "-opaque") + ".ppm",
                           size, a, b);
            }
            if (pass) {
                CheckedHashes()[name] = Hash(a);
            } else {
                ok = false;
            }
        }
    }
    return ok;
}

void BM_Ours(benchmark::State& state, int size, OurMode mode)
{
    const std::string name = OursName(size, mode);
    const auto checked = CheckedHashes().find(name);
    OurFrame frame(size, mode.mode, mode.translucent);
    // The frame that was checked, before and after the timed loop.
    if (checked == CheckedHashes().end() || frame.Draw() != 1 || Hash(frame.Pixels()) != checked->second) {
        state.SkipWithError("our frame differs from the checked frame");
        g_failed = true;
        return;
    }
    for (auto _ : state) {
        if (frame.Draw() != 1) {
            state.SkipWithError("the rasteriser refused the draw");
            g_failed = true;
            return;
        }
        benchmark::DoNotOptimize(frame.Pixels().data());
        benchmark::ClobberMemory();
    }
    if (Hash(frame.Pixels()) != checked->second) {
        state.SkipWithError("our last timed frame differs from the checked frame");
        g_failed = true;
        return;
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}

void BM_Llvmpipe(benchmark::State& state, int size, GlMode mode, bool readBack)
{
    GlFrame frame(size, mode);
    if (!frame.Ready()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    frame.Draw(true);
    // The mesh covers the whole target: hardly a pixel can keep the clear colour.
    if (!frame.Drawn() || Cleared(frame.ReadBack()) > frame.ReadBack().size() / 4 / 1000) {
        state.SkipWithError("llvmpipe did not draw the whole mesh");
        return;
    }
    for (auto _ : state) {
        frame.Draw(readBack);
        benchmark::DoNotOptimize(frame.ReadBack().data());
    }
    state.SetItemsProcessed(state.iterations() * size * size);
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

void Configure(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

std::string LlvmpipeName(const std::string& prefix, int size, GlMode mode, bool readBack)
{
    return prefix + "/" + std::to_string(size) + "/" + GlModeName(mode) + (readBack ? "/readback" : "/draw");
}

void RegisterLlvmpipe(const std::string& prefix)
{
    for (int size : kSizes) {
        for (GlMode mode : kGlModes) {
            for (bool readBack : {false, true}) {
                const std::string name = LlvmpipeName(prefix, size, mode, readBack);
                Configure(benchmark::RegisterBenchmark(name.c_str(), BM_Llvmpipe, size, mode, readBack));
            }
        }
    }
}

void RegisterOurs()
{
    for (int size : kSizes) {
        for (const OurMode& m : kOurModes) {
            const std::string name = OursName(size, m);
            Configure(benchmark::RegisterBenchmark(name.c_str(), BM_Ours, size, m));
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
    std::printf("\nMedian of %d runs of the frame time (ms), and llvmpipe's time / ours (above 1: ours is faster).\n"
                "  ours:          clear (image fill), mesh set-up (vertices, texture coordinates, texture) and the\n"
                "                 draw into the memory image; nearest and filtered store opaque texels and blend\n"
                "                 translucent ones (over), bilinear replaces\n"
                "  llvmpipe draw: glClear, glDrawElements from client arrays into a renderbuffer, glFinish;\n"
                "                 replacing (opaque texture) or blending (translucent texture, src alpha /\n"
                "                 1 - src alpha) as ours does\n"
                "  llvmpipe +rb:  the same, with glReadPixels of the whole frame into memory in place of glFinish\n"
                "  1 thr: LP_NUM_THREADS=1; all: llvmpipe's default of one thread per core (%ld here)\n",
                kRepetitions, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-5s %-21s %-16s %7s %7s %7s %7s %7s %7s %7s %7s %7s\n", "size", "ours", "llvmpipe", "ours",
                "1 draw", "1 +rb", "all dr", "all +rb", "1d/o", "1rb/o", "ad/o", "arb/o");
    auto find = [&](const std::string& key) {
        const auto it = t.find(key);
        return it == t.end() ? 0.0 : it->second;
    };
    for (int size : kSizes) {
        for (const OurMode& m : kOurModes) {
            const double ours = find(OursName(size, m));
            if (ours <= 0) continue;
            const double one = find(LlvmpipeName("llvmpipe_1thread", size, m.gl, false));
            const double oneRb = find(LlvmpipeName("llvmpipe_1thread", size, m.gl, true));
            const double all = find(LlvmpipeName("llvmpipe_allthreads", size, m.gl, false));
            const double allRb = find(LlvmpipeName("llvmpipe_allthreads", size, m.gl, true));
            const std::string ourName = std::string(m.name) + (m.translucent ? " translucent" : " opaque");
            std::printf("%-5d %-21s %-16s %7.3f %7.3f %7.3f %7.3f %7.3f %7.2f %7.2f %7.2f %7.2f\n", size,
                        ourName.c_str(), GlModeName(m.gl).c_str(), ours / 1e6, one / 1e6, oneRb / 1e6, all / 1e6, allRb / 1e6,
                        one / ours, oneRb / ours, all / ours, allRb / ours);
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
    if (!CheckOurFrames()) {
        std::fprintf(stderr, "bench_raster: FAILED: our frame does not match llvmpipe's; nothing of ours timed\n");
        benchmark::Shutdown();
        return 1;
    }
    RegisterOurs();
    RegisterLlvmpipe("llvmpipe_allthreads");
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    times.insert(reporter.nanoseconds.begin(), reporter.nanoseconds.end());
    PrintRatios(times);
    benchmark::Shutdown();
    if (g_failed) {
        std::fprintf(stderr, "bench_raster: FAILED: a timed frame of ours differs from its checked frame\n");
        return 1;
    }
    return 0;
}

// The triangle rasteriser: its block context, mesh set-up, coverage rule,
// clipping, wire frame and one-call entries. Expected pixels come from the
// coverage rule worked by hand or from exact invariants (watertight tiling,
// translation), never from the rasteriser itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "raster/JTPCRaster.h"
#include "RasterTestKit.h"

namespace {

using rastertest::MeshData;
using rastertest::Rasteriser;
using rastertest::TestImage;
using rastertest::UnitQuad;

int FlaggedBlocks(const JTPCRasterContext& c)
{
    int n = 0;
    for (uint32_t f : c.blockFlags) n += f != JTPC_RASTER_BLOCK_FREE;
    return n;
}

int BlockIndex(const JTPCRasterContext& c, const void* p)
{
    for (int i = 0; i < JTPC_RASTER_BLOCK_COUNT; ++i) {
        if (c.blocks[i] == p) return i;
    }
    return -1;
}

TEST(RasterContext, AllocationTakesWholeBlocksFirstFit)
{
    const struct {
        uint32_t bytes;
        int blocks;  // 0: refused
    } cases[] = {{1, 1}, {1020, 1}, {1021, 2}, {2040, 2}, {2041, 3}, {20400, 20}, {20401, 0}, {0, 0}};
    auto context = std::make_unique<JTPCRasterContext>();
    for (const auto& c : cases) {
        JTPCRasterInitContext(context.get());
        void* p = JTPCRasterAlloc(context.get(), c.bytes);
        EXPECT_EQ(p != nullptr, c.blocks > 0) << c.bytes;
        EXPECT_EQ(FlaggedBlocks(*context), c.blocks) << c.bytes;
        if (p != nullptr) {
            EXPECT_EQ(BlockIndex(*context, p), 0);
            EXPECT_EQ(context->blockFlags[0], JTPC_RASTER_BLOCK_FIRST);
            for (int i = 1; i < c.blocks; ++i) EXPECT_EQ(context->blockFlags[i], JTPC_RASTER_BLOCK_MORE);
        }
    }
    EXPECT_EQ(JTPCRasterInitContext(nullptr), JTPC_RASTER_E_ARG);
    EXPECT_EQ(JTPCRasterAlloc(nullptr, 10), nullptr);
}

TEST(RasterContext, FreeReturnsItsRunOnly)
{
    auto context = std::make_unique<JTPCRasterContext>();
    JTPCRasterInitContext(context.get());
    JTPCRasterBuffer a{};
    JTPCRasterBuffer b{};
    ASSERT_EQ(JTPCRasterBufferAlloc(context.get(), &a, 2000), 1);  // blocks 0, 1
    ASSERT_EQ(JTPCRasterBufferAlloc(context.get(), &b, 100), 1);   // block 2, right after a
    JTPCRasterFree(context.get(), &a);
    EXPECT_EQ(a.data.Get(), nullptr);
    EXPECT_EQ(context->blockFlags[0], JTPC_RASTER_BLOCK_FREE);
    EXPECT_EQ(context->blockFlags[1], JTPC_RASTER_BLOCK_FREE);
    EXPECT_EQ(context->blockFlags[2], JTPC_RASTER_BLOCK_FIRST);  // b stays
    // Three blocks do not fit the freed two: they go after b.
    EXPECT_EQ(BlockIndex(*context, JTPCRasterAlloc(context.get(), 3000)), 3);
    // One block takes the first free one.
    EXPECT_EQ(BlockIndex(*context, JTPCRasterAlloc(context.get(), 1)), 0);
    // A pointer that starts no block frees nothing, but the buffer is cleared.
    JTPCRasterBuffer stray{};
    stray.data.Set(context->blocks[3] + 4);
    stray.count = 3;
    JTPCRasterFree(context.get(), &stray);
    EXPECT_EQ(stray.data.Get(), nullptr);
    EXPECT_EQ(stray.count, 0u);
    EXPECT_EQ(context->blockFlags[3], JTPC_RASTER_BLOCK_FIRST);
}

TEST(RasterContext, FullContextRefusesAndRecovers)
{
    auto context = std::make_unique<JTPCRasterContext>();
    JTPCRasterInitContext(context.get());
    JTPCRasterBuffer filler{};
    ASSERT_EQ(JTPCRasterBufferAlloc(context.get(), &filler, 20400), 1);
    JTPCRasterBuffer b{};
    EXPECT_EQ(JTPCRasterBufferAlloc(context.get(), &b, 1), JTPC_RASTER_E_NOROOM);
    EXPECT_EQ(b.data.Get(), nullptr);
    EXPECT_EQ(JTPCRasterBufferAlloc(context.get(), &filler, 1), JTPC_RASTER_E_ARG);  // not empty

    // A failed set leaves the buffer empty, and setting the same size again
    // must ask for memory again instead of copying into none.
    const uint32_t values[4] = {1, 2, 3, 4};
    EXPECT_EQ(JTPCRasterBufferSet(context.get(), &b, 4, 4, values), JTPC_RASTER_E_NOROOM);
    EXPECT_EQ(b.data.Get(), nullptr);
    EXPECT_EQ(JTPCRasterBufferSet(context.get(), &b, 4, 4, values), JTPC_RASTER_E_NOROOM);
    JTPCRasterFree(context.get(), &filler);
    ASSERT_EQ(JTPCRasterBufferSet(context.get(), &b, 4, 4, values), 1);
    void* at = nullptr;
    JTPCRasterBufferAt(&b, 3, &at);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(at), 4u);
    JTPCRasterBufferAt(&b, 4, &at);
    EXPECT_EQ(at, nullptr);

    // Growing reallocates; shrinking keeps the allocation.
    const std::vector<uint32_t> many(600, 7);
    ASSERT_EQ(JTPCRasterBufferSet(context.get(), &b, 600, 4, many.data()), 1);
    EXPECT_EQ(b.capacity, 2400u);
    EXPECT_EQ(FlaggedBlocks(*context), 3);
    ASSERT_EQ(JTPCRasterBufferSet(context.get(), &b, 2, 4, nullptr), 1);
    EXPECT_EQ(b.byteSize, 8u);
    EXPECT_EQ(b.capacity, 2400u);
    EXPECT_EQ(FlaggedBlocks(*context), 3);
}

TEST(RasterMesh, SetUpChecksBeforeStoring)
{
    Rasteriser r;
    MeshData m;
    m.Add(0, 0);
    m.Add(FixTrunc(4), 0);
    m.Add(0, FixTrunc(4));
    m.Triangle(0, 1, 2);
    ASSERT_EQ(r.Load(m, nullptr), 1);

    const uint16_t bad[3] = {0, 1, 3};  // index equal to the vertex count
    const ZTFixed other[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(JTPCRasterSetVertices(r.Context(), r.Mesh(), 3, other, 1, bad), JTPC_RASTER_E_INDEX);
    JTPCRasterVertex v{};
    ASSERT_EQ(JTPCRasterGetVertex(r.Mesh(), 1, &v), 1);
    EXPECT_EQ(v.x, FixTrunc(4));  // the earlier vertices stay
    EXPECT_EQ(r.Mesh()->triangles.count, 1u);

    const uint16_t good[3] = {0, 1, 2};
    const struct {
        const char* name;
        int result;
    } refusals[] = {
        {"null context", JTPCRasterSetVertices(nullptr, r.Mesh(), 3, other, 1, good)},
        {"null mesh", JTPCRasterSetVertices(r.Context(), nullptr, 3, other, 1, good)},
        {"null vertices", JTPCRasterSetVertices(r.Context(), r.Mesh(), 3, nullptr, 1, good)},
        {"null indices", JTPCRasterSetVertices(r.Context(), r.Mesh(), 3, other, 1, nullptr)},
        {"no vertices", JTPCRasterSetVertices(r.Context(), r.Mesh(), 0, other, 1, good)},
        {"no triangles", JTPCRasterSetVertices(r.Context(), r.Mesh(), 3, other, 0, good)},
        {"no coordinates", JTPCRasterSetTexCoords(r.Context(), r.Mesh(), 0, other)},
        {"null coordinates", JTPCRasterSetTexCoords(r.Context(), r.Mesh(), 3, nullptr)},
        {"no colours", JTPCRasterSetColours(r.Context(), r.Mesh(), 3, nullptr)},
        {"null texture", JTPCRasterSetTexture(r.Context(), r.Mesh(), nullptr)},
        {"zero flag", JTPCRasterCheckFlag(0)},
    };
    for (const auto& c : refusals) EXPECT_EQ(c.result, JTPC_RASTER_E_ARG) << c.name;
    EXPECT_EQ(JTPCRasterGetVertex(r.Mesh(), 1, &v), 1);
    EXPECT_EQ(v.x, FixTrunc(4));

    TestImage texture(1, 1, 0);
    for (int type : {-1, 7}) {
        texture.desc.type = type;
        EXPECT_EQ(JTPCRasterSetTexture(r.Context(), r.Mesh(), &texture.desc), JTPC_RASTER_E_ARG) << type;
    }
    texture.desc.type = 6;
    EXPECT_EQ(JTPCRasterSetTexture(r.Context(), r.Mesh(), &texture.desc), 1);
}

TEST(RasterMesh, FetchReportsWhatTheArraysHold)
{
    Rasteriser r;
    const ZTFixed xyz[6] = {10, 20, 30, 40, 50, 60};
    const uint16_t tri[3] = {0, 1, 1};
    ASSERT_EQ(JTPCRasterSetVertices(r.Context(), r.Mesh(), 2, xyz, 1, tri), 1);
    const ZTFixed uv[2] = {7, 8};
    ASSERT_EQ(JTPCRasterSetTexCoords(r.Context(), r.Mesh(), 1, uv), 1);
    const uint32_t colours[2] = {0x11, 0x22};
    ASSERT_EQ(JTPCRasterSetColours(r.Context(), r.Mesh(), 2, colours), 1);

    JTPCRasterVertex v{};
    v.flags = 0xF0;
    ASSERT_EQ(JTPCRasterGetVertex(r.Mesh(), 0, &v), 1);
    EXPECT_EQ(v.flags, 0xF3u);
    EXPECT_EQ(v.u, 7);
    EXPECT_EQ(v.v, 8);
    EXPECT_EQ(v.colour, 0x11u);
    ASSERT_EQ(JTPCRasterGetVertex(r.Mesh(), 1, &v), 1);
    EXPECT_EQ(v.flags, 0xF1u);  // no coordinates for vertex 1
    EXPECT_EQ(v.x, 40);
    EXPECT_EQ(v.z, 60);
    EXPECT_EQ(JTPCRasterGetVertex(r.Mesh(), 2, &v), JTPC_RASTER_E_FETCH);
    EXPECT_EQ(JTPCRasterGetVertex(nullptr, 0, &v), 0);
    EXPECT_EQ(JTPCRasterGetVertex(r.Mesh(), 0, nullptr), 0);

    JTPCRasterMesh* mesh = r.Mesh();
    ASSERT_EQ(JTPCRasterReleaseMesh(r.Context(), &mesh), 1);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(FlaggedBlocks(*r.Context()), 1);  // only the mesh's own block
}

// --- Coverage ------------------------------------------------------------------

// A 1 x 1 one-byte texture of value 1 whose only texel every point samples:
// a drawn pixel becomes 1, an untouched one stays 0.
struct CoverageProbe {
    TestImage texture{1, 1, 5, 1};
    Rasteriser raster;

    // Coverage of the given triangles of m in a one-byte target.
    std::vector<std::string> Mask(const MeshData& m, int width, int height, int facing = 0)
    {
        TestImage target(width, height, 5);
        EXPECT_EQ(raster.Load(m, &texture.desc), 1);
        EXPECT_EQ(raster.Draw(target.desc, JTPC_RASTER_MODE_NEAREST, facing), 1);
        EXPECT_TRUE(target.GuardsIntact());
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) row += *target.At(x, y) ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
};

MeshData Triangle(double ax, double ay, double bx, double by, double cx, double cy)
{
    MeshData m;
    m.Add(FixTrunc(ax), FixTrunc(ay));
    m.Add(FixTrunc(bx), FixTrunc(by));
    m.Add(FixTrunc(cx), FixTrunc(cy));
    m.Triangle(0, 1, 2);
    return m;
}

TEST(RasterCoverage, TrianglesFollowTheCornerSampledRule)
{
    const struct {
        const char* name;
        MeshData mesh;
        std::vector<std::string> expected;
    } cases[] = {
        // Corners on pixel corners: left and top edges in, the slanted right
        // edge out where it passes exactly through a pixel corner.
        {"on corners", Triangle(0, 0, 4, 0, 0, 4),
         {"####....", "###.....", "##......", "#.......", "........", "........"}},
        // Half a pixel down and right: rows 1..3 (row 4 lies on the edge).
        {"half offset", Triangle(0.5, 0.5, 4.5, 0.5, 0.5, 4.5),
         {"........", ".###....", ".##.....", ".#......", "........", "........"}},
        // A general triangle: top (2, 0), middle (6, 2), bottom (0, 5), the
        // middle corner on the right. Left edge x = 2 - 0.4 r throughout;
        // right edge x = 2 + 2 r on rows 0..1 and 6 - 2 (r - 2) on rows 2..4.
        {"general", Triangle(2, 0, 6, 2, 0, 5),
         {"........", "..##....", "..####..", ".###....", ".#......", "........"}},
    };
    for (const auto& c : cases) {
        CoverageProbe probe;
        EXPECT_EQ(probe.Mask(c.mesh, 8, 6), c.expected) << c.name;
    }
}

TEST(RasterCoverage, AxisAlignedEdgesTopLeftRule)
{
    // A rectangle [x0, x1) x [y0, y1) covers columns ceil(x0) .. ceil(x1) - 1
    // and rows ceil(y0) .. ceil(y1) - 1, whichever diagonal splits it.
    const struct {
        double x0, y0, x1, y1;
        int c0, c1, r0, r1;  // covered columns [c0, c1), rows [r0, r1)
    } cases[] = {
        {1, 1, 3, 3, 1, 3, 1, 3},
        {1.5, 0.25, 3.5, 2, 2, 4, 1, 2},
        {0.999, 1.001, 1.001, 2.999, 1, 2, 2, 3},
        {2, 2, 2.5, 2.5, 2, 3, 2, 3},
        {2.25, 2.25, 2.75, 2.75, 0, 0, 0, 0},  // holds no pixel corner
        {0, 0, 10, 7, 0, 10, 0, 7},
    };
    for (const auto& c : cases) {
        for (bool otherDiagonal : {false, true}) {
            MeshData m;
            m.Add(FixTrunc(c.x0), FixTrunc(c.y0));
            m.Add(FixTrunc(c.x1), FixTrunc(c.y0));
            m.Add(FixTrunc(c.x1), FixTrunc(c.y1));
            m.Add(FixTrunc(c.x0), FixTrunc(c.y1));
            if (otherDiagonal) {
                m.Triangle(0, 1, 3);
                m.Triangle(1, 2, 3);
            } else {
                m.Triangle(0, 1, 2);
                m.Triangle(0, 2, 3);
            }
            CoverageProbe probe;
            const auto mask = probe.Mask(m, 10, 7);
            for (int y = 0; y < 7; ++y) {
                for (int x = 0; x < 10; ++x) {
                    const bool in = x >= c.c0 && x < c.c1 && y >= c.r0 && y < c.r1;
                    EXPECT_EQ(mask[y][x] == '#', in) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1
                                                     << " diagonal " << otherDiagonal << " at " << x << "," << y;
                }
            }
        }
    }
}

// Counts how often each pixel is drawn, one triangle at a time.
std::vector<int> CoverageCounts(const MeshData& m, int width, int height, int facing = 0)
{
    TestImage texture(1, 1, 5, 1);
    TestImage target(width, height, 5);
    Rasteriser raster;
    std::vector<int> counts(static_cast<size_t>(width) * height, 0);
    for (int t = 0; t < m.TriangleCount(); ++t) {
        EXPECT_EQ(raster.Load(m, &texture.desc, false, 0, t), 1);
        EXPECT_EQ(raster.Draw(target.desc, JTPC_RASTER_MODE_NEAREST, facing), 1);
        int x0 = width, x1 = 0, y0 = height, y1 = 0;
        for (int k = 0; k < 3; ++k) {
            const int i = m.indices[3 * t + k];
            x0 = std::min(x0, std::max(0, (m.xyz[3 * i] >> 16) - 1));
            x1 = std::max(x1, std::min(width, (m.xyz[3 * i] >> 16) + 2));
            y0 = std::min(y0, std::max(0, (m.xyz[3 * i + 1] >> 16) - 1));
            y1 = std::max(y1, std::min(height, (m.xyz[3 * i + 1] >> 16) + 2));
        }
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                counts[static_cast<size_t>(y) * width + x] += *target.At(x, y);
                *target.At(x, y) = 0;
            }
        }
    }
    // Nothing may have been drawn outside the triangles' boxes.
    for (size_t i = 0; i < target.Size(); ++i) EXPECT_EQ(target.Pixels()[i], 0) << i;
    EXPECT_TRUE(target.GuardsIntact());
    return counts;
}

// A jittered grid tiling [0, cols*cell] x [0, rows*cell]: inner vertices move
// freely by up to a quarter cell (so every quad stays convex), border
// vertices only along their border; each quad takes a random diagonal.
MeshData JitteredGrid(int cols, int rows, int cell, unsigned seed, bool mixWinding = false)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> jitter(-(cell << 16) / 4 + 1, (cell << 16) / 4 - 1);
    MeshData m;
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= cols; ++i) {
            int32_t x = (i * cell) << 16;
            int32_t y = (j * cell) << 16;
            const int32_t jx = jitter(rng);
            const int32_t jy = jitter(rng);
            if (i > 0 && i < cols) x += jx;
            if (j > 0 && j < rows) y += jy;
            m.Add(x, y);
        }
    }
    std::bernoulli_distribution coin(0.5);
    auto id = [cols](int i, int j) { return static_cast<uint16_t>(j * (cols + 1) + i); };
    auto add = [&](uint16_t a, uint16_t b, uint16_t c) {
        if (mixWinding && coin(rng)) {
            m.Triangle(a, c, b);
        } else {
            m.Triangle(a, b, c);
        }
    };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cols; ++i) {
            if (coin(rng)) {
                add(id(i, j), id(i + 1, j), id(i + 1, j + 1));
                add(id(i, j), id(i + 1, j + 1), id(i, j + 1));
            } else {
                add(id(i, j), id(i + 1, j), id(i, j + 1));
                add(id(i + 1, j), id(i + 1, j + 1), id(i, j + 1));
            }
        }
    }
    return m;
}

// A fan round an off-centre point whose rim runs along the rectangle's
// border through points at random fractional positions.
MeshData RectangleFan(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> along(1, 0xFFFF);
    MeshData m;
    const uint16_t centre = m.Add((width << 16) / 3 + along(rng), (height << 16) / 2 + along(rng));
    std::vector<uint16_t> rim;
    const int32_t w = width << 16;
    const int32_t h = height << 16;
    const int perSide = 6;
    for (int k = 0; k < perSide; ++k) rim.push_back(m.Add(k == 0 ? 0 : (w / perSide) * k + along(rng), 0));
    for (int k = 0; k < perSide; ++k) rim.push_back(m.Add(w, k == 0 ? 0 : (h / perSide) * k + along(rng)));
    for (int k = 0; k < perSide; ++k) rim.push_back(m.Add(k == 0 ? w : w - (w / perSide) * k - along(rng), h));
    for (int k = 0; k < perSide; ++k) rim.push_back(m.Add(0, k == 0 ? h : h - (h / perSide) * k - along(rng)));
    for (size_t k = 0; k < rim.size(); ++k) m.Triangle(centre, rim[k], rim[(k + 1) % rim.size()]);
    return m;
}

TEST(RasterCoverage, SharedEdgesAreWatertight)
{
    const struct {
        const char* name;
        MeshData mesh;
        int width, height;  // the tiled rectangle, drawn into a target 5 pixels larger
    } cases[] = {
        {"grid seed 1", JitteredGrid(12, 9, 16, 1), 192, 144},
        {"grid seed 2", JitteredGrid(20, 14, 7, 2), 140, 98},
        {"grid seed 3", JitteredGrid(9, 13, 11, 3, true), 99, 143},
        {"fan seed 4", RectangleFan(97, 61, 4), 97, 61},
        {"fan seed 5", RectangleFan(40, 150, 5), 40, 150},
    };
    for (const auto& c : cases) {
        const int w = c.width + 5;
        const int h = c.height + 5;
        const std::vector<int> counts = CoverageCounts(c.mesh, w, h);
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int expected = x < c.width && y < c.height ? 1 : 0;
                wrong += counts[static_cast<size_t>(y) * w + x] != expected;
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST(RasterCoverage, FacingSplitsTheMeshByWinding)
{
    const MeshData m = JitteredGrid(10, 8, 12, 9, true);
    const std::vector<int> both = CoverageCounts(m, 125, 101, 0);
    const std::vector<int> front = CoverageCounts(m, 125, 101, 1);
    const std::vector<int> back = CoverageCounts(m, 125, 101, -1);
    int frontPixels = 0;
    int backPixels = 0;
    for (size_t i = 0; i < both.size(); ++i) {
        EXPECT_EQ(front[i] + back[i], both[i]) << i;
        frontPixels += front[i];
        backPixels += back[i];
    }
    EXPECT_GT(frontPixels, 0);
    EXPECT_GT(backPixels, 0);

    // Counter-clockwise on the screen (y down): (0,0) -> (0,4) -> (4,0).
    CoverageProbe probe;
    const MeshData ccw = Triangle(0, 0, 0, 4, 4, 0);
    const std::vector<std::string> none(4, "....");
    EXPECT_NE(probe.Mask(ccw, 4, 4, 1), none);
    EXPECT_EQ(probe.Mask(ccw, 4, 4, -1), none);
    EXPECT_NE(probe.Mask(ccw, 4, 4, 0), none);
    // Only the low 16 bits of the facing value count.
    EXPECT_EQ(probe.Mask(ccw, 4, 4, 0x10000), probe.Mask(ccw, 4, 4, 0));
    EXPECT_EQ(probe.Mask(ccw, 4, 4, 0x1FFFF), none);
}

// --- Clipping and translation ---------------------------------------------------

// An 8-bit texture whose texels all differ, so a wrong texture position shows.
void FillPattern(TestImage& image, unsigned seed)
{
    std::mt19937 rng(seed);
    for (size_t i = 0; i < image.Size(); ++i) image.Pixels()[i] = static_cast<unsigned char>(rng() | 1);
}

MeshData RandomTriangles(int count, double x0, double x1, double y0, double y1, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> x(FixTrunc(x0), FixTrunc(x1));
    std::uniform_int_distribution<int32_t> y(FixTrunc(y0), FixTrunc(y1));
    std::uniform_int_distribution<int32_t> uv(-0x4000, 0x14000);
    std::uniform_int_distribution<int> shape(0, 2);
    MeshData m;
    for (int t = 0; t < count; ++t) {
        // A third each: general, flat edge on top, flat edge at the bottom.
        const int kind = shape(rng);
        const int32_t ya = y(rng);
        const int32_t yb = y(rng);
        const int32_t yc = kind == 0 ? y(rng) : (kind == 1 ? std::min(ya, yb) : std::max(ya, yb));
        const uint16_t a = m.Add(x(rng), kind == 0 ? ya : yc, uv(rng), uv(rng));
        const uint16_t b = m.Add(x(rng), kind == 0 ? yb : (kind == 1 ? std::max(ya, yb) : std::min(ya, yb)), uv(rng),
                                 uv(rng));
        const uint16_t c = m.Add(x(rng), yc, uv(rng), uv(rng));
        m.Triangle(a, b, c);
    }
    return m;
}

MeshData Shifted(MeshData m, int dx, int dy)
{
    for (size_t i = 0; i < m.xyz.size(); i += 3) {
        m.xyz[i] += dx << 16;
        m.xyz[i + 1] += dy << 16;
    }
    return m;
}

TEST(RasterClip, MeshOffTheTargetKeepsThePixelsInside)
{
    // A target of 120 x 90 sees the window (50, 50)-(170, 140) of a larger
    // one; triangles cross all four of its edges. Inside the window both draw
    // the same pixels from the same texels, in every mode.
    const int w = 120, h = 90, shift = 50;
    const struct {
        int textureType, targetType, mode;
    } cases[] = {
        {5, 5, JTPC_RASTER_MODE_NEAREST},   // generic nearest
        {5, 5, JTPC_RASTER_MODE_FILTERED},  // generic filtered
        {5, 5, JTPC_RASTER_MODE_BILINEAR},
        {1, 1, JTPC_RASTER_MODE_FILTERED},  // BGR <- BGR
        {0, 0, JTPC_RASTER_MODE_NEAREST},   // BGRA <- BGRA
    };
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const MeshData m = RandomTriangles(40, -60, w + 60, -60, h + 60, seed);
            TestImage texture(37, 29, c.textureType);
            FillPattern(texture, seed);
            TestImage small(w, h, c.targetType);
            TestImage large(w + 2 * shift, h + 2 * shift, c.targetType);
            Rasteriser a;
            ASSERT_EQ(a.Load(m, &texture.desc), 1);
            ASSERT_EQ(a.Draw(small.desc, c.mode), 1);
            Rasteriser b;
            ASSERT_EQ(b.Load(Shifted(m, shift, shift), &texture.desc), 1);
            ASSERT_EQ(b.Draw(large.desc, c.mode), 1);
            int differing = 0;
            int drawn = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    differing += small.Word(x, y) != large.Word(x + shift, y + shift);
                    drawn += small.Word(x, y) != 0;
                }
            }
            EXPECT_EQ(differing, 0) << "mode " << c.mode << " type " << c.targetType << " seed " << seed;
            EXPECT_GT(drawn, w * h / 4);
            EXPECT_TRUE(small.GuardsIntact());
            EXPECT_TRUE(large.GuardsIntact());
        }
    }
}

TEST(RasterClip, RectangleLimitsTheWrittenPixels)
{
    TestImage texture(37, 29, 5);
    FillPattern(texture, 12);
    const MeshData m = RandomTriangles(30, -20, 220, -20, 220, 11);
    const struct {
        int x0, x1, y0, y1;
        int cols, rows;  // the window written
    } cases[] = {
        {0, 100, 0, 50, 100, 50},
        {0, 500, -7, 900, 200, 200},  // clamped to the target
        {0, 0, 0, 200, 0, 0},
        {0, 200, 0, 1, 200, 1},
    };
    for (const auto& c : cases) {
        TestImage target(200, 200, 5, 0);
        Rasteriser r;
        ASSERT_EQ(r.Load(m, &texture.desc), 1);
        ASSERT_EQ(JTPCRasterDraw(r.Mesh(), c.x0, c.x1, c.y0, c.y1, JTPC_RASTER_MODE_NEAREST, 0, &target.desc, nullptr),
                  1);
        TestImage full(200, 200, 5, 0);
        ASSERT_EQ(r.Draw(full.desc, JTPC_RASTER_MODE_NEAREST), 1);
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 200; ++x) {
                const bool inside = x < c.cols && y < c.rows;
                ASSERT_EQ(*target.At(x, y), inside ? *full.At(x, y) : 0) << x << "," << y;
            }
        }
        EXPECT_TRUE(target.GuardsIntact());
    }
}

TEST(RasterClip, DrawRefusesWhatItCannotDraw)
{
    TestImage texture(2, 2, 0);
    TestImage target(4, 4, 0);
    TestImage other(5, 4, 0);
    const MeshData m = Triangle(0, 0, 4, 0, 0, 4);
    Rasteriser r;
    ASSERT_EQ(r.Load(m, &texture.desc), 1);
    auto draw = [&](const QD2Image* t, int mode, const QD2Image* second = nullptr) {
        return JTPCRasterDraw(r.Mesh(), 0, 4, 0, 4, mode, 0, t, second);
    };
    EXPECT_EQ(draw(&target.desc, JTPC_RASTER_MODE_FILTERED), 1);
    EXPECT_EQ(draw(nullptr, JTPC_RASTER_MODE_FILTERED), JTPC_RASTER_E_ARG);
    EXPECT_EQ(draw(&target.desc, 4), JTPC_RASTER_E_ARG);
    EXPECT_EQ(draw(&target.desc, -1), JTPC_RASTER_E_ARG);
    EXPECT_EQ(draw(&target.desc, JTPC_RASTER_MODE_FILTERED, &other.desc), JTPC_RASTER_E_ARG);
    EXPECT_EQ(draw(&target.desc, JTPC_RASTER_MODE_FILTERED, &target.desc), 1);
    EXPECT_EQ(JTPCRasterDraw(nullptr, 0, 4, 0, 4, 2, 0, &target.desc, nullptr), JTPC_RASTER_E_ARG);

    const struct {
        const char* name;
        void (*spoil)(QD2Image&);
    } spoiled[] = {
        {"type 7", [](QD2Image& d) { d.type = 7; }},
        {"type 6", [](QD2Image& d) { d.type = 6; }},
        {"no pixels", [](QD2Image& d) { d.pixels = nullptr; }},
        {"zero width", [](QD2Image& d) { d.width = 0; }},
        {"bytes per pixel", [](QD2Image& d) { d.bytesPerPixel = 3; }},
        {"short rows", [](QD2Image& d) { d.stride = d.width * d.bytesPerPixel - 1; }},
    };
    for (const auto& s : spoiled) {
        QD2Image bad = target.desc;
        s.spoil(bad);
        EXPECT_EQ(draw(&bad, JTPC_RASTER_MODE_FILTERED), JTPC_RASTER_E_ARG) << "target " << s.name;
        EXPECT_EQ(draw(&bad, JTPC_RASTER_MODE_WIRE), JTPC_RASTER_E_ARG) << "wire target " << s.name;
        QD2Image badTexture = texture.desc;
        s.spoil(badTexture);
        JTPCRasterMesh* mesh = r.Mesh();
        mesh->texture.Set(&badTexture);
        for (int mode : {1, 2, 3}) EXPECT_EQ(draw(&target.desc, mode), JTPC_RASTER_E_ARG) << "texture " << s.name;
        EXPECT_EQ(draw(&target.desc, JTPC_RASTER_MODE_WIRE), 1) << "wire needs no texture";
        mesh->texture.Set(&texture.desc);
    }

    // A mesh without a texture can still be drawn as a wire frame.
    Rasteriser bare;
    ASSERT_EQ(bare.Load(m, nullptr), 1);
    EXPECT_EQ(bare.Draw(target.desc, JTPC_RASTER_MODE_FILTERED), JTPC_RASTER_E_ARG);
    EXPECT_EQ(bare.Draw(target.desc, JTPC_RASTER_MODE_WIRE), 1);
}

TEST(RasterClip, FailuresOfEveryModeReachTheCaller)
{
    // Fill the context so that resetting the vertices fails: the vertex array
    // is left empty while the old triangles stay.
    TestImage texture(2, 2, 0);
    TestImage target(8, 8, 0);
    Rasteriser r;
    ASSERT_EQ(r.Load(Triangle(0, 0, 4, 0, 0, 4), &texture.desc), 1);
    while (JTPCRasterAlloc(r.Context(), 1) != nullptr) {
    }
    std::vector<ZTFixed> many(3 * 200, 0);
    const uint16_t tri[3] = {0, 1, 2};
    EXPECT_EQ(JTPCRasterSetVertices(r.Context(), r.Mesh(), 200, many.data(), 1, tri), JTPC_RASTER_E_NOROOM);
    EXPECT_EQ(r.Mesh()->vertices.data.Get(), nullptr);
    for (int mode : {0, 1, 2, 3}) EXPECT_EQ(r.Draw(target.desc, mode), JTPC_RASTER_E_ARG) << mode;

    // Vertices that no longer cover the triangles' indices end the draw
    // with the fetch failure, in the wire frame as in the fills.
    Rasteriser s;
    ASSERT_EQ(s.Load(Triangle(0, 0, 4, 0, 0, 4), &texture.desc), 1);
    ASSERT_EQ(JTPCRasterBufferSet(s.Context(), &s.Mesh()->vertices, 2, 12, many.data()), 1);
    for (int mode : {0, 1, 2, 3}) EXPECT_EQ(s.Draw(target.desc, mode), JTPC_RASTER_E_FETCH) << mode;
}

// --- Very large targets -----------------------------------------------------------

TEST(RasterWide, TargetsBeyondSixteenBitsAreDrawn)
{
    // Targets 65,536 pixels or more across (or down): every coordinate the
    // 16.16 positions can name is still drawn.
    const struct {
        int width, height;
        double x0, x1, y0, y1;  // a rectangle drawn as a quad
    } cases[] = {
        {70000, 2, 32000, 32767.5, 0, 2},
        {65536, 1, 100, 200, 0, 1},
        {1, 70000, 0, 1, 32700, 32767.5},
        {1, 65536, 0, 1, 100, 300},
    };
    TestImage texture(1, 1, 5, 7);
    for (const auto& c : cases) {
        TestImage target(c.width, c.height, 5);
        Rasteriser r;
        MeshData quad = UnitQuad(c.x0, c.y0, c.x1, c.y1);
        std::fill(quad.uv.begin(), quad.uv.end(), 0);  // every point on the one texel
        ASSERT_EQ(r.Load(quad, &texture.desc), 1);
        ASSERT_EQ(r.Draw(target.desc, JTPC_RASTER_MODE_NEAREST), 1);
        const int c0 = static_cast<int>(std::ceil(c.x0)), c1 = static_cast<int>(std::ceil(c.x1));
        const int r0 = static_cast<int>(std::ceil(c.y0)), r1 = static_cast<int>(std::ceil(c.y1));
        size_t wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const bool in = x >= c0 && x < c1 && y >= r0 && y < r1;
                wrong += *target.At(x, y) != (in ? 7 : 0);
            }
        }
        EXPECT_EQ(wrong, 0u) << c.width << " x " << c.height;
    }

    // A wire line across the whole 16.16 range: 65,536 steps.
    TestImage target(70000, 2, 5);
    MeshData line;
    line.Add(INT32_MIN, 0);
    line.Add(FixTrunc(32767), 0);
    line.Add(FixTrunc(32767), FixTrunc(0.5));
    line.Triangle(0, 1, 2);
    Rasteriser r;
    ASSERT_EQ(r.Load(line, nullptr), 1);
    ASSERT_EQ(r.Draw(target.desc, JTPC_RASTER_MODE_WIRE), 1);
    size_t wrong = 0;
    for (int x = 0; x < 70000; ++x) {
        wrong += *target.At(x, 0) != (x <= 32767 ? 0xAA : 0);
        wrong += *target.At(x, 1) != 0;
    }
    EXPECT_EQ(wrong, 0u);
}

// --- Wire frame ------------------------------------------------------------------

TEST(RasterWire, LinesJoinTheCornersInTheTargetsFormat)
{
    // Corners (1,1), (6,1), (1,4): the horizontal and vertical sides and the
    // diagonal from (6,1) down to (1,4) stepped by the error term.
    const std::vector<std::string> expected = {
        "........", ".######.", ".#..##..", ".###....", ".#......", "........",
    };
    const MeshData m = Triangle(1.5, 1.25, 6.75, 1.5, 1.0, 4.9);
    const struct {
        int type;
        std::vector<unsigned char> colour;
    } cases[] = {
        {0, {0xAA, 0x00, 0xFF, 0xFF}},
        {1, {0xAA, 0x00, 0xFF}},
        {2, {0x15, 0xF8}},  // 0xF815
        {3, {0x15, 0x7C}},  // 5-5-5: 0x7C15
        {4, {0x0A, 0x0F}},  // 4-4-4: 0x0F0A
        {5, {0xAA}},
    };
    for (const auto& c : cases) {
        const unsigned char background = 0x33;
        TestImage target(8, 6, c.type, background);
        Rasteriser r;
        ASSERT_EQ(r.Load(m, nullptr), 1);
        ASSERT_EQ(r.Draw(target.desc, JTPC_RASTER_MODE_WIRE), 1);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                const unsigned char* p = target.At(x, y);
                for (size_t k = 0; k < c.colour.size(); ++k) {
                    const unsigned char want = expected[y][x] == '#' ? c.colour[k] : background;
                    ASSERT_EQ(p[k], want) << "type " << c.type << " at " << x << "," << y << " byte " << k;
                }
            }
        }
        EXPECT_TRUE(target.GuardsIntact());
    }
}

TEST(RasterWire, CornersOutsideTheTargetWriteNothingOutside)
{
    TestImage target(10, 10, 1);
    const MeshData m = Triangle(-30, -5, 25, 3, 4, 40);
    Rasteriser r;
    ASSERT_EQ(r.Load(m, nullptr), 1);
    ASSERT_EQ(r.Draw(target.desc, JTPC_RASTER_MODE_WIRE), 1);
    EXPECT_TRUE(target.GuardsIntact());
    int lit = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) lit += target.At(x, y)[0] == 0xAA;
    }
    EXPECT_GT(lit, 5);
    // Entirely left of the target: rejected before any line is drawn.
    TestImage clean(10, 10, 1);
    ASSERT_EQ(r.Load(Triangle(-30, 1, -1, 2, -8, 9), nullptr), 1);
    ASSERT_EQ(r.Draw(clean.desc, JTPC_RASTER_MODE_WIRE), 1);
    for (size_t i = 0; i < clean.Size(); ++i) EXPECT_EQ(clean.Pixels()[i], 0);
}

// --- One-call entries ---------------------------------------------------------------

// Draws the source 1:1 onto a target of its size through a one-call entry.
int DrawCopy(const TestImage& source, TestImage& target, int mode, bool ex, int opacity)
{
    const MeshData q = UnitQuad(0, 0, source.desc.width, source.desc.height);
    auto context = std::make_unique<JTPCRasterContext>();
    if (ex) {
        return JTPCRasterDrawMeshEx(context.get(), &source.desc, &target.desc, q.VertexCount(), q.xyz.data(),
                                    q.uv.data(), q.TriangleCount(), q.indices.data(), mode, 0, opacity);
    }
    return JTPCRasterDrawMesh(context.get(), &source.desc, &target.desc, q.VertexCount(), q.xyz.data(), q.uv.data(),
                              q.TriangleCount(), q.indices.data(), mode, 0);
}

TEST(RasterOneCall, DrawMeshDrawsThePictureAtFullStrength)
{
    // Drawing an opaque picture over an opaque background, as a rotation by
    // nothing does, gives the picture in every mode and main pixel type.
    for (int type : {0, 1, 2}) {
        for (int mode : {1, 2, 3}) {
            TestImage source(13, 7, type);
            FillPattern(source, 21);
            if (type == 0) {
                for (int i = 0; i < 13 * 7; ++i) source.Pixels()[4 * i + 3] = 0xFF;
            }
            TestImage target(13, 7, type, 0xFF);
            ASSERT_EQ(DrawCopy(source, target, mode, false, 0), 1);
            EXPECT_EQ(std::memcmp(source.Pixels(), target.Pixels(), source.Size()), 0)
                << "type " << type << " mode " << mode;
            EXPECT_TRUE(target.GuardsIntact());
        }
    }
}

TEST(RasterOneCall, DrawMeshExUsesTheOpacityFillers)
{
    TestImage source(6, 4, 0, 0xFF);
    for (int i = 0; i < 24; ++i) source.Pixels()[4 * i] = 0x40;  // blue 0x40, the rest 0xFF
    // Opacity 0 over an opaque target leaves it; over a transparent one it
    // writes alpha 0 and the colour weighted by the texel's alpha.
    TestImage opaque(6, 4, 0, 0x80);
    ASSERT_EQ(DrawCopy(source, opaque, JTPC_RASTER_MODE_FILTERED, true, 0), 1);
    for (size_t i = 0; i < opaque.Size(); ++i) ASSERT_EQ(opaque.Pixels()[i], 0x80) << i;
    TestImage clear(6, 4, 0, 0);
    ASSERT_EQ(DrawCopy(source, clear, JTPC_RASTER_MODE_FILTERED, true, 0), 1);
    EXPECT_EQ(clear.Word(2, 2), 0x00FFFF40u);
    // Opacity 255 over a transparent target gives the opaque picture.
    TestImage full(6, 4, 0, 0);
    ASSERT_EQ(DrawCopy(source, full, JTPC_RASTER_MODE_FILTERED, true, 255), 1);
    EXPECT_EQ(std::memcmp(source.Pixels(), full.Pixels(), source.Size()), 0);

    // Missing arrays or images give 0.
    auto context = std::make_unique<JTPCRasterContext>();
    const MeshData q = UnitQuad(0, 0, 6, 4);
    EXPECT_EQ(JTPCRasterDrawMeshEx(context.get(), nullptr, &full.desc, 4, q.xyz.data(), q.uv.data(), 2,
                                   q.indices.data(), 2, 0, 255),
              0);
    EXPECT_EQ(JTPCRasterDrawMeshEx(context.get(), &source.desc, &full.desc, 4, q.xyz.data(), nullptr, 2,
                                   q.indices.data(), 2, 0, 255),
              0);
    EXPECT_EQ(JTPCRasterDrawMeshEx(nullptr, &source.desc, &full.desc, 4, q.xyz.data(), q.uv.data(), 2,
                                   q.indices.data(), 2, 0, 255),
              0);
    EXPECT_EQ(JTPCRasterDrawMesh(context.get(), &source.desc, &full.desc, 4, q.xyz.data(), q.uv.data(), 2,
                                 q.indices.data(), 4, 0),
              0);
}

}  // namespace

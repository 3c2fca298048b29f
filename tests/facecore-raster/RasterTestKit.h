// Images and meshes for the rasteriser tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/JTPCRaster.h"
#include "raster/QD2Image.h"
#include "ZTTestFix.h"

namespace rastertest {

#if defined(__SANITIZE_ADDRESS__)
// Exactly sized buffers: AddressSanitizer reports any access past the pixels.
inline constexpr size_t kGuard = 0;
#else
// Guard bytes on both sides show stray writes in an ordinary build.
inline constexpr size_t kGuard = 64;
#endif
inline constexpr unsigned char kGuardByte = 0xA5;

inline int BytesOf(int type) { return JTPCRasterBytesPerPixel(type); }

// A packed image of one pixel type with its descriptor.
class TestImage {
public:
    TestImage(int width, int height, int type, unsigned char fill = 0)
        : m_storage(static_cast<size_t>(width) * height * BytesOf(type) + 2 * kGuard, kGuardByte)
    {
        std::memset(m_storage.data() + kGuard, fill, m_storage.size() - 2 * kGuard);
        EXPECT_EQ(QD2ImageInit(&desc, width, height, type, m_storage.data() + kGuard), 1);
    }
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    unsigned char* Pixels() { return m_storage.data() + kGuard; }
    const unsigned char* Pixels() const { return m_storage.data() + kGuard; }
    unsigned char* At(int x, int y) { return Pixels() + static_cast<size_t>(y) * desc.stride + x * desc.bytesPerPixel; }
    const unsigned char* At(int x, int y) const
    {
        return Pixels() + static_cast<size_t>(y) * desc.stride + x * desc.bytesPerPixel;
    }
    size_t Size() const { return m_storage.size() - 2 * kGuard; }

    // The pixel's bytes as a little-endian word.
    uint32_t Word(int x, int y) const
    {
        uint32_t w = 0;
        std::memcpy(&w, At(x, y), static_cast<size_t>(desc.bytesPerPixel));
        return w;
    }
    void SetWord(int x, int y, uint32_t w) { std::memcpy(At(x, y), &w, static_cast<size_t>(desc.bytesPerPixel)); }

    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i) {
            if (m_storage[i] != kGuardByte || m_storage[m_storage.size() - 1 - i] != kGuardByte) return false;
        }
        return true;
    }

    QD2Image desc{};

private:
    std::vector<unsigned char> m_storage;
};

// An indexed mesh in the arrays the rasteriser copies in.
struct MeshData {
    std::vector<ZTFixed> xyz;
    std::vector<ZTFixed> uv;
    std::vector<uint16_t> indices;

    uint16_t Add(ZTFixed x, ZTFixed y, ZTFixed u = 0, ZTFixed v = 0)
    {
        xyz.insert(xyz.end(), {x, y, 0});
        uv.insert(uv.end(), {u, v});
        return static_cast<uint16_t>(xyz.size() / 3 - 1);
    }
    void Triangle(uint16_t a, uint16_t b, uint16_t c) { indices.insert(indices.end(), {a, b, c}); }
    uint16_t VertexCount() const { return static_cast<uint16_t>(xyz.size() / 3); }
    uint16_t TriangleCount() const { return static_cast<uint16_t>(indices.size() / 3); }
};

// A rasteriser context of its own with one mesh in it.
class Rasteriser {
public:
    Rasteriser() : m_context(std::make_unique<JTPCRasterContext>())
    {
        EXPECT_EQ(JTPCRasterInitContext(m_context.get()), 1);
        EXPECT_EQ(JTPCRasterCreateMesh(m_context.get(), &m_mesh), 1);
    }
    JTPCRasterContext* Context() { return m_context.get(); }
    JTPCRasterMesh* Mesh() { return m_mesh; }

    // Loads the mesh (or one triangle of it) and the texture state.
    int Load(const MeshData& m, const QD2Image* texture, bool useOpacity = false, int opacity = 0,
             int onlyTriangle = -1)
    {
        const uint16_t* indices = onlyTriangle < 0 ? m.indices.data() : m.indices.data() + 3 * onlyTriangle;
        const uint16_t count = onlyTriangle < 0 ? m.TriangleCount() : 1;
        int r = JTPCRasterSetVertices(Context(), m_mesh, m.VertexCount(), m.xyz.data(), count, indices);
        if (r != 1) return r;
        r = JTPCRasterSetTexCoords(Context(), m_mesh, m.VertexCount(), m.uv.data());
        if (r != 1) return r;
        if (texture != nullptr && (r = JTPCRasterSetTexture(Context(), m_mesh, texture)) != 1) return r;
        JTPCRasterSetOpacity(Context(), m_mesh, opacity);
        JTPCRasterEnableOpacity(Context(), m_mesh, useOpacity ? 1 : 0);
        return 1;
    }

    int Draw(const QD2Image& target, int mode, int facing = 0)
    {
        return JTPCRasterDraw(m_mesh, 0, target.width, 0, target.height, mode, facing, &target, nullptr);
    }

private:
    std::unique_ptr<JTPCRasterContext> m_context;
    JTPCRasterMesh* m_mesh = nullptr;
};

// The quad (0, 0) - (w, h) in pixels with the texture's full extent on it,
// as two triangles (0, 1, 2) and (2, 3, 0).
inline MeshData UnitQuad(double x0, double y0, double x1, double y1)
{
    MeshData m;
    m.Add(FixTrunc(x0), FixTrunc(y0), 0, 0);
    m.Add(FixTrunc(x0), FixTrunc(y1), 0, 0x10000);
    m.Add(FixTrunc(x1), FixTrunc(y1), 0x10000, 0x10000);
    m.Add(FixTrunc(x1), FixTrunc(y0), 0x10000, 0);
    m.Triangle(0, 1, 2);
    m.Triangle(2, 3, 0);
    return m;
}

}  // namespace rastertest

// A fitted character on a real context, its layers textured in flat colours
// (one colour per layer), with a reference that says which layer shows at a
// pixel: the same triangles projected by hand, back faces culled, the depth
// rules of each layer applied at the pixel centre. Pixels near any drawn edge
// or with two depths too close to call are left out, so what remains is
// exact on any rasteriser.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <span>
#include <memory>
#include <vector>

#include "InitialisedArea.h"
#include "OSMesaFixture.h"
#include "ZTImage.h"
#include "fit/JTPCFit.h"
#include "gl/JTPCGLTextures.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "morph/JTPCHeadRotation.h"

namespace zttest {

// Layer colours, 0xRRGGBB.
inline constexpr uint32_t kFaceColour = 0xC03020;      // foreground: face and surround
inline constexpr uint32_t kEyeColour = 0x20C040;       // model image 0
inline constexpr uint32_t kTeethColour = 0x2040E0;     // model image 1
inline constexpr uint32_t kMouthColour = 0x802080;     // model image 2
inline constexpr uint32_t kOuterColour = 0x20C0C0;     // model image 3
inline constexpr uint32_t kLashColour = 0xE0E020;      // model image 4, front coordinates
inline constexpr uint32_t kLashBackColour = 0xE08020;  // model image 4, back coordinates
inline constexpr uint32_t kIrisColour = 0x604020;      // model image 5
inline constexpr uint32_t kThirdColour = 0x101010;     // model image 6
inline constexpr uint32_t kBackgroundRgb = 0x808080;   // the base layer's colour (grey)

// One drawn triangle list of the reference.
struct RefLayer {
    std::vector<_JTPCPoint3> points;
    std::vector<uint16_t> triangles;
    uint32_t colour;
    bool depthTest;
    bool lessEqual;
};

// The reference frame for a square picture, view and target of size n: mesh
// [-256, 256] maps onto the n pixels, rows counted from the bottom. A pixel
// is called only when its centre and four points half a pixel off it agree
// on the colour, none of them on an edge, and no depth test there is a near
// tie.
class RefFrame {
public:
    RefFrame(const std::vector<RefLayer>& layers, int n) : m_n(n)
    {
        for (const RefLayer& layer : layers) {
            Layer out{layer.colour, layer.depthTest, layer.lessEqual, {}, {}};
            for (size_t t = 0; t + 2 < layer.triangles.size(); t += 3) {
                Tri tri{};
                for (int k = 0; k < 3; ++k) {
                    const _JTPCPoint3& p = layer.points[layer.triangles[t + k]];
                    tri.x[k] = (p.x / 65536.0 / 256.0 + 1.0) * n / 2.0;
                    tri.y[k] = (p.y / 65536.0 / 256.0 + 1.0) * n / 2.0;
                    tri.key[k] = -p.z / 65536.0;  // smaller is nearer
                }
                tri.area = (tri.x[1] - tri.x[0]) * (tri.y[2] - tri.y[0])
                           - (tri.x[2] - tri.x[0]) * (tri.y[1] - tri.y[0]);
                if (!(tri.area > 1e-9)) continue;  // back-facing (culled) or degenerate
                tri.x0 = std::min({tri.x[0], tri.x[1], tri.x[2]});
                tri.x1 = std::max({tri.x[0], tri.x[1], tri.x[2]});
                tri.y0 = std::min({tri.y[0], tri.y[1], tri.y[2]});
                tri.y1 = std::max({tri.y[0], tri.y[1], tri.y[2]});
                out.tris.push_back(tri);
            }
            // Each triangle listed in the tiles its box touches, in order.
            out.tiles.assign(size_t(Tiles()) * Tiles(), {});
            for (size_t i = 0; i < out.tris.size(); ++i) {
                const Tri& t = out.tris[i];
                const int tx0 = Tile(t.x0), tx1 = Tile(t.x1), ty0 = Tile(t.y0), ty1 = Tile(t.y1);
                for (int ty = ty0; ty <= ty1; ++ty)
                    for (int tx = tx0; tx <= tx1; ++tx) out.tiles[size_t(ty) * Tiles() + tx].push_back(uint32_t(i));
            }
            m_Layers.push_back(std::move(out));
        }
    }

    // The colour at pixel (x, y) from the top, or false when it cannot be
    // called.
    bool At(int x, int yTop, uint32_t* colour) const
    {
        const double px = x + 0.5;
        const double py = (m_n - 1 - yTop) + 0.5;
        const double offsets[5][2] = {{0, 0}, {-0.5, -0.5}, {0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}};
        uint32_t first = 0;
        for (int s = 0; s < 5; ++s) {
            uint32_t c = 0;
            if (!Sample(px + offsets[s][0], py + offsets[s][1], &c)) return false;
            if (s == 0) first = c;
            if (c != first) return false;
        }
        *colour = first;
        return true;
    }

private:
    struct Tri {
        double x[3], y[3], key[3], area, x0, x1, y0, y1;
    };
    struct Layer {
        uint32_t colour;
        bool depthTest, lessEqual;
        std::vector<Tri> tris;
        std::vector<std::vector<uint32_t>> tiles;
    };
    static constexpr int kTile = 8;
    int Tiles() const { return m_n / kTile + 1; }
    int Tile(double v) const { return std::clamp(int(std::floor(v)) / kTile, 0, Tiles() - 1); }

    bool Sample(double px, double py, uint32_t* colour) const
    {
        uint32_t c = kBackgroundRgb;
        double depth = std::numeric_limits<double>::infinity();
        const size_t tile = size_t(Tile(py)) * Tiles() + Tile(px);
        for (const Layer& layer : m_Layers) {
            for (uint32_t index : layer.tiles[tile]) {
                const Tri& t = layer.tris[index];
                if (px < t.x0 || px > t.x1 || py < t.y0 || py > t.y1) continue;
                const double w0 = ((t.x[1] - px) * (t.y[2] - py) - (t.x[2] - px) * (t.y[1] - py)) / t.area;
                const double w1 = ((t.x[2] - px) * (t.y[0] - py) - (t.x[0] - px) * (t.y[2] - py)) / t.area;
                const double w2 = 1.0 - w0 - w1;
                const double m = std::min({w0, w1, w2});
                if (m < -1e-7) continue;
                if (m < 1e-7) return false;  // on an edge
                const double z = w0 * t.key[0] + w1 * t.key[1] + w2 * t.key[2];
                if (layer.depthTest) {
                    if (std::isfinite(depth) && std::fabs(z - depth) < kDepthTie && !(layer.lessEqual && z == depth))
                        return false;
                    if (layer.lessEqual ? z <= depth : z < depth) {
                        c = layer.colour;
                        depth = z;
                    }
                } else {
                    c = layer.colour;
                }
            }
        }
        *colour = c;
        return true;
    }

    static constexpr double kDepthTie = 0.02;
    int m_n;
    std::vector<Layer> m_Layers;
};

// A 4 x 4 picture of one colour (BGRA, opaque).
struct FlatPicture {
    _ZTImage img{};
    explicit FlatPicture(uint32_t rgb, int w = 4, int h = 4)
    {
        ZTImageReset(&img, ZT_MEMORY_HEAP, false, 96, 96);
        ZTImageCreate(&img, w, h, ZT_PIXEL_BGRA32);
        auto* p = static_cast<uint8_t*>(img.data);
        for (int i = 0; i < w * h; ++i) {
            p[4 * i] = uint8_t(rgb);
            p[4 * i + 1] = uint8_t(rgb >> 8);
            p[4 * i + 2] = uint8_t(rgb >> 16);
            p[4 * i + 3] = 255;
        }
    }
    ~FlatPicture() { ZTImageDestroy(&img); }
    FlatPicture(const FlatPicture&) = delete;
    FlatPicture& operator=(const FlatPicture&) = delete;
};

// The fitted character: a 256 x 256 face picture with the eyes at (96, 104)
// and (160, 104) and the mouth corners at (148, 176) and (108, 176), fitted from a
// fresh type-0 record, its companion coordinates filled as the morph leaves
// them at rest.
class CharacterGLTest : public GLTest {
protected:
    static constexpr int kSize = 256;
    CharacterGLTest() : GLTest(kSize, kSize) {}

    void SetUp() override
    {
        GLTest::SetUp();
        ASSERT_EQ(m_Area.Result(), 0);
        _JTPCWorkingArea* a = m_Area.Get();
        a->globalArea = &m_Global;
        a->glDrawing = 1;
        ZTImageReset(&m_Picture, ZT_MEMORY_HEAP, false, 96, 96);
        ASSERT_EQ(ZTImageCreate(&m_Picture, kSize, kSize, ZT_PIXEL_BGRA32).Code(), 0);
        ZTImageReset(&m_Target, ZT_MEMORY_HEAP, false, 96, 96);
        ASSERT_EQ(ZTImageCreate(&m_Target, kSize, kSize, ZT_PIXEL_BGR24).Code(), 0);
        auto record = std::make_unique<_JTPCControlPoint>();
        std::memset(record.get(), 0, sizeof *record);
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(record.get());
        record->type = 0;
        record->points[0] = {96 << 16, 104 << 16};
        record->points[1] = {160 << 16, 104 << 16};
        record->points[2] = {148 << 16, 176 << 16};
        record->points[3] = {108 << 16, 176 << 16};
        ASSERT_EQ(JTPCDetect(a, record.get(), &m_Picture), 0);
        const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
        ASSERT_EQ(JTPCUpdateOuterMesh(a), 1);
        for (int s = 0; s < 4; ++s)
            for (int i = 0; i < kJTPCLashPointCount; ++i) a->arrays.lashCoords[s][i] = model.lashCoords[s][i];
        for (int i = 0; i < kJTPCEyeballPointCount; ++i) {
            a->arrays.eyeLayerCoords[0][i] = a->arrays.eyeLayerCoords[2][i] = a->arrays.eyeballACoords[i];
            a->arrays.eyeLayerCoords[1][i] = a->arrays.eyeLayerCoords[3][i] = a->arrays.eyeballBCoords[i];
        }
        m_Global.backgroundColour = 0x808080;
        m_Setting.mainImage = &m_Picture;
    }
    void TearDown() override
    {
        ZTImageDestroy(&m_Picture);
        ZTImageDestroy(&m_Target);
    }

    // Uploads a flat texture per layer: the setting's model pictures that
    // `which` names (bits 1 << k for model image k), and the foreground.
    void UseModelImages(unsigned which)
    {
        _JTPCImageSetting s{};
        _ZTImage* pictures[7] = {&m_Eye.img,  &m_Teeth.img, &m_Mouth.img, &m_Outer.img,
                                 &m_Lash.img, &m_Iris.img,  &m_Third.img};
        _ZTImage** slots[7] = {&s.image0, &s.image1, &s.mouthImage, &s.image3, &s.image4, &s.image5, &s.image6};
        for (int k = 0; k < 7; ++k) *slots[k] = (which >> k & 1) ? pictures[k] : nullptr;
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCReleaseOpenGLTexture(m_Area.Get(), &s), 0);
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCInitTexOGL(m_Area.Get(), &s), 0);
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(&m_Global, &m_Face.img), 0);
        s.mainImage = &m_Picture;
        m_Setting = s;
        m_Which = which;
    }

    // The layers the drawing stacks for the pictures set, in its order.
    std::vector<RefLayer> Reference() const
    {
        const _JTPCWorkingArea* a = m_Area.Get();
        const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
        std::vector<RefLayer> out;
        auto part = [&](const _JTPCMeshPart& p, uint32_t colour, bool depth, bool le, int triangles = -1) {
            RefLayer l;
            l.points.assign(p.points, p.points + p.pointCount);
            const int n = triangles < 0 ? p.triangleCount : triangles;
            l.triangles.assign(p.triangles, p.triangles + 3 * n);
            l.colour = colour;
            l.depthTest = depth;
            l.lessEqual = le;
            out.push_back(l);
        };
        const bool eyes = m_Which & 1;
        if (eyes) {
            for (const _JTPCMeshPart* e : {&a->eyeballB, &a->eyeballA}) {
                part(*e, kEyeColour, true, true);
                if (m_Which & 64) part(*e, kThirdColour, true, true);
                if (m_Which & 32) part(*e, kIrisColour, true, true);
            }
        }
        part(a->surroundMesh, kFaceColour, true, false);
        if (m_Which & 4) {
            RefLayer l;
            for (uint16_t v : model.mouthInterior) l.points.push_back(a->arrays.vertices[v]);
            l.triangles.assign(model.mouthInteriorTriangles.begin(), model.mouthInteriorTriangles.end());
            l.colour = kMouthColour;
            l.depthTest = false;
            l.lessEqual = false;
            out.push_back(l);
        }
        if (m_Which & 2) {
            part(a->mouthStripA, kTeethColour, false, false);
            part(a->mouthStripB, kTeethColour, false, false);
        }
        part(a->faceMesh, kFaceColour, true, false, eyes ? 508 : 560);
        if (m_Which & 8) part(a->outerMesh, kOuterColour, false, false);
        if (m_Which & 16) {
            const struct {
                const _JTPCMeshPart* p;
                std::span<const JTPCContourQuad> quads;
            } lashes[2] = {{&a->lashB, model.contourQuadsB}, {&a->lashA, model.contourQuadsA}};
            for (const auto& lash : lashes) {
                for (bool reversed : {false, true}) {
                    RefLayer l;
                    l.points.assign(lash.p->points, lash.p->points + lash.p->pointCount);
                    for (const JTPCContourQuad& q : lash.quads) {
                        const uint16_t f[6] = {q.a, q.b, q.c, q.c, q.d, q.a};
                        const uint16_t r[6] = {q.c, q.b, q.a, q.a, q.d, q.c};
                        l.triangles.insert(l.triangles.end(), reversed ? r : f, (reversed ? r : f) + 6);
                    }
                    // Flat lash texture: both windings show its one colour.
                    l.colour = kLashColour;
                    l.depthTest = false;
                    l.lessEqual = false;
                    out.push_back(l);
                }
            }
        }
        return out;
    }

    // Compares the frame with the reference at every pixel it can call;
    // returns how many pixels of each colour it saw.
    std::map<uint32_t, int> ExpectMatchesReference(const char* what) const
    {
        const RefFrame ref(Reference(), kSize);
        std::map<uint32_t, int> seen;
        int wrong = 0, called = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                uint32_t want = 0;
                if (!ref.At(x, y, &want)) continue;
                ++called;
                const OSMesaFrame::Bgra got = m_Frame.At(x, y);
                const uint32_t g = uint32_t(got.r) << 16 | uint32_t(got.g) << 8 | got.b;
                if (g != want && wrong++ < 5)
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << g << ", want "
                                  << want << std::dec;
                ++seen[want];
            }
        EXPECT_EQ(wrong, 0) << what;
        EXPECT_GT(called, kSize * kSize * 3 / 4) << what << ": too few pixels could be called";
        return seen;
    }

    InitialisedArea m_Area;
    _ZTImage m_Picture{};
    _ZTImage m_Target{};
    _JTPCImageSetting m_Setting{};
    unsigned m_Which = 0;
    FlatPicture m_Face{kFaceColour}, m_Eye{kEyeColour}, m_Teeth{kTeethColour}, m_Mouth{kMouthColour},
        m_Outer{kOuterColour}, m_Lash{kLashColour}, m_Iris{kIrisColour}, m_Third{kThirdColour};
};

}  // namespace zttest

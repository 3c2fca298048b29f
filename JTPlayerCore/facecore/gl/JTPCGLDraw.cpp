/*
 * Paints one character in layers: some rely on the depth buffer, the others are drawn without a
 * test and cover what came before. JTPCDrawCharacterGL binds a texture, then passes a part,
 * sometimes a copy with other coordinates, to JTPCDrawMeshPartGL, which converts it to floats and
 * draws it. The parts share one scratch buffer, which works because each draw ends before the next
 * conversion. Binding must come first, as the draw also sets parameters on the bound texture.
 */
#include "gl/JTPCGLDraw.h"

#include <GL/gl.h>

#include <array>
#include <cstddef>

#include "ZTImage.h"
#include "gl/JTPCGLFrame.h"
#include "model/JTPCFaceModel.h"

using namespace ZT::internal;

namespace {

constexpr int kLashQuadCount = 14;
constexpr int kLashTriangleCount = 2 * kLashQuadCount;
constexpr int kMinDrawnSide = 20;  // a main image this small draws no mesh

// The 28 triangles of a lash strip's contour quads in one winding.
std::array<uint16_t, 3 * kLashTriangleCount> LashTriangles(std::span<const JTPCContourQuad> quads, bool reversed)
{
    // Zero-filled: with fewer than 14 quads the rest stay 0, 0, 0, triangles without area, so the
    // fixed count of 28 can still be drawn.
    std::array<uint16_t, 3 * kLashTriangleCount> t{};
    size_t n = 0;
    for (size_t q = 0; q < quads.size() && q < kLashQuadCount; ++q) {
        const JTPCContourQuad& k = quads[q];
        // The quad is cut along a to c. Corners 0, 1, 2, 3 give 0 1 2 and 2 3 0; reversed, 2 1 0
        // and 0 3 2, the same triangles facing the other way.
        const uint16_t tri[6] = {k.a, k.b, k.c, k.c, k.d, k.a};
        const uint16_t rev[6] = {k.c, k.b, k.a, k.a, k.d, k.c};
        for (uint16_t v : reversed ? rev : tri) t[n++] = v;
    }
    return t;
}

void Bind(uint32_t name) { glBindTexture(GL_TEXTURE_2D, name); }

// A part with other coordinates or triangles than its own.
_JTPCMeshPart With(const _JTPCMeshPart& part, const _JTPCTexCoord* coords, const uint16_t* triangles = nullptr,
                   uint16_t triangleCount = 0)
{
    // A shallow copy: the area's own part is unchanged, and the arrays passed in must outlive the
    // draw.
    _JTPCMeshPart p = part;
    p.coords = coords;
    if (triangles != nullptr) {
        p.triangles = triangles;
        p.triangleCount = triangleCount;
    }
    return p;
}

}  // namespace

void ZT::internal::JTPCPartToScratch(const _JTPCPoint3* points, const _JTPCTexCoord* coords, int count, bool negateZ,
                                     float* scratch) noexcept
{
    // scratch must hold 5 x count floats. With 4 points, positions fill floats 0 to 11 and
    // coordinates 12 to 19. A 16.16 value of 0x18000 becomes 1.5.
    float* v = scratch;
    float* c = scratch + 3 * count;
    for (int i = 0; i < count; ++i) {
        v[3 * i] = static_cast<float>(points[i].x) / 65536.0f;
        v[3 * i + 1] = static_cast<float>(points[i].y) / 65536.0f;
        const float z = static_cast<float>(points[i].z) / 65536.0f;
        v[3 * i + 2] = negateZ ? -z : z;
        c[2 * i] = static_cast<float>(coords[i].u) / 65536.0f;
        c[2 * i + 1] = static_cast<float>(coords[i].v) / 65536.0f;
    }
}

int ZT::internal::JTPCDrawMeshPartGL(const _JTPCWorkingArea* area, const _JTPCMeshPart* part, float* scratch,
                                     const _ZTImage* mainImage, bool negateZ)
{
    // The limit of 315 points bounds what the conversion writes to scratch, at most 1,575 floats.
    if (part == nullptr || part->points == nullptr || part->coords == nullptr || part->triangles == nullptr
        || part->pointCount == 0 || part->pointCount > kJTPCFaceVertexCount)
        return 0;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    JTPCPartToScratch(part->points, part->coords, part->pointCount, negateZ, scratch);
    glVertexPointer(3, GL_FLOAT, 0, scratch);
    glTexCoordPointer(2, GL_FLOAT, 0, scratch + 3 * part->pointCount);
    // Each branch sets polygon mode and colour itself, because both keep their values after the
    // call.
    if (area->globalArea != nullptr && (area->globalArea->flags & JTPC_GLOBAL_WIREFRAME)) {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glColor3f(0.0f, 1.0f, 0.0f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    } else {
        glEnable(GL_TEXTURE_2D);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
    }
    // The push and pop keep the head transform from piling up from part to part.
    glPushMatrix();
    JTPCApplyHeadTransformGL(area, mainImage, (area->flags & JTPC_AREA_HEAD_TRANSFORM_TRACK) != 0);
    glDrawElements(GL_TRIANGLES, 3 * part->triangleCount, GL_UNSIGNED_SHORT, part->triangles);
    glPopMatrix();
    glDisable(GL_BLEND);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    return 1;
}

int ZT::internal::JTPCDrawCharacterGL(const _JTPCImageSetting* setting, _JTPCWorkingArea* area, const _ZTImage* target)
{
    const _ZTImage* main = setting ? setting->mainImage : nullptr;
    if (main == nullptr || main->width <= kMinDrawnSide || main->height <= kMinDrawnSide) return 1;
    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    const _JTPCGlobalArea* global = area->globalArea;
    float* scratch = area->arrayTable.refBlock->drawScratch;
    const uint32_t* tex = area->modelTextures;
    auto draw = [&](const _JTPCMeshPart& part) { return JTPCDrawMeshPartGL(area, &part, scratch, main); };

    JTPCSetProjectionGL(global, target, main);
    // With depth cleared, this character is tested only against its own parts, not against what
    // was drawn earlier.
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // An eye's layers share the same points and so the same depth; less-than would reject the
    // second and third.
    glDepthFunc(GL_LEQUAL);

    if (setting->image0 != nullptr) {
        struct Eye {
            const _JTPCMeshPart* part;
            const _JTPCTexCoord* iris;
            const _JTPCTexCoord* third;
        };
        const Eye eyes[2] = {
            {&area->eyeballB, area->arrayTable.eyeLayerCoords[1], area->arrayTable.eyeLayerCoords[3]},
            {&area->eyeballA, area->arrayTable.eyeLayerCoords[0], area->arrayTable.eyeLayerCoords[2]},
        };
        for (const Eye& eye : eyes) {
            Bind(tex[2]);
            int result = draw(*eye.part);
            if (setting->image6 != nullptr) {
                Bind(tex[7]);
                result = draw(With(*eye.part, eye.third));
            }
            if (setting->image5 != nullptr) {
                Bind(tex[6]);
                result = draw(With(*eye.part, eye.iris));
            }
            if (result != 1) {
                area->rasterReady = result;
                return -401;
            }
        }
    }

    // With less-than, the surround and later the face lose wherever an eye already has the same or
    // a nearer depth.
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    Bind(global->foregroundTexture);
    draw(area->surroundMesh);

    if (setting->mouthImage != nullptr) {
        // The mouth's triangles index a small list of their own, so the vertices they need are
        // gathered in the model's order on each draw and follow the current mesh.
        _JTPCPoint3* interior = area->arrayTable.mouthInteriorPoints;
        for (size_t i = 0; i < model.mouthInterior.size() && i < kJTPCMouthInteriorPointCount; ++i)
            interior[i] = area->arrayTable.vertices[model.mouthInterior[i]];
        _JTPCMeshPart mouth{};
        mouth.pointCount = kJTPCMouthInteriorPointCount;
        mouth.triangleCount = static_cast<uint16_t>(model.mouthInteriorTriangles.size() / 3);
        mouth.triangles = model.mouthInteriorTriangles.data();
        mouth.points = interior;
        mouth.coords = area->arrayTable.mouthInteriorCoords;
        // Turning the test off also stops depth writes. The mouth and teeth therefore leave no
        // depth, and the face drawn later goes over them whatever their z.
        glDisable(GL_DEPTH_TEST);
        Bind(tex[0]);
        draw(mouth);
    }
    if (setting->image1 != nullptr) {
        glDisable(GL_DEPTH_TEST);
        Bind(tex[1]);
        draw(area->mouthStripA);
        draw(area->mouthStripB);
    }
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        Bind(global->foregroundTexture);
        // A copy, so a larger triangle count lasts for this draw only. With 508 triangles the
        // model's list must hold 3 x 560 = 1,680 indices before the 52 are added.
        _JTPCMeshPart face = area->faceMesh;
        // The model's list goes on with the triangles that close the eye
        // openings: drawn only when no eye pictures fill them.
        if (setting->image0 == nullptr && model.faceTriangles.size() >= 3u * (face.triangleCount + 52u))
            face.triangleCount = static_cast<uint16_t>(face.triangleCount + 52);
        draw(face);
    }
    // From here on order alone decides: the outer mesh and then the lashes lie over the face, even
    // where their z is farther.
    glDisable(GL_DEPTH_TEST);
    if (setting->image3 != nullptr) {
        Bind(tex[4]);
        draw(area->outerMesh);
    }
    glDisable(GL_DEPTH_TEST);
    if (setting->image4 != nullptr) {
        struct Lash {
            const _JTPCMeshPart* part;
            std::span<const JTPCContourQuad> quads;
            const _JTPCTexCoord* front;
            const _JTPCTexCoord* back;
        };
        const Lash lashes[2] = {
            {&area->lashB, model.contourQuadsB, area->arrayTable.lashCoords[1], area->arrayTable.lashCoords[3]},
            {&area->lashA, model.contourQuadsA, area->arrayTable.lashCoords[0], area->arrayTable.lashCoords[2]},
        };
        for (const Lash& lash : lashes) {
            // These index arrays are local to the loop pass; the draws below read them before
            // returning, so no pointer to them is needed afterwards.
            const auto front = LashTriangles(lash.quads, false);
            const auto back = LashTriangles(lash.quads, true);
            Bind(tex[5]);
            draw(With(*lash.part, lash.front, front.data(), kLashTriangleCount));
            Bind(tex[5]);
            draw(With(*lash.part, lash.back, back.data(), kLashTriangleCount));
        }
    }
    glDisable(GL_DEPTH_TEST);
    if (global->flags & JTPC_GLOBAL_OUTLINE) {
        const _JTPCPoint3* p = area->arrayTable.surroundPoints;
        JTPCApplyHeadTransformGL(area, main, (area->flags & JTPC_AREA_HEAD_TRANSFORM_TRACK) != 0);
        glLineWidth(2.5f);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        if (area->flags & JTPC_AREA_CURRENT)
            glColor3f(1.0f, 0.0f, 0.0f);
        else
            glColor3f(0.5f, 0.5f, 0.5f);
        glBegin(GL_LINES);
        // The edges run 0-1, 1-2, 2-3 and 3-0, the modulo closing the ring. Only x and y are
        // given, so z is 0 before the head transform.
        for (int k = 0; k < 4; ++k) {
            const _JTPCPoint3& a = p[k];
            const _JTPCPoint3& b = p[(k + 1) % 4];
            glVertex2f(static_cast<float>(a.x) / 65536.0f, static_cast<float>(a.y) / 65536.0f);
            glVertex2f(static_cast<float>(b.x) / 65536.0f, static_cast<float>(b.y) / 65536.0f);
        }
        glEnd();
        // The wide line would otherwise carry over to later line drawing, wireframe included.
        glLineWidth(1.0f);
    }
    area->rasterReady = 1;
    return 1;
}

/*
 * Places a character's mesh parts on a picture in memory and paints them back to front.
 * JTPCSoftRender chooses the plain or the wire frame; each layer then goes through
 * JTPCSoftPartPixels, which turns mesh points into target pixels, and JTPCSoftDrawPart, which
 * loads points, coordinates and texture into the area's single raster mesh and draws. Because that
 * mesh is shared, a draw must load its own data first, and later layers cover earlier ones. The
 * frame does not paint the background, so JTPCSoftBackground has to run before it and the stamps
 * after it. A failing step leaves its code in rasterReady, which a caller reads after a result of
 * -401.
 */
#include "soft/JTPCSoftFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>

#include "ZTFixed.h"
#include "anim/JTPCComicRecords.h"
#include "fit/JTPCDerived.h"
#include "anim/JTPCComicLayer.h"
#include "model/JTPCFaceModel.h"
#include "morph/JTPCHeadRotation.h"
#include "raster/JTPCRaster.h"
#include "soft/JTPCSmooth.h"
#include "soft/JTPCSoftImage.h"

namespace {

constexpr int kMinDrawnSide = 20;  // a main picture this small draws no mesh
// The mesh square's half side of 256 units becomes 100 scene units, the scale in which the head
// transform's offsets are applied.
constexpr double kMeshToScene = 100.0 / 256.0;
constexpr int kFilteredMode = 2;
constexpr int kWireMode = 0;
// The triangles the OpenGL drawing keeps (counter-clockwise in the mesh
// square, y up) are those the rasteriser's facing +1 keeps on the target.
constexpr int kPartFacing = 1;
// For the background and stamp quads, which must show whichever way round their corners end up.
constexpr int kBothFacings = 0;
// 14 quads make 28 triangles, hence 84 indices for each winding of a strip.
constexpr int kLashQuadCount = 14;
constexpr int kLashTriangleCount = 2 * kLashQuadCount;
constexpr int kEyeClosingTriangles = 52;

bool HasPixels(const QD2Image* image) noexcept
{
    return image != nullptr && image->pixels != nullptr && image->width > 0 && image->height > 0;
}

// One short side is enough: 20 x 500 is small, 21 x 21 is not. It reads main directly, so callers
// test HasPixels first.
bool Small(const QD2Image* main) noexcept { return main->width <= kMinDrawnSide || main->height <= kMinDrawnSide; }

ZTFixed ClampToFixed(int64_t v) noexcept
{
    // The lower bound is one above INT32_MIN, so the negative of a clamped value still fits.
    return static_cast<ZTFixed>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
}

// The lash strip's contour quads as triangles in one winding.
std::array<uint16_t, 3 * kLashTriangleCount> LashTriangles(std::span<const JTPCContourQuad> quads, bool reversed)
{
    // Zero-filled because the callers always draw kLashTriangleCount triangles: if a model has
    // fewer quads, the rest are (0, 0, 0), which cover no area.
    std::array<uint16_t, 3 * kLashTriangleCount> t{};
    size_t n = 0;
    for (size_t q = 0; q < quads.size() && q < kLashQuadCount; ++q) {
        const JTPCContourQuad& k = quads[q];
        // Both lists split the quad along the diagonal a-c; the second visits each triangle's
        // corners backwards, which flips its facing and nothing else.
        const uint16_t tri[6] = {k.a, k.b, k.c, k.c, k.d, k.a};
        const uint16_t rev[6] = {k.c, k.b, k.a, k.a, k.d, k.c};
        for (uint16_t v : reversed ? rev : tri) t[n++] = v;
    }
    return t;
}

// Copies the part record so that the area's own part keeps its coordinates and triangles. Only
// pointers are stored, so the arrays passed in must outlive the draw.
_JTPCMeshPart With(const _JTPCMeshPart& part, const _JTPCTexCoord* coords, const uint16_t* triangles = nullptr,
                   uint16_t triangleCount = 0)
{
    _JTPCMeshPart p = part;
    p.coords = coords;
    if (triangles != nullptr) {
        p.triangles = triangles;
        p.triangleCount = triangleCount;
    }
    return p;
}

// The coordinates moved by half a texel up and to the left: the rasteriser centres texel i at i / size, OpenGL at
// (i + 0.5) / size, so the frame shows its pictures where OpenGL does.
void TexelCentred(const _JTPCTexCoord* in, int count, const QD2Image* texture, _JTPCTexCoord* out) noexcept
{
    // Without a usable texture the size counts as 1, which keeps the divisions below defined.
    const int w = texture != nullptr && texture->width > 0 ? texture->width : 1;
    const int h = texture != nullptr && texture->height > 0 ? texture->height : 1;
    // Half a texel in 16.16: for a width of 256 it is 0x8000 / 256 = 128, that is 0.5 / 256 of the
    // picture.
    const ZTFixed du = 0x8000 / w, dv = 0x8000 / h;
    for (int i = 0; i < count; ++i) {
        out[i].u = in[i].u - du;
        out[i].v = in[i].v - dv;
    }
}

// The result is the same for every failure; only rasterReady tells them apart, and a later call
// overwrites it.
int Fail(_JTPCWorkingArea* area, int code) noexcept
{
    area->rasterReady = code;
    return -401;
}

// The fit modes for a picture of another pixel type, through the accessors.
void FitConverted(QD2Image* target, const QD2Image* source, uint32_t globalFlags) noexcept
{
    const int64_t tw = target->width, th = target->height, sw = source->width, sh = source->height;
    // Tiling wins when both flags are set. Pictures of equal size skip the resize, since the loop
    // below then maps each pixel to itself.
    if (globalFlags & JTPC_GLOBAL_FIT_RESIZE && !(globalFlags & JTPC_GLOBAL_FIT_TILE) && (tw != sw || th != sh)) {
        QD2ImageResizeNearest(target, source);
        return;
    }
    const bool tile = (globalFlags & JTPC_GLOBAL_FIT_TILE) != 0 || (tw == sw && th == sh);
    // Centring: the offset of the source's pixel shown at target (0, 0).
    const int64_t ox = tile ? 0 : (sw - tw) / 2 - ((sw - tw) < 0 && ((sw - tw) & 1) ? 1 : 0);
    // The correction turns division towards zero into rounding down. With sh = 5 and th = 8, -3 /
    // 2 gives -1 and the correction makes it -2: the source starts at target row 2, leaving two
    // free rows above and one below.
    const int64_t oy = tile ? 0 : (sh - th) / 2 - ((sh - th) < 0 && ((sh - th) & 1) ? 1 : 0);
    for (int64_t y = 0; y < th; ++y)
        for (int64_t x = 0; x < tw; ++x) {
            int64_t sx = x + ox, sy = y + oy;
            if (tile) {
                // Offsets are 0 when tiling, so sx and sy are never negative here and the
                // remainder is a valid position.
                sx %= sw;
                sy %= sh;
            } else if (sx < 0 || sy < 0 || sx >= sw || sy >= sh) {
                // Outside a centred source the target keeps the background colour already filled
                // in.
                continue;
            }
            int r = 0, g = 0, b = 0, a = 255;
            QD2ImageGetPixel(source, sx + sy * sw, &r, &g, &b, &a);
            QD2ImagePutPixel(target, x + y * tw, r, g, b, a);
        }
}

}  // namespace

void JTPCSoftPartPixels(const _JTPCWorkingArea* area, const _JTPCPoint3* points, int count, const QD2Image* main,
                        const QD2Image* target, bool follow, _JTPCPoint3* out) noexcept
{
    // 64-bit, as a 16.16 position times a picture side does not fit 32 bits.
    const int64_t w = target->width, h = target->height;
    const bool transform = follow && (area->flags & JTPC_AREA_HEAD_TRANSFORM_TRACK) != 0;
    double ex = 1.0, ey = 1.0;
    // The longer side is stretched so that one scene unit spans equally many picture pixels both
    // ways; a 640 x 480 picture gives ex = 1.333. Without this a turned head would be sheared on a
    // picture that is not square.
    if (main != nullptr && main->width > 0 && main->height > 0) {
        if (main->width > main->height)
            ex = static_cast<double>(main->width) / main->height;
        else
            ey = static_cast<double>(main->height) / main->width;
    }
    double px = 0, py = 0, tx = 0, ty = 0, s = 1, c = 1, sn = 0;
    if (transform) {
        // The pivot gets the same scaling as the points, so subtracting it below leaves a distance
        // in scene units.
        px = area->rollCentreX / 65536.0 * kMeshToScene * ex;
        py = area->rollCentreY / 65536.0 * kMeshToScene * ey;
        tx = area->headTransform[0];
        ty = area->headTransform[1];
        s = area->headTransform[2];
        // As the OpenGL drawing: a scale of 0 (a zero-filled live record)
        // or worse draws at scale 1.
        if (!(s > 0.0) || !std::isfinite(s)) s = 1.0;
        const double a = area->headTransform[3] * (3.14159265358979323846 / 180.0);
        c = std::cos(a);
        sn = std::sin(a);
    }
    for (int i = 0; i < count; ++i) {
        int64_t x = points[i].x, y = points[i].y;
        if (transform) {
            // In scene units, where the OpenGL drawing turns and scales.
            const double qx = x / 65536.0 * kMeshToScene * ex - px;
            // The order is fixed: move the pivot to the origin, turn, scale, move back, then
            // shift. Shifting earlier would turn and scale the offset too.
            const double qy = y / 65536.0 * kMeshToScene * ey - py;
            const double rx = (qx * c - qy * sn) / s + px + tx;
            // The scale divides, so s = 2 draws the head at half size. The vertical offset is
            // subtracted: with y pointing up, a positive one moves the head down.
            const double ry = (qx * sn + qy * c) / s + py - ty;
            const double mx = rx / (kMeshToScene * ex) * 65536.0, my = ry / (kMeshToScene * ey) * 65536.0;
            // A result that is not finite becomes 0, the middle of the mesh square on that axis.
            x = std::isfinite(mx) ? static_cast<int64_t>(std::clamp(std::lround(mx), -(1L << 40), 1L << 40)) : 0;
            y = std::isfinite(my) ? static_cast<int64_t>(std::clamp(std::lround(my), -(1L << 40), 1L << 40)) : 0;
        }
        // 0x1000000 is 256.0 and the shift by 9 divides by 512. For x = 0 and w = 640 this gives
        // 320.0, less the half pixel 319.5.
        out[i].x = ClampToFixed((((x + 0x1000000) * w) >> 9) - 0x8000);
        // y is subtracted because target rows run downwards: the top edge, y = 256.0, lands at
        // -0.5.
        out[i].y = ClampToFixed((((0x1000000 - y) * h) >> 9) - 0x8000);
        out[i].z = points[i].z;
    }
}

// Takes its positions from vertices and never from part->points, which are still in mesh units;
// run JTPCSoftPartPixels on them first.
int JTPCSoftDrawPart(_JTPCWorkingArea* area, const _JTPCMeshPart* part, const QD2Image* texture,
                     const _JTPCPoint3* vertices, int x0, int x1, int y0, int y1, QD2Image* target, int mode)
{
    JTPCRasterContext* context = &area->rasterContext;
    JTPCRasterMesh* mesh = area->rasterState;
    if (part == nullptr || part->triangles == nullptr || part->coords == nullptr || vertices == nullptr
        || mesh == nullptr)
        return Fail(area, JTPC_RASTER_E_ARG);
    // Guards the fixed array below, which TexelCentred fills with pointCount entries.
    if (part->pointCount > kJTPCFaceVertexCount) return Fail(area, JTPC_RASTER_E_ARG);
    _JTPCTexCoord coords[kJTPCFaceVertexCount];
    TexelCentred(part->coords, part->pointCount, texture, coords);
    // Each step runs only if the one before succeeded, so r keeps the first failure. The points
    // are handed over as a pointer to their first number, which makes the field layout of
    // _JTPCPoint3 part of the contract; the same goes for the coordinates.
    int r = JTPCRasterSetVertices(context, mesh, part->pointCount, &vertices[0].x, part->triangleCount,
                                  part->triangles);
    if (r == JTPC_RASTER_OK) r = JTPCRasterSetTexCoords(context, mesh, part->pointCount, &coords[0].u);
    if (r == JTPC_RASTER_OK) r = JTPCRasterSetTexture(context, mesh, texture);
    if (r == JTPC_RASTER_OK) r = JTPCRasterDraw(mesh, x0, x1, y0, y1, mode, kPartFacing, target, nullptr);
    if (r != JTPC_RASTER_OK) return Fail(area, r);
    return 1;
}

void JTPCSoftUnitQuad(_JTPCPoint3 corners[4], _JTPCTexCoord coords[4]) noexcept
{
    // 256.0 in 16.16, half the side of the mesh square.
    constexpr ZTFixed e = 0x1000000;
    corners[0] = {-e, e, 0};
    corners[1] = {-e, -e, 0};
    corners[2] = {e, -e, 0};
    corners[3] = {e, e, 0};
    // v grows downwards while y grows upwards, so the top corners take v = 0 and the picture
    // stands upright.
    coords[0] = {0, 0};
    coords[1] = {0, 0x10000};
    coords[2] = {0x10000, 0x10000};
    coords[3] = {0x10000, 0};
}

int JTPCSoftBackground(_JTPCWorkingArea* area, const QD2Image* source, QD2Image* target, bool onlyBaseLayer)
{
    // Skipping counts as success, so a caller cannot tell from the result whether anything was
    // painted.
    if (onlyBaseLayer && area->glDrawing != 1) return 1;
    if (!HasPixels(target)) return 0;
    // Must come before the fills, which would wipe the picture that is both source and target.
    if (source == target) return 1;
    const _JTPCGlobalArea* global = area->globalArea;
    const uint32_t colour = global ? global->backgroundColour : 0;
    const uint32_t flags = global ? global->flags : 0;
    // Red is the lowest byte: 0x00FF8040 gives red 64, green 128, blue 255.
    const int red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    if (target->type == 0) {
        // As the OpenGL base layer leaves a BGRA frame: the colour, clear.
        QD2ImageFill(target, red, green, blue, 0);
        return 1;
    }
    // Filled before any picture, because a centred or warped one may leave part of the target
    // uncovered.
    QD2ImageFill(target, red, green, blue, 255);
    if (!HasPixels(source)) return 1;

    const _JTPCReferenceBlock& block = area->arrays.refBlock;
    if ((area->flags & JTPC_AREA_TIMED) != 0 && block.refPixelsSet == 1) {
        _JTPCPoint3 corners[4];
        _JTPCTexCoord coords[4];
        JTPCSoftUnitQuad(corners, coords);
        // Only the coordinates of the unit quad are kept; the positions are replaced. The
        // reference points must therefore come in its order: top-left, bottom-left, bottom-right,
        // top-right.
        for (int k = 0; k < 4; ++k) corners[k] = {block.refPixels[k].x, block.refPixels[k].y, 0};
        static constexpr uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};
        const _JTPCMeshPart quad{4, 2, kQuad, nullptr, coords, nullptr};
        JTPCRasterContext* context = &area->rasterContext;
        JTPCRasterMesh* mesh = area->rasterState;
        if (mesh == nullptr) return Fail(area, -401);
        int r = JTPCRasterSetVertices(context, mesh, 4, &corners[0].x, 2, quad.triangles);
        if (r == JTPC_RASTER_OK) r = JTPCRasterSetTexCoords(context, mesh, 4, &coords[0].u);
        if (r == JTPC_RASTER_OK) r = JTPCRasterSetTexture(context, mesh, source);
        if (r == JTPC_RASTER_OK)
            r = JTPCRasterDraw(mesh, 0, target->width & 0xFFFF, 0, target->height & 0xFFFF, kFilteredMode, kBothFacings,
                               target, nullptr);
        // The rasteriser's own code is replaced by -401 here, and the target already holds the
        // background colour.
        if (r != JTPC_RASTER_OK) return Fail(area, -401);
        return 1;
    }
    // Has to precede the plain memory copy below, which is only right between equal pixel types.
    if (source->type != target->type) {
        FitConverted(target, source, flags);
        return 1;
    }
    // Size is tested first, then tiling, then resizing, so tiling wins over resizing just as in
    // FitConverted.
    if (source->width == target->width && source->height == target->height)
        std::memcpy(target->pixels, source->pixels, static_cast<size_t>(target->height) * target->stride);
    else if (flags & JTPC_GLOBAL_FIT_TILE)
        QD2ImageTile(target, source);
    else if (flags & JTPC_GLOBAL_FIT_RESIZE)
        QD2ImageResizeNearest(target, source);
    else
        QD2ImageCentre(target, source);
    return 1;
}

int JTPCSoftRenderFrame(const _JTPCImageSettingQD* setting, _JTPCWorkingArea* area, QD2Image* target)
{
    const QD2Image* main = setting ? setting->mainImage : nullptr;
    if (!HasPixels(main) || !HasPixels(target)) return Fail(area, JTPC_RASTER_E_ARG);
    if (Small(main)) {
        // Bounded by the smaller of the two pictures.
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(main->width) * main->height,
                                            static_cast<int64_t>(target->width) * target->height);
        for (int64_t k = 0; k < n; ++k) {
            int mr = 0, mg = 0, mb = 0, ma = 255;
            QD2ImageGetPixel(main, k, &mr, &mg, &mb, &ma);
            // A picture that is not BGRA counts as fully opaque.
            const int v = main->type == 0 ? ma : 255;
            int tr = 0, tg = 0, tb = 0, ta = 0;
            QD2ImageGetPixel(target, k, &tr, &tg, &tb, &ta);
            int w = 0;
            if (target->type == 0) {
                // Keeps the target's alpha from before the update, for the test of whether both
                // pixels are clear.
                w = ta;
                // The new alpha covers what the old one left open: 100 under 128 gives 100 + 155 *
                // 128 / 255 = 177.
                ta = ta + (255 - ta) * v / 255;
            }
            if (target->type == 0 || target->type == 1) {
                // Both clear: nothing to show. Only a BGRA target has an
                // alpha of its own; a BGR one keeps its colour under a
                // clear pixel.
                if (target->type == 0 && v + w == 0)
                    tr = tg = tb = 0;
                else {
                    // Each product is cut to an integer by itself: 200 over 50 at v = 128 gives
                    // 100 + 24 = 124. The target's own alpha does not weigh its colour.
                    tr = mr * v / 255 + tr * (255 - v) / 255;
                    tg = mg * v / 255 + tg * (255 - v) / 255;
                    tb = mb * v / 255 + tb * (255 - v) / 255;
                }
                QD2ImagePutPixel(target, k, tr, tg, tb, ta);
            }
        }
        area->rasterReady = 1;
        return 1;
    }

    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    // One scratch array for all layers; it holds only the positions of the layer drawn last.
    _JTPCPoint3 pixels[kJTPCFaceVertexCount];
    const int W = target->width, H = target->height;
    // Moves, maps and draws one part. On failure it stores -401 over the more exact code
    // JTPCSoftDrawPart left in rasterReady.
    auto layer = [&](const _JTPCMeshPart& part, const QD2Image* texture) {
        if (part.points == nullptr || part.pointCount > kJTPCFaceVertexCount) return Fail(area, -401);
        JTPCSoftPartPixels(area, part.points, part.pointCount, main, target, true, pixels);
        if (JTPCSoftDrawPart(area, &part, texture, pixels, 0, W, 0, H, target) != 1) return Fail(area, -401);
        return 1;
    };

    if (layer(area->surroundMesh, main) != 1) return -401;
    if (setting->mouthImage != nullptr) {
        // Copied from the live vertices on every frame, so the interior follows the mouth's
        // current shape.
        _JTPCPoint3* interior = area->arrayTable.mouthInteriorPoints;
        for (size_t i = 0; i < model.mouthInterior.size() && i < kJTPCMouthInteriorPointCount; ++i)
            interior[i] = area->arrayTable.vertices[model.mouthInterior[i]];
        _JTPCMeshPart mouth{};
        mouth.pointCount = kJTPCMouthInteriorPointCount;
        mouth.triangleCount = static_cast<uint16_t>(model.mouthInteriorTriangles.size() / 3);
        mouth.triangles = model.mouthInteriorTriangles.data();
        mouth.points = interior;
        mouth.coords = area->arrayTable.mouthInteriorCoords;
        if (layer(mouth, setting->mouthImage) != 1) return -401;
    }
    if (setting->image0 != nullptr) {
        // Up to three pictures are stacked on the same eyeball geometry, so image5 and image6 lie
        // over image0 and are not drawn without it.
        for (const _JTPCMeshPart* eye : {&area->eyeballB, &area->eyeballA}) {
            if (layer(*eye, setting->image0) != 1) return -401;
            if (setting->image5 != nullptr && layer(*eye, setting->image5) != 1) return -401;
            if (setting->image6 != nullptr && layer(*eye, setting->image6) != 1) return -401;
        }
    }
    // Drawn before the face, so that the face's triangles cover whatever reaches past the mouth
    // opening.
    if (setting->image1 != nullptr) {
        if (layer(area->mouthStripA, setting->image1) != 1) return -401;
        if (layer(area->mouthStripB, setting->image1) != 1) return -401;
    }
    {
        // A copy, because the triangle count may be raised for this frame only; changing the
        // area's part would add the closing triangles again on each frame.
        _JTPCMeshPart face = area->faceMesh;
        // The model's list goes on with the triangles that close the eye
        // openings: drawn only when no eye pictures fill them.
        if (setting->image0 == nullptr
            && model.faceTriangles.size() >= 3u * (face.triangleCount + kEyeClosingTriangles))
            face.triangleCount = static_cast<uint16_t>(face.triangleCount + kEyeClosingTriangles);
        if (layer(face, main) != 1) return -401;
    }
    if (setting->image3 != nullptr && layer(area->outerMesh, setting->image3) != 1) return -401;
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
        // Both windings, each with its own coordinates: the facing test
        // shows the one that faces the viewer.
        for (const Lash& lash : lashes) {
            // These arrays are named locals because With stores bare pointers to them, and they
            // must live until both draws are done.
            const auto front = LashTriangles(lash.quads, false);
            const auto back = LashTriangles(lash.quads, true);
            if (layer(With(*lash.part, lash.front, front.data(), kLashTriangleCount), setting->image4) != 1)
                return -401;
            if (layer(With(*lash.part, lash.back, back.data(), kLashTriangleCount), setting->image4) != 1) return -401;
        }
    }
    // Set before the smoothing, so a result of 0 from there leaves rasterReady at 1.
    area->rasterReady = 1;
    if (area->largeFace || setting->image0 != nullptr) {
        // Computed anew since the array still holds another layer's positions, while the outlines
        // index the whole face vertex list.
        JTPCSoftPartPixels(area, area->faceMesh.points, kJTPCFaceVertexCount, main, target, true, pixels);
        if (area->largeFace && JTPCSmoothMouthOutline(area, target, pixels) != 1) return 0;
        // Without eyeball pictures there is no seam between eye and lid to soften.
        if (area->largeFace && setting->image0 != nullptr && JTPCSmoothEyeOutlines(area, target, pixels) != 1) return 0;
    }
    return 1;
}

int JTPCSoftRenderFrameWire(const _JTPCImageSettingQD* setting, _JTPCWorkingArea* area, QD2Image* target)
{
    const QD2Image* main = setting ? setting->mainImage : nullptr;
    if (!HasPixels(main) || !HasPixels(target)) return Fail(area, JTPC_RASTER_E_ARG);
    if (Small(main)) {
        // Pixels, as far as both pictures reach.
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(main->width) * main->height,
                                            static_cast<int64_t>(target->width) * target->height);
        // A plain copy that carries the picture's alpha along, where JTPCSoftRenderFrame would
        // blend.
        for (int64_t k = 0; k < n; ++k) {
            int r = 0, g = 0, b = 0, a = 255;
            QD2ImageGetPixel(main, k, &r, &g, &b, &a);
            QD2ImagePutPixel(target, k, r, g, b, a);
        }
        area->rasterReady = 1;
        return 1;
    }
    // Both failures of the frame, -401 and 0, come out as 0 here; rasterReady still tells them
    // apart.
    if (JTPCSoftRenderFrame(setting, area, target) != 1) return 0;
    _JTPCPoint3 pixels[kJTPCFaceVertexCount];
    int r = 1;
    // The part ids must stay consecutive from JTPC_PART_FACE, as they index meshPartTable
    // directly.
    for (int id = JTPC_PART_FACE; id <= JTPC_PART_MOUTH_STRIP_B; ++id) {
        const _JTPCMeshPart* part = area->meshPartTable[id - JTPC_PART_FACE];
        if (part == nullptr || part->points == nullptr || part->pointCount > kJTPCFaceVertexCount)
            return Fail(area, JTPC_RASTER_E_ARG);
        JTPCSoftPartPixels(area, part->points, part->pointCount, main, target, true, pixels);
        r = JTPCSoftDrawPart(area, part, main, pixels, 0, target->width, 0, target->height, target, kWireMode);
        if (r != 1) return r;  // rasterReady holds the rasteriser's code
    }
    area->rasterReady = r;
    return r;
}

int JTPCSoftRender(const _JTPCImageSettingQD* setting, _JTPCWorkingArea* area, QD2Image* target)
{
    // area must not be null. Without a global area the plain frame is drawn.
    const _JTPCGlobalArea* global = area->globalArea;
    if (global != nullptr && (global->flags & JTPC_GLOBAL_WIREFRAME))
        return JTPCSoftRenderFrameWire(setting, area, target);
    return JTPCSoftRenderFrame(setting, area, target);
}

int JTPCSoftDrawStamp(const _JTPCImageSettingQD* setting, QD2Image* stamp, _JTPCWorkingArea* area, QD2Image* target,
                      uint16_t slot, bool follow)
{
    const QD2Image* main = setting ? setting->mainImage : nullptr;
    if (!HasPixels(main) || !HasPixels(target) || slot >= kJTPCComicSlotCount) return Fail(area, JTPC_RASTER_E_ARG);
    // Comes before the stamp test, so with a small main picture a missing stamp is no error.
    if (Small(main)) {
        area->rasterReady = 1;
        return 1;
    }
    if (stamp == nullptr) return Fail(area, JTPC_RASTER_E_ARG);
    const _JTPCMeshPart& quad = area->quadPart;
    JTPCRasterContext* context = &area->rasterContext;
    JTPCRasterMesh* mesh = area->rasterState;
    if (mesh == nullptr || quad.points == nullptr || quad.coords == nullptr || quad.triangles == nullptr
        || quad.pointCount > kJTPCFaceVertexCount)
        return Fail(area, JTPC_RASTER_E_ARG);
    // The slot's 8-bit opacity, as the OpenGL quad takes it.
    const ZTFixed level = ZTFixDiv(static_cast<ZTFixed>(area->comicLevel) << 16, 255 << 16);
    // level is comicLevel / 255 in 16.16. An opacity of 200 at comicLevel 128 gives 200 * 0.502,
    // cut to 100; 255 at 255 stays exactly 255.
    const int opacity = ZTFixMul(static_cast<ZTFixed>(area->comicSlots[slot].opacity) << 16, level) >> 16;
    _JTPCPoint3 pixels[kJTPCFaceVertexCount];
    JTPCSoftPartPixels(area, quad.points, quad.pointCount, main, target, follow, pixels);

    // Saved before the white key is set, and put back even when a step fails, because the stamp
    // belongs to the caller.
    const uint32_t savedKey = stamp->colourKey;
    // The area's single mesh also draws the face parts, so opacity is switched on for this quad
    // and off again below.
    JTPCRasterEnableOpacity(context, mesh, 1);
    JTPCRasterSetOpacity(context, mesh, opacity);
    int r = JTPCRasterSetVertices(context, mesh, quad.pointCount, &pixels[0].x, quad.triangleCount, quad.triangles);
    if (r == JTPC_RASTER_OK) r = JTPCRasterSetTexCoords(context, mesh, quad.pointCount, &quad.coords[0].u);
    // The key is put on the stamp before it is bound as the texture and drawn.
    if (r == JTPC_RASTER_OK && stamp->type == 2) {
        QD2ImageSetColorKey(stamp, 255, 255, 255);
        QD2ImageEnableColorKey(stamp, 1);
    }
    if (r == JTPC_RASTER_OK) r = JTPCRasterSetTexture(context, mesh, stamp);
    if (r == JTPC_RASTER_OK)
        r = JTPCRasterDraw(mesh, 0, target->width, 0, target->height, kFilteredMode, kBothFacings, target, nullptr);
    // Every path leaves the mesh and the stamp as they were.
    JTPCRasterEnableOpacity(context, mesh, 0);
    stamp->colourKey = savedKey;
    if (r != JTPC_RASTER_OK) return Fail(area, r);
    area->rasterReady = 1;
    return 1;
}

int JTPCDrawEffectSlotQD(_JTPCWorkingArea* area, const _JTPCImageSettingQD* setting,
                         const _tmpJTPCStampCollectQD* stamps, const _JTPCComicEffectTrackDataCollection* collection,
                         QD2Image* target, uint16_t slotIndex)
{
    using namespace ZT::internal;
    if (area == nullptr || slotIndex >= kJTPCComicSlotCount) return 0;
    _JTPCComicEffectSlot& slot = area->comicSlots[slotIndex];
    // May be null. That fails only once a layer is shown, when JTPCSoftDrawStamp rejects it,
    // unless the main picture is small.
    QD2Image* stamp = stamps ? stamps->image[slotIndex] : nullptr;
    // An effect of -1 marks an empty slot: nothing is drawn and the result is 1.
    for (int j = 0; j < kJTPCComicLayerCount && slot.effect != -1; ++j) {
        bool shown = false;
        if (JTPCPrepareEffectLayer(area, collection, slot.effect, j, &slot, &shown) != 1) return 0;
        if (!shown) continue;
        const _JTPCComicLayerState& layer = slot.layers[j];
        if (layer.followHead == 1) {
            // Turns do not commute, so the order of axes 1, 2, 3 shapes the result, and all three
            // come before the roll.
            if (JTPCRotateQuadPart(area, 1, area->headAxis0) != 1) return 0;
            if (JTPCRotateQuadPart(area, 2, area->headAxis1) != 1) return 0;
            if (JTPCRotateQuadPart(area, 3, area->headAxis2) != 1) return 0;
        }
        const ZTFixed fw = static_cast<ZTFixed>(area->faceWidth) << 16;
        const ZTFixed fh = static_cast<ZTFixed>(area->faceHeight) << 16;
        // Each of the four is a divisor below. If one is 0 the quad stays as it is and the roll is
        // skipped.
        if (fw != 0 && fh != 0 && area->meshWidth != 0 && area->meshHeight != 0) {
            for (int k = 0; k < 4; ++k) {
                _JTPCPoint3& p = slot.quadPoints[k];
                // From mesh units to face picture pixels: with a mesh width of 512, a half width
                // of 256 and a face 200 wide, x = 0 becomes 0.5 * 200 = 100.
                ZTFixed X = ZTFixMul(fw, ZTFixDiv(p.x + area->meshHalfWidth, area->meshWidth));
                ZTFixed Y = ZTFixMul(fh, 0x10000 - ZTFixDiv(p.y + area->meshHalfHeight, area->meshHeight));
                // Rolled in pixels, so the stamp keeps its shape on a picture that is not square.
                // The angle is negated because Y runs downwards here.
                if (layer.followRoll == 1) JTPCRollPoint(X, Y, area->rollCentreX, area->rollCentreY, -area->rollAngle);
                p.x = ZTFixMul(ZTFixDiv(X, fw), area->meshWidth) - area->meshHalfWidth;
                // Undoes the mapping above, flip included: Y = 0 returns to the top,
                // +meshHalfHeight. Without a roll the points come back unchanged but for
                // fixed-point rounding.
                p.y = area->meshHalfHeight - ZTFixMul(ZTFixDiv(Y, fh), area->meshHeight);
            }
        }
        // Both flags are needed for the 2-D head transform; a layer with just one gets only its
        // own turn or roll from above.
        const bool followBoth = layer.followRoll == 1 && layer.followHead == 1;
        // Layers drawn before a failure stay in the target.
        if (JTPCSoftDrawStamp(setting, stamp, area, target, slotIndex, followBoth) != 1) return 0;
    }
    return 1;
}

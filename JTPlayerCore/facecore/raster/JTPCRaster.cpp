/*
 * Draws indexed triangle meshes into an image in software, either textured or as a wire frame,
 * with all mesh memory taken from a fixed pool of blocks inside the context. The two DrawMesh
 * functions reset the context, copy the geometry into a new mesh and pass it to JTPCRasterDraw,
 * which checks the images, clamps the rectangle and picks a span filler. FillMesh then fetches,
 * culls and sorts each triangle and sets up its edges, and RunRows steps those edges and calls the
 * filler once per row. WireMesh shares the fetching and culling but draws lines with its own pen.
 */
#include "raster/JTPCRaster.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Sums that may leave the 32-bit range wrap as two's complement, as the
// positions they step are defined to.
using ZT::internal::WrapAddFix;
using ZT::internal::WrapSubFix;
// n x 65,536 for a pixel count n.
constexpr int32_t ToFix(int64_t n) noexcept { return static_cast<int32_t>(static_cast<uint32_t>(n) << 16); }

// The smallest integer at or above a 16.16 value.
constexpr int32_t CeilFix(int32_t a) noexcept { return (a >> 16) + ((a & 0xFFFF) != 0 ? 1 : 0); }

unsigned char* BlockAddress(JTPCRasterContext* context, int i) noexcept { return context->blocks[i]; }

// JTPCRasterBufferAlloc demands this state, so a buffer that still owns blocks cannot be given new
// ones and lose the old.
bool IsEmpty(const JTPCRasterBuffer* buffer) noexcept
{
    return buffer->data.Get() == nullptr && buffer->count == 0 && buffer->elementSize == 0;
}

uint32_t BlocksFor(uint32_t n) noexcept
{
    // Rounds up without forming n + size - 1, which could wrap for large n. With block size B, n =
    // B gives 1, B + 1 gives 0 / B + 2 = 2, 2B still gives 2 and 2B + 1 gives 3.
    return n <= JTPC_RASTER_BLOCK_SIZE ? 1 : (n - (JTPC_RASTER_BLOCK_SIZE + 1)) / JTPC_RASTER_BLOCK_SIZE + 2;
}

// A descriptor the fillers can address: the pixel size its type implies, rows
// at least that wide, pixels present.
bool IsUsableImage(const QD2Image* image) noexcept
{
    // Type 6 has a pixel size but is refused here, both as a target and as a texture.
    if (image == nullptr || image->type < 0 || image->type > 5) return false;
    if (image->width < 1 || image->height < 1 || image->pixels == nullptr) return false;
    const int bpp = JTPCRasterBytesPerPixel(image->type);
    // The 64-bit product keeps a wide row from wrapping. A negative stride fails as well, because
    // the right side is positive.
    return image->bytesPerPixel == bpp && int64_t{image->stride} >= int64_t{image->width} * bpp;
}

// --- Triangle set-up and scan conversion -------------------------------------

struct FillState {
    // Running state of the current triangle: the row and the edge values at that row. It starts
    // zeroed for each triangle, so texture steps stay 0 where corners have no coordinates.
    JTPCRasterEdges edges;
    const JTPCRasterSampling* sampling;
    const JTPCRasterTarget* target;
};

// The flag is set by JTPCRasterGetVertex when the mesh has coordinates for that index.
bool HasTexCoords(const JTPCRasterVertex& v) noexcept { return (v.flags & JTPC_RASTER_VERTEX_TEXCOORD) != 0; }

// Both edges are evaluated at edges.row from their upper corner, so an edge
// that starts above row 0 begins where it would have been.
void LeftEdge(JTPCRasterEdges& e, const JTPCRasterVertex& upper, const JTPCRasterVertex& lower) noexcept
{
    const int32_t dy = WrapSubFix(lower.y, upper.y);
    // e.row must be set before this call. With upper.y = 2.25 and row 3 the offset is 0.75, so a
    // slope of 2 starts the edge 1.5 pixels right of the corner.
    const int32_t offset = WrapSubFix(ToFix(e.row), upper.y);
    e.dxLeft = ZTFixDiv(WrapSubFix(lower.x, upper.x), dy);
    e.xLeft = WrapAddFix(upper.x, ZTFixMul(e.dxLeft, offset));
    if (HasTexCoords(upper) && HasTexCoords(lower)) {
        const int32_t dudy = ZTFixDiv(WrapSubFix(lower.u, upper.u), dy);
        const int32_t dvdy = ZTFixDiv(WrapSubFix(lower.v, upper.v), dy);
        // The callers pass corners with upper.y strictly below lower.y, so dy is never 0 and turns
        // negative only when the height wraps past 32 bits. In that case the previous steps are
        // kept.
        if (dy > 0) {
            e.dudy = dudy;
            e.dvdy = dvdy;
        }
        e.u = WrapAddFix(upper.u, ZTFixMul(dudy, offset));
        e.v = WrapAddFix(upper.v, ZTFixMul(dvdy, offset));
    }
}

void RightEdge(JTPCRasterEdges& e, const JTPCRasterVertex& upper, const JTPCRasterVertex& lower) noexcept
{
    // Only x is followed on this side. The texture position is kept at the left edge, and dudx and
    // dvdx give its change across the row.
    e.dxRight = ZTFixDiv(WrapSubFix(lower.x, upper.x), WrapSubFix(lower.y, upper.y));
    e.xRight = WrapAddFix(upper.x, ZTFixMul(e.dxRight, WrapSubFix(ToFix(e.row), upper.y)));
}

void RunRows(FillState& s, int32_t endRow) noexcept
{
    const JTPCRasterTarget* t = s.target;
    unsigned char* pixels = static_cast<unsigned char*>(t->target->pixels);
    const ptrdiff_t stride = t->target->stride;
    const JTPCRasterSpanFiller filler = t->filler;
    // The end row is exclusive and limited to the rectangle's bottom. The top is not limited here,
    // so callers must start with e.row at 0 or above.
    const int32_t end = std::min(endRow, t->y1);
    JTPCRasterEdges& e = s.edges;
    for (; e.row < end; ++e.row) {
        filler(&e, s.sampling, pixels + static_cast<ptrdiff_t>(e.row) * stride, t);
        // The values are stepped after the filler has used them, so the first row is drawn with
        // exactly what the edge set-up computed.
        e.xRight = WrapAddFix(e.xRight, e.dxRight);
        e.xLeft = WrapAddFix(e.xLeft, e.dxLeft);
        e.v = WrapAddFix(e.v, e.dvdy);
        e.u = WrapAddFix(e.u, e.dudy);
    }
}

// A triangle with one horizontal edge a-b and its apex above or below it.
void FillFlat(FillState& s, const JTPCRasterVertex& apex, const JTPCRasterVertex& a, const JTPCRasterVertex& b,
              bool edgeOnTop) noexcept
{
    // On equal x, a counts as the left corner.
    const bool aLeft = !(b.x < a.x);
    const JTPCRasterVertex& left = aLeft ? a : b;
    const JTPCRasterVertex& right = aLeft ? b : a;
    JTPCRasterEdges& e = s.edges;
    int32_t first;
    int32_t end;
    if (HasTexCoords(apex)) {
        // The change per pixel is the same all over the triangle, so it is measured once along the
        // horizontal edge. If u grows by 64 texels over 32 pixels, dudx is 2.
        const int32_t width = WrapSubFix(right.x, left.x);
        e.dudx = ZTFixDiv(WrapSubFix(right.u, left.u), width);
        e.dvdx = ZTFixDiv(WrapSubFix(right.v, left.v), width);
    }
    if (edgeOnTop) {
        // Rounding both ends up makes stacked triangles meet without a gap or a row drawn twice:
        // 1.5 to 4.0 covers rows 2 and 3, and a neighbour starting at 4.0 begins with row 4.
        first = CeilFix(left.y);
        end = CeilFix(apex.y);
        e.row = first;
        LeftEdge(e, left, apex);
        RightEdge(e, right, apex);
    } else {
        first = CeilFix(apex.y);
        end = CeilFix(left.y);
        e.row = first;
        LeftEdge(e, apex, left);
        RightEdge(e, apex, right);
    }
    if (first < 0) {
        // Steps times the rows skipped, exactly as evaluating at row 0 would give.
        const int32_t skipped = ToFix(-int64_t{first});
        // With first = -3 the skipped count is 3.0, so a dxLeft of 0.5 moves the left edge by 1.5.
        e.xLeft = WrapAddFix(e.xLeft, ZTFixMul(e.dxLeft, skipped));
        e.xRight = WrapAddFix(e.xRight, ZTFixMul(e.dxRight, skipped));
        e.u = WrapAddFix(e.u, ZTFixMul(e.dudy, skipped));
        e.v = WrapAddFix(e.v, ZTFixMul(e.dvdy, skipped));
        // From here on the row addresses a line of the image, so it must not stay negative.
        e.row = 0;
    }
    RunRows(s, end);
}

void FillGeneral(FillState& s, const JTPCRasterVertex& top, const JTPCRasterVertex& middle,
                 const JTPCRasterVertex& bottom) noexcept
{
    JTPCRasterEdges& e = s.edges;
    // The triangle is split at the height of its middle corner, and t is how far down the long
    // edge from top to bottom that height lies. For corners (0, 0), (10, 4) and (8, 8), t = 0.5
    // and the long edge is at x = 4 there. The middle corner is then on the right and the width is
    // 6.
    const int32_t t = ZTFixDiv(WrapSubFix(middle.y, top.y), WrapSubFix(bottom.y, top.y));
    const int32_t xl = WrapAddFix(top.x, ZTFixMul(WrapSubFix(bottom.x, top.x), t));
    const bool middleLeft = middle.x < xl;
    const int32_t width = middleLeft ? WrapSubFix(xl, middle.x) : WrapSubFix(middle.x, xl);
    if (HasTexCoords(top)) {
        const int32_t ul = WrapAddFix(top.u, ZTFixMul(WrapSubFix(bottom.u, top.u), t));
        const int32_t vl = WrapAddFix(top.v, ZTFixMul(WrapSubFix(bottom.v, top.v), t));
        // Both differences are taken right minus left, matching the sign of width, so the
        // gradients always describe a step to the right.
        e.dudx = ZTFixDiv(middleLeft ? WrapSubFix(ul, middle.u) : WrapSubFix(middle.u, ul), width);
        e.dvdx = ZTFixDiv(middleLeft ? WrapSubFix(vl, middle.v) : WrapSubFix(middle.v, vl), width);
    }
    // The row is set first because LeftEdge and RightEdge evaluate at e.row. Clamping it to 0 lets
    // them start directly at the first visible row, so no skipped rows need adding afterwards.
    e.row = std::max(0, CeilFix(top.y));
    if (middleLeft) {
        LeftEdge(e, top, middle);
        RightEdge(e, top, bottom);
    } else {
        LeftEdge(e, top, bottom);
        RightEdge(e, top, middle);
    }
    // If the upper part lies wholly above row 0, the end is not past the start and nothing is
    // drawn.
    RunRows(s, CeilFix(middle.y));

    // The lower part evaluates both edges afresh from their corners, the long one included, so
    // stepping errors of the upper part do not carry over.
    e.row = std::max(0, CeilFix(middle.y));
    if (middleLeft) {
        LeftEdge(e, middle, bottom);
        RightEdge(e, top, bottom);
    } else {
        LeftEdge(e, top, bottom);
        RightEdge(e, middle, bottom);
    }
    RunRows(s, CeilFix(bottom.y));
}

// The three corners of triangle t, translated into the rectangle's frame.
int FetchTriangle(const JTPCRasterMesh* mesh, const JTPCRasterTarget* target, uint32_t t, JTPCRasterVertex v[3])
{
    // A triangle is three 16-bit indices, 6 bytes. They are copied out with memcpy because the
    // buffer holds plain bytes.
    const unsigned char* indices = mesh->triangles.data.Get() + size_t{t} * 6;
    for (int k = 0; k < 3; ++k) {
        uint16_t index;
        std::memcpy(&index, indices + 2 * k, sizeof index);
        // Cleared first because JTPCRasterGetVertex leaves u, v and colour alone when the mesh has
        // none for this index.
        v[k] = JTPCRasterVertex{};
        const int r = JTPCRasterGetVertex(mesh, index, &v[k]);
        if (r <= 0) return r;
        v[k].x = WrapSubFix(v[k].x, ToFix(target->x0));
        v[k].y = WrapSubFix(v[k].y, ToFix(target->y0));
    }
    return 1;
}

// True when the triangle faces away from the wanted side.
bool FacesAway(const JTPCRasterVertex v[3], int facing) noexcept
{
    // Only the low 16 bits count, read as signed: 65535 means -1, and 65536 means 0, which lets
    // both sides through.
    const int f = static_cast<int16_t>(static_cast<uint16_t>(facing));
    if (f == 0) return false;
    const double d1x = WrapSubFix(v[1].x, v[0].x) / 65536.0;
    const double d1y = WrapSubFix(v[1].y, v[0].y) / 65536.0;
    const double d2x = WrapSubFix(v[2].x, v[0].x) / 65536.0;
    const double d2y = WrapSubFix(v[2].y, v[0].y) / 65536.0;
    // The cross product of two sides, whose sign gives the winding. Corners (0, 0), (10, 0), (0,
    // 10) give c = 100, so facing 1 rejects them and facing -1 keeps them. Triangles without area
    // give 0 and are rejected for either side. Doubles hold products that 16.16 could not.
    const double c = d2y * d1x - d2x * d1y;
    return c * f >= 0;
}

void SortByY(JTPCRasterVertex v[3]) noexcept
{
    // After the first two swaps v[0] is the topmost corner, and the third orders the other two.
    // Corners of equal y are not exchanged.
    if (v[1].y < v[0].y) std::swap(v[0], v[1]);
    if (v[2].y < v[0].y) std::swap(v[0], v[2]);
    if (v[2].y < v[1].y) std::swap(v[1], v[2]);
}

uint32_t TriangleCount(const JTPCRasterMesh* mesh) noexcept
{
    // A mesh whose index buffer has no memory counts as having no triangles.
    return mesh->triangles.data.Get() == nullptr ? 0 : mesh->triangles.count;
}

int FillMesh(const JTPCRasterMesh* mesh, const JTPCRasterTarget* target, int facing)
{
    if (mesh == nullptr || target == nullptr || mesh->vertices.byteSize == 0) return JTPC_RASTER_E_ARG;
    // Used without a test below, so the caller must have checked the texture, as JTPCRasterDraw
    // does.
    const QD2Image* texture = mesh->texture.Get();
    const JTPCRasterSampling sampling{texture, mesh->flags, mesh->opacity};
    const int32_t texW = ToFix(texture->width);
    const int32_t texH = ToFix(texture->height);
    // The limits are 64-bit because an image more than 32,767 pixels wide or high would overflow
    // 16.16.
    const int64_t x1 = int64_t{target->x1} << 16;
    const int64_t y1 = int64_t{target->y1} << 16;
    const uint32_t count = TriangleCount(mesh);
    for (uint32_t t = 0; t < count; ++t) {
        JTPCRasterVertex v[3];
        const int r = FetchTriangle(mesh, target, t, v);
        // A failed fetch ends the whole mesh, and triangles already drawn remain in the target.
        if (r <= 0) return r;
        // The winding must be tested before SortByY, which reorders the corners and so can reverse
        // it.
        if (FacesAway(v, facing)) continue;
        for (auto& corner : v) {
            // Coordinates become texel positions: u = 0.5 on a texture 256 wide becomes 128.
            corner.u = ZTFixMul(corner.u, texW);
            corner.v = ZTFixMul(corner.v, texH);
        }
        if (v[0].x == v[1].x && v[1].x == v[2].x) continue;
        // This also protects the edge set-up, which divides by the height: past this point the top
        // and bottom corners differ in y.
        if (v[0].y == v[1].y && v[1].y == v[2].y) continue;
        SortByY(v);
        if (v[2].y < 0 || v[0].y >= y1) continue;
        // Only triangles wholly beyond one side are dropped. One that straddles a side goes on,
        // and its horizontal clipping is left to the filler.
        if (v[0].x < 0 && v[1].x < 0 && v[2].x < 0) continue;
        if (v[0].x >= x1 && v[1].x >= x1 && v[2].x >= x1) continue;

        FillState s{JTPCRasterEdges{}, &sampling, target};
        // The corners are sorted, so equality here means a flat top and equality of the last two a
        // flat bottom. FillGeneral therefore gets three distinct heights, which its divisions
        // need.
        if (v[0].y == v[1].y) {
            FillFlat(s, v[2], v[0], v[1], true);
        } else if (v[1].y == v[2].y) {
            FillFlat(s, v[0], v[1], v[2], false);
        } else {
            FillGeneral(s, v[0], v[1], v[2]);
        }
    }
    return 1;
}

// --- Wire frame --------------------------------------------------------------

// The wire colour in the target's own pixel layout, little-endian.
uint32_t WireColour(int type) noexcept
{
    constexpr uint32_t b = JTPC_RASTER_WIRE_COLOUR & 0xFF;
    constexpr uint32_t g = (JTPC_RASTER_WIRE_COLOUR >> 8) & 0xFF;
    constexpr uint32_t r = (JTPC_RASTER_WIRE_COLOUR >> 16) & 0xFF;
    // Each channel keeps its top bits. Full red alone would give 0xF800 for type 2, 0x7C00 for
    // type 3 and 0x0F00 for type 4.
    switch (type) {
    case 0:
    case 1:
        return JTPC_RASTER_WIRE_COLOUR;
    case 2:
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case 3:
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case 4:
        return (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
    default:
        // A one-byte pixel is read as the first colour channel everywhere else.
        return b;
    }
}

// Writes one pixel of a prepared colour. Line does no clipping of its own and relies on Plot to
// drop what falls outside the image.
struct WirePen {
    unsigned char* pixels;
    ptrdiff_t stride;
    int bpp;
    int width;
    int height;
    unsigned char colour[4];

    void Plot(int x, int y) const noexcept
    {
        if (x < 0 || x >= width || y < 0 || y >= height) return;
        std::memcpy(pixels + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * bpp, colour,
                    static_cast<size_t>(bpp));
    }
};

void Line(const WirePen& pen, int xa, int ya, int xb, int yb) noexcept
{
    // Ordering the ends by y means that y only ever grows, so only x needs a direction.
    if (yb < ya) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    // Lengths of up to 2^32 pixels: 64-bit counts and error terms.
    const int64_t dy = int64_t{yb} - ya;
    const int64_t dx = xb > xa ? int64_t{xb} - xa : int64_t{xa} - xb;
    const int xStep = xb > xa ? 1 : -1;
    int64_t x = xa;
    int64_t y = ya;
    if (dx >= dy) {
        // The error starts half a step early, in doubled units, and y advances when it reaches 0.
        // From (0, 0) to (4, 2) it starts at -4 and plots (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
        // Both ends are included, so a line of length 0 still plots one pixel.
        int64_t error = -dx;
        for (int64_t i = 0; i <= dx; ++i) {
            pen.Plot(static_cast<int>(x), static_cast<int>(y));
            x += xStep;
            error += 2 * dy;
            if (error >= 0) {
                ++y;
                error -= 2 * dx;
            }
        }
    } else {
        // On a steep line the roles change: y moves at every step and x follows the error.
        int64_t error = -dy;
        for (int64_t i = 0; i <= dy; ++i) {
            pen.Plot(static_cast<int>(x), static_cast<int>(y));
            ++y;
            error += 2 * dx;
            if (error >= 0) {
                x += xStep;
                error -= 2 * dy;
            }
        }
    }
}

int WireMesh(const JTPCRasterMesh* mesh, const JTPCRasterTarget* target, int facing)
{
    if (mesh == nullptr || target == nullptr || mesh->vertices.byteSize == 0) return JTPC_RASTER_E_ARG;
    const QD2Image* image = target->target;
    WirePen pen{static_cast<unsigned char*>(image->pixels),
                image->stride,
                image->bytesPerPixel,
                image->width,
                image->height,
                {}};
    const uint32_t colour = WireColour(image->type);
    // The colour is stored low byte first, so Plot can copy just the first bpp bytes whatever the
    // pixel size.
    for (int k = 0; k < 4; ++k) pen.colour[k] = static_cast<unsigned char>(colour >> (8 * k));
    const int64_t x1 = int64_t{target->x1} << 16;
    const int64_t y1 = int64_t{target->y1} << 16;
    const uint32_t count = TriangleCount(mesh);
    for (uint32_t t = 0; t < count; ++t) {
        JTPCRasterVertex v[3];
        const int r = FetchTriangle(mesh, target, t, v);
        if (r <= 0) return r;
        if (FacesAway(v, facing)) continue;
        SortByY(v);
        // A triangle that only touches the limit is kept here, unlike in FillMesh.
        if (v[2].y < 0 || v[0].y > y1) continue;
        if (v[0].x < 0 && v[1].x < 0 && v[2].x < 0) continue;
        if (v[0].x > x1 && v[1].x > x1 && v[2].x > x1) continue;
        // The shift rounds down, so -0.5 becomes pixel -1 and is dropped instead of landing on
        // column 0.
        const int x[3] = {v[0].x >> 16, v[1].x >> 16, v[2].x >> 16};
        const int y[3] = {v[0].y >> 16, v[1].y >> 16, v[2].y >> 16};
        Line(pen, x[0], y[0], x[1], y[1]);
        Line(pen, x[0], y[0], x[2], y[2]);
        Line(pen, x[1], y[1], x[2], y[2]);
    }
    return 1;
}

int DrawMeshOnContext(JTPCRasterContext* context, const QD2Image* source, const QD2Image* target, uint16_t vertexCount,
                      const ZTFixed* vertices, const ZTFixed* texCoords, uint16_t triangleCount,
                      const uint16_t* indices, int mode, int facing, bool useOpacity, int opacity)
{
    if (source == nullptr || texCoords == nullptr || target == nullptr || vertices == nullptr) return 0;
    JTPCRasterMesh* mesh = nullptr;
    // This wipes every block of the context, so each draw starts with an empty pool and any mesh
    // made earlier on the same context is lost. That is also why nothing is released on the
    // failure paths.
    if (JTPCRasterInitContext(context) <= 0) return 0;
    if (JTPCRasterCreateMesh(context, &mesh) <= 0) return 0;
    if (JTPCRasterSetVertices(context, mesh, vertexCount, vertices, triangleCount, indices) <= 0) return 0;
    if (JTPCRasterSetTexCoords(context, mesh, vertexCount, texCoords) <= 0) return 0;
    if (JTPCRasterSetTexture(context, mesh, source) <= 0) return 0;
    // The value and its switch are separate: the fillers are chosen from the sampling's flags as
    // well as its opacity, so both are set before the draw.
    if (JTPCRasterSetOpacity(context, mesh, opacity) <= 0) return 0;
    if (JTPCRasterEnableOpacity(context, mesh, useOpacity ? 1 : 0) <= 0) return 0;
    // Negative error codes are reduced to 0 here, so callers learn only whether the drawing
    // succeeded.
    return JTPCRasterDraw(mesh, 0, target->width, 0, target->height, mode, facing, target, nullptr) > 0 ? 1 : 0;
}

}  // namespace

int JTPCRasterBytesPerPixel(int type)
{
    static constexpr int kBytes[7] = {4, 3, 2, 2, 2, 1, 12};
    // Unknown types give 0, which callers must not take for a usable size.
    return type >= 0 && type <= 6 ? kBytes[type] : 0;
}

// --- Context and allocator -----------------------------------------------------

int JTPCRasterInitContext(JTPCRasterContext* context)
{
    if (context == nullptr) return JTPC_RASTER_E_ARG;
    // Zeroing is also what frees all blocks, so JTPC_RASTER_BLOCK_FREE has to be 0.
    std::memset(context, 0, sizeof *context);
    return 1;
}

void* JTPCRasterAlloc(JTPCRasterContext* context, uint32_t n)
{
    if (context == nullptr || n == 0) return nullptr;
    const uint32_t needed = BlocksFor(n);
    // First fit: takes the lowest run of free neighbours that is long enough. For two blocks with
    // 0 and 2 in use and the rest free, the result is block 3. A request larger than the pool
    // never enters the loop and gives null.
    for (uint32_t i = 0; i + needed <= JTPC_RASTER_BLOCK_COUNT; ++i) {
        uint32_t k = 0;
        while (k < needed && context->blockFlags[i + k] == JTPC_RASTER_BLOCK_FREE) ++k;
        if (k < needed) continue;
        // The first block is marked differently from the rest so that JTPCRasterFree can find the
        // end of the run without a stored length, even when another allocation follows directly.
        context->blockFlags[i] = JTPC_RASTER_BLOCK_FIRST;
        for (k = 1; k < needed; ++k) context->blockFlags[i + k] = JTPC_RASTER_BLOCK_MORE;
        return BlockAddress(context, static_cast<int>(i));
    }
    return nullptr;
}

void JTPCRasterFree(JTPCRasterContext* context, JTPCRasterBuffer* buffer)
{
    if (buffer == nullptr) return;
    // The buffer is emptied even without a context, but its blocks return to the pool only when
    // one is given.
    buffer->count = 0;
    buffer->elementSize = 0;
    buffer->byteSize = 0;
    buffer->capacity = 0;
    unsigned char* data = buffer->data.Get();
    if (context != nullptr && data != nullptr) {
        for (int i = 0; i < JTPC_RASTER_BLOCK_COUNT; ++i) {
            // Only an address that begins a block matches; any other pointer releases nothing.
            if (BlockAddress(context, i) != data) continue;
            context->blockFlags[i] = JTPC_RASTER_BLOCK_FREE;
            for (int k = i + 1; k < JTPC_RASTER_BLOCK_COUNT && context->blockFlags[k] == JTPC_RASTER_BLOCK_MORE; ++k) {
                context->blockFlags[k] = JTPC_RASTER_BLOCK_FREE;
            }
            break;
        }
    }
    buffer->data.Set(nullptr);
}

int JTPCRasterBufferAlloc(JTPCRasterContext* context, JTPCRasterBuffer* buffer, uint32_t n)
{
    // Only data and capacity are set here. The count and element size stay 0 until
    // JTPCRasterBufferSet fills them in.
    if (context == nullptr || buffer == nullptr || !IsEmpty(buffer) || n < 1) return JTPC_RASTER_E_ARG;
    unsigned char* data = static_cast<unsigned char*>(JTPCRasterAlloc(context, n));
    buffer->data.Set(data);
    // A failed allocation holds nothing: a later request of the same size
    // must allocate again rather than copy into no memory.
    buffer->capacity = data != nullptr ? n : 0;
    return data != nullptr ? 1 : JTPC_RASTER_E_NOROOM;
}

int JTPCRasterBufferSet(JTPCRasterContext* context, JTPCRasterBuffer* buffer, uint32_t count, uint32_t elementSize,
                        const void* source)
{
    if (context == nullptr || buffer == nullptr || count == 0 || elementSize == 0) return JTPC_RASTER_E_ARG;
    // Multiplied in 64 bits so that an oversized request is seen instead of wrapping to a small
    // one.
    const uint64_t bytes = uint64_t{count} * elementSize;
    if (bytes > UINT32_MAX) {
        JTPCRasterFree(context, buffer);
        return JTPC_RASTER_E_NOROOM;
    }
    // Memory that is large enough is reused and keeps its capacity: 60 bytes fit into an earlier
    // 120. To grow, the old blocks are freed first, which JTPCRasterBufferAlloc requires and which
    // lets them serve the new request. The old contents are then gone even if that request fails.
    if (bytes > buffer->capacity || buffer->data.Get() == nullptr) {
        JTPCRasterFree(context, buffer);
        const int r = JTPCRasterBufferAlloc(context, buffer, static_cast<uint32_t>(bytes));
        if (r <= 0) return r;
    }
    buffer->count = count;
    buffer->elementSize = elementSize;
    buffer->byteSize = static_cast<uint32_t>(bytes);
    // Without a source the buffer is sized but its bytes keep whatever they held.
    if (source != nullptr) std::memcpy(buffer->data.Get(), source, static_cast<size_t>(bytes));
    return 1;
}

void JTPCRasterBufferAt(const JTPCRasterBuffer* buffer, uint32_t k, void** out)
{
    if (out == nullptr) return;
    // An index past the end is reported as null, and JTPCRasterGetVertex relies on this to tell
    // which attributes a vertex has.
    if (buffer == nullptr || k >= buffer->count || buffer->data.Get() == nullptr) {
        *out = nullptr;
        return;
    }
    *out = buffer->data.Get() + size_t{k} * buffer->elementSize;
}

// --- Mesh ------------------------------------------------------------------------

int JTPCRasterCreateMesh(JTPCRasterContext* context, JTPCRasterMesh** handle)
{
    if (context == nullptr || handle == nullptr) return JTPC_RASTER_E_ARG;
    // The handle must be null or point to a live mesh of this context, since an old mesh is
    // released through it. An uninitialised pointer is not acceptable.
    if (*handle != nullptr) JTPCRasterReleaseMesh(context, handle);
    void* block = JTPCRasterAlloc(context, sizeof(JTPCRasterMesh));
    if (block == nullptr) return JTPC_RASTER_E_NOROOM;
    // The mesh is constructed inside the context's own block, so it lives no longer than the
    // context or its next reset.
    JTPCRasterMesh* mesh = new (block) JTPCRasterMesh{};
    mesh->marker = 1;
    *handle = mesh;
    return 1;
}

int JTPCRasterReleaseMesh(JTPCRasterContext* context, JTPCRasterMesh** handle)
{
    if (context == nullptr || handle == nullptr) return JTPC_RASTER_E_ARG;
    // A null mesh is accepted and still returns 1, so releasing twice does no harm.
    if (JTPCRasterMesh* mesh = *handle) {
        JTPCRasterFree(context, &mesh->vertices);
        JTPCRasterFree(context, &mesh->colours);
        JTPCRasterFree(context, &mesh->texCoords);
        JTPCRasterFree(context, &mesh->triangles);
    }
    *handle = nullptr;
    return 1;
}

int JTPCRasterSetVertices(JTPCRasterContext* context, JTPCRasterMesh* mesh, uint16_t vertexCount,
                          const ZTFixed* vertices, uint16_t triangleCount, const uint16_t* indices)
{
    if (context == nullptr || mesh == nullptr || vertices == nullptr || indices == nullptr) return JTPC_RASTER_E_ARG;
    if (vertexCount == 0 || triangleCount == 0) return JTPC_RASTER_E_ARG;
    // All indices are checked before a buffer changes, so a refused call leaves the mesh as it
    // was. Drawing depends on this check to find a position for every corner.
    for (uint32_t i = 0; i < 3u * triangleCount; ++i) {
        if (indices[i] >= vertexCount) return JTPC_RASTER_E_INDEX;
    }
    // A position is three 32-bit values, 12 bytes. Colours and texture coordinates from an earlier
    // call are not cleared.
    int r = JTPCRasterBufferSet(context, &mesh->vertices, vertexCount, 12, vertices);
    if (r <= 0) return r;
    r = JTPCRasterBufferSet(context, &mesh->triangles, triangleCount, 6, indices);
    if (r <= 0) {
        // Everything is dropped together, so the mesh is not left with positions but no triangles.
        // The empty vertex buffer then makes a draw return JTPC_RASTER_E_ARG.
        JTPCRasterFree(context, &mesh->vertices);
        JTPCRasterFree(context, &mesh->colours);
        JTPCRasterFree(context, &mesh->texCoords);
        JTPCRasterFree(context, &mesh->triangles);
    }
    return r;
}

int JTPCRasterSetTexCoords(JTPCRasterContext* context, JTPCRasterMesh* mesh, uint16_t count, const ZTFixed* coords)
{
    if (context == nullptr || mesh == nullptr || coords == nullptr || count == 0) return JTPC_RASTER_E_ARG;
    // Two 32-bit values per vertex. The count is not compared with the vertex count; vertices
    // beyond it are fetched without the coordinate flag.
    return JTPCRasterBufferSet(context, &mesh->texCoords, count, 8, coords);
}

int JTPCRasterSetColours(JTPCRasterContext* context, JTPCRasterMesh* mesh, uint16_t count, const uint32_t* colours)
{
    if (context == nullptr || mesh == nullptr || colours == nullptr || count == 0) return JTPC_RASTER_E_ARG;
    return JTPCRasterBufferSet(context, &mesh->colours, count, 4, colours);
}

int JTPCRasterSetTexture(JTPCRasterContext* context, JTPCRasterMesh* mesh, const QD2Image* texture)
{
    if (context == nullptr || mesh == nullptr || texture == nullptr) return JTPC_RASTER_E_ARG;
    // Checks the type alone. Size, stride and pixels are examined when the mesh is drawn, where
    // type 6 is refused.
    if (texture->type < 0 || texture->type > 6) return JTPC_RASTER_E_ARG;
    mesh->texture.Set(texture);
    return 1;
}

int JTPCRasterSetOpacity(JTPCRasterContext*, JTPCRasterMesh* mesh, int value)
{
    // Only the low byte is kept: 256 becomes 0 and -1 becomes 255. A null mesh is ignored and
    // still reported as success.
    if (mesh != nullptr) mesh->opacity = static_cast<uint32_t>(value) & 0xFF;
    return 1;
}

int JTPCRasterEnableOpacity(JTPCRasterContext*, JTPCRasterMesh* mesh, int on)
{
    if (mesh != nullptr)
        mesh->flags = on ? mesh->flags | JTPC_RASTER_FLAG_OPACITY : mesh->flags & ~JTPC_RASTER_FLAG_OPACITY;
    return 1;
}

int JTPCRasterKeepOutside(JTPCRasterContext*, JTPCRasterMesh* mesh, int on)
{
    if (mesh != nullptr) {
        mesh->flags = on ? mesh->flags | JTPC_RASTER_FLAG_KEEP_OUTSIDE : mesh->flags & ~JTPC_RASTER_FLAG_KEEP_OUTSIDE;
    }
    return 1;
}

int JTPCRasterCheckFlag(int value) { return value != 0 ? 1 : JTPC_RASTER_E_ARG; }

int JTPCRasterGetVertex(const JTPCRasterMesh* mesh, uint32_t index, JTPCRasterVertex* out)
{
    if (mesh == nullptr || out == nullptr) return 0;
    void* p = nullptr;
    JTPCRasterBufferAt(&mesh->vertices, index, &p);
    // Only the position is required. A missing colour or texture coordinate just leaves its flag
    // clear.
    if (p == nullptr) return JTPC_RASTER_E_FETCH;
    int32_t xyz[3];
    std::memcpy(xyz, p, sizeof xyz);
    out->x = xyz[0];
    out->y = xyz[1];
    out->z = xyz[2];
    // Cleared first so that a reused vertex does not claim attributes of its previous index.
    out->flags &= ~(JTPC_RASTER_VERTEX_COLOUR | JTPC_RASTER_VERTEX_TEXCOORD);
    JTPCRasterBufferAt(&mesh->colours, index, &p);
    if (p != nullptr) {
        std::memcpy(&out->colour, p, sizeof out->colour);
        out->flags |= JTPC_RASTER_VERTEX_COLOUR;
    }
    JTPCRasterBufferAt(&mesh->texCoords, index, &p);
    if (p != nullptr) {
        int32_t uv[2];
        std::memcpy(uv, p, sizeof uv);
        out->u = uv[0];
        out->v = uv[1];
        out->flags |= JTPC_RASTER_VERTEX_TEXCOORD;
    }
    return 1;
}

// --- Drawing -------------------------------------------------------------------------

int JTPCRasterDraw(JTPCRasterMesh* mesh, int x0, int x1, int y0, int y1, int mode, int facing, const QD2Image* target,
                   const QD2Image* second)
{
    if (mesh == nullptr || target == nullptr || target->type < 0 || target->type > 6) return JTPC_RASTER_E_ARG;
    if (second != nullptr) {
        if (second->type < 0 || second->type > 6) return JTPC_RASTER_E_ARG;
        // A second image must match the target in width and height, so a position in one is valid
        // in the other.
        if (second->width != target->width || second->height != target->height) return JTPC_RASTER_E_ARG;
    }
    if (target->width < 1 || target->height < 1) return JTPC_RASTER_E_ARG;
    // No filler or wire colour exists for the floating-point type, and every
    // pixel is addressed by the size its type implies.
    if (!IsUsableImage(target)) return JTPC_RASTER_E_ARG;
    if (mode < JTPC_RASTER_MODE_WIRE || mode > JTPC_RASTER_MODE_NEAREST) return JTPC_RASTER_E_ARG;

    JTPCRasterTarget t{};
    // The rectangle is limited to the image here, and RunRows relies on y1 not passing the last
    // row.
    t.x0 = std::clamp(x0, 0, target->width);
    t.x1 = std::clamp(x1, 0, target->width);
    t.y0 = std::clamp(y0, 0, target->height);
    t.y1 = std::clamp(y1, 0, target->height);
    t.target = target;
    t.second = second;

    // Handled before the texture checks, so a wire frame can be drawn from a mesh without a
    // texture.
    if (mode == JTPC_RASTER_MODE_WIRE) {
        // A failing pass is reported as the fill modes report it.
        const int r = WireMesh(mesh, &t, facing);
        return r > 0 ? 1 : (r == 0 ? 0 : r);
    }

    const QD2Image* texture = mesh->texture.Get();
    if (!IsUsableImage(texture)) return JTPC_RASTER_E_ARG;
    // Serves only to choose the filler; FillMesh builds its own copy from the same mesh fields.
    const JTPCRasterSampling sampling{texture, mesh->flags, mesh->opacity};
    // The bilinear mode has one filler for every target type, while the other two choose theirs by
    // type and sampling.
    if (mode == JTPC_RASTER_MODE_BILINEAR) {
        t.filler = JTPCSpanBilinear;
    } else if (mode == JTPC_RASTER_MODE_FILTERED) {
        t.filler = JTPCSelectFilteredSpan(target->type, &sampling);
    } else {
        t.filler = JTPCSelectNearestSpan(target->type, &sampling);
    }
    // A selection without a filler for this combination ends the draw before any pixel changes.
    if (t.filler == nullptr) return JTPC_RASTER_E_ARG;
    const int r = FillMesh(mesh, &t, facing);
    return r <= 0 ? r : 1;
}

void JTPCRasterPutPixel(int x, int y, uint32_t value, const JTPCRasterTarget* target)
{
    // There is no bounds test as in WirePen::Plot, so x and y must already lie inside the image.
    const QD2Image* image = target->target;
    unsigned char* p = static_cast<unsigned char*>(image->pixels) + static_cast<ptrdiff_t>(x) * image->bytesPerPixel
                       + static_cast<ptrdiff_t>(y) * image->stride;
    // The pixel's own bytes only: a 32-bit store on a smaller pixel would
    // reach into the next one, or past the end of the last row.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    // The low bytes go first: 0x11223344 on a 2-byte pixel stores 44 and 33. The clamp keeps the
    // copy within the four prepared bytes.
    std::memcpy(p, bytes, static_cast<size_t>(std::clamp(image->bytesPerPixel, 0, 4)));
}

int JTPCRasterDrawMeshEx(JTPCRasterContext* context, const QD2Image* source, const QD2Image* target,
                         uint16_t vertexCount, const ZTFixed* vertices, const ZTFixed* texCoords,
                         uint16_t triangleCount, const uint16_t* indices, int mode, int facing, int opacity)
{
    // Opacity is switched on here, and only the low 8 bits of the given value take effect.
    return DrawMeshOnContext(context, source, target, vertexCount, vertices, texCoords, triangleCount, indices, mode,
                             facing, true, opacity);
}

int JTPCRasterDrawMesh(JTPCRasterContext* context, const QD2Image* source, const QD2Image* target, uint16_t vertexCount,
                       const ZTFixed* vertices, const ZTFixed* texCoords, uint16_t triangleCount,
                       const uint16_t* indices, int mode, int facing)
{
    // Opacity 0 with the opacity fillers would draw nothing on BGRA and RGB565
    // targets while reporting success; the caller asks for the picture itself.
    return DrawMeshOnContext(context, source, target, vertexCount, vertices, texCoords, triangleCount, indices, mode,
                             facing, false, 0);
}

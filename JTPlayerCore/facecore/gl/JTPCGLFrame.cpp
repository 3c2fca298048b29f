/*
 * Sets up the orthographic view of a frame, draws the layer beneath the characters, reads the
 * frame buffer back into an image and turns a window pixel into a scene point. Drawing and picking
 * both go through JTPCSetProjectionGL, so a picked point matches what was drawn only when the same
 * global area and pictures are passed to both. Extents are computed apart from the OpenGL calls,
 * which lets the base layer fill exactly the area the projection shows. Results live in the
 * current context's matrices and switches, so each routine depends on what ran before it.
 */
#include "gl/JTPCGLFrame.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "ZTImage.h"

using namespace ZT::internal;

namespace {

constexpr double kPi = 3.14159265358979323846;
// 256 mesh units make 100 scene units, half of the shorter side: a mesh coordinate of 128 lands at
// 50.
constexpr float kMeshToScene = 100.0f / 256.0f;

double Radians(double degrees) { return degrees / 180.0 * kPi; }

// Turns the point counter-clockwise about the origin, in place, with the angle in radians: (0, 1)
// by a quarter turn becomes (-1, 0).
void Rotate(double angle, double* x, double* y)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Both results are formed before either is stored, because the second still needs the old x.
    const double rx = *x * c - *y * s;
    const double ry = *x * s + *y * c;
    *x = rx;
    *y = ry;
}

bool HasSides(const _ZTImage* image) { return image != nullptr && image->width != 0 && image->height != 0; }

void BackgroundRgb(const _JTPCGlobalArea* global, float rgb[3])
{
    // Red sits in the lowest byte, so 0x0000FF gives (1, 0, 0); the top byte is ignored.
    const uint32_t c = global->backgroundColour;
    rgb[0] = static_cast<float>(c & 0xFF) / 255.0f;
    rgb[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    rgb[2] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
}

// The target's quad corners in the order (right, bottom), (right, top),
// (left, top), (left, bottom).
void TargetQuad(const _ZTImage* target, float quad[8])
{
    const float w = static_cast<float>(target->width);
    const float h = static_cast<float>(target->height);
    float ex = 100.0f;
    float ey = 100.0f;
    // A 640 x 480 target gives ex = 133.33 and ey = 100. Equal sides take the else branch and give
    // 100 for both.
    if (target->width > target->height)
        ex = 100.0f * w / h;
    else
        ey = 100.0f * h / w;
    const float q[8] = {ex, -ey, ex, ey, -ex, ey, -ex, -ey};
    std::memcpy(quad, q, sizeof q);
}

// Leaves both client arrays enabled and pointing at the caller's arrays. Callers switch them off
// afterwards, since a later draw with them on could read stack memory that is gone.
void DrawArrayQuad(const float positions[8], const float coords[8])
{
    static const GLushort kQuad[4] = {0, 1, 2, 3};
    glDisable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glDrawElements(GL_QUADS, 4, GL_UNSIGNED_SHORT, kQuad);
}

}  // namespace

void ZT::internal::JTPCProjectionSize(const _ZTImage* reference, const _ZTImage* fallback, int* width,
                                      int* height) noexcept
{
    // A picture with a single zero side is passed over as a whole, so width and height come from
    // the same picture.
    const _ZTImage* image = HasSides(reference) ? reference : HasSides(fallback) ? fallback : nullptr;
    *width = image ? image->width : 1;
    *height = image ? image->height : 1;
}

void ZT::internal::JTPCProjectionExtents(const _JTPCGlobalArea* global, int width, int height, JTPCOrthoExtents* raw,
                                         JTPCOrthoExtents* used) noexcept
{
    // The zooms multiply and widen the extents, so a larger product shows more of the scene and
    // makes the picture smaller: a product of 2 halves it.
    const float f = global->cameraA.zoom * global->cameraB.zoom;
    const double W = width;
    const double H = height;
    JTPCOrthoExtents e{};
    if (width > height) {
        // The ratio of view to picture along the longer side scales both axes. A 640 x 480 picture
        // in a 640 wide view at zoom 1 spans ±133.33 by ±100; a 1280 wide view doubles that, so
        // the picture keeps its pixel size. The view's other side is not consulted, so shapes stay
        // undistorted only when the view has the picture's proportions.
        const double r = global->viewWidth / W;
        e = {-100.0 * (W / H) * f * r, 100.0 * (W / H) * f * r, -100.0 * f * r, 100.0 * f * r};
    } else {
        const double r = global->viewHeight / H;
        e = {-100.0 * f * r, 100.0 * f * r, -100.0 * (H / W) * f * r, 100.0 * (H / W) * f * r};
    }
    if (raw) *raw = e;
    if (used) {
        *used = e;
        // A zero zoom or view size makes the extents zero, and glOrtho rejects equal left and
        // right or bottom and top with an error, leaving the matrix as it was. The replacement
        // keeps the projection usable.
        if (used->left == 0.0) used->left = -100.0;
        if (used->bottom == 0.0) used->bottom = -100.0;
        if (used->right == 0.0) used->right = 100.0;
        if (used->top == 0.0) used->top = 100.0;
    }
}

void ZT::internal::JTPCSetProjectionGL(const _JTPCGlobalArea* global, const _ZTImage* reference,
                                       const _ZTImage* fallback)
{
    glEnable(GL_CULL_FACE);
    glViewport(global->viewX, global->viewY, global->viewWidth, global->viewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrontFace(GL_CCW);

    int w = 1;
    int h = 1;
    JTPCProjectionSize(reference, fallback, &w, &h);
    JTPCOrthoExtents e{};
    JTPCProjectionExtents(global, w, h, nullptr, &e);
    glOrtho(e.left, e.right, e.bottom, e.top, 1000.0, -1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const double a0 = Radians(global->cameraA.angle);
    const double a1 = Radians(global->cameraB.angle);
    // The second camera is carried by the first: its offset turns by its own roll and then by the
    // first's, while the first's offset turns only by its own. With the first at 90 degrees and
    // the second at 0, a second offset of (10, 0) becomes (0, 10).
    double bx = global->cameraB.x;
    double by = global->cameraB.y;
    Rotate(a1, &bx, &by);
    Rotate(a0, &bx, &by);
    double ax = global->cameraA.x;
    double ay = global->cameraA.y;
    Rotate(a0, &ax, &ay);
    const double ex = ax + bx;
    const double ey = ay + by;
    const double ez = global->cameraA.z + global->cameraB.z;
    // The up vector takes both rolls, so the view turns by the sum of the two angles.
    double ux = 0.0;
    double uy = 1.0;
    Rotate(a1, &ux, &uy);
    Rotate(a0, &ux, &uy);
    // The eye stands one unit from the centre along z with the same x and y. The view direction is
    // thus fixed and the up vector, lying in the xy plane, can never be parallel to it; the
    // cameras only shift and roll the picture.
    gluLookAt(ex, ey, ez + 1.0, ex, ey, ez, ux, uy, 0.0);
}

// Multiplies onto the current modelview without saving it, so the caller has to restore the matrix
// before placing another character.
int ZT::internal::JTPCApplyHeadTransformGL(const _JTPCWorkingArea* area, const _ZTImage* image, bool headTransformOn)
{
    float ex = 1.0f;
    float ey = 1.0f;
    if (HasSides(image)) {
        const float w = static_cast<float>(image->width);
        const float h = static_cast<float>(image->height);
        if (image->width > image->height)
            ex = w / h;
        else
            ey = h / w;
    }
    if (headTransformOn) {
        // The roll centre is 16.16 fixed point in mesh units. A stored 8388608 is 128, which
        // becomes 50 scene units before the aspect stretch.
        const float px = static_cast<float>(area->rollCentreX) / 65536.0f * kMeshToScene * ex;
        const float py = static_cast<float>(area->rollCentreY) / 65536.0f * kMeshToScene * ey;
        const float tx = static_cast<float>(area->headTransform[0]);
        const float ty = static_cast<float>(area->headTransform[1]);
        float s = static_cast<float>(area->headTransform[2]);
        const float a = static_cast<float>(area->headTransform[3]);
        // A zero-filled live record multiplies the scale by 0; the reciprocal
        // would then fill the matrix with infinities.
        if (!(s > 0.0f) || !std::isfinite(s)) s = 1.0f;
        // Vertices meet these calls in reverse: the centre moves to the origin, then comes the
        // turn, the scale, and the move back with the head's shift. The y shift is subtracted, so
        // a positive value moves the head down.
        glTranslatef(px + tx, py - ty, 0.0f);
        // The scale divides: a head scale of 2 draws the head at half size.
        glScalef(1.0f / s, 1.0f / s, 1.0f);
        glRotatef(a, 0.0f, 0.0f, 1.0f);
        glTranslatef(-px, -py, 0.0f);
    }
    // Issued last, so it acts on the vertices first. The head transform above therefore works in
    // scene units, which is why the roll centre was converted with the same factors.
    glScalef(ex * kMeshToScene, ey * kMeshToScene, 1.0f);
    return 1;
}

int ZT::internal::JTPCDrawBaseLayerGL(const _JTPCWorkingArea* area, const _ZTImage* second, const _ZTImage* target)
{
    // Tested before the target, so the other characters of the frame succeed even with a null
    // target.
    if (area->glDrawing != 1) return 1;
    if (target == nullptr || !ZTImageHasPixels(target)) return 0;
    const _JTPCGlobalArea* global = area->globalArea;

    glColor3f(1.0f, 1.0f, 1.0f);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    JTPCSetProjectionGL(global, target, second);

    float rgb[3];
    BackgroundRgb(global, rgb);
    {
        int w = 1;
        int h = 1;
        JTPCProjectionSize(target, second, &w, &h);
        // With the modelview reset, the raw extents fill the view whatever the cameras' position
        // and roll. When they are all zero the quad has no area and the white clear stays.
        JTPCOrthoExtents e{};
        JTPCProjectionExtents(global, w, h, &e, nullptr);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glPushMatrix();
        glLoadIdentity();
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColor3f(rgb[0], rgb[1], rgb[2]);
        glBegin(GL_QUADS);
        // Left top, left bottom, right bottom, right top runs counter-clockwise for positive
        // extents, so culling keeps the quad.
        glVertex2f(static_cast<float>(e.left), static_cast<float>(e.top));
        glVertex2f(static_cast<float>(e.left), static_cast<float>(e.bottom));
        glVertex2f(static_cast<float>(e.right), static_cast<float>(e.bottom));
        glVertex2f(static_cast<float>(e.right), static_cast<float>(e.top));
        glEnd();
        glPopMatrix();
        // Back to white, because the current colour multiplies the texels of whatever is drawn
        // next.
        glColor3f(1.0f, 1.0f, 1.0f);
    }

    if (global->flags & JTPC_GLOBAL_WIREFRAME) {
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return 1;
    }
    if (second == target) return 1;
    if (target->type == ZT_PIXEL_BGRA32) {
        // The clear writes alpha directly, without blending, so pixels that no character covers
        // stay transparent in a frame buffer that has alpha.
        glClearColor(rgb[0], rgb[1], rgb[2], 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return 1;
    }

    float quad[8];
    TargetQuad(target, quad);
    // The bottom corners take t = 1 and the top ones t = 0, so the first row of the picture,
    // loaded at t = 0, appears at the top.
    static const float kUnitCoords[8] = {1, 1, 1, 0, 0, 0, 0, 1};

    if (global->flags & JTPC_GLOBAL_FOREGROUND_UNDER) {
        glBindTexture(GL_TEXTURE_2D, global->foregroundTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        glEnable(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        DrawArrayQuad(quad, kUnitCoords);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }

    float coords[8];
    std::memcpy(coords, kUnitCoords, sizeof coords);
    // glIsTexture also turns away a name that has been deleted in the meantime; the plain colour
    // is used then.
    if (second != nullptr && global->backgroundTexture != 0 && glIsTexture(global->backgroundTexture)) {
        if (second->type == ZT_PIXEL_BGRA32) {
            glEnable(GL_BLEND);
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            // Turned off explicitly because the foreground step may have left blending on.
            glDisable(GL_BLEND);
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, global->backgroundTexture);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // The border shows round a centred picture: the background colour.
        const float border[4] = {rgb[0], rgb[1], rgb[2], 1.0f};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        GLint wrap = GL_CLAMP_TO_BORDER;
        if (global->flags & JTPC_GLOBAL_FIT_TILE) {
            // Texture coordinates beyond 1 repeat the picture at its own pixel size: a 200 x 200
            // picture on an 800 x 600 target gives 4 and 3, so four columns by three rows,
            // starting at the top left.
            const float tw = static_cast<float>(target->width) / static_cast<float>(second->width);
            const float th = static_cast<float>(target->height) / static_cast<float>(second->height);
            const float c[8] = {tw, th, tw, 0, 0, 0, 0, th};
            std::memcpy(coords, c, sizeof c);
            wrap = GL_REPEAT;
        } else if (global->flags & JTPC_GLOBAL_FIT_CENTRE) {
            // Shrinks the quad rather than the coordinates: a 320 x 240 picture on a 640 x 480
            // target halves ±133.33 by ±100 to ±66.67 by ±50. The quad changes in place, so this
            // has to follow the foreground draw, which needs the full size.
            const float sx = static_cast<float>(second->width) / static_cast<float>(target->width);
            const float sy = static_cast<float>(second->height) / static_cast<float>(target->height);
            for (int k = 0; k < 4; ++k) {
                quad[2 * k] *= sx;
                quad[2 * k + 1] *= sy;
            }
        } else if (global->flags & JTPC_GLOBAL_FIT_RESIZE) {
            // Coordinates stay at 0 to 1, so the picture is stretched over the target; repeating
            // keeps the border colour from being filtered into its edges.
            wrap = GL_REPEAT;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    } else {
        // glColor3f sets alpha to 1, so the quad is opaque even if the foreground step left
        // blending on.
        glColor3f(rgb[0], rgb[1], rgb[2]);
        glDisable(GL_TEXTURE_2D);
    }
    DrawArrayQuad(quad, coords);
    // Depth testing, turned off above, is not turned on again here, so whatever draws next has to
    // enable it for itself.
    glDisable(GL_BLEND);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    return 1;
}

int ZT::internal::JTPCAlignmentForWidth(int width) noexcept
{
    // The alignment divides the width, so rows of whole pixels need no padding at 3 or 4 bytes
    // each: 640 gives 8, 636 gives 4, 638 gives 2 and 639 gives 1.
    if (width % 8 == 0) return 8;
    if (width % 4 == 0) return 4;
    if (width % 2 == 0) return 2;
    return 1;
}

int ZT::internal::JTPCReadPixels(const void* /*unused*/, _ZTImage* image, int x, int y, int width, int height)
{
    if (image == nullptr || !ZTImageHasPixels(image)) return 0;
    const int bpp = image->bytesPerPixel;
    if (bpp != 3 && bpp != 4) return 0;
    if (width < 0 || height < 0 || width > image->width || height > image->height) return 0;
    const GLenum format = bpp == 3 ? GL_BGR : GL_BGRA;

    void* locked = ZTImageLock(image);
    auto* pixels = static_cast<uint8_t*>(image->data != nullptr ? image->data : locked);
    if (pixels == nullptr) {
        // Unlocks even when no pixels were found, so each lock has its unlock.
        ZTImageUnlock(image);
        return 0;
    }
    // Rows go at the image's stride: the packed alignment rule holds for
    // packed rows; a padded stride needs the alignment that reaches it.
    const long long rowBytes = static_cast<long long>(image->width) * bpp;
    int alignment = JTPCAlignmentForWidth(image->width);
    // Rounds the row up to a multiple of the alignment. A 5 pixel row of 3 bytes is 15 bytes; with
    // a stride of 16 the width's alignment of 1 misses, and the search settles on 8.
    auto reaches = [&](int a) { return (rowBytes + a - 1) / a * a == image->stride; };
    if (!reaches(alignment)) {
        alignment = 0;
        for (int a : {8, 4, 2, 1})
            if (reaches(a)) {
                alignment = a;
                break;
            }
    }
    glFinish();
    if (alignment != 0) {
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        // Makes rows of a narrower rectangle land a full image row apart. It is context state, so
        // it goes back to 0 after the read.
        glPixelStorei(GL_PACK_ROW_LENGTH, image->width);
        glReadPixels(x, y, width, height, format, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    } else {
        // No alignment yields this stride, so each row is read alone and the pointer carries the
        // stride.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (int row = 0; row < height; ++row)
            glReadPixels(x, y + row, width, 1, format, GL_UNSIGNED_BYTE,
                         pixels + static_cast<size_t>(row) * static_cast<size_t>(image->stride));
    }
    ZTImageUnlock(image);
    return 1;
}

void JTPCUnProjectGL(int windowX, int windowY, double* x, double* y, double* z, const _JTPCGlobalArea* global,
                     const _ZTImage* reference, const _ZTImage* fallback)
{
    // Replaces the viewport and both matrices and does not restore them.
    JTPCSetProjectionGL(global, reference, fallback);
    GLdouble modelview[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);

    const double wx = windowX;
    const double wy = static_cast<double>(viewport[3]) - windowY;
    // A pixel outside the frame buffer reads nothing: the far plane stands.
    GLfloat depth = 1.0f;
    if (viewport[3] > 0) {
        // The flip can step outside: in a 480 high viewport at y 0, window row 0 becomes 480, one
        // past the last row, and is clamped to 479. Only the depth read uses the clamped row; the
        // unprojection keeps the exact position.
        long long row = viewport[3] - static_cast<long long>(windowY);
        const long long lowest = viewport[1];
        const long long highest = static_cast<long long>(viewport[1]) + viewport[3] - 1;
        row = row < lowest ? lowest : row > highest ? highest : row;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(windowX, static_cast<GLint>(row), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    }
    GLdouble ox = 0.0;
    GLdouble oy = 0.0;
    GLdouble oz = 0.0;
    const bool empty = viewport[0] == 0 && viewport[1] == 0 && viewport[2] == 0 && viewport[3] == 0;
    if (empty || gluUnProject(wx, wy, depth, modelview, projection, viewport, &ox, &oy, &oz) != GL_TRUE) {
        *x = 0.0;
        *y = 0.0;
        *z = 0.0;
        return;
    }
    // Turns in one plane can be undone in either order. Only the roll about the scene origin is
    // removed; the cameras' offsets are not subtracted.
    Rotate(-Radians(global->cameraB.angle), &ox, &oy);
    Rotate(-Radians(global->cameraA.angle), &ox, &oy);
    *x = ox;
    *y = oy;
    *z = oz;
}

void ZT::internal::JTPCMemCopy(void* destination, const void* source, size_t count) noexcept
{
    // memmove allows overlapping ranges, and skipping a zero count keeps null pointers away from
    // it.
    if (count != 0) std::memmove(destination, source, count);
}

void ZT::internal::JTPCMemSet(void* destination, int value, size_t count) noexcept
{
    // memset uses only the low byte of the value: 0x1FF fills with 0xFF.
    if (count != 0) std::memset(destination, value, count);
}

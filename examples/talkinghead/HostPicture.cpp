/*
 * Brings a face picture and its four control points into the form the player is given.
 * LoadFacePicture reads the file, converts the pixels, checks the points and only then scales
 * picture and points together, because the points are given in pixels of the original file. The
 * image stays in a local record until everything has succeeded; the failure paths after loading
 * destroy it, and success hands it to the FacePicture. LoadPointsFile supplies points from a text
 * file through the same parser as the command line.
 */
#include "HostPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "ZTImageFile.h"
#include "ZTImageResize.h"

namespace jtphost {

namespace {

constexpr const char* kPointNames[4] = {"point 1 (eye, picture left)", "point 2 (eye, picture right)",
                                        "point 3 (mouth corner, picture right)",
                                        "point 4 (mouth corner, picture left)"};

std::string Pair(const PicturePoint& p)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", p.x, p.y);
    return text;
}

}  // namespace

Status CheckPoints(const PicturePoint (&points)[4], int width, int height)
{
    for (int i = 0; i < 4; ++i) {
        const PicturePoint& p = points[i];
        // Written as a negated "inside" test so that a NaN, which fails all comparisons, is
        // refused too. In a picture 640 wide, x = 639 passes and 639.5 does not.
        if (!(p.x >= 0 && p.y >= 0 && p.x <= width - 1 && p.y <= height - 1))
            return Status::BadInput(std::string(kPointNames[i]) + " " + Pair(p) + " lies outside the "
                                    + std::to_string(width) + " x " + std::to_string(height) + " picture");
    }
    if (!(points[0].x < points[1].x)) return Status::BadInput("the first eye point must lie left of the second");
    if (!(points[3].x < points[2].x))
        return Status::BadInput("the first mouth corner must lie right of the second (picture-right first)");
    // y grows downward, so the larger value belongs to the lower eye, and both mouth corners have
    // to lie below that one.
    const double eyes = std::max(points[0].y, points[1].y);
    if (!(eyes < points[2].y && eyes < points[3].y))
        return Status::BadInput("the mouth corners must lie below the eyes");
    return Status::Success();
}

void FitSize(int width, int height, int& outWidth, int& outHeight)
{
    outWidth = width;
    outHeight = height;
    if (width <= kMaxPictureSide && height <= kMaxPictureSide) return;
    // The longer side becomes the limit and the other follows in 64-bit arithmetic, rounded down:
    // 4000 x 3000 gives 2048 x 1536. For a very narrow picture the division can reach 0, so at
    // least 1 pixel is kept.
    if (width >= height) {
        outWidth = kMaxPictureSide;
        outHeight = std::max(1, static_cast<int>(int64_t{height} * kMaxPictureSide / width));
    } else {
        outHeight = kMaxPictureSide;
        outWidth = std::max(1, static_cast<int>(int64_t{width} * kMaxPictureSide / height));
    }
}

PicturePoint ScalePoint(const PicturePoint& p, int w, int h, int nw, int nh)
{
    // The centre of pixel p lies at p + 0.5, hence the shift before and after scaling. From 4000
    // to 2048 wide, 1999.5 becomes 1023.5, still the middle; 0 becomes about -0.24 and is clamped
    // to 0.
    const double x = (p.x + 0.5) * nw / w - 0.5;
    const double y = (p.y + 0.5) * nh / h - 0.5;
    return {std::clamp(x, 0.0, nw - 1.0), std::clamp(y, 0.0, nh - 1.0)};
}

Status LoadFacePicture(const std::string& path, const PicturePoint (&points)[4], FacePicture& out)
{
    // Drops a picture from an earlier load first, so that a failure below leaves none behind.
    out.Release();
    std::wstring wide;
    if (!Utf8ToWide(path, wide)) return Status::BadInput("the picture path " + path + " is not UTF-8");
    _ZTImage loaded{};
    if (ZTImageLoadFromFile(loaded, wide.c_str()) != ZT::ZT_OK) {
        ZTImageDestroy(&loaded);
        return Status::BadInput("cannot read the picture " + path
                                + " (missing, unreadable, or not a bmp, jpg, png, tga, gif, tif or hdr file)");
    }
    // The conversion runs only when the pixels are in neither of the two accepted formats, so a
    // BGRA picture keeps its alpha channel.
    if (loaded.type != ZT_PIXEL_BGRA32 && loaded.type != ZT_PIXEL_BGR24
        && ZTImageConvert(&loaded, ZT_PIXEL_BGR24) != ZT::ZT_OK) {
        ZTImageDestroy(&loaded);
        return Status::BadInput("the picture " + path + " cannot be converted to BGR");
    }
    if (loaded.width < kMinPictureSide || loaded.height < kMinPictureSide) {
        const std::string size = std::to_string(loaded.width) + " x " + std::to_string(loaded.height);
        ZTImageDestroy(&loaded);
        return Status::BadInput("the picture " + path + " is " + size + " pixels; it needs "
                                + std::to_string(kMinPictureSide) + " or more a side");
    }
    const Status inside = CheckPoints(points, loaded.width, loaded.height);
    if (!inside.Ok()) {
        ZTImageDestroy(&loaded);
        return Status::BadInput(path + ": " + inside.message);
    }
    int nw = 0, nh = 0;
    FitSize(loaded.width, loaded.height, nw, nh);
    for (int i = 0; i < 4; ++i) out.points[i] = points[i];
    if (nw != loaded.width || nh != loaded.height) {
        // The old size is needed for ScalePoint below, and the resize works on `loaded` itself.
        const int ow = loaded.width, oh = loaded.height;
        if (ZTImageResize(&loaded, nw, nh) != ZT::ZT_OK) {
            ZTImageDestroy(&loaded);
            return Status::Failed("the picture " + path + " cannot be scaled down (out of memory?)");
        }
        for (int i = 0; i < 4; ++i) out.points[i] = ScalePoint(points[i], ow, oh, nw, nh);
        out.scaled = true;
    }
    // Copies the record, not the pixels: from here on `out` owns them and `loaded` must not be
    // destroyed.
    out.image = loaded;
    return Status::Success();
}

Status LoadPointsFile(const std::string& path, PicturePoint (&points)[4])
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return Status::BadInput("cannot read the points file " + path);
    char line[512] = {};
    // Takes at most 511 bytes. Only line breaks at the end are trimmed, so further text on a
    // second line makes ParsePoints refuse the file.
    const size_t got = std::fread(line, 1, sizeof line - 1, file.get());
    std::string text(line, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const Status s = ParsePoints(text, points);
    if (!s.Ok()) return Status::BadInput(path + ": " + s.message);
    return Status::Success();
}

}  // namespace jtphost

// The face picture with its four control points: loaded through the image
// library, checked, and scaled down when it is larger than the player draws
// comfortably.
#pragma once

#include <string>

#include "HostErrors.h"
#include "HostOptions.h"
#include "ZTImage.h"

namespace jtphost {

// A picture larger than this on either side is scaled down to fit.
inline constexpr int kMaxPictureSide = 2048;
// The drawing skips a picture of 20 pixels or less a side.
inline constexpr int kMinPictureSide = 32;

struct FacePicture {
    _ZTImage image{};  // BGR or BGRA, owned (release with Release)
    PicturePoint points[4];
    bool scaled = false;  // scaled down from a larger file

    FacePicture() = default;
    FacePicture(const FacePicture&) = delete;
    FacePicture& operator=(const FacePicture&) = delete;
    ~FacePicture() { Release(); }
    void Release() { ZTImageDestroy(&image); }
};

// Points of a picture of width x height: each inside it (0 to side - 1),
// the eyes above the mouth corners, eye 0 left of eye 1, mouth corner 2
// right of corner 3. kExitBadInput with a message naming the point.
Status CheckPoints(const PicturePoint (&points)[4], int width, int height);

// The size a picture of width x height is scaled to (the same when it fits
// kMaxPictureSide), keeping its aspect.
void FitSize(int width, int height, int& outWidth, int& outHeight);

// A point moved with a resize from (w, h) to (nw, nh): pixel centres map
// linearly, as the resampler maps them; the result is kept inside the new
// picture.
PicturePoint ScalePoint(const PicturePoint& p, int w, int h, int nw, int nh);

// Loads the picture file (UTF-8 path), converts it to BGR or BGRA, checks the
// points against it and scales both down when it is larger than
// kMaxPictureSide. On failure `out` holds no picture.
Status LoadFacePicture(const std::string& path, const PicturePoint (&points)[4], FacePicture& out);

// Reads "x0,y0,...,x3,y3" (one line) from a points file written beside the
// bundled picture.
Status LoadPointsFile(const std::string& path, PicturePoint (&points)[4]);

}  // namespace jtphost

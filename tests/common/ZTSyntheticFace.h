// A synthetic face picture drawn from a face model, with its control points.
//
// The picture is painted in flat colours from the model's own template (skin
// inside the outline, eye whites with irises, brows, lips, a dark mouth line,
// nostrils, hair over the upper head ring, neck and shoulders), so the
// control points fitting expects are known exactly: point i is template
// vertex i under the picture's mesh-to-pixel map, points 0 and 1 on the outer
// eye corners, and the darkest pixel round point 14 is the mouth line. The
// same picture, in the same colours, is drawn by tools/facemodel/synthface.py
// for the PNG sheets.
//
// Header-only, for the tests and the example host; not part of the library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "model/JTPCFaceModel.h"

namespace zttest {

struct SyntheticFace {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;     // width * height * 4, rows top to bottom
    // Mesh units to pixels: px = cx + k * x, py = cy - k * y.
    double k = 0, cx = 0, cy = 0;
    ZTFixed points[315][2] = {};   // 16.16 pixels (x right, y down)
    ZTFixed surround[136][3] = {}; // 16.16 pixels and the depth factor
};

namespace detail {

struct Px {
    double x, y;
};

inline void Fill(SyntheticFace& f, const std::vector<Px>& poly, const uint8_t rgb[3])
{
    if (poly.size() < 3) return;
    double y0 = poly[0].y, y1 = poly[0].y;
    for (const Px& p : poly) {
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    std::vector<double> xs;
    for (int y = std::max(0, static_cast<int>(y0)); y < std::min(f.height, static_cast<int>(y1) + 1); ++y) {
        const double py = y + 0.5;
        xs.clear();
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Px& a = poly[i];
            const Px& b = poly[(i + 1) % poly.size()];
            if ((a.y > py) != (b.y > py)) xs.push_back(a.x + (py - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            for (int x = std::max(0, static_cast<int>(xs[k] + 0.5)); x < std::min(f.width, static_cast<int>(xs[k + 1] + 0.5)); ++x) {
                uint8_t* p = &f.bgra[(static_cast<std::size_t>(y) * f.width + x) * 4];
                p[0] = rgb[2];
                p[1] = rgb[1];
                p[2] = rgb[0];
                p[3] = 255;
            }
        }
    }
}

inline void Disc(SyntheticFace& f, Px c, double r, const uint8_t rgb[3])
{
    std::vector<Px> poly;
    for (int i = 0; i < 32; ++i) {
        const double a = i * 2 * M_PI / 32;
        poly.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    Fill(f, poly, rgb);
}

}  // namespace detail

// A picture of width x height pixels whose face box takes 62 % of the height.
inline SyntheticFace MakeSyntheticFace(const JTPCFaceModel& m, int width = 480, int height = 400)
{
    using detail::Px;
    static constexpr uint8_t kBackground[3] = {96, 128, 160}, kShirt[3] = {60, 90, 70},
                             kNeck[3] = {205, 156, 128}, kHair[3] = {70, 48, 36}, kSkin[3] = {224, 178, 150},
                             kBrow[3] = {80, 55, 40}, kWhite[3] = {245, 245, 240}, kIris[3] = {70, 110, 150},
                             kPupil[3] = {20, 20, 25}, kLip[3] = {180, 90, 90}, kMouth[3] = {60, 20, 25},
                             kNostril[3] = {120, 70, 60};
    static constexpr int kOutline[38] = {17, 243, 197, 196, 41, 210, 209, 21, 242, 245, 42, 241, 218,
                                         22, 240, 228, 44, 239, 244, 18, 132, 128, 43, 115, 129, 20,
                                         103, 130, 40, 134, 131, 19, 93, 95, 39, 82, 81, 235};
    SyntheticFace f;
    f.width = width;
    f.height = height;
    f.bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
    f.k = 0.62 * height / 512.0;
    f.cx = width / 2.0;
    f.cy = height * 0.46;
    std::vector<Px> P, S;
    for (const JTPCModelPoint& p : m.defaultVertices) P.push_back({f.cx + f.k * p.x / 65536.0, f.cy - f.k * p.y / 65536.0});
    for (const JTPCModelPoint& p : m.defaultSurround) S.push_back({f.cx + f.k * p.x / 65536.0, f.cy - f.k * p.y / 65536.0});
    for (std::size_t i = 0; i < P.size() && i < 315; ++i) {
        f.points[i][0] = static_cast<ZTFixed>(std::lround(P[i].x * 65536.0));
        f.points[i][1] = static_cast<ZTFixed>(std::lround(P[i].y * 65536.0));
    }
    for (std::size_t i = 0; i < S.size() && i < 136; ++i) {
        f.surround[i][0] = static_cast<ZTFixed>(std::lround(S[i].x * 65536.0));
        f.surround[i][1] = static_cast<ZTFixed>(std::lround(S[i].y * 65536.0));
        f.surround[i][2] = m.defaultSurround[i].z;
    }
    auto pick = [](const std::vector<Px>& from, std::initializer_list<int> ids) {
        std::vector<Px> out;
        for (int i : ids) out.push_back(from[i]);
        return out;
    };
    const double w = width, h = height;
    detail::Fill(f, {{0, 0}, {w, 0}, {w, h}, {0, h}}, kBackground);
    std::vector<Px> body = pick(S, {135, 66, 134, 25, 75, 41, 131, 73, 132});
    body.push_back({S[132].x, h});
    body.push_back({S[135].x, h});
    detail::Fill(f, body, kShirt);
    detail::Fill(f, {P[20], P[22], S[41], {S[41].x, S[54].y}, {S[25].x, S[54].y}, S[25]}, kNeck);
    std::vector<Px> hair;
    for (std::size_t k = 7; k < 22; ++k) hair.push_back(S[m.surroundGraded[k].index]);
    for (int v : {21, 42, 40, 19}) hair.push_back(P[v]);
    detail::Fill(f, hair, kHair);
    std::vector<Px> outline;
    for (int v : kOutline) outline.push_back(P[v]);
    detail::Fill(f, outline, kSkin);
    for (int g : {0, 1}) {
        std::vector<Px> brow;
        for (uint16_t v : m.featureGroups[g]) brow.push_back(P[v]);
        detail::Fill(f, brow, kBrow);
    }
    for (auto [loop, a, b, up, lo] : {std::tuple{m.featureGroups[3], 0, 8, 9, 10}, std::tuple{m.featureGroups[2], 1, 11, 12, 13}}) {
        std::vector<Px> eye;
        for (uint16_t v : loop) eye.push_back(P[v]);
        detail::Fill(f, eye, kWhite);
        const Px c{(P[a].x + P[b].x) / 2, (P[up].y + P[lo].y) / 2};
        const double r = std::fabs(P[lo].y - P[up].y) * 0.5;
        detail::Disc(f, c, r, kIris);
        detail::Disc(f, c, r * 0.45, kPupil);
    }
    std::vector<Px> upper = pick(P, {3, 86, 246, 157, 32, 158, 247, 161, 2, 279, 162, 278, 36, 277, 159, 276, 35, 275,
                                     57, 274, 34, 273, 100, 272});
    std::vector<Px> lower = pick(P, {3, 182, 313, 64, 311, 33, 312, 150, 314, 152, 2, 287, 156, 286, 38, 285, 155,
                                     284, 14, 283, 67, 282, 37, 281, 160, 280});
    detail::Fill(f, upper, kLip);
    detail::Fill(f, lower, kLip);
    std::vector<Px> mouth;
    for (uint16_t v : m.mouthOutline) mouth.push_back(P[v]);
    detail::Fill(f, mouth, kMouth);
    detail::Disc(f, P[14], 1.0, kMouth);
    for (int n : {15, 16}) {
        const Px c{P[n].x + (P[31].x - P[n].x) * 0.3, P[n].y - 1};
        detail::Disc(f, c, std::max(2.0, f.k * 7), kNostril);
    }
    return f;
}

}  // namespace zttest

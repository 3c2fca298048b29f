// Helpers of the face-model tests: an independent model of the geometry
// (doubles, not the core's 16.16 routines) to check the generated tables.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "model/JTPCFaceModel.h"

namespace fmtest {

struct P2 {
    double x = 0;
    double y = 0;
};

inline double Unfix(ZTFixed v) { return v / 65536.0; }
inline P2 ToP2(const JTPCModelPoint& p) { return {Unfix(p.x), Unfix(p.y)}; }

inline std::vector<P2> Positions(std::span<const JTPCModelPoint> pts)
{
    std::vector<P2> out;
    for (const JTPCModelPoint& p : pts) out.push_back(ToP2(p));
    return out;
}

using Tri = std::array<int, 3>;

inline std::vector<Tri> Triangles(std::span<const uint16_t> flat, std::size_t count = SIZE_MAX)
{
    std::vector<Tri> out;
    for (std::size_t i = 0; i + 2 < flat.size() && out.size() < count; i += 3) {
        out.push_back({flat[i], flat[i + 1], flat[i + 2]});
    }
    return out;
}

// Twice the signed area (counter-clockwise positive in y-up space).
inline double Area2(const P2& a, const P2& b, const P2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

inline double PolygonArea(const std::vector<P2>& pts, std::span<const int> loop)
{
    double s = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const P2& a = pts[loop[i]];
        const P2& b = pts[loop[(i + 1) % loop.size()]];
        s += a.x * b.y - b.x * a.y;
    }
    return std::fabs(s) / 2.0;
}

// The oriented boundary of a triangle set: an oriented edge whose reverse is
// missing. Manifold: no oriented edge twice (consistent orientation, no
// edge in more than two triangles).
struct Topology {
    bool manifold = true;
    std::map<int, int> next;   // boundary edge u -> v (each u once if the boundary is simple)
    bool simpleBoundary = true;
    std::set<int> used;
    std::size_t edges = 0;
};

inline Topology Analyse(const std::vector<Tri>& tris)
{
    Topology t;
    std::set<std::pair<int, int>> directed;
    for (const Tri& tr : tris) {
        for (int k = 0; k < 3; ++k) {
            std::pair<int, int> e{tr[k], tr[(k + 1) % 3]};
            if (!directed.insert(e).second) t.manifold = false;
            t.used.insert(tr[k]);
        }
        if (tr[0] == tr[1] || tr[1] == tr[2] || tr[0] == tr[2]) t.manifold = false;
    }
    std::set<std::pair<int, int>> undirected;
    for (const auto& [u, v] : directed) {
        undirected.insert({std::min(u, v), std::max(u, v)});
        if (!directed.count({v, u})) {
            if (t.next.count(u)) t.simpleBoundary = false;
            t.next[u] = v;
        }
    }
    t.edges = undirected.size();
    return t;
}

// The boundary cycles (each as a vertex sequence following the boundary
// edges).
inline std::vector<std::vector<int>> Cycles(const Topology& t)
{
    std::vector<std::vector<int>> out;
    std::set<int> seen;
    for (const auto& [start, _] : t.next) {
        if (seen.count(start)) continue;
        std::vector<int> c;
        int v = start;
        while (!seen.count(v) && t.next.count(v)) {
            seen.insert(v);
            c.push_back(v);
            v = t.next.at(v);
        }
        out.push_back(c);
    }
    return out;
}

// Equal as cyclic sequences, in either direction.
inline bool SameCycle(std::vector<int> a, std::vector<int> b)
{
    if (a.size() != b.size()) return false;
    for (int dir = 0; dir < 2; ++dir) {
        for (std::size_t s = 0; s < b.size(); ++s) {
            bool eq = true;
            for (std::size_t i = 0; i < a.size() && eq; ++i) eq = a[i] == b[(s + i) % b.size()];
            if (eq) return true;
        }
        std::reverse(b.begin(), b.end());
    }
    return false;
}

// The partner of every vertex: the vertex at the mirrored position (x -> -x)
// within tolerance, found by search rather than taken from a table. A point
// on the midline is its own partner when |x| is within the tolerance.
inline std::vector<int> MirrorByPosition(const std::vector<P2>& pts, double tol)
{
    std::vector<int> m(pts.size(), -1);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        double best = tol;
        for (std::size_t j = 0; j < pts.size(); ++j) {
            double d = std::max(std::fabs(pts[j].x + pts[i].x), std::fabs(pts[j].y - pts[i].y));
            if (i == j) d = std::fabs(pts[i].x);
            if (d <= best) {
                best = d;
                m[i] = static_cast<int>(j);
            }
        }
    }
    return m;
}

// Natural-end spline of the core's contour curves (in double precision): the
// tangent system solved exactly rather than by sweeps; agrees with the
// core's single-precision curve to well under a mesh unit.
inline std::vector<std::vector<P2>> SplinePoints(const std::vector<P2>& c, const std::vector<int>& counts)
{
    const int n = static_cast<int>(c.size());
    std::vector<std::vector<P2>> out(n > 1 ? n - 1 : 0);
    if (n < 2) return out;
    std::vector<P2> D(n - 1);
    std::vector<double> L(n - 1), rho(n, 1.0);
    for (int i = 0; i < n - 1; ++i) {
        D[i] = {c[i + 1].x - c[i].x, c[i + 1].y - c[i].y};
        L[i] = std::hypot(D[i].x, D[i].y);
    }
    for (int j = 1; j < n - 1; ++j) rho[j] = L[j - 1] / L[j];
    std::vector<double> lo(n, 0), di(n, 0), up(n, 0);
    std::vector<P2> rhs(n);
    di[0] = 2;
    up[0] = rho[1];
    rhs[0] = {3 * D[0].x, 3 * D[0].y};
    for (int j = 1; j < n - 1; ++j) {
        lo[j] = 1;
        di[j] = 2 * rho[j] * (1 + rho[j]);
        up[j] = rho[j + 1] * rho[j] * rho[j];
        rhs[j] = {3 * (rho[j] * rho[j] * D[j].x + D[j - 1].x), 3 * (rho[j] * rho[j] * D[j].y + D[j - 1].y)};
    }
    lo[n - 1] = 1;
    di[n - 1] = 2;
    rhs[n - 1] = {3 * D[n - 2].x, 3 * D[n - 2].y};
    // Thomas algorithm.
    std::vector<double> cp(n);
    std::vector<P2> dp(n), S(n);
    cp[0] = up[0] / di[0];
    dp[0] = {rhs[0].x / di[0], rhs[0].y / di[0]};
    for (int j = 1; j < n; ++j) {
        double m = di[j] - lo[j] * cp[j - 1];
        cp[j] = up[j] / m;
        dp[j] = {(rhs[j].x - lo[j] * dp[j - 1].x) / m, (rhs[j].y - lo[j] * dp[j - 1].y) / m};
    }
    S[n - 1] = dp[n - 1];
    for (int j = n - 2; j >= 0; --j) S[j] = {dp[j].x - cp[j] * S[j + 1].x, dp[j].y - cp[j] * S[j + 1].y};
    for (int i = 0; i < n - 1; ++i) {
        const P2 T{S[i + 1].x * rho[i + 1], S[i + 1].y * rho[i + 1]};
        for (int m = 1; m <= counts[i]; ++m) {
            double l = static_cast<double>(m) / (counts[i] + 1);
            double h01 = (3 - 2 * l) * l * l, h10 = l * (l - 1) * (l - 1), h11 = l * l * (l - 1);
            out[i].push_back({c[i].x + D[i].x * h01 + S[i].x * h10 + T.x * h11,
                              c[i].y + D[i].y * h01 + S[i].y * h10 + T.y * h11});
        }
    }
    return out;
}

inline void RunCurves(std::vector<P2>& V, std::span<const JTPCCurve> curves)
{
    for (const JTPCCurve& cv : curves) {
        std::vector<P2> ctrl;
        for (uint16_t i : cv.controls) ctrl.push_back(V[i]);
        std::vector<int> counts;
        for (const JTPCCurveSpan& s : cv.spans) counts.push_back(static_cast<int>(s.outputs.size()));
        auto pts = SplinePoints(ctrl, counts);
        for (std::size_t s = 0; s < cv.spans.size(); ++s) {
            for (std::size_t k = 0; k < cv.spans[s].outputs.size(); ++k) V[cv.spans[s].outputs[k]] = pts[s][k];
        }
    }
}

// The two contour-curve steps that follow every expression channel.
inline void ChannelCurves(const JTPCFaceModel& m, std::vector<P2>& V)
{
    for (const JTPCMidpointOfPair& p : m.mouthContourMidpoints) {
        V[p.target] = {(V[p.a].x + V[p.b].x) / 2, (V[p.a].y + V[p.b].y) / 2};
    }
    RunCurves(V, m.mouthContourCurves);
    RunCurves(V, m.innerLipCurves);
}

// The face outline ring, clockwise in y-up space from the top of the head.
inline const std::vector<int> kOutlineRing = {17, 243, 197, 196, 41, 210, 209, 21, 242, 245, 42, 241, 218,
                                              22, 240, 228, 44, 239, 244, 18, 132, 128, 43, 115, 129, 20,
                                              103, 130, 40, 134, 131, 19, 93, 95, 39, 82, 81, 235};

// The outline's midpoint passes are not mirror-symmetric (an inner span's
// point leans by the next span's length), so the outline points they place
// are paired by their order on the ring instead of by position.
inline std::set<int> OutlinePassOutputs(const JTPCFaceModel& m)
{
    std::set<int> out;
    for (const JTPCMidpointPass& p : m.outlineMidpointPasses) {
        for (int16_t v : p.outputs) {
            if (v >= 0) out.insert(v);
        }
    }
    return out;
}

inline std::vector<int> FaceMirror(const std::vector<P2>& V)
{
    auto m = MirrorByPosition(V, 1.0);
    const int n = static_cast<int>(kOutlineRing.size());
    for (int k = 0; k < n; ++k) m[kOutlineRing[k]] = kOutlineRing[(n - k) % n];
    return m;
}

}  // namespace fmtest

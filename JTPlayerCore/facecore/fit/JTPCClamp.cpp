/*
 * Moves points that lie outside a quadrilateral onto its outline. JTPCClampControlPoints converts
 * the corner triples to float pixels once, then hands the face points one by one to ClampToQuad.
 * That routine tests a point with JTPCPointInQuad, takes one candidate per edge from
 * JTPCNearestOnEdge and puts the candidates through the same inside test before it chooses.
 * Nothing is kept between points, so moving one does not affect the next.
 */
#include "fit/JTPCClamp.h"

#include "ZTFixed.h"
#include "ZTMath.h"
#include "ZTMatrix3.h"

namespace {

using Vector = ZT::CVector3<float>;
using FloatMath = ZT::CMath<float>;

// No candidate this far away counts.
constexpr float kNoCandidate = 99999.0f;

Vector PixelPoint(ZTFixed x, ZTFixed y) noexcept
{
    return {static_cast<float>(x / 65536.0), static_cast<float>(y / 65536.0), 0.0f};
}

float Dot(const Vector& a, const Vector& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

float JTPCVectorAngle(const Vector& a, const Vector& b)
{
    // 0 / 0 for a zero vector is not a number, which the arc cosine takes as pi.
    return FloatMath::Acos(Dot(a, b) / (a.Length() * b.Length()));
}

float JTPCCrossMagnitude(const Vector& a, const Vector& b, float angle)
{
    return a.Length() * b.Length() * FloatMath::Sin(angle);
}

void JTPCScaleVector(Vector* out, float factor, const Vector& v)
{
    *out = {factor * v.x, factor * v.y, factor * v.z};
}

void JTPCMatrixTimesVector(Vector* out, const Vector& v, const float* m)
{
    // The result is built in r before out is written, so out and v may be the same vector, as in
    // JTPCNearestOnEdge.
    const Vector r{v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                   v.x * m[2] + v.y * m[5] + v.z * m[8]};
    *out = r;
}

int JTPCPointInQuad(const Vector quad[4], const Vector& point)
{
    // Both turning directions are followed at once, so either winding works. For the square (0,0),
    // (10,0), (10,10), (0,10) and the point (5,5), the first pair is (-5,-5) and (5,-5) with cross
    // product 50; the other pairs give 50 too, and allLeft holds.
    bool allLeft = true;
    bool allRight = true;
    for (int k = 0; k < 4; ++k) {
        const Vector a = quad[k] - point;
        const Vector b = quad[(k + 1) % 4] - point;
        const float cross = a.x * b.y - b.x * a.y;
        const float degrees = JTPCVectorAngle(a, b) * 180.0f / FloatMath::PI;
        // Corners on opposite sides of the point: it lies on that edge.
        const bool onEdge = degrees == 180.0f;
        allLeft = allLeft && (cross > 0.0f || onEdge);
        allRight = allRight && (cross <= 0.0f || onEdge);
    }
    return (allLeft || allRight) ? 1 : 0;
}

float JTPCNearestOnEdge(const Vector& a, const Vector& b, const Vector& p, Vector* nearest, int* edgeCase)
{
    const Vector e = b - a;
    const Vector q = p - a;
    float theta = JTPCVectorAngle(q, e);
    if (Dot(e, q) <= 0.0f) {
        *edgeCase = 1;
        *nearest = a;
        theta = FloatMath::PI - theta;
    } else if (Dot(a - b, p - b) <= 0.0f) {
        *edgeCase = 2;
        *nearest = b;
    } else {
        *edgeCase = 0;
        Vector d = e;
        d.Normalize();
        ZT::CMatrix3<float> turn;
        // A foot exactly on the line could round to the outer side and fail the inside test in
        // ClampToQuad. Half a degree shifts a foot 100 pixels from a by about 0.87 pixels.
        turn.MakeRotationZ(-FloatMath::PI / 360.0f);
        JTPCMatrixTimesVector(&d, d, turn);
        Vector along;
        JTPCScaleVector(&along, q.Length() * FloatMath::Cos(theta), d);
        *nearest = a + along;
    }
    // This measures to the edge's line even when nearest is a corner: for the edge (0,0) to (10,0)
    // and p = (13,4) it gives 4, although b is 5 away.
    return q.Length() * FloatMath::Sin(theta);
}

namespace {

void ClampToQuad(const Vector quad[4], ZTFixed& x, ZTFixed& y)
{
    const Vector p = PixelPoint(x, y);
    if (JTPCPointInQuad(quad, p)) return;
    float bestDistance = kNoCandidate;
    float bestFootDistance = kNoCandidate;
    const Vector* best = nullptr;
    const Vector* bestFoot = nullptr;
    Vector candidates[4];
    for (int k = 0; k < 4; ++k) {
        int edgeCase = 0;
        const float distance = JTPCNearestOnEdge(quad[k], quad[(k + 1) % 4], p, &candidates[k], &edgeCase);
        if (!JTPCPointInQuad(quad, candidates[k])) continue;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &candidates[k];
        }
        if (edgeCase == 0 && distance < bestFootDistance) {
            bestFootDistance = distance;
            bestFoot = &candidates[k];
        }
    }
    // Corner candidates carry line distances, which can be misleadingly small, so a foot is
    // preferred. For the square above and the point (13,1), corner (10,0) scores 1 and the foot
    // near (10,1) scores 3; if both pass the inside test, the foot is taken.
    const Vector* chosen = bestFoot ? bestFoot : best;
    if (!chosen) return;
    x = ZTDoubleToFix(chosen->x);
    y = ZTDoubleToFix(chosen->y);
}

}  // namespace

void JTPCClampPointToQuad(const Vector quad[4], ZTFixed* point)
{
    ClampToQuad(quad, point[0], point[1]);
}

void JTPCClampControlPoints(_JTPCWorkingArea* /*area*/, _JTPCControlPoint* points)
{
    if (!points) return;
    Vector quad[kJTPCReferencePointCount];
    for (int k = 0; k < kJTPCReferencePointCount; ++k) {
        const _JTPCPoint3& r = points->surround[k];
        quad[k] = PixelPoint(r.x, r.y);
    }
    // Two equal corners make a zero-length edge whose angles are undefined;
    // such a quadrilateral outlines nothing to clamp into.
    for (int i = 0; i < kJTPCReferencePointCount; ++i) {
        // All six pairs are compared, including opposite corners, which share no edge.
        for (int j = i + 1; j < kJTPCReferencePointCount; ++j) {
            if (quad[i].x == quad[j].x && quad[i].y == quad[j].y) return;
        }
    }
    for (int i = 0; i < kJTPCClampedPointCount; ++i) ClampToQuad(quad, points->points[i].x, points->points[i].y);
    for (int i = kJTPCClampedSurroundFirst; i < kJTPCClampedSurroundEnd; ++i) {
        ClampToQuad(quad, points->surround[i].x, points->surround[i].y);
    }
}

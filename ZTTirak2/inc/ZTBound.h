// ZT::CBound<float>: a bounding sphere (centre, radius) and an axis-aligned
// box (minimum and maximum corner) in one value of ten floats.
//
// A radius of exactly 0 marks an empty bound for merging. Building a bound
// from a box or from points derives the sphere from the box (centre the box
// midpoint, radius half the diagonal); merging keeps sphere and box apart.
// All arithmetic is single precision. Plain value type: safe on any thread.
#pragma once

#include <vector>

#include "ZTMath.h"
#include "ZTMatrix4.h"
#include "ZTVector3.h"

namespace ZT {

template <typename T>
class CBound;

template <>
class CBound<float> {
public:
    using Vector = CVector3<float>;

    CBound() noexcept : m_vCenter(0.0f, 0.0f, 0.0f), m_fRadius(0.0f), m_vMin(0.0f, 0.0f, 0.0f), m_vMax(0.0f, 0.0f, 0.0f)
    {}
    CBound(const CBound&) noexcept = default;
    CBound& operator=(const CBound&) noexcept = default;

    // Merges `b` in: an empty `b` changes nothing, an empty bound becomes a
    // copy of `b`; otherwise the sphere becomes the smallest holding both and
    // the box the union of both boxes.
    CBound& operator+=(const CBound& b) noexcept
    {
        if (b.m_fRadius == 0.0f) return *this;
        if (m_fRadius == 0.0f) return *this = b;
        const float delta = b.m_fRadius - m_fRadius;
        const Vector v(m_vCenter.x - b.m_vCenter.x, m_vCenter.y - b.m_vCenter.y, m_vCenter.z - b.m_vCenter.z);
        const float d2 = v.x * v.x + v.y * v.y + v.z * v.z;
        const float delta2 = delta * delta;
        if (delta >= 0.0f && delta2 >= d2) {
            m_vCenter = b.m_vCenter;
            m_fRadius = b.m_fRadius;
        } else if (delta < 0.0f && delta2 >= d2) {
            // This sphere already holds the other.
        } else {
            const float d = CMath<float>::Sqrt(d2);
            if (d > 1e-6f) {
                const float k = (d - delta) / (2.0f * d);
                m_vCenter = Vector(b.m_vCenter.x + v.x * k, b.m_vCenter.y + v.y * k, b.m_vCenter.z + v.z * k);
            }
            m_fRadius = (b.m_fRadius + d + m_fRadius) * 0.5f;
        }
        for (int i = 0; i < 3; ++i) {
            if (b.m_vMin[i] < m_vMin[i]) m_vMin[i] = b.m_vMin[i];
            if (b.m_vMax[i] > m_vMax[i]) m_vMax[i] = b.m_vMax[i];
        }
        return *this;
    }

    // Ray test against the sphere only; `direction` is expected to be of unit
    // length (a longer one accepts more rays).
    bool TestIntersection(const Vector& origin, const Vector& direction) const noexcept
    {
        const Vector m(origin.x - m_vCenter.x, origin.y - m_vCenter.y, origin.z - m_vCenter.z);
        const float c = (m.x * m.x + m.y * m.y + m.z * m.z) - m_fRadius * m_fRadius;
        if (c <= 0.0f) return true;
        const float b = direction.x * m.x + direction.y * m.y + direction.z * m.z;
        if (b >= 0.0f) return false;
        return b * b >= c;
    }

    // The bound of this box's eight corners transformed as points (with the
    // projective divide); this bound's sphere plays no part.
    CBound TransformBy(const CMatrix4<float>& m) const
    {
        CBound result;
        std::vector<Vector> corners;
        CreateBoxFromMinMax(corners, m_vMin, m_vMax);
        for (Vector& c : corners) Vec3TransformCoord(&c, &c, &m);
        result.SetBoxOf(corners.data(), static_cast<int>(corners.size()));
        return result;
    }

    // Replaces the vector's contents by the eight corners of the box.
    static void CreateBoxFromMinMax(std::vector<Vector>& corners, const Vector& mn, const Vector& mx)
    {
        corners.clear();
        corners.push_back(Vector(mn.x, mn.y, mn.z));
        corners.push_back(Vector(mx.x, mn.y, mn.z));
        corners.push_back(Vector(mx.x, mx.y, mn.z));
        corners.push_back(Vector(mn.x, mx.y, mn.z));
        corners.push_back(Vector(mn.x, mn.y, mx.z));
        corners.push_back(Vector(mx.x, mn.y, mx.z));
        corners.push_back(Vector(mx.x, mx.y, mx.z));
        corners.push_back(Vector(mn.x, mx.y, mx.z));
    }

    // Fewer than two points: false, the bound unchanged.
    bool ComputeFromXYZ(std::vector<Vector>& points) noexcept
    {
        if (points.size() < 2) return false;
        SetBoxOf(points.data(), static_cast<int>(points.size()));
        return true;
    }

    // A count below 1 gives the default bound.
    void ComputeFromData(int count, const Vector* points) noexcept
    {
        if (count < 1 || !points) {
            *this = CBound();
            return;
        }
        SetBoxOf(points, count);
    }

    // Six floats: minimum x, y, z, then maximum x, y, z; kept as given.
    void ComputeFromBox(const float* box) noexcept
    {
        m_vMin = Vector(box[0], box[1], box[2]);
        m_vMax = Vector(box[3], box[4], box[5]);
        DeriveSphere();
    }

    operator float*() noexcept { return &m_vCenter.x; }
    // Centre x, y, z, radius, minimum x, y, z, maximum x, y, z; no range check.
    float& operator[](int i) noexcept
    {
        if (i < 3) return m_vCenter[i];
        if (i == 3) return m_fRadius;
        if (i < 7) return m_vMin[i - 4];
        return m_vMax[i - 7];
    }

    const Vector& Center() const noexcept { return m_vCenter; }
    Vector& Center() noexcept { return m_vCenter; }
    const float& Radius() const noexcept { return m_fRadius; }
    float& Radius() noexcept { return m_fRadius; }
    const Vector& Min() const noexcept { return m_vMin; }
    Vector& Min() noexcept { return m_vMin; }
    const Vector& Max() const noexcept { return m_vMax; }
    Vector& Max() noexcept { return m_vMax; }

    Vector m_vCenter;
    float m_fRadius;
    Vector m_vMin;
    Vector m_vMax;

private:
    void SetBoxOf(const Vector* points, int count) noexcept
    {
        m_vMin = points[0];
        m_vMax = points[0];
        for (const Vector* p = points + 1; p < points + count; ++p) {
            if (p->x < m_vMin.x) m_vMin.x = p->x;
            if (p->y < m_vMin.y) m_vMin.y = p->y;
            if (p->z < m_vMin.z) m_vMin.z = p->z;
            if (p->x > m_vMax.x) m_vMax.x = p->x;
            if (p->y > m_vMax.y) m_vMax.y = p->y;
            if (p->z > m_vMax.z) m_vMax.z = p->z;
        }
        DeriveSphere();
    }

    void DeriveSphere() noexcept
    {
        m_vCenter = Vector((m_vMin.x + m_vMax.x) * 0.5f, (m_vMin.y + m_vMax.y) * 0.5f, (m_vMin.z + m_vMax.z) * 0.5f);
        const float dx = m_vMin.x - m_vCenter.x;
        const float dy = m_vMin.y - m_vCenter.y;
        const float dz = m_vMin.z - m_vCenter.z;
        m_fRadius = CMath<float>::Sqrt(dx * dx + dy * dy + dz * dz);
    }
};

}  // namespace ZT

// The reference-quadrilateral clamp: the four reference points of a
// control-point record (surround triples 0 to 3) outline the part of the
// picture the face may occupy, and at the end of each mesh build the face
// points of the record are kept inside it. A point outside is moved onto the
// nearest edge, just inside the edge's line.
//
// The work is done in single-precision floats on pixel coordinates (16.16
// divided by 65,536, z taken as 0); moved points are written back by
// ZTDoubleToFix. Pure functions of their arguments apart from the record or
// point they clamp: any thread, for records it may write.
#pragma once

#include "model/JTPCControlPoint.h"
#include "model/JTPCRecords.h"
#include "ZTVector3.h"

// Face points the clamp keeps inside the reference quadrilateral: points 0
// to 50, then surround triples 4 to 22.
inline constexpr int kJTPCClampedPointCount = 51;
inline constexpr int kJTPCClampedSurroundFirst = 4;
inline constexpr int kJTPCClampedSurroundEnd = 23;

// Clamps points 0 to 50 and surround triples 4 to 22 of the record (x and y;
// z unchanged) into the quadrilateral of its triples 0 to 3, one after
// another. Points 51 to 314 and triples 23 and later are never moved. A
// quadrilateral with two equal corners outlines nothing: the record is then
// left as it is. The area is not read (it may be null); a null record is
// passed over.
void JTPCClampControlPoints(_JTPCWorkingArea* area, _JTPCControlPoint* points);

// Clamps one point, whose x and y (16.16 pixels) are point[0] and point[1],
// into quad. A point inside (or on an edge) stays; otherwise, of the nearest
// points on the four edges that themselves lie inside, the closest whose foot
// falls within its edge wins, else the closest of any kind (ties keep the
// earlier edge), else the point stays. x and y are written only when it moves.
void JTPCClampPointToQuad(const ZT::CVector3<float> quad[4], ZTFixed* point);

// 1 when point lies inside quad or on its boundary (for either winding), else
// 0: every pair of corner vectors turns the same way, or lies on one line
// through the point (an angle of exactly 180 degrees).
int JTPCPointInQuad(const ZT::CVector3<float> quad[4], const ZT::CVector3<float>& point);

// The point of the edge from a to b nearest p, and the distance of p from the
// edge's line. *edgeCase is 1 when p lies behind a (the point is a), 2 when it
// lies beyond b (the point is b), else 0: the foot of p on the edge, with the
// edge direction turned by -0.5 degree about z, which puts the point just off
// the line.
float JTPCNearestOnEdge(const ZT::CVector3<float>& a, const ZT::CVector3<float>& b, const ZT::CVector3<float>& p,
                        ZT::CVector3<float>* nearest, int* edgeCase);

// The angle between a and b in radians: acos(a . b / (|a| |b|)), every partial
// sum in single precision. A zero vector gives pi.
float JTPCVectorAngle(const ZT::CVector3<float>& a, const ZT::CVector3<float>& b);

// |a| |b| sin(angle).
float JTPCCrossMagnitude(const ZT::CVector3<float>& a, const ZT::CVector3<float>& b, float angle);

// *out = factor x v.
void JTPCScaleVector(ZT::CVector3<float>* out, float factor, const ZT::CVector3<float>& v);

// *out = the 3 x 3 matrix m (nine floats, column i at m[i], m[i + 3] and
// m[i + 6]) applied to v: out_i = v.x m[i] + v.y m[i + 3] + v.z m[i + 6].
void JTPCMatrixTimesVector(ZT::CVector3<float>* out, const ZT::CVector3<float>& v, const float* m);

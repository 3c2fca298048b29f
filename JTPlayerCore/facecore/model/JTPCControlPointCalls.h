// The face core's calls on control points and mesh styles: scaling the
// reference points to another picture and applying a host's mesh style. The
// records themselves are in JTPCControlPoint.h, which hosts see; these calls
// stay inside the library.
#pragma once

#include "model/JTPCControlPoint.h"

// Moves the four reference points (surround triples 0 to 3) of points from
// the pixels of the picture the area was fitted to into the pixels of the
// target: x' = ((X + 256) / 512) x (target width - 1) and
// y' = (1 - (Y + 256) / 512) x (target height - 1), where X = 512 x
// (x / (faceWidth - 1)) - 256 and Y = 256 - 512 x (y / (faceHeight - 1)).
// The mesh positions are kept in the area's refBlock.refPoints.
// Returns 0, or leaves everything untouched and returns -11 for a null area,
// -2 for an area that fails the validity check, -3 for a null target or one
// narrower or lower than 1 pixel, -12 for a null record, -1 for an area not
// fitted to a picture of at least 2 x 2 pixels. The area's thread.
int JTPCScaleRefPoints(_JTPCWorkingArea* area, _ZTImage* target, _JTPCControlPoint* points);

// JTPCScaleRefPoints with the record before the target.
int JTPCScalePelgar2ZTWnd(_JTPCWorkingArea* area, _JTPCControlPoint* points, _ZTImage* target);

namespace ZT::internal {

// JTPCScaleRefPoints on a target of the given size.
int JTPCScaleRefPointsToSize(_JTPCWorkingArea* area, int targetWidth, int targetHeight,
                             _JTPCControlPoint* points);

// Applies a host's mesh style to the area; it takes effect at the next
// fitting. Every float becomes 16.16 by ZTDoubleToFix (huge values and NaN
// give 0x80000000): depth into styleDepth, each list's count, indices and
// values into the area's list, and the profile's 60 values into styleProfile
// only while its switch is 1. A list of count 0 empties the area's list.
// Returns 0; -11 for a null area, -2 for an area that fails the validity
// check; -7 for a null style or a null part of it, a list 1 longer than 315
// entries, a list 2 longer than 161, or a vertex index above 314. A refused
// style leaves the area as it was. The area's thread.
int JTPCApplyMeshStyle(_JTPCWorkingArea* area, const _JTPCMeshStyle* style);

// The area's meshDepthScale for a player's style strength s: s / 10, or 1.0
// for s = 0, converted by ZTDoubleToFix.
ZTFixed JTPCMeshDepthScale(int strength) noexcept;

}  // namespace ZT::internal

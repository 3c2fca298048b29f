// The stages of a character's morph, shared by the morph drivers. Each
// works on the area alone and returns 1, or -1 with the area's status set.
#pragma once

#include <cstdint>

#include "anim/JTPCAnimRecords.h"
#include "model/JTPCRecords.h"

namespace ZT::internal {

// -11 for a null area; -2 with status -401 for one failing its check; else 0.
int16_t JTPCMorphCheckArea(_JTPCWorkingArea* area);

// The frame template at full weight and the outer-mesh copy (-409), then the
// live record when given (-409).
int JTPCMorphFrameAndLive(_JTPCWorkingArea* area, const _JTPCExpressionTemplateCollection* collectionA,
                          const _JTPCExpressionTemplateEx* frameTemplate, _JTPCWUMorphData* live,
                          const _JTPCExpressionTemplateCollection* collectionB);

// Expression templates 0 and 1 (-413, -414), life templates (-413, -414,
// -415) and visemes (-416, -417).
int JTPCMorphTemplateStage(_JTPCWorkingArea* area, const _JTPCExpressionTemplateCollection* collectionA,
                           const _JTPCExpressionTemplateCollection* lifeCollection,
                           const _JTPCExpressionTemplateCollection* collectionB);

// The deformation chain after the templates (-418 to -426).
int JTPCMorphDeformationChain(_JTPCWorkingArea* area);

// The chain's form for a mesh rebuilt at rest: the irises measured anew, no
// side-roll correction, the second eye-curve pass (-410 to -412, -419,
// -426, -431 to -435).
int JTPCMorphRestPoseChain(_JTPCWorkingArea* area);

}  // namespace ZT::internal

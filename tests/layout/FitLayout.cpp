// The mesh-point setting the host hands to the mesh-point call through the
// settings: three 32-bit values in every build.
#include <cstddef>

#include "fit/JTPCFit.h"

static_assert(sizeof(_JTPCMeshPointSetting) == 12);
static_assert(offsetof(_JTPCMeshPointSetting, index) == 0);
static_assert(offsetof(_JTPCMeshPointSetting, x) == 4);
static_assert(offsetof(_JTPCMeshPointSetting, y) == 8);

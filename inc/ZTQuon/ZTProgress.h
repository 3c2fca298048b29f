// ZT::CProgress: the progress sink a host hands to loading, saving,
// conversion and offline rendering. A null pointer means no reports.
#pragma once

#include "ZTResult.h"

namespace ZT {

class CProgress {
public:
    virtual ~CProgress() = default;
    // The work done so far, 0 to 100.
    virtual void SetPercent(float percent) = 0;
    // 1 asks the caller to cancel; only readers of files act on it.
    virtual Result QueryCancel() = 0;
};

}  // namespace ZT

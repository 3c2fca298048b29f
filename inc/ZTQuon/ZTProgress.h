// ZT::CProgress: the progress sink a host hands to loading, saving, wave
// conversion and offline rendering. A null pointer means no reports.
//
// The system calls only these two operations; the host implements them and
// may call them back on the thread that runs the long operation.
#pragma once

#include "ZTResult.h"

namespace ZT {

class CProgress {
public:
    virtual ~CProgress() = default;

    // The share of the work done so far, 0 to 100.
    virtual void SetPercent(float percent) = 0;
    // 1 asks the running operation to cancel; any other result lets it go on.
    virtual Result QueryCancel() = 0;
};

}  // namespace ZT

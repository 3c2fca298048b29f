// The view factory. The wave-out view is not built yet, so no view can be
// handed out: callers treat null as failure.
#include "SoundView.h"

CSoundView* CreateSoundView()
{
    if (!IsSoundEngineReady()) return nullptr;
    return nullptr;
}

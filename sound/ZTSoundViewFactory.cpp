// The view factory.
#include <new>

#include "SoundView.h"
#include "ZTWaveformView.h"

// Needs an earlier successful InitSoundEngine; null also when memory runs out.
CSoundView* CreateSoundView()
{
    if (!IsSoundEngineReady()) return nullptr;
    return new (std::nothrow) ZT::sound::CWaveformView();
}

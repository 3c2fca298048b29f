// Engine set-up and the manager factory. The engine keeps no registry of
// its objects: nothing would read one, and its entries would dangle once
// the objects were deleted.
#include <atomic>
#include <new>

#include "SoundView.h"
#include "ZTWaveformManager.h"

namespace {

// Set once, never cleared: objects can be made until the library unloads.
std::atomic<int32_t> g_nEngineReady{0};

// The engine's shutdown holds nothing to release; it runs first so that a
// repeated set-up starts from the same point as the first.
void ShutdownSoundEngine()
{
    if (g_nEngineReady.load() == 1) {
        // nothing to release
    }
}

}  // namespace

ZT::Result InitSoundEngine(int type)
{
    ShutdownSoundEngine();
    if (type != 0 && type != 1) return SOUND_E_INVALIDARG;
    g_nEngineReady.store(1);
    return ZT::Result{};
}

bool IsSoundEngineReady() { return g_nEngineReady.load() != 0; }

CSoundManager* CreateSoundManager()
{
    if (g_nEngineReady.load() != 1) return nullptr;
    return new (std::nothrow) ZT::sound::CWaveformManager();
}

// Built in place of the player's road while the library does not yet define
// every player method the example calls (examples/CMakeLists.txt checks).
#include "HostClip.h"

namespace jtphost {

bool PlayerBuilt() { return false; }

const char* PlayerMissing() { return ZT_EXAMPLE_PLAYER_MISSING; }

Status RenderClip(const ClipJob&, ClipSink&)
{
    return Status::Failed(std::string("the player object is not built yet (") + PlayerMissing() + ")");
}

}  // namespace jtphost

// The player's task scheduler: an arena of the automatic thread count that
// the player owns, so that its frames' parallel work runs in an arena of its
// own and ends with the player. Private to the library; the public header
// knows it only by name. The parallel calls go through the platform's
// helpers, which have a plain-thread form for ThreadSanitizer.
#pragma once

#include "ZTParallel.h"

class CJTPTaskArena {
public:
    ZT::platform::CTaskArena arena;
};

// The player's task scheduler: a TBB arena of the automatic thread count that
// the player owns, so that its frames' parallel work runs in an arena of its
// own (arena.execute) and ends with the player. Private to the library; the
// public header knows it only by name.
#pragma once

#include <tbb/task_arena.h>

class CJTPTaskArena {
public:
    CJTPTaskArena() : arena(tbb::task_arena::automatic) {}

    tbb::task_arena arena;
};

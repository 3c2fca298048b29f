// Work that runs once per index, each index on a worker of its own where
// the machine has them: the per-character tasks of a frame.
#pragma once

#include <functional>

namespace ZT::platform {

// Runs body(i) for every i in [0, count) and returns when all have run. The
// calls may run at the same time on different threads, in any order; each
// index is one task (grain 1), so a slow character holds up no other. The
// body must not throw. Nothing for a count of 0 or less. Under
// ThreadSanitizer each index gets a thread of its own instead of the task
// scheduler, whose Debian build the sanitizer cannot see into.
void ParallelFor(int count, const std::function<void(int)>& body);

}  // namespace ZT::platform

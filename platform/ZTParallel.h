// Work that runs once per index, each index on a worker of its own where
// the machine has them: the per-character tasks of a frame, the objects of
// one level of the scene-graph world update and the children of a node in
// its bound pass.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace ZT::platform {

// Runs body(i) for every i in [0, count) and returns when all have run. The
// calls may run at the same time on different threads, in any order; each
// index is one task (grain 1), so a slow character holds up no other. The
// body must not throw. Nothing for a count of 0 or less. Under
// ThreadSanitizer each index gets a thread of its own instead of the task
// scheduler, whose Debian build the sanitizer cannot see into.
void ParallelFor(int count, const std::function<void(int)>& body);

// The two forms of the world update. Both run in the caller's task arena
// (no scheduler of their own is set up), return when every call is done and
// may be nested in each other. Under ThreadSanitizer both run on plain
// threads with the same fork and join: the indices are handed out through a
// relaxed counter, so no call is ordered after another by the hand-out, and
// a call made from inside a running one runs its work inline. A body that
// throws: the first exception is rethrown here once the calls have ended
// (under the task scheduler, calls not yet started may then be skipped).
//
// body(items[k]) for each of the count items, spread over the workers as one
// partitioned for-each over the array.
void ParallelForEach(void* const* items, size_t count, const std::function<void(void*)>& body);
// body(i) for each i in [0, count): a range loop of grain 1 with the
// automatic partitioner, in a task-group context of its own, so cancelling
// an outer loop does not reach into it.
void ParallelForRange(int count, const std::function<void(int)>& body);

// A task arena of the automatic thread count, owned by whoever makes it (the
// player makes one per start-up): the work run in it is spread over its own
// share of the scheduler's threads and ends with it. Under ThreadSanitizer
// it holds nothing, since no work goes to the scheduler there.
class CTaskArena {
public:
    CTaskArena();
    ~CTaskArena();
    CTaskArena(const CTaskArena&) = delete;
    CTaskArena& operator=(const CTaskArena&) = delete;

    struct Impl;

private:
    friend void ParallelForRange(CTaskArena* arena, int count, const std::function<void(int)>& body);
    std::unique_ptr<Impl> m_pImpl;
};

// The range loop above run inside `arena` (in the caller's arena when it is
// null): grain 1, the automatic partitioner and a task-group context of its
// own. Under ThreadSanitizer, plain threads with the same fork and join.
void ParallelForRange(CTaskArena* arena, int count, const std::function<void(int)>& body);

}  // namespace ZT::platform

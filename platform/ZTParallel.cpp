#include "ZTParallel.h"

#if defined(__SANITIZE_THREAD__)
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#else
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_for_each.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

namespace ZT::platform {

#if defined(__SANITIZE_THREAD__)

namespace {

thread_local bool t_bInWorker = false;

// Fork and join over plain threads; the caller takes part. Nested calls run
// inline, as the task scheduler may run them.
void RunOnThreads(size_t count, const std::function<void(size_t)>& body)
{
    if (count == 0) return;
    if (t_bInWorker || count == 1) {
        for (size_t i = 0; i < count; ++i) body(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&] {
        const bool outer = t_bInWorker;
        t_bInWorker = true;
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                body(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
        t_bInWorker = outer;
    };
    const size_t hw = std::max<size_t>(2, std::thread::hardware_concurrency());
    const size_t extra = std::min(count, hw) - 1;
    std::vector<std::thread> threads;
    threads.reserve(extra);
    for (size_t k = 0; k < extra; ++k) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

#endif

void ParallelFor(int count, const std::function<void(int)>& body)
{
    if (count <= 0) return;
#if defined(__SANITIZE_THREAD__)
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
    for (std::thread& t : threads) t.join();
#else
    tbb::parallel_for(tbb::blocked_range<int>(0, count, 1), [&body](const tbb::blocked_range<int>& range) {
        for (int i = range.begin(); i != range.end(); ++i) body(i);
    });
#endif
}

void ParallelForEach(void* const* items, size_t count, const std::function<void(void*)>& body)
{
    if (count == 0) return;
#if defined(__SANITIZE_THREAD__)
    RunOnThreads(count, [&](size_t i) { body(items[i]); });
#else
    tbb::parallel_for_each(items, items + count, [&body](void* item) { body(item); });
#endif
}

void ParallelForRange(int count, const std::function<void(int)>& body) { ParallelForRange(nullptr, count, body); }

#if defined(__SANITIZE_THREAD__)
struct CTaskArena::Impl {};

CTaskArena::CTaskArena() = default;
#else
struct CTaskArena::Impl {
    tbb::task_arena arena{tbb::task_arena::automatic};
};

CTaskArena::CTaskArena() : m_pImpl(std::make_unique<Impl>()) {}
#endif

CTaskArena::~CTaskArena() = default;

void ParallelForRange(CTaskArena* arena, int count, const std::function<void(int)>& body)
{
    if (count <= 0) return;
#if defined(__SANITIZE_THREAD__)
    (void)arena;
    RunOnThreads(static_cast<size_t>(count), [&](size_t i) { body(static_cast<int>(i)); });
#else
    auto loop = [count, &body] {
        tbb::task_group_context context;
        tbb::parallel_for(
            tbb::blocked_range<int>(0, count, 1),
            [&body](const tbb::blocked_range<int>& range) {
                for (int i = range.begin(); i != range.end(); ++i) body(i);
            },
            tbb::auto_partitioner(), context);
    };
    if (arena != nullptr && arena->m_pImpl != nullptr)
        arena->m_pImpl->arena.execute(loop);
    else
        loop();
#endif
}

}  // namespace ZT::platform

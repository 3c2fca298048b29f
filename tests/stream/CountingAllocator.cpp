// Replaces the global allocation functions of the stream tests to measure
// the peak of live heap bytes while a test's scope is open.
#include "CountingAllocator.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace streamtest {

std::atomic<bool> g_bCounting{false};
std::atomic<int64_t> g_nLive{0};
std::atomic<int64_t> g_nPeak{0};

namespace {

void* Allocate(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (g_bCounting.load(std::memory_order_relaxed)) {
        const int64_t live = g_nLive.fetch_add(static_cast<int64_t>(malloc_usable_size(p)))
                             + static_cast<int64_t>(malloc_usable_size(p));
        int64_t peak = g_nPeak.load();
        while (live > peak && !g_nPeak.compare_exchange_weak(peak, live)) {}
    }
    return p;
}

void Free(void* p) noexcept
{
    if (!p) return;
    if (g_bCounting.load(std::memory_order_relaxed)) g_nLive.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

}  // namespace streamtest

void* operator new(size_t size) { return streamtest::Allocate(size); }
void* operator new[](size_t size) { return streamtest::Allocate(size); }
void operator delete(void* p) noexcept { streamtest::Free(p); }
void operator delete[](void* p) noexcept { streamtest::Free(p); }
void operator delete(void* p, size_t) noexcept { streamtest::Free(p); }
void operator delete[](void* p, size_t) noexcept { streamtest::Free(p); }
// The library allocates with std::nothrow; those blocks come back through
// the plain deletes above, so they must come from the same allocator.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return streamtest::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return streamtest::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { streamtest::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { streamtest::Free(p); }

#pragma once

#include <atomic>
#include <cstdint>

namespace streamtest {

extern std::atomic<bool> g_bCounting;
extern std::atomic<int64_t> g_nLive;
extern std::atomic<int64_t> g_nPeak;

// Counts the heap bytes allocated and freed in its scope; Peak() is the
// most that were live at once (blocks freed in the scope that were
// allocated before it make the live count dip, never the peak rise).
class CAllocationScope {
public:
    CAllocationScope()
    {
        g_nLive = 0;
        g_nPeak = 0;
        g_bCounting = true;
    }
    ~CAllocationScope() { g_bCounting = false; }
    CAllocationScope(const CAllocationScope&) = delete;
    CAllocationScope& operator=(const CAllocationScope&) = delete;

    int64_t Peak() const { return g_nPeak.load(); }
};

}  // namespace streamtest

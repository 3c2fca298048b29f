// CPerfMon: the player's measuring aid over the platform's counter query.
// Counters are added by path (the paths of ZTPlatformCounters.h), sampled
// together by CollectQueryData, read as 32-bit values by GetCounterValue,
// and summarised (minimum, maximum, mean) over the last 20 raw samples each
// counter's reads have kept. Not exported.
//
// A counter is known by the index AddCounter gave it; indexes are never
// reused, and a removed counter keeps its index and record (its reads then
// fail). Threads: no locking; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZTPlatformCounters.h"

inline constexpr int JTP_PERFMON_RAW_SAMPLES = 20;

// One counter of a CPerfMon.
struct _tag_PDHCounterStruct {
    int index = 0;      // the key every call takes
    int32_t value = 0;  // the last formatted value
    ZT::platform::CounterHandle counter = ZT::platform::kNoCounter;
    int nextSlot = 0;     // ring position of the next raw sample, 0..19
    int oldestSlot = 0;   // ring position of the oldest raw sample
    int sampleCount = 0;  // raw samples held, at most 20
    ZT::platform::RawCounterSample rawSamples[JTP_PERFMON_RAW_SAMPLES];
};

class CPerfMon {
public:
    // No query and no counters; the first counter gets index 0.
    CPerfMon();
    // Closes the query and frees every counter record.
    ~CPerfMon();
    CPerfMon(const CPerfMon&) = delete;
    CPerfMon& operator=(const CPerfMon&) = delete;

    // Opens the query: 1 on success (also when it is open already, which
    // keeps its counters), 0 when memory runs out.
    int Initialize();
    // Closes the query and frees every counter record; indexes given so far
    // are still not given again.
    void Uninitialize();
    // Adds a counter by path (UTF-8): its index, or -1 when the query is not
    // open, the path is null or unknown, or memory runs out.
    int AddCounter(const char* path);
    // Takes the counter out of the query: 1, or 0 for an index no counter
    // has, a counter already removed, or no open query. The record stays.
    int RemoveCounter(int index);
    // Samples every counter of the query: 1, or 0 when the query is not open
    // or has no counter.
    int CollectQueryData();
    // The counter's value from the last collection, keeping its raw sample
    // in the ring; -999 (and no sample kept) when the index names no counter
    // or the value cannot be read.
    int32_t GetCounterValue(int index);
    // The statistics of the raw samples the counter's ring holds, through the
    // three (non-null) pointers: 1, or 0 with the outputs untouched when the
    // index names no counter or no statistics can be formed.
    int GetStatistics(int32_t* minimum, int32_t* maximum, int32_t* mean, int index);

    // Reads the record's formatted value into its value field: 1, or 0.
    int UpdateValue(_tag_PDHCounterStruct* record);
    // Adds the record's current raw sample to its ring, dropping the oldest
    // once 20 are held: 1, or 0 with the ring unchanged when the sample
    // cannot be read or the record's ring positions are out of range.
    int UpdateRawValue(_tag_PDHCounterStruct* record);

protected:
    // The record with that index, or null.
    _tag_PDHCounterStruct* GetCounterStruct(int index);

    std::unique_ptr<ZT::platform::CCounterQuery> m_pQuery;
    std::vector<std::unique_ptr<_tag_PDHCounterStruct>> m_aCounters;
    int m_nNextIndex;
};

/*
 * Wraps one platform counter query and keeps a small record with a ring of raw samples for each
 * counter. Initialize must succeed before counters can be added. CollectQueryData stores nothing
 * in the records; it is GetCounterValue that copies the formatted value and a raw sample into
 * them, so GetStatistics covers only samples taken by earlier reads.
 */
#include "perfmon.h"

#include <new>
#include <utility>

namespace {

constexpr int32_t kNoValue = -999;

}  // namespace

CPerfMon::CPerfMon() : m_nNextIndex(0) {}

CPerfMon::~CPerfMon() = default;

int CPerfMon::Initialize()
{
    if (m_pQuery) return 1;
    m_pQuery.reset(new (std::nothrow) ZT::platform::CCounterQuery);
    return m_pQuery ? 1 : 0;
}

void CPerfMon::Uninitialize()
{
    m_pQuery.reset();
    m_aCounters.clear();
}

int CPerfMon::AddCounter(const char* path)
{
    if (!m_pQuery || !path) return -1;
    std::unique_ptr<_tag_PDHCounterStruct> record(new (std::nothrow) _tag_PDHCounterStruct);
    if (!record) return -1;
    // The record is allocated first, so running out of memory there leaves no counter in the query
    // to undo.
    const ZT::platform::CounterHandle counter = m_pQuery->AddCounter(path);
    if (counter == ZT::platform::kNoCounter) return -1;
    record->counter = counter;
    record->index = m_nNextIndex;
    try {
        m_aCounters.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        m_pQuery->RemoveCounter(counter);
        return -1;
    }
    // The number advances only here, so a failed add uses up no index.
    return m_nNextIndex++;
}

int CPerfMon::RemoveCounter(int index)
{
    _tag_PDHCounterStruct* record = GetCounterStruct(index);
    if (!record || !m_pQuery) return 0;
    return m_pQuery->RemoveCounter(record->counter) ? 1 : 0;
}

int CPerfMon::CollectQueryData()
{
    return m_pQuery && m_pQuery->Collect() ? 1 : 0;
}

int32_t CPerfMon::GetCounterValue(int index)
{
    _tag_PDHCounterStruct* record = GetCounterStruct(index);
    if (!record || !UpdateValue(record) || !UpdateRawValue(record)) return kNoValue;
    return record->value;
}

int CPerfMon::GetStatistics(int32_t* minimum, int32_t* maximum, int32_t* mean, int index)
{
    _tag_PDHCounterStruct* record = GetCounterStruct(index);
    if (!record || !m_pQuery) return 0;
    ZT::platform::CounterStatistics statistics;
    if (!m_pQuery->ComputeStatistics(record->counter, static_cast<uint32_t>(record->oldestSlot),
                                     static_cast<uint32_t>(record->sampleCount), record->rawSamples, statistics)) {
        return 0;
    }
    *minimum = statistics.minimum;
    *maximum = statistics.maximum;
    *mean = statistics.mean;
    return 1;
}

_tag_PDHCounterStruct* CPerfMon::GetCounterStruct(int index)
{
    // An index is not a position in the vector: after indexes 0 to 2 and an Uninitialize, the next
    // counter has index 3 at position 0.
    for (const auto& record : m_aCounters) {
        if (record->index == index) return record.get();
    }
    return nullptr;
}

int CPerfMon::UpdateValue(_tag_PDHCounterStruct* record)
{
    if (!record || !m_pQuery) return 0;
    // Read into a local so that a failed read keeps the record's last value.
    int32_t value = 0;
    if (!m_pQuery->GetFormattedValue(record->counter, value)) return 0;
    record->value = value;
    return 1;
}

int CPerfMon::UpdateRawValue(_tag_PDHCounterStruct* record)
{
    if (!record || !m_pQuery) return 0;
    if (record->nextSlot < 0 || record->nextSlot >= JTP_PERFMON_RAW_SAMPLES || record->oldestSlot < 0 ||
        record->oldestSlot >= JTP_PERFMON_RAW_SAMPLES || record->sampleCount < 0 ||
        record->sampleCount > JTP_PERFMON_RAW_SAMPLES) {
        return 0;
    }
    if (!m_pQuery->GetRawValue(record->counter, record->rawSamples[record->nextSlot])) return 0;
    if (record->sampleCount < JTP_PERFMON_RAW_SAMPLES) ++record->sampleCount;
    record->nextSlot = (record->nextSlot + 1) % JTP_PERFMON_RAW_SAMPLES;
    // Until the ring is full the oldest sample stays at slot 0. The 20th sample wraps nextSlot to
    // 0; the 21st overwrites slot 0 and moves both positions to 1.
    if (record->sampleCount == JTP_PERFMON_RAW_SAMPLES) record->oldestSlot = record->nextSlot;
    return 1;
}

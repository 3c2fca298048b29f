#include "ZTPlatformCounters.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include "ZTPlatformCountersInternal.h"
#include "ZTPlatformTimer.h"

namespace ZT::platform {

struct CCounterQuery::Counter {
    CounterHandle handle = kNoCounter;
    CounterKind kind = CounterKind::Instantaneous;
    internal::CounterSampler sampler;
    RawCounterSample current;
    RawCounterSample previous;
    bool hasCurrent = false;
    bool hasPrevious = false;
};

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

bool PathsMatch(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int32_t SaturateToInt32(int64_t v) noexcept
{
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t SaturateToInt32(double v) noexcept
{
    if (!(v < 2147483648.0)) return std::numeric_limits<int32_t>::max();
    if (!(v > -2147483649.0)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);  // truncates toward zero
}

int64_t SaturateToInt64(__int128 v) noexcept
{
    return v > kInt64Max ? kInt64Max : static_cast<int64_t>(v);
}

// The value two successive samples of a rate counter form.
bool FormRate(const RawCounterSample& a, const RawCounterSample& b, double& rate) noexcept
{
    if (b.timestamp <= a.timestamp || b.value < a.value) return false;
    // The differences of two int64 values in order always fit in uint64.
    const uint64_t dv = static_cast<uint64_t>(b.value) - static_cast<uint64_t>(a.value);
    const uint64_t dt = static_cast<uint64_t>(b.timestamp) - static_cast<uint64_t>(a.timestamp);
    rate = 100.0 * static_cast<double>(dv) / static_cast<double>(dt);
    return true;
}

// Reads the beginning of a /proc file; every text this layer needs sits in
// its first few hundred bytes.
constexpr size_t kProcTextCapacity = 4096;

bool ReadProcText(const char* path, char (&buffer)[kProcTextCapacity], std::string_view& text) noexcept
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t length = 0;
    bool ok = true;
    while (length < kProcTextCapacity) {
        const ssize_t n = read(fd, buffer + length, kProcTextCapacity - length);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        length += static_cast<size_t>(n);
    }
    close(fd);
    text = std::string_view(buffer, length);
    return ok;
}

// Skips blanks, then reads one unsigned decimal number; false at the end of
// the line, on anything else, or when the number does not fit in int64.
bool NextNumber(std::string_view line, size_t& pos, int64_t& number) noexcept
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] < '0' || line[pos] > '9') return false;
    uint64_t n = 0;
    const auto [end, ec] = std::from_chars(line.data() + pos, line.data() + line.size(), n);
    if (ec != std::errc() || n > static_cast<uint64_t>(kInt64Max)) return false;
    pos = static_cast<size_t>(end - line.data());
    number = static_cast<int64_t>(n);
    return true;
}

bool AddChecked(int64_t& sum, int64_t add) noexcept
{
    if (add > kInt64Max - sum) return false;
    sum += add;
    return true;
}

std::string_view FirstLine(std::string_view text) noexcept
{
    const size_t end = text.find('\n');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

bool SampleAllProcessorTime(RawCounterSample& sample) noexcept
{
    char buffer[kProcTextCapacity];
    std::string_view text;
    int64_t busy = 0;
    int64_t total = 0;
    if (!ReadProcText("/proc/stat", buffer, text) || !internal::ParseAllProcessorTicks(text, busy, total)) {
        return false;
    }
    sample.value = busy;
    sample.timestamp = total;
    return true;
}

bool SampleProcessTime(RawCounterSample& sample) noexcept
{
    char buffer[kProcTextCapacity];
    std::string_view text;
    int64_t ticks = 0;
    if (!ReadProcText("/proc/self/stat", buffer, text) || !internal::ParseProcessTicks(text, ticks)) return false;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) return false;
    sample.value = SaturateToInt64(static_cast<__int128>(ticks) * 1000000000 / ticksPerSecond);
    sample.timestamp = static_cast<int64_t>(PerformanceCounter());
    return true;
}

bool SampleWorkingSet(RawCounterSample& sample) noexcept
{
    char buffer[kProcTextCapacity];
    std::string_view text;
    int64_t pages = 0;
    if (!ReadProcText("/proc/self/statm", buffer, text) || !internal::ParseResidentPages(text, pages)) return false;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return false;
    sample.value = SaturateToInt64(static_cast<__int128>(pages) * pageSize);
    sample.timestamp = static_cast<int64_t>(PerformanceCounter());
    return true;
}

bool SampleAvailableBytes(RawCounterSample& sample) noexcept
{
    char buffer[kProcTextCapacity];
    std::string_view text;
    int64_t bytes = 0;
    if (!ReadProcText("/proc/meminfo", buffer, text) || !internal::ParseAvailableBytes(text, bytes)) return false;
    sample.value = bytes;
    sample.timestamp = static_cast<int64_t>(PerformanceCounter());
    return true;
}

struct BuiltInSource {
    const char* path;
    CounterKind kind;
    bool (*sample)(RawCounterSample&) noexcept;
};

constexpr BuiltInSource kBuiltInSources[] = {
    {kCounterAllProcessorTime, CounterKind::Rate, SampleAllProcessorTime},
    {kCounterProcessTime, CounterKind::Rate, SampleProcessTime},
    {kCounterWorkingSet, CounterKind::Instantaneous, SampleWorkingSet},
    {kCounterAvailableBytes, CounterKind::Instantaneous, SampleAvailableBytes},
};

struct TestSource {
    std::string path;
    CounterKind kind;
    internal::CounterSampler sampler;
};

struct TestSources {
    std::mutex mutex;
    std::vector<TestSource> sources;
};

TestSources& GetTestSources()
{
    static TestSources sources;
    return sources;
}

// Finds the source of a path: test sources first. Throws what copying the
// sampler may throw.
bool FindSource(std::string_view path, CounterKind& kind, internal::CounterSampler& sampler)
{
    {
        TestSources& test = GetTestSources();
        std::lock_guard<std::mutex> lock(test.mutex);
        for (const TestSource& source : test.sources) {
            if (PathsMatch(source.path, path)) {
                kind = source.kind;
                sampler = source.sampler;
                return true;
            }
        }
    }
    for (const BuiltInSource& source : kBuiltInSources) {
        if (PathsMatch(source.path, path)) {
            kind = source.kind;
            sampler = source.sample;
            return true;
        }
    }
    return false;
}

CounterHandle NewHandle() noexcept
{
    static std::atomic<CounterHandle> next {1};
    CounterHandle handle = next.fetch_add(1, std::memory_order_relaxed);
    if (handle == kNoCounter) handle = next.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

}  // namespace

namespace internal {

void SetTestCounterSource(std::string_view path, CounterKind kind, CounterSampler sampler)
{
    TestSources& test = GetTestSources();
    std::lock_guard<std::mutex> lock(test.mutex);
    for (TestSource& source : test.sources) {
        if (PathsMatch(source.path, path)) {
            source.kind = kind;
            source.sampler = std::move(sampler);
            return;
        }
    }
    test.sources.push_back(TestSource {std::string(path), kind, std::move(sampler)});
}

void ClearTestCounterSources()
{
    TestSources& test = GetTestSources();
    std::lock_guard<std::mutex> lock(test.mutex);
    test.sources.clear();
}

bool ParseAllProcessorTicks(std::string_view text, int64_t& busy, int64_t& total)
{
    const std::string_view line = FirstLine(text);
    if (line.size() < 4 || line.substr(0, 3) != "cpu" || (line[3] != ' ' && line[3] != '\t')) return false;
    // user, nice, system, idle, iowait, irq, softirq, steal
    int64_t fields[8] = {};
    size_t pos = 3;
    int count = 0;
    while (count < 8 && NextNumber(line, pos, fields[count])) ++count;
    if (count < 4) return false;
    const int64_t idle = fields[3];
    const int64_t ioWait = fields[4];
    int64_t all = 0;
    for (int i = 0; i < count; ++i) {
        if (!AddChecked(all, fields[i])) return false;
    }
    busy = all - idle - ioWait;
    total = all;
    return true;
}

bool ParseProcessTicks(std::string_view text, int64_t& ticks)
{
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string_view::npos) return false;
    const std::string_view rest = FirstLine(text.substr(nameEnd + 1));
    // The fields after the name, from the state (third field of the line):
    // utime is the fourteenth field, stime the fifteenth.
    constexpr int kUserField = 11;
    constexpr int kSystemField = 12;
    size_t pos = 0;
    int field = -1;
    int64_t userTicks = 0;
    int64_t systemTicks = 0;
    while (field < kSystemField) {
        while (pos < rest.size() && rest[pos] == ' ') ++pos;
        if (pos >= rest.size()) return false;
        ++field;
        if (field == kUserField || field == kSystemField) {
            size_t at = pos;
            int64_t& out = field == kUserField ? userTicks : systemTicks;
            if (!NextNumber(rest, at, out) || (at < rest.size() && rest[at] != ' ')) return false;
        }
        while (pos < rest.size() && rest[pos] != ' ') ++pos;
    }
    int64_t sum = userTicks;
    if (!AddChecked(sum, systemTicks)) return false;
    ticks = sum;
    return true;
}

bool ParseResidentPages(std::string_view text, int64_t& pages)
{
    const std::string_view line = FirstLine(text);
    size_t pos = 0;
    int64_t size = 0;
    int64_t resident = 0;
    if (!NextNumber(line, pos, size) || !NextNumber(line, pos, resident)) return false;
    pages = resident;
    return true;
}

bool ParseAvailableBytes(std::string_view text, int64_t& bytes)
{
    constexpr std::string_view kKey = "MemAvailable:";
    size_t at = 0;
    while (true) {
        at = text.find(kKey, at);
        if (at == std::string_view::npos) return false;
        if (at == 0 || text[at - 1] == '\n') break;
        at += kKey.size();
    }
    const std::string_view line = FirstLine(text.substr(at + kKey.size()));
    size_t pos = 0;
    int64_t kibibytes = 0;
    if (!NextNumber(line, pos, kibibytes)) return false;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (line.substr(pos) != "kB") return false;
    if (kibibytes > kInt64Max / 1024) return false;
    bytes = kibibytes * 1024;
    return true;
}

}  // namespace internal

CCounterQuery::CCounterQuery() = default;
CCounterQuery::~CCounterQuery() = default;

const CCounterQuery::Counter* CCounterQuery::Find(CounterHandle counter) const noexcept
{
    if (counter == kNoCounter) return nullptr;
    for (const auto& c : m_counters) {
        if (c->handle == counter) return c.get();
    }
    return nullptr;
}

CounterHandle CCounterQuery::AddCounter(std::string_view path) noexcept
{
    try {
        auto counter = std::make_unique<Counter>();
        if (!FindSource(path, counter->kind, counter->sampler)) return kNoCounter;
        counter->handle = NewHandle();
        m_counters.push_back(std::move(counter));
        return m_counters.back()->handle;
    } catch (const std::bad_alloc&) {
        return kNoCounter;
    }
}

bool CCounterQuery::RemoveCounter(CounterHandle counter) noexcept
{
    for (auto it = m_counters.begin(); it != m_counters.end(); ++it) {
        if ((*it)->handle == counter && counter != kNoCounter) {
            m_counters.erase(it);
            return true;
        }
    }
    return false;
}

bool CCounterQuery::Collect() noexcept
{
    if (m_counters.empty()) return false;
    for (const auto& c : m_counters) {
        c->previous = c->current;
        c->hasPrevious = c->hasCurrent;
        RawCounterSample sample;
        c->hasCurrent = c->sampler(sample);
        if (c->hasCurrent) c->current = sample;
    }
    return true;
}

bool CCounterQuery::GetFormattedValue(CounterHandle counter, int32_t& value) const noexcept
{
    const Counter* c = Find(counter);
    if (!c || !c->hasCurrent) return false;
    if (c->kind == CounterKind::Instantaneous) {
        value = SaturateToInt32(c->current.value);
        return true;
    }
    double rate = 0.0;
    if (!c->hasPrevious || !FormRate(c->previous, c->current, rate)) return false;
    value = SaturateToInt32(rate);
    return true;
}

bool CCounterQuery::GetRawValue(CounterHandle counter, RawCounterSample& sample) const noexcept
{
    const Counter* c = Find(counter);
    if (!c || !c->hasCurrent) return false;
    sample = c->current;
    return true;
}

bool CCounterQuery::ComputeStatistics(CounterHandle counter, uint32_t first, uint32_t count,
                                      const RawCounterSample* samples, CounterStatistics& statistics) const noexcept
{
    const Counter* c = Find(counter);
    if (!c || !samples || first >= count) return false;
    auto at = [&](uint32_t k) -> const RawCounterSample& { return samples[(first + k) % count]; };
    if (c->kind == CounterKind::Instantaneous) {
        int64_t least = at(0).value;
        int64_t greatest = at(0).value;
        __int128 sum = 0;
        for (uint32_t k = 0; k < count; ++k) {
            const int64_t v = at(k).value;
            least = v < least ? v : least;
            greatest = v > greatest ? v : greatest;
            sum += v;
        }
        statistics.minimum = SaturateToInt32(least);
        statistics.maximum = SaturateToInt32(greatest);
        statistics.mean = SaturateToInt32(static_cast<int64_t>(sum / count));
        return true;
    }
    double least = 0.0;
    double greatest = 0.0;
    double sum = 0.0;
    uint32_t formed = 0;
    for (uint32_t k = 1; k < count; ++k) {
        double rate = 0.0;
        if (!FormRate(at(k - 1), at(k), rate)) continue;
        least = formed == 0 || rate < least ? rate : least;
        greatest = formed == 0 || rate > greatest ? rate : greatest;
        sum += rate;
        ++formed;
    }
    if (formed == 0) return false;
    statistics.minimum = SaturateToInt32(least);
    statistics.maximum = SaturateToInt32(greatest);
    statistics.mean = SaturateToInt32(sum / formed);
    return true;
}

}  // namespace ZT::platform

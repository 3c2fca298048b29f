// Writing and reading through the memory streams: the HDR encoder writes
// tens of megabytes through an output stream, so growth must stay amortised
// linear.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

#include "ZTMemoryStream.h"

namespace {

// MiB (the argument) in 4 KiB writes into a fresh stream, copied out at the
// end; the time per byte should not grow with the size.
void BM_WriteIn4KiBChunks(benchmark::State& state)
{
    const std::vector<char> chunk(4096, 'x');
    const int64_t chunks = state.range(0) * 256;
    for (auto _ : state) {
        ZT::basic_omemorystream<char> out;
        for (int64_t i = 0; i < chunks; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        ZT::CBuffer<char> bytes;
        out.CopyOut(bytes);
        benchmark::DoNotOptimize(bytes.GetData());
    }
    state.SetBytesProcessed(state.iterations() * chunks * 4096);
}
BENCHMARK(BM_WriteIn4KiBChunks)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// The same through the standard string stream, for comparison.
void BM_StringStreamIn4KiBChunks(benchmark::State& state)
{
    const std::vector<char> chunk(4096, 'x');
    const int64_t chunks = state.range(0) * 256;
    for (auto _ : state) {
        std::ostringstream out;
        for (int64_t i = 0; i < chunks; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::string bytes = out.str();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * chunks * 4096);
}
BENCHMARK(BM_StringStreamIn4KiBChunks)->Arg(64)->Unit(benchmark::kMillisecond);

// Single-element writes: every 32nd-and-growing one reaches overflow.
void BM_PutElement(benchmark::State& state)
{
    const int64_t count = state.range(0);
    for (auto _ : state) {
        ZT::basic_omemorystream<char> out;
        auto* buf = out.rdbuf();
        for (int64_t i = 0; i < count; ++i) buf->sputc(static_cast<char>(i));
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PutElement)->Arg(1 << 10)->Arg(1 << 20);

// The HDR reader's header lines, then its pixel block.
void BM_ReadHeaderThenBlock(benchmark::State& state)
{
    std::string image = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1024 +X 1024\n";
    image.append(4 << 20, '\x7F');
    std::vector<char> block(4 << 20);
    for (auto _ : state) {
        ZT::basic_imemorystream<char> in(image.data(), image.size());
        std::string line;
        for (int i = 0; i < 4; ++i) std::getline(in, line);
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_ReadHeaderThenBlock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

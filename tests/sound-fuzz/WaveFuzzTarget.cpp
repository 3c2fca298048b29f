// Fuzz target: the RIFF reader and the three WAV readers over bytes in
// memory. Built into the replay test with any compiler, and into a libFuzzer
// binary where the compiler has one.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZTPlatformRiff.h"
#include "ZTWave.h"
#include "ZTWaveFile.h"

namespace {

// Every chunk of every top-level "RIFF" form, whatever its type.
void WalkChunks(const uint8_t* data, size_t size)
{
    ZT::platform::CMemoryByteSource source(data, size);
    ZT::platform::CRiffReader reader(source);
    ZT::platform::RiffChunk riff;
    if (!reader.DescendRiff(ZT::platform::MakeFourCC('W', 'A', 'V', 'E'), riff)) return;
    ZT::platform::RiffChunk chunk;
    uint8_t scratch[64];
    // Descend with an id no chunk has walks to the parent's end.
    ZT::platform::CMemoryByteSource again(data, size);
    ZT::platform::CRiffReader walker(again);
    ZT::platform::RiffChunk riff2;
    if (walker.DescendRiff(ZT::platform::MakeFourCC('W', 'A', 'V', 'E'), riff2)) {
        (void)walker.Descend(riff2, 0, chunk);
    }
    if (reader.Descend(riff, ZT::platform::MakeFourCC('f', 'm', 't', ' '), chunk)) {
        const size_t n = chunk.size < sizeof(scratch) ? chunk.size : sizeof(scratch);
        (void)reader.Read(chunk, scratch, n);
        (void)reader.Ascend(riff, chunk);
        (void)reader.Descend(riff, ZT::platform::MakeFourCC('d', 'a', 't', 'a'), chunk);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WalkChunks(data, size);
    {
        ZT::platform::CMemoryByteSource source(data, size);
        (void)ZT::sound::ProbeWaveSource(source);
    }
    {
        ZT::platform::CMemoryByteSource source(data, size);
        (void)ZT::sound::WaveSourceDuration(source);
    }
    ZT::platform::CMemoryByteSource source(data, size);
    CZTWave wave;
    bool cancelled = false;
    if (ZT::sound::ReadWaveSource(source, wave, 0xFFFFFFFF, nullptr, cancelled) == CZTWave::LOAD_OK) {
        // What a host does next with a loaded wave.
        std::unique_ptr<CZTWave> converted(wave.ConvertByFlag(0x40));
        (void)wave.GetSample(0);
        (void)wave.GetDuration();
    }
    return 0;
}

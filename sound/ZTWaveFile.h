// The WAV readers of CZTWave over any byte source, so that tests and the
// fuzz harness can feed them memory.
#pragma once

#include <cstdint>

#include "ZTPlatformRiff.h"
#include "ZTWave.h"

namespace ZT {
class CProgress;
}

namespace ZT::sound {

// The header checks: the load result (0 to 4) of the "RIFF"/"WAVE" form and
// its "fmt " chunk; on 1, `format` holds the first min(size, 16) bytes of
// "fmt " (the rest zero) and the reader stands after "fmt ".
int ReadWaveHeader(platform::CRiffReader& reader, platform::RiffChunk& riff, WAVEFORMATEX& format);

// Reads a whole file into `wave` (format and data; nothing else of it is
// touched on failure). `cancelled` tells whether the progress's answer ended
// the read. The load result.
int ReadWaveSource(platform::CIByteSource& source, CZTWave& wave, uint32_t mask, ZT::CProgress* progress,
                   bool& cancelled);

// The load result of the header alone, and the duration in ms (0 for any
// failure).
int ProbeWaveSource(platform::CIByteSource& source);
int WaveSourceDuration(platform::CIByteSource& source);

}  // namespace ZT::sound

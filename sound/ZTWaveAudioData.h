// The glue between the wave buffer and the scene graph's audio data: the
// player turns each host wave into a ZT::CAudioData of the audio timeline,
// and the sound manager turns audio data back into waves to convert them to
// its mixing format. Both copy the bytes; neither keeps a reference.
//
// One thread at a time per wave and per audio data object.
#pragma once

#include "ZTResult.h"
#include "ZTWave.h"

namespace ZT {
class CAudioData;
}

// The audio data takes the wave's six PCM format fields and a copy of its
// bytes. 0 on success (an empty wave gives empty audio data);
// 0x80000003 for a null argument or a wave longer than audio data can hold
// (2 GiB - 1 bytes); 0x80000005 when the wave has no format, a format no
// frame can be made of (no channels, rate or byte rate, bits not 8, 16, 24
// or 32), or a length whose bytes cannot be reached (no data, or pooled data
// still locked). These leave the audio data as it was. When memory runs out
// SetRawData's 0x80000002 is returned and the audio data is left empty.
ZT::Result WaveToAudioData(CZTWave* wave, ZT::CAudioData* audioData);

// The wave takes the audio data's format (size field 18) and a copy of its
// bytes, in the wave's own memory mode; its path is kept. 0 on success;
// 0x80000003 for a null argument; 0x80000005 for a format no frame can be
// made of, or audio data whose length and bytes disagree (the wave as it
// was), and also when the format block cannot be had; 0x80000002 when the
// sample memory cannot be had, which leaves the wave with the new format,
// no data and length 0.
ZT::Result AudioDataToWave(ZT::CAudioData* audioData, CZTWave* wave);

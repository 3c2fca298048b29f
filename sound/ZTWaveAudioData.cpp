#include "ZTWaveAudioData.h"

#include <cstdint>
#include <cstring>

#include "ZTAudioData.h"
#include "ZTWaveFormat.h"

using ZT::sound::IsUsableFormat;

namespace {

WAVEFORMATEX ToWaveFormat(const ZTPCMFormat& pcm)
{
    WAVEFORMATEX format{};
    format.wFormatTag = pcm.wFormatTag;
    format.nChannels = pcm.nChannels;
    format.nSamplesPerSec = pcm.nSamplesPerSec;
    format.nAvgBytesPerSec = pcm.nAvgBytesPerSec;
    format.nBlockAlign = pcm.nBlockAlign;
    format.wBitsPerSample = pcm.wBitsPerSample;
    format.cbSize = sizeof(WAVEFORMATEX);
    return format;
}

void CopyToPCMFormat(const WAVEFORMATEX& format, ZTPCMFormat& pcm)
{
    pcm.wFormatTag = format.wFormatTag;
    pcm.nChannels = format.nChannels;
    pcm.nSamplesPerSec = format.nSamplesPerSec;
    pcm.nAvgBytesPerSec = format.nAvgBytesPerSec;
    pcm.nBlockAlign = format.nBlockAlign;
    pcm.wBitsPerSample = format.wBitsPerSample;
}

}  // namespace

ZT::Result WaveToAudioData(CZTWave* wave, ZT::CAudioData* audioData)
{
    if (!wave || !audioData) return ZT::ZT_E_INVALIDARG;
    const WAVEFORMATEX* format = wave->GetFormat();
    if (!format) return ZT::ZT_E_WRONGKIND;
    // Audio data with such a format would divide by zero in every frame count.
    if (!IsUsableFormat(format)) return ZT::ZT_E_WRONGKIND;
    const uint32_t length = wave->GetDataLength();
    // The audio data's length is a signed 32-bit count.
    if (length > static_cast<uint32_t>(INT32_MAX)) return ZT::ZT_E_INVALIDARG;

    unsigned char* bytes = wave->Lock();
    // Without its bytes the wave would pass for an empty sound and the audio
    // data would lose its own.
    if (!bytes && length != 0) return ZT::ZT_E_WRONGKIND;
    const ZT::Result result = audioData->SetRawData(static_cast<int32_t>(length), bytes);
    wave->Unlock(bytes);
    if (result.IsFailed()) return result;
    CopyToPCMFormat(*format, *audioData->GetFormat());
    return ZT::ZT_OK;
}

ZT::Result AudioDataToWave(ZT::CAudioData* audioData, CZTWave* wave)
{
    if (!audioData || !wave) return ZT::ZT_E_INVALIDARG;
    const WAVEFORMATEX format = ToWaveFormat(*audioData->GetFormat());
    if (!IsUsableFormat(&format)) return ZT::ZT_E_WRONGKIND;
    const int32_t length = audioData->GetRawDataSize();
    const unsigned char* source = audioData->GetRawData();
    if (length < 0 || (length > 0 && !source)) return ZT::ZT_E_WRONGKIND;

    if (!wave->SetFormat(&format)) return ZT::ZT_E_WRONGKIND;
    const auto n = static_cast<uint32_t>(length);
    if (!wave->Allocate(n)) {
        wave->SetDataLength(0);
        return ZT::ZT_E_OUTOFMEMORY;
    }
    wave->SetDataLength(n);
    if (n == 0) return ZT::ZT_OK;
    unsigned char* bytes = wave->Lock();
    if (!bytes) {
        // The pooled block could not be mapped: leave no half-made wave.
        wave->FreeData();
        wave->SetDataLength(0);
        return ZT::ZT_E_OUTOFMEMORY;
    }
    std::memcpy(bytes, source, n);
    wave->Unlock(bytes);
    return ZT::ZT_OK;
}

// ZT::CWaveformAudioInstance: one voice of the mixer, an audio instance of
// the scene turned into frame positions of the mixing format, with the
// instance's sound converted to that format.
//
// Frame f of the timeline, for origin <= f < end, plays frame
// f - origin + skip of the converted sound. The skip is the part of a sound
// placed before time 0: it is cut as a head trim would cut it, so the rest
// of the sound keeps its place on the timeline.
#pragma once

#include <cstdint>

#include "SoundView.h"
#include "ZTAudioData.h"
#include "ZTAudioInstance.h"
#include "ZTBase.h"
#include "ZTWaveformMix.h"

namespace ZT {

class CWaveformAudioInstance : public CBase {
public:
    CWaveformAudioInstance() noexcept = default;
    // Id, positions, gains and source; no converted data.
    CWaveformAudioInstance(const CWaveformAudioInstance& other);
    ~CWaveformAudioInstance() override;

    // The positions of `source` in `format`, its id and gains.
    // SOUND_E_NODATA (nothing changed) when source or its audio data is null.
    Result Init(const WAVEFORMATEX& format, CAudioInstance* source);
    // Init's positions again from the stored source, in the converted data's
    // format and length, the end cut to the converted data's last frame.
    // SOUND_E_NODATA without converted data or source.
    Result Update(int);

    void SetConvertedData(CAudioData* data) { m_pConvertedData = data; }
    CAudioData* GetConvertedData() const noexcept { return m_pConvertedData.Get(); }
    CAudioInstance* GetSourceInstance() const noexcept { return m_pSourceInstance; }

    // The part of the window [w, w + n) that is heard and inside the
    // converted data: its first timeline frame and length, and the address
    // of that frame's sample bytes (null without converted data; length 0
    // when nothing of the window is heard).
    unsigned char* GetData(uint32_t w, uint32_t n, uint32_t& start, uint32_t& length) const;
    // The voice as the mixer's arithmetic sees it: data frames counted from
    // the skip.
    sound::VoiceSpan GetSpan() const;
    // The converted data's sample bytes from the skip on (null without data).
    const unsigned char* GetMixData() const;

    // Segments of a window already clipped by GetData.
    void GetFadeInSegment(uint32_t s, uint32_t n, uint32_t& start, uint32_t& length, float& startGain,
                          float& endGain) const;
    void GetFadeOutSegment(uint32_t s, uint32_t n, uint32_t& start, uint32_t& length, float& startGain,
                           float& endGain) const;
    // Between the other two; empty where overlapping fades leave no room.
    void GetSustainSegment(uint32_t s, uint32_t n, uint32_t& start, uint32_t& length, float& startGain,
                           float& endGain) const;

    int32_t m_nID = 0;
    uint32_t m_nOrigin = 0;
    uint32_t m_nBegin = 0;
    uint32_t m_nEnd = 0;
    uint32_t m_nFadeInEnd = 0;
    uint32_t m_nFadeOutStart = 0;
    float m_fParamA = 1.0f;
    float m_fVolume = 1.0f;
    float m_fParamB = 1.0f;
    // Frames of the converted sound cut because they lie before time 0.
    uint32_t m_nSkip = 0;

protected:
    Result Place(const WAVEFORMATEX& format, const CAudioInstance& source, float lengthMs);

    CPointer<CAudioData> m_pConvertedData;
    CAudioInstance* m_pSourceInstance = nullptr;
};

// The PCM fields of audio data as a format block (size field 18).
WAVEFORMATEX ToWaveFormat(const ZTPCMFormat& format);

}  // namespace ZT

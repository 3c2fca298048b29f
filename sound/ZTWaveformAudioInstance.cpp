/*
 * Places one sound of the scene on the mixer's timeline by turning millisecond times, trims and
 * fades into frame marks. The marks are first set from the source sound's length and set again
 * once converted data is attached, when the end is also cut to the frames that really exist.
 * Everything the mixer asks for is derived from those marks and the converted data on each call,
 * so nothing is cached. A window is clipped first, and the fade and sustain segments are then
 * taken from the clipped part.
 */
#include "ZTWaveformAudioInstance.h"

#include <algorithm>

namespace ZT {

using sound::FramesToBytes;
using sound::MsToFrames;

WAVEFORMATEX ToWaveFormat(const ZTPCMFormat& format)
{
    WAVEFORMATEX out{};
    out.wFormatTag = format.wFormatTag;
    out.nChannels = format.nChannels;
    out.nSamplesPerSec = format.nSamplesPerSec;
    out.nAvgBytesPerSec = format.nAvgBytesPerSec;
    out.nBlockAlign = format.nBlockAlign;
    out.wBitsPerSample = format.wBitsPerSample;
    out.cbSize = 18;
    return out;
}

// m_pConvertedData is left out, so a copy needs SetConvertedData before Update succeeds or GetData
// returns bytes. The source is a plain pointer that both objects share without owning it.
CWaveformAudioInstance::CWaveformAudioInstance(const CWaveformAudioInstance& other)
    : CBase(other),
      m_nID(other.m_nID),
      m_nOrigin(other.m_nOrigin),
      m_nBegin(other.m_nBegin),
      m_nEnd(other.m_nEnd),
      m_nFadeInEnd(other.m_nFadeInEnd),
      m_nFadeOutStart(other.m_nFadeOutStart),
      m_fParamA(other.m_fParamA),
      m_fVolume(other.m_fVolume),
      m_fParamB(other.m_fParamB),
      m_nSkip(other.m_nSkip),
      m_pSourceInstance(other.m_pSourceInstance)
{}

CWaveformAudioInstance::~CWaveformAudioInstance() = default;

// All times are in milliseconds until MsToFrames. With start 1000, length 5000, head trim 500,
// tail trim 1000 and fades of 200 and 300, begin is 1500, end 5000, the fade-in ends at 1700 and
// the fade-out starts at 4700.
Result CWaveformAudioInstance::Place(const WAVEFORMATEX& format, const CAudioInstance& source, float d)
{
    const float start = source.m_fStart;
    // A head trim longer than the sound stops at the sound's end, which gives an empty voice
    // instead of one that begins after it.
    float begin = std::min(start + source.m_fHeadTrim, start + d);
    float end = std::max(start + d - source.m_fTailTrim, begin);
    float fadeInEnd = std::min(begin + source.m_fFadeIn, end);
    float fadeOutStart = std::max(end - source.m_fFadeOut, begin);
    // What lies before time 0 is cut from the sound's head; the rest keeps
    // its place (frame f still plays the sound at f - start).
    const float skip = start < 0.0f ? -start : 0.0f;
    // Frame marks are unsigned, so negative times have to become 0 before they are converted. A
    // 5000 ms sound starting at -2000 gets origin 0, end 3000 and a skip of 2000.
    for (float* t : {&begin, &end, &fadeInEnd, &fadeOutStart})
        if (*t < 0.0f) *t = 0.0f;
    m_nOrigin = MsToFrames(format, start < 0.0f ? 0.0f : start);
    m_nBegin = MsToFrames(format, begin);
    m_nEnd = MsToFrames(format, end);
    m_nFadeInEnd = MsToFrames(format, fadeInEnd);
    m_nFadeOutStart = MsToFrames(format, fadeOutStart);
    m_nSkip = MsToFrames(format, skip);
    // Negative trims or fades and NaN fields (instances come from files)
    // would leave marks out of order, and the mixer refuses such a voice
    // for the whole window: keep origin <= begin <= end, fades between.
    m_nBegin = std::max(m_nBegin, m_nOrigin);
    m_nEnd = std::max(m_nEnd, m_nBegin);
    // std::clamp needs its lower bound not above its upper one, so begin and end have to be in
    // order first. The two fade marks are not ordered against each other: long fades may overlap.
    m_nFadeInEnd = std::clamp(m_nFadeInEnd, m_nBegin, m_nEnd);
    m_nFadeOutStart = std::clamp(m_nFadeOutStart, m_nBegin, m_nEnd);
    m_nID = source.m_nID;
    m_fParamA = source.m_fParamA;
    m_fVolume = source.m_fVolume;
    m_fParamB = source.m_fParamB;
    return Result{};
}

// Uses the unconverted sound's length, since no converted data is needed yet. The source is stored
// without ownership and must outlive its use by Update.
Result CWaveformAudioInstance::Init(const WAVEFORMATEX& format, CAudioInstance* source)
{
    if (!source || !source->GetAudioData()) return SOUND_E_NODATA;
    Place(format, *source, source->GetAudioData()->GetLength());
    m_pSourceInstance = source;
    return Result{};
}

Result CWaveformAudioInstance::Update(int)
{
    if (!m_pConvertedData || !m_pSourceInstance) return SOUND_E_NODATA;
    const WAVEFORMATEX format = ToWaveFormat(*m_pConvertedData->GetFormat());
    Place(format, *m_pSourceInstance, m_pConvertedData->GetLength());
    // Has to follow Place, because the number of usable frames depends on the skip that Place has
    // just set.
    const uint64_t frames = GetSpan().dataFrames;
    // Place keeps end at or after origin, so the difference cannot wrap. With origin 48000, end
    // 96010 and 48000 data frames, the end moves to 96000; with no data frames the voice becomes
    // empty.
    if (m_nEnd - static_cast<uint64_t>(m_nOrigin) > frames) {
        m_nEnd = static_cast<uint32_t>(m_nOrigin + frames);
        // Keep the marks inside the shortened span.
        m_nBegin = std::min(m_nBegin, m_nEnd);
        m_nFadeInEnd = std::min(m_nFadeInEnd, m_nEnd);
        m_nFadeOutStart = std::min(m_nFadeOutStart, m_nEnd);
    }
    return Result{};
}

sound::VoiceSpan CWaveformAudioInstance::GetSpan() const
{
    sound::VoiceSpan span;
    span.origin = m_nOrigin;
    span.begin = m_nBegin;
    span.end = m_nEnd;
    span.fadeInEnd = m_nFadeInEnd;
    span.fadeOutStart = m_nFadeOutStart;
    span.volume = m_fVolume;
    if (m_pConvertedData) {
        const WAVEFORMATEX format = ToWaveFormat(*m_pConvertedData->GetFormat());
        const int32_t bytes = std::max<int32_t>(m_pConvertedData->GetRawDataSize(), 0);
        const uint32_t frames = m_pConvertedData->GetRawData() ? sound::BytesToFrames(format, bytes) : 0;
        // Data shorter than the skip counts as 0 instead of wrapping around. 1000 frames with a
        // skip of 400 leave 600.
        span.dataFrames = frames > m_nSkip ? frames - m_nSkip : 0;
    }
    return span;
}

const unsigned char* CWaveformAudioInstance::GetMixData() const
{
    if (!m_pConvertedData || !m_pConvertedData->GetRawData()) return nullptr;
    // With nothing left after the skip, the start of the buffer is returned, as the skipped
    // address could lie beyond its end. A non-null result therefore does not mean there are frames
    // to read.
    if (GetSpan().dataFrames == 0) return m_pConvertedData->GetRawData();
    const WAVEFORMATEX format = ToWaveFormat(*m_pConvertedData->GetFormat());
    return m_pConvertedData->GetRawData() + FramesToBytes(format, m_nSkip);
}

unsigned char* CWaveformAudioInstance::GetData(uint32_t w, uint32_t n, uint32_t& start, uint32_t& length) const
{
    const sound::VoiceSpan span = GetSpan();
    sound::ClipVoiceWindow(span, w, n, start, length);
    const unsigned char* data = GetMixData();
    if (!data) {
        length = 0;
        return nullptr;
    }
    // Nothing is heard, so `start` is not used to form an address.
    if (length == 0) return const_cast<unsigned char*>(data);
    const WAVEFORMATEX format = ToWaveFormat(*m_pConvertedData->GetFormat());
    // GetMixData has already applied the skip, so only the distance from the origin is added: 100
    // frames of 16-bit stereo are 400 bytes.
    return const_cast<unsigned char*>(data) + FramesToBytes(format, start - static_cast<uint64_t>(m_nOrigin));
}

void CWaveformAudioInstance::GetFadeInSegment(uint32_t s, uint32_t n, uint32_t& start, uint32_t& length,
                                              float& startGain, float& endGain) const
{
    const sound::MixSegment segment = sound::FadeInSegment(GetSpan(), s, n);
    start = segment.start, length = segment.length, startGain = segment.startGain, endGain = segment.endGain;
}

void CWaveformAudioInstance::GetFadeOutSegment(uint32_t s, uint32_t n, uint32_t& start, uint32_t& length,
                                               float& startGain, float& endGain) const
{
    const sound::MixSegment segment = sound::FadeOutSegment(GetSpan(), s, n);
    start = segment.start, length = segment.length, startGain = segment.startGain, endGain = segment.endGain;
}

void CWaveformAudioInstance::GetSustainSegment(uint32_t s, uint32_t n, uint32_t& start, uint32_t& length,
                                               float& startGain, float& endGain) const
{
    const sound::VoiceSpan span = GetSpan();
    // Both fades are worked out again from the same span and window, so the three segment getters
    // agree with each other and can be called in any order.
    const sound::MixSegment segment = sound::SustainSegment(sound::FadeInSegment(span, s, n),
                                                            sound::FadeOutSegment(span, s, n));
    start = segment.start, length = segment.length, startGain = segment.startGain, endGain = segment.endGain;
}

}  // namespace ZT

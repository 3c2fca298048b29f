/*
 * Owns a private copy of raw sample bytes and works out their playing time from the stored format.
 * SetRawData replaces the buffer and the destructor frees it. GetLength uses only the byte count
 * and the format, never the samples.
 */
#include "ZTAudioData.h"

#include <cstring>
#include <new>

namespace ZT {

CAudioData::CAudioData(const CAudioData& other) noexcept
    : CTirak(), m_Format(other.m_Format), m_nLength(other.m_nLength)
{}

CAudioData::~CAudioData() { delete[] m_pData; }

Result CAudioData::Factory(CPointer<CBase>& out)
{
    CAudioData* data = new (std::nothrow) CAudioData();
    out = data;
    return data ? ZT_OK : ZT_E_OUTOFMEMORY;
}

Result CAudioData::SetRawData(int32_t length, const unsigned char* data)
{
    if (data && length < 0) return ZT_E_INVALIDARG;
    // The old buffer goes before the new one is allocated, so when memory runs out the object is
    // left empty with length 0. For the same reason `data` must not point into the current buffer.
    delete[] m_pData;
    m_pData = nullptr;
    m_nLength = 0;
    SetModified(true);
    if (!data) return ZT_OK;
    unsigned char* bytes = new (std::nothrow) unsigned char[static_cast<size_t>(length)];
    if (!bytes) return ZT_E_OUTOFMEMORY;
    if (length > 0) std::memcpy(bytes, data, static_cast<size_t>(length));
    m_pData = bytes;
    m_nLength = length;
    return ZT_OK;
}

float CAudioData::GetLength() const noexcept
{
    const uint32_t bytesPerFrame = static_cast<uint32_t>(m_Format.wBitsPerSample / 8) * m_Format.nChannels;
    const uint32_t rate = m_Format.nSamplesPerSec;
    // A format that holds no whole frame, or plays at no rate, has no duration.
    if (bytesPerFrame == 0 || rate == 0 || m_nLength <= 0) return 0.0f;
    // Bytes of an incomplete last frame are dropped. 264600 bytes of 16-bit stereo at 44100 make
    // 66150 frames: 1 second, rest 22050, so 1500 ms.
    const uint32_t frames = static_cast<uint32_t>(m_nLength) / bytesPerFrame;
    const uint32_t seconds = frames / rate;
    const uint32_t rest = frames % rate;
    const float fraction = static_cast<float>(rest) / static_cast<float>(rate);
    const float total = fraction + static_cast<float>(seconds);
    return total * 1000.0f;
}

const CRtti* CAudioData::GetRtti() const noexcept { return &g_CAudioDataRtti; }

CVersion CAudioData::Version() const noexcept { return CVersion(2, 0); }

uint32_t CAudioData::GetMemoryUsed() const { return 100; }

}  // namespace ZT

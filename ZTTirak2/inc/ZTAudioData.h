// ZT::CAudioData: one sound of the audio timeline, a PCM format block and the
// raw sample bytes (interleaved frames, as in a WAV data chunk), owned by the
// object. Instances of ZT::CAudioInstance share it by reference.
#pragma once

#include <cstdint>

#include "ZTTirak.h"

// A PCM format block: the first 16 bytes of a WAV "fmt " chunk, field for
// field, with no size field after them.
struct ZTPCMFormat {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
};

namespace ZT {

class CAudioData : public CTirak {
public:
    // Tag 0, 1 channel, 22,050 Hz, 44,100 bytes per second, align 2, 16 bits.
    static constexpr ZTPCMFormat DefaultFormat{0, 1, 22050, 44100, 2, 16};

    CAudioData() noexcept = default;
    // The format and length only: no name, no attachments, no bytes (the
    // copy operation supplies them).
    CAudioData(const CAudioData& other) noexcept;
    ~CAudioData() override;

    // A new default object into out: 0, or 0x80000002 (out null).
    static Result Factory(CPointer<CBase>& out);

    // Replaces the bytes by a copy of `length` bytes from `data` (null data:
    // none) and marks the object; the format is the caller's to set.
    // 0x80000003 for a negative length with data (the object unchanged);
    // 0x80000002 when memory runs out (the object left empty).
    Result SetRawData(int32_t length, const unsigned char* data);
    // The duration in milliseconds of the whole frames held; 0 for a format
    // without channels, with fewer than 8 bits or a zero rate.
    float GetLength() const noexcept;

    ZTPCMFormat* GetFormat() noexcept { return &m_Format; }
    const ZTPCMFormat* GetFormat() const noexcept { return &m_Format; }
    int32_t GetRawDataSize() const noexcept { return m_nLength; }
    unsigned char* GetRawData() const noexcept { return m_pData; }

    const CRtti* GetRtti() const noexcept override;
    CVersion Version() const noexcept override;
    uint32_t GetMemoryUsed() const override;
    // Persistence of this level (the frame and its rules are in ZTStream.h).
    Result SaveVersion(CStream& stream) const;
    const CVersion& Version(CStream& stream) const;
    Result Load(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result Link(CStream& stream, CStream::CMemberLink* link, CProgress* progress) override;
    Result RegisterUniqueObject(CStream& stream, CProgress* progress) const override;
    Result Save(CStream& stream, CProgress* progress) const override;
    uint32_t GetDiskUsed() const override;
    bool IsLinkObjectRequired() const override;
    // A copy with its own copy of the bytes: 0, or 0x80000002 with out
    // unchanged.
    Result CopyConstructTo(CPointer<CBase>& copy) const override;
    // The tirak level, then (onto audio data, else 0x80000005) the format and
    // a copy of the bytes; 0x80000002 leaves the target without bytes.
    Result AssignTo(CBase* target, std::vector<CPointer<CBase>>& released, CProgress* progress) override;

protected:
    ZTPCMFormat m_Format = DefaultFormat;
    int32_t m_nLength = 0;
    unsigned char* m_pData = nullptr;
};

}  // namespace ZT

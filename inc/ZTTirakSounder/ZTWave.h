// CZTWave: the PCM wave buffer hosts hand to the player and get the mixed
// soundtrack back in, with sample access, range editing, resampling, a
// two-wave mix and WAV file reading and writing.
//
// The host builds its waves with its own copy of this class, so the record
// (field order and widths, one virtual destructor) is shared with it and must
// not change. A wave is used by one thread at a time.
//
// PCM only: interleaved frames of one sample per channel; 8-bit samples are
// unsigned around 128, 16, 24 and 32-bit ones signed little-endian; a frame
// is channels x bits / 8 bytes. A wave is valid when it has a format of 1 or
// more channels, a non-zero rate and average byte rate and 8, 16, 24 or 32
// bits, sample data and a non-zero length; operations on a wave that is not
// valid return their empty value (0, -1, (0, 0), null) and change nothing.
//
// This header needs nothing of the library but itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "ZTTirakSounderExport.h"

#ifndef ZT_WAVEFORMATEX_DEFINED
#define ZT_WAVEFORMATEX_DEFINED
#pragma pack(push, 1)
// The 18-byte wave format block as stored in files and shared with hosts.
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
#endif

// The 32-bit handle of a block of pooled shared memory (0: none).
using ZTMMFHandle = uint32_t;
class CZTMMFSmartLock;

namespace ZT {
class CProgress;
}

// Longest path a wave keeps, terminator included.
inline constexpr size_t ZT_WAVE_PATH_CHARS = 260;

class ZT_SOUNDER_API CZTWave {
public:
    // 0: data on the process heap; 1: data in pooled shared memory.
    explicit CZTWave(const int32_t& memoryMode = 0);
    virtual ~CZTWave();
    CZTWave(const CZTWave&) = delete;
    CZTWave& operator=(const CZTWave&) = delete;

    // ---- Memory -------------------------------------------------------
    // The sample bytes, mapped for pooled data; null while an earlier Lock
    // of pooled data is still outstanding. The argument is not used.
    unsigned char* Lock(void* unused = nullptr);
    // Undoes the Lock that returned `address`; other addresses change nothing.
    void Unlock(void* address);
    // Frees the sample data (the length stays).
    void FreeData();
    // Replaces the data by n zero bytes, pooled in memory mode 1. 1, or 0
    // when the block cannot be had (no data is left then). n = 0 leaves no
    // data and gives 1. The length is the caller's to set.
    int Allocate(uint32_t n);
    // No data, length 0, empty path; the format stays.
    void Clear();
    int IsValid();
    // Moves the data into the other kind of memory; nothing when the mode is
    // already the current one.
    void SetMemoryMode(const int32_t& memoryMode);
    int32_t GetMemoryMode() const { return m_nMemoryMode; }

    // ---- Format -------------------------------------------------------
    // Copies all 18 bytes of the block. 0 for null or when no block can be had.
    int SetFormat(const WAVEFORMATEX* format);
    // Sets the rate and the average bytes per second that go with it; a
    // block is made (mono, everything else 0) when there is none. 0 when it
    // cannot be made.
    int SetSampleRate(uint32_t rate);
    // 1 when both have a format and its first 16 bytes are equal.
    int FormatEquals(const CZTWave& other) const;
    // Sets the PCM format named by one format bit. 1 for a known bit or 0
    // (nothing set), 0 for any other value or when no block can be had.
    int SetFormatFlag(uint32_t flag);
    // The format bit of the current PCM format; 0 when none matches.
    uint32_t GetFormatFlag() const;
    WAVEFORMATEX* GetFormat() const { return m_pWaveFormat; }
    uint32_t GetDataLength() const { return m_dwLength; }
    void SetDataLength(uint32_t length) { m_dwLength = length; }

    // ---- Time and size ------------------------------------------------
    // Duration in ms as float; 0 when not valid.
    float GetDuration();
    // frames x 1000 / rate; 0xFFFFFFFF (-1) when not valid, and a result
    // beyond 32 bits saturates at 0xFFFFFFFE.
    uint32_t FramesToMs(uint32_t frames);
    // rate x ms / 1000, truncated; 0 when not valid and for negative or NaN
    // ms; saturates at 0xFFFFFFFF.
    uint32_t MsToFrames(float ms);
    // n x bytes per sample when the data holds n samples, else 0.
    uint32_t SamplesToBytes(uint32_t n);

    // ---- Samples (16-bit domain whatever the stored width) -------------
    // (left, right) of frame i; right = left for mono; (0, 0) when not
    // valid or the frame is not whole inside the data.
    std::pair<int16_t, int16_t> GetSample(uint32_t frame);
    // 1, or 0 when not valid or the frame is not whole inside the data.
    int SetSample(uint32_t frame, int16_t left, int16_t right);

    // ---- Ranges (in frames of the source's format) ---------------------
    // Frames copied from the source into this wave (which takes the source's
    // format); 0 and no change when the source is not valid or start is past
    // its end.
    uint32_t CopyRange(CZTWave& source, uint32_t start, uint32_t count);
    // 1 when every frame (of the source's count ANDed with mask) was copied.
    int CopyFrom(CZTWave& source, uint32_t mask = 0xFFFFFFFF);
    // Frames removed; 0 and no change when not valid or start is past the end.
    uint32_t DeleteRange(uint32_t start, uint32_t count);
    // Frames of the source inserted before frame `at`; 0 and no change when
    // the source is not valid, the formats differ, at is past the end or the
    // total would pass 4 GiB - 1 bytes.
    uint32_t InsertWave(CZTWave& source, uint32_t at);

    // ---- Conversion and mixing ----------------------------------------
    // A new wave (the caller deletes it) in the target format and this
    // wave's memory mode, holding this wave's sound; null when this wave or
    // the target is not valid PCM, the result would pass 4 GiB - 1 bytes or
    // memory runs out.
    CZTWave* Convert(const WAVEFORMATEX* target, uint32_t mask = 0xFFFFFFFF, ZT::CProgress* progress = nullptr);
    // Convert to the format of a format bit; null for 0 or an unknown bit.
    CZTWave* ConvertByFlag(uint32_t flag, uint32_t mask = 0xFFFFFFFF, ZT::CProgress* progress = nullptr);
    // This wave becomes `main` with `overlay` mixed in: overlay weight
    // ratio, main weight (2 - ratio) / 2, both times gain; a non-zero flag
    // loops the overlay over the whole main wave, else the mix stops at the
    // overlay's end. Fades in ms (negative counts as 0). Sums are clipped to
    // the sample range. 1, or 0 when either wave is not valid or the overlay
    // cannot be converted to the main wave's format.
    int MixWaves(CZTWave* main, CZTWave* overlay, float gain, float ratio, int32_t flag, int32_t fadeInMs,
                 int32_t fadeOutMs, ZT::CProgress* progress = nullptr);

    // ---- WAV files (paths of at most 259 characters) -------------------
    // Load results.
    enum : int { LOAD_FAILED = 0, LOAD_OK = 1, LOAD_BAD_TAG = 2, LOAD_BAD_RATE = 3, LOAD_BAD_BITS = 4 };
    // Replaces the wave by the file's contents (path null: m_szPath),
    // converted to the format of `flag` when that is not 0. Other results
    // leave the wave unchanged, except a cancel (through the progress's
    // QueryCancel) and a failed final copy, which leave it cleared.
    int Load(const wchar_t* path = nullptr, uint32_t flag = 0, uint32_t mask = 0xFFFFFFFF,
             ZT::CProgress* progress = nullptr);
    // Writes the wave (converted to `flag` when not 0) as a 44-byte header,
    // the data and a pad byte after odd data. 1 only when every write and
    // the close succeeded. A non-null path is kept in m_szPath.
    int Save(const wchar_t* path = nullptr, uint32_t flag = 0, ZT::CProgress* progress = nullptr);
    // The load result of the file's header alone.
    int ProbeFile(const wchar_t* path = nullptr);
    // The file's duration in ms; 0 for any failure.
    int GetFileDuration(const wchar_t* path = nullptr);

    // The record shared with hosts.
    wchar_t m_szPath[ZT_WAVE_PATH_CHARS];
    WAVEFORMATEX* m_pWaveFormat;
    uint32_t m_dwLength;
    unsigned char* m_pWaveData;
    CZTMMFSmartLock* m_pLock;
    int32_t m_nMemoryMode;
    ZTMMFHandle m_hMMF;

private:
    bool IsPooled() const { return m_nMemoryMode == 1 && m_hMMF > 0x10000; }
    bool EnsureFormat();
    // Takes over the other wave's data and length; the other keeps none.
    void TakeData(CZTWave& other);
};

// Copies a path of at most 259 characters into a 260-character field. 0,
// with the field untouched, for a longer path or a null argument.
ZT_SOUNDER_API int CopyWavePath(wchar_t* destination, const wchar_t* source);
// Copies the six PCM fields (16 bytes), not the size field.
ZT_SOUNDER_API void CopyWaveFormat(const WAVEFORMATEX* source, WAVEFORMATEX* destination);
// The same, then the destination's size field becomes 18.
ZT_SOUNDER_API void CopyWaveFormatEx(const WAVEFORMATEX* source, WAVEFORMATEX* destination);

/*
 * Holds one block of sound with its format, and cuts, joins, converts and mixes it. The bytes lie
 * either on the heap or in a block from ZTMMFAlloc, so sample access goes through Lock and Unlock,
 * here by way of CDataLock. DeleteRange and InsertWave build their result in a temporary wave and
 * hand it over with TakeData, which leaves the old sound in place when memory runs out. Convert
 * returns a new wave made through an upsampled intermediate, while MixWaves first turns this wave
 * into the main one and then mixes in place. IsValid ties format, data and length together and
 * guards the operations that read samples.
 */
#include "ZTWave.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ZTMMF.h"
#include "ZTProgress.h"
#include "ZTWaveFormat.h"

using ZT::sound::FrameBytes;
using ZT::sound::IsUsableFormat;
using ZT::sound::ReadSample;
using ZT::sound::StoredValue;
using ZT::sound::WriteSample;

namespace {

// Lengths are kept in 32 bits, so sums and products are formed in 64 bits and tested against this
// before they are narrowed.
constexpr uint64_t kMaxLength = 0xFFFFFFFFu;
// Frames between two progress reports of a conversion.
constexpr uint32_t kConvertBlockFrames = 8192;

struct FlagFormat {
    uint32_t flag;
    uint32_t rate;
    uint16_t bits;
    uint16_t channels;
};

// The wave-out capability bits, then the class's own.
constexpr FlagFormat kFlagFormats[] = {
    {0x1, 11025, 8, 1},          {0x2, 11025, 8, 2},          {0x4, 11025, 16, 1},
    {0x8, 11025, 16, 2},         {0x10, 22050, 8, 1},         {0x20, 22050, 8, 2},
    {0x40, 22050, 16, 1},        {0x80, 22050, 16, 2},        {0x100, 44100, 8, 1},
    {0x200, 44100, 8, 2},        {0x400, 44100, 16, 1},       {0x800, 44100, 16, 2},
    {0x1000, 48000, 8, 1},       {0x2000, 48000, 8, 2},       {0x4000, 48000, 16, 1},
    {0x8000, 48000, 16, 2},      {0x10000, 96000, 8, 1},      {0x20000, 96000, 8, 2},
    {0x40000, 96000, 16, 1},     {0x80000, 96000, 16, 2},     {0x100000, 8000, 16, 1},
    {0x200000, 8000, 16, 2},     {0x400000, 16000, 16, 1},    {0x800000, 16000, 16, 2},
    {0x1000000, 32000, 8, 1},    {0x2000000, 32000, 8, 2},    {0x4000000, 32000, 16, 1},
    {0x8000000, 32000, 16, 2},   {0x10000000, 8000, 8, 1},    {0x20000000, 8000, 8, 2},
    {0x40000000, 16000, 8, 1},   {0x80000000, 16000, 8, 2},
};

// Matches one whole flag, so 0 or several bits joined together find nothing. The pointer refers to
// the static table and stays usable.
const FlagFormat* FindFlag(uint32_t flag)
{
    for (const FlagFormat& f : kFlagFormats) {
        if (f.flag == flag) return &f;
    }
    return nullptr;
}

// One Lock of a wave for the scope; null when the wave cannot be reached.
class CDataLock {
public:
    explicit CDataLock(CZTWave& wave) : m_wave(wave), m_pData(wave.Lock()) {}
    // A copy would hold the same address and unlock the wave a second time.
    CDataLock(const CDataLock&) = delete;
    CDataLock& operator=(const CDataLock&) = delete;
    ~CDataLock() { Release(); }
    unsigned char* Get() const { return m_pData; }
    explicit operator bool() const { return m_pData != nullptr; }
    void Release()
    {
        // Clearing the pointer afterwards lets the destructor run after an explicit Release
        // without unlocking again.
        if (m_pData) m_wave.Unlock(m_pData);
        m_pData = nullptr;
    }

private:
    CZTWave& m_wave;
    unsigned char* m_pData;
};

void Report(ZT::CProgress* progress, float percent, bool query)
{
    if (!progress) return;
    progress->SetPercent(percent);
    // Conversion cannot be stopped half-way; the answer is not used.
    if (query) (void)progress->QueryCancel();
}

// One frame of Convert's intermediate. Both sides are always filled; for a mono target they hold
// the same value.
struct Frame {
    int16_t left;
    int16_t right;
};

int32_t ClipTo(float value, float low, float high)
{
    // A NaN passes through clamp unchanged, and casting it to an integer is undefined, so it
    // becomes silence. Clamping before the cast keeps large values within what the integer can
    // hold.
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(std::clamp(value, low, high));
}

}  // namespace

CZTWave::CZTWave(const int32_t& memoryMode)
    : m_szPath{}, m_pWaveFormat(nullptr), m_dwLength(0), m_pWaveData(nullptr), m_pLock(nullptr),
      m_nMemoryMode(memoryMode), m_hMMF(0)
{
}

CZTWave::~CZTWave()
{
    FreeData();
    std::free(m_pWaveFormat);
}

// A pooled wave can be locked once at a time: a second Lock before Unlock gets null, so no method
// that locks may be called on it while a CDataLock is alive. A heap wave just hands out its
// pointer and records nothing.
unsigned char* CZTWave::Lock(void*)
{
    if (m_pLock) return nullptr;
    if (!IsPooled()) return m_pWaveData;
    auto* lock = new (std::nothrow) CZTMMFSmartLock(m_hMMF);
    if (!lock) return nullptr;
    auto* address = static_cast<unsigned char*>(lock->GetBuffer(m_pWaveData));
    if (!address) {
        delete lock;
        return nullptr;
    }
    m_pLock = lock;
    return address;
}

void CZTWave::Unlock(void* address)
{
    if (!IsPooled() || !m_pLock || !address) return;
    // Only the address that Lock gave out ends the lock; with another one the lock stays held.
    if (m_pLock->GetBuffer(m_pWaveData) != address) return;
    delete m_pLock;
    m_pLock = nullptr;
}

// Leaves m_dwLength and the format alone, so callers set the length themselves; until then IsValid
// fails for want of data.
void CZTWave::FreeData()
{
    // A lock still held would otherwise keep a view of a freed block.
    delete m_pLock;
    m_pLock = nullptr;
    if (IsPooled()) {
        ZTMMFFree(&m_hMMF);
    } else {
        std::free(m_pWaveData);
    }
    m_pWaveData = nullptr;
}

// Drops the old data first, so a failure leaves the wave without any. A size of 0 succeeds with no
// block at all, and m_dwLength is left for the caller to set.
int CZTWave::Allocate(uint32_t n)
{
    FreeData();
    if (n == 0) return 1;
    // Mode 1 takes a pooled block; every other mode uses the heap.
    if (m_nMemoryMode == 1) {
        ZTMMFHandle handle = 0;
        if (!ZTMMFAlloc(n, &handle)) return 0;
        m_hMMF = handle;
        return 1;
    }
    m_pWaveData = static_cast<unsigned char*>(std::calloc(n, 1));
    return m_pWaveData ? 1 : 0;
}

// Keeps the format block, which SetMemoryMode relies on when it puts the same sound back after the
// call.
void CZTWave::Clear()
{
    FreeData();
    m_dwLength = 0;
    m_szPath[0] = L'\0';
}

int CZTWave::IsValid()
{
    // The length alone proves nothing: CopyRange sets it before allocating, so after a failed
    // allocation it can be non-zero with no data behind it.
    const bool hasData = IsPooled() || m_pWaveData != nullptr;
    return IsUsableFormat(m_pWaveFormat) && hasData && m_dwLength != 0 ? 1 : 0;
}

// Moves data, handle and length without copying, and leaves the other wave empty so that its
// destructor frees nothing twice. Format, path and memory mode do not move, so the caller must see
// that they fit.
void CZTWave::TakeData(CZTWave& other)
{
    FreeData();
    m_pWaveData = other.m_pWaveData;
    m_hMMF = other.m_hMMF;
    m_dwLength = other.m_dwLength;
    // The lock object goes before the handle changes hands, so the other wave keeps no view of a
    // block it no longer owns.
    delete other.m_pLock;
    other.m_pLock = nullptr;
    other.m_pWaveData = nullptr;
    other.m_hMMF = 0;
    other.m_dwLength = 0;
}

void CZTWave::SetMemoryMode(const int32_t& memoryMode)
{
    if (memoryMode == m_nMemoryMode) return;
    // With no sound to carry over, only the mode changes, and whatever was left is cleared
    // together with the path.
    if (!IsValid()) {
        Clear();
        m_nMemoryMode = memoryMode;
        return;
    }
    CZTWave moved(memoryMode);
    // Without room in the other kind of memory the data stays where it is.
    if (!moved.CopyFrom(*this)) return;
    // Clear runs while the old mode still applies, and the data made in the new mode is taken over
    // last. The path is emptied here too.
    Clear();
    m_nMemoryMode = memoryMode;
    TakeData(moved);
}

bool CZTWave::EnsureFormat()
{
    if (m_pWaveFormat) return true;
    m_pWaveFormat = static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX)));
    if (!m_pWaveFormat) return false;
    // A new block is all zero except for cbSize, which holds the size of the structure here rather
    // than a count of extra bytes.
    m_pWaveFormat->cbSize = sizeof(WAVEFORMATEX);
    return true;
}

int CZTWave::SetFormat(const WAVEFORMATEX* format)
{
    if (!format || !EnsureFormat()) return 0;
    // GetFormat's pointer may be passed back in; memcpy on overlapping blocks is undefined, so
    // that case is skipped.
    if (format != m_pWaveFormat) std::memcpy(m_pWaveFormat, format, sizeof(WAVEFORMATEX));
    return 1;
}

int CZTWave::SetSampleRate(uint32_t rate)
{
    if (!m_pWaveFormat) {
        if (!EnsureFormat()) return 0;
        // Only a block made here gets one channel. Its sample width is still 0, so the byte rate
        // below also comes out as 0 until a full format is set.
        m_pWaveFormat->nChannels = 1;
    }
    m_pWaveFormat->nSamplesPerSec = rate;
    // Two channels of 16 bits at 44100 give 2 * 16 / 8 * 44100 = 176400. The block alignment does
    // not depend on the rate and is not touched.
    m_pWaveFormat->nAvgBytesPerSec = static_cast<uint32_t>(
        static_cast<uint64_t>(m_pWaveFormat->nChannels) * m_pWaveFormat->wBitsPerSample / 8u * rate);
    return 1;
}

int CZTWave::FormatEquals(const CZTWave& other) const
{
    if (!m_pWaveFormat || !other.m_pWaveFormat) return 0;
    // The first 16 bytes run from the format tag to the bits per sample. They leave out cbSize,
    // which may differ between equal formats.
    return std::memcmp(m_pWaveFormat, other.m_pWaveFormat, 16) == 0 ? 1 : 0;
}

int CZTWave::SetFormatFlag(uint32_t flag)
{
    if (!EnsureFormat()) return 0;
    // Flag 0 only makes sure that a format block exists; its fields stay as they are.
    if (flag == 0) return 1;
    const FlagFormat* f = FindFlag(flag);
    if (!f) return 0;
    WAVEFORMATEX& w = *m_pWaveFormat;
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = f->channels;
    w.nSamplesPerSec = f->rate;
    w.wBitsPerSample = f->bits;
    // For flag 0x800 this is 2 * 16 / 8 = 4 bytes, and the byte rate becomes 44100 * 4 = 176400.
    w.nBlockAlign = static_cast<uint16_t>(f->channels * f->bits / 8);
    w.nAvgBytesPerSec = f->rate * w.nBlockAlign;
    w.cbSize = sizeof(WAVEFORMATEX);
    return 1;
}

uint32_t CZTWave::GetFormatFlag() const
{
    if (!m_pWaveFormat || m_pWaveFormat->wFormatTag != WAVE_FORMAT_PCM) return 0;
    // The table has each mix of rate, width and channels once, so a format set by SetFormatFlag
    // gives its own flag back. A format outside the table gives 0, which ConvertByFlag refuses.
    for (const FlagFormat& f : kFlagFormats) {
        if (f.rate == m_pWaveFormat->nSamplesPerSec && f.bits == m_pWaveFormat->wBitsPerSample &&
            f.channels == m_pWaveFormat->nChannels) {
            return f.flag;
        }
    }
    return 0;
}

// In milliseconds, from the byte rate: 176400 bytes at 88200 per second last 2000. An invalid wave
// gives 0.
float CZTWave::GetDuration()
{
    if (!IsValid()) return 0.0f;
    const float seconds =
        static_cast<float>(static_cast<double>(m_dwLength) / static_cast<double>(m_pWaveFormat->nAvgBytesPerSec));
    return seconds * 1000.0f;
}

uint32_t CZTWave::FramesToMs(uint32_t frames)
{
    if (!IsValid()) return 0xFFFFFFFFu;
    const uint64_t ms = static_cast<uint64_t>(frames) * 1000u / m_pWaveFormat->nSamplesPerSec;
    // 0xFFFFFFFF means an invalid wave, so real results stop one below it. Fractions are cut off:
    // 100 frames at 44100 per second give 2.
    return ms >= 0xFFFFFFFFu ? 0xFFFFFFFEu : static_cast<uint32_t>(ms);
}

uint32_t CZTWave::MsToFrames(float ms)
{
    if (!IsValid()) return 0;
    const double frames = static_cast<double>(m_pWaveFormat->nSamplesPerSec) * static_cast<double>(ms) / 1000.0;
    // Casting a negative, NaN or too large value to unsigned is undefined.
    if (!(frames > 0.0)) return 0;
    if (frames >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(frames);
}

uint32_t CZTWave::SamplesToBytes(uint32_t n)
{
    if (!IsValid()) return 0;
    const uint32_t bytes = m_pWaveFormat->wBitsPerSample / 8u;
    // Counts single samples, not frames: 5 samples of 16 bits are 10 bytes. Comparing by division
    // keeps n * bytes from overflowing, and a wave with fewer than n samples gives 0.
    return m_dwLength / bytes >= n ? n * bytes : 0;
}

std::pair<int16_t, int16_t> CZTWave::GetSample(uint32_t frame)
{
    if (!IsValid()) return {0, 0};
    const uint32_t frameBytes = FrameBytes(*m_pWaveFormat);
    const uint64_t offset = static_cast<uint64_t>(frame) * frameBytes;
    // The whole frame must lie inside the data: with 10 bytes and 4-byte frames, frame 2 would
    // need bytes 8 to 11 and is refused. The zeros returned then look just like silence.
    if (offset + frameBytes > m_dwLength) return {0, 0};
    CDataLock data(*this);
    if (!data) return {0, 0};
    const unsigned bits = m_pWaveFormat->wBitsPerSample;
    const unsigned char* p = data.Get() + offset;
    const int16_t left = ReadSample(p, bits);
    const int16_t right = m_pWaveFormat->nChannels == 1 ? left : ReadSample(p + bits / 8, bits);
    return {left, right};
}

int CZTWave::SetSample(uint32_t frame, int16_t left, int16_t right)
{
    if (!IsValid()) return 0;
    const uint32_t frameBytes = FrameBytes(*m_pWaveFormat);
    const uint64_t offset = static_cast<uint64_t>(frame) * frameBytes;
    if (offset + frameBytes > m_dwLength) return 0;
    CDataLock data(*this);
    if (!data) return 0;
    const unsigned bits = m_pWaveFormat->wBitsPerSample;
    unsigned char* p = data.Get() + offset;
    WriteSample(p, bits, left);
    // A mono wave has no place for the right value, so it is ignored.
    if (m_pWaveFormat->nChannels > 1) WriteSample(p + bits / 8, bits, right);
    return 1;
}

uint32_t CZTWave::CopyRange(CZTWave& source, uint32_t start, uint32_t count)
{
    if (&source == this) {
        // The copy would free what it reads from.
        CZTWave part(m_nMemoryMode);
        const uint32_t copied = part.CopyRange(*this, start, count);
        // No format means that the copy was refused before it touched anything, so this wave keeps
        // its sound. With a format the outcome is taken over, even when a count of 0 has emptied
        // it, just as in a copy between two waves.
        if (!part.m_pWaveFormat) return 0;
        TakeData(part);
        return copied;
    }
    if (!source.IsValid()) return 0;
    const uint32_t frameBytes = FrameBytes(*source.m_pWaveFormat);
    const uint32_t frames = source.m_dwLength / frameBytes;
    if (start > frames) return 0;
    // Trimmed to what is left: from 10 frames, start 7 and count 5 copy 3.
    count = std::min(count, frames - start);
    CDataLock from(source);
    if (!from) return 0;
    // The source is checked and locked before this wave changes, so a refusal up to here keeps the
    // old sound.
    if (!FormatEquals(source) && !SetFormat(source.m_pWaveFormat)) return 0;
    const uint64_t bytes = static_cast<uint64_t>(count) * frameBytes;
    m_dwLength = static_cast<uint32_t>(bytes);
    // Allocating frees the old data, so from here on the earlier sound is gone. A zero-length copy
    // leaves the wave empty and returns 0.
    if (!Allocate(static_cast<uint32_t>(bytes)) || bytes == 0) return 0;
    CDataLock to(*this);
    if (!to) return 0;
    std::memcpy(to.Get(), from.Get() + static_cast<uint64_t>(start) * frameBytes, bytes);
    return count;
}

int CZTWave::CopyFrom(CZTWave& source, uint32_t mask)
{
    if (!source.IsValid()) return 0;
    // The mask applies to the frame count, not to bytes: a mask of 0xFFFFFFFC turns 10 frames into
    // 8, taken from the start.
    const uint32_t n = (source.m_dwLength / FrameBytes(*source.m_pWaveFormat)) & mask;
    if (n == 0) return 0;
    return CopyRange(source, 0, n) == n ? 1 : 0;
}

uint32_t CZTWave::DeleteRange(uint32_t start, uint32_t count)
{
    if (!IsValid()) return 0;
    const uint32_t frameBytes = FrameBytes(*m_pWaveFormat);
    const uint32_t frames = m_dwLength / frameBytes;
    if (start > frames) return 0;
    count = std::min(count, frames - start);
    if (count == 0) return 0;
    const uint64_t cutStart = static_cast<uint64_t>(start) * frameBytes;
    const uint64_t cutEnd = cutStart + static_cast<uint64_t>(count) * frameBytes;
    // Taken from the byte length, so a part of a frame at the end of the data is kept. Cutting
    // everything can give 0, for which Allocate makes no block and the copying is skipped.
    const uint64_t newLength = m_dwLength - (cutEnd - cutStart);
    CZTWave rest(m_nMemoryMode);
    if (!rest.Allocate(static_cast<uint32_t>(newLength))) return 0;
    rest.m_dwLength = static_cast<uint32_t>(newLength);
    if (newLength != 0) {
        // Both locks end with this block, before TakeData frees the old data and moves the new.
        CDataLock from(*this);
        CDataLock to(rest);
        if (!from || !to) return 0;
        std::memcpy(to.Get(), from.Get(), cutStart);
        std::memcpy(to.Get() + cutStart, from.Get() + cutEnd, m_dwLength - cutEnd);
    }
    TakeData(rest);
    return count;
}

uint32_t CZTWave::InsertWave(CZTWave& source, uint32_t at)
{
    if (&source == this) {
        // A pooled wave cannot be locked twice, so inserting a wave into itself goes through a
        // separate copy.
        CZTWave copy(m_nMemoryMode);
        if (!copy.CopyFrom(*this)) return 0;
        return InsertWave(copy, at);
    }
    if (!source.IsValid()) return 0;
    if (!IsValid()) {
        // An empty wave has only position 0; it takes on the format of the source as well as its
        // frames.
        if (at != 0) return 0;
        return CopyRange(source, 0, source.m_dwLength / FrameBytes(*source.m_pWaveFormat));
    }
    if (!FormatEquals(source)) return 0;
    const uint32_t frameBytes = FrameBytes(*m_pWaveFormat);
    if (at > m_dwLength / frameBytes) return 0;
    const uint64_t total = static_cast<uint64_t>(m_dwLength) + source.m_dwLength;
    if (total > kMaxLength) return 0;
    const uint64_t split = static_cast<uint64_t>(at) * frameBytes;
    CZTWave joined(m_nMemoryMode);
    if (!joined.Allocate(static_cast<uint32_t>(total))) return 0;
    joined.m_dwLength = static_cast<uint32_t>(total);
    {
        CDataLock here(*this);
        CDataLock from(source);
        CDataLock to(joined);
        if (!here || !from || !to) return 0;
        // Head, inserted sound, tail: for 100 bytes split at 40 and a source of 20, bytes 0 to 39
        // stay, 40 to 59 are new and the old 40 to 99 land at 60 to 119.
        std::memcpy(to.Get(), here.Get(), split);
        std::memcpy(to.Get() + split, from.Get(), source.m_dwLength);
        std::memcpy(to.Get() + split + source.m_dwLength, here.Get() + split, m_dwLength - split);
    }
    TakeData(joined);
    return source.m_dwLength / frameBytes;
}

// Works in two stages: the source is spread over an intermediate at a rate no lower than the
// target's, then the output is sampled from that. This wave is not changed, and the caller must
// delete the result.
CZTWave* CZTWave::Convert(const WAVEFORMATEX* target, uint32_t mask, ZT::CProgress* progress)
{
    if (!IsValid() || !IsUsableFormat(target) || target->nBlockAlign == 0) return nullptr;
    const WAVEFORMATEX source = *m_pWaveFormat;
    const WAVEFORMATEX& F = *target;

    // The rate of the intermediate wave: the source's, doubled until it
    // reaches the target's, so that the upsampling is repeated halving.
    uint64_t rate = source.nSamplesPerSec;
    while (rate < F.nSamplesPerSec) rate *= 2;
    if (rate > 0xFFFFFFFFu) return nullptr;
    // Always a power of two, as the rate only ever doubles. From 44100 to 48000 the rate becomes
    // 88200 and the step 2; going down to 22050 it stays 44100 with step 1.
    uint64_t step = rate / source.nSamplesPerSec;

    // The intermediate's format block, as it would be made from the target.
    WAVEFORMATEX mid = F;
    mid.nSamplesPerSec = static_cast<uint32_t>(rate);
    mid.nAvgBytesPerSec = static_cast<uint32_t>(static_cast<uint64_t>(F.nChannels) * F.wBitsPerSample / 8u * rate);
    const bool sameFormat = std::memcmp(&mid, &source, 16) == 0;

    // The result's length, refused before any work when it cannot be held.
    uint64_t length = (static_cast<uint64_t>(F.nAvgBytesPerSec) * m_dwLength + source.nAvgBytesPerSec / 2) /
                      source.nAvgBytesPerSec;
    // Rounded up to whole target blocks: 10 bytes with a block of 4 become 12.
    length = (length + F.nBlockAlign - 1) / F.nBlockAlign * F.nBlockAlign;
    if (length > kMaxLength) return nullptr;
    // Here the mask trims the byte length, whereas in CopyFrom it trims the frame count.
    length &= mask;
    if (length == 0) return nullptr;

    const unsigned sourceBits = source.wBitsPerSample;
    const unsigned targetBits = F.wBitsPerSample;
    const uint32_t sourceFrameBytes = FrameBytes(source);
    const uint64_t sourceFrames = m_dwLength / sourceFrameBytes;
    const uint64_t midFrames = sourceFrames * step;

    std::vector<Frame> mids;
    try {
        // Source frames go into every step-th slot; the zeros between them are filled by the
        // halving passes below. Running out of memory ends in a null result, not an exception.
        mids.assign(midFrames, Frame{0, 0});
    } catch (const std::exception&) {
        return nullptr;
    }
    {
        CDataLock data(*this);
        if (!data) return nullptr;
        const unsigned char* p = data.Get();
        const unsigned sampleBytes = sourceBits / 8;
        const bool monoSource = source.nChannels == 1;
        const bool monoTarget = F.nChannels == 1;
        Report(progress, sameFormat ? 20.0f : 10.0f, true);
        for (uint64_t i = 0; i < sourceFrames; ++i, p += sourceFrameBytes) {
            const int16_t left = ReadSample(p, sourceBits);
            const int16_t right = monoSource ? left : ReadSample(p + sampleBytes, sourceBits);
            Frame& out = mids[i * step];
            out.left = StoredValue(left, targetBits);
            // A mono target takes the left channel of a stereo source; the two are not averaged.
            out.right = monoTarget ? out.left : StoredValue(right, targetBits);
        }
    }
    if (!sameFormat) {
        const uint64_t firstStep = step;
        // Each pass fills the midpoints between slots already known, so the coarse passes must
        // come first. With step 4 and neighbours 0 and 400, slot 2 gets 200, then the next pass
        // gives slots 1 and 3 the values 100 and 300, leaving aside what StoredValue does to them.
        while (step > 1) {
            Report(progress, static_cast<float>(10 + 40 * step / firstStep), false);
            const uint64_t half = (step + 1) / 2;
            for (uint64_t v = 0; v + half < midFrames; v += step) {
                const Frame a = mids[v];
                // After the last source frame there is no neighbour, so the sound runs down
                // towards silence.
                const Frame b = v + step < midFrames ? mids[v + step] : Frame{0, 0};
                Frame& out = mids[v + half];
                out.left = StoredValue(static_cast<int16_t>((a.left + b.left) / 2), targetBits);
                out.right = StoredValue(static_cast<int16_t>((a.right + b.right) / 2), targetBits);
            }
            step /= 2;
        }
    }
    Report(progress, 50.0f, true);

    auto* result = new (std::nothrow) CZTWave(m_nMemoryMode);
    if (!result) return nullptr;
    if (!result->SetFormat(target) || !result->Allocate(static_cast<uint32_t>(length))) {
        delete result;
        return nullptr;
    }
    result->m_dwLength = static_cast<uint32_t>(length);
    const uint32_t outFrameBytes = FrameBytes(F);
    const uint64_t outFrames = length / outFrameBytes;
    {
        CDataLock out(*result);
        if (!out) {
            // The lock object outlives the wave here, but without an address its Release never
            // touches the wave.
            delete result;
            return nullptr;
        }
        const unsigned sampleBytes = targetBits / 8;
        const bool monoTarget = F.nChannels == 1;
        // Positions in quarter frames of the intermediate: per block a base,
        // then i x rate x 4 / target rate kept as quotient and remainder.
        const uint64_t stride = rate * 4;
        // From 88200 to 48000 the stride is 352800, so each output frame moves on by 7 quarters
        // with 16800 / 48000 left over. Carrying the remainder in integers avoids rounding drift.
        const uint64_t strideWhole = stride / F.nSamplesPerSec;
        const uint64_t strideRest = stride % F.nSamplesPerSec;
        for (uint64_t s = 0; s < outFrames; s += kConvertBlockFrames) {
            const uint64_t end = std::min<uint64_t>(s + kConvertBlockFrames, outFrames);
            Report(progress, static_cast<float>(50 + end * 50 / outFrames), true);
            // The product can pass 64 bits, hence the wider type. Working out the base afresh for
            // each block keeps its dropped fraction from adding up over a long wave.
            const auto base =
                static_cast<uint64_t>(static_cast<unsigned __int128>(stride) * s / F.nSamplesPerSec);
            uint64_t whole = 0;
            uint64_t rest = 0;
            unsigned char* p = out.Get() + s * outFrameBytes;
            for (uint64_t j = s; j < end; ++j, p += outFrameBytes) {
                const uint64_t k = base + whole;
                int16_t left = 0;
                int16_t right = 0;
                // The furthest read, (k + 3) / 4, is at most one frame past k / 4, so this test
                // covers all four reads. Positions beyond it are written as silence.
                if (k / 4 + 1 < midFrames) {
                    const Frame& f0 = mids[k / 4];
                    const Frame& f1 = mids[(k + 1) / 4];
                    const Frame& f2 = mids[(k + 2) / 4];
                    const Frame& f3 = mids[(k + 3) / 4];
                    // Four quarter steps make a linear blend: k = 7 reads frames 1, 2, 2 and 2, a
                    // quarter of one and three quarters of the next. The shift rounds down, so a
                    // sum of -3 gives -1.
                    left = static_cast<int16_t>((f0.left + f1.left + f2.left + f3.left) >> 2);
                    right = static_cast<int16_t>((f0.right + f1.right + f2.right + f3.right) >> 2);
                }
                WriteSample(p, targetBits, left);
                if (!monoTarget) WriteSample(p + sampleBytes, targetBits, right);
                whole += strideWhole;
                rest += strideRest;
                // Both parts are below the target rate, so a single subtraction is enough.
                if (rest >= F.nSamplesPerSec) {
                    rest -= F.nSamplesPerSec;
                    ++whole;
                }
            }
        }
    }
    Report(progress, 100.0f, true);
    return result;
}

CZTWave* CZTWave::ConvertByFlag(uint32_t flag, uint32_t mask, ZT::CProgress* progress)
{
    // SetFormatFlag accepts 0 without setting a format, so 0 has to be refused here.
    if (flag == 0 || !FindFlag(flag)) return nullptr;
    CZTWave format(0);
    if (!format.SetFormatFlag(flag)) return nullptr;
    return Convert(format.GetFormat(), mask, progress);
}

// Leaves the mix in this wave, in the format of the main one. The overlay is faded in and out and
// repeats when it is shorter; the main sound keeps one level throughout. Failures after the copy
// of the main wave return 0 with that copy already in place.
int CZTWave::MixWaves(CZTWave* main, CZTWave* overlay, float gain, float ratio, int32_t flag, int32_t fadeInMs,
                      int32_t fadeOutMs, ZT::CProgress* progress)
{
    Report(progress, 10.0f, true);
    if (!main || !overlay || !main->IsValid() || !overlay->IsValid()) return 0;
    // Becoming a copy of the main wave would overwrite an overlay that is
    // this wave.
    CZTWave overlayCopy(0);
    if (overlay == this) {
        if (!overlayCopy.CopyFrom(*overlay)) return 0;
        overlay = &overlayCopy;
    }
    if (main != this && !CopyFrom(*main)) return 0;
    if (main == this && !IsValid()) return 0;

    CZTWave* converted = nullptr;
    if (!overlay->FormatEquals(*this)) {
        // Differing formats need a table entry for the main format; without one the flag is 0 and
        // the mix fails. Equal formats need no flag.
        converted = overlay->ConvertByFlag(GetFormatFlag(), 0xFFFFFFFF, nullptr);
        if (!converted) return 0;
        overlay = converted;
    }
    // Frees the converted overlay on every later return. It is declared before the locks, so they
    // are released first.
    struct Owned {
        CZTWave* wave;
        ~Owned() { delete wave; }
    } owned{converted};

    const WAVEFORMATEX& format = *m_pWaveFormat;
    const unsigned bits = format.wBitsPerSample;
    if (bits != 8 && bits != 16) return 1;

    const float overlayWeight = ratio;
    // A ratio of 0 gives the main wave alone, 1 gives the overlay in full over half the main, and
    // 2 the overlay doubled with no main.
    const float mainWeight = (2.0f - ratio) / 2.0f;
    // Cut to whole bytes: 4-byte frames at 44100 give 176, so a fade of 100 ms covers 17600 bytes.
    const uint64_t bytesPerMs = static_cast<uint64_t>(FrameBytes(format)) * format.nSamplesPerSec / 1000u;
    uint64_t mixLength = m_dwLength;
    // Flag 0 ends the overlay after one pass; other values let it repeat to the end of the main
    // wave.
    if (flag == 0) mixLength = std::min<uint64_t>(mixLength, overlay->m_dwLength);
    uint64_t fadeIn = std::min<uint64_t>(static_cast<uint64_t>(std::max(fadeInMs, 0)) * bytesPerMs, mixLength);
    uint64_t fadeOut = std::min<uint64_t>(static_cast<uint64_t>(std::max(fadeOutMs, 0)) * bytesPerMs, mixLength);

    const unsigned sampleBytes = bits / 8;
    const uint64_t total = m_dwLength / sampleBytes;
    const uint64_t overlayCount = overlay->m_dwLength / sampleBytes;
    // From here on positions count single samples, so the left and right of a frame are two steps.
    mixLength /= sampleBytes;
    fadeIn = std::min(fadeIn / sampleBytes, mixLength);
    fadeOut = std::min(fadeOut / sampleBytes, mixLength);

    CDataLock out(*this);
    CDataLock over(*overlay);
    if (!out || !over) return 0;
    unsigned char* m = out.Get();
    const unsigned char* o = over.Get();
    const float low = bits == 8 ? -128.0f : -32768.0f;
    const float high = bits == 8 ? 127.0f : 32767.0f;
    auto mainAt = [&](uint64_t i) -> float {
        // Samples of 8 bits are unsigned with silence at 128, so they are shifted to lie around 0;
        // store shifts them back.
        return bits == 8 ? static_cast<float>(static_cast<int>(m[i]) - 128)
                         : static_cast<float>(static_cast<int16_t>(m[2 * i] | (m[2 * i + 1] << 8)));
    };
    // An overlay shorter than one sample adds nothing.
    auto overlayAt = [&](uint64_t i) -> float {
        if (overlayCount == 0) return 0.0f;
        const uint64_t k = i % overlayCount;
        return bits == 8 ? static_cast<float>(static_cast<int>(o[k]) - 128)
                         : static_cast<float>(static_cast<int16_t>(o[2 * k] | (o[2 * k + 1] << 8)));
    };
    auto store = [&](uint64_t i, float value) {
        const int32_t v = ClipTo(value, low, high);
        if (bits == 8) {
            m[i] = static_cast<unsigned char>(v + 128);
        } else {
            m[2 * i] = static_cast<unsigned char>(v & 0xFF);
            m[2 * i + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
        }
    };
    // When the fades overlap, the fade-out wins: with 1000 samples, a fade-in of 800 and a
    // fade-out of 600, the fade-in stops at 400 and the middle loop does not run. The four loops
    // write each sample once, so mixing in place never reads a mixed value.
    const uint64_t fadeOutStart = mixLength - fadeOut;
    for (uint64_t i = 0; i < fadeIn && i < fadeOutStart; ++i) {
        const float ramp = static_cast<float>(i) / static_cast<float>(fadeIn);
        store(i, overlayWeight * gain * overlayAt(i) * ramp + mainWeight * gain * mainAt(i));
    }
    for (uint64_t i = fadeIn; i < fadeOutStart; ++i) {
        if (progress) {
            progress->SetPercent(static_cast<float>(10 + 90 * (i - fadeIn) / (fadeOutStart - fadeIn)));
            (void)progress->QueryCancel();
        }
        store(i, overlayWeight * gain * overlayAt(i) + mainWeight * gain * mainAt(i));
    }
    for (uint64_t i = fadeOutStart; i < mixLength; ++i) {
        // Over 4 samples the factor falls 1, 0.75, 0.5, 0.25. With no fade-out the loop is empty,
        // so nothing is divided by 0.
        const float ramp = static_cast<float>(mixLength - i) / static_cast<float>(fadeOut);
        store(i, overlayWeight * gain * overlayAt(i) * ramp + mainWeight * gain * mainAt(i));
    }
    // Past the overlay the main sound keeps its reduced weight, so its level does not jump where
    // the overlay ends.
    for (uint64_t i = mixLength; i < total; ++i) store(i, mainWeight * gain * mainAt(i));
    return 1;
}

int CopyWavePath(wchar_t* destination, const wchar_t* source)
{
    if (!destination || !source) return 0;
    const size_t length = std::wcslen(source);
    // A shortened path would name another file.
    if (length >= ZT_WAVE_PATH_CHARS) return 0;
    // The terminator is copied too, so the destination needs room for length + 1 characters, up to
    // ZT_WAVE_PATH_CHARS. A refused path leaves it unchanged.
    std::wmemcpy(destination, source, length + 1);
    return 1;
}

void CopyWaveFormat(const WAVEFORMATEX* source, WAVEFORMATEX* destination)
{
    if (!source || !destination) return;
    // Stops before cbSize, so that field of the destination keeps its value.
    std::memcpy(destination, source, 16);
}

void CopyWaveFormatEx(const WAVEFORMATEX* source, WAVEFORMATEX* destination)
{
    if (!source || !destination) return;
    CopyWaveFormat(source, destination);
    // Set to the structure size as in EnsureFormat, not taken from the source.
    destination->cbSize = sizeof(WAVEFORMATEX);
}

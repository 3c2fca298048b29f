/*
 * Loads, saves and inspects PCM WAV files for CZTWave. The read paths share one header parser over
 * a byte source; a load, a probe and a duration query differ only in what they do after "fmt ". A
 * load fills a temporary wave first and replaces the object's own contents only once reading and
 * any conversion have succeeded, though a cancelled read clears the object. A save settles the
 * sizes before the first byte goes out and then streams the samples in pieces.
 */
#include "ZTWaveFile.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "ZTPlatformFS.h"
#include "ZTProgress.h"
#include "ZTWaveFormat.h"

namespace ZT::sound {

namespace {

using platform::CFileByteSource;
using platform::CRiffReader;
using platform::MakeFourCC;
using platform::RiffChunk;

constexpr uint32_t kFourCCWave = MakeFourCC('W', 'A', 'V', 'E');
constexpr uint32_t kFourCCFmt = MakeFourCC('f', 'm', 't', ' ');
constexpr uint32_t kFourCCData = MakeFourCC('d', 'a', 't', 'a');
// Bytes per read of the data, and per write.
constexpr uint32_t kPieceBytes = 8192;
constexpr uint32_t kFmtBytes = 16;
// "WAVE", the "fmt " chunk with its 16 bytes and the "data" header.
constexpr uint32_t kHeaderBytesAfterRiff = 4 + 8 + kFmtBytes + 8;

uint16_t GetU16(const unsigned char* p)
{
    // Low byte first, whatever the host's byte order: 0x44 0xAC gives 0xAC44, which is 44100.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t GetU32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift. A plain byte promotes to int, and a top
    // byte of 0x80 or more shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void PutU16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    // 44100 is 0xAC44 and is stored as 0x44, 0xAC, the order GetU16 reads back.
    p[1] = static_cast<unsigned char>(v >> 8);
}

void PutU32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// A path the wave can keep: a shortened one would name another file.
bool FitsPath(const wchar_t* path)
{
    // Strictly less, so that the terminator still fits in the field of ZT_WAVE_PATH_CHARS
    // characters.
    return std::wcslen(path) < ZT_WAVE_PATH_CHARS;
}

// The path argument, or the wave's own field (which may lack a terminator
// when a host filled it).
bool ChoosePath(const wchar_t* path, const wchar_t* own, std::wstring& chosen)
{
    if (path) {
        if (!FitsPath(path)) return false;
        chosen = path;
        return true;
    }
    // The scan is bounded by the field size, since wcslen would run past a field that has no
    // terminator.
    size_t length = 0;
    while (length < ZT_WAVE_PATH_CHARS && own[length] != L'\0') ++length;
    if (length >= ZT_WAVE_PATH_CHARS) return false;
    chosen.assign(own, length);
    return true;
}

}  // namespace

// The order of the checks decides which code a caller sees when several fields are bad: tag, then
// rate, then bits.
int ReadWaveHeader(CRiffReader& reader, RiffChunk& riff, WAVEFORMATEX& format)
{
    RiffChunk fmt;
    if (!reader.DescendRiff(kFourCCWave, riff) || !reader.Descend(riff, kFourCCFmt, fmt)) return CZTWave::LOAD_FAILED;
    unsigned char bytes[kFmtBytes] = {};
    // A longer "fmt " chunk is read only up to its first 16 bytes. A shorter one leaves the rest
    // zero: with 14 bytes the bit width stays 0 and the result is LOAD_BAD_BITS.
    const uint32_t count = std::min(fmt.size, kFmtBytes);
    if (!reader.Read(fmt, bytes, count)) return CZTWave::LOAD_FAILED;
    format = WAVEFORMATEX{};
    format.wFormatTag = GetU16(bytes);
    format.nChannels = GetU16(bytes + 2);
    format.nSamplesPerSec = GetU32(bytes + 4);
    format.nAvgBytesPerSec = GetU32(bytes + 8);
    format.nBlockAlign = GetU16(bytes + 12);
    format.wBitsPerSample = GetU16(bytes + 14);
    if (format.wFormatTag != WAVE_FORMAT_PCM) return CZTWave::LOAD_BAD_TAG;
    if (format.nSamplesPerSec < 8000 || format.nSamplesPerSec > 48000) return CZTWave::LOAD_BAD_RATE;
    if (format.wBitsPerSample > 32) return CZTWave::LOAD_BAD_BITS;
    // Formats that pass the checks above but that no frame count can be
    // made of.
    const uint16_t bits = format.wBitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return CZTWave::LOAD_BAD_BITS;
    // Rate and width have passed by now, so what this still refuses is a format with no channels
    // or an average byte rate of 0.
    if (!IsUsableFormat(&format)) return CZTWave::LOAD_FAILED;
    if (!reader.Ascend(riff, fmt)) return CZTWave::LOAD_FAILED;
    return CZTWave::LOAD_OK;
}

// The wave gets its format, memory and length before the bytes arrive, so a failure midway leaves
// it partly filled. Callers should pass a wave they can throw away, as Load does.
int ReadWaveSource(platform::CIByteSource& source, CZTWave& wave, uint32_t mask, ZT::CProgress* progress,
                   bool& cancelled)
{
    cancelled = false;
    CRiffReader reader(source);
    RiffChunk riff;
    RiffChunk data;
    WAVEFORMATEX format{};
    const int header = ReadWaveHeader(reader, riff, format);
    if (header != CZTWave::LOAD_OK) return header;
    if (!reader.Descend(riff, kFourCCData, data)) return CZTWave::LOAD_FAILED;
    // The mask can only lower the size, so the reads below stay within the chunk. With 0xFFFFFFFE
    // a chunk of 1001 bytes is read as 1000.
    const uint32_t length = data.size & mask;
    if (length == 0) return CZTWave::LOAD_FAILED;
    if (!wave.SetFormat(&format) || !wave.Allocate(length)) return CZTWave::LOAD_FAILED;
    wave.SetDataLength(length);
    // From here on each exit that holds the pointer has to unlock it first.
    unsigned char* bytes = wave.Lock();
    if (!bytes) return CZTWave::LOAD_FAILED;
    uint32_t done = 0;
    while (done < length) {
        // The last piece is whatever remains: 20000 bytes are read as 8192, 8192 and 3616.
        const uint32_t piece = std::min(kPieceBytes, length - done);
        if (!reader.Read(data, bytes + done, piece)) {
            wave.Unlock(bytes);
            return CZTWave::LOAD_FAILED;
        }
        done += piece;
        if (progress) {
            // Computed in double because done * 100 would overflow 32 bits from about 43 MB on.
            progress->SetPercent(static_cast<float>(static_cast<double>(done) * 100.0 / length));
            // The question is asked after each piece, the last one included, so a cancel at 100
            // percent still discards the read. The flag is what lets the caller tell a cancel from
            // a damaged file, as both return LOAD_FAILED.
            if (progress->QueryCancel().Code() == 1) {
                wave.Unlock(bytes);
                cancelled = true;
                return CZTWave::LOAD_FAILED;
            }
        }
    }
    wave.Unlock(bytes);
    return CZTWave::LOAD_OK;
}

int ProbeWaveSource(platform::CIByteSource& source)
{
    CRiffReader reader(source);
    RiffChunk riff;
    WAVEFORMATEX format{};
    return ReadWaveHeader(reader, riff, format);
}

int WaveSourceDuration(platform::CIByteSource& source)
{
    CRiffReader reader(source);
    RiffChunk riff;
    RiffChunk data;
    WAVEFORMATEX format{};
    if (ReadWaveHeader(reader, riff, format) != CZTWave::LOAD_OK) return 0;
    if (!reader.Descend(riff, kFourCCData, data)) return 0;
    // An incomplete last frame is not counted. The divisor cannot be 0, because the header check
    // has already required channels and a width of at least 8 bits.
    const uint64_t frames = data.size / FrameBytes(format);
    // The product needs 64 bits. 176400 bytes of 16-bit stereo at 44100 Hz are 44100 frames, hence
    // 1000 ms.
    const uint64_t ms = frames * 1000u / format.nSamplesPerSec;
    return static_cast<int>(std::min<uint64_t>(ms, 0x7FFFFFFF));
}

}  // namespace ZT::sound

using ZT::sound::ReadWaveSource;

int CZTWave::Load(const wchar_t* path, uint32_t flag, uint32_t mask, ZT::CProgress* progress)
{
    if (progress) progress->SetPercent(0.0f);
    std::wstring chosen;
    if (!ZT::sound::ChoosePath(path, m_szPath, chosen)) return LOAD_FAILED;
    // The temporary wave uses this wave's memory mode, and reading into it keeps the current sound
    // intact if the file turns out to be bad.
    CZTWave read(m_nMemoryMode);
    bool cancelled = false;
    int result = LOAD_FAILED;
    {
        ZT::platform::CFileByteSource file;
        if (!file.Open(ZT::platform::NativePath(chosen))) return LOAD_FAILED;
        result = ReadWaveSource(file, read, mask, progress, cancelled);
    }
    // A cancel empties this wave, whereas a failed read or conversion returns with its old
    // contents in place.
    if (cancelled) {
        Clear();
        return LOAD_FAILED;
    }
    if (result != LOAD_OK) return result;
    std::unique_ptr<CZTWave> converted;
    CZTWave* loaded = &read;
    if (flag != 0) {
        // The converted wave belongs to the caller, hence the unique_ptr. It gets no progress
        // object, so the percentage reported by the read is not disturbed.
        converted.reset(read.ConvertByFlag(flag, 0xFFFFFFFF, nullptr));
        if (!converted) return LOAD_FAILED;
        loaded = converted.get();
    }
    // `chosen` is a separate string, so the path can be stored again after Clear even when it came
    // from m_szPath itself.
    Clear();
    CopyWavePath(m_szPath, chosen.c_str());
    if (!CopyFrom(*loaded)) {
        Clear();
        return LOAD_FAILED;
    }
    return LOAD_OK;
}

int CZTWave::Save(const wchar_t* path, uint32_t flag, ZT::CProgress* progress)
{
    if (progress) progress->SetPercent(0.0f);
    // Refused before anything changes; the wave keeps its old path.
    if (path && !ZT::sound::FitsPath(path)) return 0;
    std::unique_ptr<CZTWave> converted;
    CZTWave* wave = this;
    if (flag != 0) {
        converted.reset(ConvertByFlag(flag, 0xFFFFFFFF, nullptr));
        if (!converted) return 0;
        wave = converted.get();
    }
    // Must come before the format pointer is dereferenced below.
    if (!wave->IsValid()) return 0;
    // What a copy of the wave would hold: its whole frames.
    const uint32_t frameBytes = ZT::sound::FrameBytes(*wave->m_pWaveFormat);
    // 1003 bytes of 4-byte frames are saved as 1000.
    const uint32_t length = wave->m_dwLength / frameBytes * frameBytes;
    if (length == 0) return 0;
    // RIFF chunks are aligned to 2 bytes. The pad byte counts in the "RIFF" size but not in the
    // "data" size: 5 data bytes give 36 + 5 + 1 = 42.
    const uint32_t pad = length & 1u;
    // The "RIFF" size field must hold the header, the data and the pad.
    if (length > 0xFFFFFFFFu - ZT::sound::kHeaderBytesAfterRiff - pad) return 0;
    std::wstring chosen;
    // The new path is stored before the file is created, so it stays even when the save fails
    // later. Reading it back through ChoosePath lets both cases share one route and refuses an
    // empty path.
    if (path) CopyWavePath(m_szPath, path);
    if (!ZT::sound::ChoosePath(nullptr, m_szPath, chosen) || chosen.empty()) return 0;

    const unsigned char* bytes = wave->Lock();
    if (!bytes) return 0;
    ZT::platform::CFileWriter file;
    // No early return from here to the end: a failure only clears `ok`, which skips the remaining
    // writes but still reaches Unlock and Close.
    bool ok = file.Create(ZT::platform::NativePath(chosen));
    ZT::platform::CRiffWriter writer(file);
    unsigned char fmt[ZT::sound::kFmtBytes];
    const WAVEFORMATEX& f = *wave->m_pWaveFormat;
    ZT::sound::PutU16(fmt, f.wFormatTag);
    ZT::sound::PutU16(fmt + 2, f.nChannels);
    ZT::sound::PutU32(fmt + 4, f.nSamplesPerSec);
    ZT::sound::PutU32(fmt + 8, f.nAvgBytesPerSec);
    ZT::sound::PutU16(fmt + 12, f.nBlockAlign);
    ZT::sound::PutU16(fmt + 14, f.wBitsPerSample);
    ok = ok && writer.BeginRiff(ZT::sound::kFourCCWave, ZT::sound::kHeaderBytesAfterRiff + length + pad) &&
         writer.BeginChunk(ZT::sound::kFourCCFmt, ZT::sound::kFmtBytes) && writer.Write(fmt, sizeof(fmt)) &&
         writer.BeginChunk(ZT::sound::kFourCCData, length);
    uint32_t done = 0;
    while (ok && done < length) {
        const uint32_t piece = std::min(ZT::sound::kPieceBytes, length - done);
        ok = writer.Write(bytes + done, piece);
        done += piece;
        if (ok && progress) progress->SetPercent(static_cast<float>(static_cast<uint64_t>(done) * 100u / length));
    }
    wave->Unlock(const_cast<unsigned char*>(bytes));
    ok = ok && writer.EndChunk(length);
    // The close reports data the OS could not store; it must run either way.
    const bool closed = file.Close();
    return ok && closed ? 1 : 0;
}

// Judges the header alone. LOAD_OK does not promise a "data" chunk, so a later Load of the same
// file can still fail. This wave's sound is not touched.
int CZTWave::ProbeFile(const wchar_t* path)
{
    std::wstring chosen;
    if (!ZT::sound::ChoosePath(path, m_szPath, chosen)) return LOAD_FAILED;
    ZT::platform::CFileByteSource file;
    if (!file.Open(ZT::platform::NativePath(chosen))) return LOAD_FAILED;
    return ZT::sound::ProbeWaveSource(file);
}

// 0 stands for a failure as well as for a sound shorter than 1 ms.
int CZTWave::GetFileDuration(const wchar_t* path)
{
    std::wstring chosen;
    if (!ZT::sound::ChoosePath(path, m_szPath, chosen)) return 0;
    ZT::platform::CFileByteSource file;
    if (!file.Open(ZT::platform::NativePath(chosen))) return 0;
    return ZT::sound::WaveSourceDuration(file);
}

// RIFF chunks over a byte source: finding chunks inside their parent,
// reading their bytes and stepping past them (with the pad byte after an odd
// size), and writing chunk headers. Every chunk found lies whole inside its
// parent and the source, so no size read from a file can make a read or an
// allocation reach past the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZTPlatformFile.h"

namespace ZT::platform {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}

inline constexpr uint32_t kFourCCRiff = MakeFourCC('R', 'I', 'F', 'F');

// Sequential bytes: a file, or memory for tests and fuzzing.
class CIByteSource {
public:
    virtual ~CIByteSource() = default;
    // Reads up to count bytes; fewer only at the end or on an error.
    virtual size_t Read(void* destination, size_t count) = 0;
    // Total bytes of the source.
    virtual uint64_t Size() const = 0;
    // Steps over count bytes; false when fewer were there. Reads by default.
    virtual bool Skip(uint64_t count);
};

class CMemoryByteSource : public CIByteSource {
public:
    CMemoryByteSource(const void* data, size_t size) : m_pData(static_cast<const unsigned char*>(data)), m_nSize(size)
    {
    }
    size_t Read(void* destination, size_t count) override;
    uint64_t Size() const override { return m_nSize; }
    bool Skip(uint64_t count) override;

private:
    const unsigned char* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

class CFileByteSource : public CIByteSource {
public:
    // False when the path names no regular file that can be opened.
    bool Open(const std::string& nativePath) { return m_file.Open(nativePath) == CFileReader::OpenResult::Opened; }
    void Close() { m_file.Close(); }
    size_t Read(void* destination, size_t count) override { return m_file.Read(destination, count); }
    uint64_t Size() const override { return m_file.Size(); }

private:
    CFileReader m_file;
};

struct RiffChunk {
    uint32_t id = 0;
    uint32_t size = 0;      // as stored
    uint32_t form = 0;      // form type of a "RIFF" chunk
    uint64_t dataStart = 0; // first byte after the header (after the form type of "RIFF")
    uint64_t end = 0;       // one past the chunk's last byte inside the source
};

// Reads chunks front to back; chunks are found only after the current
// position.
class CRiffReader {
public:
    explicit CRiffReader(CIByteSource& source) : m_source(source) {}

    // Finds the first top-level "RIFF" chunk of the form type and stands at
    // its first sub-chunk. A "RIFF" size past the source is cut at the
    // source's end.
    bool DescendRiff(uint32_t form, RiffChunk& riff);
    // Finds the next chunk `id` inside `parent` and stands at its bytes.
    // False when it is missing or reaches past the parent.
    bool Descend(const RiffChunk& parent, uint32_t id, RiffChunk& chunk);
    // Reads exactly count bytes of the chunk at the current position.
    bool Read(const RiffChunk& chunk, void* destination, size_t count);
    // Stands after the chunk and its pad byte (when inside `parent`).
    bool Ascend(const RiffChunk& parent, const RiffChunk& chunk);

private:
    bool SkipTo(uint64_t position);
    bool ReadHeader(uint32_t& id, uint32_t& size);

    CIByteSource& m_source;
    uint64_t m_nPos = 0;
};

// Writes chunk headers and bytes to a file; sizes are known beforehand.
class CRiffWriter {
public:
    explicit CRiffWriter(CFileWriter& file) : m_file(file) {}
    // "RIFF", the size of everything after it, the form type.
    bool BeginRiff(uint32_t form, uint32_t size);
    bool BeginChunk(uint32_t id, uint32_t size);
    bool Write(const void* data, size_t count) { return m_file.Write(data, count); }
    // The pad byte that follows a chunk of odd size.
    bool EndChunk(uint32_t size);

private:
    CFileWriter& m_file;
};

}  // namespace ZT::platform

#include "ZTPlatformRiff.h"

#include <algorithm>
#include <cstring>

namespace ZT::platform {

namespace {

uint32_t GetU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void PutU32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

bool CIByteSource::Skip(uint64_t count)
{
    unsigned char scratch[8192];
    while (count > 0) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(count, sizeof(scratch)));
        if (Read(scratch, step) != step) return false;
        count -= step;
    }
    return true;
}

size_t CMemoryByteSource::Read(void* destination, size_t count)
{
    const size_t n = std::min(count, m_nSize - m_nPos);
    if (n) std::memcpy(destination, m_pData + m_nPos, n);
    m_nPos += n;
    return n;
}

bool CMemoryByteSource::Skip(uint64_t count)
{
    if (count > m_nSize - m_nPos) {
        m_nPos = m_nSize;
        return false;
    }
    m_nPos += static_cast<size_t>(count);
    return true;
}

bool CRiffReader::SkipTo(uint64_t position)
{
    if (position < m_nPos) return false;
    if (!m_source.Skip(position - m_nPos)) {
        m_nPos = m_source.Size();
        return false;
    }
    m_nPos = position;
    return true;
}

bool CRiffReader::ReadHeader(uint32_t& id, uint32_t& size)
{
    unsigned char header[8];
    if (m_source.Read(header, sizeof(header)) != sizeof(header)) return false;
    m_nPos += sizeof(header);
    id = GetU32(header);
    size = GetU32(header + 4);
    return true;
}

bool CRiffReader::DescendRiff(uint32_t form, RiffChunk& riff)
{
    const uint64_t total = m_source.Size();
    while (m_nPos + 12 <= total) {
        const uint64_t start = m_nPos;
        uint32_t id = 0;
        uint32_t size = 0;
        if (!ReadHeader(id, size)) return false;
        const uint64_t next = start + 8 + size + (size & 1u);
        if (id == kFourCCRiff && size >= 4) {
            unsigned char type[4];
            if (m_source.Read(type, 4) != 4) return false;
            m_nPos += 4;
            if (GetU32(type) == form) {
                riff.id = id;
                riff.size = size;
                riff.form = form;
                riff.dataStart = m_nPos;
                riff.end = std::min<uint64_t>(start + 8 + size, total);
                return true;
            }
        }
        if (next > total || !SkipTo(next)) return false;
    }
    return false;
}

bool CRiffReader::Descend(const RiffChunk& parent, uint32_t id, RiffChunk& chunk)
{
    if (m_nPos < parent.dataStart) return false;
    while (m_nPos + 8 <= parent.end) {
        const uint64_t start = m_nPos;
        uint32_t found = 0;
        uint32_t size = 0;
        if (!ReadHeader(found, size)) return false;
        const uint64_t end = start + 8 + size;
        if (end > parent.end) return false;
        if (found == id) {
            chunk.id = found;
            chunk.size = size;
            chunk.form = 0;
            chunk.dataStart = m_nPos;
            chunk.end = end;
            return true;
        }
        const uint64_t next = std::min<uint64_t>(end + (size & 1u), parent.end);
        if (!SkipTo(next)) return false;
    }
    return false;
}

bool CRiffReader::Read(const RiffChunk& chunk, void* destination, size_t count)
{
    if (m_nPos < chunk.dataStart || count > chunk.end - m_nPos) return false;
    const size_t got = m_source.Read(destination, count);
    m_nPos += got;
    return got == count;
}

bool CRiffReader::Ascend(const RiffChunk& parent, const RiffChunk& chunk)
{
    const uint64_t next = std::min<uint64_t>(chunk.end + (chunk.size & 1u), parent.end);
    if (m_nPos > next) return false;
    return SkipTo(next);
}

bool CRiffWriter::BeginRiff(uint32_t form, uint32_t size)
{
    unsigned char header[12];
    PutU32(header, kFourCCRiff);
    PutU32(header + 4, size);
    PutU32(header + 8, form);
    return m_file.Write(header, sizeof(header));
}

bool CRiffWriter::BeginChunk(uint32_t id, uint32_t size)
{
    unsigned char header[8];
    PutU32(header, id);
    PutU32(header + 4, size);
    return m_file.Write(header, sizeof(header));
}

bool CRiffWriter::EndChunk(uint32_t size)
{
    if ((size & 1u) == 0) return true;
    const unsigned char pad = 0;
    return m_file.Write(&pad, 1);
}

}  // namespace ZT::platform

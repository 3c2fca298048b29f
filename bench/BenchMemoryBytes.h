// A growable in-memory byte stream for the object-stream benchmarks: saving
// appends, loading reads from the start after Rewind.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "ZTStream.h"

namespace ztbench {

// Writes go to the end whatever the read position is; only Read, Skip and Rewind move that
// position. It must not pass the size of bytes, or the unsigned subtractions below would wrap.
class CMemoryBytes : public ZT::CIByteStream {
public:
    bool IsEnd() override { return m_nPos >= bytes.size(); }
    uint64_t Remaining() override { return bytes.size() - m_nPos; }
    ZT::Result Reserve(uint32_t total, uint32_t) override
    {
        bytes.reserve(total);
        return ZT::ZT_OK;
    }
    ZT::Result Read(void* buffer, uint32_t bufferSize, uint32_t count, ZT::CProgress*) override
    {
        // Comparing with the bytes left avoids an overflowing sum. With 10 bytes and position 8, a
        // count of 4 exceeds the 2 left, so the read fails and the position stays.
        if (count > bufferSize || count > bytes.size() - m_nPos) return ZT::ZT_E_FILEIO;
        std::memcpy(buffer, bytes.data() + m_nPos, count);
        m_nPos += count;
        return ZT::ZT_OK;
    }
    ZT::Result Write(const void* buffer, uint32_t count, ZT::CProgress*) override
    {
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return ZT::ZT_OK;
    }
    ZT::Result Skip(uint32_t count) override
    {
        if (count > bytes.size() - m_nPos) return ZT::ZT_E_FILEIO;
        m_nPos += count;
        return ZT::ZT_OK;
    }
    void Rewind() { m_nPos = 0; }
    std::vector<uint8_t> bytes;

private:
    size_t m_nPos = 0;
};

}  // namespace ztbench

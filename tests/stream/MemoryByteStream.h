// A byte stream over memory for the stream tests: reads hand out the bytes
// written or given, and every read or write that would touch byte k or
// beyond fails (so a test can cut the data at any byte). Remaining() can be
// switched off to play a source that cannot tell its size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZTStream.h"

namespace streamtest {

// What the fixture answers for a read or write past its end or past byte k.
inline constexpr ZT::Result kShortRead = ZT::ZT_E_FILEIO;

class CMemoryByteStream : public ZT::CIByteStream {
public:
    CMemoryByteStream() = default;
    explicit CMemoryByteStream(std::vector<uint8_t> bytes, bool tellsRemaining = true)
        : m_Bytes(std::move(bytes)), m_bTellsRemaining(tellsRemaining)
    {}

    // Reads and writes touching byte `k` or beyond fail from now on.
    void FailAt(uint64_t k) { m_nFailAt = k; }

    bool IsEnd() override { return m_nPos >= Limit(); }
    uint64_t Remaining() override
    {
        if (!m_bTellsRemaining) return kUnknownRemaining;
        return Limit() - std::min<uint64_t>(m_nPos, Limit());
    }
    ZT::Result Reserve(uint32_t total, uint32_t largest) override
    {
        reservedTotal = total;
        reservedLargest = largest;
        return ZT::ZT_OK;
    }
    ZT::Result Read(void* buffer, uint32_t bufferSize, uint32_t count, ZT::CProgress*) override
    {
        ++reads;
        largestRead = std::max(largestRead, count);
        if (count > bufferSize) return ZT::ZT_E_INVALIDARG;
        if (m_nPos + count > Limit()) return kShortRead;
        std::memcpy(buffer, m_Bytes.data() + m_nPos, count);
        m_nPos += count;
        return ZT::ZT_OK;
    }
    ZT::Result Write(const void* buffer, uint32_t count, ZT::CProgress*) override
    {
        if (m_Bytes.size() + count > m_nFailAt) return kShortRead;
        const auto* p = static_cast<const uint8_t*>(buffer);
        m_Bytes.insert(m_Bytes.end(), p, p + count);
        return ZT::ZT_OK;
    }
    ZT::Result Skip(uint32_t count) override
    {
        if (m_nPos + count > Limit()) return kShortRead;
        m_nPos += count;
        return ZT::ZT_OK;
    }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    uint64_t Position() const { return m_nPos; }

    uint32_t reservedTotal = 0;
    uint32_t reservedLargest = 0;
    uint32_t largestRead = 0;
    int reads = 0;

private:
    uint64_t Limit() const { return std::min<uint64_t>(m_Bytes.size(), m_nFailAt); }

    std::vector<uint8_t> m_Bytes;
    bool m_bTellsRemaining = true;
    uint64_t m_nPos = 0;
    uint64_t m_nFailAt = UINT64_MAX;
};

// Little-endian building blocks for hand-made inputs.
inline void PutI32(std::vector<uint8_t>& out, int32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
inline void PutU64(std::vector<uint8_t>& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace streamtest

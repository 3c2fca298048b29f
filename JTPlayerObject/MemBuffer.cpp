#include "MemBuffer.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

CMemBuffer::CMemBuffer() : m_nBlockCount(0), m_nBlockSize(0), m_pStorage(nullptr), m_pFlags(nullptr) {}

CMemBuffer::~CMemBuffer()
{
    ReleaseBuffer();
}

int CMemBuffer::ConfigBuffer(int count, int blockSize)
{
    ReleaseBuffer();
    if (count < 0 || blockSize < 0 || blockSize > INT_MAX - 3) return 0;
    const size_t size = (static_cast<size_t>(blockSize) + 3) & ~static_cast<size_t>(3);
    size_t storageBytes = 0;
    size_t flagBytes = 0;
    // Blocks are addressed through the int count and size, so the pool stays
    // within INT_MAX bytes; a larger product would once have wrapped into a
    // smaller allocation than the blocks handed out.
    if (__builtin_mul_overflow(static_cast<size_t>(count), size, &storageBytes) || storageBytes > INT_MAX ||
        __builtin_mul_overflow(static_cast<size_t>(count), sizeof(int), &flagBytes) || flagBytes > INT_MAX) {
        return 0;
    }
    // At least one byte each, so that an empty pool is still a configured one.
    m_pStorage = static_cast<unsigned char*>(std::malloc(storageBytes ? storageBytes : 1));
    m_pFlags = static_cast<int*>(std::malloc(flagBytes ? flagBytes : 1));
    if (!m_pStorage || !m_pFlags) {
        ReleaseBuffer();
        return 0;
    }
    std::memset(m_pFlags, 0xFF, flagBytes);
    m_nBlockCount = count;
    m_nBlockSize = static_cast<int>(size);
    return 1;
}

void* CMemBuffer::AllocBlock()
{
    if (!m_pStorage || !m_pFlags) return nullptr;
    for (int i = 0; i < m_nBlockCount; ++i) {
        if (m_pFlags[i] != 0) {
            m_pFlags[i] = 0;
            return m_pStorage + static_cast<size_t>(i) * static_cast<size_t>(m_nBlockSize);
        }
    }
    return nullptr;
}

int CMemBuffer::FreeBlock(void* block)
{
    if (!m_pStorage || !m_pFlags) return 0;
    for (int i = 0; i < m_nBlockCount; ++i) {
        if (m_pFlags[i] == 0 &&
            m_pStorage + static_cast<size_t>(i) * static_cast<size_t>(m_nBlockSize) == static_cast<unsigned char*>(block)) {
            m_pFlags[i] = 1;
            return 1;
        }
    }
    return 0;
}

void CMemBuffer::ReleaseBuffer()
{
    std::free(m_pStorage);
    std::free(m_pFlags);
    m_pStorage = nullptr;
    m_pFlags = nullptr;
}

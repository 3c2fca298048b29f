// CMemBuffer: a pool of equal-sized memory blocks cut from one allocation,
// exported for hosts. Configure it with a block count and a block size, then
// take blocks with AllocBlock and give them back with FreeBlock. Block i
// starts at storage + i x block size; blocks are not zeroed.
//
// Threads: no locking; one thread at a time per pool.
#pragma once

#include "JTPlayerExport.h"

class JTP_EXPORT CMemBuffer {
public:
    // No storage; count and size 0 until the first configuration.
    CMemBuffer();
    // Frees the storage; every block handed out is then invalid.
    virtual ~CMemBuffer();
    // A copy would free the same storage a second time.
    CMemBuffer(const CMemBuffer&) = delete;
    CMemBuffer& operator=(const CMemBuffer&) = delete;

    // Replaces any earlier configuration (its blocks become invalid) with
    // `count` free blocks of `blockSize` bytes rounded up to a multiple of 4.
    // Returns 1 on success. Returns 0, with the pool unconfigured (no
    // storage; count and size as before), when count or size is negative,
    // when the pool would not fit in INT_MAX bytes (blocks and flags alike,
    // as the int count and size address it), or when memory runs out. A pool
    // of 0 blocks is configured and hands out nothing.
    int ConfigBuffer(int count, int blockSize);
    // The free block of lowest index, now in use; null when none is free or
    // the pool is unconfigured.
    void* AllocBlock();
    // Gives back a block: 1 when `block` is the start of a block in use (it
    // becomes free), 0 with no change for any other address, a block already
    // free, or an unconfigured pool.
    int FreeBlock(void* block);

protected:
    // Frees the storage and the flags; count and size keep their values.
    void ReleaseBuffer();

    int m_nBlockCount;
    int m_nBlockSize;
    unsigned char* m_pStorage;  // count x size bytes; null when unconfigured
    int* m_pFlags;              // one per block, non-zero free; null when unconfigured
};

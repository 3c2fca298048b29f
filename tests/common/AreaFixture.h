// A working area as the player makes one: a block of the size the core
// asks for, filled with 0xFF.
#pragma once

#include <cstring>
#include <new>

#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCRecords.h"

class FreshArea {
public:
    FreshArea()
        : m_nBytes(CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize()),
          m_pBlock(::operator new(m_nBytes, std::align_val_t{alignof(_JTPCWorkingArea)}))
    {
        std::memset(m_pBlock, 0xFF, m_nBytes);
    }
    ~FreshArea() { ::operator delete(m_pBlock, std::align_val_t{alignof(_JTPCWorkingArea)}); }
    FreshArea(const FreshArea&) = delete;
    FreshArea& operator=(const FreshArea&) = delete;

    _JTPCWorkingArea* Get() const { return static_cast<_JTPCWorkingArea*>(m_pBlock); }
    unsigned char* Bytes() const { return static_cast<unsigned char*>(m_pBlock); }
    size_t Size() const { return m_nBytes; }

    // Lays the area out and gives it the self pointer and signature that the
    // initialisation writes, with an unfitted face.
    _JTPCWorkingArea* Initialised() const
    {
        _JTPCWorkingArea* area = Get();
        ZT::internal::JTPCLayOutArrays(area);
        ZT::internal::JTPCLayOutMeshPartTable(area);
        ZT::internal::JTPCLayOutContourLists(area);
        area->selfPointer = area;
        std::memcpy(area->signature, kJTPCSignature, sizeof area->signature);
        area->status = 0;
        area->faceWidth = area->faceHeight = 0;
        return area;
    }

private:
    size_t m_nBytes;
    void* m_pBlock;
};

// A working area as the player prepares one: a 0xFF block laid out and
// initialised on the built-in face model.
#pragma once

#include <gtest/gtest.h>

#include "AreaFixture.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCStatus.h"

class InitialisedArea {
public:
    InitialisedArea()
    {
        CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(m_block.Get());
        m_result = CJTPlayerCoreAPI::JTPCInit(m_block.Get());
    }

    _JTPCWorkingArea* Get() const { return m_block.Get(); }
    _JTPCWorkingArea* operator->() const { return m_block.Get(); }
    unsigned char* Bytes() const { return m_block.Bytes(); }
    size_t Size() const { return m_block.Size(); }
    int Result() const { return m_result; }

private:
    FreshArea m_block;
    int m_result = 0;
};

/*
 * Copies the seven host values between event objects and answers the player's events with fixed
 * results or with nothing at all.
 */
#include "JTPlayerObject.h"

// The seven host fields are the host's to set; a fresh object leaves them
// as they are.
CJTPOEventInterface::CJTPOEventInterface() {}

// Fields are listed by hand here and in the assignment, so a field added to the class must be
// added to both or copies would miss it.
CJTPOEventInterface::CJTPOEventInterface(const CJTPOEventInterface& other)
    : m_wHostValue1(other.m_wHostValue1),
      m_wHostValue2(other.m_wHostValue2),
      m_dwHostValue3(other.m_dwHostValue3),
      m_dwHostValue4(other.m_dwHostValue4),
      m_wHostValue5(other.m_wHostValue5),
      m_wHostValue6(other.m_wHostValue6),
      m_wHostValue7(other.m_wHostValue7)
{}

CJTPOEventInterface& CJTPOEventInterface::operator=(const CJTPOEventInterface& other)
{
    // Plain member copies, so assigning an object to itself changes nothing.
    m_wHostValue1 = other.m_wHostValue1;
    m_wHostValue2 = other.m_wHostValue2;
    m_dwHostValue3 = other.m_dwHostValue3;
    m_dwHostValue4 = other.m_dwHostValue4;
    m_wHostValue5 = other.m_wHostValue5;
    m_wHostValue6 = other.m_wHostValue6;
    m_wHostValue7 = other.m_wHostValue7;
    return *this;
}

CJTPOEventInterface::~CJTPOEventInterface() = default;

int CJTPOEventInterface::BeforeUpdate() { return 1; }

void CJTPOEventInterface::AfterUpdate(_ZTImage*, const wchar_t*) {}

void CJTPOEventInterface::showFPS(const wchar_t*) {}

int CJTPOEventInterface::GetCurrentMan() { return 0; }

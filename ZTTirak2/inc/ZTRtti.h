// Run-time type records of the scene-graph classes and the stream-format
// version number.
//
// Each class owns one constant record: its class name (the key under which
// objects of the class are written to and created from object streams), the
// record of its direct base class and its stream-format version. Records are
// constant-initialised and defined in one translation unit, so they are valid
// before any static initialiser runs and kind tests may compare addresses.
#pragma once

#include <compare>
#include <cstdint>

namespace ZT {

// A stream-format version as one integer: major * 100 + minor (2.1 is 201).
class CVersion {
public:
    constexpr CVersion() noexcept = default;
    constexpr explicit CVersion(int32_t value) noexcept : m_nValue(value) {}
    constexpr CVersion(int32_t major, int32_t minor) noexcept : m_nValue(major * 100 + minor) {}

    constexpr int32_t GetValue() const noexcept { return m_nValue; }
    constexpr operator int32_t() const noexcept { return m_nValue; }

    friend constexpr bool operator==(CVersion a, CVersion b) noexcept { return a.m_nValue == b.m_nValue; }
    friend constexpr auto operator<=>(CVersion a, CVersion b) noexcept { return a.m_nValue <=> b.m_nValue; }

private:
    int32_t m_nValue = 0;
};

class CRtti {
public:
    constexpr CRtti(const char* name, const CRtti* base, int32_t major, int32_t minor) noexcept
        : m_pszName(name), m_pBase(base), m_nMajor(major), m_nMinor(minor)
    {}
    CRtti(const CRtti&) = delete;
    CRtti& operator=(const CRtti&) = delete;

    constexpr const char* GetName() const noexcept { return m_pszName; }
    constexpr const CRtti* GetBase() const noexcept { return m_pBase; }
    constexpr int32_t GetMajor() const noexcept { return m_nMajor; }
    constexpr int32_t GetMinor() const noexcept { return m_nMinor; }
    constexpr CVersion GetVersion() const noexcept { return CVersion(m_nMajor, m_nMinor); }

    // True when `other` is this record or one of its bases (by address);
    // false for null.
    constexpr bool IsKindOf(const CRtti* other) const noexcept
    {
        for (const CRtti* r = this; r; r = r->m_pBase) {
            if (r == other) return true;
        }
        return false;
    }

    const char* m_pszName;
    const CRtti* m_pBase;
    int32_t m_nMajor;
    int32_t m_nMinor;
};

// The records of the system, one per class.
extern const CRtti g_CBaseRtti;             // "CBase", 2.1
extern const CRtti g_CTirakRtti;            // "CTirak" : CBase, 2.1
extern const CRtti g_CSpatialRtti;          // "CSpatial" : CTirak, 2.4
extern const CRtti g_CNodeRtti;             // "CNode" : CSpatial, 2.2
extern const CRtti g_CAudioInstanceRtti;    // "CAudioInstance" : CSpatial, 2.2
extern const CRtti g_CAudioDataRtti;        // "CAudioData" : CTirak, 2.0
extern const CRtti g_CBoundingMeshRtti;     // "CBoundingMesh" : CTirak, 2.2
extern const CRtti g_CGeometryRtti;         // "CGeometry" : CSpatial, 2.1
extern const CRtti g_CControlRtti;          // "CControl" : CTirak, 2.2
extern const CRtti g_CDataControlRtti;      // "CDataControl" : CControl, 2.0
extern const CRtti g_CBoneSkinControlRtti;  // "CBoneSkinControl" : CDataControl, 2.1
// The two list kinds that have no class of their own in this system; the
// attachment lists test against them.
extern const CRtti g_CModifierRtti;    // "CModifier" : CControl, 2.0
extern const CRtti g_CCustomDataRtti;  // "CCustomData" : CTirak, 2.0

}  // namespace ZT

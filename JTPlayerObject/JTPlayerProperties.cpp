// The player's numeric settings: stored in the player, passed on to the face
// core as settings of the global area or of a character's area, or acted on
// at once (seek, stop, slow-down).
#include <cstring>

#include "JTPlayerObject.h"
#include "JTPlayerStatus.h"
#include "SoundView.h"
#include "ZTPlatformTimer.h"
#include "model/JTPCCoreAPI.h"
#include "settings/JTPCState.h"

namespace {

constexpr int kViewPlaying = 1;
constexpr int kViewPaused = 3;

constexpr int16_t kStatusSettingOk = 501;
constexpr int16_t kStatusGlobalQuery = 801;

// The global bits and area bits the properties name.
constexpr int32_t kGlobalWhiteBackground = 1;
constexpr int32_t kGlobalGlDrawing = 4;
constexpr int32_t kGlobalBit8 = 8;
constexpr int32_t kGlobalBit16 = 16;
constexpr int32_t kGlobalBit32 = 32;
constexpr int32_t kGlobalAnyTextureSize = 64;
constexpr int32_t kGlobalBit128 = 128;
constexpr int32_t kGlobalBit256 = 256;
constexpr int32_t kAreaLifeMode = 1;
constexpr int32_t kAreaBit2 = 2;
constexpr int32_t kAreaBit4 = 4;
constexpr int32_t kAreaBit8 = 8;
constexpr int32_t kAreaFrozen = 0x10;
constexpr int32_t kAreaTimed = 0x20;
constexpr int32_t kAreaCurrent = 0x40;

bool SetGlobal(_JTPCGlobalArea* global, int32_t id, intptr_t value)
{
    return CJTPlayerCoreAPI::JTPCSetState(global, id, value) == 0;
}

bool SetArea(CJTPlayerDataMember* member, int32_t id, intptr_t value)
{
    return CJTPlayerCoreAPI::JTPCSetState(member->m_pWorkingArea, id, value) == 0;
}

void WriteValue(void* out, uint32_t value) { std::memcpy(out, &value, sizeof(value)); }

}  // namespace

uint32_t CJTPlayerObject::SetPlayerProperty(unsigned int id, int index, unsigned int value, intptr_t value2)
{
    CJTPlayerDataMember* const member = Character(index);
    // A global-area setting: `code` when the face core refuses it.
    auto global = [&](int32_t setting, intptr_t argument, uint32_t code) {
        return SetGlobal(m_pGlobalArea, setting, argument) ? JTP_OK : code;
    };
    // On character `index`: 0x80000000 for an index that names none.
    auto one = [&](auto&& apply) -> uint32_t { return member ? apply(member) : JTP_E_FAIL; };
    // On character `index`, or on every character in order for a negative
    // index (stopping at the first that fails).
    auto oneOrAll = [&](auto&& apply) -> uint32_t {
        if (index >= 0) return one(apply);
        for (CJTPlayerDataMember* each : m_Characters) {
            const uint32_t result = apply(each);
            if (result != JTP_OK) return result;
        }
        return JTP_OK;
    };
    // An area setting whose refusal the property reports as `code`.
    auto area = [](int32_t setting, intptr_t argument, uint32_t code) {
        return [=](CJTPlayerDataMember* each) { return SetArea(each, setting, argument) ? JTP_OK : code; };
    };
    // An area bit set or cleared, status 501 (the face core's flag setting
    // does both and cannot refuse it).
    auto areaBit = [](int32_t bit, bool on) {
        return [=](CJTPlayerDataMember* each) {
            SetArea(each, bit, on ? 1 : 0);
            return JTP_OK;
        };
    };
    const auto* pointer = reinterpret_cast<const void*>(value2);

    switch (id) {
    case 1: {
        static constexpr int32_t kFitModes[] = {JTPC_GLOBAL_FIT_CENTRE, JTPC_GLOBAL_FIT_TILE, JTPC_GLOBAL_FIT_RESIZE};
        if (value > 2) return JTP_E_FIT_MODE_VALUE;
        return global(JTPC_SET_FIT_MODE, kFitModes[value], JTP_E_GLOBAL_SETTING);
    }
    case 2: {
        const uint32_t tick = ZT::platform::TickCount();
        const uint32_t result = oneOrAll([&](CJTPlayerDataMember* each) {
            if (!SetArea(each, kAreaLifeMode, value)) return JTP_E_IDLE_MODE;
            if (value == 1) each->m_dwLifeStartTick = tick;
            return JTP_OK;
        });
        if (result == JTP_OK && value == 1) m_dwLifeStartTick = tick;
        return result;
    }
    case 3:
        return one(area(JTPC_SET_INTENSITY, value, JTP_E_INTENSITY));
    case 4: {
        if (m_pGlobalArea == nullptr) return JTP_E_WHITE_BACKGROUND;
        m_pGlobalArea->status = kStatusGlobalQuery;
        const bool wasClear = (m_pGlobalArea->flags & kGlobalWhiteBackground) == 0;
        return global(kGlobalWhiteBackground, wasClear ? 1 : 0, JTP_E_WHITE_BACKGROUND);
    }
    case 7:
        return one(area(kAreaBit4, value, JTP_E_AREA_BIT_4));
    case 8:
        if (member) member->m_bCloseMouth = static_cast<int>(value);
        return JTP_OK;
    case 9:
        if (member) {
            member->m_nInitMouthA = static_cast<int>(value);
            member->m_nInitMouthB = static_cast<int>(value2);
        }
        return JTP_OK;
    case 10:
        if (index < 0) return oneOrAll(area(kAreaTimed, value, JTP_E_TIMED_ANIMATION));
        return one(areaBit(kAreaTimed, value != 0));
    case 11:
        return global(kGlobalBit128, value2, JTP_E_FAIL);
    case 12:
        m_nPreviewMode = static_cast<int>(value);
        m_bPreviewPending = 1;
        m_bForceRender = 1;
        // The preview is drawn at once, at the render time; a refused mode
        // leaves the request for the next frame.
        Render(1);
        return JTP_OK;
    case 13:
        m_pTargetImage = reinterpret_cast<_ZTImage*>(value2);
        return JTP_OK;
    case 14:
        return global(JTPC_SET_BACKGROUND_COLOUR, value2, JTP_E_GLOBAL_SETTING);
    case 15:
        return member ? JTP_OK : JTP_E_FAIL;
    case 16:
        return oneOrAll(areaBit(kAreaBit2, value != 0));
    case 17:
        return global(kGlobalBit16, value, JTP_E_FAIL);
    case 18:
        m_bForceRender = 1;
        return JTP_OK;
    case 19:
        m_bRenderSuspended = static_cast<int>(value);
        return JTP_OK;
    case 20:
        if (m_pSoundView == nullptr) return JTP_OK;
        m_nRenderTime = value;
        if (m_pSoundView->GetState() != kViewPlaying)
            m_nStartMs = value;
        else if (m_nRenderTime >= m_nEndMs)
            Stop();
        return JTP_OK;
    case 23:
        // The pointer travels in the wide argument: a 32-bit value cannot
        // carry one here.
        return one([&](CJTPlayerDataMember* each) {
            SetArea(each, JTPC_SET_LIVE_VALUES, value2);
            return JTP_OK;
        });
    case 24:
        if (value2 >= 10 && value2 <= 60) m_nFps = static_cast<unsigned int>(value2);
        return JTP_OK;
    case 25:
        m_nProp25 = static_cast<int>(value);
        return JTP_OK;
    case 26:
        return one(areaBit(kAreaFrozen, value != 0));
    case 32:
        return one([&](CJTPlayerDataMember* each) {
            if (pointer) SetArea(each, JTPC_SET_MOUTH_ADJUST, value2);
            return JTP_OK;
        });
    case 33:
        return one([&](CJTPlayerDataMember* each) {
            if (pointer) SetArea(each, JTPC_SET_MESH_POINT, value2);
            return JTP_OK;
        });
    case 34:
        m_nProp34 = static_cast<int>(value);
        return JTP_OK;
    case 35:
        return global(JTPC_SET_CLIP_RECT, value2, JTP_E_CLIP_RECT);
    case 36:
        return one([&](CJTPlayerDataMember* each) {
            if (pointer == nullptr) return JTP_OK;
            return SetArea(each, JTPC_SET_FIXED_EFFECTS, value2) ? JTP_OK : JTP_E_FAIL;
        });
    case 38:
        return global(kGlobalBit8, value2, JTP_E_FAIL);
    case 39:
        return global(JTPC_SET_GLOBAL_NOOP_A, value2, JTP_E_FAIL);
    case 40:
        return global(JTPC_SET_GLOBAL_NOOP_B, value2, JTP_E_FAIL);
    case 41:
        if (m_pSoundView == nullptr) return JTP_OK;
        m_nRenderTime = value;
        if (m_pSoundView->GetState() != kViewPlaying) {
            m_nStartMs = value;
        } else {
            // A seek past the end would wrap the length to nearly 2^32 ms:
            // it plays on as a range without end.
            const float length = value > m_nTotalMs ? 0.0f : static_cast<float>(m_nTotalMs - value);
            m_pSoundView->SetPlayRange(static_cast<float>(value), length);
        }
        return JTP_OK;
    case 42:
        return global(kGlobalBit256, value2, JTP_E_FAIL);
    case 43:
        // The index is checked first: a bad one leaves every mark as it is.
        if (index >= 0 && member == nullptr) return JTP_E_FAIL;
        for (CJTPlayerDataMember* each : m_Characters) SetArea(each, kAreaCurrent, 0);
        if (member) SetArea(member, kAreaCurrent, 1);
        return JTP_OK;
    case 56:
        m_nStartMs = value;
        return JTP_OK;
    case 58:
        m_nEndMs = value;
        return JTP_OK;
    case 61:
        return global(kGlobalBit32, value, JTP_E_FAIL);
    case 62:
        return one(areaBit(kAreaBit8, value2 != 0));
    case 63:
    case 64:
        return one([](CJTPlayerDataMember* each) {
            each->m_pWorkingArea->status = kStatusSettingOk;
            return JTP_OK;
        });
    case 70:
        return global(kGlobalGlDrawing, value, JTP_E_FAIL);
    case 71:
        return global(kGlobalAnyTextureSize, value, JTP_E_FAIL);
    case 72:
        m_nLifeClockMode = static_cast<int>(value);
        return JTP_OK;
    case 1003: {
        // A factor the engine refuses is not kept: the player goes on with
        // the one the view holds.
        const int previous = m_nSlowDown;
        m_nSlowDown = static_cast<int>(value);
        const uint32_t result = RestartAudioEngine();
        if (result != JTP_OK)
            m_nSlowDown = m_pSoundView ? static_cast<int>(m_pSoundView->GetProperty(SoundViewSlowDown)) : previous;
        return result;
    }
    default:
        return JTP_E_UNKNOWN_PROPERTY;
    }
}

uint32_t CJTPlayerObject::GetPlayerProperty(unsigned int id, int index, void* out)
{
    if (out == nullptr) return JTP_E_FAIL;
    switch (id) {
    case 12:
        WriteValue(out, static_cast<uint32_t>(m_nPreviewMode));
        return JTP_OK;
    case 19:
        WriteValue(out, static_cast<uint32_t>(m_bRenderSuspended));
        return JTP_OK;
    case 20:
        WriteValue(out, m_nRenderTime);
        return JTP_OK;
    case 52: {
        const CJTPlayerDataMember* member = Character(index);
        if (member == nullptr) return JTP_E_FAIL;
        std::memcpy(out, &member->m_MouthImage, sizeof(_ZTImage));
        return JTP_OK;
    }
    case 54:
        WriteValue(out, IsPlaying() ? 1u : 0u);
        return JTP_OK;
    case 55:
        WriteValue(out, m_bCalibrating == 1 ? m_nCalibrationLength : m_nTotalMs);
        return JTP_OK;
    case 56:
        WriteValue(out, m_pSoundView && m_pSoundView->GetState() == kViewPaused ? m_nRenderTime : m_nStartMs);
        return JTP_OK;
    case 58:
        WriteValue(out, m_nEndMs);
        return JTP_OK;
    case 1003:
        WriteValue(out, static_cast<uint32_t>(m_nSlowDown));
        return JTP_OK;
    default:
        return JTP_E_UNKNOWN_GET_PROPERTY;
    }
}

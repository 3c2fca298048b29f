// The player's status codes and the constants its sources share. Private to
// the library; hosts read the codes in the public header's comments.
#pragma once

#include <cstdint>

inline constexpr uint32_t JTP_OK = 0;
inline constexpr uint32_t JTP_E_FAIL = 0x80000000u;
inline constexpr uint32_t JTP_E_UNKNOWN_PROPERTY = 0x80000001u;
inline constexpr uint32_t JTP_E_IDLE_MODE = 0x80000002u;
inline constexpr uint32_t JTP_E_WHITE_BACKGROUND = 0x80000003u;
inline constexpr uint32_t JTP_E_TIMED_ANIMATION = 0x80000004u;
inline constexpr uint32_t JTP_E_AREA_BIT_4 = 0x80000009u;
inline constexpr uint32_t JTP_E_UNKNOWN_GET_PROPERTY = 0x8000000Eu;
inline constexpr uint32_t JTP_E_INTENSITY = 0x80000010u;
inline constexpr uint32_t JTP_E_FIT_MODE_VALUE = 0x80000012u;
inline constexpr uint32_t JTP_E_GLOBAL_SETTING = 0x80000013u;
inline constexpr uint32_t JTP_E_CLIP_RECT = 0x80000018u;
inline constexpr uint32_t JTP_E_NO_MAIN_IMAGE = 0x80000020u;
inline constexpr uint32_t JTP_E_NO_CONTROL_POINTS = 0x80000021u;

// The audio root's children 0 to 5.
inline constexpr int kJTPTrackCount = 6;

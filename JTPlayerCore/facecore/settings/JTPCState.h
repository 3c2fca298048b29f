// Settings and state queries: the numeric ids through which the player
// configures a character's working area and the global area and reads state
// back, and the idle-event value lookup beside them.
//
// CJTPlayerCoreAPI::JTPCSetState (both forms), JTPCGetState, JTPCGettate,
// JTPCGetCurrentHSE and _GetLifeModeValue are declared with the player's
// interface (JTPCCoreAPI.h); this header gives the ids, the records the
// pointer-valued ids point to, and the copy helper that is not a member.
// Every routine works on the one area it is given: the area's thread (the
// global area's forms the host's thread, between frames).
#pragma once

#include <cstdint>

#include "anim/JTPCAnimRecords.h"
#include "model/JTPCRecords.h"

// Ids of the working area's JTPCSetState. The single-bit ids 1 to 128 are the
// JTPC_AREA_... bits of flags.
inline constexpr int32_t JTPC_SET_AREA_DEFAULT_FLAGS = 0;
inline constexpr int32_t JTPC_SET_INTENSITY = 0x10000;       // value 0 to 512, as value/255
inline constexpr int32_t JTPC_SET_LIVE_VALUES = 0x20000;     // const _JTPCLiveValues*, or null: switch off
inline constexpr int32_t JTPC_SET_MOUTH_ADJUST = 0x40000;    // const int32_t[3]*, or null: nothing
inline constexpr int32_t JTPC_SET_MESH_POINT = 0x80000;      // const _JTPCMeshPointSetting*, or null: nothing
inline constexpr int32_t JTPC_SET_FIXED_EFFECTS = 0x200000;  // const _JTPCFixedEffectList*
inline constexpr int32_t JTPC_SET_AREA_NOOP_A = 0x400000;
inline constexpr int32_t JTPC_SET_AREA_NOOP_B = 0x800000;

// Ids of the global area's JTPCSetState. The single-bit ids 1, 4, 8 to 256 are
// the JTPC_GLOBAL_... bits of flags; 2 is the fit mode, a value.
inline constexpr int32_t JTPC_SET_GLOBAL_DEFAULTS = 0;
inline constexpr int32_t JTPC_SET_FIT_MODE = 2;  // JTPC_GLOBAL_FIT_TILE, _CENTRE or _RESIZE
inline constexpr int32_t JTPC_SET_GLOBAL_NOOP_A = 0x80000;
inline constexpr int32_t JTPC_SET_GLOBAL_NOOP_B = 0x100000;
inline constexpr int32_t JTPC_SET_BACKGROUND_COLOUR = 0x200000;  // 0x00BBGGRR
inline constexpr int32_t JTPC_SET_CLIP_RECT = 0x400000;          // const int32_t[6]*, or null: off

// Ids of the queries: JTPCGettate on an area, JTPCGetState on the global area
// (which answers the global flag ids 1, 4 and 8).
inline constexpr int32_t JTPC_GET_HEAD_VALUES = 0x100000;    // out: _JTPCHeadValues*
inline constexpr int32_t JTPC_GET_FIXED_EFFECTS = 0x200000;  // out: _JTPCFixedEffectList*
inline constexpr int32_t JTPC_GET_AREA_NOOP_A = 0x400000;
inline constexpr int32_t JTPC_GET_AREA_NOOP_B = 0x800000;
inline constexpr int32_t JTPC_GET_GLOBAL_NOOP_A = 0x80000;
inline constexpr int32_t JTPC_GET_GLOBAL_NOOP_B = 0x100000;

// The fixed comic effects as the player hands them over and reads them back:
// a count, then one 16-byte record per effect of which the first two words
// (effect, layer) are used.
struct _JTPCFixedEffectList {
    int32_t count;  // 0 to 4
    _JTPCFixedEffect effects[kJTPCFixedEffectCapacity];
};

// The head values of the query JTPC_GET_HEAD_VALUES.
struct _JTPCHeadValues {
    int16_t valid;  // 1
    int16_t head[3];
};

// Copies the four doubles of the area's headTransform into out->transform;
// nothing else of `out` is written. Nothing for a null area or `out`.
// Reads: headTransform.
void JTPCGetCurrentHeadTransform(const _JTPCWorkingArea* area, _JTPCHeadTransformKey* out) noexcept;

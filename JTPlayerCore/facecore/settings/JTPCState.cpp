/*
 * Configures a character's working area and the global area by numeric id, and reads parts of that
 * state back. Each setter or query walks a chain of id tests, acts on the one area it is given,
 * and records a status there beside the returned code. An unknown id or bad value leaves through
 * Refuse before any setting has been written. The copy routines and the life-curve lookup at the
 * end record no status and simply return when they have nothing to work on.
 */
#include "settings/JTPCState.h"

#include <cstring>

#include "anim/JTPCAnimRecords.h"
#include "fit/JTPCFit.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCStatus.h"

namespace {

// The same value as kDefaultFlags in JTPCInit.cpp, which builds it from named bits; the two must
// stay equal for this setting to restore the flags of a fresh area.
constexpr uint32_t kDefaultAreaFlags = 0x23;
constexpr uint32_t kGlobalFitBits = JTPC_GLOBAL_FIT_TILE | JTPC_GLOBAL_FIT_CENTRE | JTPC_GLOBAL_FIT_RESIZE;
constexpr int32_t kMaxIntensity = 512;

// A power of two shares no bit with its predecessor: 8 & 7 is 0, but 6 & 5 is 4. Zero and negative
// ids fail the first test.
bool IsSingleBit(int32_t id, int32_t highest) noexcept { return id > 0 && id <= highest && (id & (id - 1)) == 0; }

template <class T>
const T* PointerOf(intptr_t value) noexcept
{
    return reinterpret_cast<const T*>(value);
}

// Records the status and hands back the code, so a refusal is one return statement. Callers use it
// before their first write, which keeps the earlier settings intact.
int16_t Refuse(_JTPCWorkingArea* area, int16_t status, int code) noexcept
{
    JTPCSetStatus(area, status);
    return static_cast<int16_t>(code);
}

int16_t Refuse(_JTPCGlobalArea* global, int16_t status, int code) noexcept
{
    JTPCSetStatus(global, status);
    return static_cast<int16_t>(code);
}

void SetBit(uint32_t& flags, uint32_t bit, bool on) noexcept { flags = on ? (flags | bit) : (flags & ~bit); }

}  // namespace

// The id decides whether value is a number or the address of a record. Addresses are read during
// the call and cannot be checked beyond null, so a mismatched id and value reads foreign memory.
int16_t CJTPlayerCoreAPI::JTPCSetState(_JTPCWorkingArea* area, int32_t id, intptr_t value)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    if (id == JTPC_SET_AREA_DEFAULT_FLAGS) {
        area->flags = kDefaultAreaFlags;
    } else if (IsSingleBit(id, 0x80)) {
        SetBit(area->flags, static_cast<uint32_t>(id), value != 0);
    } else if (id == JTPC_SET_INTENSITY) {
        if (value < 0 || value > kMaxIntensity) return Refuse(area, JTPC_STATUS_SETTINGS_INTENSITY, JTPC_E_BAD_VALUE);
        // 16.16 division by 255: a value of 255 gives 1.0 and 512 gives about 2.008. The limit of
        // 512 also keeps value * 65536 within 32 bits.
        area->intensity = ZTFixDiv(static_cast<ZTFixed>(value * 65536), 255 << 16);
    } else if (id == JTPC_SET_LIVE_VALUES) {
        if (const auto* live = PointerOf<_JTPCLiveValues>(value))
            std::memcpy(&area->liveValues, live, sizeof area->liveValues);
        else
            area->liveValues.on = 0;
    } else if (id == JTPC_SET_MOUTH_ADJUST) {
        if (const auto* words = PointerOf<int32_t>(value))
            std::memcpy(area->mouthAdjust, words, sizeof area->mouthAdjust);
    } else if (id == JTPC_SET_MESH_POINT) {
        // A point the mesh refuses (an index outside the face) is simply not
        // moved; the setting itself succeeded.
        if (const auto* point = PointerOf<_JTPCMeshPointSetting>(value)) JTPCSetMeshPoint(area, point);
    } else if (id == JTPC_SET_FIXED_EFFECTS) {
        // The list comes from the player; a missing one is refused rather
        // than read, like a count the slots cannot hold.
        const auto* list = PointerOf<_JTPCFixedEffectList>(value);
        if (list == nullptr || list->count < 0 || list->count > kJTPCFixedEffectCapacity)
            return Refuse(area, JTPC_STATUS_SETTINGS_COUNT, JTPC_E_BAD_VALUE);
        // Only the first count slots are rewritten; later slots keep their old contents, so
        // readers must go by fixedEffectCount.
        area->fixedEffectCount = list->count;
        for (int32_t i = 0; i < list->count; ++i) {
            area->fixedEffects[i].effect = list->effects[i].effect;
            area->fixedEffects[i].layer = list->effects[i].layer;
        }
    } else if (id != JTPC_SET_AREA_NOOP_A && id != JTPC_SET_AREA_NOOP_B) {
        return Refuse(area, JTPC_STATUS_SETTINGS_UNKNOWN_ID, JTPC_E_UNKNOWN_ID);
    }
    // Ids that do nothing, and null pointers that are tolerated, also end here and count as
    // success.
    JTPCSetStatus(area, JTPC_STATUS_SETTINGS_OK);
    return JTPC_OK;
}

int16_t CJTPlayerCoreAPI::JTPCSetState(_JTPCGlobalArea* global, int32_t id, intptr_t value)
{
    if (global == nullptr) return JTPC_E_NULL_AREA;
    if (id == JTPC_SET_GLOBAL_DEFAULTS) {
        // The flags are replaced whole, which clears every bit outside the tile mode. The
        // background colour and the stored clip rectangle values are not reset.
        global->viewFlag = 0;
        global->reserved52 = 0;
        global->flags = JTPC_GLOBAL_FIT_TILE;
        global->viewX = global->viewY = 0;
        global->viewWidth = global->viewHeight = 512;
        global->clipRectSet = 0;
    } else if (id != JTPC_SET_FIT_MODE && IsSingleBit(id, 0x100)) {
        // Id 2 is a single bit as well, so the condition excludes it; otherwise the fit mode would
        // be switched as a plain flag.
        SetBit(global->flags, static_cast<uint32_t>(id), value != 0);
    } else if (id == JTPC_SET_FIT_MODE) {
        if (value != JTPC_GLOBAL_FIT_TILE && value != JTPC_GLOBAL_FIT_CENTRE && value != JTPC_GLOBAL_FIT_RESIZE)
            return Refuse(global, JTPC_STATUS_SETTINGS_FIT_MODE, JTPC_E_BAD_VALUE);
        // All three fit bits are cleared before one is set, so two modes are never on together.
        global->flags = (global->flags & ~kGlobalFitBits) | static_cast<uint32_t>(value);
    } else if (id == JTPC_SET_BACKGROUND_COLOUR) {
        global->backgroundColour = static_cast<uint32_t>(value);
    } else if (id == JTPC_SET_CLIP_RECT) {
        if (const auto* rect = PointerOf<int32_t>(value)) {
            std::memcpy(global->clipRect, rect, sizeof global->clipRect);
            global->clipRectSet = 1;
        } else {
            // The old rectangle stays in clipRect; only this mark says whether it applies.
            global->clipRectSet = 0;
        }
    } else if (id != JTPC_SET_GLOBAL_NOOP_A && id != JTPC_SET_GLOBAL_NOOP_B) {
        return Refuse(global, JTPC_STATUS_SETTINGS_UNKNOWN_ID, JTPC_E_UNKNOWN_ID);
    }
    JTPCSetStatus(global, JTPC_STATUS_SETTINGS_OK);
    return JTPC_OK;
}

int16_t CJTPlayerCoreAPI::JTPCGetState(_JTPCGlobalArea* global, int32_t id, int32_t* out)
{
    if (global == nullptr) return JTPC_E_NULL_AREA;
    if (id == 1 || id == 4 || id == 8) {
        // Answers 0 or 1 rather than the masked bit, so id 8 gives 1 and not 8. A null out still
        // ends with the OK status.
        if (out != nullptr) *out = (global->flags & static_cast<uint32_t>(id)) != 0 ? 1 : 0;
    } else if (id != JTPC_GET_GLOBAL_NOOP_A && id != JTPC_GET_GLOBAL_NOOP_B) {
        return Refuse(global, JTPC_STATUS_QUERY_UNKNOWN_ID, JTPC_E_UNKNOWN_ID);
    }
    JTPCSetStatus(global, JTPC_STATUS_QUERY_OK);
    return JTPC_OK;
}

int16_t CJTPlayerCoreAPI::JTPCGettate(_JTPCWorkingArea* area, int32_t id, void* out)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    if (id == JTPC_GET_HEAD_VALUES) {
        if (auto* head = static_cast<_JTPCHeadValues*>(out)) {
            head->head[0] = area->headAxis0;
            head->head[1] = area->headAxis1;
            head->head[2] = area->headAxis2;
            head->valid = 1;
        }
    } else if (id == JTPC_GET_FIXED_EFFECTS) {
        if (auto* list = static_cast<_JTPCFixedEffectList*>(out)) {
            // The stored count is reported as it is, even when it is out of range and no effect is
            // copied.
            list->count = area->fixedEffectCount;
            // The count is the area's own, checked when it was set; an area
            // never given one holds the 0xFF fill, and nothing is copied.
            const int32_t n = area->fixedEffectCount >= 0 && area->fixedEffectCount <= kJTPCFixedEffectCapacity
                                  ? area->fixedEffectCount
                                  : 0;
            for (int32_t i = 0; i < n; ++i) {
                list->effects[i].effect = area->fixedEffects[i].effect;
                list->effects[i].layer = area->fixedEffects[i].layer;
            }
        }
    } else if (id != JTPC_GET_AREA_NOOP_A && id != JTPC_GET_AREA_NOOP_B) {
        return Refuse(area, JTPC_STATUS_QUERY_UNKNOWN_ID, JTPC_E_UNKNOWN_ID);
    }
    JTPCSetStatus(area, JTPC_STATUS_QUERY_OK);
    return JTPC_OK;
}

void JTPCGetCurrentHeadTransform(const _JTPCWorkingArea* area, _JTPCHeadTransformKey* out) noexcept
{
    if (area == nullptr || out == nullptr) return;
    for (int i = 0; i < 4; ++i) out->transform[i] = area->headTransform[i];
}

void CJTPlayerCoreAPI::JTPCGetCurrentHSE(const _JTPCWorkingArea* area, _JTPCWUMorphData* out)
{
    // Only the live fields of out are written; its other fields keep what the caller put there.
    if (area == nullptr || out == nullptr) return;
    out->liveHeadX = area->headAxis0;
    out->liveHeadY = area->headAxis1;
    out->liveHeadZ = area->headAxis2;
    out->liveShoulder0 = area->shoulder0;
    out->liveShoulder1 = area->shoulder1;
    for (int i = 0; i < 4; ++i) out->liveEyeball[i] = area->eyeball[i];
}

// Adds to *out the value at time t of a curve that restarts at the beginning of each interval and
// runs for span. The loop finds the interval holding t. With intervals of 100 and 150, t = 130
// passes the first, and sum goes back to 100, the start of the second, leaving a local time of 30.
void CJTPlayerCoreAPI::_GetLifeModeValue(uint32_t t, int16_t seed, uint16_t span, ZTFixed scale, int16_t* out,
                                         int16_t count, const int16_t* values, ZTFixed periodScale)
{
    const auto intervals = JTPCGetBuiltInFaceModel().lifeIntervals;
    const int n = static_cast<int>(intervals.size());
    if (out == nullptr || values == nullptr || n == 0) return;
    // A negative seed visits the table from its non-negative remainder.
    int k = ((seed % n) + n) % n;
    uint32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t d = static_cast<uint32_t>(
                               ZTFixMul(static_cast<ZTFixed>(uint32_t{intervals[k]} << 16), periodScale))
                           >> 16;
        sum += d;
        if (sum >= t) {
            sum -= d;
            break;
        }
        // Doubling the index varies the order without stored state, so equal arguments give equal
        // results. With n = 7 a start at 1 visits 1, 2, 4, 1; a start at 0 stays at 0.
        k = (2 * k) % n;
    }
    // Testing t <= sum first keeps the unsigned subtraction from wrapping. A span of 0 also
    // returns here, so the division by span below never meets zero.
    if (t <= sum || t - sum > span) return;
    const uint32_t local = t - sum;
    if (count < 2) return;
    // For span 100 and count 5, a local time of 30 gives segment 1; step is 20 and frac 10, so v
    // lies halfway between values[1] and values[2].
    const uint32_t m = static_cast<uint32_t>((uint64_t{local} * static_cast<uint32_t>(count)) / span);
    // The curve's last point starts no segment, and at local = span the
    // segment index reaches the count itself.
    if (m >= static_cast<uint32_t>(count - 1)) return;
    // More points than time units, such as count 5 over span 3, round the step down to 0, which
    // could not divide below.
    const int step = span / count;
    if (step == 0) return;
    const int16_t frac = static_cast<int16_t>(local - m * static_cast<uint32_t>(step));
    const int v = values[m] + (values[m + 1] - values[m]) * frac / step;
    // The shift is done unsigned because v may be negative. The result is added to *out, so the
    // caller must set a starting value, and repeated calls accumulate.
    const ZTFixed scaled = ZTFixMul(static_cast<ZTFixed>(static_cast<uint32_t>(v) << 16), scale);
    *out = static_cast<int16_t>(*out + static_cast<int16_t>(scaled >> 16));
}

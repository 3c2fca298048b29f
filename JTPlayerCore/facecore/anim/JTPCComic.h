// The comic-effect step of a frame: which effect each of a character's eight
// comic slots shows at a time, how far into its run it is, and where each of
// its layers lies.
//
// Slots 0 to 3 show the character's fixed effects (fixedEffects, from
// collection B), which never end and always show the first moment of their
// run. Slots 4 to 7 show what the comic tracks of the animation started
// (track i feeds slot 4 + i, from collection A); of the keys that have
// started, the last holds the slot, for its repeat count of runs. Every frame
// each slot is emptied, started and updated from the records and the time
// alone; nothing carries over from the frame before.
//
// The records come from the host and are only read: an effect index outside
// its collection starts nothing, a count with a null array means no entries,
// an effect of period 0 stays at its first moment. The routines write the
// area's slots and the stamp collection only: the area's thread.
#pragma once

#include <cstdint>

#include "anim/JTPCAnimRecords.h"
#include "anim/JTPCComicRecords.h"
#include "model/JTPCRecords.h"

static_assert(kJTPCComicSlotCount == 8 && kJTPCComicLayerCount == 4);

// Status numbers of the comic-effect step.
inline constexpr int16_t JTPC_STATUS_COMIC_RESET = -312;   // a slot could not be emptied
inline constexpr int16_t JTPC_STATUS_COMIC_START = -313;   // an effect could not be started (index 256 or more)
inline constexpr int16_t JTPC_STATUS_COMIC_UPDATE = -314;  // a layer track without keys, or a key whose box fails

// Rebuilds all eight slots for clip time t and writes each slot's stamp
// (index -1 for none) into `stamps`: useSetB 1 for slots 0 to 3; for slots 4
// to 7, 0 when the animation has comic tracks (a non-null comicTracks and a
// count above 0), else left as it is. `duration` is not read. A slot whose
// effect fails (an effect index of 256 or more, a layer track without keys,
// a layer key whose box fails) is left empty with stamp -1 and the other
// slots are filled as usual. Returns 1; -1 with the status of the first
// failure (-313 or -314) stored; -1 for a null area (nothing written) and -1
// with -312 for an area that fails its validity check (no slot touched).
// A null stamp collection fills the slots only. Host records are never
// written.
int16_t JTPCPrepareComicEffect(_JTPCWorkingArea* area, uint32_t duration, uint32_t t,
                               const _JTPCAnimationData* animation,
                               const _JTPCComicEffectTrackDataCollection* comicA,
                               const _JTPCComicEffectTrackDataCollection* comicB, _tmpJTPCStampCollect* stamps);

// Empties slot `slot`: opacity, repeatCount and period 0, effect -1, the
// quad's texture coordinates the unit square (top-left, top-right,
// bottom-left, bottom-right), each layer unused (state 0xFF) and following
// head and roll. 1, or 0 for a null area or a slot outside 0-7.
int JTPCResetEffectSlot(_JTPCWorkingArea* area, uint16_t slot);

// Starts `effect` of `collection` in slot `slot`: elapsed 0, the effect's
// period, frame 0 in every layer the effect uses. 1, or 0 and nothing
// written: null area or collection, an effect index of 256 or more or
// outside the collection, a slot outside 0-7.
int JTPCStartEffectSlot(_JTPCWorkingArea* area, const _JTPCComicEffectTrackDataCollection* collection,
                        uint16_t effect, uint16_t slot);

// Brings slot `slot`, started with `effect`, to its elapsed time: an effect
// past its repeatCount x period is emptied (1); otherwise elapsed is reduced
// to the current run (kept at 0 for period 0) and each layer the effect uses
// gets its bracketing keys' boxes, or is unused outside its keys. 1, or 0:
// null area or collection, an effect index of 256 or more or outside the
// collection, a slot outside 0-7, a layer track without keys, a key whose
// box fails (the layers before it are already written).
int JTPCUpdateEffectSlot(_JTPCWorkingArea* area, const _JTPCComicEffectTrackDataCollection* collection,
                         uint16_t effect, uint16_t slot);

// The keys of layer `layer` of `effect` bracketing `time` (ms into the run):
// before the first key or after the last, both null; otherwise the last key
// at or before the time and the key after it (the last key pairs with
// itself), and the slot's layer state takes the previous key's frame list.
// 1, or 0 with both outputs null: a layer without keys (or without a track),
// an effect outside the collection, a layer outside 0-3, a slot outside 0-7,
// a null argument.
int JTPCFindEffectKeys(_JTPCWorkingArea* area, const _JTPCComicEffectTrackDataCollection* collection,
                       const _JTPCComicLayerKey** previous, const _JTPCComicLayerKey** next, int layer, int effect,
                       uint32_t time, int slot);

// Fills a layer state from its two bracketing keys: both boxes and vertices,
// times and opacities, state 1, and the follow flags cleared as the previous
// key's anchor says (a flag it keeps stays as it was). 1, or 0 leaving the
// state as it was: a null argument, a box that fails.
int JTPCEffectLayerFromKeys(const _JTPCWorkingArea* area, _JTPCComicLayerState* state,
                            const _JTPCComicLayerKey* previous, const _JTPCComicLayerKey* next);

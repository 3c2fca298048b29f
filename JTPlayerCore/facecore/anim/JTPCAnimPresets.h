// The face core's built-in animation data: the idle mode's empty animation
// and the model's preset expression templates. Inside the library only; the
// records are in JTPCAnimRecords.h.
#pragma once

#include "anim/JTPCAnimRecords.h"

// The built-in empty animation of the idle mode when none is given: no
// comic-effect tracks, an expression track of no keys and weight 0, every
// other track absent. Read-only.
const _JTPCAnimationData& JTPCGetEmptyAnimation() noexcept;

// Preset template 0 to 3 of the built-in model (the player's preview modes;
// 1 is neutral), or null for any other number. Read-only: the player copies
// the neutral one before writing its mouth values into it.
const _JTPCExpressionTemplateEx* JTPCGetPresetTemplate(int preset) noexcept;

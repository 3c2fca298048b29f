#include "anim/JTPCAnimPresets.h"

#include "model/JTPCFaceModel.h"

namespace {

constexpr _JTPCTrack kEmptyExpressionTrack = {0, nullptr, 0, 0};

constexpr _JTPCAnimationData kEmptyAnimation = {
    0, 0, &kEmptyExpressionTrack, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

const _JTPCAnimationData& JTPCGetEmptyAnimation() noexcept { return kEmptyAnimation; }

const _JTPCExpressionTemplateEx* JTPCGetPresetTemplate(int preset) noexcept
{
    const auto presets = JTPCGetBuiltInFaceModel().presets;
    if (preset < 0 || static_cast<std::size_t>(preset) >= presets.size()) return nullptr;
    return &presets[static_cast<std::size_t>(preset)];
}

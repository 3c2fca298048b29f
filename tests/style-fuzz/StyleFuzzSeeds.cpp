// Seeds for the fitting-settings fuzz target: the built-in style the face
// model carries, and the settings a host's options give.
#include <cstring>

#include "StyleFuzzTarget.h"

namespace stylefuzz {

std::vector<std::vector<uint8_t>> WrittenSeeds()
{
    std::vector<Settings> settings(6, BuiltInSettings());
    settings[1].strength = 25;
    settings[2].strength = -10;
    settings[2].sideRotationA = 30;
    settings[2].sideRotationB = -20;
    settings[3].list1.count = 0;
    settings[3].list2.count = 0;
    settings[4].profile.on = 1;
    for (int i = 0; i < kJTPCStyleProfileCount; ++i) settings[4].profile.values[i] = 0.5f + 0.01f * static_cast<float>(i);
    for (float& d : settings[5].depth) d *= 2.0f;
    std::vector<std::vector<uint8_t>> seeds;
    const uint8_t selectors[] = {0, kSmallPicture, kFittedRecord, kRollCorrection, kSmallPicture | kFittedRecord, 0};
    for (size_t k = 0; k < settings.size(); ++k) {
        std::vector<uint8_t> seed(1 + sizeof(Settings));
        seed[0] = selectors[k];
        std::memcpy(seed.data() + 1, &settings[k], sizeof(Settings));
        seeds.push_back(std::move(seed));
    }
    // Only the strength and rotations given: the rest stays built in.
    seeds.push_back(std::vector<uint8_t>(seeds[2].begin(), seeds[2].begin() + 13));
    return seeds;
}

}  // namespace stylefuzz

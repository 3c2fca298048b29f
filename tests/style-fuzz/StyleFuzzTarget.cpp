// Fuzz target: what a host sets on a character before its fitting (the
// mesh style with its strength, the side rotations), taken from bytes,
// through the style's check, the fitting of the synthetic face and the mesh
// build the frame preparation runs. The first byte picks the picture, the
// roll correction and the record fitted; the rest overlays the built-in
// settings from their first byte. Built into the replay test with any
// compiler, and into a libFuzzer binary where the compiler has one.
#include <algorithm>
#include <cstring>

#include "StyleFuzzTarget.h"
#include "ZTFitFuzzKit.h"

namespace stylefuzz {

Settings BuiltInSettings()
{
    Settings s;
    std::memset(&s, 0, sizeof s);
    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    for (int i = 0; i < kJTPCFaceVertexCount; ++i) s.depth[i] = static_cast<float>(model.styleDepth[i] / 65536.0);
    const auto list = [](std::span<const JTPCWeightedIndex> from, _JTPCMeshStyleList& to) {
        to.count = static_cast<uint16_t>(from.size());
        for (size_t i = 0; i < from.size(); ++i) {
            to.indices[i] = from[i].index;
            to.values[i] = static_cast<float>(from[i].weight / 65536.0);
        }
    };
    list(model.styleList1, s.list1);
    list(model.styleList2, s.list2);
    return s;
}

}  // namespace stylefuzz

namespace {

// The record fitted: the eyes and mouth corners of the face, or the record
// a fit of them returned (kept per picture).
_JTPCControlPoint Record(bool small, bool fitted)
{
    const int w = small ? 40 : 240, h = small ? 34 : 200;
    static _JTPCControlPoint kept[2];
    static bool made[2] = {};
    const zttest::SyntheticFace face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), w, h);
    const _JTPCControlPoint eyes = fitfuzz::FaceRecord(face, 0);
    if (!fitted) return eyes;
    if (!made[small]) {
        kept[small] = eyes;
        _JTPCWorkingArea* area = fitfuzz::FreshArea(0);
        if (area == nullptr || JTPCDetect(area, &kept[small], fitfuzz::FacePicture(w, h)) != 0) kept[small] = eyes;
        made[small] = true;
    }
    return kept[small];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    const bool small = (selector & stylefuzz::kSmallPicture) != 0;
    _ZTImage* const picture = small ? fitfuzz::FacePicture(40, 34) : fitfuzz::FacePicture(240, 200);
    if (picture == nullptr) return 0;
    static const stylefuzz::Settings builtIn = stylefuzz::BuiltInSettings();
    stylefuzz::Settings s = builtIn;
    std::memcpy(&s, data + 1, std::min(size - 1, sizeof s));
    _JTPCControlPoint record = Record(small, (selector & stylefuzz::kFittedRecord) != 0);

    _JTPCWorkingArea* area =
        fitfuzz::FreshArea((selector & stylefuzz::kRollCorrection) ? JTPC_AREA_ROLL_CORRECTION : 0);
    if (area == nullptr) return 0;
    // As the player's SetMeshStyle and SetSideFaceRot set them.
    const _JTPCMeshStyle style{s.depth, &s.list1, &s.list2, &s.profile};
    if (ZT::internal::JTPCApplyMeshStyle(area, &style) != 0) return 0;
    area->meshDepthScale = ZT::internal::JTPCMeshDepthScale(s.strength);
    area->sideRotationX = s.sideRotationA;
    area->sideRotationY = s.sideRotationB;
    if (JTPCDetect(area, &record, picture) != 0) return 0;
    (void)JTPCBuildMesh(area, &record);
    return 0;
}

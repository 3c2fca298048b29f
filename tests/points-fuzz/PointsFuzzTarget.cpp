// Fuzz target: a host's control-point record for the face picture, taken
// from bytes, through what a host reaches with it: the fitting (and,
// when asked, the fitting of the record it returns, as a host keeps it),
// the mesh build the frame preparation runs, the mouth image cut at its
// points and the reference points moved to a target. The first byte picks
// the picture and the fitting's switches; the rest overlays an unset record
// from its first byte (a short input leaves the rest unset). Built into the
// replay test with any compiler, and into a libFuzzer binary where the
// compiler has one.
#include <algorithm>
#include <cstring>

#include "PointsFuzzTarget.h"
#include "ZTFitFuzzKit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    _ZTImage* const large = fitfuzz::FacePicture(240, 200);
    _ZTImage* const small = fitfuzz::FacePicture(40, 34);
    _ZTImage* const target = fitfuzz::FacePicture(64, 48);
    if (size == 0 || large == nullptr || small == nullptr || target == nullptr) return 0;
    const uint8_t selector = data[0];
    _ZTImage* picture = (selector & pointsfuzz::kSmallPicture) ? small : large;
    uint32_t flags = 0;
    if (selector & pointsfuzz::kRollCorrection) flags |= JTPC_AREA_ROLL_CORRECTION;
    if (selector & pointsfuzz::kCloseInnerLips) flags |= JTPC_AREA_CLOSE_INNER_LIPS;

    _JTPCControlPoint record;
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(&record);
    std::memcpy(&record, data + 1, std::min(size - 1, sizeof record));

    _JTPCWorkingArea* area = fitfuzz::FreshArea(flags);
    if (area == nullptr || JTPCDetect(area, &record, picture) != 0) return 0;
    if (selector & pointsfuzz::kRefit) {
        area = fitfuzz::FreshArea(flags);
        if (area == nullptr || JTPCDetect(area, &record, picture) != 0) return 0;
    }
    (void)JTPCBuildMesh(area, &record);
    uint8_t mouthPixels[32 * 32 * 3];
    _ZTImage mouth{};
    if (ZTImageWrap(&mouth, 32, 32, ZT_PIXEL_BGR24, false, mouthPixels) != nullptr) {
        (void)CJTPlayerCoreAPI::JTPCGetMouthImage(area, picture, &record, &mouth);
        ZTImageDestroy(&mouth);
    }
    _JTPCControlPoint scaled = record;
    (void)JTPCScaleRefPoints(area, target, &scaled);
    return 0;
}

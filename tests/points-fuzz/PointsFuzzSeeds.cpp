// Seeds for the control-point fuzz target: the synthetic face's own points,
// as a host's editor would hand them in, and the record a fit of them
// returns.
#include <cstddef>
#include <cstring>

#include "PointsFuzzTarget.h"
#include "ZTFitFuzzKit.h"

namespace pointsfuzz {

namespace {

// The selector and the record's bytes up to the end of its given points
// (the whole record for a fitted one).
std::vector<uint8_t> Bytes(uint8_t selector, const _JTPCControlPoint& record, size_t points)
{
    const size_t n = points >= kJTPCFaceVertexCount ? sizeof record
                                                    : offsetof(_JTPCControlPoint, points) + points * sizeof(_JTPCPoint2);
    std::vector<uint8_t> out(1 + n);
    out[0] = selector;
    std::memcpy(out.data() + 1, &record, n);
    return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> WrittenSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const uint8_t size : {uint8_t{0}, kSmallPicture}) {
        const int w = size ? 40 : 240, h = size ? 34 : 200;
        const zttest::SyntheticFace face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), w, h);
        for (uint32_t type : {0u, 1u, 2u, 4u}) {
            const _JTPCControlPoint record = fitfuzz::FaceRecord(face, type);
            seeds.push_back(Bytes(size, record, kJTPCGivenPointCount[type]));
        }
        _JTPCControlPoint fitted = fitfuzz::FaceRecord(face, 0);
        _JTPCWorkingArea* area = fitfuzz::FreshArea(0);
        if (area == nullptr || JTPCDetect(area, &fitted, fitfuzz::FacePicture(w, h)) != 0) return {};
        for (uint8_t switches : {uint8_t{0}, kRollCorrection, kCloseInnerLips, kRefit}) {
            seeds.push_back(Bytes(size | switches, fitted, kJTPCFaceVertexCount));
        }
        const _JTPCControlPoint eyes = fitfuzz::FaceRecord(face, 0);
        seeds.push_back(Bytes(size | kRollCorrection | kCloseInnerLips | kRefit, eyes, 4));
    }
    return seeds;
}

}  // namespace pointsfuzz

// Seeds for the control-point fuzz target: the synthetic face's own points,
// as a host's editor would hand them in, and the record a fit of them
// returns.
#include <cstddef>
#include <cstring>

#include "PointsFuzzTarget.h"
#include "ZTSyntheticFace.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"

namespace pointsfuzz {

namespace {

// The selector and the record's bytes up to the end of its given points
// (the whole record for a fitted one).
std::vector<uint8_t> Bytes(uint8_t selector, const _JTPCControlPoint& record, size_t points)
{
    std::vector<uint8_t> out{selector};
    const size_t n = points >= kJTPCFaceVertexCount ? sizeof record
                                                    : offsetof(_JTPCControlPoint, points) + points * sizeof(_JTPCPoint2);
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    out.insert(out.end(), p, p + n);
    return out;
}

_JTPCControlPoint Sparse(const zttest::SyntheticFace& face, uint32_t type)
{
    _JTPCControlPoint record;
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(&record);
    record.type = type;
    for (int i = 0; i < kJTPCGivenPointCount[type]; ++i) record.points[i] = {face.points[i][0], face.points[i][1]};
    return record;
}

}  // namespace

std::vector<std::vector<uint8_t>> WrittenSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const uint8_t size : {uint8_t{0}, kSmallPicture}) {
        const int w = size ? 40 : 240, h = size ? 34 : 200;
        const zttest::SyntheticFace face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), w, h);
        for (uint32_t type : {0u, 1u, 2u, 4u}) {
            const _JTPCControlPoint record = Sparse(face, type);
            seeds.push_back(Bytes(size, record, kJTPCGivenPointCount[type]));
        }
        _JTPCControlPoint fitted = Sparse(face, 0);
        if (!Fit(&fitted, FacePicture(w, h))) return {};
        for (uint8_t switches : {uint8_t{0}, kRollCorrection, kCloseInnerLips, kRefit}) {
            seeds.push_back(Bytes(size | switches, fitted, kJTPCFaceVertexCount));
        }
        const _JTPCControlPoint eyes = Sparse(face, 0);
        seeds.push_back(Bytes(size | kRollCorrection | kCloseInnerLips | kRefit, eyes, 4));
    }
    return seeds;
}

}  // namespace pointsfuzz

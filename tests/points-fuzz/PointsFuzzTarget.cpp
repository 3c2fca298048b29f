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
#include <map>
#include <new>
#include <utility>

#include "PointsFuzzTarget.h"
#include "ZTImage.h"
#include "ZTSyntheticFace.h"
#include "fit/JTPCFit.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCRecords.h"

namespace {

// A working area as the player allocates one, initialised afresh for every
// input (the block itself is kept).
class CArea {
public:
    CArea()
        : m_nBytes(CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize()),
          m_pBlock(::operator new(m_nBytes, std::align_val_t{alignof(_JTPCWorkingArea)}))
    {
    }
    _JTPCWorkingArea* Fresh(uint32_t flags)
    {
        std::memset(m_pBlock, 0xFF, m_nBytes);
        _JTPCWorkingArea* area = CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(m_pBlock);
        if (CJTPlayerCoreAPI::JTPCInit(area) != 0) return nullptr;
        area->flags |= flags;
        return area;
    }

private:
    size_t m_nBytes;
    void* m_pBlock;
};

}  // namespace

_ZTImage* pointsfuzz::FacePicture(int width, int height)
{
    // Never destroyed, so what it holds outlives every caller.
    static auto* const made = new std::map<std::pair<int, int>, _ZTImage*>;
    _ZTImage*& image = (*made)[{width, height}];
    if (image != nullptr) return image;
    image = new _ZTImage{};
    ZTImageReset(image, ZT_MEMORY_HEAP, false, 96, 96);
    if (ZTImageCreate(image, width, height, ZT_PIXEL_BGRA32).IsFailed()) return nullptr;
    const zttest::SyntheticFace face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(image->data) + static_cast<size_t>(y) * image->stride,
                    &face.bgra[static_cast<size_t>(y) * width * 4], static_cast<size_t>(width) * 4);
    return image;
}

bool pointsfuzz::Fit(_JTPCControlPoint* record, _ZTImage* picture)
{
    static CArea* const block = new CArea;
    _JTPCWorkingArea* area = block->Fresh(0);
    return area != nullptr && JTPCDetect(area, record, picture) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static _ZTImage* const large = pointsfuzz::FacePicture(240, 200);
    static _ZTImage* const small = pointsfuzz::FacePicture(40, 34);
    static CArea* const block = new CArea;
    static _ZTImage* const target = pointsfuzz::FacePicture(64, 48);
    if (size == 0 || large == nullptr || small == nullptr || target == nullptr) return 0;
    const uint8_t selector = data[0];
    _ZTImage* picture = (selector & pointsfuzz::kSmallPicture) ? small : large;
    uint32_t flags = 0;
    if (selector & pointsfuzz::kRollCorrection) flags |= JTPC_AREA_ROLL_CORRECTION;
    if (selector & pointsfuzz::kCloseInnerLips) flags |= JTPC_AREA_CLOSE_INNER_LIPS;

    _JTPCControlPoint record;
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(&record);
    std::memcpy(&record, data + 1, std::min(size - 1, sizeof record));

    _JTPCWorkingArea* area = block->Fresh(flags);
    if (area == nullptr || JTPCDetect(area, &record, picture) != 0) return 0;
    if (selector & pointsfuzz::kRefit) {
        area = block->Fresh(flags);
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

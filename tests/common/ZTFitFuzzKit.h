// What the fuzz targets over a host's fitting input share: the synthetic
// face as a picture and a working area as the player allocates one.
// Header-only, for the fuzz targets, their replay tests and seed tools.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "ZTImage.h"
#include "ZTSyntheticFace.h"
#include "fit/JTPCFit.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCControlPointCalls.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCRecords.h"

namespace fitfuzz {

// The synthetic face drawn as a picture of the given size, made once and
// kept for the process's life; null when it cannot be made.
inline _ZTImage* FacePicture(int width, int height)
{
    // Never destroyed, so what it holds outlives every caller.
    static auto* const made = new std::map<std::pair<int, int>, _ZTImage*>;
    _ZTImage*& image = (*made)[{width, height}];
    if (image != nullptr) return image;
    auto* picture = new _ZTImage{};
    ZTImageReset(picture, ZT_MEMORY_HEAP, false, 96, 96);
    if (ZTImageCreate(picture, width, height, ZT_PIXEL_BGRA32).IsFailed()) return nullptr;
    const zttest::SyntheticFace face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(picture->data) + static_cast<size_t>(y) * picture->stride,
                    &face.bgra[static_cast<size_t>(y) * width * 4], static_cast<size_t>(width) * 4);
    return image = picture;
}

// One block of the size the core asks for, initialised afresh (filled with
// 0xFF, laid out, given every default) for each use, as the player does for
// a new character; null when the initialisation fails.
inline _JTPCWorkingArea* FreshArea(uint32_t flags)
{
    static const size_t bytes = CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize();
    static void* const block = ::operator new(bytes, std::align_val_t{alignof(_JTPCWorkingArea)});
    std::memset(block, 0xFF, bytes);
    _JTPCWorkingArea* area = CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(block);
    if (CJTPlayerCoreAPI::JTPCInit(area) != 0) return nullptr;
    area->flags |= flags;
    return area;
}

// An unset record, as the player resets one, with the synthetic face's
// first points of the given type.
inline _JTPCControlPoint FaceRecord(const zttest::SyntheticFace& face, uint32_t type)
{
    _JTPCControlPoint record;
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(&record);
    record.type = type;
    for (int i = 0; i < kJTPCGivenPointCount[type]; ++i) record.points[i] = {face.points[i][0], face.points[i][1]};
    return record;
}

}  // namespace fitfuzz

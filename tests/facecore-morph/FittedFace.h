// A working area fitted to a real face: the built-in model fitted to a
// 400 x 400 picture by a type-0 record (eyes at (150, 150) and (250, 150),
// mouth corners (230, 230) and (170, 230)), its group boxes computed and its
// deltas cleared, as the morph finds an area after a frame's mesh build.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "InitialisedArea.h"
#include "fit/JTPCFit.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "morph/JTPCMorphTargets.h"
#include "ZTImage.h"

class FittedFaceArea {
public:
    FittedFaceArea()
    {
        ZTImageReset(&m_picture, ZT_MEMORY_HEAP, false, 96, 96);
        m_ok = ZTImageCreate(&m_picture, 400, 400, ZT_PIXEL_BGRA32) == ZT::ZT_OK && m_area.Result() == 0;
        std::memset(m_record.get(), 0, sizeof *m_record);
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(m_record.get());
        m_record->type = 0;
        m_record->points[0] = {Px(150), Px(150)};
        m_record->points[1] = {Px(250), Px(150)};
        m_record->points[2] = {Px(230), Px(230)};
        m_record->points[3] = {Px(170), Px(230)};
        m_ok = m_ok && JTPCDetect(m_area.Get(), m_record.get(), &m_picture) == 0;
        ZT::internal::JTPCComputeGroupBoxes(m_area.Get());
        JTPCClearTargetDeltas(m_area.Get());
        JTPCClearBoneDeltas(m_area.Get());
    }
    ~FittedFaceArea() { ZTImageDestroy(&m_picture); }
    FittedFaceArea(const FittedFaceArea&) = delete;
    FittedFaceArea& operator=(const FittedFaceArea&) = delete;

    bool Ok() const { return m_ok; }
    _JTPCWorkingArea* Get() const { return m_area.Get(); }
    _JTPCWorkingArea* operator->() const { return m_area.Get(); }

private:
    static constexpr ZTFixed Px(double v) { return static_cast<ZTFixed>(v * 65536.0); }

    _ZTImage m_picture{};
    InitialisedArea m_area;
    std::unique_ptr<_JTPCControlPoint> m_record = std::make_unique<_JTPCControlPoint>();
    bool m_ok = false;
};

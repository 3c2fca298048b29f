// The head's position and box against a model of our own in double
// precision (only the aspect divisor in single precision, as the rule has
// it), on an area fitted to the synthetic face.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "InitialisedArea.h"
#include "JTPlayerContent.h"
#include "ZTImage.h"
#include "ZTSyntheticFace.h"
#include "fit/JTPCFit.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"

using namespace ZT::internal;

namespace {

// Builds the fitted area that both tests start from. The constructor makes the synthetic face,
// copies its pixels into a picture, fills the record and runs the detection. It cannot report
// failure itself, so `ok` stays false on a failed picture or detection, and a test must check it
// before using `area` or `record`.
struct FittedFace {
    InitialisedArea area;
    _JTPCControlPoint record{};
    bool ok = false;
    FittedFace(int w, int h)
    {
        const zttest::SyntheticFace face = zttest::MakeSyntheticFace(JTPCGetBuiltInFaceModel(), w, h);
        _ZTImage picture{};
        if (ZTImageCreate(&picture, w, h, ZT_PIXEL_BGRA32).Code() != 0) return;
        // Row by row, because the picture's stride may be larger than the w * 4 bytes of a packed
        // source row.
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(picture.data) + size_t(y) * picture.stride, &face.bgra[size_t(y) * w * 4],
                        size_t(w) * 4);
        // The defaults go in first; the type and the four points then overwrite their part of
        // them.
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(&record);
        record.type = 0;
        for (int i = 0; i < 4; ++i) record.points[i] = {face.points[i][0], face.points[i][1]};
        ok = JTPCDetect(area.Get(), &record, &picture) == 0;
        ZTImageDestroy(&picture);
    }
};

// Mesh units of a 16.16 pixel coordinate in the output scale (256 mesh
// units, a normalised 1.0, become 100).
double OutX(double px, int w) { return (512.0 * (px / (w - 1)) - 256.0) * (100.0 / 256.0); }
// Picture rows run downwards and output y upwards: row 0 gives +100, row h - 1 gives -100.
double OutY(double py, int h) { return (256.0 - 512.0 * (py / (h - 1))) * (100.0 / 256.0); }

}  // namespace

TEST(PlayerHeadPosition, MatchesAnIndependentModel)
{
    FittedFace f(240, 200);
    ASSERT_TRUE(f.ok);
    _JTPCWorkingArea* a = f.area.Get();
    // The model below adds slot 0 to x, subtracts slot 1 from y (so -7.25 raises y) and divides
    // distances from the face centre by slot 2.
    a->headTransform[0] = 12.5;
    a->headTransform[1] = -7.25;
    a->headTransform[2] = 1.25;
    a->headTransform[3] = 0.0;

    // The axis along the target's longer side has its shift divided by long / short: at 640 x 480,
    // 12.5 becomes about 9.375 while 7.25 stays whole.
    const struct {
        int W, H;
        double ax, ay;
    } targets[] = {
        {640, 480, static_cast<double>(1.3333334f), 1.0},
        {480, 640, 1.0, static_cast<double>(1.3333334f)},
        {300, 300, 1.0, 1.0},
    };
    for (const auto& t : targets) {
        JTPHeadBox box{};
        ASSERT_TRUE(JTPHeadPosition(a, &f.record, t.W, t.H, &box));
        const double cx = a->fitMeasures[kJTPCFitFaceCentreX] / 65536.0 * (100.0 / 256.0);
        const double cy = a->fitMeasures[kJTPCFitFaceCentreY] / 65536.0 * (100.0 / 256.0);
        const double x = cx + 12.5 / t.ax;
        const double y = cy + 7.25 / t.ay;
        EXPECT_NEAR(box.x, x, 1e-9) << t.W << "x" << t.H;
        EXPECT_NEAR(box.y, y, 1e-9) << t.W << "x" << t.H;
        auto px = [&](int k) { return f.record.surround[k].x / 65536.0; };
        auto py = [&](int k) { return f.record.surround[k].y / 65536.0; };
        // The edges use the size of the fitted picture, 240 x 200, not the target's; the target
        // enters only through ax and ay.
        EXPECT_NEAR(box.left, x + (OutX(px(18), 240) - cx) / 1.25, 1e-3);
        EXPECT_NEAR(box.right, x + (OutX(px(20), 240) - cx) / 1.25, 1e-3);
        EXPECT_NEAR(box.top, cy + (OutY(py(14), 200) - cy) / 1.25 + 7.25 / t.ay, 1e-3);
        EXPECT_NEAR(box.bottom, cy + (OutY(py(54), 200) - cy) / 1.25 + 7.25 / t.ay, 1e-3);
        // The box is a box: a face has width and height.
        EXPECT_NE(box.left, box.right);
        EXPECT_NE(box.top, box.bottom);
    }
}

TEST(PlayerHeadPosition, ZeroSizedTargetsAreRefused)
{
    FittedFace f(240, 200);
    ASSERT_TRUE(f.ok);
    // Distinct starting values, so that a refused call which still wrote to the box would show.
    JTPHeadBox box{1, 2, 3, 4, 5, 6};
    for (const auto& wh : {std::pair{0, 480}, std::pair{640, 0}, std::pair{0, 0}, std::pair{-5, 480}}) {
        EXPECT_FALSE(JTPHeadPosition(f.area.Get(), &f.record, wh.first, wh.second, &box));
        EXPECT_EQ(box.x, 1);
        EXPECT_EQ(box.bottom, 6);
    }
    EXPECT_FALSE(JTPHeadPosition(f.area.Get(), nullptr, 640, 480, &box));
}

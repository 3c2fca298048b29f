// What a real fit leaves in a fresh working area: the companion point sets
// follow the fitted face exactly, a second fit of the same record changes
// nothing, and a fitted record that is reset and fitted again comes back
// byte for byte as a fresh record does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "InitialisedArea.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCFaceModel.h"
#include "fit/JTPCFit.h"
#include "ZTImage.h"
#include "ZTTestFix.h"

namespace {

bool Same(const _JTPCPoint3& p, const _JTPCPoint3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; }

// Eyes at (150, 150) and (250, 150), mouth corners (230, 230) and (170, 230)
// of a 400 x 400 picture, as a host hands in a fresh type-0 record.
void SetExample(_JTPCControlPoint* r)
{
    std::memset(r, 0, sizeof *r);
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(r);
    r->type = 0;
    r->points[0] = {FixRound(150), FixRound(150)};
    r->points[1] = {FixRound(250), FixRound(150)};
    r->points[2] = {FixRound(230), FixRound(230)};
    r->points[3] = {FixRound(170), FixRound(230)};
}

class FittedArea : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZTImageReset(&picture, ZT_MEMORY_HEAP, false, 96, 96);
        ASSERT_EQ(ZTImageCreate(&picture, 400, 400, ZT_PIXEL_BGRA32), ZT::ZT_OK);
        SetExample(record.get());
        ASSERT_EQ(area.Result(), 0);
        ASSERT_EQ(JTPCDetect(area.Get(), record.get(), &picture), 0);
    }
    void TearDown() override { ZTImageDestroy(&picture); }

    _ZTImage picture{};
    InitialisedArea area;
    std::unique_ptr<_JTPCControlPoint> record = std::make_unique<_JTPCControlPoint>();
};

TEST_F(FittedArea, CompanionSetsFollowTheFittedFace)
{
    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    const _JTPCPoint3* v = area->arrays.vertices;

    ASSERT_EQ(model.surroundPins.size(), 38u);
    for (const JTPCSurroundPin& pin : model.surroundPins) {
        EXPECT_TRUE(Same(area->arrays.surroundPoints[pin.point], v[pin.vertex])) << "surround point " << pin.point;
    }

    // Frame points 4 to 7 are the corners of the mesh square.
    const _JTPCPoint3 corners[4] = {{FixRound(-256), FixRound(256), 0}, {FixRound(256), FixRound(256), 0}, {FixRound(256), FixRound(-256), 0},
                                    {FixRound(-256), FixRound(-256), 0}};
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Same(area->arrays.framePoints[4 + k], corners[k])) << "corner " << 4 + k;

}

// The lashes are pinned onto the fitted face. With the roll correction on
// (the default) the eye curves are redrawn after the mesh is rolled back, so
// the pins lag the redrawn lids by the curve's refinement until the next
// frame places them again; without it they sit on their vertices exactly.
TEST_F(FittedArea, LashPinsFollowTheirFaceVertices)
{
    const JTPCFaceModel& model = JTPCGetBuiltInFaceModel();
    InitialisedArea unrolled;
    unrolled->flags &= ~JTPC_AREA_ROLL_CORRECTION;
    auto points = std::make_unique<_JTPCControlPoint>();
    SetExample(points.get());
    ASSERT_EQ(JTPCDetect(unrolled.Get(), points.get(), &picture), 0);

    const struct {
        const char* name;
        const _JTPCWorkingArea* fitted;
        ZTFixed tolerance;
    } cases[] = {{"roll correction off", unrolled.Get(), 0}, {"roll correction on", area.Get(), FixRound(0.01)}};
    for (const auto& c : cases) {
        const _JTPCPoint3* v = c.fitted->arrays.vertices;
        const struct {
            const char* name;
            std::span<const JTPCLashPin> pins;
            const _JTPCPoint3* strip;
        } strips[] = {{"lashB", model.lashPinsB, c.fitted->arrays.lashBPoints},
                      {"lashA", model.lashPinsA, c.fitted->arrays.lashAPoints}};
        for (const auto& s : strips) {
            for (const JTPCLashPin& pin : s.pins) {
                EXPECT_LE(std::abs(s.strip[pin.pinned].x - v[pin.vertex].x), c.tolerance)
                    << c.name << ", " << s.name << ", point " << pin.pinned;
                EXPECT_LE(std::abs(s.strip[pin.pinned].y - v[pin.vertex].y), c.tolerance)
                    << c.name << ", " << s.name << ", point " << pin.pinned;
            }
        }
    }
}

TEST_F(FittedArea, SecondFitOfTheSameRecordEqualsTheFirst)
{
    const _JTPCAreaArrays first = area->arrays;
    const _JTPCControlPoint fitted = *record;

    auto again = std::make_unique<_JTPCControlPoint>();
    SetExample(again.get());
    ASSERT_EQ(JTPCDetect(area.Get(), again.get(), &picture), 0);
    EXPECT_EQ(std::memcmp(again.get(), &fitted, sizeof fitted), 0) << "the record comes back as the first time";

    const struct {
        const char* name;
        const void* now;
        const void* then;
        size_t bytes;
    } sets[] = {
        {"face vertices", area->arrays.vertices, first.vertices, sizeof first.vertices},
        {"surround", area->arrays.surroundPoints, first.surroundPoints, sizeof first.surroundPoints},
        {"frame", area->arrays.framePoints, first.framePoints, sizeof first.framePoints},
        {"teeth strip A", area->arrays.mouthStripAPoints, first.mouthStripAPoints, sizeof first.mouthStripAPoints},
        {"teeth strip B", area->arrays.mouthStripBPoints, first.mouthStripBPoints, sizeof first.mouthStripBPoints},
        {"eyeball A", area->arrays.eyeballAPoints, first.eyeballAPoints, sizeof first.eyeballAPoints},
        {"eyeball B", area->arrays.eyeballBPoints, first.eyeballBPoints, sizeof first.eyeballBPoints},
        {"lash A", area->arrays.lashAPoints, first.lashAPoints, sizeof first.lashAPoints},
        {"lash B", area->arrays.lashBPoints, first.lashBPoints, sizeof first.lashBPoints},
        {"texture coordinates", area->arrays.texCoords, first.texCoords, sizeof first.texCoords},
    };
    for (const auto& s : sets) EXPECT_EQ(std::memcmp(s.now, s.then, s.bytes), 0) << s.name;
}

// A fitted record reset by the host and given the same four points again
// fits to exactly what a never-used record gives: nothing of the first fit
// (the surround in particular) survives the reset.
TEST_F(FittedArea, ResetAndRefittedRecordEqualsAFreshOne)
{
    const _JTPCControlPoint fresh = *record;
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(record.get());
    EXPECT_EQ(record->surroundSet, 0);
    record->type = 0;
    record->points[0] = {FixRound(150), FixRound(150)};
    record->points[1] = {FixRound(250), FixRound(150)};
    record->points[2] = {FixRound(230), FixRound(230)};
    record->points[3] = {FixRound(170), FixRound(230)};

    InitialisedArea other;
    ASSERT_EQ(JTPCDetect(other.Get(), record.get(), &picture), 0);
    EXPECT_EQ(std::memcmp(record.get(), &fresh, sizeof fresh), 0);
    EXPECT_EQ(std::memcmp(other->arrays.surroundPoints, area->arrays.surroundPoints, sizeof area->arrays.surroundPoints), 0);
}

}  // namespace

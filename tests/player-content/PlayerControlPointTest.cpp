// Control points through the player: attaching, refitting on the synthetic
// face with the host's points kept, what a failing fit leaves, rescaling,
// the reference points in target pixels, the mesh vertices and picking.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "JTPlayerContent.h"
#include "PlayerFixture.h"
#include "ZTSyntheticFace.h"
#include "model/JTPCFaceModel.h"
#include "model/JTPCStatus.h"

using namespace zttest;

namespace {

constexpr int kFaceW = 240, kFaceH = 200;

// The synthetic face as a picture, with its eye and mouth corners.
struct Face {
    SyntheticFace face = MakeSyntheticFace(JTPCGetBuiltInFaceModel(), kFaceW, kFaceH);
    Picture picture{kFaceW, kFaceH};
    Face()
    {
        for (int y = 0; y < kFaceH; ++y)
            std::memcpy(static_cast<uint8_t*>(picture.img.data) + size_t(y) * picture.img.stride,
                        &face.bgra[size_t(y) * kFaceW * 4], size_t(kFaceW) * 4);
    }
    // A type-0 record of the face's eye and mouth corners.
    void Type0(_JTPCControlPoint* cp) const
    {
        std::memset(cp, 0, sizeof *cp);
        CJTPlayerCoreAPI::JTPCTFInitCtlPts(cp);
        cp->type = 0;
        for (int i = 0; i < 4; ++i) cp->points[i] = {face.points[i][0], face.points[i][1]};
    }
};

}  // namespace

class PlayerControlPoints : public PlayerTest {
protected:
    PlayerControlPoints() : PlayerTest(2) {}
    void SetUp() override
    {
        PlayerTest::SetUp();
        ASSERT_EQ(m_Player.SetMainImage(&m_Face.picture.img, nullptr), 0u);
    }
    Face m_Face;
};

TEST_F(PlayerControlPoints, AttachAndReset)
{
    _JTPCControlPoint cp;
    std::memset(&cp, 0x5A, sizeof cp);
    EXPECT_EQ(m_Player.InitControlPoint(&cp), 0u);
    EXPECT_EQ(cp.type, 255u);
    EXPECT_EQ(m_Player.InitControlPoint(nullptr), 0x80000021u);
    EXPECT_EQ(m_Player.SetControlPoint(0, nullptr), 0x80000021u);
    EXPECT_EQ(m_Player.SetControlPoint(2, &cp), 0x80000000u);
    EXPECT_EQ(m_Player.SetControlPoint(1, &cp), 0u);
    EXPECT_EQ(m_Player.GetCtrlPoint(1), &cp);
    EXPECT_EQ(m_Player.GetCtrlPoint(0), nullptr);
    EXPECT_EQ(m_Player.GetCtrlPoint(2), nullptr);
}

TEST_F(PlayerControlPoints, ATypeOneRefitKeepsTheGivenPointsOnly)
{
    // A type-1 record: the first 23 points of a fit, each moved by a pixel
    // or two, as a host's editor would hand them in.
    _JTPCControlPoint fitted;
    m_Face.Type0(&fitted);
    ASSERT_EQ(m_Player.SetControlPoint(0, &fitted), 0u);
    ASSERT_EQ(m_Player.UpdatePlayerCtrlPoint(0, nullptr, 0), 0u);
    ASSERT_EQ(fitted.type, 3u);
    _JTPCControlPoint given = fitted;
    given.type = 1;
    for (int i = 0; i < 23; ++i) {
        given.points[i].x += (1 + i % 3) << 16;
        given.points[i].y -= (i % 2) << 16;
    }

    // The same record refitted without keep (character 1) and with it
    // (character 0), each on its own record.
    _JTPCControlPoint plain = given, kept = given, recordA{}, recordB{};
    ASSERT_EQ(m_Player.SetControlPoint(1, &recordB), 0u);
    ASSERT_EQ(m_Player.UpdatePlayerCtrlPoint(1, &plain, 0), 0u);
    ASSERT_EQ(m_Player.SetControlPoint(0, &recordA), 0u);
    ASSERT_EQ(m_Player.UpdatePlayerCtrlPoint(0, &kept, 1), 0u);

    EXPECT_EQ(kept.type, 3u);
    EXPECT_EQ(plain.type, 3u);
    // Written back to the caller: the character's record.
    EXPECT_EQ(std::memcmp(&kept, &recordA, sizeof kept), 0);
    EXPECT_EQ(std::memcmp(&plain, &recordB, sizeof plain), 0);
    int movedByFit = 0;
    for (int i = 0; i < 315; ++i) {
        if (i < 23) {
            EXPECT_EQ(kept.points[i].x, given.points[i].x) << i;
            EXPECT_EQ(kept.points[i].y, given.points[i].y) << i;
            movedByFit += plain.points[i].x != given.points[i].x || plain.points[i].y != given.points[i].y;
        } else {
            EXPECT_EQ(kept.points[i].x, plain.points[i].x) << i;
            EXPECT_EQ(kept.points[i].y, plain.points[i].y) << i;
        }
    }
    EXPECT_EQ(std::memcmp(kept.surround, plain.surround, sizeof kept.surround), 0);
    // The keep copy holds the type and the points the host gave.
    const _JTPCControlPoint& keep = m_Player.Member(0)->m_CtrlPointCopy;
    EXPECT_EQ(keep.type, 1u);
    EXPECT_EQ(std::memcmp(keep.points, given.points, 23 * sizeof(_JTPCPoint2)), 0);
    RecordProperty("given points the plain fit moved", movedByFit);
}

TEST_F(PlayerControlPoints, AFailedFitLeavesTheCallersRecord)
{
    _JTPCControlPoint record, caller;
    m_Face.Type0(&record);
    m_Face.Type0(&caller);
    caller.points[0].x += 3 << 16;
    ASSERT_EQ(m_Player.SetControlPoint(0, &record), 0u);
    // No main image: the fit is refused.
    m_Player.m_ImageSetting.mainImage = nullptr;
    const _JTPCControlPoint before = caller;
    EXPECT_EQ(m_Player.UpdatePlayerCtrlPoint(0, &caller, 1), 0x80000000u);
    EXPECT_EQ(std::memcmp(&caller, &before, sizeof caller), 0);
    // The character's record has the new points; the keep copy their part.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(m_Player.Member(0)->m_CtrlPointCopy.points[0].x, before.points[0].x);

    // An eye outside the picture is refused by the fit as well.
    m_Player.m_ImageSetting.mainImage = &m_Face.picture.img;
    _JTPCControlPoint outside = before;
    outside.points[0].x = (kFaceW + 5) << 16;
    const _JTPCControlPoint outsideBefore = outside;
    EXPECT_EQ(m_Player.UpdatePlayerCtrlPoint(0, &outside, 0), 0x80000000u);
    EXPECT_EQ(std::memcmp(&outside, &outsideBefore, sizeof outside), 0);
    // Bad index, no control points.
    EXPECT_EQ(m_Player.UpdatePlayerCtrlPoint(2, &caller, 0), 0x80000000u);
    EXPECT_EQ(m_Player.UpdatePlayerCtrlPoint(1, &caller, 0), 0x80000000u);
    EXPECT_EQ(std::memcmp(&caller, &before, sizeof caller), 0);
}

TEST_F(PlayerControlPoints, StoreAndRestoreThroughThePlayer)
{
    _JTPCControlPoint a{}, keep{};
    a.type = 2;
    for (int i = 0; i < 315; ++i) a.points[i] = {i << 16, -i << 16};
    m_Player.StoreCtrlPoint(&a, &keep, 1);
    EXPECT_EQ(keep.type, 2u);
    EXPECT_EQ(keep.points[50].x, 50 << 16);
    EXPECT_EQ(keep.points[51].x, 0);
    _JTPCControlPoint b{};
    b.type = 3;
    m_Player.RestoreCtrlPoint(&b, &keep, 1);
    EXPECT_EQ(b.type, 3u);
    EXPECT_EQ(b.points[50].y, -50 << 16);
    EXPECT_EQ(b.points[51].y, 0);
}

TEST_F(PlayerControlPoints, OffsetRescalesOrRefusesUntouched)
{
    _JTPCControlPoint cp;
    m_Face.Type0(&cp);
    ASSERT_EQ(m_Player.SetControlPoint(0, &cp), 0u);
    ASSERT_EQ(m_Player.UpdatePlayerCtrlPoint(0, nullptr, 0), 0u);
    const _JTPCControlPoint before = cp;
    for (const auto& s : {std::array<int, 4>{0, 480, 320, 240}, std::array<int, 4>{640, 0, 320, 240},
                          std::array<int, 4>{640, 480, 0, 0}}) {
        EXPECT_EQ(m_Player.OffsetCtrlPoint(0, s[0], s[1], s[2], s[3]), 0x80000000u);
        EXPECT_EQ(std::memcmp(&cp, &before, sizeof cp), 0);
    }
    EXPECT_EQ(m_Player.OffsetCtrlPoint(1, 640, 480, 320, 240), 0x80000000u);  // no control points
    EXPECT_EQ(m_Player.OffsetCtrlPoint(2, 640, 480, 320, 240), 0x80000000u);
    ASSERT_EQ(m_Player.OffsetCtrlPoint(0, 640, 480, 320, 240), 0u);
    auto half = [](ZTFixed v) { return v >= 0 ? v / 2 : -((-v) / 2); };
    for (int i = 0; i < 315; ++i) {
        ASSERT_EQ(cp.points[i].x, half(before.points[i].x)) << i;
        ASSERT_EQ(cp.points[i].y, half(before.points[i].y)) << i;
    }
    EXPECT_EQ(cp.extraPointA.x, half(before.extraPointA.x));
    EXPECT_EQ(std::memcmp(cp.surround, before.surround, sizeof cp.surround), 0);
}

TEST_F(PlayerControlPoints, ReferencePointsInTargetPixels)
{
    _JTPCControlPoint cp;
    m_Face.Type0(&cp);
    ASSERT_EQ(m_Player.SetControlPoint(0, &cp), 0u);
    _JTPCControlPoint out;
    std::memset(&out, 0x33, sizeof out);
    const _JTPCControlPoint untouched = out;
    Picture target(640, 480);
    m_Player.m_pTargetImage = &target.img;
    // Not fitted yet: refused, out untouched.
    EXPECT_EQ(m_Player.ScalePelgarCtrlPoint(0, &out), 0x80000000u);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    ASSERT_EQ(m_Player.UpdatePlayerCtrlPoint(0, nullptr, 0), 0u);
    const _JTPCControlPoint record = cp;
    EXPECT_EQ(m_Player.ScalePelgarCtrlPoint(0, nullptr), 0x80000000u);
    m_Player.m_pTargetImage = nullptr;
    EXPECT_EQ(m_Player.ScalePelgarCtrlPoint(0, &out), 0x80000000u);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    EXPECT_EQ(m_Player.ScalePelgarCtrlPoint(1, &out), 0x80000000u);

    m_Player.m_pTargetImage = &target.img;
    ASSERT_EQ(m_Player.ScalePelgarCtrlPoint(0, &out), 0u);
    EXPECT_EQ(std::memcmp(&cp, &record, sizeof cp), 0);  // the character's own record is not changed
    for (int k = 0; k < 4; ++k) {
        // Face pixels to mesh units and on to target pixels, in double.
        const double X = 512.0 * (record.surround[k].x / 65536.0 / (kFaceW - 1)) - 256.0;
        const double Y = 256.0 - 512.0 * (record.surround[k].y / 65536.0 / (kFaceH - 1));
        EXPECT_NEAR(out.surround[k].x / 65536.0, (X + 256.0) / 512.0 * 639.0, 0.01) << k;
        EXPECT_NEAR(out.surround[k].y / 65536.0, (1.0 - (Y + 256.0) / 512.0) * 479.0, 0.01) << k;
    }
    // Only the reference points differ from the record.
    EXPECT_EQ(std::memcmp(out.points, record.points, sizeof out.points), 0);
    EXPECT_EQ(std::memcmp(&out.surround[4], &record.surround[4], sizeof(_JTPCPoint3) * 132), 0);
}

TEST_F(PlayerControlPoints, FacePointsAreTheMeshVertices)
{
    _JTPCControlPoint cp;
    m_Face.Type0(&cp);
    ASSERT_EQ(m_Player.SetControlPoint(0, &cp), 0u);
    ASSERT_EQ(m_Player.UpdatePlayerCtrlPoint(0, nullptr, 0), 0u);
    std::vector<int32_t> out(945 + 1, 0x7EADBEEF);
    EXPECT_EQ(m_Player.GetFacePoint(0, nullptr), 0x80000000u);
    EXPECT_EQ(m_Player.GetFacePoint(2, out.data()), 0x80000000u);
    EXPECT_EQ(m_Player.GetFacePoint(-1, out.data()), 0x80000000u);
    ASSERT_EQ(m_Player.GetFacePoint(0, out.data()), 0u);
    const _JTPCPoint3* v = m_Player.Area(0)->arrays.vertices;
    for (int i = 0; i < 315; ++i) {
        ASSERT_EQ(out[3 * i], v[i].x) << i;
        ASSERT_EQ(out[3 * i + 1], v[i].y) << i;
        ASSERT_EQ(out[3 * i + 2], v[i].z) << i;
    }
    EXPECT_EQ(out[945], 0x7EADBEEF);  // 945 values, no more
}

class PlayerPicking : public PlayerTest {
protected:
    PlayerPicking() : PlayerTest(1, 128, 96) {}
};

TEST_F(PlayerPicking, UnprojectsAKnownDepth)
{
    _JTPCGlobalArea* g = m_Player.m_pGlobalArea;
    g->cameraA.zoom = g->cameraB.zoom = 1.0f;
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    Picture image(128, 96);
    // A wider-than-tall picture: x spans +-100 x 4/3, y +-100; the depth
    // runs from 1000 (near, depth 0) to -1000, about the eye at z 1.
    const struct {
        int x, y;
    } pixels[] = {{0, 0}, {32, 40}, {127, 95}, {64, 48}};
    for (const auto& p : pixels) {
        double X = 0, Y = 0, Z = 0;
        ASSERT_EQ(m_Player.GetOpenGLPos(p.x, p.y, &X, &Y, &Z, &image.img), 0u);
        const double winY = 96 - p.y;
        EXPECT_NEAR(X, -400.0 / 3.0 + (p.x / 128.0) * 800.0 / 3.0, 1e-4) << p.x << "," << p.y;
        EXPECT_NEAR(Y, -100.0 + (winY / 96.0) * 200.0, 1e-4) << p.x << "," << p.y;
        EXPECT_NEAR(Z, 1000.0 * (2 * 0.25 - 1) + 1.0, 1e-3);
        EXPECT_EQ(g->status, JTPC_STATUS_BACKGROUND_OK);
    }
    // Without an image the target and the main image are used; without
    // either nothing is written and the status is -1.
    double X = 7, Y = 8, Z = 9;
    g->status = 0;
    EXPECT_EQ(m_Player.GetOpenGLPos(32, 40, &X, &Y, &Z, nullptr), 0u);
    EXPECT_EQ(g->status, -1);
    EXPECT_EQ(X, 7);
    m_Player.m_pTargetImage = &image.img;
    EXPECT_EQ(m_Player.GetOpenGLPos(32, 40, &X, &Y, &Z, nullptr), 0u);
    EXPECT_NEAR(X, -400.0 / 3.0 + (32 / 128.0) * 800.0 / 3.0, 1e-4);
    EXPECT_EQ(g->status, JTPC_STATUS_BACKGROUND_OK);
    // Drawing off: the outputs stay.
    g->flags &= ~JTPC_GLOBAL_GL_READBACK;
    X = 7;
    EXPECT_EQ(m_Player.GetOpenGLPos(32, 40, &X, nullptr, nullptr, &image.img), 0u);
    EXPECT_EQ(X, 7);
}

TEST_F(PlayerControlPoints, TheMouthImageIsCutOnceByTheRefit)
{
    _JTPCControlPoint cp;
    m_Face.Type0(&cp);
    ASSERT_EQ(m_Player.SetControlPoint(0, &cp), 0u);
    CJTPlayerDataMember* member = m_Player.Member(0);
    EXPECT_EQ(m_Player.UpdateTongueImage(0), 0x80000000u);  // not fitted yet
    ASSERT_EQ(m_Player.UpdatePlayerCtrlPoint(0, nullptr, 0), 0u);
    EXPECT_EQ(member->m_MouthImage.width, 32);
    EXPECT_EQ(member->m_MouthImage.height, 32);
    EXPECT_EQ(member->m_MouthImage.type, ZT_PIXEL_BGR24);
    EXPECT_EQ(member->m_MouthImage.data, member->m_MouthPixels);
    EXPECT_EQ(member->m_ImageSetting.mouthImage, &member->m_MouthImage);
    std::vector<uint8_t> first(member->m_MouthPixels, member->m_MouthPixels + sizeof member->m_MouthPixels);
    int lit = 0;
    for (uint8_t b : first) lit += b != 0;
    EXPECT_GT(lit, 0) << "the cut took something of the face";

    // A second refit keeps the mouth image it has.
    std::memset(member->m_MouthPixels, 0xAB, sizeof member->m_MouthPixels);
    ASSERT_EQ(m_Player.UpdatePlayerCtrlPoint(0, nullptr, 0), 0u);
    for (uint8_t b : member->m_MouthPixels) ASSERT_EQ(b, 0xAB);
    // UpdateTongueImage cuts it again.
    ASSERT_EQ(m_Player.UpdateTongueImage(0), 0u);
    EXPECT_EQ(std::memcmp(first.data(), member->m_MouthPixels, first.size()), 0);
    EXPECT_EQ(member->m_ImageSetting.mouthImage, &member->m_MouthImage);
    EXPECT_EQ(m_Player.UpdateTongueImage(2), 0x80000000u);
}

TEST_F(PlayerControlPoints, HeadPositionAtATime)
{
    _JTPCControlPoint cp;
    m_Face.Type0(&cp);
    ASSERT_EQ(m_Player.SetControlPoint(0, &cp), 0u);
    ASSERT_EQ(m_Player.UpdatePlayerCtrlPoint(0, nullptr, 0), 0u);
    double v[6] = {1, 2, 3, 4, 5, 6};
    auto call = [&](int index) { return m_Player.GetCharHeadPostion(index, 500, v[0], v[1], v[2], v[3], v[4], v[5]); };
    EXPECT_EQ(call(0), 0x80000000u);  // no target
    Picture empty(1, 1);
    empty.img.width = 0;
    m_Player.m_pTargetImage = &empty.img;
    EXPECT_EQ(call(0), 0x80000000u);  // a side of 0 would divide by zero
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], i + 1);
    empty.img.width = 1;

    Picture target(640, 480);
    m_Player.m_pTargetImage = &target.img;
    EXPECT_EQ(call(1), 0x80000000u);  // no control points
    EXPECT_EQ(call(2), 0x80000000u);
    ASSERT_EQ(call(0), 0u);
    // The independent model: normalised values x 100, the aspect 640 / 480
    // in single precision.
    const _JTPCWorkingArea* a = m_Player.Area(0);
    const double ax = static_cast<double>(1.3333334f);
    const double cx = a->fitMeasures[kJTPCFitFaceCentreX] / 65536.0 * (100.0 / 256.0);
    const double cy = a->fitMeasures[kJTPCFitFaceCentreY] / 65536.0 * (100.0 / 256.0);
    const double tx = a->headTransform[0], ty = a->headTransform[1], s = a->headTransform[2];
    const double x = cx + tx / ax, y = cy - ty;
    auto outX = [](double px) { return (512.0 * (px / (kFaceW - 1)) - 256.0) * (100.0 / 256.0); };
    auto outY = [](double py) { return (256.0 - 512.0 * (py / (kFaceH - 1))) * (100.0 / 256.0); };
    EXPECT_NEAR(v[0], x, 1e-9);
    EXPECT_NEAR(v[1], y, 1e-9);
    EXPECT_NEAR(v[2], x + (outX(cp.surround[18].x / 65536.0) - cx) / s, 1e-3);
    EXPECT_NEAR(v[3], x + (outX(cp.surround[20].x / 65536.0) - cx) / s, 1e-3);
    EXPECT_NEAR(v[4], cy + (outY(cp.surround[14].y / 65536.0) - cy) / s - ty, 1e-3);
    EXPECT_NEAR(v[5], cy + (outY(cp.surround[54].y / 65536.0) - cy) / s - ty, 1e-3);
    EXPECT_LT(v[2], v[3]);
}

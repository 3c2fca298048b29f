// What the player keeps for the frame driver: the clip timeline and its
// contents, the idle animation, mesh style and side rotation, live data,
// the cameras and viewport, and calibration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "JTPlayerContent.h"
#include "PlayerFixture.h"
#include "anim/JTPCAnimRecords.h"

using namespace zttest;

// Two characters, so 0 and 1 are valid indices and the tests use 2 as the first one to be refused.
class PlayerAnimation : public PlayerTest {
protected:
    PlayerAnimation() : PlayerTest(2) {}
};

TEST_F(PlayerAnimation, ClipIdsFollowTheStarts)
{
    // The gaps are longer than the 400 in the second field. Time 999 still belongs to clip 0, so a
    // clip stays current until the next one starts, and the last one has no end.
    _tmpJTPTrackJTSClipData clips[3] = {{0, 400, 1}, {1000, 400, 2}, {5000, 400, 1}};
    for (auto& c : clips) ASSERT_EQ(m_Player.SetJTSClipInfo(0, 77, &c), 0u);
    const auto& index = m_Player.Member(0)->m_ClipIndex;
    ASSERT_EQ(index.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The timeline keeps the caller's pointer, not a copy, so the clips must outlive their use
        // by the player.
        EXPECT_EQ(index[i].first, &clips[i]);
        EXPECT_EQ(index[i].second, i);
    }
    const struct {
        uint32_t time;
        int id;
    } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {1001, 1}, {4000, 1}, {4999, 1}, {5000, 2}, {1000000, 2}};
    for (const auto& c : cases) EXPECT_EQ(m_Player.GetCurrentJTSClipID(m_Player.Member(0), c.time), c.id) << c.time;
    // A null clip would be read at every frame: refused.
    EXPECT_EQ(m_Player.SetJTSClipInfo(0, 0, nullptr), 0x80000000u);
    EXPECT_EQ(m_Player.SetJTSClipInfo(2, 0, &clips[0]), 0x80000000u);
    EXPECT_EQ(index.size(), 3u);

    // Clearing the timeline leaves the content slots alone: every lookup then gives -1, yet slot 2
    // of the three created here still accepts an animation.
    ASSERT_EQ(m_Player.CreateJTSClipData(0, 3), 0u);
    ASSERT_EQ(m_Player.ClearJTSClipInfo(0), 0u);
    for (uint32_t t : {0u, 1000u, 5000u}) EXPECT_EQ(m_Player.GetCurrentJTSClipID(m_Player.Member(0), t), -1);
    _JTPCAnimationData animation{};
    EXPECT_EQ(m_Player.SetAnimation(0, 2, &animation), 0u);
    EXPECT_EQ(m_Player.Member(0)->m_ClipContents[2].animation, &animation);
    EXPECT_EQ(m_Player.ClearJTSClipInfo(2), 0x80000000u);
}

TEST_F(PlayerAnimation, ManyClipsFindTheirOwnStarts)
{
    std::vector<_tmpJTPTrackJTSClipData> clips;
    // The vector is filled completely before any address is handed out, since a later push_back
    // could move the clips and leave the timeline with dangling pointers.
    for (uint32_t i = 0; i < 37; ++i) clips.push_back({100 + i * 250, 200, 1});
    for (auto& c : clips) ASSERT_EQ(m_Player.SetJTSClipInfo(1, 0, &c), 0u);
    CJTPlayerDataMember* member = m_Player.Member(1);
    for (int i = 0; i < 37; ++i) {
        EXPECT_EQ(member->m_ClipIndex[i].second, i);
        EXPECT_EQ(m_Player.GetCurrentJTSClipID(member, clips[i].start), i);
        // Starts are 250 apart, so start + 249 is the last time before the next clip: clip 0 runs
        // from 100 to 349, and 350 belongs to clip 1.
        EXPECT_EQ(m_Player.GetCurrentJTSClipID(member, clips[i].start + 249), i);
        if (i > 0) {
            EXPECT_EQ(m_Player.GetCurrentJTSClipID(member, clips[i].start - 1), i - 1);
        }
    }
}

TEST_F(PlayerAnimation, OutOfOrderClipsShareAnIdAndStayInsideTheTimeline)
{
    // The host's contract is start order; a clip added before its neighbour
    // takes the id after the clip current at its start (0 here), so two
    // clips carry id 1 and the timeline stays in insertion order.
    _tmpJTPTrackJTSClipData a{0, 100, 1}, b{1000, 100, 1}, early{500, 100, 1}, first{0, 10, 1};
    ASSERT_EQ(m_Player.SetJTSClipInfo(0, 0, &a), 0u);
    ASSERT_EQ(m_Player.SetJTSClipInfo(0, 0, &b), 0u);
    ASSERT_EQ(m_Player.SetJTSClipInfo(0, 0, &early), 0u);
    const auto& index = m_Player.Member(0)->m_ClipIndex;
    ASSERT_EQ(index.size(), 3u);
    // At time 500 clip `a` (id 0) is current, so `early` gets id 1 and the place right after `a`.
    // `b` moves back one place but keeps the id 1 it was given earlier; nothing is renumbered.
    EXPECT_EQ(index[1].first, &early);
    EXPECT_EQ(index[1].second, 1);
    EXPECT_EQ(index[2].first, &b);
    EXPECT_EQ(index[2].second, 1);
    // A clip at the first start: the first clip's id is current there.
    ASSERT_EQ(m_Player.SetJTSClipInfo(0, 0, &first), 0u);
    // At time 0 the lookup finds `a` with id 0, so the new clip also gets id 1 and takes the place
    // `early` held until now.
    EXPECT_EQ(index[1].first, &first);
    EXPECT_EQ(index[1].second, 1);
}

TEST_F(PlayerAnimation, ContentSlots)
{
    _JTPCAnimationData animation{};
    EXPECT_EQ(m_Player.SetAnimation(0, 0, &animation), 0x80000000u);  // no slots yet
    ASSERT_EQ(m_Player.CreateJTSClipData(0, 3), 0u);
    EXPECT_EQ(m_Player.SetAnimation(0, 3, &animation), 0x80000000u);
    // As a signed number this index would be -1 and pass a check of the upper bound alone.
    EXPECT_EQ(m_Player.SetAnimation(0, 0xFFFFFFFFu, &animation), 0x80000000u);
    EXPECT_EQ(m_Player.SetAnimation(2, 0, &animation), 0x80000000u);
    ASSERT_EQ(m_Player.SetAnimation(0, 0, &animation), 0u);
    // Changing the slot count keeps the slots that remain: slot 0 still has its animation after
    // going from three slots to one.
    ASSERT_EQ(m_Player.CreateJTSClipData(0, 1), 0u);
    // A reference to the container, not to a slot, because the next resize may move the slots
    // themselves.
    auto& contents = m_Player.Member(0)->m_ClipContents;
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].animation, &animation);
    ASSERT_EQ(m_Player.CreateJTSClipData(0, 2), 0u);
    const _tmpJTPClipContent zero{};
    EXPECT_EQ(std::memcmp(&contents[1], &zero, sizeof zero), 0);  // a new slot is zeroed

    _ZTImage stampsA[2]{}, stampsB[2]{};
    _JTPCComicEffectTrackDataCollection comicA{}, comicB{};
    _JTPCExpressionTemplateCollection exprA{}, exprB{};
    EXPECT_EQ(m_Player.SetContent(0, 2, stampsA, &comicA, &exprA, stampsB, &comicB, &exprB), 0x80000000u);
    ASSERT_EQ(m_Player.SetContent(0, 1, stampsA, &comicA, &exprA, stampsB, &comicB, &exprB), 0u);
    EXPECT_EQ(contents[1].stampImagesA, stampsA);
    EXPECT_EQ(contents[1].stampImagesB, stampsB);
    EXPECT_EQ(contents[1].comicEffectsA, &comicA);
    EXPECT_EQ(contents[1].comicEffectsB, &comicB);
    EXPECT_EQ(contents[1].expressionsA, &exprA);
    EXPECT_EQ(contents[1].expressionsB, &exprB);
    // Without comic effects B, set B falls back to set A.
    ASSERT_EQ(m_Player.SetContent(0, 1, stampsA, &comicA, &exprA, stampsB, nullptr, &exprB), 0u);
    EXPECT_EQ(contents[1].stampImagesB, stampsA);
    EXPECT_EQ(contents[1].comicEffectsB, &comicA);
    // The fallback covers stamps and comic effects only; the expressions of set B stay as passed.
    EXPECT_EQ(contents[1].expressionsB, &exprB);
    // SetContent does not touch the animation, which SetAnimation sets separately; this slot never
    // had one.
    EXPECT_EQ(contents[1].animation, nullptr);
}

TEST_F(PlayerAnimation, IdleAnimationSideRotationAndPointers)
{
    _JTPCAnimationData life{};
    _JTPCExpressionTemplateCollection expressions{};
    // The period is above 2147483647, the largest signed 32-bit value, so it survives only if it
    // is kept unsigned.
    ASSERT_EQ(m_Player.SetLifeAnimation(1, &life, &expressions, 4000000000u), 0u);
    EXPECT_EQ(m_Player.Member(1)->m_pLifeAnimation, &life);
    EXPECT_EQ(m_Player.Member(1)->m_pLifeExpressions, &expressions);
    EXPECT_EQ(m_Player.Member(1)->m_nLifePeriod, 4000000000u);
    EXPECT_EQ(m_Player.SetLifeAnimation(2, &life, &expressions, 1), 0x80000000u);

    // One negative value and one wider than 16 bits: cut to 16 bits, 0x12345 would come back as
    // 0x2345.
    ASSERT_EQ(m_Player.SetSideFaceRot(1, -0x8000, 0x12345), 0u);
    EXPECT_EQ(m_Player.Area(1)->sideRotationX, -0x8000);
    EXPECT_EQ(m_Player.Area(1)->sideRotationY, 0x12345);
    EXPECT_EQ(m_Player.SetSideFaceRot(-1, 1, 1), 0x80000000u);

    _JTPCWUMorphData live{};
    _JTPCGlobalCameraTrack track{};
    // Live data and the camera track belong to the player, not to one character, so there is no
    // index to refuse. Null is accepted and takes the live data away again.
    EXPECT_EQ(m_Player.SetWULiveMorphData(&live), 0u);
    EXPECT_EQ(m_Player.m_pLiveMorphData, &live);
    EXPECT_EQ(m_Player.SetWULiveMorphData(nullptr), 0u);
    EXPECT_EQ(m_Player.m_pLiveMorphData, nullptr);
    EXPECT_EQ(m_Player.SetGlobalCameraTrack(&track), 0u);
    EXPECT_EQ(m_Player.m_pGlobalCameraTrack, &track);
}

TEST_F(PlayerAnimation, MeshStyleAndStrength)
{
    _JTPCWorkingArea* a = m_Player.Area(0);
    // The strength counts tenths and is stored as 16.16: 25 gives 2.5 x 65536 = 0x28000, and 1
    // gives 6553.6, rounded to 6554. Negative values round away from zero, so -3 gives -19661.
    // Strength 0 means the default 1.0, not a flat mesh.
    const struct {
        int strength;
        ZTFixed want;
    } strengths[] = {{0, 0x10000}, {25, 0x28000}, {10, 0x10000}, {1, 6554}, {-3, -19661}};
    for (const auto& s : strengths) {
        ASSERT_EQ(m_Player.SetMeshStyle(0, nullptr, s.strength), 0u);
        EXPECT_EQ(a->meshDepthScale, s.want) << s.strength;
    }

    // A style of the host's: depth factors, two lists and the lash profile.
    auto list1 = std::make_unique<_JTPCMeshStyleList>();
    auto list2 = std::make_unique<_JTPCMeshStyleList>();
    _JTPCMeshStyleProfile profile{};
    std::vector<float> depth(315);
    // Quarter steps are exact in 16.16, so the checks need no tolerance: entry 0 is -10 and entry
    // 314 is 78.5 - 10 = 68.5.
    for (int i = 0; i < 315; ++i) depth[i] = 0.25f * i - 10.0f;
    list1->count = 2;
    list1->indices[0] = 7;
    list1->values[0] = 0.5f;
    list1->indices[1] = 300;
    list1->values[1] = -0.5f;
    list2->count = 0;
    profile.on = 1;
    for (int i = 0; i < 60; ++i) profile.values[i] = i / 8.0f;
    _JTPCMeshStyle style{depth.data(), list1.get(), list2.get(), &profile};
    ASSERT_EQ(m_Player.SetMeshStyle(0, &style, 25), 0u);
    EXPECT_EQ(a->arrayTable.styleDepth[0], -10 * 65536);
    EXPECT_EQ(a->arrayTable.styleDepth[314], ZTFixed(68.5 * 65536));
    EXPECT_EQ(a->styleList1.count, 2);
    EXPECT_EQ(a->arrayTable.styleList1Index[1], 300);
    EXPECT_EQ(a->arrayTable.styleList1Value[1], -32768);  // -0.5 rounds away from zero
    EXPECT_EQ(a->styleList2.count, 0);
    EXPECT_EQ(a->arrayTable.styleProfile[59], ZTFixed(59 / 8.0 * 65536 + 0.5));
    EXPECT_EQ(a->meshDepthScale, 0x28000);

    // A refused style (an index beyond the mesh) leaves the area as it was.
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(a),
                                reinterpret_cast<uint8_t*>(a) + CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize());
    // The mesh has 315 points, so 314 is the last valid index. The refused calls pass strength 0
    // while the area holds 0x28000 from strength 25; a depth scale written before the lists are
    // checked would therefore show in the comparison.
    list1->indices[1] = 315;
    EXPECT_EQ(m_Player.SetMeshStyle(0, &style, 0), 0x80000000u);
    EXPECT_EQ(std::memcmp(before.data(), a, before.size()), 0);
    // The index is made valid again, so that the count, one above 315, is the only reason for the
    // next refusal.
    list1->indices[1] = 300;
    list1->count = 316;
    EXPECT_EQ(m_Player.SetMeshStyle(0, &style, 0), 0x80000000u);
    EXPECT_EQ(std::memcmp(before.data(), a, before.size()), 0);
    EXPECT_EQ(m_Player.SetMeshStyle(2, nullptr, 0), 0x80000000u);

    // The built-in style again.
    ASSERT_EQ(m_Player.SetMeshStyle(0, nullptr, 0), 0u);
    EXPECT_EQ(a->meshDepthScale, 0x10000);
    // A null style brings back the built-in lists as well as the scale, replacing the host's
    // counts of 0 and 2.
    EXPECT_EQ(a->styleList2.count, 161);
    EXPECT_EQ(a->styleList1.count, 315);
}

TEST_F(PlayerAnimation, PreviewCameraAndViewport)
{
    _JTPCGlobalArea* g = m_Player.m_pGlobalArea;
    // SetPreviewCamera takes no angle. It is set beforehand to show that the call keeps it and
    // passes it on to the global area's camera.
    m_Player.m_PreviewCamera.angle = 12.5;
    ASSERT_EQ(m_Player.SetPreviewCamera(1, 2, 3, 2.0f), 0u);
    // The zoom is stored as its reciprocal: 2.0 becomes 0.5.
    EXPECT_EQ(m_Player.m_PreviewCamera.zoom, 0.5f);
    EXPECT_EQ(m_Player.m_PreviewCamera.flag, 0);
    EXPECT_EQ(m_Player.m_PreviewCamera.x, 1.0);
    EXPECT_EQ(m_Player.m_PreviewCamera.z, 3.0);
    EXPECT_EQ(g->cameraB.x, 1.0);
    EXPECT_EQ(g->cameraB.y, 2.0);
    EXPECT_EQ(g->cameraB.z, 3.0);
    EXPECT_EQ(g->cameraB.zoom, 0.5f);
    EXPECT_EQ(g->cameraB.angle, 12.5);
    // A zoom of 0 or not finite would give an infinite factor: refused,
    // nothing changed.
    for (float bad : {0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // The position differs from the stored 1, 2, 3, so a call that wrote it before checking
        // the zoom would be noticed.
        EXPECT_EQ(m_Player.SetPreviewCamera(9, 9, 9, bad), 0x80000000u);
        EXPECT_EQ(m_Player.m_PreviewCamera.zoom, 0.5f);
        EXPECT_EQ(m_Player.m_PreviewCamera.x, 1.0);
        EXPECT_EQ(g->cameraB.zoom, 0.5f);
    }

    // The flag has a bit above the low 16, which must be dropped: 0x10001 is stored as 1.
    ASSERT_EQ(m_Player.SetOpenGLViewport(CRect{10, 20, 640, 480}, 0x10001), 0u);
    EXPECT_EQ(g->viewX, 10);
    EXPECT_EQ(g->viewY, 20);
    EXPECT_EQ(g->viewWidth, 640);  // right and bottom are the size
    EXPECT_EQ(g->viewHeight, 480);
    EXPECT_EQ(g->viewFlag, 1);  // 16 bits of the flag
}

TEST_F(PlayerAnimation, CameraOffsetBothBranches)
{
    _JTPCGlobalArea* g = m_Player.m_pGlobalArea;
    double x = 1.0, y = 1.0;
    ASSERT_EQ(m_Player.GetGlobalCameraOffset(x, y), 0u);  // no target: unchanged
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 1.0);
    _ZTImage tall{}, wide{};
    // Only the sizes are filled in, as the offset depends on the ratios of target and view and not
    // on pixels.
    tall.width = 100;
    tall.height = 200;
    wide.width = 300;
    wide.height = 100;
    // Taller than wide: d = H / vh = 2, c = (H / W) x d = 4.
    g->viewWidth = 50;
    g->viewHeight = 100;
    m_Player.m_pTargetImage = &tall;
    ASSERT_EQ(m_Player.GetGlobalCameraOffset(x, y), 0u);
    EXPECT_DOUBLE_EQ(x, 2.0);
    EXPECT_DOUBLE_EQ(y, 4.0);
    // Wider than tall: c = W / vw = 2, d = (W / H) x c = 6.
    g->viewWidth = 150;
    g->viewHeight = 50;
    m_Player.m_pTargetImage = &wide;
    // The call writes its results into x and y, which now hold 2 and 4; both cases must start from
    // 1.0 to be comparable.
    x = 1.0;
    y = 1.0;
    ASSERT_EQ(m_Player.GetGlobalCameraOffset(x, y), 0u);
    EXPECT_DOUBLE_EQ(x, 6.0);
    EXPECT_DOUBLE_EQ(y, 2.0);
}

TEST_F(PlayerAnimation, Calibration)
{
    _ZTImage stamps[1]{};
    _JTPCAnimationData animation{};
    _JTPCComicEffectTrackDataCollection comic{};
    _JTPCExpressionTemplateCollection a{}, b{};
    // Something for character 0 to lose: setting the calibration of character 1 must clear that of
    // the others, as the comparison with a zeroed record below checks.
    m_Player.Member(0)->m_Calibration.animation = &animation;
    m_Player.Member(1)->m_Calibration.stampImagesB = stamps;  // not set by SetCalibration
    EXPECT_EQ(m_Player.SetCalibration(2, stamps, &animation, &comic, &a, &b), 0x80000000u);
    ASSERT_EQ(m_Player.SetCalibration(1, stamps, &animation, &comic, &a, &b), 0u);
    EXPECT_EQ(m_Player.m_nCalibrationChar, 1);
    const _tmpJTPClipContent& c = m_Player.Member(1)->m_Calibration;
    EXPECT_EQ(c.animation, &animation);
    EXPECT_EQ(c.stampImagesA, stamps);
    EXPECT_EQ(c.comicEffectsA, &comic);
    EXPECT_EQ(c.expressionsA, &a);
    EXPECT_EQ(c.expressionsB, &b);
    // Still the pointer stored by hand above, so the call fills its five fields in the chosen
    // character's record without clearing the rest.
    EXPECT_EQ(c.stampImagesB, stamps);
    const _tmpJTPClipContent zero{};
    EXPECT_EQ(std::memcmp(&m_Player.Member(0)->m_Calibration, &zero, sizeof zero), 0);

    ASSERT_EQ(m_Player.PlayCalibration(1), 0u);
    EXPECT_EQ(m_Player.m_bCalibrating, 1);
    EXPECT_EQ(m_Player.m_nCalibrationChar, 1);
    ASSERT_EQ(m_Player.PlayCalibration(0), 0u);
    // Switching off also forgets the character, so SetCalibration has to be called again before
    // the next calibration of one.
    EXPECT_EQ(m_Player.m_nCalibrationChar, -1);
    // Switched on again without SetCalibration: no character is calibrated.
    ASSERT_EQ(m_Player.PlayCalibration(1), 0u);
    EXPECT_EQ(m_Player.m_bCalibrating, 1);
    EXPECT_EQ(m_Player.m_nCalibrationChar, -1);
}

// Each driver-level routine of fitting writes only the working-area fields
// its header lists: a copy of the area taken before the call is compared
// byte for byte with the area after it everywhere outside those fields.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "InitialisedArea.h"
#include "ZTImage.h"
#include "ZTTestFix.h"
#include "fit/JTPCFit.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCRecords.h"

namespace {

// Compares a working area byte for byte with a copy taken before a call, and fails when a field
// outside the routine's allowed set has changed. The area is split into named fields, found by
// address, and a changed field is looked up in the set by its name. Both tests keep the same
// order: prepare the area and record, fill the per-frame state with a pattern, take the copy, run
// one routine, compare. Anything changed between the copy and the call would be blamed on the
// routine.
struct Field {
    std::string name;
    size_t offset;
    size_t size;
};

// Every field of the area by name, its arrays and reference block by member.
std::vector<Field> AreaFields(const _JTPCWorkingArea* a)
{
    // Offsets count from the start of the area, so they index the snapshot as well as the live
    // bytes.
    const auto* base = reinterpret_cast<const unsigned char*>(a);
// The member is turned into text as written, so a nested one is named by its path, such as
// "arrays.refBlock.contourX". The write lists must spell it the same way, as the two are matched
// as strings. Subtracting addresses gives the offset of a nested member with no sum over its
// parents, and sizeof takes in the whole of an array.
#define F(member)                                                                                                    \
    Field                                                                                                            \
    {                                                                                                                \
#member, static_cast < size_t>(reinterpret_cast <const unsigned char*>(&a->member) - base), sizeof a->member \
    }
    // A field added to the area needs an entry here. Without one its bytes belong to no name, and
    // a change to them is reported only as bytes between the fields.
    return {
        F(selfPointer),
        F(rasterState),
        F(rasterReady),
        F(status),
        F(unused14),
        F(rasterContext),
        F(globalArea),
        F(channelSum0),
        F(channelSum1),
        F(quadPart),
        F(faceMesh),
        F(surroundMesh),
        F(mouthStripA),
        F(mouthStripB),
        F(eyeballA),
        F(eyeballB),
        F(frameMesh),
        F(lashA),
        F(lashB),
        F(outerMesh),
        F(meshPartTable),
        F(unused20768),
        F(modelTextures),
        F(headPivotX),
        F(headPivotY),
        F(headPivotZ),
        F(unused20820),
        F(teethScale),
        F(mouthAdjust),
        F(faceFrame),
        F(faceFrameBase),
        F(faceWidth),
        F(faceHeight),
        F(meshHalfWidth),
        F(meshHalfHeight),
        F(meshWidth),
        F(meshHeight),
        F(rollCentreX),
        F(rollCentreY),
        F(rollAngle),
        F(largeFace),
        F(reserved20969),
        F(unused20970),
        F(eyeballFrame),
        F(exprValue0),
        F(exprValue1),
        F(exprValue2),
        F(exprValue3),
        F(visemeValue0),
        F(visemeValue1),
        F(visemeActive),
        F(unused21021),
        F(templateFlag0),
        F(templateFlag1),
        F(templateIndex0),
        F(templateIndex1),
        F(lifeTemplateIndex0),
        F(lifeTemplateIndex1),
        F(visemeIndex0),
        F(visemeIndex1),
        F(headAxis0),
        F(headAxis1),
        F(headAxis2),
        F(headMoveLive),
        F(shoulder0),
        F(shoulder1),
        F(shoulderExtra),
        F(eyeball),
        F(savedHSE),
        F(reserved21090),
        F(sideRotationX),
        F(sideRotationY),
        F(lifeDefaultTemplate),
        F(glDrawing),
        F(flags),
        F(noAnimation),
        F(unused21213),
        F(comicLevel),
        F(animationStrength),
        F(comicSlots),
        F(unused23108),
        F(headTransform),
        F(unused23152),
        F(fixedEffectCount),
        F(fixedEffects),
        F(fitMeasures),
        F(headerValues),
        F(intensity),
        F(liveValues),
        F(unused23444),
        F(meshDepthScale),
        F(styleList1),
        F(styleList2),
        F(suppressStamps),
        F(unused23482),
        F(earliestKeyTime),
        F(arrayTable),
        F(signature),
        F(unused23676),
        F(arrays.vertices),
        F(arrays.texCoords),
        F(arrays.surroundPoints),
        F(arrays.surroundCoords),
        F(arrays.surroundWeights),
        F(arrays.framePoints),
        F(arrays.frameCoords),
        F(arrays.comicQuads),
        F(arrays.mouthInteriorPoints),
        F(arrays.mouthInteriorCoords),
        F(arrays.mouthStripAPoints),
        F(arrays.mouthStripBPoints),
        F(arrays.eyeballAPoints),
        F(arrays.eyeballBPoints),
        F(arrays.eyeballACoords),
        F(arrays.eyeballBCoords),
        F(arrays.featureGroups),
        F(arrays.channelValues),
        F(arrays.baseVertices),
        F(arrays.mouthStripBBase),
        F(arrays.mouthStripABase),
        F(arrays.boneDelta),
        F(arrays.lidDelta),
        F(arrays.lashADelta),
        F(arrays.lashBDelta),
        F(arrays.faceTargetDelta),
        F(arrays.mouthStripADelta),
        F(arrays.mouthStripBDelta),
        F(arrays.styleDepth),
        F(arrays.styleList1Index),
        F(arrays.styleList1Value),
        F(arrays.styleList2Index),
        F(arrays.styleList2Value),
        F(arrays.lashAPoints),
        F(arrays.lashBPoints),
        F(arrays.lashCoords),
        F(arrays.eyeLayerCoords),
        F(arrays.outerPoints),
        F(arrays.outerCoords),
        F(arrays.styleProfile),
        F(arrays.refBlock.refPoints),
        F(arrays.refBlock.eyeballTexture),
        F(arrays.refBlock.drawScratch),
        F(arrays.refBlock.contourX),
        F(arrays.refBlock.contourY),
        F(arrays.refBlock.contourValues),
        F(arrays.refBlock.curveControl),
        F(arrays.refBlock.curveOutput),
        F(arrays.refBlock.curveSpanLength),
        F(arrays.refBlock.curveSlopeX),
        F(arrays.refBlock.curveSlopeY),
        F(arrays.refBlock.lashDisplacement),
        F(arrays.refBlock.refPixels),
        F(arrays.refBlock.refPixelsSet),
    };
#undef F
}

// The fields whose bytes differ, by name, and whether a byte outside every
// named field differs.
std::vector<std::string> ChangedFields(const std::vector<unsigned char>& before, const _JTPCWorkingArea* area,
                                       size_t size, bool* unnamed)
{
    const auto* now = reinterpret_cast<const unsigned char*>(area);
    // One mark per byte of the area. What stays unmarked after the loop is padding or a member
    // that has no entry in AreaFields.
    std::vector<bool> named(size, false);
    std::vector<std::string> changed;
    for (const Field& f : AreaFields(area)) {
        for (size_t i = f.offset; i < f.offset + f.size; ++i) named[i] = true;
        // Only a difference in bytes counts: a field rewritten with the value it already held goes
        // unseen. That is why the tests fill fields with a pattern and move the record before they
        // call a routine. A pointer such as globalArea is compared as an address, not by what it
        // points to.
        if (std::memcmp(before.data() + f.offset, now + f.offset, f.size) != 0) changed.push_back(f.name);
    }
    *unnamed = false;
    // The result only ever goes from false to true, so one differing byte outside the named fields
    // is enough, wherever it lies.
    for (size_t i = 0; i < size; ++i) *unnamed = *unnamed || (!named[i] && before[i] != now[i]);
    return changed;
}

std::string Join(const std::vector<std::string>& names)
{
    std::string s;
    // The separator goes in front of every name but the first: {"status", "flags"} gives "status,
    // flags", and an empty list gives an empty string.
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// Fails for every changed field that is not listed.
void ExpectWritesOnly(const std::vector<unsigned char>& before, const InitialisedArea& area,
                      const std::set<std::string>& listed, const char* what)
{
    // ChangedFields sets this while the loop below is being set up. The call runs once, before the
    // first pass, so the value is ready for the check at the end even when no field changed.
    bool unnamed = false;
    std::vector<std::string> outside;
    for (const std::string& name : ChangedFields(before, area.Get(), area.Size(), &unnamed)) {
        // The check goes one way. A listed field that did not change is accepted, because a list
        // says what a routine may write and not what it must. A misspelt entry therefore matches
        // nothing, and the real field is reported once it changes.
        if (!listed.count(name)) outside.push_back(name);
    }
    EXPECT_TRUE(outside.empty()) << what << " wrote fields it does not list: " << Join(outside);
    EXPECT_FALSE(unnamed) << what << " wrote bytes between the fields";
}

// The two pointers choose the vector's range constructor, which copies the bytes. The snapshot is
// independent of the area and keeps the old state while the routine runs.
std::vector<unsigned char> Snapshot(const InitialisedArea& area) { return {area.Bytes(), area.Bytes() + area.Size()}; }

// The per-frame state that no fitting routine reads or writes, filled with a
// pattern before each call so that a routine clearing it is caught too.
void FillFrameState(_JTPCWorkingArea* a)
{
    // The parameter is a reference to the field's own type, so an array keeps its full size in
    // sizeof. Passed by value it would decay to a pointer, and only that pointer's bytes would be
    // filled.
    const auto fill = [](auto& field) { std::memset(&field, 0x5A, sizeof field); };
    fill(a->channelSum0);
    fill(a->channelSum1);
    fill(a->exprValue0);
    fill(a->exprValue3);
    fill(a->visemeValue1);
    fill(a->headMoveLive);
    fill(a->savedHSE);
    fill(a->headTransform);
    fill(a->intensity);
    fill(a->arrays.channelValues);
    fill(a->arrays.boneDelta);
    fill(a->arrays.lidDelta);
    fill(a->arrays.lashADelta);
    fill(a->arrays.lashBDelta);
    fill(a->arrays.faceTargetDelta);
    fill(a->arrays.mouthStripADelta);
    fill(a->arrays.mouthStripBDelta);
    fill(a->arrays.outerPoints);
    fill(a->arrays.outerCoords);
    fill(a->arrays.eyeLayerCoords);
    fill(a->arrays.refBlock.refPoints);
    fill(a->arrays.refBlock.drawScratch);
}

// The lists of the headers of JTPCFit.h, field by field.
const std::set<std::string> kFittingScratch = {
    "arrays.refBlock.contourX",     "arrays.refBlock.contourY",    "arrays.refBlock.contourValues",
    "arrays.refBlock.curveControl", "arrays.refBlock.curveOutput", "arrays.refBlock.curveSpanLength",
    "arrays.refBlock.curveSlopeX",  "arrays.refBlock.curveSlopeY",
};

std::set<std::string> Union(std::initializer_list<std::set<std::string>> sets)
{
    // The sets may overlap, since a name inserted twice is kept once.
    std::set<std::string> all;
    for (const auto& s : sets) all.insert(s.begin(), s.end());
    return all;
}

// The sets at namespace scope are built from top to bottom, and this one copies kFittingScratch. A
// set must stay below those it is made from, or it would read one that is not yet constructed.
const std::set<std::string> kFitFaceWrites = Union({kFittingScratch,
                                                    {"faceWidth",
                                                     "faceHeight",
                                                     "meshHalfWidth",
                                                     "meshHalfHeight",
                                                     "meshWidth",
                                                     "meshHeight",
                                                     "rollCentreX",
                                                     "rollCentreY",
                                                     "rollAngle",
                                                     "fitMeasures",
                                                     "headPivotX",
                                                     "headPivotY",
                                                     "headPivotZ",
                                                     "teethScale",
                                                     "mouthAdjust",
                                                     "faceFrame",
                                                     "largeFace",
                                                     "eyeballFrame",
                                                     "headerValues",
                                                     "arrays.vertices",
                                                     "arrays.baseVertices",
                                                     "arrays.texCoords",
                                                     "arrays.surroundPoints",
                                                     "arrays.surroundCoords",
                                                     "arrays.framePoints",
                                                     "arrays.frameCoords",
                                                     "arrays.mouthStripAPoints",
                                                     "arrays.mouthStripBPoints",
                                                     "arrays.mouthStripABase",
                                                     "arrays.mouthStripBBase",
                                                     "arrays.eyeballAPoints",
                                                     "arrays.eyeballBPoints",
                                                     "arrays.eyeballACoords",
                                                     "arrays.eyeballBCoords",
                                                     "arrays.lashAPoints",
                                                     "arrays.lashBPoints",
                                                     "arrays.featureGroups",
                                                     "arrays.comicQuads",
                                                     "arrays.refBlock.eyeballTexture",
                                                     "arrays.refBlock.lashDisplacement"}});
// JTPCDetect may write what the face fitting writes and two fields more. The refPixels field
// itself is not listed, so a change to it fails the test although refPixelsSet may change.
const std::set<std::string> kDetectWrites = Union({kFitFaceWrites, {"status", "arrays.refBlock.refPixelsSet"}});
// Without roll correction the roll is left as it stands.
const std::set<std::string> kDetectUprightWrites = [] {
    // Works on a copy, so the list used with roll correction keeps its three roll fields. Erasing
    // a name that is not in the set does nothing and gives no error, so these names must match the
    // entries above exactly.
    std::set<std::string> s = kDetectWrites;
    for (const char* roll : {"rollCentreX", "rollCentreY", "rollAngle"}) s.erase(roll);
    return s;
}();
// Unlike the build of a fitted record, this one may write fitMeasures and the contour arrays, but
// not baseVertices, the head pivot, the eyeballs or the lashes.
const std::set<std::string> kSparseBuildWrites = Union(
    {kFittingScratch,
     {"fitMeasures", "arrays.vertices", "arrays.surroundPoints", "arrays.mouthStripAPoints", "arrays.mouthStripBPoints",
      "arrays.featureGroups", "arrays.comicQuads"}});
// The five curve arrays are named one by one instead of joining kFittingScratch, because that set
// would also allow the three contour arrays. Of the head pivot only X and Z are allowed.
const std::set<std::string> kFittedBuildWrites = {"headPivotX",
                                                  "headPivotZ",
                                                  "teethScale",
                                                  "eyeballFrame",
                                                  "headerValues",
                                                  "arrays.vertices",
                                                  "arrays.baseVertices",
                                                  "arrays.surroundPoints",
                                                  "arrays.mouthStripAPoints",
                                                  "arrays.mouthStripBPoints",
                                                  "arrays.mouthStripABase",
                                                  "arrays.mouthStripBBase",
                                                  "arrays.eyeballAPoints",
                                                  "arrays.eyeballBPoints",
                                                  "arrays.eyeballACoords",
                                                  "arrays.eyeballBCoords",
                                                  "arrays.lashAPoints",
                                                  "arrays.lashBPoints",
                                                  "arrays.refBlock.eyeballTexture",
                                                  "arrays.refBlock.lashDisplacement",
                                                  "arrays.refBlock.curveControl",
                                                  "arrays.refBlock.curveOutput",
                                                  "arrays.refBlock.curveSpanLength",
                                                  "arrays.refBlock.curveSlopeX",
                                                  "arrays.refBlock.curveSlopeY"};
// The base vertices are left out, so moving one mesh point must change the current vertices alone.
const std::set<std::string> kSetMeshPointWrites = {
    "arrays.vertices",       "arrays.texCoords",      "arrays.surroundPoints", "arrays.surroundCoords",
    "arrays.framePoints",    "arrays.frameCoords",    "arrays.eyeballAPoints", "arrays.eyeballBPoints",
    "arrays.eyeballACoords", "arrays.eyeballBCoords", "eyeballFrame",          "arrays.refBlock.eyeballTexture"};

// Owns one image for the length of a scope. Copying is deleted because two copies would both
// destroy the same image.
class Picture {
public:
    Picture()
    {
        ZTImageReset(&m_image, ZT_MEMORY_HEAP, false, 96, 96);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // creation is recorded here and the test goes on.
        EXPECT_EQ(ZTImageCreate(&m_image, 400, 400, ZT_PIXEL_BGRA32), ZT::ZT_OK);
    }
    ~Picture() { ZTImageDestroy(&m_image); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    // The pointer is borrowed: it is valid only as long as this Picture lives.
    _ZTImage* Get() { return &m_image; }

private:
    _ZTImage m_image{};
};

// A fresh type-0 record: eyes and mouth corners of a 400 x 400 picture,
// the face tilted by tilt pixels from eye A to eye B.
std::unique_ptr<_JTPCControlPoint> Record(double tilt)
{
    auto r = std::make_unique<_JTPCControlPoint>();
    std::memset(r.get(), 0, sizeof *r);
    // Runs after the clearing and before the assignments below, so that the type and the four
    // points set here are the ones that stand.
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(r.get());
    r->type = 0;
    r->points[0] = {FixRound(150), FixRound(150)};
    r->points[1] = {FixRound(250), FixRound(150 + tilt)};
    // This mouth corner lies on eye B's side and drops by the same tilt. With a tilt of 20 the eye
    // line falls 20 over 100 pixels, about 11 degrees, while the mouth line falls 20 over 60,
    // about 18 degrees.
    r->points[2] = {FixRound(230), FixRound(230 + tilt)};
    r->points[3] = {FixRound(170), FixRound(230)};
    return r;
}

TEST(AreaWrites, FittingWritesOnlyTheFieldsItLists)
{
    struct Case {
        const char* name;
        uint32_t flags;
        double tilt;
        bool refit;  // fit the record that the first fitting completed, again
        // Points to one of the sets above, which live as long as the program.
        const std::set<std::string>* writes;
    };
    // The first two cases differ only in flag 0x02, which decides whether the three roll fields
    // may change. Both use a tilted face, so that a roll measured in spite of a cleared flag would
    // show as a difference.
    const Case cases[] = {
        {"roll corrected, a tilted face", 0x23, 20, false, &kDetectWrites},
        {"upright", 0x21, 20, false, &kDetectUprightWrites},
        {"upright, inner lips closed", 0x25, 0, false, &kDetectUprightWrites},
        {"a fitted record fitted again", 0x23, 12, true, &kDetectWrites},
    };
    for (const Case& c : cases) {
        // Picture, area and record are made anew for each case, so no case starts from what an
        // earlier one wrote.
        Picture picture;
        InitialisedArea area;
        ASSERT_EQ(area.Result(), 0);
        // Set before the snapshot, and in none of the lists, so a routine that altered the flags
        // would fail the test.
        area->flags = c.flags;
        auto record = Record(c.tilt);
        if (c.refit) {
            // This first fitting comes before the snapshot, so its own writes are not judged. It
            // completes the record that the second call then fits.
            ASSERT_EQ(JTPCDetect(area.Get(), record.get(), picture.Get()), 0) << c.name;
        }
        // Comes after the first fitting of a refit case. Filled earlier, the pattern could be
        // cleared by that call already, and a second clearing would leave no difference to see.
        FillFrameState(area.Get());
        const std::vector<unsigned char> before = Snapshot(area);
        ASSERT_EQ(JTPCDetect(area.Get(), record.get(), picture.Get()), 0) << c.name;
        ExpectWritesOnly(before, area, *c.writes, c.name);
    }
}

// The mesh build as the frame preparation runs it, and a single moved mesh
// point, on a fitted area whose record has moved since.
TEST(AreaWrites, MeshBuildsAndMeshPointsWriteOnlyTheFieldsTheyList)
{
    // The builds and the mesh point are held to the same lists with and without roll correction.
    for (uint32_t flags : {0x23u, 0x21u}) {
        Picture picture;
        InitialisedArea area;
        area->flags = flags;
        auto record = Record(16);
        ASSERT_EQ(JTPCDetect(area.Get(), record.get(), picture.Get()), 0);
        // Building the unchanged record could reproduce the bytes that fitting left, which would
        // hide writes. Moving each point by 3 pixels across and 2 up gives the build different
        // input.
        for (_JTPCPoint2& p : record->points) p = {p.x + FixRound(3), p.y - FixRound(2)};
        record->header[kJTPCHeaderGroupCount - 1][2] = 200;

        FillFrameState(area.Get());
        std::vector<unsigned char> before = Snapshot(area);
        // Success is reported in different ways here: JTPCDetect returns 0, JTPCBuildMesh a true
        // value and JTPCSetMeshPoint 1.
        ASSERT_TRUE(JTPCBuildMesh(area.Get(), record.get()));
        ExpectWritesOnly(before, area, kFittedBuildWrites, "the build of a fitted record");

        // A copy that differs from the fitted record only in its type, so the type alone selects
        // the other build.
        _JTPCControlPoint sparse = *record;
        sparse.type = JTPC_POINTS_TYPE2;
        // A new snapshot is needed for each call. Against the first one, the fitted build's
        // changes to headPivotX or the lashes would count as writes of the sparse build, whose
        // list lacks them. The frame pattern needs no refill, as a call that disturbed it has
        // failed already.
        before = Snapshot(area);
        ASSERT_TRUE(JTPCBuildMesh(area.Get(), &sparse));
        ExpectWritesOnly(before, area, kSparseBuildWrites, "the build of a sparse record");

        const _JTPCMeshPointSetting setting = {40, FixRound(120), FixRound(260)};
        before = Snapshot(area);
        // Runs on the area as the sparse build left it, so the order of the three calls is part of
        // what is tested.
        ASSERT_EQ(JTPCSetMeshPoint(area.Get(), &setting), 1);
        ExpectWritesOnly(before, area, kSetMeshPointWrites, "JTPCSetMeshPoint");
    }
}

}  // namespace

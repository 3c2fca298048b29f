// The states of a working area that the face core's routines assume (laid
// out, initialised) are asserted in a Debug build: a routine handed a block
// short of its state stops there instead of writing through stale pointers.
// A Release build compiles the asserts out, and these tests are skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "AreaFixture.h"
#include "InitialisedArea.h"
#include "fit/JTPCContour.h"
#include "fit/JTPCDerived.h"
#include "fit/JTPCFit.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "morph/JTPCHeadRotation.h"
#include "morph/JTPCTransform.h"
#include "setup/JTPCInit.h"

namespace {

enum Needs { kLaidOut, kInitialised };

struct Call {
    const char* name;
    Needs needs;
    std::function<void(_JTPCWorkingArea*)> run;
};

const Call kCalls[] = {
    {"JTPCComputeGroupBoxes", kLaidOut, [](_JTPCWorkingArea* a) { ZT::internal::JTPCComputeGroupBoxes(a); }},
    {"JTPCResetPointSets", kLaidOut, [](_JTPCWorkingArea* a) { ZT::internal::JTPCResetPointSets(a); }},
    {"SetDefaultMeshStyle", kLaidOut, [](_JTPCWorkingArea* a) { CJTPlayerCoreAPI::SetDefaultMeshStyle(a); }},
    {"JTPCInitializeHSEData", kLaidOut, [](_JTPCWorkingArea* a) { CJTPlayerCoreAPI::JTPCInitializeHSEData(a); }},
    {"JTPCLipAndEyeCurves", kLaidOut, [](_JTPCWorkingArea* a) { JTPCLipAndEyeCurves(a); }},
    {"JTPCClampGroup", kInitialised, [](_JTPCWorkingArea* a) { JTPCClampGroup(a, 8); }},
    {"JTPCMoveGroup", kInitialised, [](_JTPCWorkingArea* a) { JTPCMoveGroup(a, 8, 0x10000, 0, 0); }},
    {"JTPCScalePointPart", kInitialised,
     [](_JTPCWorkingArea* a) { JTPCScalePointPart(a, 101, 0x10000, 0x10000, 0, 0); }},
    {"JTPCRotateHeadParts", kInitialised, [](_JTPCWorkingArea* a) { JTPCRotateHeadParts(a, 1, 40); }},
    {"JTPCUpdateOuterMesh", kInitialised, [](_JTPCWorkingArea* a) { JTPCUpdateOuterMesh(a); }},
    {"JTPCCalcTexCoords", kInitialised, [](_JTPCWorkingArea* a) { JTPCCalcTexCoords(a); }},
    {"JTPCEyeballFrame", kInitialised, [](_JTPCWorkingArea* a) { JTPCEyeballFrame(a); }},
    {"JTPCRollMesh", kInitialised, [](_JTPCWorkingArea* a) { JTPCRollMesh(a, 3); }},
};

TEST(Preconditions, RoutinesStopOnAnAreaShortOfTheStateTheyAssume)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the asserts are compiled out of a Release build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Call& c : kCalls) {
        // A block as the player allocates it: nothing laid out.
        FreshArea fresh;
        EXPECT_DEATH(c.run(fresh.Get()), "JTPCIsLaidOut|JTPCIsInitialised") << c.name << " on a fresh block";
        if (c.needs == kInitialised) {
            // Laid out, but neither initialised nor signed.
            FreshArea laidOut;
            CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(laidOut.Get());
            EXPECT_DEATH(c.run(laidOut.Get()), "JTPCIsInitialised") << c.name << " on a laid-out area";
        }
        // The state the routine assumes: it runs.
        InitialisedArea area;
        ASSERT_EQ(area.Result(), 0);
        c.run(area.Get());
    }
#endif
}

}  // namespace

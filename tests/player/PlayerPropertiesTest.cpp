// The two property entry points: what each id stores, passes on to the face
// core or does at once, the character index rules and the refusals.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PlayerTestSupport.h"
#include "ZTPlatformTimer.h"
#include "model/JTPCCoreAPI.h"
#include "settings/JTPCState.h"

using playertest::PlayerProbe;
using playertest::ViewLog;

namespace {

// Every byte of the player, its global area and its characters' areas.
struct Snapshot {
    std::vector<uint8_t> player;
    std::vector<uint8_t> global;
    std::vector<std::vector<uint8_t>> areas;
    std::vector<std::vector<uint8_t>> members;

    // The vectors compare by length and content, so a changed number of characters makes two
    // snapshots differ as well as a changed byte.
    bool operator==(const Snapshot&) const = default;
};

// Copies the raw bytes of an object, with pointers taken as plain values. The size argument is for
// blocks whose length is not sizeof(T), such as the working areas, whose size the core reports at
// run time.
template <class T>
std::vector<uint8_t> Bytes(const T* object, size_t size = sizeof(T))
{
    const auto* p = reinterpret_cast<const uint8_t*>(object);
    return std::vector<uint8_t>(p, p + size);
}

Snapshot Take(const PlayerProbe& player)
{
    Snapshot s;
    // The cast makes T the base class, so the bytes stop at the end of CJTPlayerObject and nothing
    // the probe may add is compared.
    s.player = Bytes(static_cast<const CJTPlayerObject*>(&player));
    // The global area is read without a null check, so a snapshot needs a player that has been
    // started.
    s.global = Bytes(player.m_pGlobalArea);
    for (const CJTPlayerDataMember* member : player.m_Characters) {
        s.areas.push_back(Bytes(member->m_pWorkingArea, CJTPlayerCoreAPI::JTPCFGetWorkingMemorySize()));
        // The fields before the clip vectors: the vectors' own bytes are
        // pointers into storage the player does not touch here.
        s.members.push_back(Bytes(member, offsetof(CJTPlayerDataMember, m_ClipIndex)));
    }
    return s;
}

// Gives each test a started player with two characters, so indices 0 and 1 are valid and 2 is the
// first one past the end. The log still holds the start-up calls, which is why tests that compare
// the call list clear it first.
class PlayerProperties : public ::testing::Test {
protected:
    void SetUp() override
    {
        playertest::StartWithRecordingView(player, log);
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use
        // characters 0 and 1 without checking.
        ASSERT_EQ(player.SetNumOfChar(2), 0u);
    }

    uint32_t Flags(size_t i) const { return player.Area(i)->flags; }
    uint32_t GlobalFlags() const { return player.m_pGlobalArea->flags; }

    std::shared_ptr<ViewLog> log = std::make_shared<ViewLog>();
    PlayerProbe player;
};

TEST_F(PlayerProperties, UnknownIdsAreRefusedWithNothingChanged)
{
    const unsigned int unknown[] = {0,  5,  6,  21, 22, 27, 28,  29,   30,   31,   37,   44,         45,        46,
                                    47, 48, 49, 50, 51, 52, 53,  54,   55,   57,   59,   60,         65,        66,
                                    67, 68, 69, 73, 74, 99, 999, 1000, 1001, 1002, 1004, 0x7FFFFFFF, 0xFFFFFFFF};
    const Snapshot before = Take(player);
    for (unsigned int id : unknown) {
        // The result is the same for valid and invalid indices, so the id is judged before the
        // index. The code 0x80000001 also keeps an unknown id apart from 0x80000000, the answer to
        // a bad index.
        for (int index : {-1, 0, 1, 2}) {
            EXPECT_EQ(player.SetPlayerProperty(id, index, 1, 1), 0x80000001u) << id << " " << index;
        }
    }
    EXPECT_TRUE(Take(player) == before);
    EXPECT_TRUE(log->calls.size() == 8u);  // the start-up's calls only
}

TEST_F(PlayerProperties, AnIndexThatNamesNoCharacterChangesNothing)
{
    int32_t block[5] = {1, 2, 3, 4, 5};
    // Ids acting on one character (and those acting on one or all, for a
    // non-negative index): 0x80000000 for index 2 of two characters.
    struct Case {
        unsigned int id;
        unsigned int value;
        intptr_t value2;
    };
    const Case cases[] = {
        {2, 1, 0},
        {3, 100, 0},
        {7, 1, 0},
        {10, 0, 0},
        {15, 0, 0},
        {16, 1, 0},
        {23, 0, reinterpret_cast<intptr_t>(block)},
        {26, 1, 0},
        {32, 0, reinterpret_cast<intptr_t>(block)},
        {33, 0, reinterpret_cast<intptr_t>(block)},
        {36, 0, reinterpret_cast<intptr_t>(block)},
        {43, 0, 0},
        {62, 0, 1},
        {63, 0, 0},
        {64, 0, 0},
    };
    // Character 0 gets the mark that property 43 moves. If 43 cleared the marks before checking
    // its index, this bit would vanish and the snapshot comparison below would fail.
    player.Area(0)->flags |= 0x40;
    const Snapshot before = Take(player);
    for (const Case& c : cases) {
        // 2 is the first index past the two characters and catches an off-by-one check; 1000 is
        // far outside.
        for (int index : {2, 1000}) {
            EXPECT_EQ(player.SetPlayerProperty(c.id, index, c.value, c.value2), 0x80000000u) << c.id << " " << index;
        }
    }
    // Ids acting on one character only refuse a negative index as well.
    for (unsigned int id : {3u, 7u, 15u, 23u, 26u, 32u, 33u, 36u, 62u, 63u, 64u}) {
        // Ids 2, 10, 16 and 43 from the table above are left out, because for them a negative
        // index is valid: the first three act on every character, and 43 clears the mark
        // everywhere.
        EXPECT_EQ(player.SetPlayerProperty(id, -1, 1, 0), 0x80000000u) << id;
    }
    EXPECT_TRUE(Take(player) == before);
    // The mouth settings ignore a bad index.
    EXPECT_EQ(player.SetPlayerProperty(8, 2, 1, 0), 0u);
    // The result is 0 here, so a caller cannot tell from it that nothing was stored.
    EXPECT_EQ(player.SetPlayerProperty(9, -1, 3, 4), 0u);
    EXPECT_TRUE(Take(player) == before);
}

TEST_F(PlayerProperties, ANegativeIndexActsOnEveryCharacter)
{
    struct Case {
        unsigned int id;
        uint32_t bit;
    };
    for (const Case& c : {Case{10, 0x20}, Case{16, 0x02}, Case{2, 0x01}}) {
        SCOPED_TRACE(c.id);
        // New characters already have all three bits set, so they are switched off first;
        // otherwise the check after switching on would prove nothing.
        ASSERT_EQ(player.SetPlayerProperty(c.id, -1, 0, 0), 0u);
        EXPECT_EQ(Flags(0) & c.bit, 0u);
        EXPECT_EQ(Flags(1) & c.bit, 0u);
        ASSERT_EQ(player.SetPlayerProperty(c.id, -1, 1, 0), 0u);
        EXPECT_EQ(Flags(0) & c.bit, c.bit);
        EXPECT_EQ(Flags(1) & c.bit, c.bit);
        // With the bit on in both characters, switching it off in character 1 alone shows that a
        // non-negative index reaches just that one.
        ASSERT_EQ(player.SetPlayerProperty(c.id, 1, 0, 0), 0u);
        EXPECT_EQ(Flags(0) & c.bit, c.bit);
        EXPECT_EQ(Flags(1) & c.bit, 0u);
        // The core leaves 501 in status after a call it accepts; refusals leave negative values,
        // such as -504 for the intensity and -511 for the effect count.
        EXPECT_EQ(player.Area(1)->status, 501);
    }
    PlayerProbe empty;
    // Acting on all of no characters is a success with nothing to do, whereas naming character 0
    // on an empty player is refused with 0x80000000.
    EXPECT_EQ(empty.SetPlayerProperty(16, -1, 1, 0), 0u);
}

TEST_F(PlayerProperties, IdleModeOnRestartsTheIdleClocksOfTheCharactersItActsOn)
{
    // 7 is a marker value: a clock that still reads 7 was not restarted.
    for (CJTPlayerDataMember* member : player.m_Characters) member->m_dwLifeStartTick = 7;
    player.m_dwLifeStartTick = 7;
    ASSERT_EQ(player.SetPlayerProperty(2, 1, 1, 0), 0u);
    EXPECT_EQ(player.m_Characters[0]->m_dwLifeStartTick, 7u);
    const uint32_t single = player.m_Characters[1]->m_dwLifeStartTick;
    EXPECT_NE(single, 7u);
    // The two readings bracket the call, so that the new clock value can be checked without
    // knowing it exactly.
    const uint32_t before = ZT::platform::TickCount();
    ASSERT_EQ(player.SetPlayerProperty(2, -1, 1, 0), 0u);
    const uint32_t after = ZT::platform::TickCount();
    for (const CJTPlayerDataMember* member : player.m_Characters) {
        // Comparing unsigned differences keeps the check right when the tick counter wraps. With
        // before = 0xFFFFFFFE, a clock of 1 and after = 3, the test is 3 <= 5, while comparing the
        // values directly would fail.
        EXPECT_EQ(member->m_dwLifeStartTick - before <= after - before, true);
        // Every character and the player itself must get the same tick; reading the clock anew for
        // each could give values that differ.
        EXPECT_EQ(member->m_dwLifeStartTick, player.m_dwLifeStartTick);
    }
    EXPECT_EQ(Flags(0) & 1u, 1u);
    EXPECT_EQ(Flags(1) & 1u, 1u);
    // Idle mode off leaves the clocks.
    player.m_dwLifeStartTick = 5;
    ASSERT_EQ(player.SetPlayerProperty(2, -1, 0, 0), 0u);
    EXPECT_EQ(player.m_dwLifeStartTick, 5u);
    EXPECT_EQ(Flags(0) & 1u, 0u);
}

TEST_F(PlayerProperties, TheFitModeIsCheckedBeforeTheFaceCoreSeesIt)
{
    struct Case {
        unsigned int value;
        uint32_t result;
        uint32_t fit;
    };
    // The rows depend on their order. Each accepted value replaces the previous bit, so exactly
    // one of the three is set, and the two refused values must leave the 0x40000 set by value 2.
    const Case cases[] = {
        {0, 0, 0x20000},
        {1, 0, 0x10000},
        {2, 0, 0x40000},
        {3, 0x80000012u, 0x40000},
        {0xFFFFFFFF, 0x80000012u, 0x40000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player.SetPlayerProperty(1, 0, c.value, 0), c.result) << c.value;
        EXPECT_EQ(GlobalFlags() & 0x70000u, c.fit) << c.value;
    }
}

TEST_F(PlayerProperties, GlobalSwitches)
{
    struct Case {
        unsigned int id;
        bool fromValue2;  // the switch travels in the fourth argument
        uint32_t bit;
    };
    const Case cases[] = {{11, true, 128}, {17, false, 16}, {38, true, 8},  {42, true, 256},
                          {61, false, 32}, {70, false, 4},  {71, false, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Where the switch travels in the fourth argument, the third carries the opposite value,
        // so reading the wrong one fails. Id 11 gets (0, 1) for on and (1, 0) for off, while id 17
        // gets (1, 0) and (0, 0).
        EXPECT_EQ(player.SetPlayerProperty(c.id, -1, c.fromValue2 ? 0 : 1, c.fromValue2 ? 1 : 0), 0u);
        EXPECT_EQ(GlobalFlags() & c.bit, c.bit);
        EXPECT_EQ(player.SetPlayerProperty(c.id, -1, c.fromValue2 ? 1 : 0, 0), 0u);
        EXPECT_EQ(GlobalFlags() & c.bit, 0u);
    }
    // Property 4 toggles the plain white backdrop.
    const uint32_t white = GlobalFlags() & 1u;
    // The arguments are the same in both calls, yet the bit flips each time: this property has no
    // on or off value, and two calls restore the first state.
    EXPECT_EQ(player.SetPlayerProperty(4, 0, 0, 0), 0u);
    EXPECT_EQ(GlobalFlags() & 1u, white ^ 1u);
    EXPECT_EQ(player.SetPlayerProperty(4, 0, 0, 0), 0u);
    EXPECT_EQ(GlobalFlags() & 1u, white);
    // Background colour and clip rectangle.
    EXPECT_EQ(player.SetPlayerProperty(14, 0, 0, 0x00332211), 0u);
    EXPECT_EQ(player.m_pGlobalArea->backgroundColour, 0x00332211u);
    int32_t clip[6] = {1, 2, 30, 40, 4, 3};
    EXPECT_EQ(player.SetPlayerProperty(35, 0, 0, reinterpret_cast<intptr_t>(clip)), 0u);
    EXPECT_EQ(player.m_pGlobalArea->clipRectSet, 1);
    // All six numbers are kept in the order given. A null pointer, passed next, is a valid request
    // that switches the rectangle off.
    EXPECT_EQ(std::memcmp(player.m_pGlobalArea->clipRect, clip, sizeof clip), 0);
    EXPECT_EQ(player.SetPlayerProperty(35, 0, 0, 0), 0u);
    EXPECT_EQ(player.m_pGlobalArea->clipRectSet, 0);
}

TEST_F(PlayerProperties, AreaSettings)
{
    // Intensity 0 to 512 (as v / 255 in 16.16); 513 is refused and kept out.
    ASSERT_EQ(player.SetPlayerProperty(3, 0, 255, 0), 0u);
    // 255 / 255 is 1, which in 16.16 is 0x10000.
    EXPECT_EQ(player.Area(0)->intensity, 0x10000);
    // A value out of range has its own code, 0x80000010, so it can be told from a bad index, and
    // the core records -504 in the status of that character.
    EXPECT_EQ(player.SetPlayerProperty(3, 0, 513, 0), 0x80000010u);
    EXPECT_EQ(player.Area(0)->intensity, 0x10000);
    EXPECT_EQ(player.Area(0)->status, -504);

    struct Case {
        unsigned int id;
        bool fromValue2;
        uint32_t bit;
    };
    // None of these bits is part of the 0x23 a new character starts with, so a bit found in
    // character 0 would mean the call reached the wrong character.
    for (const Case& c : {Case{7, false, 4}, Case{26, false, 0x10}, Case{62, true, 8}}) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(player.SetPlayerProperty(c.id, 1, c.fromValue2 ? 0 : 1, c.fromValue2 ? 1 : 0), 0u);
        EXPECT_EQ(Flags(1) & c.bit, c.bit);
        EXPECT_EQ(Flags(0) & c.bit, 0u);
        ASSERT_EQ(player.SetPlayerProperty(c.id, 1, c.fromValue2 ? 1 : 0, 0), 0u);
        EXPECT_EQ(Flags(1) & c.bit, 0u);
    }

    int32_t three[3] = {10, -20, 30};
    ASSERT_EQ(player.SetPlayerProperty(32, 0, 0, reinterpret_cast<intptr_t>(three)), 0u);
    EXPECT_EQ(std::memcmp(player.Area(0)->mouthAdjust, three, sizeof three), 0);
    // A null pointer returns 0 and keeps the three values stored before, unlike property 35, where
    // null switches the setting off.
    ASSERT_EQ(player.SetPlayerProperty(32, 0, 0, 0), 0u);
    EXPECT_EQ(std::memcmp(player.Area(0)->mouthAdjust, three, sizeof three), 0);

    // The status is set to 0 first because the earlier calls may already have left 501 there.
    player.Area(0)->status = 0;
    EXPECT_EQ(player.SetPlayerProperty(63, 0, 0, 0), 0u);
    EXPECT_EQ(player.Area(0)->status, 501);
}

TEST_F(PlayerProperties, FixedEffectsTakeACountOfZeroToFour)
{
    _JTPCFixedEffectList list{};
    list.count = 2;
    list.effects[0].effect = 3;
    list.effects[0].layer = 1;
    list.effects[1].effect = 5;
    list.effects[1].layer = 2;
    ASSERT_EQ(player.SetPlayerProperty(36, 0, 0, reinterpret_cast<intptr_t>(&list)), 0u);
    EXPECT_EQ(player.Area(0)->fixedEffectCount, 2);
    EXPECT_EQ(player.Area(0)->fixedEffects[1].effect, 5);
    EXPECT_EQ(player.Area(0)->fixedEffects[1].layer, 2);

    list.count = 5;
    // The count is checked before anything is taken over, so a list of 5 is refused whole and the
    // earlier two effects stay. The result is the general 0x80000000; the reason is found in the
    // status, -511.
    EXPECT_EQ(player.SetPlayerProperty(36, 0, 0, reinterpret_cast<intptr_t>(&list)), 0x80000000u);
    EXPECT_EQ(player.Area(0)->status, -511);
    EXPECT_EQ(player.Area(0)->fixedEffectCount, 2);
    // A null list does nothing at all.
    player.Area(0)->status = 0;
    EXPECT_EQ(player.SetPlayerProperty(36, 0, 0, 0), 0u);
    // A status still at 0 shows that the call never reached the core, which would have written 501
    // or a negative value.
    EXPECT_EQ(player.Area(0)->status, 0);
}

TEST_F(PlayerProperties, TheLiveValuesPointerTravelsInTheWideArgument)
{
    // A block above 4 GiB: its address does not fit the 32-bit argument.
    void* hint = reinterpret_cast<void*>(uintptr_t{0x7e5500000000});
    // Without MAP_FIXED the address is just a hint and the kernel may place the page elsewhere, so
    // the assertion on the address below is what guarantees that the pointer needs more than 32
    // bits.
    void* page = mmap(hint, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    ASSERT_GT(reinterpret_cast<uintptr_t>(page), uintptr_t{0xFFFFFFFF});
    // All the numbers differ, so a value that lands in the wrong field fails the comparison.
    const _JTPCLiveValues values{1, {11, 12, 13}, {21, 22}, {31, 32, 33, 34}};
    std::memcpy(page, &values, sizeof values);
    // The third argument is 0, so the block can be reached through the fourth alone.
    EXPECT_EQ(player.SetPlayerProperty(23, 1, 0, reinterpret_cast<intptr_t>(page)), 0u);
    EXPECT_EQ(std::memcmp(&player.Area(1)->liveValues, &values, sizeof values), 0);
    EXPECT_EQ(player.Area(1)->status, 501);
    // Null switches the block off and keeps its values.
    EXPECT_EQ(player.SetPlayerProperty(23, 1, 0, 0), 0u);
    EXPECT_EQ(player.Area(1)->liveValues.on, 0);
    // The core keeps its own copy of the block, so the values survive the null call and the page
    // can be unmapped afterwards.
    EXPECT_EQ(player.Area(1)->liveValues.eyeball[3], 34);
    munmap(page, 4096);
}

TEST_F(PlayerProperties, TheMarkOfOneCharacterMoves)
{
    ASSERT_EQ(player.SetPlayerProperty(43, 0, 0, 0), 0u);
    EXPECT_EQ(Flags(0) & 0x40u, 0x40u);
    EXPECT_EQ(Flags(1) & 0x40u, 0u);
    // Marking character 1 also removes the mark from character 0, so at most one character has it.
    ASSERT_EQ(player.SetPlayerProperty(43, 1, 0, 0), 0u);
    EXPECT_EQ(Flags(0) & 0x40u, 0u);
    EXPECT_EQ(Flags(1) & 0x40u, 0x40u);
    // A bad index is checked before any mark is cleared.
    EXPECT_EQ(player.SetPlayerProperty(43, 7, 0, 0), 0x80000000u);
    EXPECT_EQ(Flags(1) & 0x40u, 0x40u);
    // With a negative index the mark is removed from every character and given to none. This
    // differs from ids 2, 10 and 16, where the third argument decides whether the bit goes on or
    // off.
    ASSERT_EQ(player.SetPlayerProperty(43, -1, 0, 0), 0u);
    EXPECT_EQ(Flags(0) & 0x40u, 0u);
    EXPECT_EQ(Flags(1) & 0x40u, 0u);
}

TEST_F(PlayerProperties, StoredValues)
{
    EXPECT_EQ(player.SetPlayerProperty(8, 1, 1, 0), 0u);
    EXPECT_EQ(player.m_Characters[1]->m_bCloseMouth, 1);
    // The first value is signed but travels in an unsigned argument: -40 arrives as 0xFFFFFFD8 and
    // must be read back as -40.
    EXPECT_EQ(player.SetPlayerProperty(9, 0, static_cast<unsigned int>(-40), 25), 0u);
    EXPECT_EQ(player.m_Characters[0]->m_nInitMouthA, -40);
    EXPECT_EQ(player.m_Characters[0]->m_nInitMouthB, 25);
    EXPECT_EQ(player.SetPlayerProperty(12, 0, 4, 0), 0u);
    EXPECT_EQ(player.m_nPreviewMode, 4);
    // The preview is drawn at once, which answers the request.
    EXPECT_EQ(player.m_bPreviewPending, 0);
    // A mode no frame can draw stays requested for the next frame.
    EXPECT_EQ(player.SetPlayerProperty(12, 0, 9, 0), 0u);
    EXPECT_EQ(player.m_nPreviewMode, 9);
    EXPECT_EQ(player.m_bPreviewPending, 1);
    EXPECT_EQ(player.m_bForceRender, 1);
    _ZTImage target{};
    EXPECT_EQ(player.SetPlayerProperty(13, 0, 0, reinterpret_cast<intptr_t>(&target)), 0u);
    // The player stores the address of the image and not a copy, so the image has to live as long
    // as the player may draw into it.
    EXPECT_EQ(player.m_pTargetImage, &target);
    // Mode 9 left this flag at 1, so it is cleared here to make sure that property 18 is what sets
    // it.
    player.m_bForceRender = 0;
    EXPECT_EQ(player.SetPlayerProperty(18, 0, 0, 0), 0u);
    EXPECT_EQ(player.m_bForceRender, 1);
    EXPECT_EQ(player.SetPlayerProperty(19, 0, 1, 0), 0u);
    EXPECT_EQ(player.m_bRenderSuspended, 1);
    EXPECT_EQ(player.SetPlayerProperty(25, 0, 9, 0), 0u);
    EXPECT_EQ(player.m_nProp25, 9);
    EXPECT_EQ(player.SetPlayerProperty(34, 0, 8, 0), 0u);
    EXPECT_EQ(player.m_nProp34, 8);
    EXPECT_EQ(player.SetPlayerProperty(56, 0, 1200, 0), 0u);
    EXPECT_EQ(player.m_nStartMs, 1200u);
    EXPECT_EQ(player.SetPlayerProperty(58, 0, 3400, 0), 0u);
    EXPECT_EQ(player.m_nEndMs, 3400u);
    EXPECT_EQ(player.SetPlayerProperty(72, 0, 1, 0), 0u);
    EXPECT_EQ(player.m_nLifeClockMode, 1);
    // The frame rate takes 10 to 60 from the fourth argument.
    for (intptr_t fps : {9, 61, -30, 0}) EXPECT_EQ(player.SetPlayerProperty(24, 0, 50, fps), 0u);
    // Rates out of range are dropped without an error, since those calls return 0 as well. The 50
    // passed as third argument would be a valid rate, so the unchanged 30 also shows that this
    // argument is not read.
    EXPECT_EQ(player.m_nFps, 30u);
    EXPECT_EQ(player.SetPlayerProperty(24, 0, 0, 60), 0u);
    // 60 and 10 are the ends of the accepted range, and both are included.
    EXPECT_EQ(player.m_nFps, 60u);
    EXPECT_EQ(player.SetPlayerProperty(24, 0, 0, 10), 0u);
    EXPECT_EQ(player.m_nFps, 10u);
}

TEST_F(PlayerProperties, TheRenderTimeFollowsThePlayState)
{
    player.m_nStartMs = 100;
    player.m_nEndMs = 5000;
    // The state is what the view reports to the player. State 1 is the one that property 54
    // answers as playing; in state 2, setting the render time also moves the start of the range.
    log->state = 2;
    ASSERT_EQ(player.SetPlayerProperty(20, 0, 700, 0), 0u);
    EXPECT_EQ(player.m_nRenderTime, 700u);
    EXPECT_EQ(player.m_nStartMs, 700u);

    log->state = 1;
    // The start-up calls go first, so that the list can show whether the playback was stopped.
    log->calls.clear();
    ASSERT_EQ(player.SetPlayerProperty(20, 0, 4999, 0), 0u);
    EXPECT_EQ(player.m_nRenderTime, 4999u);
    // During playback just the clock moves; the start stays at the 700 set in state 2.
    EXPECT_EQ(player.m_nStartMs, 700u);
    EXPECT_TRUE(log->calls.empty());
    // The end belongs to the stop condition: 4999 is still below the end of 5000 and plays on,
    // while 5000 reaches it and stops the view.
    ASSERT_EQ(player.SetPlayerProperty(20, 0, 5000, 0), 0u);
    EXPECT_EQ(player.m_nRenderTime, 5000u);
    EXPECT_EQ(log->calls, std::vector<std::string>{"Stop"});

    // Without a view the clock does not move.
    PlayerProbe bare;
    // Both calls return 0 although they change nothing, so the result does not tell a caller that
    // there is no view.
    EXPECT_EQ(bare.SetPlayerProperty(20, 0, 900, 0), 0u);
    EXPECT_EQ(bare.SetPlayerProperty(41, 0, 900, 0), 0u);
    EXPECT_EQ(bare.m_nRenderTime, 0u);
    EXPECT_EQ(bare.m_nStartMs, 0u);
}

TEST_F(PlayerProperties, ASeekMovesARunningPlayback)
{
    // The total length is what a seek subtracts from to get the remaining play range.
    player.SetTotalMilliSec(10000);
    log->state = 2;
    ASSERT_EQ(player.SetPlayerProperty(41, 0, 2500, 0), 0u);
    EXPECT_EQ(player.m_nStartMs, 2500u);
    EXPECT_EQ(player.m_nRenderTime, 2500u);

    log->state = 1;
    struct Case {
        unsigned int to;
        const char* call;
    };
    // Past the end the wrapped length would not fit the engine's frame
    // count: the playback runs on without an end.
    for (const Case& c : {Case{4000, "SetPlayRange 4000 6000"}, Case{10000, "SetPlayRange 10000 0"},
                          Case{12000, "SetPlayRange 12000 0"}}) {
        log->calls.clear();
        ASSERT_EQ(player.SetPlayerProperty(41, 0, c.to, 0), 0u);
        // The second number is the time left: 10000 - 4000 = 6000, and exactly at the end 0. At
        // 12000 the unsigned difference would wrap to 4294965296, so 0 is passed instead.
        EXPECT_EQ(log->calls, std::vector<std::string>{c.call});
        EXPECT_EQ(player.m_nRenderTime, c.to);
        // The start is still the 2500 from the seek in state 2; a seek during playback moves the
        // view and the render time and leaves the start alone.
        EXPECT_EQ(player.m_nStartMs, 2500u);
    }
}

TEST_F(PlayerProperties, Reading)
{
    player.m_nPreviewMode = 3;
    player.m_bRenderSuspended = 1;
    player.m_nRenderTime = 1500;
    player.m_nStartMs = 200;
    player.m_nEndMs = 9000;
    player.m_nTotalMs = 12000;
    player.m_nCalibrationLength = 800;
    struct Case {
        unsigned int id;
        int state;
        int calibrating;
        uint32_t value;
    };
    // Three ids depend on more than one field. 54 answers 1 in state 1 and 0 in state 3; 55 gives
    // the calibration length instead of the total while calibrating; 56 gives the render time in
    // state 3 but the start in states 1 and 2.
    const Case cases[] = {
        {12, 2, 0, 3},   {19, 2, 0, 1},    {20, 2, 0, 1500}, {54, 1, 0, 1},   {54, 3, 0, 0},    {55, 2, 0, 12000},
        {55, 2, 1, 800}, {56, 3, 0, 1500}, {56, 1, 0, 200},  {56, 2, 0, 200}, {58, 2, 0, 9000}, {1003, 2, 0, 1},
    };
    for (const Case& c : cases) {
        log->state = c.state;
        player.m_bCalibrating = c.calibrating;
        // The second word is a guard: it would change if a property wrote more than 32 bits.
        uint32_t out[2] = {0xDEADBEEF, 0xDEADBEEF};
        EXPECT_EQ(player.GetPlayerProperty(c.id, 0, out), 0u) << c.id;
        EXPECT_EQ(out[0], c.value) << c.id << " state " << c.state;
        EXPECT_EQ(out[1], 0xDEADBEEFu) << c.id;  // 32 bits written
    }
    uint32_t out = 0xDEADBEEF;
    for (unsigned int id : {0u, 13u, 18u, 21u, 57u, 1002u}) {
        // An id that cannot be read has a code of its own and leaves the output as it was, so a
        // caller must check the result before using the value.
        EXPECT_EQ(player.GetPlayerProperty(id, 0, &out), 0x8000000Eu) << id;
        EXPECT_EQ(out, 0xDEADBEEFu);
    }
    // Id 13 is not readable, yet with a null output it gives 0x80000000 and not 0x8000000E, so the
    // pointer is checked before the id.
    for (unsigned int id : {12u, 52u, 13u}) EXPECT_EQ(player.GetPlayerProperty(id, 0, nullptr), 0x80000000u) << id;

    // The mouth image record, whole.
    player.m_Characters[1]->m_MouthImage.width = 32;
    player.m_Characters[1]->m_MouthImage.height = 32;
    _ZTImage image{};
    // Property 52 writes a whole _ZTImage, not 32 bits, so the buffer a caller needs depends on
    // the id.
    EXPECT_EQ(player.GetPlayerProperty(52, 1, &image), 0u);
    EXPECT_EQ(std::memcmp(&image, &player.m_Characters[1]->m_MouthImage, sizeof image), 0);
    EXPECT_EQ(player.GetPlayerProperty(52, 2, &image), 0x80000000u);
    // A negative index does not stand for all characters when reading, as there is just one record
    // to fill.
    EXPECT_EQ(player.GetPlayerProperty(52, -1, &image), 0x80000000u);

    // No view: not playing, the start of the range.
    PlayerProbe bare;
    bare.m_nStartMs = 70;
    // The two times differ so that the answer to property 56 shows which was used: 70 is the
    // start, 80 would be the render time.
    bare.m_nRenderTime = 80;
    EXPECT_EQ(bare.GetPlayerProperty(54, 0, &out), 0u);
    // The output still held the marker from the loop above, so this 0 was written by the call.
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(bare.GetPlayerProperty(56, 0, &out), 0u);
    EXPECT_EQ(out, 70u);
}

}  // namespace

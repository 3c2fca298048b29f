// A fitted record handed back (as the player does after its control-point
// updates) fits a fresh area to exactly the area its own fit gave: every
// byte but the status, the teeth included, whatever type the record was
// fitted from and with the roll correction on or off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AreaFixture.h"
#include "model/JTPCControlPoint.h"
#include "model/JTPCCoreAPI.h"
#include "fit/JTPCFit.h"
#include "model/JTPCStatus.h"
#include "ZTImage.h"
#include "ZTTestFix.h"

namespace {

std::unique_ptr<_JTPCControlPoint> Unset()
{
    auto r = std::make_unique<_JTPCControlPoint>();
    CJTPlayerCoreAPI::JTPCTFInitCtlPts(r.get());
    return r;
}

// One block fitted twice from the same fresh state: the area is laid out
// and initialised once and its bytes kept, so that the second fit starts
// from a fresh area at the same address (the area points into itself).
class Block {
public:
    explicit Block(bool roll)
    {
        CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(m_Area.Get());
        EXPECT_EQ(CJTPlayerCoreAPI::JTPCInit(m_Area.Get()), 0);
        if (!roll) m_Area.Get()->flags &= ~JTPC_AREA_ROLL_CORRECTION;
        m_Fresh.assign(m_Area.Bytes(), m_Area.Bytes() + m_Area.Size());
    }
    void Reset() { std::memcpy(m_Area.Bytes(), m_Fresh.data(), m_Fresh.size()); }
    _JTPCWorkingArea* Get() const { return m_Area.Get(); }
    // The bytes without the status.
    std::vector<unsigned char> Bytes() const
    {
        std::vector<unsigned char> b(m_Area.Bytes(), m_Area.Bytes() + m_Area.Size());
        b[offsetof(_JTPCWorkingArea, status)] = b[offsetof(_JTPCWorkingArea, status) + 1] = 0;
        return b;
    }

private:
    FreshArea m_Area;
    std::vector<unsigned char> m_Fresh;
};

// The first differing byte, for the message.
std::string FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) return "first difference at byte " + std::to_string(i);
    }
    return a.size() == b.size() ? "equal" : "sizes differ";
}

class Refit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZTImageReset(&m_Picture, ZT_MEMORY_HEAP, false, 96, 96);
        ASSERT_EQ(ZTImageCreate(&m_Picture, 400, 400, ZT_PIXEL_BGRA32), ZT::ZT_OK);
        // Sources of points for the richer types: a fit of tilted eyes and
        // a crooked mouth, its points then moved off the template's places
        // so that each type's own measures matter.
        auto source = Unset();
        source->type = JTPC_POINTS_TYPE0;
        source->points[0] = {FixRound(148), FixRound(152)};
        source->points[1] = {FixRound(252), FixRound(163)};
        source->points[2] = {FixRound(233), FixRound(238)};
        source->points[3] = {FixRound(168), FixRound(231)};
        FreshArea scratch;
        CJTPlayerCoreAPI::JTPCTFInitWorkingMemory(scratch.Get());
        ASSERT_EQ(CJTPlayerCoreAPI::JTPCInit(scratch.Get()), 0);
        ASSERT_EQ(JTPCDetect(scratch.Get(), source.get(), &m_Picture), 0);
        m_Source = *source;
        m_Source.points[32].y -= FixRound(3);   // fuller upper lip
        m_Source.points[33].y += FixRound(4);   // and lower lip
        m_Source.points[14].y += FixRound(1.5);
        m_Source.points[35].y -= FixRound(1);
        m_Source.points[9].y -= FixRound(2);    // a wider-open first eye
        m_Source.points[10].y += FixRound(2);
    }
    void TearDown() override { ZTImageDestroy(&m_Picture); }

    std::unique_ptr<_JTPCControlPoint> Given(uint16_t type) const
    {
        auto r = Unset();
        r->type = type;
        if (type == JTPC_POINTS_TYPE0) {
            r->points[0] = {FixRound(150), FixRound(150)};
            r->points[1] = {FixRound(250), FixRound(150)};
            r->points[2] = {FixRound(230), FixRound(230)};
            r->points[3] = {FixRound(170), FixRound(230)};
            return r;
        }
        const int n = kJTPCGivenPointCount[type];
        for (int i = 0; i < n; ++i) r->points[i] = m_Source.points[i];
        return r;
    }

    _ZTImage m_Picture{};
    _JTPCControlPoint m_Source{};
};

TEST_F(Refit, AFittedRecordGivesTheAreaOfItsFit)
{
    for (uint16_t type : {JTPC_POINTS_TYPE0, JTPC_POINTS_TYPE1, JTPC_POINTS_TYPE2, JTPC_POINTS_TYPE4}) {
        for (bool roll : {true, false}) {
            const std::string name = "type " + std::to_string(type) + (roll ? ", roll corrected" : ", no roll");
            Block block(roll);
            auto record = Given(type);
            ASSERT_EQ(JTPCDetect(block.Get(), record.get(), &m_Picture), 0) << name;
            ASSERT_EQ(record->type, JTPC_POINTS_FITTED) << name;
            const std::vector<unsigned char> fitted = block.Bytes();
            const ZTFixed teethHeight = block.Get()->fitMeasures[9];
            const ZTFixed teethDrop = block.Get()->fitMeasures[11];
            const _JTPCControlPoint returned = *record;

            block.Reset();
            ASSERT_EQ(JTPCDetect(block.Get(), record.get(), &m_Picture), 0) << name;
            EXPECT_EQ(block.Get()->status, JTPC_STATUS_FIT_OK) << name;
            EXPECT_EQ(std::memcmp(record.get(), &returned, sizeof returned), 0) << name << ": the record is kept";
            EXPECT_EQ(block.Get()->fitMeasures[9], teethHeight) << name;
            EXPECT_EQ(block.Get()->fitMeasures[11], teethDrop) << name;
            const std::vector<unsigned char> refitted = block.Bytes();
            EXPECT_TRUE(refitted == fitted) << name << ": " << FirstDifference(refitted, fitted);

            // And once more on the area it has already fitted.
            ASSERT_EQ(JTPCDetect(block.Get(), record.get(), &m_Picture), 0) << name;
            const std::vector<unsigned char> third = block.Bytes();
            EXPECT_TRUE(third == fitted) << name << " (third fit): " << FirstDifference(third, fitted);
        }
    }
}

// Records fitted from eyes and mouth corners keep their teeth by the mouth
// corners when they come back; the richer ones by their lip middles. A
// record that does not say (kept from elsewhere, or written by the host) is
// measured by its lip middles.
TEST_F(Refit, TheRecordCarriesItsTeethRule)
{
    const struct {
        uint16_t type;
        uint16_t rule;
    } cases[] = {{JTPC_POINTS_TYPE0, JTPC_TEETH_BY_MOUTH_CORNERS},
                 {JTPC_POINTS_TYPE1, JTPC_TEETH_BY_MOUTH_CORNERS},
                 {JTPC_POINTS_TYPE2, JTPC_TEETH_BY_LIP_MIDDLES},
                 {JTPC_POINTS_TYPE4, JTPC_TEETH_BY_LIP_MIDDLES}};
    for (const auto& c : cases) {
        Block block(true);
        auto record = Given(c.type);
        record->teethRule = 0x5A5A;  // whatever the host left there
        ASSERT_EQ(JTPCDetect(block.Get(), record.get(), &m_Picture), 0) << c.type;
        EXPECT_EQ(record->teethRule, c.rule) << c.type;
    }

    // The worked example's record with its rule cleared: its teeth are then
    // scaled in height by its lip middles, which only follow the template
    // (about 0.87 of the template's), instead of by the mouth width (about
    // 0.843).
    Block block(true);
    auto record = Given(JTPC_POINTS_TYPE0);
    ASSERT_EQ(JTPCDetect(block.Get(), record.get(), &m_Picture), 0);
    EXPECT_NEAR(block.Get()->fitMeasures[9] / 65536.0, 0.843, 0.002);
    record->teethRule = JTPC_TEETH_BY_LIP_MIDDLES;
    block.Reset();
    ASSERT_EQ(JTPCDetect(block.Get(), record.get(), &m_Picture), 0);
    EXPECT_NEAR(block.Get()->fitMeasures[9] / 65536.0, 0.870, 0.002);
}

}  // namespace

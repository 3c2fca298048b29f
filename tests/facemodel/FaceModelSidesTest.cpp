// The model's shoulder lift and face-frame pairs: which surround points each
// shoulder value lifts and by what share, and the lid pairs whose midpoints
// make the face frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "model/JTPCFaceModel.h"
#include "model/generated/JTPCLandmarks.h"

namespace {

const JTPCFaceModel& M = JTPCGetBuiltInFaceModel();

TEST(FaceModelShoulders, NeighboursLieOnTheirShouldersSideWithTheirShares)
{
    ASSERT_EQ(JTPCLandmarks::kShoulderA, 66);
    ASSERT_EQ(JTPCLandmarks::kShoulderB, 73);
    EXPECT_LT(M.defaultSurround[JTPCLandmarks::kShoulderA].x, 0);  // picture left
    EXPECT_GT(M.defaultSurround[JTPCLandmarks::kShoulderB].x, 0);
    // Each value lifts three points by 0.3 (19,661 in 16.16) and one by
    // 0.25 (16,384).
    const struct {
        std::span<const JTPCWeightedIndex> shares;
        uint16_t points[4];
        int side;
    } sides[] = {{M.shoulderSharesFirst, {134, 135, 59, 133}, -1}, {M.shoulderSharesSecond, {131, 132, 50, 130}, 1}};
    for (const auto& s : sides) {
        ASSERT_EQ(s.shares.size(), 4u);
        const ZTFixed want[4] = {19661, 16384, 19661, 19661};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.shares[k].index, s.points[k]) << k;
            EXPECT_EQ(s.shares[k].weight, want[k]) << k;
            EXPECT_GT(s.side * M.defaultSurround[s.shares[k].index].x, 0) << s.shares[k].index;
        }
    }
}

TEST(FaceModelFaceFrame, PairsAreOneEntryOfAnEyesUpperAndLowerLids)
{
    const uint16_t want[6][2] = {{23, 26}, {9, 10}, {24, 25}, {27, 30}, {12, 13}, {28, 29}};
    ASSERT_EQ(M.faceFramePairs.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        const JTPCVertexPair& p = M.faceFramePairs[k];
        EXPECT_EQ(p.upper, want[k][0]) << k;
        EXPECT_EQ(p.lower, want[k][1]) << k;
        bool found = false;
        for (const auto& [upper, lower] : {std::pair{M.upperLidA, M.lowerLidA}, std::pair{M.upperLidB, M.lowerLidB}}) {
            const auto u = std::find(upper.begin(), upper.end(), p.upper);
            if (u == upper.end()) continue;
            const auto at = static_cast<std::size_t>(u - upper.begin());
            found = at < lower.size() && lower[at] == p.lower;
        }
        EXPECT_TRUE(found) << k;
        EXPECT_GT(M.defaultVertices[p.upper].y, M.defaultVertices[p.lower].y) << k;  // the upper lid above
    }
}

}  // namespace

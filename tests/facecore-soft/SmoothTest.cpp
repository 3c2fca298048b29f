// Outline smoothing: the strength rule, the 3 x 3 blend, the block's clip
// to the image less its border, the segment walk and the closed outlines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/JTPCFaceModel.h"
#include "soft/JTPCSmooth.h"
#include "soft/JTPCSoftImage.h"

namespace {

struct Bgr {
    int w, h;
    std::vector<uint8_t> bytes;
    QD2Image d{};
    Bgr(int width, int height) : w(width), h(height), bytes(size_t(width) * height * 3)
    {
        QD2ImageInit(&d, w, h, 1, bytes.data());
    }
    uint8_t* At(int x, int y) { return &bytes[(size_t(y) * w + x) * 3]; }
    // A pattern with no two neighbours alike.
    void Pattern()
    {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 37 + i / 7 * 11) & 0xFF);
    }
};

_JTPCPoint3 At(int x, int y) { return {x << 16, y << 16, 0}; }

TEST(Smoothing, StrengthFromVerticesTwoAndThree)
{
    struct Case {
        _JTPCPoint3 v2, v3;
        int s;
    };
    const Case cases[] = {
        {At(50, 50), At(50, 50), 2},
        {At(0, 10), At(400, 10), 16},                    // 400 / 24 + 2 = 18, capped
        {At(7, 0), At(7, 100), 6},                       // 100 / 24 + 2
        {At(30, 10), At(0, 40), 3},                      // max(30, 30) / 24 + 2
        {{0x8000, 0, 0}, {23 << 16 | 0xFFFF, 0, 0}, 2},  // integer parts only: 23 / 24 + 2
    };
    for (const Case& c : cases) {
        _JTPCPoint3 v[4] = {At(0, 0), At(0, 0), c.v2, c.v3};
        EXPECT_EQ(JTPCSmoothStrength(v), c.s);
    }
}

TEST(Smoothing, BlendOfTheNeighbourhood)
{
    // A uniform picture stays as it is for any strength.
    for (int s : {2, 9, 16}) {
        Bgr u(6, 6);
        for (size_t i = 0; i < u.bytes.size(); ++i) u.bytes[i] = static_cast<uint8_t>(90 + i % 3);
        const auto before = u.bytes;
        JTPCSmoothBlock(3, 3, &u.d, s);
        EXPECT_EQ(u.bytes, before) << s;
    }
    // s = 16: the floor of the 3 x 3 average. Red values of rows 0..2 round
    // (1, 1): 10 20 30 / 40 50 60 / 70 80 91 sum 451, / 9 = 50.
    Bgr p(5, 5);
    const int red[9] = {10, 20, 30, 40, 50, 60, 70, 80, 91};
    for (int k = 0; k < 9; ++k) p.At(k % 3, k / 3)[2] = static_cast<uint8_t>(red[k]);
    p.At(1, 1)[0] = 200;  // blue: 200 in the middle, 0 round it: 22
    JTPCSmoothPixel(1, 1, &p.d, 16);
    EXPECT_EQ(p.At(1, 1)[2], 50);
    EXPECT_EQ(p.At(1, 1)[0], 22);
    // s = 4: (avg x 4 + centre x 12) >> 4.
    Bgr q(5, 5);
    for (int k = 0; k < 9; ++k) q.At(k % 3, k / 3)[2] = static_cast<uint8_t>(red[k]);
    JTPCSmoothPixel(1, 1, &q.d, 4);
    EXPECT_EQ(q.At(1, 1)[2], (50 * 4 + 50 * 12) >> 4);
    q.At(1, 1)[1] = 160;
    JTPCSmoothPixel(1, 1, &q.d, 4);
    EXPECT_EQ(q.At(1, 1)[1], (160 / 9 * 4 + 160 * 12) >> 4);
}

TEST(Smoothing, BlockKeepsTheBorder)
{
    Bgr p(8, 6);
    p.Pattern();
    const auto before = p.bytes;
    JTPCSmoothBlock(0, 3, &p.d, 16);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool changedAllowed = x == 1 && y >= 2 && y <= 4;
            if (!changedAllowed) {
                EXPECT_EQ(std::memcmp(p.At(x, y), &before[(size_t(y) * 8 + x) * 3], 3), 0) << x << "," << y;
            }
        }
    EXPECT_NE(p.bytes, before);
    // Farther than one pixel outside the inner area: nothing.
    Bgr far(8, 6);
    far.Pattern();
    const auto untouched = far.bytes;
    JTPCSmoothBlock(-1, 3, &far.d, 16);
    JTPCSmoothBlock(3, 6, &far.d, 16);
    EXPECT_EQ(far.bytes, untouched);
}

// The walk equals the blocks of the points it should visit, in order.
TEST(Smoothing, LineVisitsItsBresenhamPoints)
{
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> points;
    };
    const Case cases[] = {
        {10, 10, 13, 11, {{10, 10}, {11, 10}, {12, 11}, {13, 11}}},
        {13, 11, 10, 10, {{10, 10}, {11, 10}, {12, 11}, {13, 11}}},  // from the smaller x
        {5, 5, 6, 9, {{5, 5}, {5, 6}, {6, 7}, {6, 8}, {6, 9}}},
        {8, 8, 8, 8, {{8, 8}}},
        {12, 4, 9, 7, {{9, 7}, {10, 6}, {11, 5}, {12, 4}}},  // minor steps -1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
        Bgr walked(20, 16), expected(20, 16);
        walked.Pattern();
        expected.Pattern();
        JTPCSmoothLine(c.x0, c.y0, c.x1, c.y1, &walked.d, 7);
        for (auto [x, y] : c.points) JTPCSmoothBlock(x, y, &expected.d, 7);
        EXPECT_EQ(walked.bytes, expected.bytes);
    }
}

// Every outline point at one place: each segment is that one point, so the
// passes smooth its block once per segment, the closing one included (33
// for the mouth; 29 for each eye).
TEST(Smoothing, ClosedOutlinesWalkOneSegmentMore)
{
    std::vector<_JTPCPoint3> v(kJTPCFaceVertexCount, At(9, 7));
    struct Case {
        const char* name;
        int blocks;
        int (*pass)(const _JTPCWorkingArea*, QD2Image*, const _JTPCPoint3*);
    };
    const Case cases[] = {
        {"mouth", 33, JTPCSmoothMouthOutline},
        {"eyes", 58, JTPCSmoothEyeOutlines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bgr walked(20, 16), expected(20, 16);
        walked.Pattern();
        expected.Pattern();
        EXPECT_EQ(c.pass(nullptr, &walked.d, v.data()), 1);
        for (int k = 0; k < c.blocks; ++k) JTPCSmoothBlock(9, 7, &expected.d, 2);
        EXPECT_EQ(walked.bytes, expected.bytes);
        Bgr once(20, 16);
        once.Pattern();
        JTPCSmoothBlock(9, 7, &once.d, 2);
        EXPECT_NE(walked.bytes, once.bytes);  // more than once
    }
}

}  // namespace

// The stream's tables against std::map as the model: every answer and the
// ascending walk agree after each step of random runs, keys in rising
// order, in falling order and scattered, with erasures and copies between.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ZTIdTable.h"

namespace {

using ZT::CIdTable;

template <class Key>
void ExpectSame(const CIdTable<Key, int>& table, const std::map<Key, int>& model, const std::string& what)
{
    // An ASSERT in a void helper leaves only the helper, so the calling test runs on after a
    // failed comparison here.
    ASSERT_EQ(table.size(), model.size()) << what;
    ASSERT_EQ(table.empty(), model.empty()) << what;
    // The pairs are copied with a key that is not const, unlike std::map's own, so that both walks
    // have one type. Comparing vectors checks the order as well as the contents.
    std::vector<std::pair<Key, int>> walked(table.begin(), table.end());
    const std::vector<std::pair<Key, int>> expected(model.begin(), model.end());
    ASSERT_EQ(walked, expected) << what;
}

struct KeyRun {
    const char* what;
    // The i-th key of the run, before the random keys mixed in.
    uint64_t (*key)(uint64_t i);
};

TEST(IdTable, AgreesWithAnOrderedMap)
{
    // Over 3000 steps the rising run gives 1 to 3000 and the falling one 5000 down to 2001. The
    // scattered keys stay within 1 to 1009 and so must repeat, and the far ones are 7, 2^40 + 7
    // and so on.
    const KeyRun runs[] = {
        {"rising", [](uint64_t i) { return i + 1; }},
        {"falling", [](uint64_t i) { return 5000 - i; }},
        {"scattered", [](uint64_t i) { return (i * 2654435761u) % 1009 + 1; }},
        {"far apart", [](uint64_t i) { return i << 40 | 7; }},
    };
    for (const KeyRun& run : runs) {
        // The fixed seed makes a failure repeatable, and each run starts from it again.
        std::mt19937_64 random(25);
        CIdTable<uint64_t, int> table;
        std::map<uint64_t, int> model;
        for (uint64_t i = 0; i < 3000; ++i) {
            // About a quarter of the keys come from 0 to 1199, which brings in key 0 and repeats.
            const uint64_t key = random() % 4 == 0 ? random() % 1200 : run.key(i);
            const int value = static_cast<int>(i);
            // Six of the eight outcomes place a key and one erases, so the tables tend to grow.
            switch (random() % 8) {
            case 0: {
                table[key] += value;
                model[key] += value;
                break;
            }
            case 1: {
                ASSERT_EQ(table.erase(key), model.erase(key)) << run.what << " erase " << key;
                break;
            }
            default: {
                // A key already present keeps its old value, so the value is compared with the
                // model's entry and not with the one offered.
                const auto placed = table.emplace(key, value);
                const auto expected = model.emplace(key, value);
                ASSERT_EQ(placed.second, expected.second) << run.what << " emplace " << key;
                ASSERT_EQ(placed.first->first, key) << run.what;
                ASSERT_EQ(placed.first->second, expected.first->second) << run.what;
                break;
            }
            }
            const uint64_t probe = random() % 1200;
            ASSERT_EQ(table.count(probe), model.count(probe)) << run.what << " count " << probe;
            // Iterators of two containers can't be compared, so each is held against its own end.
            const auto found = table.find(probe);
            const auto expected = model.find(probe);
            ASSERT_EQ(found == table.end(), expected == model.end()) << run.what << " find " << probe;
            if (found != table.end()) {
                ASSERT_EQ(found->second, expected->second) << run.what;
            }
            if (i % 97 == 0) {
                ExpectSame(table, model, std::string(run.what) + " walk");
                const auto lower = table.lower_bound(probe);
                const auto modelLower = model.lower_bound(probe);
                ASSERT_EQ(lower == table.end(), modelLower == model.end()) << run.what;
                if (lower != table.end()) {
                    ASSERT_EQ(lower->first, modelLower->first) << run.what;
                }
            }
            // The copy is taken before the original changes. The model gets the same change only
            // after the checks, so both agree again for the next step.
            if (i % 500 == 0) {
                // A copy answers alone; changing the original leaves it as it was.
                const CIdTable<uint64_t, int> copy = table;
                const std::map<uint64_t, int> modelCopy = model;
                table[key + 1] = -1;
                ExpectSame(copy, modelCopy, std::string(run.what) + " copy");
                for (const auto& entry : modelCopy) ASSERT_EQ(copy.find(entry.first)->second, entry.second);
                model[key + 1] = -1;
            }
        }
        ExpectSame(table, model, run.what);
        table.clear();
        EXPECT_TRUE(table.empty()) << run.what;
        EXPECT_EQ(table.count(run.key(0)), 0u) << run.what;
        EXPECT_EQ(table.find(run.key(0)), table.end()) << run.what;
    }
}

TEST(IdTable, AddressesAsKeys)
{
    // Neighbouring addresses, filed from the last to the first.
    std::vector<int> objects(700);
    CIdTable<const int*, int> table;
    std::map<const int*, int> model;
    // Testing before the decrement runs i from 699 down to 0 without wrapping the unsigned index.
    for (size_t i = objects.size(); i-- > 0;) {
        EXPECT_TRUE(table.emplace(&objects[i], static_cast<int>(i)).second);
        model.emplace(&objects[i], static_cast<int>(i));
        // The refused -1 must not replace the stored index, which the walk below confirms.
        EXPECT_FALSE(table.emplace(&objects[i], -1).second);
    }
    ExpectSame(table, model, "addresses");
    EXPECT_EQ(table.count(nullptr), 0u);
}

}  // namespace

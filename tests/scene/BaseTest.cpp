// The root object: matching rule, type records, ids, reference counts, names.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "SceneTestKit.h"
#include "TimeLimit.h"

using namespace ZT;
using scenetest::g_Destroyed;
using scenetest::TestNode;

namespace {

// Checks the behaviour that scene objects share through their root class: lookup by name and type,
// type records with versions, ids, counted pointers, copying, memory estimates, names and searches
// through linked graphs. The lookup tables below are crossed with each other, so an expected
// result is simply both columns agreeing. Type records are checked against a table of base names
// that is walked as a chain. Lifetime tests compare the shared counter g_Destroyed with a value
// read at their start, since other tests in the program move it too.
struct NameCase {
    const char* label;
    const wchar_t* name;
    bool matches;  // against a node named "Track"
};
// With kindOf unset the type must be the object's own; with it set, a type anywhere on its base
// chain will do.
struct TypeCase {
    const char* label;
    const CRtti* type;
    bool kindOf;
    bool matches;  // against a CNode
};

// Null is a wildcard, while an empty string is a real name to compare. The comparison covers the
// whole name and respects case.
const NameCase kNames[] = {
    {"null", nullptr, true}, {"equal", L"Track", true},  {"other case", L"track", false},
    {"empty", L"", false},   {"prefix", L"Trac", false},
};
// A CNode's chain is CNode, CSpatial, CTirak, CBase, which decides the matches column: CSpatial
// fails as an exact type but passes with kindOf.
const TypeCase kTypes[] = {
    {"null", nullptr, false, true},
    {"null kindOf", nullptr, true, true},
    {"exact", &g_CNodeRtti, false, true},
    {"exact kindOf", &g_CNodeRtti, true, true},
    {"base", &g_CSpatialRtti, false, false},
    {"base kindOf", &g_CSpatialRtti, true, true},
    {"root base kindOf", &g_CBaseRtti, true, true},
    {"unrelated", &g_CAudioDataRtti, false, false},
    {"unrelated kindOf", &g_CAudioDataRtti, true, false},
};

}  // namespace

// Five names by nine types give 45 combinations; two names and six types match, so 12 of them must
// find the node. Both lookup methods have to agree on each combination.
TEST(BaseMatchTest, NameAndTypeRuleOverAllCombinations)
{
    CPointer<CNode> node = new CNode();
    ASSERT_EQ(node->SetName(L"Track"), ZT_OK);
    for (const NameCase& n : kNames) {
        for (const TypeCase& t : kTypes) {
            SCOPED_TRACE(std::string(n.label) + " x " + t.label);
            const bool expected = n.matches && t.matches;
            EXPECT_EQ(node->GetObjectByNameRtti(n.name, t.type, t.kindOf), expected ? node.Get() : nullptr);
            std::vector<CBase*> found{nullptr};  // never cleared: the match is appended
            node->GetAllObjectsByNameRtti(found, n.name, t.type, t.kindOf);
            ASSERT_EQ(found.size(), expected ? 2u : 1u);
            EXPECT_EQ(found[0], nullptr);
            if (expected) {
                EXPECT_EQ(found[1], node.Get());
            }
        }
    }
}

TEST(BaseMatchTest, EmptyNameMatchesOnlyUnnamedAndTirakIsNoSpatial)
{
    CPointer<CNode> unnamed = new CNode();
    EXPECT_EQ(unnamed->GetObjectByNameRtti(L"", nullptr, false), unnamed.Get());
    EXPECT_EQ(unnamed->GetObjectByNameRtti(L"x", nullptr, false), nullptr);

    // A control descends from CTirak without passing through CSpatial, so even a kindOf search for
    // CSpatial misses it.
    CPointer<scenetest::TestControl> control = new scenetest::TestControl();
    EXPECT_EQ(control->GetObjectByNameRtti(nullptr, &g_CSpatialRtti, true), nullptr);
    EXPECT_EQ(control->GetObjectByNameRtti(nullptr, &g_CSpatialRtti, false), nullptr);
    EXPECT_EQ(control->GetObjectByNameRtti(nullptr, &g_CTirakRtti, true), control.Get());
}

// Each row names its base, and the table must hold every base it names, because the chain walk
// below resolves names within it.
TEST(RttiTest, RecordsNamesVersionsAndKinds)
{
    struct Row {
        const CRtti* record;
        const char* name;
        const char* base;  // null for the root
        int version;
    };
    const Row rows[] = {
        {&g_CBaseRtti, "CBase", nullptr, 201},
        {&g_CTirakRtti, "CTirak", "CBase", 201},
        {&g_CSpatialRtti, "CSpatial", "CTirak", 204},
        {&g_CNodeRtti, "CNode", "CSpatial", 202},
        {&g_CAudioInstanceRtti, "CAudioInstance", "CSpatial", 202},
        {&g_CAudioDataRtti, "CAudioData", "CTirak", 200},
        {&g_CBoundingMeshRtti, "CBoundingMesh", "CTirak", 202},
        {&g_CGeometryRtti, "CGeometry", "CSpatial", 201},
        {&g_CControlRtti, "CControl", "CTirak", 202},
        {&g_CDataControlRtti, "CDataControl", "CControl", 200},
        {&g_CBoneSkinControlRtti, "CBoneSkinControl", "CDataControl", 201},
        {&g_CModifierRtti, "CModifier", "CControl", 200},
        {&g_CCustomDataRtti, "CCustomData", "CTirak", 200},
    };
    // Returns null for a null name, which is what ends the walk after the root.
    auto byName = [&](const char* name) -> const Row* {
        for (const Row& r : rows) {
            if (name && std::strcmp(r.name, name) == 0) return &r;
        }
        return nullptr;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.record->GetName(), r.name);
        EXPECT_EQ(r.record->GetVersion(), CVersion(r.version));
        // A version packs two numbers as major * 100 + minor: 204 is major 2, minor 4.
        EXPECT_EQ(r.record->GetMajor() * 100 + r.record->GetMinor(), r.version);
        const Row* base = byName(r.base);
        // Compares addresses, so the base has to be the very same record object and not just one
        // with an equal name.
        EXPECT_EQ(r.record->GetBase(), base ? base->record : nullptr);
        // Kind of exactly the records on its chain of base names.
        for (const Row& other : rows) {
            bool onChain = false;
            // From CBoneSkinControl the walk visits CDataControl, CControl, CTirak and CBase;
            // those and itself must answer true, the other eight rows false.
            for (const Row* walk = &r; walk; walk = byName(walk->base)) {
                if (walk == &other) onChain = true;
            }
            EXPECT_EQ(r.record->IsKindOf(other.record), onChain) << "against " << other.name;
        }
        // Null is no kind of anything here, although a null type matches everything in a lookup,
        // so the lookup has to treat null separately.
        EXPECT_FALSE(r.record->IsKindOf(nullptr));
    }
}

TEST(RttiTest, ObjectsAnswerTheirRecordAndVersion)
{
    // This list and records run in parallel and must keep the same order and length; an object
    // without a record would make the loop read past the array.
    std::vector<CPointer<CBase>> objects = {new CNode(),
                                            new CAudioInstance(),
                                            new CAudioData(),
                                            new CBoundingMesh(),
                                            new scenetest::TestControl(),
                                            new scenetest::TestModifier(),
                                            new scenetest::TestCustomData()};
    // The test classes answer with the record of the library class they derive from, so
    // TestControl reports CControl.
    const CRtti* records[] = {&g_CNodeRtti,    &g_CAudioInstanceRtti, &g_CAudioDataRtti, &g_CBoundingMeshRtti,
                              &g_CControlRtti, &g_CModifierRtti,      &g_CCustomDataRtti};
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(records[i]->GetName());
        EXPECT_EQ(objects[i]->GetRtti(), records[i]);
        EXPECT_EQ(objects[i]->Version(), records[i]->GetVersion());
        EXPECT_TRUE(objects[i]->IsKindOf(records[i]));
        EXPECT_TRUE(objects[i]->IsKindOf(&g_CTirakRtti));
    }
}

TEST(VersionTest, BuiltFromMajorAndMinor)
{
    EXPECT_EQ(CVersion(2, 4).GetValue(), 204);
    EXPECT_GT(CVersion(2, 4), CVersion(203));
    EXPECT_LT(CVersion(2, 1), CVersion(2, 4));
    EXPECT_EQ(CVersion(2, 1), CVersion(201));
    EXPECT_NE(CVersion(2, 1), CVersion(2, 2));
}

// Compares ids only with each other, since earlier tests in the same process may already have used
// up some. A copy must not inherit its source's id, or two live objects would share one.
TEST(ObjectIdTest, IdsRiseAndCopiesGetFreshOnes)
{
    CPointer<TestNode> a = new TestNode();
    CPointer<TestNode> b = new TestNode();
    EXPECT_NE(a->GetObjectID(), 0u);
    EXPECT_GT(b->GetObjectID(), a->GetObjectID());
    CPointer<TestNode> copy = new TestNode(*a);
    EXPECT_GT(copy->GetObjectID(), b->GetObjectID());
}

TEST(PointerTest, SelfAssignmentAndSingleDestruction)
{
    const int before = g_Destroyed;
    {
        CPointer<TestNode> p = new TestNode();
        EXPECT_EQ(p->GetRefCount(), 1);
        CPointer<TestNode>& alias = p;
        // The count is 1, so an assignment that released the old object before taking the new
        // reference would destroy the object it is about to keep.
        p = alias;
        EXPECT_EQ(p->GetRefCount(), 1);
        // The same hazard through a raw pointer, where comparing the addresses of the two smart
        // pointers would not help.
        p = p.Get();
        EXPECT_EQ(p->GetRefCount(), 1);
        CPointer<TestNode> q = p;
        EXPECT_EQ(p->GetRefCount(), 2);
        q = nullptr;
        EXPECT_EQ(p->GetRefCount(), 1);
        EXPECT_EQ(g_Destroyed, before);
    }
    EXPECT_EQ(g_Destroyed, before + 1);
}

TEST(PointerTest, AssignmentReleasesTheOldObjectAfterStoringTheNew)
{
    // The old object's destructor looks back through the pointer: it must
    // see the new object already in place.
    struct Watcher : public TestNode {
        CPointer<CBase>* owner = nullptr;
        CBase* seen = nullptr;
        // Runs in the middle of the assignment to p, when the last reference to the old object
        // goes.
        ~Watcher() override
        {
            seen = owner->Get();
            *seenOut = seen;
        }
        // Points at a local of the test, because the member seen dies with the object and could
        // not be read afterwards.
        CBase** seenOut = nullptr;
    };
    CBase* seen = nullptr;
    CPointer<CBase> p;
    Watcher* w = new Watcher();
    // Both pointers must be set before p lets go of the watcher, since its destructor follows them
    // without a check.
    w->owner = &p;
    w->seenOut = &seen;
    p = w;
    CPointer<CBase> replacement = new CNode();
    // p holds the only reference to the watcher, so this assignment destroys it. Releasing before
    // storing would make seen the watcher itself, and clearing p first would make it null.
    p = replacement;
    EXPECT_EQ(seen, replacement.Get());
}

// Threads only read shared itself; what they contend for is the object's count.
TEST(PointerTest, SixteenThreadsShareReferences)
{
    const int before = g_Destroyed;
    CPointer<TestNode> shared = new TestNode();
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                // Each pass takes two references and drops both. Over 16 threads and 20,000 passes
                // that is 640,000 pairs, and an update lost between threads would leave the final
                // count off 1 or destroy the object early.
                CPointer<TestNode> mine = shared;
                CPointer<TestNode> other = mine;
                other = nullptr;
            }
        });
    }
    // The count is meaningful only after all threads have finished, as their local references are
    // gone by then.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(g_Destroyed, before);
    shared = nullptr;
    EXPECT_EQ(g_Destroyed, before + 1);
}

TEST(PointerTest, LastReleaseFromAnotherThreadDeletesOnce)
{
    const int before = g_Destroyed;
    // All 16 elements refer to one node. The temporary used to fill them is gone after this
    // statement, so the vector holds the only references.
    std::vector<CPointer<TestNode>> refs(16, CPointer<TestNode>(new TestNode()));
    std::vector<std::thread> threads;
    // Each thread clears its own element, so the vector needs no lock and only the count is
    // shared. The index is captured by value because t changes as the loop goes on.
    for (int t = 0; t < 16; ++t) threads.emplace_back([&refs, t] { refs[t] = nullptr; });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(g_Destroyed, before + 1);
}

// The map links originals to copies already made, which lets objects reached by several paths be
// copied once.
TEST(BaseTest, DeepCopyTwiceWithOneMapYieldsOneCopy)
{
    CPointer<TestNode> node = new TestNode();
    node->SetName(L"n");
    std::map<CBase*, CBase*> copies;
    // The map stores raw pointers, so first is what keeps the copy alive for the second call.
    CPointer<CBase> first, second;
    EXPECT_EQ(node->DeepCopyTo(first, copies, nullptr), ZT_OK);
    ASSERT_TRUE(first);
    EXPECT_NE(first.Get(), node.Get());
    EXPECT_EQ(first->GetName(), L"n");
    // ZT_NOTHING_DONE is not a failure: the output still receives the copy recorded in the map, so
    // callers must not treat it as an error.
    EXPECT_EQ(node->DeepCopyTo(second, copies, nullptr), ZT_NOTHING_DONE);
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(copies.size(), 1u);
}

// A class that cannot be constructed by copy reports an invalid argument and leaves the output
// null.
TEST(BaseTest, AbstractCopiesAndXmlAreRefused)
{
    CPointer<CNode> node = new CNode();
    CPointer<scenetest::TestControl> control = new scenetest::TestControl();
    CPointer<CBase> out;
    EXPECT_EQ(control->CopyConstructTo(out), ZT_E_INVALIDARG);
    EXPECT_FALSE(out);
    std::map<CBase*, CBase*> copies;
    EXPECT_EQ(control->DeepCopyTo(out, copies, nullptr), ZT_E_INVALIDARG);
    EXPECT_EQ(copies.count(control.Get()), 1u);  // entered even though the copy failed
    CStream stream;
    EXPECT_EQ(node->SaveXml(stream, nullptr), ZT_E_INVALIDARG);
    EXPECT_EQ(node->_SaveXml(stream, nullptr), ZT_E_INVALIDARG);
    // Preparing succeeds even though the XML saves above are refused.
    EXPECT_EQ(node->PrepareSave(stream, nullptr), ZT_OK);
    EXPECT_FALSE(node->IsLinkObjectRequired());
    std::vector<CPointer<CBase>> released;
    EXPECT_EQ(node->AssignTo(nullptr, released, nullptr), ZT_E_INVALIDARG);
}

// Estimates are fixed figures plus a part that grows with content. Two children add 8 bytes to the
// node, so their own 272 bytes each are not included.
TEST(BaseTest, MemoryEstimates)
{
    CPointer<CNode> node = new CNode();
    EXPECT_EQ(node->GetMemoryUsed(), 272u);
    node->AttachChild(new CAudioInstance());
    node->AttachChild(new CNode());
    EXPECT_EQ(node->GetMemoryUsed(), 272u + 8u);
    EXPECT_EQ(CPointer<CAudioInstance>(new CAudioInstance())->GetMemoryUsed(), 272u);
    EXPECT_EQ(CPointer<CAudioData>(new CAudioData())->GetMemoryUsed(), 100u);
    // Qualified calls skip the virtual override and give the figure of that one class level; the
    // two node checks below do the same.
    EXPECT_EQ(CPointer<CTirak>(new scenetest::TestCustomData())->CTirak::GetMemoryUsed(), 76u);
    EXPECT_EQ(node->CSpatial::GetMemoryUsed(), 232u);
    EXPECT_EQ(node->CBase::GetMemoryUsed(), 60u);
}

// UTF-16 surrogate pairs reach up to 0x10FFFF, so that is the last accepted value and 0x110000 the
// first refused. The casts need a 32-bit wchar_t; a 16-bit one would cut these values down.
TEST(NameTest, SetNameRefusesCharactersWithoutUtf16Form)
{
    CPointer<CNode> node = new CNode();
    const std::wstring good = std::wstring(L"A\u00C4\u20AC") + static_cast<wchar_t>(0x1F600)
                              + static_cast<wchar_t>(0x10FFFF);
    EXPECT_EQ(node->SetName(good), ZT_OK);
    EXPECT_EQ(node->GetName(), good);
    // Where wchar_t is signed, 0xFFFFFFFF becomes -1, so a plain signed comparison with the upper
    // limit would let it through.
    for (uint32_t bad : {0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::wstring name = L"x";
        name += static_cast<wchar_t>(bad);
        EXPECT_EQ(node->SetName(name), ZT_E_INVALIDARG) << std::hex << bad;
        // A refused name leaves the earlier one in place.
        EXPECT_EQ(node->GetName(), good);
    }
}

TEST(SearchGuardTest, SelfAndAncestorLinksEndTheSearch)
{
    // A search that kept following the loops would never return, hence the time limit.
    scenetest::RunWithin(std::chrono::seconds(10), [] {
        CPointer<TestNode> root = new TestNode();
        CPointer<TestNode> child = new TestNode();
        root->SetName(L"root");
        child->SetName(L"child");
        ASSERT_EQ(root->AttachChild(child), ZT_OK);
        // Two loops: the root links to itself, and the child links back to its ancestor.
        root->m_pLinkObject = root.Get();
        child->m_pLinkObject = root.Get();

        std::vector<CBase*> found;
        root->GetAllObjectsByNameRtti(found, nullptr, nullptr, false);
        EXPECT_EQ(found, (std::vector<CBase*>{root.Get(), child.Get()}));
        // A name that is absent is the hardest case, since no match can stop the search early and
        // it has to end by itself.
        EXPECT_EQ(root->GetObjectByNameRtti(L"missing", nullptr, false), nullptr);
        EXPECT_EQ(root->GetObjectByNameRtti(L"child", nullptr, false), child.Get());
        // Starting below: the child reaches the root through its link, once.
        found.clear();
        child->GetAllObjectsByNameRtti(found, nullptr, nullptr, false);
        // The root's own child is the starting object, which must not be listed a second time.
        EXPECT_EQ(found, (std::vector<CBase*>{child.Get(), root.Get()}));
        // The graph is as it was, and the loops are broken so it can be freed.
        EXPECT_EQ(root->GetChildCount(), 1u);
        EXPECT_EQ(child->GetParent(), root.Get());
        child->m_pLinkObject = nullptr;
        root->m_pLinkObject = nullptr;
    });
}

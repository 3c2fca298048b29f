// Attachment lists: appending, inserting, detaching and emptying the control,
// modifier and custom-data lists, their marks, assignment and lookups.
#include <gtest/gtest.h>

#include <vector>

#include "SceneTestKit.h"
#include "TimeLimit.h"

using namespace ZT;
using scenetest::g_Destroyed;
using scenetest::TestControl;
using scenetest::TestCustomData;
using scenetest::TestModifier;
using scenetest::TestNode;

namespace {

// Exercises the three attachment lists of an object: controls, modifiers and custom data. Each
// list is a head on the object with elements linked by counted next pointers, and controls and
// modifiers also name their owner. Owner checks and walks of the chain decide whether a call is
// accepted, so the tests look at chains, owners and modified marks after a call. Chain stops at
// 100 elements, so a list closed into a loop shows up as a mismatch and does not hang the test.
// Calls that could loop inside the list code run under RunWithin.
std::vector<CControl*> Chain(CControl* head)
{
    std::vector<CControl*> out;
    for (CControl* c = head; c && out.size() < 100; c = c->GetNextControl()) out.push_back(c);
    return out;
}

// Custom data has a next pointer of its own, so it needs a separate walk, with the same cap
// against loops.
std::vector<CCustomData*> DataChain(CCustomData* head)
{
    std::vector<CCustomData*> out;
    for (CCustomData* d = head; d && out.size() < 100; d = d->GetNextCustomData()) out.push_back(d);
    return out;
}

// Three fresh controls chained a -> b -> c, none owned.
struct Three {
    CPointer<TestControl> a = new TestControl(), b = new TestControl(), c = new TestControl();
    Three()
    {
        // Setting the links directly skips AttachControl, so no owner is set. Each link holds a
        // reference to the next control.
        a->m_pNextControl = b.Get();
        b->m_pNextControl = c.Get();
    }
};

// Attaching marks objects, so tests clear the marks just before the call they examine; a mark
// found afterwards then belongs to that call.
void ClearMarks(std::initializer_list<CBase*> objects)
{
    for (CBase* o : objects) o->ClearModified();
}

}  // namespace

TEST(TirakAttachTest, AppendCases)
{
    CPointer<TestNode> node = new TestNode();
    CPointer<TestNode> other = new TestNode();

    // Empty list: the control becomes the head, both marked.
    CPointer<TestControl> first = new TestControl();
    ClearMarks({node, first});
    ASSERT_EQ(node->AttachControl(first), ZT_OK);
    EXPECT_EQ(node->GetControllers(), first.Get());
    EXPECT_EQ(first->GetObject(), node.Get());
    EXPECT_TRUE(node->IsModified());
    EXPECT_TRUE(first->IsModified());

    // A chain of three unowned controls goes in whole; the previous last
    // control is marked.
    Three three;
    ClearMarks({node, first, three.a, three.b, three.c});
    // Just the head is passed; the attach walks the chain behind it and sets the owner on each
    // element.
    ASSERT_EQ(node->AttachControl(three.a), ZT_OK);
    EXPECT_EQ(Chain(node->GetControllers()), (std::vector<CControl*>{first, three.a, three.b, three.c}));
    EXPECT_TRUE(first->IsModified());
    for (TestControl* c : {three.a.Get(), three.b.Get(), three.c.Get()}) {
        EXPECT_EQ(c->GetObject(), node.Get());
        EXPECT_TRUE(c->IsModified());
    }
    EXPECT_EQ(node->GetLastController(), three.c.Get());

    // Refusals change nothing, marks included.
    CPointer<TestControl> foreign = new TestControl();
    ASSERT_EQ(other->AttachControl(foreign), ZT_OK);
    struct Refused {
        const char* label;
        CControl* control;
    };
    // three.b is in the middle of this list: accepting it would point three.c back at three.b.
    // foreign would end up in two lists while having one owner pointer.
    const Refused refused[] = {{"null", nullptr}, {"owned here", three.b}, {"owned elsewhere", foreign}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.label);
        ClearMarks({node, first, three.a, three.b, three.c, foreign});
        EXPECT_EQ(node->AttachControl(r.control), ZT_E_INVALIDARG);
        EXPECT_EQ(Chain(node->GetControllers()), (std::vector<CControl*>{first, three.a, three.b, three.c}));
        EXPECT_FALSE(node->IsModified());
        EXPECT_FALSE(three.c->IsModified());
        EXPECT_EQ(foreign->GetObject(), other.Get());
    }
}

TEST(TirakAttachTest, ModifiersUseTheControlLinks)
{
    CPointer<TestNode> node = new TestNode();
    // Modifiers are controls and share the same next pointer and owner field, which is why one
    // element cannot sit in a control list and a modifier list at once.
    CPointer<TestModifier> m1 = new TestModifier(), m2 = new TestModifier();
    EXPECT_EQ(node->GetLastModifier(), nullptr);
    ASSERT_EQ(node->AttachModifier(m1), ZT_OK);
    EXPECT_EQ(node->GetLastModifier(), m1.Get());
    ASSERT_EQ(node->AttachModifier(m2), ZT_OK);
    EXPECT_EQ(node->GetLastModifier(), m2.Get());
    EXPECT_EQ(m2->GetObject(), node.Get());
    EXPECT_EQ(node->AttachModifier(m1), ZT_E_INVALIDARG);
    EXPECT_EQ(node->AttachModifier(nullptr), ZT_E_INVALIDARG);
    ASSERT_EQ(node->DetachModifier(m1), ZT_OK);
    EXPECT_EQ(node->GetModifiers(), m2.Get());
    EXPECT_EQ(m1->GetObject(), nullptr);
    EXPECT_EQ(m1->GetNextControl(), nullptr);
    // m1 lost its owner when it was detached, so the owner check refuses it without a search.
    EXPECT_EQ(node->DetachModifier(m1), ZT_E_INVALIDARG);
    node->RemoveModifiers();
    EXPECT_EQ(node->GetModifiers(), nullptr);
    EXPECT_EQ(m2->GetObject(), nullptr);

    // A modifier chain with an ordinary control behind it is refused: the
    // modifier list holds modifiers only.
    CPointer<TestModifier> head = new TestModifier();
    CPointer<TestControl> plain = new TestControl();
    CPointer<TestNode> holder = new TestNode();
    ASSERT_EQ(holder->AttachControl(head), ZT_OK);  // chain head -> plain built through a list
    ASSERT_EQ(holder->AttachControl(plain), ZT_OK);
    // Emptying the list clears the owners but leaves the next pointers, so head is unowned and
    // still leads to plain. That gets it past the owner check and leaves the kind check on its
    // followers to refuse it.
    holder->RemoveControls();
    ASSERT_EQ(head->GetNextControl(), plain.Get());
    EXPECT_EQ(node->AttachModifier(head), ZT_E_INVALIDARG);
    EXPECT_EQ(node->GetModifiers(), nullptr);
}

TEST(TirakDetachTest, DetachCases)
{
    CPointer<TestNode> node = new TestNode();
    CPointer<TestControl> a = new TestControl(), b = new TestControl(), c = new TestControl();
    for (TestControl* x : {a.Get(), b.Get(), c.Get()}) ASSERT_EQ(node->AttachControl(x), ZT_OK);

    // Middle element: the predecessor is marked and takes its follower.
    ClearMarks({node, a, b, c});
    // A detached element loses its owner and its next link; a link left in place would drag c
    // along when b is attached again.
    ASSERT_EQ(node->DetachControl(b), ZT_OK);
    EXPECT_EQ(Chain(node->GetControllers()), (std::vector<CControl*>{a, c}));
    EXPECT_TRUE(a->IsModified());
    EXPECT_TRUE(b->IsModified());
    EXPECT_EQ(b->GetObject(), nullptr);
    EXPECT_EQ(b->GetNextControl(), nullptr);

    // Head of a two-control list: the second becomes the head.
    ASSERT_EQ(node->DetachControl(a), ZT_OK);
    EXPECT_EQ(Chain(node->GetControllers()), (std::vector<CControl*>{c}));
    EXPECT_EQ(a->GetObject(), nullptr);
    EXPECT_EQ(a->GetNextControl(), nullptr);

    // Owned by this object but not reachable from the head.
    CPointer<TestControl> stray = new TestControl();
    // SetObject names an owner without linking the control into a list. The owner check passes,
    // the search finds nothing, and the result is the wrong-kind code instead of the
    // invalid-argument one.
    stray->SetObject(node);
    EXPECT_EQ(node->DetachControl(stray), ZT_E_WRONGKIND);
    stray->SetObject(nullptr);
    // Not owned here, and null.
    EXPECT_EQ(node->DetachControl(a), ZT_E_INVALIDARG);
    EXPECT_EQ(node->DetachControl(nullptr), ZT_E_INVALIDARG);

    // Empty lists: controls refuse without a mark, custom data fails with
    // 0x80000005 and marks.
    CPointer<TestNode> empty = new TestNode();
    empty->ClearModified();
    // Even with a matching owner, an empty control list answers with an invalid argument, where
    // the filled list above gave wrong kind.
    stray->SetObject(empty);
    EXPECT_EQ(empty->DetachControl(stray), ZT_E_INVALIDARG);
    EXPECT_FALSE(empty->IsModified());
    stray->SetObject(nullptr);
    CPointer<TestCustomData> data = new TestCustomData();
    EXPECT_EQ(empty->DetachCustomData(data), ZT_E_WRONGKIND);
    EXPECT_TRUE(empty->IsModified());
    EXPECT_EQ(empty->DetachCustomData(nullptr), ZT_E_INVALIDARG);
}

TEST(TirakDetachTest, TheListReferenceGoesWithTheElement)
{
    const int before = g_Destroyed;
    CPointer<TestNode> node = new TestNode();
    // Raw pointers hold no reference, so once the controls are attached the list has the only one.
    TestControl* kept = new TestControl();
    TestControl* dropped = new TestControl();
    node->AttachControl(kept);
    node->AttachControl(dropped);
    {
        // Without this handle the detach would drop the last reference and destroy the control.
        // With it, destruction waits for the end of the block.
        CPointer<TestControl> hold(kept);
        ASSERT_EQ(node->DetachControl(kept), ZT_OK);
        EXPECT_EQ(g_Destroyed, before);
    }
    EXPECT_EQ(g_Destroyed, before + 1);
    // Here the list's reference is the last one, so the control dies inside the call and the raw
    // pointer must not be used again.
    ASSERT_EQ(node->DetachControl(dropped), ZT_OK);
    EXPECT_EQ(g_Destroyed, before + 2);
    EXPECT_EQ(node->GetControllers(), nullptr);
}

TEST(TirakInsertTest, InsertCases)
{
    CPointer<TestNode> node = new TestNode();
    CPointer<TestNode> other = new TestNode();
    CPointer<TestControl> a = new TestControl(), b = new TestControl();
    node->AttachControl(a);
    node->AttachControl(b);

    // Ahead of the head: a new head.
    CPointer<TestControl> h = new TestControl();
    ASSERT_EQ(node->InsertControlAtBefore(a, h), ZT_OK);
    EXPECT_EQ(Chain(node->GetControllers()), (std::vector<CControl*>{h, a, b}));
    EXPECT_EQ(h->GetObject(), node.Get());

    // Ahead of a middle element: the predecessor is marked.
    CPointer<TestControl> m = new TestControl();
    ClearMarks({node, h, a, b, m});
    // The list is linked one way, so the walk from the head has to find a, the element whose link
    // changes from b to m.
    ASSERT_EQ(node->InsertControlAtBefore(b, m), ZT_OK);
    EXPECT_EQ(Chain(node->GetControllers()), (std::vector<CControl*>{h, a, m, b}));
    EXPECT_TRUE(a->IsModified());
    EXPECT_TRUE(m->IsModified());
    EXPECT_TRUE(node->IsModified());

    const std::vector<CControl*> whole{h, a, m, b};
    CPointer<TestControl> foreign = new TestControl();
    other->AttachControl(foreign);
    CPointer<TestControl> fresh = new TestControl();
    CPointer<TestControl> stray = new TestControl();
    // This control is owned by name but not linked, which gets it past the owner check and makes
    // it fail in the search.
    stray->SetObject(node);
    struct Refused {
        const char* label;
        CControl* at;
        CControl* control;
        Result expected;
    };
    // Inserting b ahead of a would link b -> a while a -> m -> b already holds, which closes a
    // loop.
    const Refused refused[] = {
        {"null at", nullptr, fresh, ZT_E_INVALIDARG},
        {"null control", a, nullptr, ZT_E_INVALIDARG},
        {"at owned elsewhere", foreign, fresh, ZT_E_INVALIDARG},
        // An owned control would be cut out of its list or close this one.
        {"control already here", a, b, ZT_E_INVALIDARG},
        {"control is at", a, a, ZT_E_INVALIDARG},
        {"control owned elsewhere", a, foreign, ZT_E_INVALIDARG},
        {"at not reachable", stray, fresh, ZT_E_WRONGKIND},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.label);
        scenetest::RunWithin(std::chrono::seconds(10), [&] {
            EXPECT_EQ(node->InsertControlAtBefore(r.at, r.control), r.expected);
            EXPECT_EQ(Chain(node->GetControllers()), whole);
            EXPECT_EQ(Chain(other->GetControllers()), (std::vector<CControl*>{foreign}));
            EXPECT_EQ(foreign->GetObject(), other.Get());
            EXPECT_EQ(fresh->GetObject(), nullptr);
        });
    }
    // Takes back the owner set by hand: node does not hold stray in a list, so emptying its lists
    // would not clear it.
    stray->SetObject(nullptr);

    CPointer<TestNode> empty = new TestNode();
    EXPECT_EQ(empty->InsertControlAtBefore(a, fresh), ZT_E_INVALIDARG);
}

TEST(TirakRemoveTest, RemoveEmptiesAndReleases)
{
    const int before = g_Destroyed;
    CPointer<TestNode> node = new TestNode();
    node->ClearModified();
    node->RemoveControls();
    node->RemoveModifiers();
    EXPECT_FALSE(node->IsModified());

    CPointer<TestControl> kept = new TestControl();
    node->AttachControl(kept);
    node->AttachControl(new TestControl());
    node->AttachControl(new TestControl());
    node->ClearModified();
    kept->ClearModified();
    node->RemoveControls();
    EXPECT_TRUE(node->IsModified());
    EXPECT_EQ(node->GetControllers(), nullptr);
    EXPECT_EQ(kept->GetObject(), nullptr);
    EXPECT_TRUE(kept->IsModified());
    // The chain stays linked behind the element still referenced.
    ASSERT_EQ(Chain(kept).size(), 3u);
    for (CControl* c : Chain(kept)) EXPECT_EQ(c->GetObject(), nullptr);
    // kept holds the second control and the second holds the third, so one outside handle keeps
    // three controls alive.
    EXPECT_EQ(g_Destroyed, before);
    // Dropping the handle releases the chain link by link: 1 + 2 = 3 destroyed.
    kept = nullptr;
    EXPECT_EQ(g_Destroyed, before + 3);
}

TEST(TirakRemoveTest, SetListObjectNullClearsAChainOfThree)
{
    CPointer<TestNode> node = new TestNode();
    Three three;
    ASSERT_EQ(node->AttachControl(three.a), ZT_OK);
    ClearMarks({three.a, three.b, three.c});
    // Walks from the given control to the end of the chain; stopping at the first element would
    // leave b and c naming the node.
    three.a->SetListObject(nullptr);
    for (TestControl* c : {three.a.Get(), three.b.Get(), three.c.Get()}) {
        EXPECT_EQ(c->GetObject(), nullptr);
        EXPECT_TRUE(c->IsModified());
    }
    node->RemoveControls();
}

TEST(TirakCustomDataTest, AttachDetachAndLoopsRefused)
{
    CPointer<TestNode> node = new TestNode();
    CPointer<TestCustomData> d1 = new TestCustomData(), d2 = new TestCustomData(), d3 = new TestCustomData();
    EXPECT_EQ(node->GetLastCustomData(), nullptr);
    EXPECT_EQ(node->AttachCustomData(nullptr), ZT_E_INVALIDARG);
    ASSERT_EQ(node->AttachCustomData(d1), ZT_OK);
    EXPECT_EQ(node->GetLastCustomData(), d1.Get());
    d1->ClearModified();
    ASSERT_EQ(node->AttachCustomData(d2), ZT_OK);
    EXPECT_TRUE(d1->IsModified());
    ASSERT_EQ(node->AttachCustomData(d3), ZT_OK);
    const std::vector<CCustomData*> whole{d1, d2, d3};

    // Data already in the list, or a chain that leads into it, would close
    // the list into a loop.
    CPointer<TestCustomData> lead = new TestCustomData();
    // Appending lead behind d3 would give d3 -> lead -> d2 -> d3. lead itself is not in the list,
    // so comparing it with the elements is not enough; what follows it has to be checked too.
    lead->m_pNextCustomData = d2.Get();
    for (CCustomData* again :
         {static_cast<CCustomData*>(d1), static_cast<CCustomData*>(d3), static_cast<CCustomData*>(lead)}) {
        scenetest::RunWithin(std::chrono::seconds(10), [&] {
            EXPECT_EQ(node->AttachCustomData(again), ZT_E_INVALIDARG);
            EXPECT_EQ(DataChain(node->GetCustomData()), whole);
            EXPECT_EQ(node->GetLastCustomData(), d3.Get());
        });
    }
    lead->m_pNextCustomData = nullptr;

    ASSERT_EQ(node->DetachCustomData(d2), ZT_OK);
    EXPECT_EQ(DataChain(node->GetCustomData()), (std::vector<CCustomData*>{d1, d3}));
    EXPECT_EQ(d2->GetNextCustomData(), nullptr);
    ASSERT_EQ(node->DetachCustomData(d1), ZT_OK);
    EXPECT_EQ(node->GetCustomData(), d3.Get());
    // d2 is already out. Custom data gives the wrong-kind code here, where a detached control
    // gives an invalid argument.
    EXPECT_EQ(node->DetachCustomData(d2), ZT_E_WRONGKIND);
}

TEST(TirakCopyTest, CopyConstructorAndOperatorAssign)
{
    CPointer<TestNode> node = new TestNode();
    node->SetName(L"source");
    node->SetDepthDirty(true);
    node->AttachControl(new TestControl());
    node->AttachCustomData(new TestCustomData());
    // The copy takes the name and the dirty flag but no attachments; sharing list heads is what
    // AssignTo does.
    CPointer<TestNode> copy = new TestNode(*node);
    EXPECT_EQ(copy->GetName(), L"source");
    EXPECT_TRUE(copy->IsDepthDirty());
    EXPECT_EQ(copy->GetControllers(), nullptr);
    EXPECT_EQ(copy->GetModifiers(), nullptr);
    EXPECT_EQ(copy->GetCustomData(), nullptr);
    EXPECT_FALSE(copy->IsModified());
    EXPECT_EQ(copy->GetRefCount(), 1);

    CPointer<TestNode> target = new TestNode();
    CPointer<TestControl> own = new TestControl();
    target->AttachControl(own);
    // The casts pick the CTirak operator alone. Unlike the copy constructor it leaves the dirty
    // flag as it was, and the target keeps its own controls.
    static_cast<CTirak&>(*target) = static_cast<const CTirak&>(*node);
    EXPECT_EQ(target->GetName(), L"source");
    EXPECT_EQ(target->GetControllers(), own.Get());
    EXPECT_FALSE(target->IsDepthDirty());
}

namespace {
// A minimal object that is a CBase and not a CTirak, used to show how far an assignment gets
// before the kind check.
class BaseOnly : public CBase {
public:
    ~BaseOnly() override = default;
};
}  // namespace

TEST(TirakAssignTest, AssignToLevels)
{
    CPointer<TestNode> source = new TestNode();
    source->SetName(L"src");
    source->SetDepthDirty(true);
    CPointer<TestControl> c = new TestControl();
    CPointer<TestModifier> m = new TestModifier();
    source->AttachControl(c);
    source->AttachModifier(m);

    // Onto audio data: a tirak object; heads shared, old heads released.
    CPointer<CAudioData> data = new CAudioData();
    CPointer<TestControl> old = new TestControl();
    data->AttachControl(old);
    std::vector<CPointer<CBase>> released;
    // The target takes the head pointers of the source, so both objects then share one chain. What
    // the target held before goes to released, which lets the caller decide when those references
    // end.
    ASSERT_EQ(source->CTirak::AssignTo(data, released, nullptr), ZT_OK);
    EXPECT_EQ(data->GetName(), L"src");
    EXPECT_TRUE(data->IsDepthDirty());
    EXPECT_EQ(data->GetControllers(), c.Get());
    EXPECT_EQ(data->GetModifiers(), m.Get());
    EXPECT_EQ(data->GetCustomData(), nullptr);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].Get(), old.Get());
    EXPECT_EQ(c->GetObject(), source.Get());  // shared elements keep their owner

    // Onto a bare base object: the name is copied, then 0x80000005.
    CPointer<BaseOnly> bare = new BaseOnly();
    released.clear();
    EXPECT_EQ(source->CTirak::AssignTo(bare, released, nullptr), ZT_E_WRONGKIND);
    EXPECT_EQ(bare->GetName(), L"src");
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(source->CTirak::AssignTo(nullptr, released, nullptr), ZT_E_INVALIDARG);
}

TEST(TirakAssignTest, SharedElementsLoseADeadOwner)
{
    CPointer<CAudioData> target = new CAudioData();
    CPointer<TestControl> a = new TestControl(), b = new TestControl();
    CPointer<TestModifier> m = new TestModifier();
    {
        // The block ends the life of source while target still holds the shared chains, which is
        // the state the checks below need.
        CPointer<TestNode> source = new TestNode();
        source->AttachControl(a);
        source->AttachControl(b);
        source->AttachModifier(m);
        std::vector<CPointer<CBase>> released;
        ASSERT_EQ(source->CTirak::AssignTo(target, released, nullptr), ZT_OK);
        EXPECT_EQ(a->GetObject(), source.Get());
    }
    // The source is gone; nothing names it any more.
    EXPECT_EQ(a->GetObject(), nullptr);
    EXPECT_EQ(b->GetObject(), nullptr);
    EXPECT_EQ(m->GetObject(), nullptr);
    EXPECT_EQ(Chain(target->GetControllers()), (std::vector<CControl*>{a, b}));
    // Attaching a now unowned element again would loop the list: refused.
    scenetest::RunWithin(std::chrono::seconds(10), [&] {
        // b has no owner, so the owner check alone would let it in; walking the target's chain
        // finds it. Appending would give b -> b, and inserting ahead of a would give b -> a -> b.
        EXPECT_EQ(target->AttachControl(b), ZT_E_INVALIDARG);
        EXPECT_EQ(target->InsertControlAtBefore(a, b), ZT_E_INVALIDARG);
        EXPECT_EQ(Chain(target->GetControllers()), (std::vector<CControl*>{a, b}));
    });
}

TEST(TirakLookupTest, SelfThenControlsModifiersAndCustomData)
{
    CPointer<TestNode> node = new TestNode();
    CPointer<TestControl> c1 = new TestControl(), c2 = new TestControl();
    CPointer<TestModifier> m = new TestModifier();
    CPointer<TestCustomData> d = new TestCustomData();
    node->SetName(L"x");
    c1->SetName(L"c");
    c2->SetName(L"x");
    m->SetName(L"m");
    d->SetName(L"x");
    // The kinds are attached in the reverse of the expected order, so the result shows that the
    // search order is fixed: the object, controls, modifiers, custom data.
    node->AttachCustomData(d);
    node->AttachModifier(m);
    node->AttachControl(c1);
    node->AttachControl(c2);
    std::vector<CBase*> found;
    node->GetAllObjectsByNameRtti(found, nullptr, nullptr, false);
    EXPECT_EQ(found, (std::vector<CBase*>{node, c1, c2, m, d}));
    found.clear();
    node->GetAllObjectsByNameRtti(found, L"x", nullptr, false);
    EXPECT_EQ(found, (std::vector<CBase*>{node, c2, d}));
    EXPECT_EQ(node->GetObjectByNameRtti(L"m", nullptr, false), m.Get());
    EXPECT_EQ(node->GetObjectByNameRtti(nullptr, &g_CControlRtti, true), c1.Get());
    EXPECT_EQ(node->GetObjectByNameRtti(nullptr, &g_CModifierRtti, false), m.Get());
    EXPECT_EQ(node->GetObjectByNameRtti(nullptr, &g_CCustomDataRtti, true), d.Get());
    EXPECT_EQ(node->GetObjectByNameRtti(L"none", nullptr, false), nullptr);
}

TEST(TirakStepTest, DataStepOrderAndFirstFailure)
{
    CPointer<TestNode> node = new TestNode();
    CPointer<TestControl> c1 = new TestControl(), c2 = new TestControl();
    CPointer<TestModifier> m = new TestModifier();
    CPointer<TestCustomData> d = new TestCustomData();
    node->AttachControl(c1);
    node->AttachControl(c2);
    node->AttachModifier(m);
    node->AttachCustomData(d);
    ASSERT_EQ(node->CTirak::UpdateWorldData(2.5f), ZT_OK);
    for (TestControl* c : {c1.Get(), c2.Get()}) {
        EXPECT_EQ(c->dataSteps, 1);
        EXPECT_EQ(c->doData, 1);
        EXPECT_EQ(c->lastTime, 2.5f);
    }
    EXPECT_EQ(m->dataSteps, 1);
    EXPECT_EQ(d->dataSteps, 1);

    // A failing DoDataUpdate ends the step: nothing after it runs.
    c1->doDataResult = ZT_E_FAIL;
    EXPECT_EQ(node->CTirak::UpdateWorldData(3.0f), ZT_E_FAIL);
    EXPECT_EQ(c2->dataSteps, 1);
    EXPECT_EQ(m->dataSteps, 1);
    // A control answering 1 (nothing done) is no failure.
    c1->doDataResult = ZT_OK;
    c1->dataResult = ZT_NOTHING_DONE;
    EXPECT_EQ(node->CTirak::UpdateWorldData(3.0f), ZT_OK);
    // d stands at 2 and not 3: it ran in the first call and in this one, and the failed call in
    // between did not reach it.
    EXPECT_EQ(d->dataSteps, 2);
}

TEST(ControlDefaultsTest, DefaultAnswers)
{
    // The calls qualified with CControl go past any overrides of the test type and reach the
    // built-in answers.
    CPointer<TestControl> c = new TestControl();
    EXPECT_EQ(c->CControl::UpdateWorldData(0.0f), ZT_OK);
    EXPECT_EQ(c->CControl::UpdateWorldRTS(0.0f), ZT_OK);
    // An inactive control answers both steps with nothing done, which the walk in CTirak does not
    // treat as a failure.
    c->SetActive(false);
    EXPECT_EQ(c->CControl::UpdateWorldData(0.0f), ZT_NOTHING_DONE);
    EXPECT_EQ(c->CControl::UpdateWorldRTS(0.0f), ZT_NOTHING_DONE);
    int depth = 7;
    EXPECT_EQ(c->CControl::GetUpdateDepth(1.0f, depth), ZT_NOTHING_DONE);
    EXPECT_EQ(depth, 7);
    EXPECT_FALSE(c->CControl::IsSyncRequired());
    EXPECT_EQ(c->UpdateWorldPriority(3), ZT_NOTHING_DONE);
    EXPECT_TRUE(c->IsKeyActive(1));
    EXPECT_TRUE(c->IsPersist(1));
    EXPECT_EQ(c->GetPriority(0), 0.0f);
    CPointer<CBase> out;
    EXPECT_EQ(CControl::Factory(out), ZT_E_INVALIDARG);
    EXPECT_EQ(CTirak::Factory(out), ZT_E_INVALIDARG);
    EXPECT_FALSE(out);
    EXPECT_EQ(CControl::UnitControlTime(), 0.016666668f);
}

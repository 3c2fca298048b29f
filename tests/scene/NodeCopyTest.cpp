// Deep copies, assignment, grafting and node-skeleton copies of nodes, audio
// data and audio instances.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "SceneTestKit.h"

using namespace ZT;
using scenetest::TestControl;
using scenetest::TestNode;

namespace {

// A control that copies itself alone, as a concrete control class does.
class CopyingControl : public TestControl {
public:
    // The default constructor has to be spelled out, because declaring the copy constructor below
    // removes the implicit one and the tests begin with new CopyingControl().
    CopyingControl() = default;
    // Only the base part is passed on. TestControl declares no copy constructor, so its implicit
    // one carries the step counters and preset results over too.
    CopyingControl(const CopyingControl& other) : TestControl(other) {}
    // Whatever copy held before is replaced by the new control. The deep copy of a node with a
    // control attached depends on this succeeding.
    Result CopyConstructTo(CPointer<CBase>& copy) const override
    {
        copy = new CopyingControl(*this);
        return ZT_OK;
    }
};

// An instance whose class refuses to be copied alone.
class UncopiedInstance : public CAudioInstance {
public:
    // Skips the version of CAudioInstance and calls the one in CBase, which refuses with
    // ZT_E_INVALIDARG and leaves copy as it was.
    Result CopyConstructTo(CPointer<CBase>& copy) const override { return CBase::CopyConstructTo(copy); }
};

// Sets just two fields of the format, so a test that compares another one must set it itself. The
// size follows the bytes and not the format: one byte at 16 bits is accepted, although it is half
// a sample.
CPointer<CAudioData> MakeData(uint16_t channels, uint16_t bits, std::vector<unsigned char> bytes)
{
    CPointer<CAudioData> data = new CAudioData();
    data->GetFormat()->nChannels = channels;
    data->GetFormat()->wBitsPerSample = bits;
    // The vector dies when this function returns and the tests read the bytes later, so SetRawData
    // has to keep its own copy of them.
    data->SetRawData(static_cast<int32_t>(bytes.size()), bytes.data());
    return data;
}

// The plain pointer holds no reference, so it is good only while the child list or another owner
// keeps the child alive.
CSpatial* Child(const CNode* node, uint32_t i) { return node->GetChild(i).Get(); }

// Builds a root with a control, a link object and two child branches, copies it, compares each
// part, then changes the source. Separate addresses alone would not reveal a shared part, which is
// why the changes at the end are needed.
TEST(NodeDeepCopyTest, CopyIsIndependentOfItsSource)
{
    CPointer<TestNode> src = new TestNode();
    src->SetName(L"root");
    src->SetCustomID(7);
    CPointer<CopyingControl> control = new CopyingControl();
    // A new control is active, so the check for an inactive one further down can pass only if the
    // value was really copied.
    control->SetActive(false);
    ASSERT_EQ(src->AttachControl(control), ZT_OK);
    // The link node is never attached as a child, so m_pLinkObject is the only way the copy can
    // reach it.
    CPointer<CNode> link = new CNode();
    link->SetName(L"link");
    CPointer<CNode> a = new CNode(), b = new CNode();
    a->SetName(L"a");
    b->SetName(L"b");
    ASSERT_EQ(src->AttachChild(a), ZT_OK);
    ASSERT_EQ(src->AttachChild(b), ZT_OK);
    CPointer<CNode> grand = new CNode();
    ASSERT_EQ(a->AttachChild(grand), ZT_OK);
    CPointer<CAudioInstance> inst = new CAudioInstance();
    inst->SetAudioData(MakeData(1, 16, {1, 2}));
    ASSERT_EQ(b->AttachChild(inst), ZT_OK);

    src->m_pLinkObject = link.Get();
    ASSERT_EQ(src->GetLinkObject(), link.Get());

    // The map leads from each source object to its copy. It holds plain pointers and keeps nothing
    // alive, so the copies live through out.
    std::map<CBase*, CBase*> copies;
    CPointer<CBase> out;
    ASSERT_EQ(src->DeepCopyTo(out, copies, nullptr), ZT_OK);
    ASSERT_TRUE(out);
    // The kind is tested first because the static_cast on the next line checks nothing itself.
    ASSERT_TRUE(out->IsKindOf(&g_CNodeRtti));
    CNode* copy = static_cast<CNode*>(out.Get());
    EXPECT_NE(copy, src.Get());
    EXPECT_EQ(copy->GetName(), L"root");
    EXPECT_EQ(copy->GetCustomID(), 7u);
    // Indexing a map with a missing key inserts a null entry, so a source that was never recorded
    // fails this comparison.
    EXPECT_EQ(copies[src.Get()], copy);

    // Controls: a new control owned by the copy, with the source's values.
    ASSERT_NE(copy->GetControllers(), nullptr);
    EXPECT_NE(copy->GetControllers(), control.Get());
    EXPECT_EQ(copy->GetControllers()->GetObject(), copy);
    EXPECT_FALSE(copy->GetControllers()->IsActive());
    // The source's control must still name the source. Had the copy taken the control over, this
    // link would have changed.
    EXPECT_EQ(control->GetObject(), src.Get());

    // Link object: a copy of its own.
    ASSERT_NE(copy->GetLinkObject(), nullptr);
    EXPECT_NE(copy->GetLinkObject(), link.Get());
    EXPECT_EQ(copy->GetLinkObject()->GetName(), L"link");

    // Children: copies in order, naming the copies as parents.
    ASSERT_EQ(copy->GetChildCount(), 2u);
    CSpatial* ca = Child(copy, 0);
    CSpatial* cb = Child(copy, 1);
    EXPECT_NE(ca, a.Get());
    EXPECT_EQ(ca->GetName(), L"a");
    EXPECT_EQ(cb->GetName(), L"b");
    EXPECT_EQ(ca->GetParent(), copy);
    EXPECT_EQ(cb->GetParent(), copy);
    CNode* cbNode = static_cast<CNode*>(cb);
    ASSERT_EQ(cbNode->GetChildCount(), 1u);
    CAudioInstance* ci = static_cast<CAudioInstance*>(Child(cbNode, 0));
    EXPECT_NE(ci, inst.Get());
    EXPECT_EQ(ci->GetParent(), cbNode);
    ASSERT_NE(ci->GetAudioData(), nullptr);
    // DeepCopyTo also copies the audio data, whereas CopyConstructTo on an instance alone leaves
    // the data shared with the source.
    EXPECT_NE(ci->GetAudioData(), inst->GetAudioData());
    EXPECT_EQ(ci->GetAudioData()->GetRawDataSize(), 2);
    ASSERT_EQ(static_cast<CNode*>(ca)->GetChildCount(), 1u);

    // Changing the source afterwards leaves the copy alone.
    CPointer<CBase> keep = out;
    src->SetName(L"changed");
    ASSERT_EQ(src->DetachChild(a), ZT_OK);
    src->RemoveControls();
    // With a shared buffer the copy would now report 3 bytes and a 9 at index 1. It must still
    // report 2 bytes and the value 2.
    const unsigned char other[3] = {9, 9, 9};
    inst->GetAudioData()->SetRawData(3, other);
    EXPECT_EQ(copy->GetName(), L"root");
    EXPECT_EQ(copy->GetChildCount(), 2u);
    EXPECT_NE(copy->GetControllers(), nullptr);
    EXPECT_EQ(ci->GetAudioData()->GetRawDataSize(), 2);
    EXPECT_EQ(ci->GetAudioData()->GetRawData()[1], 2);
}

// Two routes lead from src to child, the link object and the child list. The map has to bring both
// to one copy, or the copied link would name a node outside the copied tree.
TEST(NodeDeepCopyTest, LinkObjectThatIsAlsoAChildIsCopiedOnce)
{
    CPointer<TestNode> src = new TestNode();
    CPointer<TestNode> child = new TestNode();
    ASSERT_EQ(src->AttachChild(child), ZT_OK);
    src->m_pLinkObject = child.Get();
    std::map<CBase*, CBase*> copies;
    CPointer<CBase> out;
    ASSERT_EQ(src->DeepCopyTo(out, copies, nullptr), ZT_OK);
    CNode* copy = static_cast<CNode*>(out.Get());
    ASSERT_EQ(copy->GetChildCount(), 1u);
    EXPECT_NE(Child(copy, 0), child.Get());
    EXPECT_EQ(copy->GetLinkObject(), Child(copy, 0));
    EXPECT_EQ(Child(copy, 0)->GetParent(), copy);

    // The same source with the same map: 1 and the first copy.
    CPointer<CBase> again;
    // The result is not ZT_OK although again is filled, so a caller that accepts only ZT_OK would
    // discard a valid copy.
    EXPECT_EQ(src->DeepCopyTo(again, copies, nullptr), ZT_NOTHING_DONE);
    EXPECT_EQ(again.Get(), copy);
}

TEST(NodeDeepCopyTest, UncopiedClassFailsAndMapsToWhatOutHeld)
{
    CPointer<UncopiedInstance> inst = new UncopiedInstance();
    std::map<CBase*, CBase*> copies;
    CPointer<CBase> out;
    EXPECT_EQ(inst->DeepCopyTo(out, copies, nullptr), ZT_E_INVALIDARG);
    EXPECT_FALSE(out);
    // The count is taken before indexing, because indexing would itself insert a null entry and
    // make the next check pass without any entry from DeepCopyTo.
    ASSERT_EQ(copies.count(inst.Get()), 1u);
    EXPECT_EQ(copies[inst.Get()], nullptr);
}

TEST(NodeDeepCopyTest, FailedCopyLeavesNoEntryNamingADestroyedCopy)
{
    // root -> x -> {x1, bad}: the copy of x fails at bad, so the partial
    // copies of x and x1, held by nothing, are gone afterwards.
    CPointer<CNode> root = new CNode(), x = new CNode(), x1 = new CNode(), y = new CNode();
    CPointer<UncopiedInstance> bad = new UncopiedInstance();
    // Child order is copy order. With y attached first, it has already been copied when x fails,
    // which gives the partial copy one child to check.
    ASSERT_EQ(root->AttachChild(y), ZT_OK);
    ASSERT_EQ(root->AttachChild(x), ZT_OK);
    ASSERT_EQ(x->AttachChild(x1), ZT_OK);
    ASSERT_EQ(x->AttachChild(bad), ZT_OK);
    std::map<CBase*, CBase*> copies;
    CPointer<CBase> out;
    EXPECT_EQ(root->DeepCopyTo(out, copies, nullptr), ZT_E_INVALIDARG);
    ASSERT_TRUE(out);
    // out keeps the partial copy: the root and the child copied before x.
    EXPECT_EQ(static_cast<CNode*>(out.Get())->GetChildCount(), 1u);
    EXPECT_EQ(copies.count(x.Get()), 0u);
    EXPECT_EQ(copies.count(x1.Get()), 0u);
    EXPECT_EQ(copies[root.Get()], out.Get());
    // The entry for y stays because its copy was already attached to the root's copy, which out
    // keeps alive.
    EXPECT_EQ(copies[y.Get()], Child(static_cast<CNode*>(out.Get()), 0));
    // Every entry left names a live object (AddressSanitizer checks it).
    for (const auto& [source, made] : copies) {
        // A null value is a possible entry, as the test above shows for a class that refuses to be
        // copied, so only the others can be read.
        if (made) {
            EXPECT_GE(made->GetRefCount(), 1);
        }
    }
    // The map serves again: x1 is copied afresh.
    CPointer<CBase> again;
    // ZT_OK, and not ZT_NOTHING_DONE, shows that the entry for x1 was really removed and a new
    // copy was made.
    EXPECT_EQ(x1->DeepCopyTo(again, copies, nullptr), ZT_OK);
    EXPECT_TRUE(again);
}

// AssignTo moves children instead of copying them: s1 and s2 stay the same objects and change
// parents, which leaves the source empty. The child the target had before goes into released, so
// the caller decides when its reference is dropped.
TEST(NodeAssignTest, ChildrenMoveAndFormerChildrenLoseTheirParent)
{
    CPointer<CNode> src = new CNode(), target = new CNode();
    CPointer<CNode> s1 = new CNode(), s2 = new CNode(), t1 = new CNode();
    src->AttachChild(s1);
    src->AttachChild(s2);
    target->AttachChild(t1);
    src->SetCustomID(5);
    src->SetName(L"src");
    std::vector<CPointer<CBase>> released;
    ASSERT_EQ(src->AssignTo(target, released, nullptr), ZT_OK);
    EXPECT_EQ(src->GetChildCount(), 0u);
    ASSERT_EQ(target->GetChildCount(), 2u);
    EXPECT_EQ(Child(target, 0), s1.Get());
    EXPECT_EQ(Child(target, 1), s2.Get());
    EXPECT_EQ(s1->GetParent(), target.Get());
    EXPECT_EQ(s2->GetParent(), target.Get());
    EXPECT_EQ(target->GetCustomID(), 5u);
    EXPECT_EQ(target->GetName(), L"src");
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].Get(), t1.Get());
    EXPECT_EQ(t1->GetParent(), nullptr);
    // With the target gone the former child is still sound and can be
    // attached elsewhere.
    target = nullptr;
    // A stale parent link would send GetRoot into the destroyed target, and would make AttachChild
    // refuse t1 as already parented.
    EXPECT_EQ(t1->GetRoot(), t1.Get());
    EXPECT_EQ(src->AttachChild(t1), ZT_OK);
}

// Assigning a node onto itself has nothing to move and is no error. Assigning it onto a descendant
// is an error, since moving the children there would, for example, make child a child of itself.
TEST(NodeAssignTest, SelfAndSubtreeTargetsChangeNothing)
{
    CPointer<CNode> src = new CNode(), child = new CNode(), grand = new CNode();
    src->SetName(L"src");
    src->AttachChild(child);
    child->AttachChild(grand);
    child->SetName(L"child");
    grand->SetName(L"grand");
    std::vector<CPointer<CBase>> released;
    // The case for grand shows that the test for a descendant has to climb the whole parent chain
    // and not stop at the direct parent.
    struct Case {
        CNode* target;
        Result expected;
    } cases[] = {{src.Get(), ZT_NOTHING_DONE}, {child.Get(), ZT_E_INVALIDARG}, {grand.Get(), ZT_E_INVALIDARG}};
    for (const Case& c : cases) {
        // The name is copied before the call, because an assignment that went through would
        // overwrite it with that of the source.
        const std::wstring name = c.target->GetName();
        EXPECT_EQ(src->AssignTo(c.target, released, nullptr), c.expected) << name;
        EXPECT_EQ(c.target->GetName(), name);
        EXPECT_TRUE(released.empty());
        ASSERT_EQ(src->GetChildCount(), 1u);
        EXPECT_EQ(Child(src, 0), child.Get());
        EXPECT_EQ(child->GetParent(), src.Get());
        ASSERT_EQ(child->GetChildCount(), 1u);
        EXPECT_EQ(grand->GetParent(), child.Get());
    }

    CPointer<CAudioData> data = MakeData(2, 8, {1, 2, 3, 4});
    // Releasing the target's bytes before reading the source's would lose all four here, as both
    // are the same object.
    EXPECT_EQ(data->AssignTo(data, released, nullptr), ZT_NOTHING_DONE);
    ASSERT_EQ(data->GetRawDataSize(), 4);
    EXPECT_EQ(data->GetRawData()[3], 4);
}

// The assignment runs level by level. Node and instance share the spatial level, so the transform
// is already written when the node level refuses the kind. A caller must not take a failed
// AssignTo to mean an unchanged target.
TEST(NodeAssignTest, OntoAnInstanceFailsAfterTheSpatialLevel)
{
    CPointer<CNode> src = new CNode();
    src->SetRTS(CMatrix4<float>::Identity);
    CMatrix4<float> m = CMatrix4<float>::Identity;
    // Row 3 of the matrix holds the translation, so the 5 stored at (3, 0) comes back as x on the
    // target.
    m(3, 0) = 5.0f;
    src->SetRTS(m);
    src->AttachChild(new CNode());
    CPointer<CAudioInstance> inst = new CAudioInstance();
    std::vector<CPointer<CBase>> released;
    EXPECT_EQ(src->AssignTo(inst, released, nullptr), ZT_E_WRONGKIND);
    EXPECT_EQ(inst->GetTranslation().x, 5.0f);
    // The children move only at the node level, which was refused, so the source keeps its child.
    EXPECT_EQ(src->GetChildCount(), 1u);
    EXPECT_EQ(src->AssignTo(nullptr, released, nullptr), ZT_E_INVALIDARG);
}

TEST(NodeGraftTest, NullTargetAndBareObjects)
{
    CPointer<CNode> node = new CNode();
    CPointer<CAudioInstance> inst = new CAudioInstance();
    EXPECT_EQ(node->GraftTo(nullptr), ZT_E_INVALIDARG);
    // Grafting a node onto itself reports ZT_OK, while AssignTo onto itself reports
    // ZT_NOTHING_DONE.
    EXPECT_EQ(node->GraftTo(node), ZT_OK);
    // Without audio data the spatial result stands.
    EXPECT_EQ(inst->GraftTo(nullptr), ZT_E_INVALIDARG);
    // A node is accepted as the target of an instance here, although AssignTo between these two
    // kinds gives ZT_E_WRONGKIND.
    EXPECT_EQ(inst->GraftTo(node), ZT_OK);
    std::map<CBase*, CBase*> copies;
    // An empty map holds no counterpart for the node, and that counts as success.
    EXPECT_EQ(node->GraftToByMap(copies), ZT_OK);
}

// CopyNodeTreeTo keeps nodes with their ids and order and leaves out instances and controls. The
// null second argument means that no id filter applies.
TEST(NodeTreeCopyTest, SkeletonOfNodesOnly)
{
    CPointer<CNode> root = new CNode();
    for (int i = 0; i < 3; ++i) {
        CPointer<CNode> track = new CNode();
        // The ids double as positions, so one loop checks both value and order. Id 0 is also what
        // a new node carries, so only tracks 1 and 2 prove that ids are copied.
        track->SetCustomID(static_cast<uint32_t>(i));
        track->AttachChild(new CAudioInstance());
        track->AttachChild(new CAudioInstance());
        root->AttachChild(track);
    }
    root->AttachControl(new CopyingControl());
    CPointer<CBase> out;
    ASSERT_EQ(root->CopyNodeTreeTo(out, nullptr), ZT_OK);
    CNode* copy = static_cast<CNode*>(out.Get());
    ASSERT_EQ(copy->GetChildCount(), 3u);
    EXPECT_EQ(copy->GetControllers(), nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        CNode* t = static_cast<CNode*>(Child(copy, i));
        EXPECT_NE(t, Child(root, i));
        EXPECT_EQ(t->GetParent(), copy);
        EXPECT_EQ(t->GetCustomID(), i);
        EXPECT_EQ(t->GetChildCount(), 0u);
    }
}

// The filter is tested at each node from the root down, and a node that fails it is left out
// together with all below it.
TEST(NodeTreeCopyTest, CustomIdFilter)
{
    // Children ids 4, 9, 4; the third has a grandchild of id 4 and one of 9.
    CPointer<CNode> root = new CNode();
    const uint32_t ids[] = {4, 9, 4};
    for (uint32_t id : ids) {
        CPointer<CNode> c = new CNode();
        c->SetCustomID(id);
        root->AttachChild(c);
    }
    CPointer<CNode> g4 = new CNode(), g9 = new CNode();
    g4->SetCustomID(4);
    g9->SetCustomID(9);
    // The grandchild with id 9 comes first, so keeping simply the first grandchild would fail the
    // check below.
    static_cast<CNode*>(Child(root, 2))->AttachChild(g9);
    static_cast<CNode*>(Child(root, 2))->AttachChild(g4);

    const uint32_t four = 4;
    // An object already in out shows that a refused root does not even reset the pointer.
    CPointer<CBase> sentinel = new CNode();
    CPointer<CBase> out = sentinel;
    // The root carries 0: 1, out untouched.
    EXPECT_EQ(root->CopyNodeTreeTo(out, &four), ZT_NOTHING_DONE);
    EXPECT_EQ(out.Get(), sentinel.Get());

    root->SetCustomID(4);
    for (bool withMap : {false, true}) {
        std::map<CBase*, CBase*> copies;
        CPointer<CBase> made;
        ASSERT_EQ(withMap ? root->CopyNodeTreeTo(copies, made, &four) : root->CopyNodeTreeTo(made, &four), ZT_OK);
        CNode* copy = static_cast<CNode*>(made.Get());
        // Of the ids 4, 9, 4 the first and third pass, so index 1 in the copy stands for index 2
        // in the source.
        ASSERT_EQ(copy->GetChildCount(), 2u) << withMap;
        EXPECT_EQ(static_cast<CNode*>(Child(copy, 0))->GetChildCount(), 0u);
        CNode* third = static_cast<CNode*>(Child(copy, 1));
        ASSERT_EQ(third->GetChildCount(), 1u);
        EXPECT_EQ(static_cast<CNode*>(Child(third, 0))->GetCustomID(), 4u);
        if (withMap) {
            // The four entries are the root, its first and third child and g4. Nodes that the
            // filter rejects are not recorded.
            EXPECT_EQ(copies.size(), 4u);
            EXPECT_EQ(copies[g4.Get()], Child(third, 0));
            // A second run with the same map hands back the first copy.
            CPointer<CBase> again;
            // Unlike DeepCopyTo, which answers ZT_NOTHING_DONE for a repeated source, this call
            // reports ZT_OK.
            EXPECT_EQ(root->CopyNodeTreeTo(copies, again, &four), ZT_OK);
            EXPECT_EQ(again.Get(), copy);
        }
    }
}

// A copy of audio data takes the format and the bytes, in a buffer of its own, but neither the
// name nor the object id. A node copy, in contrast, keeps its name.
TEST(AudioCopyTest, DataCopyKeepsFormatAndBytes)
{
    CPointer<CAudioData> data = MakeData(2, 8, {10, 20, 30, 40});
    data->SetName(L"voice");
    CPointer<CBase> out;
    ASSERT_EQ(data->CopyConstructTo(out), ZT_OK);
    ASSERT_TRUE(out && out->IsKindOf(&g_CAudioDataRtti));
    CAudioData* copy = static_cast<CAudioData*>(out.Get());
    EXPECT_EQ(copy->GetFormat()->nChannels, 2);
    EXPECT_EQ(copy->GetFormat()->wBitsPerSample, 8);
    ASSERT_EQ(copy->GetRawDataSize(), 4);
    ASSERT_NE(copy->GetRawData(), nullptr);
    EXPECT_NE(copy->GetRawData(), data->GetRawData());
    EXPECT_EQ(std::memcmp(copy->GetRawData(), data->GetRawData(), 4), 0);
    EXPECT_TRUE(copy->GetName().empty());
    EXPECT_NE(copy->GetObjectID(), data->GetObjectID());

    CPointer<CAudioData> empty = new CAudioData();
    // Refilling out drops the first copy, so the plain pointer copy must not be used from here on.
    ASSERT_EQ(empty->CopyConstructTo(out), ZT_OK);
    EXPECT_EQ(static_cast<CAudioData*>(out.Get())->GetRawDataSize(), 0);
    EXPECT_EQ(static_cast<CAudioData*>(out.Get())->GetRawData(), nullptr);
}

TEST(AudioCopyTest, DataAssignCopiesFormatAndBytes)
{
    std::vector<CPointer<CBase>> released;
    CPointer<CAudioData> src = MakeData(2, 8, {1, 2, 3});
    src->GetFormat()->nSamplesPerSec = 8000;
    CPointer<CAudioData> target = MakeData(1, 16, {7, 7, 7, 7, 7, 7});
    ASSERT_EQ(src->AssignTo(target, released, nullptr), ZT_OK);
    // Bytes are copied and not handed over, so the assignment displaces no counted object that
    // would need to go into released.
    EXPECT_TRUE(released.empty());
    EXPECT_EQ(target->GetFormat()->nChannels, 2);
    EXPECT_EQ(target->GetFormat()->nSamplesPerSec, 8000u);
    // The target held six bytes before, so a length of 3 shows that the old size was replaced
    // along with the content.
    ASSERT_EQ(target->GetRawDataSize(), 3);
    EXPECT_NE(target->GetRawData(), src->GetRawData());
    EXPECT_EQ(target->GetRawData()[2], 3);

    // A source without bytes leaves the target without bytes and length 0.
    CPointer<CAudioData> none = new CAudioData();
    ASSERT_EQ(none->AssignTo(target, released, nullptr), ZT_OK);
    EXPECT_EQ(target->GetRawDataSize(), 0);
    EXPECT_EQ(target->GetRawData(), nullptr);

    CPointer<CNode> node = new CNode();
    EXPECT_EQ(src->AssignTo(node, released, nullptr), ZT_E_WRONGKIND);
}

// Copying and assigning treat m_fHeadTrim differently: a new copy starts at 0, while an assignment
// carries the 12 over. Code that swaps one for the other changes that field.
TEST(AudioCopyTest, InstanceCopyAndAssign)
{
    CPointer<CAudioData> data = MakeData(1, 16, {1, 2});
    CPointer<CAudioInstance> src = new CAudioInstance();
    src->SetAudioData(data);
    src->m_fHeadTrim = 12.0f;
    src->m_fStart = 3.0f;
    src->m_fVolume = 0.5f;
    src->m_fParamA = 2.0f;
    src->m_fParamB = 4.0f;
    src->m_nID = 9;
    CPointer<CBase> out;
    ASSERT_EQ(src->CopyConstructTo(out), ZT_OK);
    CAudioInstance* copy = static_cast<CAudioInstance*>(out.Get());
    EXPECT_EQ(copy->m_fHeadTrim, 0.0f);
    EXPECT_EQ(copy->m_fStart, 3.0f);
    // The copy refers to the same audio data as the source, so changing the bytes through one
    // would show in both.
    EXPECT_EQ(copy->GetAudioData(), data.Get());

    CPointer<CAudioData> old = MakeData(1, 16, {5});
    CPointer<CAudioInstance> target = new CAudioInstance();
    target->SetAudioData(old);
    std::vector<CPointer<CBase>> released;
    ASSERT_EQ(src->AssignTo(target, released, nullptr), ZT_OK);
    EXPECT_EQ(target->m_fHeadTrim, 12.0f);
    EXPECT_EQ(target->m_fStart, 3.0f);
    EXPECT_EQ(target->m_fVolume, 0.5f);
    EXPECT_EQ(target->m_fParamA, 2.0f);
    EXPECT_EQ(target->m_fParamB, 4.0f);
    EXPECT_EQ(target->m_nID, 9);
    EXPECT_EQ(target->GetAudioData(), data.Get());
    // The data that the target used before is passed to released instead of being dropped inside
    // the call.
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].Get(), old.Get());

    CPointer<CNode> node = new CNode();
    released.clear();
    EXPECT_EQ(src->AssignTo(node, released, nullptr), ZT_E_WRONGKIND);
}

// Both instances refer to one data object, and the map has to keep it that way: the first instance
// records the copied data and the second finds it there. Without the map each instance would end
// up with its own copy of the bytes.
TEST(AudioCopyTest, SharedDataStaysSharedInTheCopy)
{
    CPointer<CAudioData> data = MakeData(1, 16, {1, 2, 3, 4});
    CPointer<CNode> track = new CNode();
    for (int i = 0; i < 2; ++i) {
        CPointer<CAudioInstance> inst = new CAudioInstance();
        inst->SetAudioData(data);
        track->AttachChild(inst);
    }
    std::map<CBase*, CBase*> copies;
    CPointer<CBase> out;
    ASSERT_EQ(track->DeepCopyTo(out, copies, nullptr), ZT_OK);
    CNode* copy = static_cast<CNode*>(out.Get());
    ASSERT_EQ(copy->GetChildCount(), 2u);
    CAudioData* d0 = static_cast<CAudioInstance*>(Child(copy, 0))->GetAudioData();
    CAudioData* d1 = static_cast<CAudioInstance*>(Child(copy, 1))->GetAudioData();
    ASSERT_NE(d0, nullptr);
    EXPECT_EQ(d0, d1);
    EXPECT_NE(d0, data.Get());
    EXPECT_EQ(d0->GetRawDataSize(), 4);
    EXPECT_TRUE(Child(copy, 0)->IsModified());
}

}  // namespace

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "ZTBuffer.h"

namespace {

TEST(Buffer, NewBufferIsEmpty)
{
    ZT::CBuffer<char> buffer;
    EXPECT_EQ(buffer.GetCount(), 0u);
    EXPECT_EQ(buffer.GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(Buffer, CreateReplacesOrKeepsContents)
{
    ZT::CBuffer<char> buffer;
    ASSERT_EQ(buffer.CreateBuffer(4), ZT::ZT_OK);
    ASSERT_EQ(buffer.GetCount(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buffer.GetData()[i], 0) << i;

    const char ten[10] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    ASSERT_EQ(buffer.CreateBuffer(10, ten), ZT::ZT_OK);
    EXPECT_EQ(std::memcmp(buffer.GetData(), ten, 10), 0);

    const struct {
        const char* name;
        uint32_t count;
    } refused[] = {{"count 0", 0}, {"count beyond the signed field", 0x80000000u}};
    for (const auto& c : refused) {
        EXPECT_EQ(buffer.CreateBuffer(c.count, ten), ZT::ZT_E_INVALIDARG) << c.name;
        ASSERT_EQ(buffer.GetCount(), 10u) << c.name;
        EXPECT_EQ(std::memcmp(buffer.GetData(), ten, 10), 0) << c.name;
    }

    const char two[2] = {'x', 'y'};
    ASSERT_EQ(buffer.CreateBuffer(2, two), ZT::ZT_OK);
    EXPECT_EQ(buffer.GetCount(), 2u);
    EXPECT_EQ(std::memcmp(buffer.GetData(), two, 2), 0);

    buffer.Free();
    buffer.Free();
    EXPECT_EQ(buffer.GetCount(), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(Buffer, SourceInsideOwnArrayIsCopiedBeforeRelease)
{
    ZT::CBuffer<wchar_t> buffer;
    const wchar_t text[] = L"abcdef";
    ASSERT_EQ(buffer.CreateBuffer(6, text), ZT::ZT_OK);
    // Under ASan a release before the copy is a use after free.
    ASSERT_EQ(buffer.CreateBuffer(3, buffer.GetData() + 2), ZT::ZT_OK);
    EXPECT_EQ(std::wstring(buffer.GetData(), 3), L"cde");
    EXPECT_EQ(buffer.GetSizeInBytes(), 3 * sizeof(wchar_t));
}

TEST(Buffer, CopiesAreIndependent)
{
    ZT::CBuffer<uint32_t> original;
    const uint32_t values[3] = {1, 2, 3};
    ASSERT_EQ(original.CreateBuffer(3, values), ZT::ZT_OK);

    ZT::CBuffer<uint32_t> copy(original);
    ASSERT_EQ(copy.GetCount(), 3u);
    ASSERT_NE(copy.GetData(), original.GetData());
    copy.GetData()[0] = 99;
    EXPECT_EQ(original.GetData()[0], 1u);

    ZT::CBuffer<uint32_t> assigned;
    assigned = original;
    original.GetData()[1] = 77;
    EXPECT_EQ(assigned.GetData()[1], 2u);

    ZT::CBuffer<uint32_t> empty;
    assigned = empty;
    EXPECT_EQ(assigned.GetCount(), 0u);
    EXPECT_EQ(assigned.GetData(), nullptr);

    ZT::CBuffer<uint32_t> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetData(), nullptr);

    ZT::CBuffer<uint32_t> moved(std::move(original));
    EXPECT_EQ(moved.GetCount(), 3u);
    EXPECT_EQ(original.GetCount(), 0u);
    EXPECT_EQ(original.GetData(), nullptr);
}

// An element whose arrays are counted as they are made and released, so a
// test sees which arrays a buffer still holds. Trivially copyable, as the
// buffer requires; the class's own operator new[] and delete[] are what the
// buffer's new[] and delete[] call.
struct Counted {
    uint32_t value;

    static inline int liveArrays = 0;
    static void* operator new[](size_t bytes)
    {
        ++liveArrays;
        return ::operator new[](bytes);
    }
    static void* operator new[](size_t bytes, const std::nothrow_t&) noexcept
    {
        void* p = ::operator new[](bytes, std::nothrow);
        if (p) ++liveArrays;
        return p;
    }
    static void operator delete[](void* p) noexcept
    {
        if (p) --liveArrays;
        ::operator delete[](p);
    }
};
static_assert(std::is_trivially_copyable_v<Counted>);

// Resets the count of live arrays around a test and reports what is left.
class CountedArrays : public ::testing::Test {
protected:
    void SetUp() override { Counted::liveArrays = 0; }
};

TEST_F(CountedArrays, DestroyedThroughBasePointer)
{
    // The destructor is virtual: a derived buffer destroyed through the base
    // runs its own destructor and the base's, which releases the array.
    static int derivedDestroyed = 0;
    struct Named : ZT::CBuffer<Counted> {
        ~Named() override { ++derivedDestroyed; }
    };
    derivedDestroyed = 0;
    std::unique_ptr<ZT::CBuffer<Counted>> p = std::make_unique<Named>();
    ASSERT_EQ(p->CreateBuffer(16), ZT::ZT_OK);
    ASSERT_EQ(Counted::liveArrays, 1);
    p.reset();
    EXPECT_EQ(derivedDestroyed, 1);
    EXPECT_EQ(Counted::liveArrays, 0);
}

TEST_F(CountedArrays, ResetEmptiesAndSizes)
{
    // A loader's stored count n: the buffer holds exactly n zero elements,
    // n = 0 included, whatever it held before.
    const Counted old[3] = {{7}, {8}, {9}};
    const struct {
        const char* name;
        uint32_t count;
    } cases[] = {{"empty stored array", 0}, {"one element", 1}, {"five elements", 5}};
    for (const auto& c : cases) {
        {
            ZT::CBuffer<Counted> buffer;
            ASSERT_EQ(buffer.CreateBuffer(3, old), ZT::ZT_OK);
            EXPECT_EQ(buffer.Reset(c.count), ZT::ZT_OK) << c.name;
            ASSERT_EQ(buffer.GetCount(), c.count) << c.name;
            EXPECT_EQ(buffer.GetData() == nullptr, c.count == 0) << c.name;
            for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(buffer.GetData()[i].value, 0u) << c.name << " " << i;
            EXPECT_EQ(Counted::liveArrays, c.count == 0 ? 0 : 1) << c.name;
        }
        EXPECT_EQ(Counted::liveArrays, 0) << c.name;
    }

    ZT::CBuffer<Counted> buffer;
    ASSERT_EQ(buffer.CreateBuffer(3, old), ZT::ZT_OK);
    EXPECT_EQ(buffer.Reset(0x80000000u), ZT::ZT_E_INVALIDARG);
    ASSERT_EQ(buffer.GetCount(), 3u);
    EXPECT_EQ(buffer.GetData()[2].value, 9u);
    buffer.Reset();
    EXPECT_EQ(buffer.GetCount(), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(Counted::liveArrays, 0);
}

TEST_F(CountedArrays, AdoptTakesOwnershipOrNothing)
{
    const Counted old[2] = {{1}, {2}};
    {
        ZT::CBuffer<Counted> buffer;
        ASSERT_EQ(buffer.CreateBuffer(2, old), ZT::ZT_OK);
        Counted* array = new Counted[4]{{10}, {11}, {12}, {13}};
        ASSERT_EQ(Counted::liveArrays, 2);
        ASSERT_EQ(buffer.Adopt(array, 4), ZT::ZT_OK);
        EXPECT_EQ(Counted::liveArrays, 1);  // the old array went
        EXPECT_EQ(buffer.GetData(), array);
        EXPECT_EQ(buffer.GetCount(), 4u);
        EXPECT_EQ(buffer.GetSizeInBytes(), 4 * sizeof(Counted));
    }
    EXPECT_EQ(Counted::liveArrays, 0);  // the adopted array goes with the buffer

    // Refusals take nothing: the caller still owns the array and the buffer
    // keeps its elements.
    ZT::CBuffer<Counted> buffer;
    ASSERT_EQ(buffer.CreateBuffer(2, old), ZT::ZT_OK);
    Counted* spare = new Counted[1]{{5}};
    const struct {
        const char* name;
        Counted* array;
        uint32_t count;
    } refused[] = {
        {"count beyond the signed field", spare, 0x80000000u},
        {"null array with a count", nullptr, 3},
        {"its own array", buffer.GetData(), 2},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(buffer.Adopt(c.array, c.count), ZT::ZT_E_INVALIDARG) << c.name;
        ASSERT_EQ(buffer.GetCount(), 2u) << c.name;
        EXPECT_EQ(buffer.GetData()[1].value, 2u) << c.name;
        EXPECT_EQ(Counted::liveArrays, 2) << c.name;
    }

    // An empty array handed over is released: an empty buffer holds none.
    Counted* none = new Counted[0];
    ASSERT_EQ(Counted::liveArrays, 3);
    EXPECT_EQ(buffer.Adopt(none, 0), ZT::ZT_OK);
    EXPECT_EQ(buffer.GetCount(), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(Counted::liveArrays, 1);  // only the spare is left
    EXPECT_EQ(buffer.Adopt(nullptr, 0), ZT::ZT_OK);
    EXPECT_EQ(buffer.GetData(), nullptr);
    ZT::DeleteArray(&spare);
    EXPECT_EQ(Counted::liveArrays, 0);
}

TEST_F(CountedArrays, ReleaseHandsTheArrayOver)
{
    const Counted three[3] = {{4}, {5}, {6}};
    ZT::CBuffer<Counted> buffer;
    ASSERT_EQ(buffer.CreateBuffer(3, three), ZT::ZT_OK);
    const Counted* held = buffer.GetData();
    uint32_t count = 0;
    Counted* array = buffer.Release(&count);
    EXPECT_EQ(array, held);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(array[2].value, 6u);
    EXPECT_EQ(buffer.GetCount(), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(Counted::liveArrays, 1);  // the buffer no longer releases it

    count = 99;
    EXPECT_EQ(buffer.Release(&count), nullptr);
    EXPECT_EQ(count, 0u);

    // Released and adopted again, by another buffer.
    ZT::CBuffer<Counted> other;
    ASSERT_EQ(other.Adopt(array, 3), ZT::ZT_OK);
    EXPECT_EQ(other.GetData()[0].value, 4u);
    other.Free();
    EXPECT_EQ(Counted::liveArrays, 0);
}

TEST(Buffer, AllocationFailureLeavesBufferEmpty)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#else
    // Run in a child with a limited address space: Linux overcommit makes a
    // plain huge request unreliable.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ZT::CBuffer<char> buffer;
        if (buffer.CreateBuffer(8) != ZT::ZT_OK) _exit(10);
        rlimit limit{512u << 20, 512u << 20};
        setrlimit(RLIMIT_AS, &limit);
        const ZT::Result r = buffer.CreateBuffer(0x7FFFFFF0u);
        const bool ok = r == ZT::ZT_E_OUTOFMEMORY && buffer.GetCount() == 0 && buffer.GetData() == nullptr;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(Buffer, DeleteArrayNullsPointer)
{
    int* array = new int[4];
    ZT::DeleteArray(&array);
    EXPECT_EQ(array, nullptr);
    ZT::DeleteArray(&array);
    ZT::DeleteArray<int>(nullptr);
    EXPECT_EQ(array, nullptr);
}

}  // namespace

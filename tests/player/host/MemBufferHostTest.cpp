// A host's use of the block pool: this program is linked to libJTPlayer.so
// alone and sees only the pool's public header.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "MemBuffer.h"

namespace {

// A host may derive from the pool; its destructor runs through the base.
class HostPool : public CMemBuffer {
public:
    explicit HostPool(bool* destroyed) : m_pDestroyed(destroyed) {}
    ~HostPool() override { *m_pDestroyed = true; }
    unsigned char* Storage() const { return m_pStorage; }

private:
    bool* m_pDestroyed;
};

TEST(MemBufferHost, ThePoolWorksThroughTheSharedLibrary)
{
    CMemBuffer pool;
    ASSERT_EQ(pool.ConfigBuffer(3, 5), 1);
    auto* first = static_cast<unsigned char*>(pool.AllocBlock());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.AllocBlock(), first + 8);
    EXPECT_EQ(pool.AllocBlock(), first + 16);
    EXPECT_EQ(pool.AllocBlock(), nullptr);
    std::memset(first, 1, 24);
    EXPECT_EQ(pool.FreeBlock(first + 4), 0);
    EXPECT_EQ(pool.FreeBlock(first + 8), 1);
    EXPECT_EQ(pool.AllocBlock(), first + 8);
    EXPECT_EQ(pool.ConfigBuffer(-1, 4), 0);
    EXPECT_EQ(pool.AllocBlock(), nullptr);
}

TEST(MemBufferHost, TheVirtualDestructorReachesTheHostsClass)
{
    bool destroyed = false;
    CMemBuffer* pool = new HostPool(&destroyed);
    ASSERT_EQ(pool->ConfigBuffer(4, 16), 1);
    EXPECT_EQ(pool->AllocBlock(), static_cast<HostPool*>(pool)->Storage());
    delete pool;
    EXPECT_TRUE(destroyed);
}

TEST(MemBufferHost, OnlyTheInterfaceIsExported)
{
    void* library = dlopen(JTP_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << JTP_LIBRARY_FILE << " is not loaded";
    // CMemBuffer::ConfigBuffer(int, int) and its type's vtable are exported;
    // the measuring aid CPerfMon::Initialize() and the counter layer's
    // query are not.
    EXPECT_NE(dlsym(library, "_ZN10CMemBuffer12ConfigBufferEii"), nullptr);
    EXPECT_NE(dlsym(library, "_ZTV10CMemBuffer"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN8CPerfMon10InitializeEv"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN2ZT8platform13CCounterQuery7CollectEv"), nullptr);
    dlclose(library);
}

}  // namespace

// The wave buffer is built by hosts with their own copy of the class, and
// its format block is stored in files: both layouts are fixed.
#include <cstddef>
#include <type_traits>

#include "ZTWave.h"

#if defined(__i386__)
#define ZT_LAYOUT_32 1
#else
#define ZT_LAYOUT_32 0
#endif

// Byte-exact in every build.
static_assert(sizeof(WAVEFORMATEX) == 18 && alignof(WAVEFORMATEX) == 1);
static_assert(offsetof(WAVEFORMATEX, wFormatTag) == 0);
static_assert(offsetof(WAVEFORMATEX, nChannels) == 2);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, nAvgBytesPerSec) == 8);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12);
static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) == 14);
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16);
static_assert(std::is_polymorphic_v<CZTWave>);

// CZTWave has a virtual destructor, so offsetof is only conditionally
// supported; GCC gives the offsets the host's compiler lays out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#if ZT_LAYOUT_32
static_assert(sizeof(CZTWave) == 1068);
static_assert(offsetof(CZTWave, m_szPath) == 4);
static_assert(offsetof(CZTWave, m_pWaveFormat) == 1044);
static_assert(offsetof(CZTWave, m_dwLength) == 1048);
static_assert(offsetof(CZTWave, m_pWaveData) == 1052);
static_assert(offsetof(CZTWave, m_pLock) == 1056);
static_assert(offsetof(CZTWave, m_nMemoryMode) == 1060);
static_assert(offsetof(CZTWave, m_hMMF) == 1064);
#else
static_assert(sizeof(CZTWave) == 1088);
static_assert(offsetof(CZTWave, m_szPath) == 8);
static_assert(offsetof(CZTWave, m_pWaveFormat) == 1048);
static_assert(offsetof(CZTWave, m_dwLength) == 1056);
static_assert(offsetof(CZTWave, m_pWaveData) == 1064);
static_assert(offsetof(CZTWave, m_pLock) == 1072);
static_assert(offsetof(CZTWave, m_nMemoryMode) == 1080);
static_assert(offsetof(CZTWave, m_hMMF) == 1084);
#endif
#pragma GCC diagnostic pop

// Layouts of the scene-graph value records that reach files and the sound
// engine as raw bytes: the PCM format block, the bound of ten floats and the
// type record.
#include <cstddef>
#include <type_traits>

#include "ZTAudioData.h"
#include "ZTBound.h"
#include "ZTRtti.h"

static_assert(sizeof(ZTPCMFormat) == 16 && alignof(ZTPCMFormat) == 4);
static_assert(std::is_standard_layout_v<ZTPCMFormat> && std::is_trivially_copyable_v<ZTPCMFormat>);
static_assert(offsetof(ZTPCMFormat, wFormatTag) == 0 && offsetof(ZTPCMFormat, nChannels) == 2
              && offsetof(ZTPCMFormat, nSamplesPerSec) == 4 && offsetof(ZTPCMFormat, nAvgBytesPerSec) == 8
              && offsetof(ZTPCMFormat, nBlockAlign) == 12 && offsetof(ZTPCMFormat, wBitsPerSample) == 14);

using Bound = ZT::CBound<float>;
static_assert(sizeof(Bound) == 40 && alignof(Bound) == 4);
static_assert(std::is_standard_layout_v<Bound> && std::is_trivially_copyable_v<Bound>);
static_assert(offsetof(Bound, m_vCenter) == 0 && offsetof(Bound, m_fRadius) == 12 && offsetof(Bound, m_vMin) == 16
              && offsetof(Bound, m_vMax) == 28);

#if defined(__i386__)
// The 32-bit record: name, base, major, minor.
static_assert(sizeof(ZT::CRtti) == 16);
static_assert(offsetof(ZT::CRtti, m_pszName) == 0 && offsetof(ZT::CRtti, m_pBase) == 4
              && offsetof(ZT::CRtti, m_nMajor) == 8 && offsetof(ZT::CRtti, m_nMinor) == 12);
#endif

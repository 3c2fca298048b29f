// HDR files through our RGBE reader and writer.
#include "ZTImageFile.h"

ZT::Result ZTImageLoadHdrMemory(_ZTImage&, int, const char*, int) { return ZT::ZT_E_UNSUPPORTED; }
ZT::Result ZTImageLoadHdrFile(_ZTImage&, int, const wchar_t*) { return ZT::ZT_E_UNSUPPORTED; }
ZT::Result ZTImageSaveHdrMemory(const _ZTImage&, int, ZT::CBuffer<char>&) { return ZT::ZT_E_UNSUPPORTED; }
ZT::Result ZTImageSaveHdrFile(const _ZTImage&, const wchar_t*) { return ZT::ZT_E_UNSUPPORTED; }

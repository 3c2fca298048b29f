// Bridges between image records and bitmaps: the PNG encoders that write
// image records as PNG files and blocks.
//
// Threads: the host's thread, like every image operation.
#pragma once

#include "ZTImage.h"

// Writes a BGRA image (its alpha kept) or a BGR image (no alpha channel) as
// a PNG file. Padded rows are read row by row. 0x80000003 for a null path;
// 0x80000001 for other pixel types; 0x80000000 when no bitmap of the pixels
// can be made; 0x80000006 when no PNG encoder is present or the encoding or
// the file write fails.
ZT::Result ZTImageSavePngFile(const _ZTImage& image, const wchar_t* path);

// As ZTImageSavePngFile into memory: on 0, *dataOut is a new[] block of
// *sizeOut bytes that the caller releases with delete[]; on failure both are
// untouched. 0x80000003 for null outputs; 0x80000002 when no block can be
// had.
ZT::Result ZTImageSavePngMemory(const _ZTImage& image, char** dataOut, int* sizeOut);

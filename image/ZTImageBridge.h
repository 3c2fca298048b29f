// Bridges between image records and bitmaps: bitmap sections and locked
// bitmaps (ZTBitmap.h), decoding files and memory into them, and the PNG
// encoders that write image records as PNG files and blocks. Decoding
// recognises BMP, JPEG, PNG, GIF and TIFF by their signature (MagickCore then
// reads them), without colour management.
//
// A record's rows cross row by row, so padded rows are fine. Only BGRA
// (32-bit, alpha kept) and BGR (24-bit) records cross.
//
// Results: bool as each says, or ZT::Result: 0 success; 0x80000000 the
// bridge failed (no section, nothing decoded); 0x80000001 a pixel type that
// does not cross; 0x80000002 out of memory; 0x80000003 null or bad argument;
// 0x80000006 no PNG encoder, or encoding or the file write failed.
//
// Threads: the host's thread, like every image operation.
#pragma once

#include <istream>

#include "ZTBitmap.h"
#include "ZTImage.h"

// A coder's class id.
struct ZTCLSID {
    uint8_t bytes[16];
};

// Replaces the holder's section (the old one deleted) by a new top-down
// section (negative height) of the image: 32 bits for BGRA, 24 for BGR.
// False, the holder as it was, for other types, an image without pixels or
// no section.
bool ZTImageToDIBSection(ZT::platform::ZTHBITMAP& holder, const _ZTImage& image);

// Recreates the image from a 24-bit (BGR) or 32-bit (BGRA) section, rows in
// memory order. False, the image untouched, for a null section or another
// depth; false when ZTImageCreate fails.
bool ZTImageFromDIBSection(ZT::platform::ZTHBITMAP bitmap, _ZTImage& image);

// The section's bits, width and (absolute) height; null for a null section,
// the outputs then untouched. Null outputs are skipped.
void* ZTGetDIBSectionBits(ZT::platform::ZTHBITMAP bitmap, int* width, int* height);

// The index of the PNG encoder in the encoder list (by the MIME type
// "image/png"), its class id in *clsid; -1 (clsid untouched) when MagickCore
// has no PNG coder or clsid is null.
int ZTGetPngEncoderClsid(ZTCLSID* clsid);

// A new 32bppARGB bitmap holding a copy of a 32-bit section's pixels, owned
// by the caller (delete it); null for a null section or another depth.
ZT::platform::CZTBitmap* ZTDIBSectionToGdiplusBitmap(ZT::platform::ZTHBITMAP bitmap);

// Decodes the file into a new section owned by the caller (DeleteObject):
// 32 bits with alpha (premultiplied when asked), else 24; a positive height
// with the top row first in memory, so ZTImageFromDIBSection gives it back
// upright. Null when nothing decodes.
ZT::platform::ZTHBITMAP ZTLoadDIBSectionFromFile(const wchar_t* path, bool alpha, bool premultiplied);

// Recreates the image from the bitmap locked as 32bppARGB (alpha), 32bppPARGB
// (alpha and premultiplied) or 24bppRGB: BGRA or BGR. False for null, a
// failed lock or a failed create (the lock released).
bool ZTImageFromGdiplusBitmap(_ZTImage& image, ZT::platform::CZTBitmap* bitmap, bool alpha, bool premultiplied);

// Decodes a file or the rest of a stream, then ZTImageFromGdiplusBitmap.
// False for null sources or nothing decoded.
bool ZTImageFromGdiplusFile(_ZTImage& image, const wchar_t* path, bool alpha, bool premultiplied);
bool ZTImageFromGdiplusStream(_ZTImage& image, std::istream* stream, bool alpha, bool premultiplied);

// As ZTImageFromGdiplusFile with codes: 0x80000003 for a null path,
// 0x80000000 when the bridge fails.
ZT::Result ZTImageLoadFromFileGdiplus(_ZTImage& image, const wchar_t* path, bool alpha, bool premultiplied);
// The same from size bytes at data: 0x80000003 for null data or a size of 0
// or less.
ZT::Result ZTImageLoadFromMemoryGdiplus(_ZTImage& image, const void* data, int size, bool alpha, bool premultiplied);

// Writes a BGRA image (its alpha kept) or a BGR image (no alpha channel) as
// a PNG file. Padded rows are read row by row. 0x80000003 for a null path;
// 0x80000001 for other pixel types; 0x80000000 when no bitmap of the pixels
// can be made; 0x80000006 when no PNG encoder is present or the encoding or
// the file write fails. quality, when 0 or more, picks the compression: its
// tens digit the zlib level, its units digit the row filter (5 adaptive);
// -1 keeps the encoder's default. The pixels come back the same whatever it is.
ZT::Result ZTImageSavePngFile(const _ZTImage& image, const wchar_t* path, int quality = -1);

// As ZTImageSavePngFile into memory: on 0, *dataOut is a new[] block of
// *sizeOut bytes that the caller releases with delete[]; on failure both are
// untouched. 0x80000003 for null outputs; 0x80000002 when no block can be
// had.
ZT::Result ZTImageSavePngMemory(const _ZTImage& image, char** dataOut, int* sizeOut, int quality = -1);

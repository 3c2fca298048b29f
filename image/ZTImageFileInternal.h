// The image library's own codec and bridge calls behind ZTImageFile.h and
// ZTImageResize.h: MagickCore's side of decoding, encoding and resizing, and
// the HDR reader and writer. Inside the library only; a host sees the calls
// of those two headers.
#pragma once

#include <cstdint>

#include "ZTBuffer.h"
#include "ZTImageFile.h"
#include "ZTImageResize.h"

struct _Image;  // MagickCore's image

// ---- The MagickCore codec ----

// Decodes size bytes with the code's MagickCore format (code 3 as PNG; codes
// outside 1..6 recognise BMP, JPEG, PNG, GIF and TIFF by their signature). Images in a colour space
// other than sRGB, linear RGB or grey are transformed to sRGB first.
// 0x80000003 for null data or a size of 0 or less.
ZT::Result ZTMagickDecodeBlob(_ZTImage& image, int formatCode, const char* data, int size);

// Reads the file and decodes it as ZTMagickDecodeBlob; 1 (not 0) when the
// image needed no colour transform. 0x80000003 for a null path.
ZT::Result ZTMagickDecodeFile(_ZTImage& image, const wchar_t* path, int formatCode);

// Encodes a BGRA or BGR image with the code's MagickCore format (code 1 as a
// classic BMP with the 40-byte header, code 3 as PNG). On 0, *dataOut is a
// block for ZTImageFreeBlob and *sizeOut its size. quality applies when 0 or
// more. sortPalette (code 1 only): an image of 256 colours or fewer is
// written with a colour table ordered by intensity, darkest first, its
// pixel indexes following the order; other images are written as they are.
// 0x80000001 for other pixel types, 0x80000002 when no block comes back.
ZT::Result ZTMagickEncodeBlob(const _ZTImage& image, int formatCode, char** dataOut, int* sizeOut, int quality = -1,
                              bool sortPalette = false);

// Replaces, row by row, the pixels of the MagickCore image whose word in
// pixels (one 32-bit BGRA word per pixel, packed rows of the image's width)
// has alpha 0 by the key colour (blue 0x79, green 0x78, red 0x77, opaque),
// then marks the image's colour space as transparent. Null arguments do
// nothing.
void ZTMagickSetColorKey(_Image* image, const uint32_t* pixels);

// The pixel type of a decoded image: 0 (BGRA) with an alpha channel, else 1.
int ZTMagickPixelTypeOfMatte(bool matte);
// The byte order across MagickCore: "BGRA" with an alpha channel, else "BGR".
const char* ZTMagickPixelMapOfMatte(bool matte);
// "BGRA" for pixel type 0, "BGR" for 1, null for any other type.
const char* ZTMagickPixelMapOfType(int type);

// ---- HDR (Radiance RGBE) ----

// Decodes an HDR file image in memory (code 7 only, else 0x80000003) into a
// float RGB image; the resolution is left as the record held it.
// 0x80000006 for bytes that are not a well-formed HDR file (a bad header, an
// orientation other than -Y +X, a scanline of another width, a run past its
// scanline, truncation, more pixels declared than the rest of the bytes can
// hold, found before room is made for them); a refused size is
// ZTImageCreate's failure. The record is untouched when the header fails.
ZT::Result ZTImageLoadHdrMemory(_ZTImage& image, int formatCode, const char* data, int size);
// As ZTImageLoadHdrMemory from a file; 0x80000003 for a null path.
ZT::Result ZTImageLoadHdrFile(_ZTImage& image, int formatCode, const wchar_t* path);
// Writes a float RGB image (code 7 only, else 0x80000003) as an HDR file
// image into out: the header "#?RADIANCE", "FORMAT=32-bit_rle_rgbe", an empty
// line and "-Y h +X w", then run-length scanlines, top row first.
// 0x80000001 for other pixel types (ZTImageSaveToMemory converts BGRA and
// BGR first); 0x80000006 when writing fails.
ZT::Result ZTImageSaveHdrMemory(const _ZTImage& image, int formatCode, ZT::CBuffer<char>& out);
// As ZTImageSaveHdrMemory into the file at path, whose extension must be
// hdr (else 0x80000003). BGRA and BGR images are converted to float first
// through a temporary.
ZT::Result ZTImageSaveHdrFile(const _ZTImage& image, const wchar_t* path);

// MagickCore's triangle-filter resize of a BGRA or BGR src into dst, which
// already has pixels of width x height and the source's type. Padded rows
// are read and written row by row.
// 0x80000003 for a missing record, a source without pixels or a dst of
// another size or type; 0x80000001 for other types; 0x80000002 when
// MagickCore gives no resized image; 0x80000000 when it gives no image of
// the source or its pixels cannot be read.
ZT::Result ZTImageMagickZoom(const _ZTImage* src, int width, int height, _ZTImage* dst);

// A new MagickCore image of img's pixels (BGRA with alpha, or BGR), its
// format name set to ZTMagickFormatName(formatCode). The caller owns *out and
// releases it with DestroyImageList. *out is null on failure:
// 0x80000003 for a missing record or out, no pixels, a size below 1;
// 0x80000001 for types other than BGRA and BGR; 0x80000002 when rows must
// be packed and memory runs out; 0x80000000 when MagickCore gives no image.
ZT::Result ZTImageToMagick(const _ZTImage* img, _Image** out, int formatCode);

// MagickCore's format name of an image library format code: 1 "BMP",
// 2 "JPEG", 3 "MNG", 4 "TGA", 5 "GIF", 6 "TIFF", any other "".
const char* ZTMagickFormatName(int formatCode);

// Image files and encoded blocks: loading them into an image record and
// writing a record out, by format code.
//
// Format codes: 1 bmp/dib, 2 jpg/jpeg, 3 png, 4 tga, 5 gif, 6 tif/tiff,
// 7 hdr (Radiance RGBE, always float RGB images). The file operations take
// the code from the path's extension; the memory operations take it as an
// argument, and there any other code recognises the bytes by their signature
// (BMP, JPEG, PNG, GIF, TIFF; TGA has none and needs its code). Bytes from
// outside never pick another of MagickCore's readers.
//
// Codecs: MagickCore decodes every format but HDR and encodes every format
// but PNG and HDR; PNG is written by the PNG encoder of the bitmap bridges
// (ZTImageBridge.h), HDR by our RGBE reader and writer. Decoded images come
// out as BGRA (the file has an alpha channel) or BGR, with the resolution the
// file stores in dots per inch (pixels per centimetre converted, 300 for a
// file without a unit).
//
// Results (ZT::Result): 0 success; 1 success without colour conversion (the
// library's own MagickCore file decoder only); 0x80000000 MagickCore made no
// image of the pixels; 0x80000001 a format or pixel type the operation does
// not serve; 0x80000002 out of memory or no encoded output; 0x80000003 bad
// argument or no pixels; 0x80000006 the file or the bytes cannot be read or
// decoded; and the codes of the file helpers and of ZTImageCreate and
// ZTImageConvert.
// A load that fails leaves the record as it was, except that a failure after
// the new pixels were made leaves the record holding them.
//
// Encoded blocks handed out by ZTImageSaveToMemory: codes 3 and 7 are new[]
// blocks released with delete[]; every other code is MagickCore's block,
// released with ZTImageFreeBlob. Decoding never takes the caller's bytes.
//
// Paths are wide strings; they reach the file system as UTF-8.
//
// Threads: the host's thread, like every image operation. MagickCore is set
// up on first use (and again after ZTImageMagickCleanup).
#pragma once

#include "ZTImage.h"

// ---- Format tables ----

// The code of an extension without its full stop (bmp dib jpg jpeg png tga
// gif tif tiff hdr, letters A-Z matched in either case); 0 when unknown and
// for a text of 8 or more characters or a null text.
ZT_IMAGE_API int ZTImageFormatFromExtension(const wchar_t* extension);

// The one extension of a code (1 bmp, 2 jpg, 3 png, 4 tga, 5 gif, 6 tif,
// 7 hdr); null for any other code.
ZT_IMAGE_API const wchar_t* ZTImageFormatToExtension(int formatCode);

// The code of a MagickCore format name (BMP BMP24 DIB JPEG JPG JPEG24 MNG PNG
// TGA GIF GIF87 TIFF TIF TIFF24, exact and case-sensitive); 0 otherwise.
ZT_IMAGE_API int ZTMagickFormatFromName(const char* name);

// ---- Loading ----

// Decodes size bytes at data as the code says (7: HDR; any other code
// through MagickCore). 0x80000003 for null data or a size of 0 or less.
ZT_IMAGE_API ZT::Result ZTImageLoadFromMemory(_ZTImage& image, int formatCode, const char* data, int size);

// Reads the file and decodes it as its extension says. *formatOut (when not
// null) receives the code as soon as it is known, also when a later step
// fails. A BGRA image from a path ending in .png (any case) has the colour of
// every pixel of alpha 128 or less made white (alpha kept), after a
// successful decode only. 0x80000003 for a null path or an unknown extension.
ZT_IMAGE_API ZT::Result ZTImageLoadFromFile(_ZTImage& image, const wchar_t* path, int* formatOut = nullptr);

// As ZTImageLoadFromFile through MagickCore alone and without the white
// fix-up: an .hdr path gives 0x80000001 (with *formatOut 7).
ZT_IMAGE_API ZT::Result ZTImageLoadFromFileMagick(_ZTImage& image, const wchar_t* path, int* formatOut = nullptr);

// ---- Saving ----

// Encodes the image (BGRA, BGR or float RGB; other types 0x80000001) as the
// code says; on 0, *dataOut and *sizeOut hold the block (ownership above),
// otherwise they are untouched. Float images are written as BGRA, and BGRA
// and BGR images as float to HDR, through a temporary: the caller's image is
// never changed. quality (0..100) applies when 0 or more (for PNG its tens
// digit is the zlib level and its units digit the row filter, the pixels
// being the same whatever it is: a fast 11 suits frame sequences); sortPalette orders
// the colour table of a BMP of 256 colours or fewer by intensity, darkest
// first. 0x80000003 for null outputs.
ZT_IMAGE_API ZT::Result ZTImageSaveToMemory(const _ZTImage& image, int formatCode, char** dataOut, int* sizeOut,
                                            int quality = -1, bool sortPalette = false);

// Encodes the image as the path's extension says and writes the file.
// 0x80000003 for a null path or an unknown extension; otherwise as
// ZTImageSaveToMemory, then the file helper's result.
ZT_IMAGE_API ZT::Result ZTImageSaveToFile(const _ZTImage& image, const wchar_t* path, int quality = -1,
                                          bool sortPalette = false);

// The size in bytes of the image encoded as the code says (it is encoded and
// measured). 0x80000001 for code 7 and for pixel types other than BGRA and
// BGR; *sizeOut untouched on failure.
ZT_IMAGE_API ZT::Result ZTImageGetBlobSize(const _ZTImage& image, int formatCode, int* sizeOut);

// Releases a block from MagickCore (ZTImageSaveToMemory for codes other than
// 3 and 7). Null is fine. Always 0.
ZT_IMAGE_API ZT::Result ZTImageFreeBlob(void* block);

// ---- MagickCore's limits ----

// What decoding through MagickCore may take, so that a small file declaring
// a huge picture is refused before anything of its declared size is made.
// Every MagickCore decode of this library (the file codecs and the bitmap
// bridges) runs under them.
struct ZTImageMagickLimits {
    uint64_t memoryBytes;  // pixel caches held in memory, all images at once
    uint64_t diskBytes;    // pixel caches on disk or mapped from it (0: none)
    uint64_t areaPixels;   // width x height of one image held in memory
    uint32_t maxWidth;     // sides of one image
    uint32_t maxHeight;
    uint32_t maxFrames;           // images of one file (only the first is used)
    uint32_t decodeMilliseconds;  // one decode; a slower one is refused (0: no limit)
};

// The limits in force: at first 512 MiB of memory, no disk, 64 Mi pixels,
// sides of 16,384, 64 frames and 30 seconds a decode. Null does nothing.
ZT_IMAGE_API void ZTImageGetMagickLimits(ZTImageMagickLimits* limits);

// Replaces the limits. Sizes go to MagickCore's resource limits whenever
// this library starts MagickCore, and at once when MagickCore is running
// (a host's own MagickCore too: the call is the host's choice); MagickCore's
// policy file may lower them further, never raise them. MagickCore's own
// time limit is not used: it counts from the process's first image and ends
// the process when it runs out; the decode time limit here ends the decode
// alone. 0x80000003 (the limits as they were) for a memory, area, side or
// frame limit of 0.
ZT_IMAGE_API ZT::Result ZTImageSetMagickLimits(const ZTImageMagickLimits& limits);

// Ends MagickCore when this library started it (a host's own MagickCore is
// left running); the next call into MagickCore starts it again. Always 0.
ZT_IMAGE_API ZT::Result ZTImageMagickCleanup();

// The face core's software triangle rasteriser: its context, allocator,
// mesh and drawing calls. What it draws, its result codes and its threads
// are described with its records and constants in JTPCRasterTypes.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/JTPCRasterTypes.h"
#include "raster/QD2Image.h"
#include "ZTFixed.h"

// --- Context and allocator -------------------------------------------------

// Zeroes the whole context. 1, or -5 for null.
int JTPCRasterInitContext(JTPCRasterContext* context);

// First-fit run of ceil(n / 1,020) free blocks. Null for a null context,
// n = 0 or no free run.
void* JTPCRasterAlloc(JTPCRasterContext* context, uint32_t n);

// Returns the buffer's blocks (the run that starts at its data) and empties
// it. A data pointer that starts no block frees nothing but is cleared.
void JTPCRasterFree(JTPCRasterContext* context, JTPCRasterBuffer* buffer);

// Allocates n bytes for an empty buffer. -5 unless the buffer is empty and
// n >= 1; -4 when the context has no room (the buffer then stays empty).
int JTPCRasterBufferAlloc(JTPCRasterContext* context, JTPCRasterBuffer* buffer, uint32_t n);

// Sizes the buffer to count elements of elementSize bytes, reallocating when
// it holds less than that, and copies them from source when it is not null.
// -5 for a null context or buffer or a zero count or size; -4 when the
// context has no room (the buffer is then empty).
int JTPCRasterBufferSet(JTPCRasterContext* context, JTPCRasterBuffer* buffer, uint32_t count,
                        uint32_t elementSize, const void* source);

// *out = the address of element k, or null for a null buffer or k >= count.
void JTPCRasterBufferAt(const JTPCRasterBuffer* buffer, uint32_t k, void** out);

// --- Mesh --------------------------------------------------------------------

// Makes a new mesh in the context and stores it in *handle (releasing the
// buffers of the mesh the handle held). 1, -5 for null pointers, -4 for no room.
int JTPCRasterCreateMesh(JTPCRasterContext* context, JTPCRasterMesh** handle);

// Frees the mesh's four buffers and sets *handle to null. The mesh's own
// block stays taken until the context is zeroed. 1, or -5 for null pointers.
int JTPCRasterReleaseMesh(JTPCRasterContext* context, JTPCRasterMesh** handle);

// Copies vertexCount vertices (x, y, z triples) and triangleCount index
// triples. -5 for a null pointer or a zero count; -2, before anything is
// stored, when an index is not below vertexCount; -4 for no room (a failure
// storing the triangles releases all four buffers).
int JTPCRasterSetVertices(JTPCRasterContext* context, JTPCRasterMesh* mesh, uint16_t vertexCount,
                          const ZTFixed* vertices, uint16_t triangleCount, const uint16_t* indices);

// Copies count (u, v) pairs. -5 for null pointers or a zero count; -4 for no room.
int JTPCRasterSetTexCoords(JTPCRasterContext* context, JTPCRasterMesh* mesh, uint16_t count,
                           const ZTFixed* coords);

// Copies count vertex colours. As JTPCRasterSetTexCoords.
int JTPCRasterSetColours(JTPCRasterContext* context, JTPCRasterMesh* mesh, uint16_t count,
                         const uint32_t* colours);

// Stores the texture the fill modes sample (not copied). -5 for null pointers
// or a pixel type outside 0..6.
int JTPCRasterSetTexture(JTPCRasterContext* context, JTPCRasterMesh* mesh, const QD2Image* texture);

// Opacity = value & 0xFF. 1 (a null mesh is ignored).
int JTPCRasterSetOpacity(JTPCRasterContext* context, JTPCRasterMesh* mesh, int value);

// Sets or clears the opacity flag. 1 (a null mesh is ignored).
int JTPCRasterEnableOpacity(JTPCRasterContext* context, JTPCRasterMesh* mesh, int on);

// Sets or clears the keep-outside flag. 1 (a null mesh is ignored).
int JTPCRasterKeepOutside(JTPCRasterContext* context, JTPCRasterMesh* mesh, int on);

// 1 for a non-zero value, else -5.
int JTPCRasterCheckFlag(int value);

// Fetches vertex index into *out. 0 for a null mesh or out record, -1 when the
// index is not below the vertex count, else 1.
int JTPCRasterGetVertex(const JTPCRasterMesh* mesh, uint32_t index, JTPCRasterVertex* out);

// --- Drawing -----------------------------------------------------------------

// Draws the mesh into target within the rectangle x0..x1, y0..y1 (clamped to
// the target). mode: 0 wire frame, 1 bilinear, 2 filtered, 3 nearest; facing
// +1 keeps triangles counter-clockwise on the screen, -1 clockwise ones, 0
// both. The mesh's vertices are translated by (-x0, -y0) first, so a non-zero
// x0 or y0 moves the picture rather than clipping it.
// Returns 1, the failure of a vertex fetch, or -5 for: a null mesh or target,
// a target of type above 6 or smaller than 1 x 1 or without pixels or whose
// bytes per pixel or stride do not fit its type and width, a second image of
// a bad type or another size, a mode above 3, a fill mode without a usable
// texture (type 0..5, at least 1 x 1, with pixels, sized as its type), a
// type-6 (floating-point) target, which no filler or wire colour serves, or a
// mesh without vertices.
// Only the target's pixels inside the rectangle are written.
int JTPCRasterDraw(JTPCRasterMesh* mesh, int x0, int x1, int y0, int y1, int mode, int facing,
                   const QD2Image* target, const QD2Image* second);

// Stores the low bytes-per-pixel bytes of value at pixel (x, y) of the draw's
// target, without clipping: the caller guarantees the pixel exists.
void JTPCRasterPutPixel(int x, int y, uint32_t value, const JTPCRasterTarget* target);

// One-call draw on a context of the caller's (zeroed first): the mesh is made
// from the arrays (texCoords holds vertexCount pairs), textured from source,
// drawn with the opacity variants of the fillers at the given opacity over
// the whole target. 1 when the draw succeeded, else 0.
int JTPCRasterDrawMeshEx(JTPCRasterContext* context, const QD2Image* source, const QD2Image* target,
                         uint16_t vertexCount, const ZTFixed* vertices, const ZTFixed* texCoords,
                         uint16_t triangleCount, const uint16_t* indices, int mode, int facing,
                         int opacity);

// As JTPCRasterDrawMeshEx, drawn with the plain (full-strength) fillers.
int JTPCRasterDrawMesh(JTPCRasterContext* context, const QD2Image* source, const QD2Image* target,
                       uint16_t vertexCount, const ZTFixed* vertices, const ZTFixed* texCoords,
                       uint16_t triangleCount, const uint16_t* indices, int mode, int facing);

// --- Span fillers ------------------------------------------------------------

// The filler of mode 2 (filtered) or 3 (nearest) for a target type and the
// sampling record's texture type and opacity flag. Null when the sampling
// record or its texture is null.
JTPCRasterSpanFiller JTPCSelectFilteredSpan(int targetType, const JTPCRasterSampling* sampling);
JTPCRasterSpanFiller JTPCSelectNearestSpan(int targetType, const JTPCRasterSampling* sampling);

// The table-driven fillers: bilinear (mode 1, every pair), and filtered and
// nearest for the pairs without a filler of their own.
void JTPCSpanBilinear(const JTPCRasterEdges* edges, const JTPCRasterSampling* sampling, unsigned char* row,
                      const JTPCRasterTarget* target);
void JTPCSpanFilteredAny(const JTPCRasterEdges* edges, const JTPCRasterSampling* sampling, unsigned char* row,
                         const JTPCRasterTarget* target);
void JTPCSpanNearestAny(const JTPCRasterEdges* edges, const JTPCRasterSampling* sampling, unsigned char* row,
                        const JTPCRasterTarget* target);

// Bytes per pixel of a pixel type 0..5 (4, 3, 2, 2, 2, 1); 12 for type 6;
// 0 for others.
int JTPCRasterBytesPerPixel(int type);

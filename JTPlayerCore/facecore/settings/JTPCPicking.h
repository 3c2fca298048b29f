// Picking: the scene coordinates under a pixel of the window, through the
// OpenGL read-back of the frame.
#pragma once

#include <cstdint>

#include "model/JTPCRecords.h"

struct _ZTImage;

// With the global flag JTPC_GLOBAL_GL_READBACK set, the scene coordinates
// under window pixel (x, y) of the frame drawn for `target` and `picture`
// (JTPCUnProjectGL; null outputs are left unwritten); with the flag clear
// the outputs are left as they are. 0 with status 701; -11 for a null global area; -3 with
// status -1 for a null target. The thread that owns the OpenGL context.
int16_t JTPCGetGLPos(int x, int y, double* outX, double* outY, double* outZ, _JTPCGlobalArea* global, _ZTImage* target,
                     _ZTImage* picture);

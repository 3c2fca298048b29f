/*
 * Guards the unprojection of a position into three coordinates, leaving a status in the global
 * area whenever there is one.
 */
#include "settings/JTPCPicking.h"

#include "gl/JTPCGLFrame.h"
#include "model/JTPCCore.h"
#include "model/JTPCStatus.h"

int16_t JTPCGetGLPos(int x, int y, double* outX, double* outY, double* outZ, _JTPCGlobalArea* global,
                     _ZTImage* target, _ZTImage* picture)
{
    if (global == nullptr) return JTPC_E_NULL_AREA;
    if (target == nullptr) {
        JTPCSetStatus(global, JTPC_STATUS_WRAP_FAILED);
        return JTPC_E_IMAGE;
    }
    // A host that asks for no coordinate gets none written.
    if ((global->flags & JTPC_GLOBAL_GL_READBACK) != 0 && outX != nullptr && outY != nullptr && outZ != nullptr) {
        JTPCUnProjectGL(x, y, outX, outY, outZ, global, target, picture);
    }
    // Also reached when the readback was skipped, so JTPC_OK alone does not tell the caller that
    // coordinates were written.
    JTPCSetStatus(global, JTPC_STATUS_BACKGROUND_OK);
    return JTPC_OK;
}

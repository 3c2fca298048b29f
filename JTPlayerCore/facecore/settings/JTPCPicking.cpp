#include "settings/JTPCPicking.h"

#include "model/JTPCCore.h"
#include "model/JTPCStatus.h"

int16_t JTPCGetGLPos([[maybe_unused]] int x, [[maybe_unused]] int y, [[maybe_unused]] double* outX,
                     [[maybe_unused]] double* outY, [[maybe_unused]] double* outZ, _JTPCGlobalArea* global,
                     _ZTImage* target, [[maybe_unused]] _ZTImage* picture)
{
    if (global == nullptr) return JTPC_E_NULL_AREA;
    if (target == nullptr) {
        JTPCSetStatus(global, JTPC_STATUS_WRAP_FAILED);
        return JTPC_E_IMAGE;
    }
    if ((global->flags & JTPC_GLOBAL_GL_READBACK) != 0) {
        // The unprojection through the drawn frame's depth joins here with
        // the OpenGL drawing stage; until then the outputs stay as they are.
    }
    JTPCSetStatus(global, JTPC_STATUS_BACKGROUND_OK);
    return JTPC_OK;
}

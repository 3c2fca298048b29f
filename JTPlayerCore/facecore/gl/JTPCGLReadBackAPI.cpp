// The player's entry points to the base layer and the read-back of the frame.
#include "ZTImage.h"
#include "gl/JTPCGLFrame.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"

using namespace ZT::internal;

// Works only with the read-back flag set and a picture given; otherwise it reports success and
// leaves readBack untouched.
int16_t CJTPlayerCoreAPI::JTPCGetBackgroundImageGL(_JTPCWorkingArea* area, const _ZTImage* picture,
                                                   const _ZTImage* target, _ZTImage* readBack)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    if (target == nullptr) {
        JTPCSetStatus(area, JTPC_STATUS_WRAP_FAILED);
        return JTPC_E_IMAGE;
    }
    const _JTPCGlobalArea* global = area->globalArea;
    if (global != nullptr && (global->flags & JTPC_GLOBAL_GL_READBACK) && picture != nullptr) {
        // The signature is checked just before drawing, so a call with nothing to read back
        // succeeds without it.
        if (JTPCCheckWorkingArea(area) != JTPC_VALID) {
            JTPCSetStatus(area, JTPC_STATUS_BACKGROUND_BAD_SIGNATURE);
            return JTPC_E_BAD_AREA;
        }
        if (readBack == nullptr) {
            JTPCSetStatus(area, JTPC_STATUS_WRAP_FAILED);
            return JTPC_E_IMAGE;
        }
        // The result is not consulted: a character whose glDrawing is not 1 draws nothing here,
        // yet the frame as it stands is still read.
        JTPCDrawBaseLayerGL(area, picture, target);
        // Fills the whole image from the frame buffer's lower left corner, so the image's size
        // decides how much is read.
        if (JTPCReadPixels(global, readBack, 0, 0, readBack->width, readBack->height) != 1) {
            JTPCSetStatus(area, JTPC_STATUS_WRAP_FAILED);
            return JTPC_E_IMAGE;
        }
    }
    JTPCSetStatus(area, JTPC_STATUS_BACKGROUND_OK);
    return JTPC_OK;
}

int16_t CJTPlayerCoreAPI::JTPCGetRenderImageGL(_JTPCGlobalArea* global, _ZTImage* image, int x, int y, int width,
                                               int height)
{
    if (global == nullptr) return JTPC_E_NULL_AREA;
    if (image == nullptr) {
        JTPCSetStatus(global, JTPC_STATUS_WRAP_FAILED);
        return JTPC_E_IMAGE;
    }
    // With the flag clear the read is skipped and the call succeeds with the image unchanged.
    if ((global->flags & JTPC_GLOBAL_GL_READBACK) && JTPCReadPixels(global, image, x, y, width, height) != 1) {
        JTPCSetStatus(global, JTPC_STATUS_WRAP_FAILED);
        return JTPC_E_IMAGE;
    }
    JTPCSetStatus(global, JTPC_STATUS_BACKGROUND_OK);
    return JTPC_OK;
}

// The player's entry points to the textures of JTPCGLTextures.h.
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "gl/JTPCGLTextures.h"

using namespace ZT::internal;

// A null setting uploads nothing and still succeeds. The result reports only that there was an
// area, not that each picture became a texture.
int16_t CJTPlayerCoreAPI::JTPCInitTexOGL(_JTPCWorkingArea* area, const _JTPCImageSetting* setting)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    JTPCUploadModelTextures(area, setting);
    JTPCSetStatus(area, JTPC_STATUS_INIT_OK);
    return JTPC_OK;
}

// A null picture keeps the foreground texture already loaded.
int16_t CJTPlayerCoreAPI::JTPCSetFGTex2Ogl(_JTPCGlobalArea* global, const _ZTImage* picture)
{
    if (global == nullptr) return JTPC_E_NULL_AREA;
    JTPCUploadForegroundTexture(global, picture);
    JTPCSetStatus(global, JTPC_STATUS_INIT_OK);
    return JTPC_OK;
}

// Unlike the foreground, a null picture here removes the current background texture.
int16_t CJTPlayerCoreAPI::JTPCSetBGTex2Ogl(_JTPCGlobalArea* global, const _ZTImage* picture)
{
    if (global == nullptr) return JTPC_E_NULL_AREA;
    JTPCUploadBackgroundTexture(global, picture);
    JTPCSetStatus(global, JTPC_STATUS_INIT_OK);
    return JTPC_OK;
}

// Also frees the textures held in the global area when this character's glDrawing is 1.
int16_t CJTPlayerCoreAPI::JTPCReleaseOpenGLTexture(_JTPCWorkingArea* area)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    JTPCReleaseAreaTextures(area);
    JTPCSetStatus(area, JTPC_STATUS_INIT_OK);
    return JTPC_OK;
}

// This overload frees only the model textures whose picture in the setting is null, or those of
// the whole upload table when the setting itself is null.
int16_t CJTPlayerCoreAPI::JTPCReleaseOpenGLTexture(_JTPCWorkingArea* area, const _JTPCImageSetting* setting)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    JTPCReleaseEmptyModelTextures(area, setting);
    JTPCSetStatus(area, JTPC_STATUS_INIT_OK);
    return JTPC_OK;
}

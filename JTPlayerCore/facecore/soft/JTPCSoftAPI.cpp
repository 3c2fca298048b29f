// The player's entry points to the pictures the face core makes without
// OpenGL: the mouth interior and the background.
#include "ZTImage.h"
#include "model/JTPCCore.h"
#include "model/JTPCCoreAPI.h"
#include "model/JTPCImageWrap.h"
#include "soft/JTPCSoftFrame.h"
#include "soft/JTPCSoftImage.h"

using namespace ZT::internal;

int16_t CJTPlayerCoreAPI::JTPCGetMouthImageQD(_JTPCWorkingArea* area, QD2Image* face, _JTPCControlPoint* points,
                                              QD2Image* mouth)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    if (JTPCMakeMouthInterior(face, points, mouth) != 1) {
        JTPCSetStatus(area, JTPC_STATUS_MOUTH_FAILED);
        return JTPC_E_STEP;
    }
    JTPCSetStatus(area, JTPC_STATUS_MOUTH_OK);
    return JTPC_OK;
}

int16_t CJTPlayerCoreAPI::JTPCGetMouthImage(_JTPCWorkingArea* area, _ZTImage* face, _JTPCControlPoint* points,
                                            _ZTImage* mouth)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    CQD2ImageWrap faceWrap(face);
    CQD2ImageWrap mouthWrap(mouth);
    QD2Image* f = faceWrap.Get();
    QD2Image* m = mouthWrap.Get();
    // The mouth's buffer is written as 32 x 32 pixels: a record of another
    // size would be overrun.
    if (f == nullptr || m == nullptr || m->width != 32 || m->height != 32) {
        JTPCSetStatus(area, JTPC_STATUS_WRAP_FAILED);
        return JTPC_E_IMAGE;
    }
    return JTPCGetMouthImageQD(area, f, points, m);
}

int16_t CJTPlayerCoreAPI::JTPCGetBackgroundImageQD(_JTPCWorkingArea* area, QD2Image* picture, QD2Image* target)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    if (JTPCCheckWorkingArea(area) != JTPC_VALID) {
        JTPCSetStatus(area, JTPC_STATUS_BACKGROUND_BAD_SIGNATURE);
        return JTPC_E_BAD_AREA;
    }
    // Any character may ask, whether or not it draws the frame's base layer.
    if (JTPCSoftBackground(area, picture, target) != 1) {
        JTPCSetStatus(area, JTPC_STATUS_BACKGROUND_FAILED);
        return JTPC_E_STEP;
    }
    JTPCSetStatus(area, JTPC_STATUS_BACKGROUND_OK);
    return JTPC_OK;
}

int16_t CJTPlayerCoreAPI::JTPCGetBackgroundImage(_JTPCWorkingArea* area, _ZTImage* picture, _ZTImage* target)
{
    if (area == nullptr) return JTPC_E_NULL_AREA;
    CQD2ImageWrap targetWrap(target);
    CQD2ImageWrap pictureWrap(picture);
    QD2Image* t = targetWrap.Get();
    QD2Image* p = pictureWrap.Get();
    if (t == nullptr || (picture != nullptr && p == nullptr)) {
        JTPCSetStatus(area, JTPC_STATUS_WRAP_FAILED);
        return JTPC_E_IMAGE;
    }
    // The picture that is the target stays the target: nothing to draw.
    return JTPCGetBackgroundImageQD(area, picture == target ? t : p, t);
}

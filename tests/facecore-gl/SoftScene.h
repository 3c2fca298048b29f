// The software frame of the synthetic scene's last state: the same area,
// pictures and global area as its OpenGL frame, drawn by the software frame
// path (background, then the character) into a BGR image of the frame's
// size, returned as RGB rows from the top.
#pragma once

#include <cstdint>
#include <vector>

#include "SyntheticScene.h"
#include "ZTImage.h"
#include "soft/JTPCSoftFrame.h"

namespace zttest {

// A descriptor of a scene picture, or null.
inline QD2Image* Describe(const _ZTImage* image, QD2Image* d)
{
    if (image == nullptr || image->data == nullptr) return nullptr;
    return QD2ImageInit(d, image->width, image->height, image->type, image->data) == 1 ? d : nullptr;
}

struct SoftSetting {
    QD2Image pictures[9]{};
    _JTPCImageSettingQD qd{};
    explicit SoftSetting(const _JTPCImageSetting& s)
    {
        qd = {Describe(s.mainImage, &pictures[0]),  Describe(s.secondImage, &pictures[1]),
              Describe(s.image0, &pictures[2]),     Describe(s.image1, &pictures[3]),
              Describe(s.mouthImage, &pictures[4]), Describe(s.image3, &pictures[5]),
              Describe(s.image4, &pictures[6]),     Describe(s.image5, &pictures[7]),
              Describe(s.image6, &pictures[8])};
    }
};

// The results of the background and the frame, with the frame's pixels.
struct SoftShot {
    int background = 0;
    int frame = 0;
    std::vector<uint8_t> rgb;
};

inline SoftShot SoftFrame(SyntheticScene& scene, bool drawFrame = true)
{
    SoftSetting setting(scene.Setting());
    const int w = SyntheticScene::kWidth, h = SyntheticScene::kHeight;
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
    QD2Image target{};
    QD2ImageInit(&target, w, h, 1, bgr.data());
    SoftShot shot;
    shot.background = JTPCSoftBackground(scene.Area(), setting.qd.secondImage, &target, true);
    shot.frame = drawFrame ? JTPCSoftRender(&setting.qd, scene.Area(), &target) : 1;
    shot.rgb.resize(bgr.size());
    for (size_t i = 0; i < bgr.size(); i += 3) {
        shot.rgb[i] = bgr[i + 2];
        shot.rgb[i + 1] = bgr[i + 1];
        shot.rgb[i + 2] = bgr[i];
    }
    return shot;
}

}  // namespace zttest

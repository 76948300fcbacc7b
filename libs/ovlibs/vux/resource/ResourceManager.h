#pragma once
// Where a window's forms take their pictures and fonts from; the forms and
// their controls share what it counts.

#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"

namespace OV::VUX {

class ResourceManager {
public:
    ResourceManager() : fonts_(&pictures_) {}
    virtual ~ResourceManager() = default;

    PictureManager* getPictureManager() { return &pictures_; }
    FontManager* getFontManager() { return &fonts_; }

private:
    PictureManager pictures_;
    FontManager fonts_;
};

} // namespace OV::VUX

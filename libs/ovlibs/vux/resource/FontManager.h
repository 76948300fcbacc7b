#pragma once
// The fonts of a window's forms by resource id, with the font data and sized
// faces they share. UI thread only.

#include "vux/resource/CountedResources.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontData.h"
#include "vux/resource/SizedFontData.h"

namespace OV::VUX {

class PictureManager;

namespace DETAIL {
// A base of the font manager so that the faces outlive every font it holds.
struct FontFaceManagers {
    std::unique_ptr<FontDataManager> fontDataManager = std::make_unique<FontDataManager>();
    std::unique_ptr<SizedFontDataManager> sizedFontDataManager =
        std::make_unique<SizedFontDataManager>(*fontDataManager);
};
} // namespace DETAIL

class FontManager : public DETAIL::FontFaceManagers, public DETAIL::CountedResources<Font> {
public:
    explicit FontManager(PictureManager* pictures = nullptr) : pictureManager(pictures) {}

    // Reads an id that names nothing yet from its "FNT" resource.
    Font* acquire(uint32_t id, int32_t variant = 0);

    PictureManager* const pictureManager;
};

} // namespace OV::VUX

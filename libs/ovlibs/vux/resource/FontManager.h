#pragma once
// The fonts of a window's forms by resource id ("FM" sets of "FNT" fonts).
// UI thread only.

#include "vux/resource/Font.h"
#include "vux/resource/ResourceManagerBase.h"

namespace OV::VUX {

class PictureManager;

class FontManager : public DETAIL::ResourceManagerBase<DETAIL::ResourceEntry<Font>> {
public:
    // Picture fonts cut their glyphs from pictures of this manager (not owned, may be null).
    explicit FontManager(PictureManager* pictures) : pictureManager(pictures) {}
    ~FontManager() override;

    std::unique_ptr<Font> loadResource(DETAIL::ResourceEntry<Font>& entry, uint32_t id, int32_t flag) override;
    std::string indexType() const override { return "FM"; }

    PictureManager* const pictureManager;
};

} // namespace OV::VUX

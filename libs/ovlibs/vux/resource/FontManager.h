#pragma once
// The fonts of a window's forms by resource id ("FM" sets of "FNT" fonts),
// with the font data and sized faces they share. UI thread only.

#include "vux/resource/Font.h"
#include "vux/resource/FontData.h"
#include "vux/resource/ResourceManagerBase.h"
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

class FontManager : public DETAIL::FontFaceManagers, public DETAIL::ResourceManagerBase<DETAIL::ResourceEntry<Font>> {
public:
    // Picture fonts cut their glyphs from pictures of this manager (not owned; without
    // one there are no fonts).
    explicit FontManager(PictureManager* pictures = nullptr) : pictureManager(pictures) {}

    // A set read also marks both face managers loaded (with their empty set).
    bool loadSet(uint32_t setId) override;
    // The fonts go first: each gives back its faces, which give back their data.
    void unloadAll() override;
    // Reads the "FNT" resource of the id.
    std::unique_ptr<Font> loadResource(DETAIL::ResourceEntry<Font>& entry, uint32_t id, int32_t flag) override;
    std::string indexType() const override { return "FM"; }

    PictureManager* const pictureManager;
};

} // namespace OV::VUX

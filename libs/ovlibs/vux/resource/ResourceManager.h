#pragma once
// Where a window's forms take their pictures and fonts from: one picture set
// and one font set, loaded together and shared by everything on the window.
// Lives as long as its window; the forms give their references back before
// `unload`. UI thread only.

#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"

#include <cstdint>
#include <memory>
#include <string>

namespace OV::GP {
class Stream;
}

namespace OV::VUX {

class ResourceManager {
public:
    ResourceManager() = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    virtual ~ResourceManager();

    // Null when the executable has no such resource.
    virtual std::unique_ptr<GP::Stream> openResource(int32_t id, const std::string& typeName);
    // A loaded manager answers true and keeps what it has; a failure leaves it unloaded.
    virtual bool load(uint32_t pictureSetId, uint32_t fontSetId);
    // True when every non-zero set merged; a set of 0 is skipped.
    virtual bool mergeSets(uint32_t pictureSetId, uint32_t fontSetId);
    virtual void unload();
    virtual std::unique_ptr<PictureManager> createPictureManager();
    virtual std::unique_ptr<FontManager> createFontManager(PictureManager* pictures);

    bool isLoaded() const { return loaded_; }
    // Null until loaded.
    PictureManager* getPictureManager() const { return pictureManager_.get(); }
    FontManager* getFontManager() const { return fontManager_.get(); }

private:
    bool loaded_ = false;
    std::unique_ptr<PictureManager> pictureManager_;
    std::unique_ptr<FontManager> fontManager_;
};

} // namespace OV::VUX

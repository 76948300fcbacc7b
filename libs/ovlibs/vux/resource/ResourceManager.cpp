/*
 * Brings up a picture manager and a font manager as a pair, merges further sets into them and
 * takes them down again. Pictures come first on the way up because the font manager is given a
 * pointer to them, and go last on the way down.
 */
#include "vux/resource/ResourceManager.h"

#include "gp/Stream.h"

namespace OV::VUX {

ResourceManager::~ResourceManager()
{
    ResourceManager::unload();
}

std::unique_ptr<GP::Stream> ResourceManager::openResource(int32_t id, const std::string& typeName)
{
    return DETAIL::openToolkitResource(static_cast<uint32_t>(id), typeName);
}

bool ResourceManager::load(uint32_t pictureSetId, uint32_t fontSetId)
{
    if (loaded_) return true;
    pictureManager_ = createPictureManager();
    if (pictureManager_ != nullptr && pictureManager_->loadSet(pictureSetId)) {
        fontManager_ = createFontManager(pictureManager_.get());
        if (fontManager_ != nullptr && fontManager_->loadSet(fontSetId)) {
            loaded_ = true;
            return true;
        }
    }
    // unload does nothing while loaded_ is false, so it is set briefly to have a half-made pair
    // removed.
    loaded_ = true;
    unload();
    return false;
}

bool ResourceManager::mergeSets(uint32_t pictureSetId, uint32_t fontSetId)
{
    if (!loaded_ || (pictureSetId == 0 && fontSetId == 0)) return false;
    bool merged = true;
    if (pictureSetId != 0) merged = pictureManager_->mergeSet(pictureSetId) && merged;
    // The call stands before "&& merged", so fonts are still merged when the pictures failed; the
    // result is then false and nothing is undone.
    if (fontSetId != 0) merged = fontManager_->mergeSet(fontSetId) && merged;
    return merged;
}

void ResourceManager::unload()
{
    if (!loaded_) return;
    // Fonts first: picture fonts hold pictures of the picture manager.
    if (fontManager_ != nullptr) fontManager_->unloadAll();
    fontManager_.reset();
    if (pictureManager_ != nullptr) pictureManager_->unloadAll();
    pictureManager_.reset();
    loaded_ = false;
}

std::unique_ptr<PictureManager> ResourceManager::createPictureManager()
{
    return std::make_unique<PictureManager>();
}

std::unique_ptr<FontManager> ResourceManager::createFontManager(PictureManager* pictures)
{
    return std::make_unique<FontManager>(pictures);
}

} // namespace OV::VUX

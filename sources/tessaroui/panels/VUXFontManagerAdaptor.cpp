#include "tessaroui/panels/VUXFontManagerAdaptor.h"

#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"

std::unique_ptr<DynamicFontPool::IFontRef> VUXFontManagerAdaptor::createFont(uint32_t fontId, int32_t pictureId)
{
    auto ref = std::make_unique<VUXFontRefAdaptor>();
    if (fontManager_ == nullptr || pictureManager_ == nullptr) return ref;
    OV::VUX::DETAIL::ResourceEntry<OV::VUX::Font>* entry = nullptr;
    if (!fontManager_->addEntry(fontId, entry)) return ref;
    auto font = std::make_unique<OV::VUX::Font>();
    font->create(pictureManager_, fontManager_);
    font->setKind(OV::VUX::Font::kPictureFont);
    font->setStripPictureId(static_cast<uint32_t>(pictureId));
    entry->setResource(std::move(font));
    ref->set(fontId, fontManager_, false);
    return ref;
}

void VUXFontManagerAdaptor::releaseFont(DynamicFontPool::IFontRef& ref)
{
    auto* fontRef = dynamic_cast<OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager>*>(&ref);
    // Gives the use back to the manager the font came from, even when a later
    // form's managers have been set since.
    if (fontRef != nullptr) fontRef->release();
}

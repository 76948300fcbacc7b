#pragma once
// The dynamic font pool's way into the toolkit: picture fonts made in, and
// given back to, a window's font manager. UI thread only.

#include "tessaroui/panels/DynamicFontPool.h"
#include "vux/resource/Font.h"
#include "vux/resource/ResourceRef.h"

namespace OV::VUX {
class FontManager;
class PictureManager;
} // namespace OV::VUX

// Holds one use of its font while it names one. Destroying it gives nothing
// back: the pool releases the font first.
class VUXFontRefAdaptor : public OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager>,
                          public DynamicFontPool::IFontRef {
public:
    uint32_t getFontId() const override { return id(); }
};

class VUXFontManagerAdaptor : public DynamicFontPool::INativeFontManager {
public:
    constexpr VUXFontManagerAdaptor() = default;

    void setManagers(OV::VUX::FontManager* fonts, OV::VUX::PictureManager* pictures)
    {
        fontManager_ = fonts;
        pictureManager_ = pictures;
    }

    // Without both managers, or with the id already taken in the font manager,
    // the reference names no font (id 0).
    std::unique_ptr<DynamicFontPool::IFontRef> createFont(uint32_t fontId, int32_t pictureId) override;
    void releaseFont(DynamicFontPool::IFontRef& ref) override;

private:
    OV::VUX::FontManager* fontManager_ = nullptr;
    OV::VUX::PictureManager* pictureManager_ = nullptr;
};

#include "vux/resource/FontManager.h"

namespace OV::VUX {

FontManager::~FontManager()
{
    unloadAll();
}

std::unique_ptr<Font> FontManager::loadResource(DETAIL::ResourceEntry<Font>& /*entry*/, uint32_t id,
                                                int32_t /*flag*/)
{
    // Font records are read with the font faces; until then a font resource
    // resolves to nothing and text measures 0.
    DETAIL::openToolkitResource(id, "FNT");
    return nullptr;
}

} // namespace OV::VUX

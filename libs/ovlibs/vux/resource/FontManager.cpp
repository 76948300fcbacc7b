#include "vux/resource/FontManager.h"

#include "vux/resource/FontRecord.h"

namespace OV::VUX {

Font* FontManager::acquire(uint32_t id, int32_t variant)
{
    if (Font* font = CountedResources::acquire(id, variant)) return font;
    if (id == 0 || !add(id, loadFontResource(*this, id))) return nullptr;
    return CountedResources::acquire(id, variant);
}

} // namespace OV::VUX

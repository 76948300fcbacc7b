#include "vux/resource/FontManager.h"

#include "vux/resource/FontRecord.h"

namespace OV::VUX {

std::unique_ptr<Font> FontManager::loadResource(DETAIL::ResourceEntry<Font>& /*entry*/, uint32_t id,
                                                int32_t /*flag*/)
{
    return loadFontResource(*this, id);
}

} // namespace OV::VUX

#include "vux/resource/ResourceManagerBase.h"

#include "gp/ResourceStream.h"
#include "uia/AppModule.h"

#include <bit>

namespace OV::VUX::DETAIL {

std::unique_ptr<GP::Stream> openToolkitResource(uint32_t id, const std::string& typeName)
{
    // The resources are stored little-endian whatever the host.
    constexpr int32_t kLittleEndian = std::endian::native == std::endian::little ? GP::Stream::kNativeOrder : 0;
    // Ids above 16 bits name nothing; the lookup says so.
    return UIA::openResource(UIA::getAppModule(), static_cast<int32_t>(id), typeName, kLittleEndian);
}

} // namespace OV::VUX::DETAIL

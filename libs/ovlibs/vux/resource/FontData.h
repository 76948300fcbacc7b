#pragma once
// The bytes of the "TTFd" font files, shared by every face made from them, and
// the FreeType library that lives while any of their managers does. UI thread only.

#include "vux/resource/ResourceManagerBase.h"

#include <cstdint>
#include <memory>

struct FT_LibraryRec_;

namespace OV::VUX::DETAIL {

struct FontData {
    uint32_t size = 0;
    // The resource's bytes in place: a copy would double every font in memory.
    const uint8_t* bytes = nullptr;
};

class FontDataManager : public ResourceManagerBase<ResourceEntry<FontData>> {
public:
    FontDataManager();
    ~FontDataManager() override;

    // A missing resource gives empty data (no face can be made from it); null only
    // when the resource could not be read whole.
    std::unique_ptr<FontData> loadResource(ResourceEntry<FontData>& entry, uint32_t id, int32_t flag) override;
    std::string indexType() const override { return "TTFd"; }
    // 0 for an id that is not held.
    int32_t useCount(uint32_t id) const;

    // Null until the first manager of the process started it.
    static FT_LibraryRec_* library();
};

} // namespace OV::VUX::DETAIL

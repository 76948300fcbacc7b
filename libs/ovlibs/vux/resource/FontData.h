#pragma once
// The bytes of the "TTFd" font files, shared by every face made from them, and
// the FreeType library that lives while any of their managers does. UI thread only.

#include <cstdint>
#include <map>
#include <memory>

struct FT_LibraryRec_;

namespace OV::VUX::DETAIL {

struct FontData {
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> bytes;
};

class FontDataManager {
public:
    FontDataManager();
    ~FontDataManager();
    FontDataManager(const FontDataManager&) = delete;
    FontDataManager& operator=(const FontDataManager&) = delete;

    // A missing resource gives empty data (no face can be made from it); null only
    // when the resource could not be read whole.
    FontData* acquire(uint32_t id);
    void release(uint32_t id);
    int32_t useCount(uint32_t id) const;

    // Null until the first manager of the process started it.
    static FT_LibraryRec_* library();

private:
    struct Entry {
        std::unique_ptr<FontData> data;
        int32_t uses = 0;
    };
    static std::unique_ptr<FontData> loadResource(uint32_t id);

    std::map<uint32_t, Entry> entries_;
};

} // namespace OV::VUX::DETAIL

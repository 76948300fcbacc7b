#include "gp/LocaCatalogue.h"

#include "gp/Locale.h"
#include "gp/ResourceRegistry.h"
#include "gp/ResourceStorage.h"
#include "gp/Stream.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace OV::GP {

namespace loca_catalogue {

constexpr uint32_t kMagic = 0x950412DE;
constexpr uint32_t kSwappedMagic = 0xDE120495;
constexpr uint32_t kHeaderSize = 20;
constexpr const char* kResourceType = "LOCA";
// A catalogue is a few hundred kilobytes at most; a stream claiming more is not one.
constexpr int64_t kMaxCatalogueSize = int64_t(64) << 20;

class MOReader {
public:
    MOReader(const uint8_t* data, uint64_t size, bool swapped) : data_(data), size_(size), swapped_(swapped) {}

    bool word(uint64_t at, uint32_t& value) const
    {
        if (at > size_ || size_ - at < 4) return false;
        uint32_t raw = 0;
        std::memcpy(&raw, data_ + at, 4);
        value = swapped_ ? __builtin_bswap32(raw) : raw;
        return true;
    }

    // The text's first string: it ends at its first zero byte.
    bool text(uint64_t tableAt, std::string& out) const
    {
        uint32_t length = 0;
        uint32_t offset = 0;
        if (!word(tableAt, length) || !word(tableAt + 4, offset)) return false;
        if (offset > size_ || size_ - offset < length) return false;
        const char* begin = reinterpret_cast<const char*>(data_ + offset);
        out.assign(begin, strnlen(begin, length));
        return true;
    }

private:
    const uint8_t* data_;
    uint64_t size_;
    bool swapped_;
};

} // namespace loca_catalogue

void readMOCatalogue(LocaCatalogue& catalogue, const uint8_t* data, uint64_t size)
{
    using namespace loca_catalogue;
    uint32_t magic = 0;
    if (data == nullptr || size < kHeaderSize) return;
    std::memcpy(&magic, data, 4);
    if (magic != kMagic && magic != kSwappedMagic) return;
    const MOReader reader(data, size, magic == kSwappedMagic);
    uint32_t revision = 1;
    uint32_t count = 0;
    uint32_t sources = 0;
    uint32_t translations = 0;
    if (!reader.word(4, revision) || revision != 0) return;
    if (!reader.word(8, count) || !reader.word(12, sources) || !reader.word(16, translations)) return;
    std::string key;
    std::string translation;
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t sourceLength = 0;
        if (!reader.word(sources + 8 * i, sourceLength)) return;
        // The header entry has an empty source text.
        if (sourceLength == 0) continue;
        if (!reader.text(sources + 8 * i, key) || !reader.text(translations + 8 * i, translation)) return;
        // A repeated key keeps the translation of its last entry.
        catalogue.entries[key] = translation;
    }
}

void readMOCatalogue(LocaCatalogue& catalogue, Stream& stream)
{
    IStorage* storage = stream.storage();
    if (storage == nullptr || !stream.isGood()) return;
    const int64_t remaining = storage->remaining();
    if (remaining <= 0 || remaining > loca_catalogue::kMaxCatalogueSize) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(remaining));
    const uint64_t got = stream.readBytes(bytes.data(), bytes.size());
    // The magic tells the byte order, whatever order the stream was set to.
    readMOCatalogue(catalogue, bytes.data(), got);
}

bool loadLocaCatalogue(LocaCatalogue& catalogue, const std::string& name, const char* language)
{
    const std::string fullName = language != nullptr ? name + "_" + language : name;
    ResourceStorage storage;
    bool opened = false;
    try {
        const ResourceData data = lookupTypedResource(loca_catalogue::kResourceType, fullName);
        opened = storage.openData(data.data, data.size);
    } catch (const std::runtime_error&) {
    }
    if (!opened && !storage.openByName(fullName)) return false;
    Stream stream(&storage);
    readMOCatalogue(catalogue, stream);
    return true;
}

LocaCatalogue openCatalogue(const std::string& name)
{
    LocaCatalogue catalogue;
    const std::string language = libraryLanguage();
    if (!language.empty()) loadLocaCatalogue(catalogue, name, language.c_str());
    return catalogue;
}

std::string_view lookupCatalogueText(const LocaCatalogue& catalogue, const char* source)
{
    if (source == nullptr) return {};
    const auto found = catalogue.entries.find(source);
    return found != catalogue.entries.end() ? std::string_view(found->second) : std::string_view(source);
}

std::map<std::string, std::string> getAvailableLanguages()
{
    LocaCatalogue names;
    loadLocaCatalogue(names, "LanguageNames", nullptr);
    std::map<std::string, std::string> languages;
    for (const std::string& name : typedResourceNames(loca_catalogue::kResourceType)) {
        // "APPLICATION_DEU": the language is the code after the last "_".
        if (name.size() <= 4 || name[name.size() - 4] != '_') continue;
        const std::string code = name.substr(name.size() - 3);
        const auto found = names.entries.find(code);
        languages[code] = found != names.entries.end() ? found->second : code;
    }
    return languages;
}

} // namespace OV::GP

#pragma once
// Small helpers shared by the container and file stream tests: contents from
// memory, reading an opened content back, and byte access to the files.

#include "gp/FileContainerStorage.h"
#include "gp/TextConversion.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace container_test {

struct Item {
    std::string name;
    std::string bytes;
    uint32_t revision = 0;
};

inline std::vector<OV::GP::FileContainerContentSource> sourcesOf(const std::vector<Item>& items)
{
    std::vector<OV::GP::FileContainerContentSource> list;
    for (const Item& item : items) {
        OV::GP::FileContainerContentSource source;
        source.name = item.name;
        source.revision = item.revision;
        source.size = item.bytes.size();
        source.data = item.bytes.data();
        list.push_back(source);
    }
    return list;
}

inline std::vector<uint32_t> append(OV::GP::FileContainerStorage& container, const std::vector<Item>& items,
                                    bool withIdMap = false)
{
    return container.appendContentList(sourcesOf(items), withIdMap, true);
}

// Creates (or extends) a container at path with the items, in one append.
inline bool createContainer(const std::string& path, const std::vector<Item>& items, bool withIdMap = false,
                            int64_t maxPartSize = OV::GP::FileContainerStorage::kUnlimited)
{
    OV::GP::FileContainerStorage container;
    if (!container.open(OV::GP::utf8ToWide(path), "", OV::GP::kModeUpdate, 0, maxPartSize)) return false;
    return append(container, items, withIdMap).size() == items.size();
}

// The bytes of the content opened last, read through the container.
inline std::string readOpened(OV::GP::FileContainerStorage& container)
{
    const OV::GP::FileContainerContentInfo* content = container.openedContent();
    if (content == nullptr) return "<none>";
    std::string bytes(content->size, '\0');
    container.seekImpl(static_cast<int64_t>(content->dataPosition), OV::GP::kSeekBegin);
    if (container.read(bytes.data(), bytes.size()) != bytes.size()) return "<short>";
    return bytes;
}

// Little-endian fields written by hand, independently of the container's encoders.
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(std::vector<uint8_t>& b, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string patternBytes(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

} // namespace container_test

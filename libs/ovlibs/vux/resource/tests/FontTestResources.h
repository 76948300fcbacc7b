#pragma once
// The fonts the resource tests read: DejaVu Sans as "TTFd" 1 and DejaVu Sans
// Bold as "TTFd" 2 from the system's fonts, and "FNT" records written by the
// tests, registered once per process.

#include "gp/MemoryStream.h"
#include "gp/ResourceRegistry.h"
#include "gp/Stream.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace font_test {

inline const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

// Kept for the process: the registry points into it.
inline const std::vector<uint8_t>& keptBytes(std::vector<uint8_t> bytes)
{
    static std::vector<std::vector<uint8_t>>* kept = new std::vector<std::vector<uint8_t>>;
    kept->reserve(64);
    kept->push_back(std::move(bytes));
    return kept->back();
}

// An id the program's own resource set (linked into some test programs)
// already brings is left to it: its "TTFd" 1 and 2 are the same DejaVu files.
inline void registerBytes(const char* type, int32_t id, std::vector<uint8_t> bytes)
{
    try {
        OV::GP::lookupIndexedResource(type, id);
        return;
    } catch (const std::runtime_error&) {
    }
    const std::vector<uint8_t>& kept = keptBytes(std::move(bytes));
    OV::GP::registerIndexedResource(type, id, {kept.data(), kept.size()});
}

inline std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian words, as the records are stored.
inline std::vector<uint8_t> words(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return bytes;
}

// "FNT" 10: DejaVu Sans at 12 px; 11: the same at 0 px; 12: a newer version;
// 13: cut short; 14: DejaVu Sans Bold at 12 px.
inline void registerFontResources()
{
    static const bool registered = [] {
        registerBytes("TTFd", 1, fileBytes(std::string(kDejaVuFolder) + "DejaVuSans.ttf"));
        registerBytes("TTFd", 2, fileBytes(std::string(kDejaVuFolder) + "DejaVuSans-Bold.ttf"));
        const auto trueType = [](uint32_t version, uint32_t dataId, int32_t size) {
            return words({version, 2, 1, 0, 1, 0, 1, 0, 0xFFFFFFFF, 0xFF000000, dataId, uint32_t(size), 0xFF000000,
                          0, 3, 3});
        };
        registerBytes("FNT", 10, trueType(3, 1, 12));
        registerBytes("FNT", 11, trueType(3, 1, 0));
        registerBytes("FNT", 12, trueType(4, 1, 12));
        std::vector<uint8_t> cut = trueType(3, 1, 12);
        cut.resize(50);
        registerBytes("FNT", 13, cut);
        registerBytes("FNT", 14, trueType(3, 2, 12));
        return true;
    }();
    (void)registered;
}

} // namespace font_test

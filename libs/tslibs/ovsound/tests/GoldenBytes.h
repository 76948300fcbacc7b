/*
 * Collects expected bytes in one vector through chained calls, each appending at the end and
 * returning the same object, so the order of calls is the order in the record.
 */
#pragma once
// Expected container records built field by field, little-endian, as the
// format tables give them.

#include "tslibs/ovsound/Item.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace OV::SOUND::test {

struct GoldenBytes {
    std::vector<uint8_t> bytes;

    GoldenBytes& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    GoldenBytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    GoldenBytes& u64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    GoldenBytes& f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    // The count is in code units, not bytes: "AB" gives 02 00 00 00 41 00 42 00.
    GoldenBytes& text(const std::u16string& units)
    {
        u32(uint32_t(units.size()));
        for (char16_t unit : units) u8(uint8_t(unit)).u8(uint8_t(unit >> 8));
        return *this;
    }
    // A text of ASCII characters, one code unit each.
    GoldenBytes& ascii(const std::string& text) { return this->text(std::u16string(text.begin(), text.end())); }
    GoldenBytes& raw(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    GoldenBytes& uuid(const Uuid& id) { return raw(std::vector<uint8_t>(id.begin(), id.end())); }
    // The type id comes first in the arguments but the domain comes first in the record. The entry
    // takes 20 bytes, and size is stored as given, not computed.
    GoldenBytes& entry(uint64_t size, uint32_t typeId, uint32_t domain = kDomain)
    {
        return u64(size).u32(domain).u32(typeId).u32(1);
    }
};

} // namespace OV::SOUND::test

#pragma once
// Version-2 text patches as the tests write them: a 170-byte header and the
// document as one zlib stream, compressed with zlib itself rather than through
// the file layer that reads them.

#include "formats/files/BinPatchHeader.h"
#include "formats/patch/Ts2AttrList.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline std::string Ts2Deflate(const std::string& text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 6) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

struct Ts2FileOptions {
    uint16_t kind = 1; // content kind: 0 multi, 1 instrument, 2 bank
    uint32_t magic = 0x7FA89012;
    uint32_t writer = 0x04000A00; // 4.0.10.0: checksummed
    uint32_t needed = 0;
    bool bodyLength = true;
    bool swapped = false;
};

inline std::string Ts2PatchFileBytes(const std::string& text, const Ts2FileOptions& o = {})
{
    const std::string body = Ts2Deflate(text);
    uint8_t h[BinPatchHeader::kSizeForm2] = {};
    auto put32 = [&h](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&h](size_t at, uint16_t v) {
        h[at] = uint8_t(v);
        h[at + 1] = uint8_t(v >> 8);
    };
    put32(0, o.magic);
    put32(4, o.bodyLength ? uint32_t(body.size()) : 0);
    put16(8, 0x100);
    put32(10, 0x3E012A72);
    put16(14, o.kind);
    put32(16, o.writer);
    put32(20, 0x54657336);
    put32(46, o.needed);
    put32(158, 32);
    put32(162, PatchHeaderChecksum(h));
    if (o.swapped)
        SwapPatchHeaderForm2(h);
    return std::string(reinterpret_cast<const char*>(h), sizeof h) + body;
}

// One dispatch as the object builder saw it.
struct Ts2Seen {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    int32_t code = 0;
    int32_t number = 0;
    Pairs pairs;
    bool hasSecond = false;
    int32_t secondNumber = 0;
    Pairs second;
    std::vector<Pairs> targets;
    int32_t section = 0;
    int32_t outerSection = 0;
};

inline Ts2Seen::Pairs Ts2PairsOf(const Ts2AttrList& list)
{
    Ts2Seen::Pairs pairs;
    for (const Ts2Attr& a : list.attrs)
        pairs.emplace_back(a.name, a.value);
    return pairs;
}

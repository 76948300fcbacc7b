#pragma once
// What an instrument, multi or bank file says of itself in its header, read
// without loading the patch: its kind, the tool that wrote it, its library,
// its group and zone counts and the total size of its samples.

#include <cstdint>
#include <string>

class BPath;

struct BPatchFileInfo {
    std::string kindText;
    std::string creatorText;
    std::string libraryText;
    std::string headerText;
    int64_t thirdCount = -1;
    int64_t groupCount = -1;
    int64_t zoneCount = -1;
    std::string fileName;
    double totalSampleSize = -1.0; // bytes
    // 3 once read: the info bar's kind for patch information.
    uint32_t infoState = 0;
    uint32_t iconCode = 0;
    int32_t patchDataLength = 0;
    // 1 the 36-byte header, 2 the 170-byte one, 3 the 222-byte one, 4 a sound
    // container's header item.
    uint32_t headerVersionClass = 0;
};

// Fills the record from the file's header; `header` (222 bytes) receives the
// header as read, zeros first. False when no header could be read: kind and
// creator are then "???".
bool ReadPatchFileInfo(BPatchFileInfo& info, const BPath& path, uint8_t* header);
bool ReadPatchFileInfo(BPatchFileInfo& info, const BPath& path);

// The header's class (1 to 4, 0 when none was read) and its bytes, zeros
// first: a plain header (also of an item inside a monolith), else a sound
// container's header item, also inside a file container packed with its
// samples. Every class comes in the reader's byte order.
uint32_t ReadPatchHeaderBytes(const BPath& path, uint8_t* header);

#pragma once
// What the browser knows of its selected file, for the info bar. Numbers are
// -1 while unknown; the info bar shows "???" for them.

#include <cstdint>
#include <string>

struct FileInfoRecord {
    enum Kind : int32_t {
        kNothing = 0,
        kAccessError = 1,
        kSample = 2,
        kInstrument = 3, // an instrument, multi or bank file
        kNoInfo = 4,
    };

    int32_t kind = kNothing;
    std::string fileName;
    int32_t channels = -1;
    int32_t sampleRate = -1;
    int32_t bitDepth = -1;
    int64_t frames = -1;
    double sizeBytes = -1.0;
    std::string formatText;
    std::string libraryName;
    std::string creatorText;
    int64_t groupCount = -1;
    int64_t zoneCount = -1;
    // Written back by the info bar for the kinds it chooses the icon of;
    // an instrument's icon is 1000 plus its library icon index.
    int32_t iconKind = 0;
};

#pragma once
// What the outside converter lists for an object: how many of the listed
// objects load directly and how many are contained in it. The patch loader
// refuses an object holding contained ones (batch conversion opens those).

#include "formats/files/BPath.h"
#include "formats/patch/ConverterBridge.h"

#include <cstdint>
#include <vector>

struct ConverterObjectCount {
    int32_t loadable = 0;
    int32_t contained = 0;
    // Keep a copy of every contained record.
    bool collect = false;
    std::vector<ConverterResultRecord> records;
};

// True for the type codes of objects that load directly: 0, 36, 37, 198,
// 199 and 226.
bool IsLoadableConverterType(int32_t type);

// Counts the records into the collector; always true, so that the converter
// goes on listing.
bool CountConverterObjects(const ConverterResultRecord* records, int32_t count, ConverterObjectCount& collector);

// What a conversion hands back to the patch loader: the converted file and
// the other objects it reported.
struct ConverterLoadContext {
    BPath convertedFile;
    std::vector<ConverterResultRecord> objects;
    // Only the converted file is taken.
    bool suppressCollect = false;
};

// Records of type 271 and 272 name the converted file (their first text);
// every other record is appended to the objects unless collecting is
// suppressed. Always true: the converter goes on.
bool ConverterResultCallback(const ConverterResultRecord* records, int32_t count, ConverterLoadContext& context);

/*
 * Sorts the records that the outside converter reports, for two separate uses: a listing pass
 * tallies loadable against contained objects, and a conversion pass picks out the converted file's
 * path and keeps the rest. Neither keeps state beyond the collector or context passed in, so
 * results add up over repeated calls.
 */
#include "formats/patch/ConverterObjectCount.h"

bool IsLoadableConverterType(int32_t type)
{
    switch (type) {
    case 0:
    case 36:
    case 37:
    case 198:
    case 199:
    case 226: return true;
    default: return false;
    }
}

bool CountConverterObjects(const ConverterResultRecord* records, int32_t count, ConverterObjectCount& collector)
{
    for (int32_t i = 0; i < count; ++i) {
        if (IsLoadableConverterType(records[i].type)) {
            ++collector.loadable;
            continue;
        }
        ++collector.contained;
        if (collector.collect)
            collector.records.push_back(records[i]);
    }
    return true;
}

bool ConverterResultCallback(const ConverterResultRecord* records, int32_t count, ConverterLoadContext& context)
{
    constexpr int32_t kConvertedFileTypes[] = {271, 272};
    if (records == nullptr || count <= 0)
        return true;
    for (int32_t i = 0; i < count; ++i) {
        const ConverterResultRecord& record = records[i];
        if (record.type == kConvertedFileTypes[0] || record.type == kConvertedFileTypes[1]) {
            // The last record with a text wins. One without texts leaves the earlier path as it
            // was.
            if (!record.texts.empty())
                context.convertedFile.SetFromString(record.texts[0], BPath::kStyleNative);
        } else if (!context.suppressCollect) {
            context.objects.push_back(record);
        }
    }
    return true;
}

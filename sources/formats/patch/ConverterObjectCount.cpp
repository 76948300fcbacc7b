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

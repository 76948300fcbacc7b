/*
 * Searches one program's collectors in two passes, so an exact match anywhere in the list wins
 * over an idle one that stands earlier.
 */
#include "engine/core/DataCollectorSearch.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BProgram.h"
#include "engine/units/BFXDataCollector.h"

BFXDataCollector* FindDataCollector(BEngine& engine, int32_t instrument, int32_t group, int32_t chain,
                                    int32_t position, int32_t kind, bool reuse)
{
    BProgram* program = engine.GetProgram(instrument);
    if (program == nullptr)
        return nullptr;
    for (const auto& collector : program->fxDataCollectors)
        if (collector->HasKey(instrument, group, chain, position, kind))
            return collector.get();
    if (!reuse)
        return nullptr;
    for (const auto& collector : program->fxDataCollectors) {
        const BFXDataCollector& c = *collector;
        if (c.useCount >= 1 || c.kind != kind)
            continue;
        // The group decides before the chain: a request for group 2, chain 5 takes an idle
        // collector with any group from 0 up. With both negative, one keyed -2 / -2 also serves
        // chain -1.
        const bool sameClass = group >= 0   ? c.group >= 0
                               : chain >= 0 ? c.chain >= 0
                                            : (c.chain == -1 || c.chain == -2) && c.chain == c.group;
        if (sameClass)
            return collector.get();
    }
    return nullptr;
}

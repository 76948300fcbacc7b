#include "dsp/structure/finalization/CompiledCodeBlock.h"

namespace OV::SD {

void CountedObject::release(CountedObject* object)
{
    if (object != nullptr && object->useCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete object;
}

namespace {

void releaseTable(CountedReferenceTable& table)
{
    for (int32_t i = 0; i < table.count; ++i)
        CountedObject::release(table.items[i]);
    delete[] table.items;
}

void freeRegion(GP::ExecutableRegion* region)
{
    if (region == nullptr)
        return;
    if (region->sealed != 0)
        GP::unsealRegion(region, region->sealedLength());
    if (region->virtualAllocation != 0)
        GP::freeVirtualRegion(region);
    else
        ::operator delete(region);
}

} // namespace

void releaseCodeBlock(CodeBlockEntry* entry)
{
    if (entry == nullptr)
        return;
    CodeBlockHeader& header = *codeBlockHeader(entry);
    if (header.magic != kCodeBlockMagic)
        return;
    // The header and entry may lie in the region: read them before it goes.
    GP::ExecutableRegion* region = header.region;
    if (entry->kind == kSealedCodeBlockKind && region != nullptr)
        GP::unsealRegion(region, region->sealedLength());
    delete header.auxiliary;
    for (int32_t i = 0; i < header.ownedCount; ++i)
        CountedObject::release(header.owned[i]);
    delete[] header.owned;
    for (CountedReferenceTable& table : entry->references)
        releaseTable(table);
    freeRegion(region);
}

} // namespace OV::SD

/*
 * Answers whether a zone's sample data is resident and turns a stored output reference into a slot
 * index of the rack.
 */
#include "engine/processing/ModulationTargetClasses.h"

#include "engine/parameters/EngineQueries.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

bool BZone::IsSampleResident() const
{
    return sample != nullptr && sample->IsDataResident();
}

void BProgramContainer::ResolveOutputReference(const BBank& rack, uint32_t reference)
{
    outputIndex = FindSlotByIdAndOccurrence(rack, reference);
}

// Finds the rack through the services first; without services or a rack the index becomes 0 rather
// than keeping its earlier value.
void BProgramContainer::ResolveOutputReference(uint32_t reference)
{
    const BModelServices* services = GetServices();
    const BBank* rack = services != nullptr ? services->GetRack() : nullptr;
    outputIndex = rack != nullptr ? FindSlotByIdAndOccurrence(*rack, reference) : 0;
}

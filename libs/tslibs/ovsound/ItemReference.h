#pragma once
// Names an item inside a container file: the file's path and the item's identifier.

#include "gp/FilePath.h"
#include "tslibs/ovsound/Item.h"

namespace OV::SOUND {

struct ItemReference {
    GP::FilePath path;
    Uuid uuid = newRandomUuid();
};

// u32 1, the stored path, the uuid; false (the reference unchanged) when any of them does not read.
bool readFileItemReference(GP::Stream& stream, ItemReference& reference);

} // namespace OV::SOUND

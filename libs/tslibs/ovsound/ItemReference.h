#pragma once
// Names an item inside a container file: the file's path and the item's identifier.

#include "gp/FilePath.h"
#include "tslibs/ovsound/Item.h"

namespace OV::SOUND {

struct ItemReference {
    GP::FilePath path;
    Uuid uuid = newRandomUuid();
};

} // namespace OV::SOUND

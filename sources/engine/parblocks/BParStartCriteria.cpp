#include "engine/parblocks/BParStartCriteria.h"

void BParStartCriteria::SetDefaults()
{
    kind = kAlways;
    keys[0] = 24;
    keys[1] = 24;
    controller[0] = 1;
    controller[1] = 0;
    controller[2] = 64;
    slice[0] = -1;
    slice[1] = -1;
    sliceSwitch = false;
    roundRobinValue = 0;
    link = kAnd;
    revision = kVersion;
}

void BParStartCriteria::ValidateForWrite() const
{
    CheckEnumRange(kind, kAlways, kSliceTrigger);
    CheckEnumRange(link, kAnd, kOr);
}

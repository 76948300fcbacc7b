#include "engine/parblocks/BParModBase.h"

#include <algorithm>

void BModAssignment::Reset()
{
    targetKind = 0;
    qualifier = 255;
    flags = 0;
    option699 = 0;
    intensity = 1.0f;
    storedValue = 0xFFFF;
    storedFlag = false;
    unstoredByte = 0;
    unstoredValue = 0xFFFF;
    table.reset();
    curve.reset();
    usesTable = false;
}

void BModAssignment::CopyValuesFrom(const BModAssignment& other)
{
    targetKind = other.targetKind;
    qualifier = other.qualifier;
    flags = other.flags;
    option699 = other.option699;
    intensity = other.intensity;
    storedValue = other.storedValue;
    storedFlag = other.storedFlag;
    unstoredByte = other.unstoredByte;
    unstoredValue = other.unstoredValue;
    usesTable = other.usesTable;
}

BParModBase::BParModBase(const BParModBase& other)
    : SER::BSerializableStructured(other), name(other.name)
{
    CopyAssignmentsFrom(other);
}

BParModBase& BParModBase::operator=(const BParModBase& other)
{
    if (this != &other)
    {
        name = other.name;
        CopyAssignmentsFrom(other);
    }
    return *this;
}

void BParModBase::CopyAssignmentsFrom(const BParModBase& other)
{
    assignmentCount = std::clamp(other.assignmentCount, 0, kMaxAssignments);
    for (int32_t i = 0; i < kMaxAssignments; ++i)
    {
        assignments[i].CopyValuesFrom(other.assignments[i]);
        assignmentNames[i] = other.assignmentNames[i];
    }
}

void BParModBase::SetDefaults()
{
    name = kNoneName;
    for (BModAssignment& entry : assignments)
        entry.Reset();
    assignmentCount = 0;
    for (std::string& entryName : assignmentNames)
        entryName = kNoneName;
    entrySelector = kNoEntrySelected;
}

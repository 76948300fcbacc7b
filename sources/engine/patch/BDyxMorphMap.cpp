/*
 * Copies, loads and stores the settings of a morph map. Read and Write share one field order
 * (kind, id, name, layer ids), so a change to one needs the same change in the other. Read gathers
 * the record in locals and assigns the members last.
 */
#include "engine/patch/BDyxMorphMap.h"

#include "engine/patch/MorphCellTable.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/Stream.h"

#include <utility>

BDyxMorphMap::BDyxMorphMap()
{
    // The array starts zeroed, and 0 is not negative, so unfilled places would count as layers.
    layerIds.fill(kNoLayer);
}

BDyxMorphMap::BDyxMorphMap(const BDyxMorphMap& other)
    : SER::BSerializable(other), mapType(other.mapType), id(other.id), name(other.name), layerIds(other.layerIds)
{
}

BDyxMorphMap& BDyxMorphMap::operator=(const BDyxMorphMap& other)
{
    // A self-assignment would otherwise drop the cells.
    if (this != &other) {
        mapType = other.mapType;
        id = other.id;
        name = other.name;
        layerIds = other.layerIds;
        cells.reset();
    }
    return *this;
}

// Defined here because unique_ptr needs the complete MorphCellTable to delete it.
BDyxMorphMap::~BDyxMorphMap() = default;

void BDyxMorphMap::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    const int32_t readType = stream.readInt32();
    SER::CheckRead(stream);
    if (!IsValidType(readType))
        throw SER::BWrongValue();
    const int32_t readId = stream.readInt32();
    std::string readName = stream.readWString();
    SER::CheckRead(stream);
    std::array<int32_t, kMaxLayers> readIds;
    readIds.fill(kNoLayer);
    SER::ReadIntArray(stream, readIds.data(), kMaxLayers, context);

    // None of these assignments throws, so the map cannot end up half changed.
    mapType = readType;
    id = readId;
    name = std::move(readName);
    layerIds = readIds;
}

void BDyxMorphMap::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    if (!IsValidType(mapType))
        throw SER::BWrongValue();
    stream.writeInt32(mapType);
    stream.writeInt32(id);
    stream.writeWString(name);
    SER::WriteIntArray(stream, layerIds.data(), kMaxLayers, context);
    SER::CheckWrite(stream);
}

#pragma once
// Shared pieces of the parameter blocks: the plain serialisable base with its
// chunk id, current version and the versions its reader accepts, and the
// helpers that tie a block's parameter values to their engine parameter ids.

#include "engine/parameters/ParameterDescriptorTable.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/BSerializable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// A block without sections, written in `Version` and read in that and the
// other versions. `revision` is the block's stored version, set to the current
// version by the block's reset.
template <uint16_t ChunkId, uint16_t Version, uint16_t... OtherVersions>
class BParBlock : public SER::BSerializable
{
public:
    static constexpr uint16_t kChunkId = ChunkId;
    static constexpr uint16_t kVersion = Version;

    uint16_t GetChunkId() const override { return ChunkId; }
    uint16_t GetVersion() const override { return Version; }
    uint16_t GetNewestReadVersion() const override { return std::max({Version, OtherVersions...}); }

    static constexpr bool ReadsVersion(uint16_t version)
    {
        return version == Version || ((version == OtherVersions) || ...);
    }

    // Version check and value checks only: the field bodies belong to the
    // stream format of each block.
    void Read(OV::GP::Stream&, uint16_t version, PatchStreamContext*) override
    {
        if (!ReadsVersion(version))
            throw SER::BUnknownVersion();
    }
    void Write(OV::GP::Stream&, PatchStreamContext*) override { ValidateForWrite(); }

    // Throws SER::BWrongValue when an enumerated field lies outside its range.
    virtual void ValidateForWrite() const {}

    uint16_t revision = Version;

protected:
    BParBlock() = default;
    BParBlock(const BParBlock&) = default;
    BParBlock& operator=(const BParBlock&) = default;
};

// Every value takes the default of its parameter's descriptor.
template <std::size_t N>
void ResetParameterValues(float (&values)[N], const int32_t (&ids)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        values[i] = GetParameterDefault(ids[i]);
}

// The value that holds the parameter `id`, or null.
template <std::size_t N>
float* FindParameterValue(float (&values)[N], const int32_t (&ids)[N], int32_t id)
{
    for (std::size_t i = 0; i < N; ++i)
    {
        if (ids[i] == id)
            return &values[i];
    }
    return nullptr;
}

// Throws SER::BWrongValue unless low <= value <= high.
inline void CheckEnumRange(int32_t value, int32_t low, int32_t high)
{
    if (value < low || value > high)
        throw SER::BWrongValue();
}

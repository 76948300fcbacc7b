/*
 * Loads, saves and resets the output section. Read and Write keep one order, the channel map first
 * and then a masked array holding just the configured outputs, so a change to one must be made in
 * the other. Each output reads itself through OutputPartition::Read, and OnAfterRead then
 * publishes its name for display. Once all outputs are in, EmptyOutputsPastTheChannels drops those
 * that no longer fit the rack. The layout resets start from ResetBusSlots and fill the first
 * outputs of the table.
 */
#include "engine/patch/BOutputConfiguration.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/LogChannel.h"
#include "gp/Stream.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

namespace {

// The load goes on with the output as it can play; the user learns why.
void LogOutputChange(const std::string& name, const std::string& change)
{
    OV::GP::debugPrint("+LoadPatch", fmt::format("the output \"{}\" {}", name, change));
}

} // namespace

BOutputConfiguration::OutputPartition::OutputPartition()
{
    Reset();
}

void BOutputConfiguration::OutputPartition::Reset()
{
    volume = 1.0f;
    currentVolume = 1.0f;
    effects.SetDefaults();
}

// The name and display name stay as they are; a caller that puts the output to use again sets
// them.
void BOutputConfiguration::OutputPartition::ResetToEmpty()
{
    numChannels = 0;
    auxIdx = -1;
    latency = 0;
    storedVersion = kVersion;
    Reset();
}

void BOutputConfiguration::OutputPartition::OnAfterRead(uint16_t version, PatchStreamContext* context)
{
    displayName = name.c_str();
}

void BOutputConfiguration::OutputPartition::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion) throw SER::BUnknownVersion();
    std::string readName;
    SER::ReadWStringInto(stream, readName);
    const int16_t readChannels = stream.readInt16();
    const int16_t readAux = stream.readInt16();
    const float readVolume = stream.readFloat();
    SER::CheckRead(stream);
    // The fields are assigned only once CheckRead has returned, so an exception up to that point
    // leaves the output as it was.
    name = std::move(readName);
    // Only the upper end is limited: a count of 0 or less is kept and marks the output as free.
    numChannels = std::min(readChannels, kMaxChannels);
    if (numChannels != readChannels)
        LogOutputChange(name, fmt::format("asks for {} channels, more than an output's {}", readChannels, kMaxChannels));
    auxIdx = readAux;
    volume = readVolume;
    // Slots beyond the four are read past and dropped.
    SER::ReadObjectArray(stream, context, SER::kMaxStoredCount, [&](uint32_t index) {
        if (index < static_cast<uint32_t>(kEffectSlots)) {
            effects[index].SetDefaults();
            SER::ReadSerializable(stream, effects[index], context);
        } else {
            // The surplus block must still be read in full, or the stream would stand in the
            // middle of it for whatever follows.
            auto spare = std::make_unique<BParFX>();
            SER::ReadSerializable(stream, *spare, context);
        }
    });
    storedVersion = version;
}

void BOutputConfiguration::OutputPartition::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    stream.writeWString(name);
    stream.writeInt16(numChannels);
    stream.writeInt16(auxIdx);
    stream.writeFloat(volume);
    SER::WriteObjectArray(
        stream, kEffectSlots, [&](uint32_t index) -> SER::BSerializable& { return effects[index]; }, context);
    SER::CheckWrite(stream);
}

BOutputConfiguration::BOutputConfiguration() = default;

void BOutputConfiguration::ResetBusSlots()
{
    for (int32_t i = 0; i < kOutputCount; ++i) {
        partitions[i].ResetToEmpty();
        channelMap[i] = i;
    }
}

void BOutputConfiguration::ResetToDefaults()
{
    ResetBusSlots();
    static constexpr const char* kNames[] = {"st. 1", "aux 1", "aux 2", "aux 3", "aux 4"};
    for (int32_t i = 0; i < 5; ++i) {
        OutputPartition& output = partitions[i];
        output.name = kNames[i];
        output.displayName = kNames[i];
        output.numChannels = 2;
        // The first output gets -1 and so is no aux output; the other four get aux indexes 0 to 3.
        output.auxIdx = int16_t(i - 1);
    }
}

void BOutputConfiguration::ResetToStereoAndMono()
{
    ResetBusSlots();
    const int32_t stereo = std::clamp(stereoCount, 0, kOutputCount);
    const int32_t mono = std::clamp(monoCount, 0, kOutputCount - stereo);
    char text[32];
    for (int32_t i = 0; i < stereo + mono; ++i) {
        OutputPartition& output = partitions[i];
        if (i < stereo) {
            output.numChannels = 2;
            std::snprintf(text, sizeof text, "St %d/%d", 2 * i + 1, 2 * i + 2);
        } else {
            output.numChannels = 1;
            // Each stereo output before it used two numbers: with two stereo outputs the first
            // mono one has i = 2 and is named "Mono 5", after "St 3/4".
            std::snprintf(text, sizeof text, "Mono %d", stereo + i + 1);
        }
        output.name = text;
        output.displayName = text;
        channelMap[i] = -1;
    }
}

void BOutputConfiguration::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion) throw SER::BUnknownVersion();
    // Reading into a copy leaves the live map untouched if the array read throws.
    int32_t readMap[kOutputCount];
    std::copy(std::begin(channelMap), std::end(channelMap), std::begin(readMap));
    SER::ReadIntArray(stream, readMap, kOutputCount, context);
    std::copy(std::begin(readMap), std::end(readMap), std::begin(channelMap));
    SER::ReadMaskedArray(
        stream, kOutputCount,
        [&](uint32_t index) -> SER::BSerializable& {
            // The stream does not carry latency or currentVolume, so the output is emptied first
            // to keep nothing from its earlier use.
            partitions[index].ResetToEmpty();
            return partitions[index];
        },
        [&](uint32_t index) { partitions[index].ResetToEmpty(); }, context);
    EmptyOutputsPastTheChannels();
}

void BOutputConfiguration::EmptyOutputsPastTheChannels()
{
    // Fixed before the loops, because emptying an output shortens the used range this call
    // reports.
    const int32_t end = GetUsedOutputCount();
    int32_t used = 0;
    int32_t first = 0;
    // Stops at the first output that does not fit, even if a smaller one follows, since the used
    // outputs end at the first one without channels. Of nine outputs with 16 channels each, eight
    // fill the 128 and the ninth is emptied.
    while (first < end && used + partitions[first].numChannels <= kOutputCount)
        used += partitions[first++].numChannels;
    for (int32_t o = first; o < end; ++o) {
        // Logged before the reset, which sets the channel count in the message to 0.
        LogOutputChange(partitions[o].name, fmt::format("needs {} channels where {} of the rack's {} are left: it is not loaded",
                                                        partitions[o].numChannels, kOutputCount - used, kOutputCount));
        partitions[o].ResetToEmpty();
    }
}

void BOutputConfiguration::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::WriteIntArray(stream, channelMap, kOutputCount, context);
    // Outputs without channels are left out by the mask; on loading, Read empties their places
    // instead.
    SER::WriteMaskedArray(
        stream, kOutputCount, [&](uint32_t index) { return partitions[index].IsConfigured(); },
        [&](uint32_t index) -> SER::BSerializable& { return partitions[index]; }, context);
    SER::CheckWrite(stream);
}

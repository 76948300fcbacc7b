// The rack's stored form: its own settings and scripts, the output
// configuration, the stored slots and the per-slot settings. A multi read into
// a rack that already holds instruments fills its free slots in order.

#include "engine/patch/BBank.h"

#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramChunkIds.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/ListChunk.h"
#include "engine/patch/ScriptValueTransfer.h"
#include "engine/sync/LiveValue.h"
#include "script/BScriptParser.h"
#include "formats/files/BAppSettings.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/MemoryStream.h"
#include "gp/Stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void CheckBankVersion(uint16_t version)
{
    if (version != 96 && (version < 112 || version > BBank::kVersion))
        throw SER::BUnknownVersion();
}

int32_t CountBits(const uint8_t* bytes, int32_t count)
{
    int32_t bits = 0;
    for (int32_t i = 0; i < count; ++i)
        for (uint8_t b = bytes[i]; b != 0; b = static_cast<uint8_t>(b & (b - 1)))
            ++bits;
    return bits;
}

} // namespace

// What a read needs besides the stream: the rack as it was, for a failed
// read, and per-slot settings an older main section carries, applied once
// the slots are placed.
struct BBankReadState {
    std::array<bool, BBank::kSlotCount> wasEmpty{};
    BBank::HeldValues held;
    bool pendingSlotSettings = false;
    int16_t pendingChannels[BBank::kSlotCount] = {};
    uint8_t pendingMute[BBank::kSlotCount] = {};
    uint8_t pendingSolo[BBank::kSlotCount] = {};
    float pendingSends[BBank::kSlotCount][BBank::kAuxSendCount] = {};
    int32_t pendingPorts[BBank::kMidiPortCount][BBank::kMidiChannelCount] = {};
};

void BBank::HoldValues(HeldValues& held)
{
    held.loadPurged = loadPurged;
    held.showMultiScript = showMultiScript;
    held.persistedFlag = persistedFlag;
    held.rackFlag = rackFlag;
    held.flag = flag;
    held.statusByte = statusByte;
    std::memcpy(held.flags, flags, sizeof flags);
    std::memcpy(held.indexes, indexes, sizeof indexes);
    std::memcpy(held.counters, counters, sizeof counters);
    held.selectedSlot = selectedSlot;
    held.counter = counter;
    held.masterTempo = masterTempo;
    held.masterTune = masterTune;
    std::memcpy(held.masterVolume, masterVolume, sizeof masterVolume);
    held.counter2 = counter2;
    held.storedVersion = storedVersion;
    std::memcpy(held.slotNumbers, slotNumbers, sizeof slotNumbers);
    std::memcpy(held.slotFlags, slotFlags, sizeof slotFlags);
    std::memcpy(held.slotSendLevels, slotSendLevels, sizeof slotSendLevels);
    std::memcpy(held.midiChannelMap, midiChannelMap, sizeof midiChannelMap);
    std::memcpy(held.portChannelMasks, portChannelMasks, sizeof portChannelMasks);
    std::memcpy(held.outputFlags, outputFlags, sizeof outputFlags);
    held.saveSettings = saveSettings;
    held.multiSaveSettings = multiSaveSettings;
    std::copy(std::begin(slotSaveSettings), std::end(slotSaveSettings), std::begin(held.slotSaveSettings));
    held.soundInfo = soundInfo_;
    held.voiceLimit = voiceLimit_;
    held.scripts = scriptSlots_;
    held.outputs.clear();
    OV::GP::MemoryStream outputs;
    if (outputs.open(OV::GP::kModeUpdate, 4096, 2.0f)) {
        SER::WriteSerializable(outputs, outputConfiguration_, nullptr);
        held.outputs.assign(outputs.memory().data(), outputs.memory().data() + outputs.memory().position());
    }
}

void BBank::RestoreValues(const HeldValues& held)
{
    loadPurged = held.loadPurged;
    showMultiScript = held.showMultiScript;
    persistedFlag = held.persistedFlag;
    rackFlag = held.rackFlag;
    flag = held.flag;
    statusByte = held.statusByte;
    std::memcpy(flags, held.flags, sizeof flags);
    std::memcpy(indexes, held.indexes, sizeof indexes);
    std::memcpy(counters, held.counters, sizeof counters);
    selectedSlot = held.selectedSlot;
    counter = held.counter;
    WriteLive(masterTempo, held.masterTempo);
    masterTune = held.masterTune;
    std::memcpy(masterVolume, held.masterVolume, sizeof masterVolume);
    counter2 = held.counter2;
    storedVersion = held.storedVersion;
    std::memcpy(slotNumbers, held.slotNumbers, sizeof slotNumbers);
    std::memcpy(slotFlags, held.slotFlags, sizeof slotFlags);
    std::memcpy(slotSendLevels, held.slotSendLevels, sizeof slotSendLevels);
    std::memcpy(midiChannelMap, held.midiChannelMap, sizeof midiChannelMap);
    std::memcpy(portChannelMasks, held.portChannelMasks, sizeof portChannelMasks);
    std::memcpy(outputFlags, held.outputFlags, sizeof outputFlags);
    saveSettings = held.saveSettings;
    multiSaveSettings = held.multiSaveSettings;
    std::copy(std::begin(held.slotSaveSettings), std::end(held.slotSaveSettings), std::begin(slotSaveSettings));
    soundInfo_ = held.soundInfo;
    voiceLimit_ = held.voiceLimit;
    scriptSlots_ = held.scripts;
    OV::GP::MemoryStream outputs;
    if (!held.outputs.empty() && outputs.openConstBuffer(held.outputs.data(), held.outputs.size())) {
        try {
            SER::ReadSerializable(outputs, outputConfiguration_, nullptr);
        } catch (const SER::BSerError&) {
            // It was written by this very object a moment ago.
        }
    }
}

void BBank::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    CheckBankVersion(version);
    auto state = std::make_unique<BBankReadState>();
    for (int32_t s = 0; s < kSlotCount; ++s)
        state->wasEmpty[static_cast<size_t>(s)] = slots_[s]->GetProgramCount() == 0;
    HoldValues(state->held);

    readState_ = state.get();
    try {
        SER::BSerializableStructured::Read(stream, version, context);
    } catch (...) {
        readState_ = nullptr;
        for (int32_t s = 0; s < kSlotCount; ++s) {
            if (state->wasEmpty[static_cast<size_t>(s)] && slots_[s]->GetProgramCount() > 0) {
                slots_[s]->ReleasePrograms();
                slots_[s]->Reset();
            }
        }
        RestoreValues(state->held);
        throw;
    }
    readState_ = nullptr;
}

void BBank::ReadMainSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    CheckBankVersion(version);
    const uint8_t purged = stream.readUInt8();
    const uint8_t showScript = stream.readUInt8();
    const uint8_t tempoFlag = stream.readUInt8();
    SER::CheckRead(stream);
    loadPurged = purged;
    showMultiScript = showScript;
    persistedFlag = tempoFlag;
    if (version == kVersion)
        return;

    // Older versions carry the per-slot data here.
    BBankReadState* pending = readState_;
    BBankReadState scratch;
    if (pending == nullptr)
        pending = &scratch;
    uint16_t channels[kSlotCount] = {};
    const uint32_t channelCount = SER::ReadUInt16Array(stream, channels, kSlotCount, context);
    for (uint32_t s = 0; s < channelCount; ++s)
        pending->pendingChannels[s] = static_cast<int16_t>(channels[s]);
    for (uint32_t s = channelCount; s < kSlotCount; ++s)
        pending->pendingChannels[s] = static_cast<int16_t>(s + 1);
    if (stream.readBytes(pending->pendingMute, kSlotCount) != kSlotCount ||
        stream.readBytes(pending->pendingSolo, kSlotCount) != kSlotCount)
        throw SER::BStreamBadRead();
    for (int32_t s = 0; s < kSlotCount; ++s)
        SER::ReadFloatArray(stream, pending->pendingSends[s], kAuxSendCount, context);
    for (int32_t p = 0; p < kMidiPortCount; ++p) {
        for (int32_t c = 0; c < kMidiChannelCount; ++c)
            pending->pendingPorts[p][c] = midiChannelMap[p][c];
        SER::ReadIntArray(stream, pending->pendingPorts[p], kMidiChannelCount, context);
    }
    pending->pendingSlotSettings = true;

    if (version <= 113) {
        BPath folder;
        if (context != nullptr)
            context->ReadPathRef(stream, folder);
        else if (stream.readInt32() >= 0)
            throw SER::BWrongValue();
        const int32_t mode = stream.readInt32();
        const uint8_t absolute = stream.readUInt8();
        const uint8_t compress = stream.readUInt8();
        SER::CheckRead(stream);
        saveSettings.patchFolder = folder;
        saveSettings.sampleMode = static_cast<uint32_t>(mode);
        saveSettings.absoluteSamplePaths = absolute;
        saveSettings.compressSamples = compress;
        for (int32_t s = 0; s < BParScriptSlots::kStoredCount; ++s)
            SER::ReadSerializable(stream, *scriptSlots_.GetStored(s), context);
    }
    if (version == 96) {
        if (context != nullptr && context->merge != 0) {
            BOutputConfiguration discarded;
            SER::ReadSerializable(stream, discarded, context);
        } else {
            SER::ReadSerializable(stream, outputConfiguration_, context);
        }
    }
}

void BBank::WriteMainSection(OV::GP::Stream& stream, PatchStreamContext*)
{
    stream.writeUInt8(loadPurged);
    stream.writeUInt8(showMultiScript);
    stream.writeUInt8(persistedFlag);
    SER::CheckWrite(stream);
}

void BBank::ReadExtraSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext*)
{
    CheckBankVersion(version);
    // The stored master volume and tune are not applied: the application's
    // own stay in force.
    stream.readFloat();
    stream.readFloat();
    const int32_t tempo = stream.readInt32();
    SER::CheckRead(stream);
    std::string name;
    SER::ReadWStringInto(stream, name);
    // The audio thread reads the tempo while a multi loads.
    WriteLive(masterTempo, tempo);
    soundInfo_.soundName = name;
}

void BBank::WriteExtraSection(OV::GP::Stream& stream, PatchStreamContext*)
{
    stream.writeFloat(masterVolume[0]);
    stream.writeFloat(masterTune);
    stream.writeInt32(masterTempo);
    stream.writeWString(soundInfo_.soundName);
    SER::CheckWrite(stream);
}

void BBank::ReadChildSection(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    CheckBankVersion(version);
    const bool merge = context != nullptr && context->merge != 0;

    auto readOutputs = [&] {
        // A merged multi keeps the current outputs.
        if (merge)
            SER::SkipChunk(stream, BOutputConfiguration::kChunkId);
        else
            SER::ReadChunk(stream, outputConfiguration_, context);
    };

    if (version >= 114) {
        SER::ReadChunk(stream, saveSettings, context);
        for (int32_t s = 0; s < BParScriptSlots::kStoredCount; ++s)
            SER::ReadChunk(stream, *scriptSlots_.GetStored(s), context);
    }
    if (version == 113 || version >= 114)
        readOutputs();

    // Stored slot i -> the rack slot it went to.
    int32_t remap[kSlotCount];
    std::fill(std::begin(remap), std::end(remap), -1);
    ReadRackSlots(stream, context, remap);
    if (context != nullptr)
        for (int32_t i = 0; i < kSlotCount; ++i)
            context->slotRemap[static_cast<size_t>(i)] = remap[i];

    if (version == 112)
        readOutputs();

    bool moved = false;
    for (int32_t i = 0; i < kSlotCount; ++i)
        moved = moved || (remap[i] >= 0 && remap[i] != i);

    if (version < kVersion) {
        if (readState_ != nullptr && readState_->pendingSlotSettings) {
            for (int32_t i = 0; i < kSlotCount; ++i) {
                const int32_t k = remap[i];
                if (k < 0)
                    continue;
                slotNumbers[k] = static_cast<uint16_t>(readState_->pendingChannels[i]);
                slotFlags[k][kSlotMute] = readState_->pendingMute[i];
                slotFlags[k][kSlotSolo] = readState_->pendingSolo[i];
                std::memcpy(slotSendLevels[k], readState_->pendingSends[i], sizeof slotSendLevels[k]);
            }
            if (!moved)
                std::memcpy(midiChannelMap, readState_->pendingPorts, sizeof midiChannelMap);
        }
        return;
    }

    // Slot settings.
    SER::ReadChunkHead(context, stream, ProgramChunkIds::kSlotSettings);
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const int16_t channel = stream.readInt16();
        const uint8_t mute = stream.readUInt8();
        const uint8_t solo = stream.readUInt8();
        SER::CheckRead(stream);
        float sends[kAuxSendCount] = {};
        const int32_t k = remap[i];
        for (int32_t a = 0; a < kAuxSendCount; ++a)
            sends[a] = k >= 0 ? slotSendLevels[k][a] : 0.0f;
        SER::ReadFloatArray(stream, sends, kAuxSendCount, context);
        if (k < 0)
            continue;
        slotNumbers[k] = static_cast<uint16_t>(channel);
        slotFlags[k][kSlotMute] = mute;
        slotFlags[k][kSlotSolo] = solo;
        std::memcpy(slotSendLevels[k], sends, sizeof sends);
    }

    // MIDI port tables: they name slots by number, so they only hold when
    // every slot stayed where it was stored.
    if (moved) {
        SER::SkipChunk(stream, ProgramChunkIds::kMidiPortTables);
        return;
    }
    SER::ReadChunkHead(context, stream, ProgramChunkIds::kMidiPortTables);
    int32_t tables[kMidiPortCount][kMidiChannelCount];
    std::memcpy(tables, midiChannelMap, sizeof tables);
    for (int32_t p = 0; p < kMidiPortCount; ++p)
        SER::ReadIntArray(stream, tables[p], kMidiChannelCount, context);
    std::memcpy(midiChannelMap, tables, sizeof tables);
}

void BBank::ReadRackSlots(OV::GP::Stream& stream, PatchStreamContext* context, int32_t* remap)
{
    SER::ReadChunkHead(context, stream, ProgramChunkIds::kRackSlots);
    uint8_t mask[kSlotCount / 8] = {};
    if (stream.readBytes(mask, sizeof mask) != sizeof mask)
        throw SER::BStreamBadRead();
    const int32_t announced = CountBits(mask, static_cast<int32_t>(sizeof mask));
    if (context != nullptr)
        context->ProgressBegin(soundInfo_.soundName.c_str(), announced);

    // Only a free rack slot takes a stored slot, so a multi fills the free
    // slots of the rack in order.
    int32_t read = 0;
    int32_t l = 0;
    for (int32_t k = 0; k < kSlotCount && l < kSlotCount; ++k) {
        if (slots_[k]->GetProgramCount() > 0)
            continue;
        if ((mask[l / 8] >> (l % 8)) & 1) {
            if (context != nullptr) {
                context->containerIndex = k;
                context->slotIndex = k;
                context->groupIndex = -1;
            }
            slots_[k]->Reset();
            SER::ReadChunk(stream, *slots_[k], context);
            remap[l] = k;
            ++read;
        }
        ++l;
    }

    if (read < announced) {
        // The rack ran out of free slots.
        if (context != nullptr)
            context->noSpace = true;
        for (int32_t i = read; i < announced; ++i)
            SER::SkipChunk(stream, BProgramContainer::kChunkId);
    }
}

void BBank::WriteChildSection(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::WriteChunk(stream, saveSettings, context);
    for (int32_t s = 0; s < BParScriptSlots::kStoredCount; ++s)
        SER::WriteChunk(stream, *scriptSlots_.GetStored(s), context);
    SER::WriteChunk(stream, outputConfiguration_, context);

    {
        ListChunk chunk(stream, context, ProgramChunkIds::kRackSlots);
        uint8_t mask[kSlotCount / 8] = {};
        const int32_t single = context != nullptr ? context->writeSlot : -1;
        for (int32_t s = 0; s < kSlotCount; ++s) {
            const bool stored = single >= 0 ? s == single / kProgramsPerSlot && GetProgram(single) != nullptr
                                            : slots_[s]->GetProgramCount() > 0;
            if (stored)
                mask[s / 8] = static_cast<uint8_t>(mask[s / 8] | (1u << (s % 8)));
        }
        stream.writeBytes(mask, sizeof mask);
        for (int32_t s = 0; s < kSlotCount; ++s)
            if ((mask[s / 8] >> (s % 8)) & 1)
                SER::WriteChunk(stream, *slots_[s], context);
        chunk.End();
    }

    {
        ListChunk chunk(stream, context, ProgramChunkIds::kSlotSettings);
        for (int32_t s = 0; s < kSlotCount; ++s) {
            stream.writeInt16(static_cast<int16_t>(slotNumbers[s]));
            stream.writeUInt8(slotFlags[s][kSlotMute]);
            stream.writeUInt8(slotFlags[s][kSlotSolo]);
            SER::WriteFloatArray(stream, slotSendLevels[s], kAuxSendCount, context);
        }
        chunk.End();
    }

    {
        ListChunk chunk(stream, context, ProgramChunkIds::kMidiPortTables);
        for (int32_t p = 0; p < kMidiPortCount; ++p)
            SER::WriteIntArray(stream, midiChannelMap[p], kMidiChannelCount, context);
        chunk.End();
    }
}

void BBank::OnBeforeWrite(PatchStreamContext*)
{
    // The stored slots carry their scripts' persistent values.
    for (int32_t s = 0; s < BParScriptSlots::kStoredCount; ++s)
        if (BScriptParser* script = scriptEngines_[s]; script != nullptr && !scriptSlots_.Get(s)->text.IsEmpty())
            CaptureScriptValues(*script, scriptSlots_.Get(s)->textList, false);
    RebuildPortChannelMasks();
}

void BBank::OnAfterWrite(PatchStreamContext*)
{
    statusByte = 0;
}

void BBank::OnAfterRead(uint16_t, PatchStreamContext*)
{
    const BAppSettings& settings = BAppSettings::Get();
    masterTune = settings.GetMasterTuneRatio();
    masterVolume[0] = settings.GetMasterVolumeGain();
    masterVolume[1] = masterVolume[0];
    RebuildPortChannelMasks();
    UpdateSlotSoloState();
    UpdateOutputEffects(false, false, true, -1, -1, true);
}

void BBank::RebuildPortChannelMasks()
{
    for (int32_t p = 0; p < kMidiPortCount; ++p) {
        uint16_t mask = 0;
        for (int32_t c = 0; c < kMidiChannelCount; ++c)
            if (midiChannelMap[p][c] >= 0)
                mask = static_cast<uint16_t>(mask | (1u << c));
        portChannelMasks[p] = mask;
    }
}

int32_t BBank::FindSingleInstrument() const
{
    if (GetOccupiedSlotCount() != 1)
        return -1;
    for (int32_t s = 0; s < kSlotCount; ++s) {
        const BProgramContainer* slot = slots_[s];
        if (slot->GetProgramCount() != 1 || slot->slotKind == BProgramContainer::kKindBank)
            continue;
        for (int32_t p = 0; p < kProgramsPerSlot; ++p) {
            const BProgram* program = slot->GetProgram(p);
            if (program == nullptr)
                continue;
            std::string text;
            program->GetDefaultSavePath().FormatPlain(text, BPath::kStyleNative);
            std::error_code error;
            if (text.empty() || !std::filesystem::is_regular_file(text, error))
                return -1;
            return s * kProgramsPerSlot + p;
        }
    }
    return -1;
}

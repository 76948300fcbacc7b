// The kit patch of the drum sampler becomes one instrument: the kit a program,
// each cell a group, each velocity layer a zone of that group.

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParFXInsertKinds.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZoneSampleLoad.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/Ts2ObjectReaders.h"
#include "formats/serialization/ResolveMissingFile.h"
#include "gp/LogChannel.h"
#include "gp/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

float KitReal(const char* text, float fallback)
{
    double v = 0.0;
    if (!ReadTs2Real(text, v) || std::fabs(v) > std::numeric_limits<float>::max()) {
        char line[96];
        std::snprintf(line, sizeof line, "kit value \"%.40s\" is not a finite number", text != nullptr ? text : "");
        OV::GP::debugPrint("+legacypatch", line);
        return fallback;
    }
    return static_cast<float>(v);
}

// The drum sampler's 0..127 times as milliseconds.
float KitTime(float v, float scale)
{
    return v > 0.0f ? static_cast<float>(std::pow(double(v) * scale, 3.2)) : 0.0f;
}

// log2(v) / 3 within -1..1; nothing above 0 gives -1.
float KitOctaves(float v)
{
    return v > 0.0f ? std::clamp(static_cast<float>(std::log2(double(v)) / 3.0), -1.0f, 1.0f) : -1.0f;
}

// Source kinds of the engine's numbering a cell's modSrc code names.
bool KitSource(int32_t code, KitRouting& r)
{
    static constexpr int32_t kSources[] = {0, 8, 4, 1, 3, 7};
    if (code < 1 || code > 5) {
        r = KitRouting{};
        return false;
    }
    r.external = true;
    r.source = kSources[code];
    r.controller = code == 2 ? 1 : 0;
    return true;
}

// Targets a cell's modDest code names, with the target object where it sets one.
bool KitDestination(int32_t code, KitRouting& r, KitCellScratch& cell)
{
    struct Dest {
        int32_t code;
        int32_t target;
        int32_t object; // -1: unchanged
    };
    static constexpr Dest kDests[] = {{1, 2, -1},   {2, 3, -1},   {3, 174, 0},  {4, 175, 0},  {5, 176, 0},
                                      {6, 179, 0},  {7, 177, 0},  {8, 6, -1},   {9, 21, 1},   {10, 181, 1},
                                      {11, 184, 1}, {12, 182, 1}, {13, 89, -1}, {14, 92, -1}, {15, 166, -1},
                                      {17, 7, -1},  {18, 8, -1}};
    for (const Dest& d : kDests) {
        if (d.code != code)
            continue;
        r.targetCount = 1;
        r.external = true;
        r.target = d.target;
        if (d.object >= 0)
            r.targetObject = static_cast<uint8_t>(d.object);
        // The shaper's amount as a target gives the cell its shaper, amount 0.
        if (code == 13 && !cell.shaper) {
            cell.shaper = true;
            cell.shaperAmount = 0.0f;
        }
        // The bit depth as a target gives the cell its Lo-Fi, at full depth.
        if (code == 14 && !cell.lofi) {
            cell.lofi = true;
            cell.lofiBits = 16.0f;
        }
        return true;
    }
    r = KitRouting{};
    return false;
}

bool KitRoutingValid(const KitRouting& r) { return r.external && r.source != 0; }

void ShowKitMessage(const char* text, int32_t buttons, int32_t defaultButton, int32_t* answer)
{
    const int32_t result = OV::GP::showMessageBox(text, std::strlen(text), buttons, defaultButton, OV::GP::kIconError,
                                                  nullptr);
    if (answer != nullptr)
        *answer = result;
}

} // namespace

void BPatchParser::BeginKit(const char* name, const char* volume, const char* version)
{
    if (skip || scanOnly)
        return;
    kitVersion = ParseLegacyVersion(version);
    if (kitVersion < 0x0303) {
        static const char kText[] = "WARNING: this patch is from an unsupported JEMBALO version!\nTry to import anyway?";
        int32_t answer = OV::GP::kButtonOK;
        ShowKitMessage(kText, OV::GP::kButtonsOKCancel, OV::GP::kButtonOK, &answer);
        if (answer == OV::GP::kButtonCancel) {
            skip = true;
            return;
        }
    }
    const int32_t slot = targetSlot >= 0 ? targetSlot : 0;
    BBank* rack = Rack();
    if (rack == nullptr || rack->GetProgram(slot) != nullptr)
        return;
    BProgram* program = rack->CreateProgram(slot);
    if (program == nullptr)
        return;
    created_.push_back(slot);
    currentProgram = slot;
    program->OnBeforeRead(nullptr);
    program->name = name != nullptr ? name : "";
    program->volume = volume != nullptr ? KitReal(volume, 1.0f) : 1.0f;
    currentGroup = -1;
    kitVoiceGroups_ = 0;
}

void BPatchParser::BeginCell(const char* /*index*/, std::unique_ptr<Ts2AttrList> pairs)
{
    if (skip || scanOnly || !pairs)
        return;
    BProgram* program = CurrentProgram();
    if (program == nullptr)
        return;
    currentGroup = program->AddGroup();
    BGroup* group = program->GetGroup(currentGroup);
    if (group == nullptr) {
        currentGroup = -1;
        return;
    }
    group->sourceMode.sourceMode = 4;
    cell = KitCellScratch{};
    for (const Ts2Attr& attr : pairs->attrs) {
        const std::string_view key = attr.name;
        const char* value = attr.value != nullptr ? attr.value : "";
        const int32_t v = ParseLegacyIndex(value);
        if (key == "label")
            group->name = value;
        else if (key == "rootKey")
            cell.rootKey = v;
        else if (key == "lowKey")
            cell.lowKey = v;
        else if (key == "highKey")
            cell.highKey = v;
        else if (key == "volume")
            cell.volume = KitReal(value, cell.volume);
        else if (key == "pan")
            cell.pan = KitReal(value, cell.pan);
        else if (key == "pitch")
            cell.pitch = KitReal(value, cell.pitch);
        else if (key == "fxstart")
            cell.loopStart = v;
        else if (key == "fxlength")
            cell.loopLength = v;
        else if (key == "fxcount")
            cell.loopCount = v;
        else if (key == "muteGroup")
            cell.muteGroup = v > 0 ? v : cell.muteGroup;
        else if (key == "bitreduction") {
            // Fewer than 16 bits is heard only through a Lo-Fi of the cell's own.
            const float x = std::min(KitReal(value, 16.0f), 16.0f);
            if (x >= 1.0f) {
                cell.lofiBits = x;
                cell.lofi = cell.lofi || x < 16.0f;
            }
        } else if (key == "midiChannel")
            group->midiChannel = static_cast<int16_t>(static_cast<uint16_t>(v + 1) > 16 ? 0 : v + 1);
        else if (key == "vattack")
            cell.attack = KitTime(KitReal(value, 0.0f), 0.111871163959848f);
        else if (key == "vhold")
            cell.hold = KitTime(KitReal(value, 0.0f), 0.111871163959848f);
        else if (key == "vdecay")
            cell.decay = KitTime(KitReal(value, 0.0f), 0.17252892010986426f);
        else if (key == "vsustain") {
            const float x = KitReal(value, 127.0f);
            cell.sustain = x * x * x * 4.881899527578582e-7f;
        } else if (key == "vrelease")
            cell.release = KitTime(KitReal(value, 0.0f), 0.17252892010986426f);
        else if (key == "pdecay1")
            cell.pitchDecay1 = KitTime(KitReal(value, 0.0f), 0.111871163959848f);
        else if (key == "pdecay2")
            cell.pitchDecay2 = KitTime(KitReal(value, 0.0f), 0.111871163959848f);
        else if (key == "pbreak")
            cell.pitchBreak = KitOctaves(KitReal(value, 0.0f));
        else if (key == "pamount")
            cell.pitchAmount = KitOctaves(KitReal(value, 0.0f));
        else if (key.size() == 7 && key.substr(0, 6) == "modSrc" && key[6] >= '0' && key[6] <= '5')
            KitSource(v, cell.routings[key[6] - '0']);
        else if (key.size() == 8 && key.substr(0, 7) == "modDest" && key[7] >= '0' && key[7] <= '5')
            KitDestination(v, cell.routings[key[7] - '0'], cell);
        else if (key.size() == 7 && key.substr(0, 6) == "modAmt" && key[6] >= '0' && key[6] <= '5')
            cell.routings[key[6] - '0'].intensity = KitReal(value, 0.0f) * 0.01f;
        else if (key == "waveshaper") {
            const float x = KitReal(value, 4.0f) * 0.125f - 0.5f;
            if (cell.shaper && std::fabs(x) > 0.001f)
                cell.shaperAmount = 2.0f * x;
        } else if (key == "status") {
            cell.volumeEnvelope = (v & 0x20) != 0;
            cell.pitchEnvelope = (v & 0x100) != 0;
            group->keyTracking = (v & 0x8) != 0 ? 1 : 0;
            group->reverse = (v & 0x10) != 0 ? 1 : 0;
            cell.resetLoops = (v & 0x40) == 0;
            cell.noSustain = (v & 0x80) == 0;
            cell.loopEnabled = (v & 0x400) != 0;
        }
    }
    // A routing without target has no source, one without source no target;
    // one onto another routing's parameters needs that routing whole.
    for (KitRouting& r : cell.routings) {
        if (r.target == 0)
            r.source = 0;
        else if (r.source == 0)
            r.target = 0;
    }
    for (KitRouting& r : cell.routings) {
        if (r.target < 174)
            continue;
        const int32_t other = r.targetObject;
        const bool whole = other < KitCellScratch::kRoutings && cell.routings[other].target != 0 &&
                           KitRoutingValid(cell.routings[other]);
        if (!whole)
            r = KitRouting{};
    }
    if (!cell.loopEnabled)
        cell.loopStart = cell.loopLength = cell.loopCount = 0;
}

void BPatchParser::AddCellSample(const char* file, const char* lowVelo, const char* highVelo, const char* layerVolume)
{
    if (skip)
        return;
    BPath path;
    if (file != nullptr && *file != '\0' && path.SetFromStoredString(BPoolString(file)) && !path.IsAbsolute()) {
        // Relative layers live in "<kit name> Samples" beside the kit.
        BPath folder = patchFolder;
        folder.AddElement(patchName + " Samples", kPathFolder);
        path.MakeAbsolute(folder);
    }
    path.Normalize();
    if (scanOnly) {
        if (scanList != nullptr && !path.IsEmpty() && path.Exists() != collectMissing)
            scanList->Insert(path);
        return;
    }
    BProgram* program = CurrentProgram();
    if (program == nullptr || program->GetGroup(currentGroup) == nullptr || path.IsEmpty())
        return;
    const int32_t zoneIndex = program->AddZone(currentGroup);
    BZone* zone = program->GetZone(zoneIndex);
    if (zone == nullptr)
        return;
    const BPath found = ResolveMissingFile(path, GetSharedMissingFileTable());
    const int32_t status = found.IsEmpty()
                               ? ZoneSampleLoad::kZoneSampleNone
                               : LoadZoneSample(engine, program, *zone, found, false, true, nullptr, nullptr, true);
    if (status == ZoneSampleLoad::kZoneSampleUserAbort)
        skip = true;
    if (!zone->HasSample()) {
        // A layer without its sample plays nothing: it is not kept.
        program->DeleteZone(zoneIndex);
        return;
    }
    zone->lowKey = static_cast<int16_t>(std::clamp(cell.lowKey, 0, 127));
    zone->highKey = static_cast<int16_t>(std::clamp(cell.highKey, 0, 127));
    zone->rootKey = static_cast<int16_t>(std::clamp(cell.rootKey, 0, 127));
    zone->lowVelocity = static_cast<int16_t>(std::clamp(ParseLegacyIndex(lowVelo), 1, 127));
    zone->highVelocity = static_cast<int16_t>(std::clamp(ParseLegacyIndex(highVelo), 1, 127));
    if (zone->highKey < zone->lowKey)
        zone->lowKey = zone->highKey;
    if (zone->highVelocity < zone->lowVelocity)
        zone->lowVelocity = zone->highVelocity;
    zone->zoneVolume = KitReal(layerVolume, 1.0f) * cell.volume;
    // A cell's pan runs 0..1 the other way round: 0.5, the default, is the centre.
    zone->zonePan = std::clamp(1.0f - 2.0f * cell.pan, -1.0f, 1.0f);
    zone->zoneTune = cell.pitch;
    if (cell.resetLoops)
        zone->loops.Reset();
    if (cell.loopLength > 3 && cell.loopCount > 0) {
        BLoop* loop = zone->loops.GetLoop(1);
        loop->start = std::max(cell.loopStart, 0);
        loop->length = cell.loopLength;
        loop->count = cell.loopCount < 127 ? cell.loopCount : 0;
        loop->alternating = 0;
        loop->mode = BLoop::kModeUntilEnd;
        loop->tune = 1.0f;
        loop->liveStart = loop->start;
        loop->liveLength = loop->length;
    }
    bool repeating = false;
    for (int32_t i = 0; i < BLoopArray::kLoopCount; ++i)
        repeating = repeating || zone->loops.GetLoop(i)->mode > 2;
    if (!repeating) {
        BLoop* first = zone->loops.GetLoop(0);
        first->Clear();
        first->length = first->liveLength = 1;
        first->mode = BLoop::kModeOneShot;
        first->storedVersion = 96;
    }
    zone->ClampLoopsToLength(zone->GetSample()->info.frameCount);
}

void BPatchParser::EndCell()
{
    if (scanOnly || skip)
        return;
    BProgram* program = CurrentProgram();
    BGroup* group = program != nullptr ? program->GetGroup(currentGroup) : nullptr;
    if (group != nullptr) {
        if (cell.noSustain) {
            cell.release = cell.decay;
            cell.sustain = 0.0f;
        }
        // Modulation targets of the engine's numbering: 2 volume, 6 pitch.
        if (cell.volumeEnvelope) {
            if (BParInternalMod* mod = group->internalModulators.ResetSlot(0)) {
                mod->modulatorKind = BParInternalMod::kEnvelope;
                mod->env.envelopeType = BParEnv::kAHDSR;
                float* env = mod->env.ahdsr.values;
                env[BParEnv_AHDSR::Attack] = cell.attack;
                env[BParEnv_AHDSR::Hold] = cell.hold;
                env[BParEnv_AHDSR::Decay] = cell.decay;
                env[BParEnv_AHDSR::Sustain] = cell.sustain;
                env[BParEnv_AHDSR::Release] = cell.release;
                mod->assignmentCount = 1;
                mod->assignments[0].targetKind = 2;
                mod->assignments[0].intensity = 1.0f;
            }
        }
        if (cell.pitchEnvelope) {
            if (BParInternalMod* mod = group->internalModulators.ResetSlot(1)) {
                mod->modulatorKind = BParInternalMod::kEnvelope;
                mod->env.envelopeType = BParEnv::kDBD;
                float* env = mod->env.dbd.values;
                env[BParEnv_DBD::Decay1] = cell.pitchDecay1;
                env[BParEnv_DBD::Break] = cell.pitchBreak;
                env[BParEnv_DBD::Decay2] = cell.pitchDecay2;
                mod->assignmentCount = 1;
                mod->assignments[0].targetKind = 6;
                mod->assignments[0].intensity = cell.pitchAmount;
            }
        }
        for (int32_t n = 0; n < KitCellScratch::kRoutings; ++n) {
            const KitRouting& r = cell.routings[n];
            if (r.target == 0 || !KitRoutingValid(r))
                continue;
            if (BParExternalMod* mod = group->externalModulators.ResetSlot(n)) {
                mod->sourceClass = BParExternalMod::kSource;
                mod->sourceKind = r.source;
                mod->controllerNumber = r.controller;
                mod->assignmentCount = 1;
                mod->assignments[0].targetKind = r.target;
                mod->assignments[0].qualifier = r.targetObject;
                mod->assignments[0].intensity = r.intensity;
            }
        }
        if (cell.shaper) {
            if (BParFX* fx = group->insertEffects.ResetSlot(0)) {
                fx->effectType = BParFX::kShaper;
                fx->shaper.values[BParFXShaper::Saturate] = cell.shaperAmount;
                fx->outputLevel = 1.0f;
            }
        }
        if (cell.lofi) {
            if (BParFX* fx = group->insertEffects.ResetSlot(1)) {
                fx->effectType = BParFX::kLoFi;
                fx->lofi.values[BParFXLoFi::Bits] = cell.lofiBits / 16.0f;
                fx->lofi.values[BParFXLoFi::SampleRate] = 1.0f;
                fx->lofi.values[BParFXLoFi::Noise] = 0.0f;
                fx->outputLevel = 1.0f;
            }
        }
        if (cell.muteGroup > 0)
            JoinKitMuteGroup(*program, *group);
    }
    currentGroup = -1;
}

// The engine silences the voices of other voice groups of one exclusion
// group: every cell of a mute group plays in a voice group of its own.
void BPatchParser::JoinKitMuteGroup(BProgram& program, BGroup& group)
{
    if (kitVoiceGroups_ + 1 >= BProgram::kVoiceLimitCount) {
        OV::GP::debugPrint("+legacypatch", "kit mute group skipped: no voice group left");
        return;
    }
    const int32_t index = ++kitVoiceGroups_;
    BVoiceLimit& limit = program.GetVoiceLimit(index);
    limit.SetDefaults(BProgram::kInstrumentVoiceLimit, group.name);
    limit.exclusionGroup = cell.muteGroup;
    group.voiceGroup = index;
}

void BPatchParser::EndKit()
{
    if (scanOnly)
        return;
    BBank* rack = Rack();
    if (skip && !created_.empty()) {
        RemoveCreatedPrograms();
    } else if (BProgram* program = CurrentProgram()) {
        if (program->GetGroupCount() == 0) {
            static const char kText[] = "ERROR: the loaded instrument contains no groups!\ncreating default group";
            ShowKitMessage(kText, OV::GP::kButtonsOK, OV::GP::kButtonOK, nullptr);
            const int32_t index = program->AddGroup();
            if (BGroup* group = program->GetGroup(index))
                group->name = BGroup::kDefaultName;
        }
        program->UpdateMidiChannelMask();
        program->UpdateBusUseMask();
        if (BProgramContainer* container = rack->GetSlot(BBank::SlotOfProgram(currentProgram)))
            container->SetOutputChannel(container->outputIndex, true);
    }
    kitVersion = 0;
    currentProgram = currentGroup = -1;
}

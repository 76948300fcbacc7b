/*
 * Saves presets and applies them to the engine. A descriptor of program, group, slot and sub index
 * names the place, and the overrides of each kind handle the body. A read takes the body once into
 * a staged copy, expands the descriptor into a list of targets, checks them all, and only then
 * prepares and fills them one by one. The overrides learn the current target from the object's own
 * groupIndex and subIndex, which Read changes during its loops and puts back at the end.
 */
#include "formats/patch/Preset.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BPath.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/PresetKinds.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/MessageBox.h"
#include "gp/Stream.h"

#include <cstring>
#include <filesystem>
#include <string>

void ShowPresetMessage(const char* text, int32_t icon)
{
    OV::GP::showMessageBox(text, std::strlen(text), OV::GP::kButtonsOK, OV::GP::kButtonOK, icon, nullptr);
}

BBank* Preset::Rack() const
{
    return engine != nullptr ? FaceOf(engine)->GetRack() : nullptr;
}

BProgram* Preset::Program() const
{
    // Rejects an index out of range before the engine is asked. Callers have to test for null or
    // go through RequireProgram.
    if (engine == nullptr || programIndex < 0 || programIndex >= BBank::kProgramIndexCount)
        return nullptr;
    return FaceOf(engine)->GetProgram(programIndex);
}

BGroup* Preset::Group() const
{
    // Follows the current groupIndex, so inside the loops of Read it yields the group of the
    // target at hand.
    BProgram* program = Program();
    return program != nullptr && groupIndex >= 0 ? program->GetGroup(groupIndex) : nullptr;
}

BProgram& Preset::RequireProgram() const
{
    BProgram* program = Program();
    if (program == nullptr)
        Refuse();
    return *program;
}

BGroup& Preset::RequireGroup() const
{
    BGroup* group = Group();
    if (group == nullptr)
        Refuse();
    return *group;
}

void Preset::Refuse()
{
    // A type of its own lets a caller tell a target that refuses the preset from a wrong value in
    // the file, while handlers for SER::BWrongValue still catch both.
    throw PresetRefused();
}

std::vector<Preset::Target> Preset::CollectTargets() const
{
    std::vector<Target> targets;
    const int32_t levels = GetTargetLevels();
    if ((levels & kLevelGroup) != 0 && groupIndex >= 0) {
        BProgram& program = RequireProgram();
        // The selection decides, not groupIndex: with groups 0, 2 and 5 selected and groupIndex 1,
        // the targets are 0, 2 and 5. With none selected the list is empty and Read changes
        // nothing.
        for (int32_t g = 0; g < program.GetGroupCount(); ++g) {
            const BGroup* group = program.GetGroup(g);
            if (group != nullptr && group->selectedForEdit != 0)
                targets.push_back({g, subIndex});
        }
        return targets;
    }
    // With linked buses, subIndex 5 gives 16 targets, chains 3 to 18. Chains outside that range,
    // such as insert chain 1 or master chain 20, remain a single target.
    if ((levels & kLevelInstrument) != 0 && IsInstrumentLevel() && subIndex >= kFirstBusChain &&
        subIndex <= kLastBusChain) {
        const BProgram* program = Program();
        if (program != nullptr && program->busLinkFlag != 0) {
            for (int32_t bus = kFirstBusChain; bus <= kLastBusChain; ++bus)
                targets.push_back({groupIndex, bus});
            return targets;
        }
    }
    targets.push_back({groupIndex, subIndex});
    return targets;
}

void Preset::Read(OV::GP::Stream& stream, uint16_t version, PatchStreamContext* context)
{
    if (version != kVersion)
        throw SER::BUnknownVersion();
    const uint8_t storedSurround = stream.readUInt8();
    const uint8_t storedMask = stream.readUInt8();
    // Checked before the body is parsed, so that a file ending here fails instead of supplying two
    // meaningless bytes.
    SER::CheckRead(stream);
    ReadBody(stream, context);
    // The stored bytes are the file's word; what was read may only narrow it.
    const uint8_t containsSurround = uint8_t((storedSurround != 0 || StagedSurroundPanner() != 0) ? 1 : 0);
    // A placement needs both sides: stored 11 with staged 10 leaves 10, which drops the group bit.
    // The default staged mask 0xFF keeps the stored one. The surround flag works the other way, as
    // either side can set it.
    const uint8_t placementMask = uint8_t(storedMask & StagedPlacementMask());

    // Collected before the loops, because CollectTargets starts from the same two indexes that
    // they overwrite.
    const std::vector<Target> targets = CollectTargets();
    const int32_t startGroup = groupIndex;
    const int32_t startSub = subIndex;
    // Restores in a destructor, so the descriptor is also put back when a check or an apply
    // throws.
    struct Restore {
        Preset& preset;
        int32_t group, sub;
        ~Restore()
        {
            preset.groupIndex = group;
            preset.subIndex = sub;
        }
    } restore{*this, startGroup, startSub};
    // A loop of its own, since the refusal of a third target must come before the first one has
    // been changed.
    for (const Target& target : targets) {
        groupIndex = target.groupIndex;
        subIndex = target.subIndex;
        CheckTarget(containsSurround, placementMask);
    }
    for (const Target& target : targets) {
        groupIndex = target.groupIndex;
        subIndex = target.subIndex;
        PrepareTarget(containsSurround, placementMask);
        // Runs once per target although the body was read only once, so an override has to leave
        // the staged copy usable for the next target.
        TakeOverBody();
        FinishApply(context);
    }
}

void Preset::Write(OV::GP::Stream& stream, PatchStreamContext* context)
{
    // Surround flag, placement mask, body: the order in which Read takes them.
    stream.writeUInt8(ContainsSurroundPanner());
    stream.writeInt8(static_cast<int8_t>(GetPlacementMask()));
    WriteBody(stream, context);
}

void PresetImpl::SaveIRSamples(const std::vector<BParFX*>& effects, PatchStreamContext* context)
{
    if (saveSamples == 0 || context == nullptr)
        return;
    std::vector<BPath> found;
    for (const BParFX* fx : effects)
        if (fx != nullptr && fx->effectType == BParFX::kIRC && !fx->irc.impulseResponse.IsEmpty() &&
            !IsSampleReferenceUnavailable(fx->irc.impulseResponse))
            found.push_back(fx->irc.impulseResponse);
    // Leaves before any folder is made, so a preset without impulse responses to copy creates
    // none.
    if (found.empty())
        return;
    std::filesystem::path folder;
    if (!context->GetPatchFolder().ToFileSystemPath(folder))
        throw SER::BStreamBadWrite();
    folder /= "IR Samples";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Tests the error code and not the result, because create_directories also returns false when
    // the folder is already there.
    if (ec)
        throw SER::BStreamBadWrite();
    for (const BPath& source : found) {
        std::filesystem::path from;
        if (!source.ToFileSystemPath(from))
            continue; // an item inside a container has no file of its own to copy
        std::string error;
        if (!PatchSaver::CopyFileReplacing(from, folder / from.filename(), error))
            throw SER::BStreamBadWrite();
    }
}

void BSerializablePreset::ReadBody(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::ReadSerializable(stream, GetStaged(), context);
}

void BSerializablePreset::WriteBody(OV::GP::Stream& stream, PatchStreamContext* context)
{
    SER::BSerializable* target = GetTarget();
    if (target == nullptr)
        throw SER::BStreamBadWrite();
    SER::WriteSerializable(stream, *target, context);
}

std::unique_ptr<Preset> CreatePreset(BEngine* engine, int32_t kind, int32_t programIndex, int32_t groupIndex,
                                     int32_t slotIndex, int32_t subIndex, bool saveSamples, bool compressSamples)
{
    std::unique_ptr<Preset> preset;
    switch (kind) {
    case Preset::kInsertFX: preset = std::make_unique<InsertFXPreset>(); break;
    case Preset::kSendFX: preset = std::make_unique<SendFXPreset>(); break;
    case Preset::kIntMod: preset = std::make_unique<IntModPreset>(); break;
    case Preset::kTable: preset = std::make_unique<TablePreset>(); break;
    case Preset::kSrcMode: preset = std::make_unique<SrcModePreset>(); break;
    case Preset::kInsertFXChain: preset = std::make_unique<InsertFXChainPreset>(); break;
    case Preset::kSendFXChain: preset = std::make_unique<SendFXChainPreset>(); break;
    case Preset::kScript: preset = std::make_unique<ScriptPreset>(); break;
    case Preset::kMultiScript: preset = std::make_unique<MultiScriptPreset>(); break;
    case Preset::kSnapshot: preset = std::make_unique<Snapshot>(programIndex); break;
    default: return nullptr;
    }
    // The indexes are stored unchecked; Program and Group test them when they are used.
    preset->engine = engine;
    preset->programIndex = programIndex;
    preset->groupIndex = groupIndex;
    preset->slotIndex = slotIndex;
    preset->subIndex = subIndex;
    preset->saveSamples = saveSamples ? 1 : 0;
    preset->compressSamples = compressSamples ? 1 : 0;
    return preset;
}

// The results are sums of the placement bits: 11 is group, instrument chain and output (1 + 2 +
// 8), 14 is instrument chain, send and output (2 + 4 + 8). Types that match no case, such as 0, 1,
// 35 and 36, get 0 and fit nowhere.
uint8_t GetEffectPlacementMask(int32_t type)
{
    if (type == 5)
        return 1;
    if (type == 6 || type == 12)
        return 3;
    if (type == 32)
        return 2;
    if (type == 46)
        return 6;
    if ((type >= 29 && type <= 31) || type == 33 || type == 34)
        return 10;
    if (type >= 37 && type <= 45)
        return 14;
    if ((type >= 2 && type <= 4) || (type >= 7 && type <= 11) || (type >= 13 && type <= 28))
        return 11;
    return 0;
}

bool IsSampleReferenceUnavailable(const BPath& path)
{
    const int32_t type = path.GetType();
    if (type == BPath::kTypeMonolith || type == BPath::kTypeContainer) {
        BPath container;
        BPath inner;
        if (!path.SplitContainerPath(container, inner) || !container.Exists())
            return true;
    }
    // A container item exists when the container lists it.
    return !path.Exists();
}

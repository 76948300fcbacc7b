// Preset files: the engine's save and apply entry points. A preset file is a
// sound container whose application item holds the preset item with its
// header (kind 3) and the chunk stream: chunk 48 with the preset, then the
// file-reference table.

#include "formats/patch/PresetFile.h"

#include "engine/core/BEngineGuards.h"
#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LoadPatch.h"
#include "formats/patch/LoadSource.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/Preset.h"
#include "formats/patch/PresetKinds.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/ContainerPatchData.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/SerializeChunks.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"
#include "tslibs/ovsound/SoundInfo.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace preset_file {

using Chain = BParameterArraySer<BParFX, 8>;

constexpr int32_t kOutputBase = Preset::kOutputBase;
// Program indexes from kOutputBase up address output channels, one index each. This is the last
// valid one, inclusive, which is why ApplyPreset tests it with a greater-than.
constexpr int32_t kLastOutputIndex = kOutputBase + BBank::kOutputChannelCount - 1;

bool IsBusSelector(int32_t subIndex)
{
    return subIndex >= Preset::kFirstBusChain && subIndex <= Preset::kLastBusChain;
}

// The chunk stream of a preset: chunk 48, then the file-reference table.
// Throws what the preset's writer throws.
void WritePresetChunks(OV::GP::Stream& stream, Preset& preset, PatchStreamContext& context)
{
    SER::ChunkWriter& writer = context.GetChunkWriter();
    writer.BeginChunk(stream, Preset::kChunkId);
    SER::WriteSerializable(stream, preset, &context);
    writer.EndChunk(stream, Preset::kChunkId);
    context.WriteFileReferences(stream);
    // One test at the end covers the writes above. SavePreset catches the exception and gives up
    // before the target file is touched.
    if (!stream.isGood())
        throw SER::BStreamBadWrite();
}

// The effect blocks a text preset may overwrite, kept so that a misfit can be
// taken back: the target slot (kinds 0, 1) or the whole chain (5, 6).
class KeptEffects {
public:
    // Must be built before the parser runs, since it copies the current blocks. An early return
    // leaves slots_ null, which makes Restore do nothing; that is the outcome for other kinds, for
    // a missing chain and for a single slot outside 0 to 7.
    KeptEffects(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex, int32_t slotIndex,
                int32_t subIndex, int32_t kind)
    {
        const bool whole = kind == Preset::kInsertFXChain || kind == Preset::kSendFXChain;
        if (kind != Preset::kInsertFX && kind != Preset::kSendFX && !whole)
            return;
        Chain* chain = nullptr;
        if (kind == Preset::kSendFX || kind == Preset::kSendFXChain) {
            // The send chain is a member of the program, so with a group index nothing is kept.
            BProgram* program = groupIndex < 0 ? engine.GetProgram(programIndex) : nullptr;
            chain = program != nullptr ? &program->sendEffects : nullptr;
        } else {
            // This preset serves only to resolve the chain from the indexes, by the same lookup
            // that applying uses. It is destroyed at the end of this block, while the chain
            // belongs to the group or the bus and stays.
            auto preset = CreatePreset(engine.GetOwnerEngine(), kind, programIndex, groupIndex, slotIndex, subIndex,
                                       false, false);
            chain = kind == Preset::kInsertFX ? static_cast<InsertFXPreset&>(*preset).TargetChain()
                                              : static_cast<InsertFXChainPreset&>(*preset).GetChain();
        }
        if (chain == nullptr || (!whole && (slotIndex < 0 || slotIndex >= Chain::kCount)))
            return;
        slots_ = chain->Data();
        pool_ = chain->GetPool();
        for (int32_t i = 0; i < Chain::kCount; ++i)
            if ((whole || i == slotIndex) && slots_[i] != nullptr)
                kept_[i] = std::make_unique<BParFX>(*slots_[i]);
        first_ = whole ? 0 : slotIndex;
        last_ = whole ? Chain::kCount - 1 : slotIndex;
    }

    // Slots that now hold an effect take their kept block back, or an empty one.
    void Restore()
    {
        if (slots_ == nullptr)
            return;
        for (int32_t i = first_; i <= last_; ++i) {
            if (slots_[i] == nullptr || slots_[i]->effectType == BParFX::kNone)
                continue;
            BParFX* block = BParFX::ResetSlot(slots_, i, pool_);
            if (block != nullptr && kept_[i])
                *block = *kept_[i];
        }
    }

private:
    // Borrowed from the chain, so this object must not outlive it. Null means that nothing was
    // kept.
    BParFX** slots_ = nullptr;
    BPoolMem* pool_ = nullptr;
    std::unique_ptr<BParFX> kept_[Chain::kCount];
    int32_t first_ = 0;
    // Inclusive. 0 and -1 form an empty range; a single slot 3 gives 3 and 3, a whole chain 0 and
    // 7.
    int32_t last_ = -1;
};

// Asks the live target, so it has to be called after the load. The send kinds answer false without
// building a preset.
bool SurroundPannerIn(BEngineOperations& engine, int32_t programIndex, int32_t groupIndex, int32_t slotIndex,
                      int32_t subIndex, int32_t kind)
{
    if (kind != Preset::kInsertFX && kind != Preset::kInsertFXChain)
        return false;
    auto preset =
        CreatePreset(engine.GetOwnerEngine(), kind, programIndex, groupIndex, slotIndex, subIndex, false, false);
    return preset->ContainsSurroundPanner() != 0;
}

void LockScriptIfPassworded(BParScript* script)
{
    if (script != nullptr && !script->passwordDigest.empty())
        script->storedFlagC = false;
}

// Presets of the text formats (file classes other than 3 and 4).
int32_t ApplyTextPreset(BEngineOperations& engine, const BPath& path, int32_t versionClass, int32_t programIndex,
                        int32_t groupIndex, int32_t slotIndex, int32_t subIndex, int32_t kind)
{
    const bool instrumentLevel = programIndex >= 0 && programIndex < kOutputBase;
    const bool firstGeneration = versionClass == 1;
    // Tested before the loop, so nothing has been parsed or changed when a selector from 3 to 18
    // is turned away.
    if (firstGeneration && (kind == Preset::kInsertFX || kind == Preset::kInsertFXChain) && groupIndex < 0 &&
        instrumentLevel && IsBusSelector(subIndex)) {
        ShowPresetMessage(kPresetTessaro1BusMessage, OV::GP::kIconError);
        return -1;
    }

    // At group level groupIndex only switches this branch on; the targets are the groups selected
    // for editing. With groupIndex 2 and groups 4 and 7 selected, the preset goes to 4 and 7, not
    // to 2.
    std::vector<int32_t> groups;
    if (groupIndex >= 0) {
        BProgram* program = engine.GetProgram(programIndex);
        if (program == nullptr)
            return -1;
        for (int32_t g = 0; g < program->GetGroupCount(); ++g)
            if (program->GetGroup(g) != nullptr && program->GetGroup(g)->selectedForEdit != 0)
                groups.push_back(g);
        // An empty selection is no error: 0 comes back and nothing has been loaded.
        if (groups.empty())
            return 0;
    } else {
        // -1 stands for the program or output itself, so the loop below runs once.
        groups.push_back(-1);
    }

    int32_t result = 0;
    bool misfit = false;
    bool surround = false;
    for (const int32_t group : groups) {
        if (firstGeneration) {
            BPatchParser parser(engine.GetOwnerEngine());
            const bool instrumentInsert = kind == Preset::kInsertFX && group < 0 && instrumentLevel;
            result = LoadTs1Preset(parser, path, {programIndex, group, slotIndex, instrumentInsert});
            surround = surround || SurroundPannerIn(engine, programIndex, group, slotIndex, subIndex, kind);
            continue;
        }
        // Made before the load and made again in each pass, so each group gets its own effects
        // back.
        KeptEffects kept(engine, programIndex, group, slotIndex, subIndex, kind);
        BTs2PatchParser parser(engine.GetOwnerEngine());
        result = LoadTs2Preset(parser, path, programIndex, group, slotIndex, kind);
        surround = surround || SurroundPannerIn(engine, programIndex, group, slotIndex, subIndex, kind);
        // An aborted load may already have overwritten slots, hence the restore. The flag puts the
        // message off until after the loop, so several misfits show it once.
        if (parser.presetAborted) {
            kept.Restore();
            misfit = true;
        }
    }

    BProgram* program = instrumentLevel ? engine.GetProgram(programIndex) : nullptr;
    if (kind == Preset::kSrcMode && program != nullptr)
        program->UpdateTimeMachineResources();
    if (kind == Preset::kScript && program != nullptr) {
        LockScriptIfPassworded(program->GetStoredScriptSlot(slotIndex));
        engine.RecompileScripts(programIndex, false);
        // The slot's automation is removed before the lists are rebuilt, so that the rebuilt lists
        // start from the reduced set.
        engine.RemoveScriptSlotAutomation(programIndex, slotIndex, false);
        engine.RebuildAutomationLists(BBank::SlotOfProgram(programIndex));
        program->PostModulationRouting(engine.GetAudioTaskQueue());
    }
    // The bounds keep both the slot lookup and the shift valid; slot 2 gives the mask 4, one bit
    // for one script.
    if (kind == Preset::kMultiScript && slotIndex >= 0 && slotIndex < BBank::kScriptEngineCount) {
        LockScriptIfPassworded(engine.GetRack()->GetScriptSlots().GetStored(slotIndex));
        engine.RefreshMultiScripts(1u << slotIndex);
    }
    if (misfit)
        ShowPresetMessage(kPresetTextMisfitMessage, OV::GP::kIconError);
    if (surround && program != nullptr)
        program->UpdateChannelCountEffects(groupIndex);
    if (result == 0 && instrumentLevel) {
        engine.UpdateSlotState(programIndex, true, true);
        engine.RecompileScripts(programIndex, false);
    }
    return result;
}

} // namespace preset_file

using namespace preset_file;

int32_t SavePreset(BEngineOperations& engine, const BPath& path, int32_t programIndex, int32_t groupIndex,
                   int32_t slotIndex, int32_t subIndex, int32_t kind, int32_t saveMode, bool absolutePaths,
                   bool compressSamples, const OV::SOUND::SoundInfo* soundInfo)
{
    std::unique_ptr<Preset> preset = CreatePreset(engine.GetOwnerEngine(), kind, programIndex, groupIndex, slotIndex,
                                                  subIndex, saveMode != 0, compressSamples);
    if (preset == nullptr)
        return -1;
    // A multi script and its slot are read whole, never while a refresh
    // recompiles them; the guard is let go before the file is written.
    std::unique_lock<std::recursive_mutex> multiScripts;
    // The lock object starts without a mutex and takes one only for this kind, which is why
    // owns_lock is asked before the unlock below. On an early return its destructor lets go.
    if (kind == Preset::kMultiScript)
        multiScripts = engine.LockMultiScripts();
    // Nothing to save is reported as 0, and no file is written.
    if (!preset->CanSave())
        return 0;

    std::filesystem::path target;
    if (path.IsEmpty() || !path.ToFileSystemPath(target))
        return -1;
    BOVSRepository repository;
    OV::SOUND::Item* application = repository.CreateItem(nullptr, OV::SOUND::kTypeAppSpecific, OV::SOUND::kDomain);
    // The preset item is created under the application item. A failed creation or an item of
    // another type gives null, which carries through to chunk, so one test covers all these steps.
    auto* item = application != nullptr ? dynamic_cast<BOVSoundPreset*>(
                                              repository.CreateItem(application, BOVSoundPreset::kType, kAppItemDomain))
                                        : nullptr;
    OV::SOUND::PresetChunk* chunk = item != nullptr ? repository.getPresetChunkData() : nullptr;
    if (chunk == nullptr)
        return -1;
    BinPatchHeader header;
    header.InitPreset();

    // Mode 1 stores relative paths in any case, mode 0 does so unless absolutePaths is set, and
    // another mode, such as 2, leaves the paths unchanged whatever absolutePaths says.
    const int32_t pathMode = saveMode == 1 || (saveMode == 0 && !absolutePaths) ? PatchStreamContext::kPathRelative
                                                                               : PatchStreamContext::kPathUnchanged;
    auto context = PatchStreamContext::ForWriting(engine.GetOwnerEngine(), path.GetFolder(), 0, 0, pathMode);
    try {
        WritePresetChunks(chunk->getWriteStream(false), *preset, *context);
    } catch (const std::exception&) {
        return -1;
    }
    if (multiScripts.owns_lock())
        multiScripts.unlock();

    // Built whole in memory, then written beside the target and renamed over
    // it: a failure leaves an earlier file as it was.
    OV::GP::MemoryStream packed;
    std::string error;
    // The short circuit fixes the order: the chunk's length is updated before the header is
    // completed, and only a container packed without failure reaches the target. The stream
    // position after Write serves as the number of bytes to store.
    const bool written = chunk->updateLength() &&
                         SER::CompleteContainerHeader(engine.GetOwnerEngine(), repository, header, soundInfo) &&
                         packed.open(OV::GP::kModeUpdate, 64 * 1024, 1.0f) && repository.Write(packed) &&
                         PatchSaver::ReplaceFileWithBytes(target, packed.memory().data(),
                                                          size_t(packed.memory().tell()), error);
    if (!written) {
        ShowPresetMessage(kPresetSaveFailedMessage, OV::GP::kIconInformation);
        return -1;
    }
    // Reached only once the file is in place, so the database is not updated for a file that
    // failed to be written.
    UpdateInDatabase(path, false);
    return 0;
}

int32_t ApplyPreset(BEngineOperations& engine, const BPath& path, int32_t programIndex, int32_t groupIndex,
                    int32_t slotIndex, int32_t subIndex, int32_t kind)
{
    if (!path.Exists())
        return -1;
    // Indexes from callers are checked before they reach a slot or a register;
    // a group's source has no slot (the source panel names none).
    const bool slotless = kind == Preset::kSrcMode && slotIndex == -1;
    // Program indexes must lie below kProgramIndexCount or between kOutputBase and
    // kLastOutputIndex; the gap between the two ranges is refused. Slots stop at 255 because the
    // slot becomes the low byte of the output register. -1 passes for kSrcMode alone.
    if (programIndex < 0 || programIndex > kLastOutputIndex ||
        (programIndex >= BBank::kProgramIndexCount && programIndex < kOutputBase) ||
        (!slotless && (slotIndex < 0 || slotIndex > 255)))
        return -1;
    const bool outputLevel = programIndex >= kOutputBase;
    // The three guards stand before the first engine change and last until the function returns.
    // They are destroyed in reverse order, so notify ends while the edit lock is still held, and
    // busy ends last.
    EngineBusyFlagGuard busy(engine);
    BProcessingLocks::EditLock lock(engine.GetProcessingLocks(), outputLevel ? -1 : BBank::SlotOfProgram(programIndex));
    EngineNotifyGuard notify(engine);
    // Channel 5 and slot 2 become 5 * 256 + 2 = 1282, the form DecodeOutputTarget takes apart.
    // This has to be set before the preset is read, because an output preset finds its target
    // through the register.
    if (outputLevel)
        engine.GetRack()->outputEffectTarget = ((programIndex - kOutputBase) << 8) | slotIndex;

    const LoadSource source = ClassifyFileSource(path);
    // The text formats branch off under the guards above, so ApplyTextPreset takes none itself.
    if (source.versionClass != 3 && source.versionClass != 4)
        return ApplyTextPreset(engine, path, source.versionClass, programIndex, groupIndex, slotIndex, subIndex, kind);

    OV::SOUND::SoundInfo soundInfo;
    std::unique_ptr<SER::BinPatchData> reader = CreateSourceReader(engine.GetOwnerEngine(), source, soundInfo);
    OV::GP::Stream* stream = reader != nullptr && reader->IsOpen() ? reader->GetStream() : nullptr;
    if (stream == nullptr) {
        if (!outputLevel)
            engine.RecompileScripts(programIndex, false);
        return -1;
    }
    const BinPatchHeader& header = reader->GetHeader();
    // A container of another kind is turned away before a preset is created, and without a
    // message.
    if (header.GetU16(BinPatchHeader::kOffsetKind) != kHeaderKindPreset)
        return -1;
    std::unique_ptr<Preset> preset =
        CreatePreset(engine.GetOwnerEngine(), kind, programIndex, groupIndex, slotIndex, subIndex, false, false);
    if (preset == nullptr)
        return -1;

    try {
        const uint32_t flags = header.GetU32(BinPatchHeader::kOffsetFlags);
        // The library code field counts only when its flag is set; otherwise 0 is passed on.
        const int32_t libraryCode =
            (flags & BinPatchHeader::kFlagProductCode) != 0 ? header.GetU16(BinPatchHeader::kOffsetLibraryCode) : 0;
        auto context =
            PatchStreamContext::ForReading(engine.GetOwnerEngine(), path.GetFolder(), GetHeaderLibraryId(header),
                                           libraryCode, header.GetU32(BinPatchHeader::kOffsetAppVersion));
        // The references are read and the missing files resolved first, so that the context
        // already holds the resolutions when the preset's body is read.
        context->ReadFileReferences(*stream);
        MissingFileTable missing;
        context->CollectMissingFiles(missing);
        context->ApplyFileResolutions(missing);
        context->presetFlag = true;
        context->containerIndex = outputLevel ? -1 : BBank::SlotOfProgram(programIndex);
        context->slotIndex = context->containerIndex;
        context->programIndex = outputLevel ? -1 : programIndex;
        SER::ReadChunkHead(context.get(), *stream, preset->GetChunkId());
        SER::ReadSerializable(*stream, *preset, context.get());
    } catch (const PresetRefused&) {
        // A refusal has its own message. Other standard exceptions, std::bad_alloc included, end
        // in the handler below.
        ShowPresetMessage(kPresetNotAllowedMessage, OV::GP::kIconError);
        return -1;
    } catch (const std::exception&) {
        ShowPresetMessage(kPresetUnreadableMessage, OV::GP::kIconError);
        return -1;
    }
    // Slot state and scripts belong to programs, so an output preset skips both.
    if (!outputLevel) {
        engine.UpdateSlotState(programIndex, true, true);
        engine.RecompileScripts(programIndex, false);
    }
    return 0;
}

// The second generation's load drivers: the 170-byte header is checked, the zlib
// body is read into memory and parsed, and whatever a failed parse built is
// removed again.

#include "formats/patch/LegacyPatchReader.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BFileCompressed.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/files/MonolithIndex.h"
#include "formats/files/SoundInfoBlock.h"
#include "formats/files/SoundInfoFill.h"
#include "gp/MemoryStream.h"
#include "tslibs/ovsound/SoundInfo.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kTs2SecondMagic = 0x3E012A72;
// Application versions packed one byte per component.
constexpr uint32_t kTs2ChecksumSince = 0x0201090C; // 2.1.9.12
constexpr uint32_t kTs2OldestReadable = 0x0109091D; // 1.9.9.29
constexpr uint32_t kTs2LastBackgroundWriter = 0x040008FF; // 4.0.8.255

uint32_t Ts2HeaderU32(const uint8_t* header, size_t offset)
{
    return uint32_t(header[offset]) | uint32_t(header[offset + 1]) << 8 | uint32_t(header[offset + 2]) << 16 |
           uint32_t(header[offset + 3]) << 24;
}

uint16_t Ts2HeaderU16(const uint8_t* header, size_t offset)
{
    return static_cast<uint16_t>(header[offset] | header[offset + 1] << 8);
}

// The content kind each load kind requires.
int32_t Ts2ContentKindOfLoad(int32_t loadKind)
{
    switch (loadKind) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4:
    case 5: return 4;
    case 6: return 5;
    case 7: return 3;
    default: return -1;
    }
}

// Every program of the rack, to tell afterwards which ones the load created.
std::vector<BProgram*> Ts2ProgramsOf(BBank* rack)
{
    std::vector<BProgram*> programs(BBank::kProgramIndexCount, nullptr);
    if (rack != nullptr)
        for (int32_t p = 0; p < BBank::kProgramIndexCount; ++p)
            programs[static_cast<size_t>(p)] = rack->GetProgram(p);
    return programs;
}

// The sound-information block behind the body of an instrument or multi, read
// from the stored bytes where the body ended. A block that is absent, damaged or
// of another format changes nothing.
void Ts2ApplyTrailingBlock(BTs2PatchParser& parser, const uint8_t* header)
{
    auto* file = dynamic_cast<BFileCompressed*>(parser.GetInput());
    BBank* rack = parser.engine != nullptr ? FaceOf(parser.engine)->GetRack() : nullptr;
    if (file == nullptr || rack == nullptr)
        return;
    OV::SOUND::SoundInfo* target = nullptr;
    if (parser.loadMode == 1) {
        target = &rack->GetSoundInfo();
    } else if (BProgram* program = rack->GetProgram(parser.targetSlot)) {
        target = &program->GetSoundInfo();
    }
    SER::SoundInfoBlockHeader block;
    if (target == nullptr || !SER::ReadSoundInfoBlockHeaderRaw(block, *file) ||
        block.format != SER::SoundInfoBlockHeader::kFormat)
        return;
    std::vector<uint8_t> bytes(block.size);
    if (file->ReadRawIfOpen(bytes.data(), block.size) != block.size)
        return;
    OV::GP::MemoryStream stream;
    SoundInfoRecord record;
    if (!stream.openConstBuffer(bytes.data(), bytes.size()) || !record.readDocument(stream, block.size))
        return;
    BinPatchHeader full;
    std::memset(full.Data(), 0, BinPatchHeader::kSize);
    std::memcpy(full.Data(), header, BinPatchHeader::kSizeForm2);
    SER::FillSoundInfo(GetHeaderLibraryId(full), record, *target);
}

// The section codes that tell the dispatcher where a preset's module goes; false
// when the level takes no preset of that type.
bool Ts2PushPresetSections(BTs2PatchParser& parser, int32_t slot, int32_t groupIndex, int32_t presetType)
{
    using P = BTs2PatchParser;
    const bool multiLevel = slot >= BBank::kProgramIndexCount;
    if (multiLevel) {
        if (groupIndex >= 0)
            return false;
        parser.PushSection(P::kSectionBank);
        if (presetType == 0 && slot - BBank::kProgramIndexCount < BOutputConfiguration::kOutputCount) {
            parser.PushSection(P::kSectionOutput);
            parser.outputIndex = slot - BBank::kProgramIndexCount;
            return true;
        }
        if (presetType == 8) {
            parser.PushSection(P::kSectionScripts);
            return true;
        }
        return false;
    }
    parser.PushSection(P::kSectionProgram);
    if (groupIndex < 0) {
        switch (presetType) {
        case 0: parser.PushSection(P::kSectionProgramInsertFX); return true;
        case 1: parser.PushSection(P::kSectionProgramSendFX); return true;
        case 5: parser.PushSection(P::kSectionProgramInsertFX); parser.targetEffectSlot = -1; return true;
        case 6: parser.PushSection(P::kSectionProgramSendFX); parser.targetEffectSlot = -1; return true;
        case 7: parser.PushSection(P::kSectionScripts); return true;
        default: return false;
        }
    }
    parser.PushSection(P::kSectionGroup);
    switch (presetType) {
    case 0: parser.PushSection(P::kSectionGroupInsertFX); return true;
    case 2: parser.PushSection(P::kSectionIntModulators); return true;
    case 5: parser.PushSection(P::kSectionGroupInsertFX); parser.targetEffectSlot = -1; return true;
    default: return false;
    }
}

// What the preset replaced goes live: the outputs or the multi's scripts, the
// instrument's chains or scripts, or the group's modules.
void Ts2RebuildAfterPreset(BTs2PatchParser& parser, int32_t slot, int32_t groupIndex, int32_t presetType)
{
    BEngine* engine = parser.engine;
    if (engine == nullptr)
        return;
    const int32_t chainSlot = parser.targetEffectSlot;
    if (slot >= BBank::kProgramIndexCount) {
        if (presetType == 0)
            parser.FinishOutputs();
        else
            FaceOf(engine)->RefreshMultiScripts(
                chainSlot >= 0 && chainSlot < BBank::kScriptEngineCount ? 1u << chainSlot : 0xFFu);
        return;
    }
    BProgram* program = FaceOf(engine)->GetProgram(slot);
    if (program == nullptr)
        return;
    if (groupIndex >= 0) {
        if (BGroup* group = program->GetGroup(groupIndex))
            group->RebuildModulation(true, false, false, true);
        return;
    }
    switch (presetType) {
    case 0:
    case 5: program->RecreateEffectInChain(false, false, true, chainSlot, chainSlot < 0); break;
    case 1:
    case 6: RecreateSendEffects(*program, false, false, true, chainSlot); break;
    case 7: FaceOf(engine)->RecompileScripts(slot, false); break;
    default: break;
    }
}

// The progress display's activity for a load kind: multis, banks, the rest; the
// background forms while samples load behind the display, which files written
// after 4.0.8 do not ask for.
int32_t Ts2LoadActivity(const BTs2PatchParser& parser, int32_t loadKind, bool mayLoadBehind)
{
    const int32_t activity = loadKind == 1 ? 6 : loadKind == 2 ? 4 : 2;
    const bool behind = mayLoadBehind && BAppSettings::Get().loadSamplesInBackground &&
                        parser.lastWriterVersion <= kTs2LastBackgroundWriter;
    return behind ? activity + 1 : activity;
}

// The opened body read whole; 13 when the load ran out of slots.
int32_t ReadOpenedTs2Patch(BTs2PatchParser& parser, std::unique_ptr<BFileBase> file, int32_t loadKind,
                           bool mayLoadBehind)
{
    if (parser.progress != nullptr)
        parser.progress->SetActivity(Ts2LoadActivity(parser, loadKind, mayLoadBehind), nullptr);
    parser.SetInput(std::move(file));
    const int32_t result = ReadTs2Patch(parser);
    parser.ReleaseParseState();
    if (parser.tooMany)
        return 13;
    return result;
}

} // namespace

int32_t ReadTs2Patch(BTs2PatchParser& parser)
{
    auto* file = dynamic_cast<BFileCompressed*>(parser.GetInput());
    if (file == nullptr || !file->IsOpen())
        return 2;
    std::array<uint8_t, BinPatchHeader::kSizeForm2> header{};
    if (file->ReadRaw(header.data(), header.size()) != header.size())
        return 2;
    if (!IsPatchHeaderMagic(Ts2HeaderU32(header.data(), 0))) {
        SwapPatchHeaderForm2(header.data());
        if (!IsPatchHeaderMagic(Ts2HeaderU32(header.data(), 0)))
            return 2;
    }
    if (Ts2HeaderU32(header.data(), BinPatchHeader::kOffsetFormatConstant) != kTs2SecondMagic)
        return 2;
    const uint32_t writer = Ts2HeaderU32(header.data(), BinPatchHeader::kOffsetAppVersion);
    parser.lastWriterVersion = writer;
    if (writer >= kTs2ChecksumSince &&
        Ts2HeaderU32(header.data(), BinPatchHeader::kOffsetChecksum) != PatchHeaderChecksum(header.data()))
        return 3;
    if (writer < kTs2OldestReadable)
        return 12;
    if (Ts2HeaderU32(header.data(), BinPatchHeader::kOffsetNeededVersion) > GetAppVersionPacked())
        return 5;
    if (Ts2HeaderU16(header.data(), BinPatchHeader::kOffsetKind) != Ts2ContentKindOfLoad(parser.loadMode))
        return 4;

    // With a body length the body is read whole first: a short file fails before
    // anything is built, and the length never sizes memory beyond the file.
    const uint32_t bodyLength = Ts2HeaderU32(header.data(), BinPatchHeader::kOffsetBodyLength);
    // The file opened first comes back after the parse: the trailing block follows the body.
    std::unique_ptr<BFileBase> opened;
    if (bodyLength != 0) {
        const uint64_t size = file->GetSize();
        if (size < header.size() || size - header.size() < bodyLength)
            return 11;
        std::vector<uint8_t> body(bodyLength);
        if (file->ReadRawIfOpen(body.data(), bodyLength) != bodyLength)
            return 11;
        auto memory = std::make_unique<BFileCompressedMem>();
        if (memory->OpenMemory(body.data(), bodyLength, false) != 0)
            return 11;
        opened = parser.TakeInput();
        parser.SetInput(std::move(memory));
    }

    BBank* rack = parser.engine != nullptr ? FaceOf(parser.engine)->GetRack() : nullptr;
    const std::vector<BProgram*> before = Ts2ProgramsOf(rack);
    const int32_t result = parser.Parse();
    // The containers this patch named were only needed while its samples were found.
    ClearContainerPaths();
    if (opened)
        parser.SetInput(std::move(opened));
    if (result == 0 && !parser.errorMark) {
        if (bodyLength != 0 && !parser.scanOnly && (parser.loadMode == 1 || parser.loadMode == 3))
            Ts2ApplyTrailingBlock(parser, header.data());
        return 0;
    }
    // Only what this load added goes; the caller restores what it replaced.
    if (rack != nullptr && parser.loadMode >= 1 && parser.loadMode <= 3) {
        for (int32_t p = 0; p < BBank::kProgramIndexCount; ++p) {
            BProgram* now = rack->GetProgram(p);
            if (now != nullptr && now != before[static_cast<size_t>(p)])
                rack->RemoveProgram(p);
        }
    }
    return 11;
}

int32_t LoadTs2PatchFile(BTs2PatchParser& parser, const BPath& path, int32_t loadKind, int32_t target, int32_t group,
                         bool newSlot)
{
    parser.Reset();
    if (newSlot && (loadKind == 2 || loadKind == 3)) {
        BBank* rack = parser.engine != nullptr ? FaceOf(parser.engine)->GetRack() : nullptr;
        int32_t highest = -1;
        for (int32_t s = 0; rack != nullptr && s < BBank::kSlotCount; ++s)
            if (rack->GetSlot(s)->GetProgramCount() > 0)
                highest = s;
        if (rack == nullptr || highest == BBank::kSlotCount - 1)
            return 13;
        target = loadKind == 2 ? highest + 1 : (highest + 1) * BBank::kProgramsPerSlot;
    }
    parser.loadMode = loadKind;
    parser.targetSlot = target;
    parser.targetGroup = group;
    parser.patchPath = path;
    auto file = std::make_unique<BFileCompressed>();
    if (file->Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
        return 2;
    return ReadOpenedTs2Patch(parser, std::move(file), loadKind, true);
}

int32_t LoadTs2PatchMemory(BTs2PatchParser& parser, const void* bytes, uint32_t length, int32_t loadKind,
                           int32_t target, int32_t group)
{
    // The patch path stays as the caller set it: relative sample paths resolve against it.
    parser.Reset();
    parser.loadMode = loadKind;
    parser.targetSlot = target;
    parser.targetGroup = group;
    auto file = std::make_unique<BFileCompressedMem>();
    if (bytes == nullptr || file->OpenMemory(bytes, length, false) != 0)
        return 2;
    return ReadOpenedTs2Patch(parser, std::move(file), loadKind, false);
}

int32_t LoadTs2Preset(BTs2PatchParser& parser, const BPath& path, int32_t slot, int32_t groupIndex,
                      int32_t chainSlot, int32_t presetType)
{
    parser.Reset();
    parser.loadMode = 7;
    parser.patchPath = path;
    parser.targetEffectSlot = chainSlot;
    parser.targetGroup = groupIndex;
    BEngine* engine = parser.engine;
    if (slot < 0 || engine == nullptr)
        return 4;
    // A preset replaces part of something that exists.
    if (slot < BBank::kProgramIndexCount) {
        BProgram* program = FaceOf(engine)->GetProgram(slot);
        if (program == nullptr || (groupIndex >= 0 && program->GetGroup(groupIndex) == nullptr))
            return 4;
        parser.targetSlot = slot;
        parser.currentProgram = slot;
        parser.currentGroup = groupIndex;
    }
    if (!Ts2PushPresetSections(parser, slot, groupIndex, presetType)) {
        parser.ReleaseParseState();
        return 4;
    }
    auto file = std::make_unique<BFileCompressed>();
    if (file->Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0) {
        parser.ReleaseParseState();
        return 2;
    }
    parser.SetInput(std::move(file));
    // What the preset replaces is read and rebuilt while its slot (or, at the
    // multi's level, the engine) is stopped.
    BProcessingLocks::EditLock lock(FaceOf(engine)->GetProcessingLocks(),
                                    slot < BBank::kProgramIndexCount ? BBank::SlotOfProgram(slot) : -1);
    const int32_t result = ReadTs2Patch(parser);
    parser.ReleaseParseState();
    if (parser.presetAborted)
        return 1;
    if (result == 0)
        Ts2RebuildAfterPreset(parser, slot, groupIndex, presetType);
    return result;
}

// The version-1 text patch: the parser's scanner input, its structure callbacks,
// the element dispatch and the load driver.

#include "engine/face/BEngineOperations.h"
#include "engine/editing/BSlotStatus.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ZoneSampleLoad.h"
#include "engine/processing/BProcessingLocks.h"
#include "formats/files/BFileCompressed.h"
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/Ts1ObjectReaders.h"
#include "formats/patch/Ts1PatchScanner.h"
#include "gp/LogChannel.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <cstdio>

int ParseTs1Patch(BPatchParser& parser);

// The scanner of one parser, reading the parser's input up to the text limit.
class Ts1ParserInput : public Ts1PatchScanner {
public:
    Ts1ParserInput(BPatchParser& parser, Ts2StringPool& pool) : Ts1PatchScanner(pool), parser_(parser) {}

protected:
    int LexerInput(char* buffer, int maxSize) override
    {
        if (maxSize <= 0)
            return 0;
        const size_t got = parser_.ReadInput(buffer, static_cast<size_t>(maxSize));
        read_ += got;
        // An inflation bomb ends here, not in memory exhaustion.
        if (read_ > BTs2PatchParser::kTextLimit)
            ::tessaro::scanner::ReportFatal("memory exhausted");
        if (auto* compressed = dynamic_cast<BFileCompressed*>(parser_.GetInput());
            compressed != nullptr && compressed->HasDataError())
            ::tessaro::scanner::ReportFatal("input in flex scanner failed");
        return static_cast<int>(got);
    }

    void OnNewLine() override
    {
        ++parser_.lineNumber;
        parser_.UpdateProgress();
    }

private:
    BPatchParser& parser_;
    uint64_t read_ = 0;
};

namespace {

void LogTs1Element(const char* what, int32_t level, int32_t code)
{
    char line[96];
    std::snprintf(line, sizeof line, "%s (level %d, code %d)", what, level, code);
    OV::GP::debugPrint("+legacypatch", line);
}

// Only one version-1 load at a time, process-wide.
std::atomic<bool> gTextPatchLoadRunning{false};

} // namespace

BPatchParser::BPatchParser(BEngine* owner)
{
    engine = owner;
    SetGrammar([](BPatchParserBase& parser) { return static_cast<BPatchParser&>(parser).RunGrammar(); });
}

BPatchParser::~BPatchParser() = default;

int32_t BPatchParser::NextToken(const char** value)
{
    if (!scanner_)
        return 0;
    return scanner_->NextToken(value);
}

bool BPatchParser::ScannerFailed() const
{
    return scanner_ && scanner_->Fatal().Failed();
}

int32_t BPatchParser::RunGrammar()
{
    pool_.Reset();
    scanner_ = std::make_unique<Ts1ParserInput>(*this, pool_);
    lineNumber = 1;
    int32_t result = ParseTs1Patch(*this);
    if (ScannerFailed()) {
        if (!errorMark)
            ReportParseError(scanner_->Fatal().Message().c_str());
        result = 1;
    }
    scanner_.reset();
    pool_.Clear();
    ResetTokens();
    return result;
}

void BPatchParser::RemoveCreatedPrograms()
{
    BBank* rack = Rack();
    if (rack != nullptr)
        for (int32_t index : created_)
            rack->RemoveProgram(index);
    created_.clear();
    currentProgram = currentGroup = currentZone = -1;
}

void BPatchParser::UpdateProgress()
{
    if (progress == nullptr || skip)
        return;
    // The share of the lines read; the counter starts at 1 on the first line.
    {
        const uint64_t read = lineNumber > 1 ? uint64_t(lineNumber - 1) : 0;
        const int32_t percent = lineTotal > 0 ? int32_t(std::min(read, lineTotal) * 100 / lineTotal) : 0;
        if (percent != shownPercent_) {
            shownPercent_ = percent;
            const BProgram* program = CurrentProgram();
            progress->SetProgress(float(percent) / 100.0f, program != nullptr ? program->name : "Loading ...",
                                  -1.0f, std::string());
        }
    }
    // The user may stop a long load; the rest of the text is still read, building nothing.
    if (progress->IsCancelRequested() && AskCancel())
        skip = true;
}

// --- Structure

void BPatchParser::EndBank()
{
    if (scanOnly || targetGroup >= 0)
        return;
    multiVersion = 0;
    if (BBank* rack = Rack())
        rack->UpdateSlotSoloState();
}

bool BPatchParser::SlotChannelLocked() const
{
    // Replacing what a slot held keeps the slot's channel; a multi read into
    // the rack brings the channels of all its slots.
    const bool intoTheRack = multiHeaderSeen && bankSlot < 0;
    return engine != nullptr && !intoTheRack && FaceOf(engine)->SlotStatus().IsKeepSlotSettings();
}

void BPatchParser::BeginProgram()
{
    // The version is the last value pushed; the header callback pops it.
    programVersion_ = ParseLegacyVersion(GetStackDepth() > 0 ? tokens_.back().c_str() : "");
    OnProgramHeader();
}

void BPatchParser::EndProgram()
{
    if (!scanOnly && !skip && engine != nullptr && CurrentProgram() != nullptr) {
        // The groups' own send levels play only as a Send Levels effect.
        if (targetGroup < 0)
            CurrentProgram()->ConvertLegacySendLevels();
        CurrentProgram()->RelinkLegacyEffectReferences();
        // The assignments read into the program answer their sources from now
        // on; a program apart is not played yet.
        if (programApart == nullptr)
            FaceOf(engine)->RebuildAutomationLists(BBank::SlotOfProgram(currentProgram));
    }
    OnProgramEnd();
}

void BPatchParser::BeginGroup()
{
    groupVersion_ = ParseLegacyVersion(GetStackDepth() > 0 ? tokens_.back().c_str() : "");
    OnGroupHeader();
}

void BPatchParser::EndGroup()
{
    pendingModTable_.reset();
    BProgram* program = CurrentProgram();
    if (!scanOnly && !skip && program != nullptr)
        if (BGroup* group = program->GetGroup(currentGroup))
            group->ConvertXSyncModulators(false);
    currentGroup = -1;
}

void BPatchParser::BeginZone()
{
    currentZone = -1;
    zoneVersion_ = PopVersion();
    const int32_t groupIndex = PopInt();
    PopInt();
    if (scanOnly || skip)
        return;
    BProgram* program = CurrentProgram();
    if (program == nullptr)
        return;
    const int32_t group = targetGroup >= 0 ? targetGroup : groupIndex;
    if (program->GetGroup(group) == nullptr)
        return;
    currentZone = program->AddZone(group);
}

void BPatchParser::EndZone()
{
    if (scanOnly || skip) {
        currentZone = -1;
        return;
    }
    BProgram* program = CurrentProgram();
    BZone* zone = program != nullptr ? program->GetZone(currentZone) : nullptr;
    if (zone != nullptr) {
        if (zone->HasSample())
            zone->ClampLoopsToLength(zone->GetSample()->info.frameCount);
        else
            // A zone without its sample plays nothing: it is not kept.
            program->DeleteZone(currentZone);
    }
    currentZone = -1;
    zoneVersion_ = 0;
}

void BPatchParser::BeginPreset()
{
    PopVersion();
    // Read as an instrument, a module preset has nothing to apply; read as a
    // preset, it is the one part of the file that is.
    if (presetTarget)
        skip = false;
    else if (!scanOnly)
        skip = true;
}

// The preset's one element into its target: an output entry's slot, or a
// group's or the instrument's chains, source mode and modulators.
void BPatchParser::BuildPresetObject(int32_t code, const Ts1Element& element, const Ts2AttrList& list,
                                     uint16_t version)
{
    const PresetTarget& t = *presetTarget;
    const bool effect = code == 6 || (code >= 9 && code <= 20);
    if (t.program >= BBank::kProgramIndexCount) {
        if (effect)
            ReadOvSSOutputEffect(Rack()->GetOutputConfiguration(), list, code, version,
                                 t.program - BBank::kProgramIndexCount, t.slot);
        presetApplied = effect;
        return;
    }
    BProgram* program = FaceOf(engine)->GetProgram(t.program);
    BGroup* group = program != nullptr ? program->GetGroup(t.group) : nullptr;
    if (program == nullptr)
        return;
    if (t.group < 0) {
        if (effect)
            ReadOvSSProgramEffect(*program, list, code, version, t.slot, t.sendsIntoInserts);
        presetApplied = effect;
        return;
    }
    if (group == nullptr)
        return;
    presetApplied = true;
    if (code == 6 || (code >= 9 && code <= 15))
        ReadOvSSGroupEffect(*group, list, code, version, t.slot);
    else if (code == 7)
        ReadV1PlaybackMode(group->sourceMode, list, version, FaceOf(engine)->GetSampleRate());
    else if (code == 21)
        ReadV1IntModSlot(*group, list, t.slot, element.kind, element.kindType, version,
                         ParseLegacyVersion(element.kindVersion));
    else if (code == 25)
        ReadV1ModTableSlot(*group, list, t.slot);
    else
        presetApplied = false;
}

void BPatchParser::BuildObject(int32_t level, int32_t code, std::unique_ptr<Ts1Element> element)
{
    if (!element)
        return;
    static const Ts2AttrList kEmpty;
    const Ts2AttrList& list = element->list ? *element->list : kEmpty;
    if (level == 1 && code == 2) {
        if (skip || (!scanOnly && engine == nullptr))
            return;
        if (ReadV1Sample(*this, list) == ZoneSampleLoad::kZoneSampleUserAbort)
            skip = true;
        return;
    }
    if (scanOnly || skip || engine == nullptr)
        return;
    BBank* rack = Rack();
    BProgram* program = CurrentProgram();
    const uint16_t version = ParseLegacyVersion(element->version);
    if (rack != nullptr && presetTarget && (level == 4 || (level == 0 && code == 25))) {
        BuildPresetObject(code, *element, list, version);
        return;
    }
    if (rack == nullptr || (program == nullptr && level != 3))
        return;
    const int32_t index = ParseLegacyIndex(element->index);
    BGroup* group = program != nullptr ? program->GetGroup(currentGroup) : nullptr;
    BZone* zone = program != nullptr ? program->GetZone(currentZone) : nullptr;
    bool read = false;
    switch (level) {
    case 3:
        // The multi's own values: nothing of them is kept.
        read = true;
        break;
    case 2:
        if (targetGroup >= 0) {
            read = true;
            break;
        }
        if (code == 0) {
            ReadV1ProgramParameters(*program, *rack, currentProgram, list, programVersion_, SlotChannelLocked());
            read = true;
        } else if (code == 6 || (code >= 9 && code <= 20)) {
            // An empty element names no values: no effect is made of it.
            if (element->list)
                ReadOvSSProgramEffect(*program, list, code, version, -1, false);
            read = true;
        } else if (code == 24) {
            if (BVoiceLimit* limit = program->FindVoiceLimit(index)) {
                ReadV1VoiceGroup(*limit, list, version);
                read = true;
            } else {
                LogTs1Element("voice group index out of range", level, code);
                return;
            }
        }
        break;
    case 0:
        if (group == nullptr)
            return;
        if (code == 0) {
            ReadV1GroupParameters(*group, list, groupVersion_);
            read = true;
        } else if (code == 1 || code == 4 || code == 5 || code == 6 || (code >= 9 && code <= 14)) {
            // Old inserts belong to the instrument's chain; empty elements make no effect.
            if (element->list && code >= 9 && code <= 14 && version <= 0x0050)
                ReadOvSSProgramEffect(*program, list, code, version, -1, false);
            else if (element->list)
                ReadOvSSGroupEffect(*group, list, code, version, -1);
            read = true;
        } else if (code == 15) {
            read = element->list == nullptr;
        } else if (code == 21) {
            ReadV1IntModSlot(*group, list, index, element->kind, element->kindType, version,
                             ParseLegacyVersion(element->kindVersion));
            read = true;
        } else if (code == 22 || code == 23) {
            ReadV1ExtModSlot(*group, list, index, version);
            if (pendingModTable_) {
                ReadV1ModTableSlot(*group, *pendingModTable_, index + BGroup::kInternalModulators);
                pendingModTable_.reset();
            }
            read = true;
        } else if (code == 25) {
            pendingModTable_ = std::move(element->list);
            return;
        } else if (code == 7) {
            ReadV1PlaybackMode(group->sourceMode, list, version, FaceOf(engine)->GetSampleRate());
            read = true;
        } else if (code == 8) {
            // Indices of four and above select the first record.
            ReadV1StartCriteria(*group->GetStartCriteria(index >= 0 && index < 4 ? index : 0), list, version);
            read = true;
        }
        break;
    case 1:
        if (zone == nullptr)
            return;
        if (code == 0) {
            ReadV1ZoneParameters(*zone, list, zoneVersion_);
            read = true;
        } else if (code == 3) {
            if (BLoop* loop = zone->loops.GetLoop(index)) {
                ReadV1Loop(*loop, list, version);
                read = true;
            } else {
                LogTs1Element("loop index out of range", level, code);
                return;
            }
        }
        break;
    case 5: {
        // A record naming no parameter would drive nothing: it is not kept.
        BHeapArray<BAutomationObject>& records = group != nullptr ? group->automation : program->GetAutomation();
        const int32_t count = records.GetCount();
        if (group != nullptr && count >= BGroup::kAutomationCapacity) {
            LogTs1Element("assignment list full", level, code);
            return;
        }
        BAutomationObject record;
        ReadV1AutomationObject(record, list, currentProgram, group != nullptr ? currentGroup : -1);
        record.engine = &FaceOf(engine)->GetModelServices();
        if (record.parameterId == 0) {
            LogTs1Element("assignment of an unknown parameter", level, code);
            return;
        }
        if (records.SetCount(count + 1) == 0 && records.GetCount() == count + 1)
            records[count] = record;
        return;
    }
    default: break;
    }
    // Empty elements carry nothing to read.
    if (!read && !list.attrs.empty()) {
        ++skippedElements;
        LogTs1Element("element not read", level, code);
    }
}

// --- Driver

namespace {

// The process-wide mark of the one version-1 load that may run; not held
// while another one runs.
class Ts1LoadMark {
public:
    Ts1LoadMark()
    {
        bool expected = false;
        held_ = gTextPatchLoadRunning.compare_exchange_strong(expected, true);
    }
    ~Ts1LoadMark()
    {
        if (held_)
            gTextPatchLoadRunning = false;
    }
    Ts1LoadMark(const Ts1LoadMark&) = delete;
    Ts1LoadMark& operator=(const Ts1LoadMark&) = delete;
    bool Held() const { return held_; }

private:
    bool held_ = false;
};

void StartTs1Read(BPatchParser& parser, bool skipping)
{
    parser.scanOnly = false;
    parser.skip = skipping;
    parser.errorMark = false;
    parser.syntaxErrorSeen = false;
}

} // namespace

int32_t LoadTextPatch(BPatchParser& parser, const BPath& path, bool multi, int32_t target, bool allowPlain)
{
    const Ts1LoadMark mark;
    if (!mark.Held())
        return 1;
    StartTs1Read(parser, false);
    parser.targetSlot = multi ? -1 : target;
    parser.ResetTokens();
    const int32_t opened = parser.OpenTextPatch(path, multi, allowPlain);
    if (opened != 0)
        return opened;
    // The progress goes by lines: those of the text after the stored header,
    // or of the whole file when a kit is plain text.
    if (auto* input = dynamic_cast<BFile*>(parser.GetInput())) {
        constexpr uint64_t kHeaderBytes = 36;
        parser.lineTotal = input->CountLines(dynamic_cast<BFileCompressed*>(input) != nullptr ? kHeaderBytes : 0);
    }
    // The window's loading rows, each with its cancel button.
    constexpr int32_t kActivityLoading = 2;
    constexpr int32_t kActivityLoadingMulti = 6;
    if (parser.progress != nullptr)
        parser.progress->SetActivity(multi ? kActivityLoadingMulti : kActivityLoading, nullptr);
    const int32_t result = parser.Parse();
    parser.CloseInput();
    if (result != 0) {
        // Only what this load built goes; the rest of the rack stays.
        parser.RemoveCreatedPrograms();
        return 1;
    }
    if (parser.skip) {
        parser.RemoveCreatedPrograms();
        return 11;
    }
    if (parser.CreatedPrograms().empty() && parser.programApart == nullptr)
        return 4;
    return 0;
}

int32_t LoadTs1Preset(BPatchParser& parser, const BPath& path, const BPatchParser::PresetTarget& target)
{
    BEngine* engine = parser.engine;
    if (engine == nullptr || FaceOf(engine)->GetRack() == nullptr)
        return 4;
    const bool output = target.program >= BBank::kProgramIndexCount;
    if (output
            ? target.program - BBank::kProgramIndexCount >= BOutputConfiguration::kOutputCount
            : FaceOf(engine)->GetProgram(target.program) == nullptr ||
                  (target.group >= 0 && FaceOf(engine)->GetProgram(target.program)->GetGroup(target.group) == nullptr))
        return 4;
    const Ts1LoadMark mark;
    if (!mark.Held())
        return 1;
    // Instruments, multis and kits in the file are read past, not loaded.
    StartTs1Read(parser, true);
    parser.presetTarget = target;
    parser.presetApplied = false;
    parser.targetSlot = output ? -1 : target.program;
    parser.currentProgram = output ? -1 : target.program;
    parser.currentGroup = target.group;
    parser.ResetTokens();
    const int32_t opened = parser.OpenTextPatch(path, false, false);
    if (opened != 0)
        return opened;
    // What the preset replaces is read and rebuilt while its slot (an output:
    // the engine) is stopped.
    BProcessingLocks::EditLock lock(FaceOf(engine)->GetProcessingLocks(),
                                    output ? -1 : BBank::SlotOfProgram(target.program));
    const int32_t result = parser.Parse();
    parser.CloseInput();
    parser.presetTarget.reset();
    if (result != 0)
        return 1;
    if (!parser.presetApplied)
        return 6;
    if (output) {
        FaceOf(engine)->GetRack()->UpdateOutputEffects(false, false, true, target.program - BBank::kProgramIndexCount,
                                               target.slot, true);
        return 0;
    }
    BProgram* program = FaceOf(engine)->GetProgram(target.program);
    if (BGroup* group = target.group >= 0 ? program->GetGroup(target.group) : nullptr) {
        group->RebuildModulation(true, false, false, true);
        return 0;
    }
    program->RecreateEffectInChain(false, false, true, target.slot, target.slot < 0);
    RecreateSendEffects(*program, false, false, true, target.slot);
    return 0;
}

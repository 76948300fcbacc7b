#pragma once
// The two oldest generations of the patch format are XML-like texts behind a
// binary header. Their grammars (built separately) only recognise the text;
// when they reduce a multi, program, group or zone header they call the
// actions here, which create and fill the engine objects of the rack. The scan
// entries run a reader so that only the files the patch refers to are
// collected, for the missing-file check of the loader.

#include "formats/files/BFileBase.h"
#include "formats/files/BPath.h"
#include "formats/files/BPathSet.h"
#include "formats/patch/Ts2AttrList.h"
#include "formats/patch/Ts2StringPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BBank;
class BEngine;
class BFileBase;
class BGroup;
class BProgram;
class BProgramContainer;
class BZone;

// --- Header detection

// The second-generation script stream: u32 magic and u32 version, both
// accepted in either byte order.
inline constexpr uint32_t kTs2ScriptMagic = 0x110FA673;
inline constexpr uint32_t kTs2ScriptVersion = 0x11000;
// 0 no such header (or fewer than 8 bytes), 1 as written, 2 byte-reversed.
int32_t DetectTs2ScriptHeader(const uint8_t* bytes, size_t length);

// The first generation's 36-byte header magics.
inline constexpr uint32_t kKitMultiMagicNew = 0xAB85EF01;
inline constexpr uint32_t kKitMultiMagicOld = 0xA4D6E55A;
inline constexpr uint32_t kKitPatchMagicNew = 0x7FA89012;
inline constexpr uint32_t kKitPatchMagicOld = 0xB36EE55E;
// A file loaded into an existing group.
inline constexpr uint32_t kKitGroupMagicNew = 0x10874353;
inline constexpr uint32_t kKitGroupMagicOld = 0x74B5A69B;

// Version texts "major.minor" in hexadecimal -> major x 256 + minor; missing
// numbers count 0. A number wider than 16 bits keeps its low 16 bits (0xFFFF past
// 64 bits), and the sum is taken modulo 0x10000.
uint16_t ParseLegacyVersion(const char* text);
// Index texts as atoi reads them (leading blanks, a sign, digits up to the first
// other character, 0 without digits), saturated to the 32-bit range.
int32_t ParseLegacyIndex(const char* text);
// A slot plays on the output its index names (output 0 when that one is not
// configured), its channel count and stored reference following; the second
// form routes every slot that holds an instrument.
void RouteSlotToItsOutput(const BBank& rack, BProgramContainer& slot);
void RouteSlotsToTheirOutputs(BBank& rack);

// The progress display of a load or scan.
class LegacyProgress {
public:
    virtual ~LegacyProgress() = default;
    virtual void SetActivity(int32_t activity, const char* text) = 0;
    virtual void SetProgress(float fraction, const std::string& text, float secondFraction,
                             const std::string& secondText) = 0;
    virtual void SetItemText(const std::string& text) = 0;
    virtual bool IsCancelRequested() = 0;
};

// State and actions both readers share.
class BPatchParserBase {
public:
    BPatchParserBase() = default;
    virtual ~BPatchParserBase() = default;
    BPatchParserBase(const BPatchParserBase&) = delete;
    BPatchParserBase& operator=(const BPatchParserBase&) = delete;

    // The grammar: reads the text through the parser's input until it ends
    // and calls the actions. Without one installed, nothing is parsed.
    using Grammar = std::function<int32_t(BPatchParserBase& parser)>;
    void SetGrammar(Grammar grammar) { grammar_ = std::move(grammar); }
    int32_t Parse();

    // The grammar's input: the next bytes of the open file; 0 at the end.
    size_t ReadInput(char* buffer, size_t maxBytes);
    BFileBase* GetInput() const { return input_.get(); }
    void SetInput(std::unique_ptr<BFileBase> file) { input_ = std::move(file); }
    // Hands the input over, so that a reader can read beyond what it parsed.
    std::unique_ptr<BFileBase> TakeInput() { return std::move(input_); }
    void CloseInput();

    BEngine* engine = nullptr;
    LegacyProgress* progress = nullptr;
    bool scanOnly = false;
    bool skip = false;
    bool errorMark = false;
    // Scan: true lists missing files, false existing ones.
    bool collectMissing = true;
    BPathSet* scanList = nullptr;
    int32_t targetSlot = -1;
    int32_t targetGroup = -1;
    int32_t currentProgram = -1;
    int32_t currentGroup = -1;
    int32_t currentZone = -1;
    int32_t lineNumber = 1;
    BPath patchPath;
    // A group file reads into this program, kept apart from the rack until
    // the read has succeeded; null for every other load.
    BProgram* programApart = nullptr;

    // The program being read: the one apart, else the rack's current one.
    BProgram* CurrentProgram() const;

protected:
    BBank* Rack() const;
    // The yes/no cancel question; true when the user wants to stop.
    static bool AskCancel();

private:
    Grammar grammar_;
    std::unique_ptr<BFileBase> input_;
};

// The second generation ("Ts2_..." elements, 170-byte header).
class Ts2ParserInput;

class BTs2PatchParser : public BPatchParserBase {
public:
    // Section codes the grammar pushes.
    enum Section : int32_t {
        kSectionNone = 0,
        kSectionBank = 1,
        kSectionContainer = 2,
        kSectionProgram = 3,
        kSectionGroup = 4,
        kSectionZone = 5,
        kSectionLoops = 6,
        kSectionGroupInsertFX = 7,
        kSectionProgramInsertFX = 8,
        kSectionProgramSendFX = 9,
        kSectionIntModulators = 10,
        kSectionExtModulators = 11,
        kSectionTargets = 12,
        kSectionGroupStart = 13,
        kSectionSlices = 14,
        kSectionZLEs = 15,
        kSectionPolyphony = 16,
        kSectionPrograms = 17,
        kSectionSlots = 18,
        kSectionScripts = 19,
        kSectionOutput = 20,
        kSectionOutputsNextPlugin = 21,
        kSectionAutomation = 22,
        kSectionMorphGroups = 23,
        kSectionMorphMaps = 24,
    };

    // The parser's stack may double from 200 entries up to this many.
    static constexpr int32_t kParserStackLimit = 1000;
    // The inflated text of one patch may not exceed this.
    static constexpr uint64_t kTextLimit = uint64_t{512} << 20;

    explicit BTs2PatchParser(BEngine* engine = nullptr);
    ~BTs2PatchParser() override;

    // Clears the reader state; one section 0 on the stack, line 1.
    void Reset();

    // Scan entries: the parse result, or 2 when the file cannot be opened.
    int32_t ScanFile(const BPath& path, BPathSet* list, bool collectMissing, LegacyProgress* progress);
    int32_t ScanMemory(const void* buffer, size_t length, BPathSet* list, LegacyProgress* progress);
    // A script stream file: true when its header is right and it was parsed.
    bool LoadTs2Script(const BPath& path);
    // An output file of the text form (the script stream's header) into the
    // rack's outputs; false when it does not open or does not parse.
    bool LoadOutputConfiguration(const BPath& path);

    // --- Grammar plumbing
    // The grammar over the input: 0 accepted, 1 a syntax or scanner error, 2 the
    // parser's stack exhausted. Frees the string pool afterwards.
    int32_t RunGrammar();
    // The scanner's next token (0 at the end of input), a string's address in `value`.
    int32_t NextToken(const char** value);
    // The scanner failed fatally during the last run (the load must fail).
    bool ScannerFailed() const;
    void PushSection(int32_t code);
    // Leaving the output section finishes the outputs.
    void PopSection();
    int32_t GetTopSection() const { return sections_.empty() ? kSectionNone : sections_.back(); }
    // The section below the top one.
    int32_t GetOuterSection() const;
    void SetOutputIndex(int32_t index) { outputIndex = index; }
    // The grammar's error slot; a fatal scanner error is reported in its place.
    void OnParseError(const char* message);
    // The parser's stack needs more than parserStackLimit entries: reported once,
    // and the run's result is 2.
    void OnStackExhausted();
    void ReportParseError(const char* message);
    // Frees the token buffers, empties the nesting stack, closes the input.
    void ReleaseParseState();

    // --- Structure actions (names of the grammar's reductions)
    void BeginBank(const char* name, const char* version);
    // The multi's MIDI port masks and the slots' effective mute follow what was read.
    void EndBank();
    // The multi header.
    void BeginContainer(const char* number, const char* name, const char* kind, const char* version);
    void EndContainer() { currentContainer = -1; }
    void BeginProgram(const char* number, const char* name, const char* version);
    void EndProgram();
    // The grammar may pass the group's index too: it is not needed.
    void BeginGroup(const char* name, const char* version);
    void BeginGroup(int32_t /*index*/, const char* name, const char* version) { BeginGroup(name, version); }
    void BeginGroup(const char* /*index*/, const char* name, const char* version) { BeginGroup(name, version); }
    void EndGroup() { currentGroup = -1; }
    // Only the group index decides where a zone goes.
    void BeginZone(const char* groupIndex, const char* version);
    void BeginZone(const char* /*index*/, const char* groupIndex, const char* version)
    {
        BeginZone(groupIndex, version);
    }
    void EndZone();
    // A preset's header: anything but a preset load skips the rest.
    void CheckPreset(const char* version);

    // Attribute-level object builders: hooks the text format's builders fill.
    // Object codes as the grammar passes them (Ts2ObjectCode); `second` and
    // `targets` may be null. The current section tells where a list belongs.
    using ObjectBuilder = std::function<void(BTs2PatchParser& parser, int32_t code, const Ts2AttrList& list,
                                             const Ts2AttrList* second, const Ts2Targets* targets)>;
    void SetObjectBuilder(ObjectBuilder builder) { objectBuilder_ = std::move(builder); }
    // The builder every new parser starts with (the object readers; an empty one restores them).
    static void SetDefaultObjectBuilder(ObjectBuilder builder);
    // The object dispatch; it always frees the lists it was given.
    void BuildObject(int32_t code, std::unique_ptr<Ts2AttrList> list, std::unique_ptr<Ts2AttrList> second = {},
                     std::unique_ptr<Ts2Targets> targets = {});

    int32_t loadMode = 3;
    bool merge = false;
    int32_t slotOffset = 0;
    bool tooMany = false;
    int32_t currentContainer = -1;
    int32_t programCount = 0;
    int32_t programTotal = 0;
    double accumulatedLength = 0.0;
    bool zoneDropped = false;
    int32_t outputIndex = -1;
    std::string multiName;
    // The current program's version, from its header until its parameters name one.
    uint16_t programVersion = 0;
    // The current slot was reset by its header: its parameters are read.
    bool containerAwaiting = false;
    // Limits of one load: the parser's stack, the inflated text, the string pool.
    int32_t parserStackLimit = kParserStackLimit;
    uint64_t textLimit = kTextLimit;
    size_t stringPoolLimit = Ts2StringPool::kDefaultLimit;
    // The version from the last preset header (0 without one).
    uint16_t presetVersion = 0;
    // The writer's version from the last 170-byte header this parser read (0
    // before the first); kept across loads.
    uint32_t lastWriterVersion = 0;
    // A preset's effect or modulator slot (-1: the lists' own numbers).
    int32_t targetEffectSlot = -1;
    // A preset load met something that is no preset, or a builder refused the
    // module: nothing is rebuilt and the preset load answers 1.
    bool presetAborted = false;

    // Outputs read into the rack: display names follow the names, channel table
    // entries naming no host channel become unassigned (128), and every used
    // slot takes its output again, output 0 when its own is gone.
    void FinishOutputs();

private:
    friend class Ts2ParserInput;
    bool Idle();
    // Opens a file of the script stream's header as the input, inside the
    // bank section; false when it does not open or is of another form.
    bool OpenScriptStream(const BPath& path);
    // The start of every element action: false when the element is not to be
    // built (a scan, skipping, or a load mode that reads nothing).
    bool EnterElement();
    void BeginScan(BPathSet* list, bool collectMissing, LegacyProgress* progress);
    // Parses the whole input and closes it; the parse result.
    int32_t ParseAll(std::unique_ptr<BFileBase> file);
    // Positions a scan's compressed file behind the patch or script header.
    static bool SkipScanHeader(BFileBase& file);
    std::vector<int32_t> sections_;
    ObjectBuilder objectBuilder_;
    std::vector<const BZone*> countedSamples_;
    Ts2StringPool pool_;
    std::unique_ptr<Ts2ParserInput> scanner_;
    bool stackExhausted_ = false;
};

// The second generation's load drivers (170-byte header, zlib body). Load kinds:
// 1 multi, 2 bank into container `target`, 3 instrument at program index `target`,
// 4 to 6 into group `group` of program `target`, 7 a preset. Results: 0 loaded,
// 1 a syntax error, 2 not openable or the wrong header magic, 3 a checksum
// mismatch, 4 content kind and load kind disagree, 5 a newer application is
// needed, 11 the body could not be read or parsed (what the load built is
// removed), 12 written by a too old application, 13 a merged multi did not fit
// or, with `newSlot`, the last rack slot is taken. `newSlot` (banks and
// instruments) loads into the slot after the highest one in use.
int32_t LoadTs2PatchFile(BTs2PatchParser& parser, const BPath& path, int32_t loadKind, int32_t target,
                         int32_t group = -1, bool newSlot = false);
// The same over a whole file image in memory (header and body).
int32_t LoadTs2PatchMemory(BTs2PatchParser& parser, const void* bytes, uint32_t length, int32_t loadKind,
                           int32_t target, int32_t group = -1);
// A module preset (content kind 3). `slot` is a program index, or 8192 and up for
// the multi's level (outputs: the output slot - 8192); `groupIndex` below 0 for the
// program's level. Preset types: 0 insert effect, 1 send effect, 2 internal
// modulator (group level), 5 and 6 whole insert or send chains, 7 a script, 8 a
// multi script. Answers ReadTs2Patch's code, or 1 when the preset was refused.
int32_t LoadTs2Preset(BTs2PatchParser& parser, const BPath& path, int32_t slot, int32_t groupIndex,
                      int32_t chainSlot, int32_t presetType);
// The common reader behind the drivers: the parser's input is open at the header.
// An instrument's or multi's trailing sound-information block is applied after a
// successful parse.
int32_t ReadTs2Patch(BTs2PatchParser& parser);

// One dispatched element of the first generation: its pairs (null for an empty
// element) and its header strings, which point into the load's string pool.
struct Ts1Element {
    std::unique_ptr<Ts2AttrList> list;
    const char* index = nullptr;
    const char* version = nullptr;
    // A modulator's kind element: its name, type and version; an effect
    // filter's inner filter version.
    const char* kind = nullptr;
    const char* kindType = nullptr;
    const char* kindVersion = nullptr;
};

// One of a kit cell's modulation routings: an external source onto one target.
struct KitRouting {
    bool external = false;
    int32_t source = 0;
    int32_t controller = 0;
    int32_t targetCount = 0;
    int32_t target = 0;
    uint8_t targetObject = 0;
    float intensity = 0.0f;
};

// The scratch of one kit cell while its layers are read.
struct KitCellScratch {
    int32_t rootKey = 60;
    int32_t lowKey = 60;
    int32_t highKey = 60;
    float volume = 1.0f;
    float pan = 0.5f;
    float pitch = 1.0f;
    int32_t loopStart = 0;
    int32_t loopLength = 0;
    int32_t loopCount = 0;
    bool resetLoops = false;
    bool noSustain = false;
    bool loopEnabled = false;
    // The volume envelope (attack, hold, decay, sustain, release) and the pitch
    // envelope (decay, break, decay and its intensity), in the engine's units.
    bool volumeEnvelope = false;
    float attack = 0.0f;
    float hold = 0.0f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.0f;
    bool pitchEnvelope = false;
    float pitchDecay1 = 0.0f;
    float pitchDecay2 = 0.0f;
    float pitchBreak = 0.0f;
    float pitchAmount = 0.0f;
    static constexpr int32_t kRoutings = 6;
    KitRouting routings[kRoutings];
    // The shaper a routing to its amount asks for.
    bool shaper = false;
    float shaperAmount = 0.0f;
    // The Lo-Fi a bit reduction or a routing to the bit depth asks for, its depth in bits.
    bool lofi = false;
    float lofiBits = 16.0f;
    // Cells of one mute group silence each other; 0 none.
    int32_t muteGroup = 0;
};

class Ts1ParserInput;

// The first generation ("OvSS_..." elements and kit files, 36-byte header):
// header values reach the actions through a token stack.
class BPatchParser : public BPatchParserBase {
public:
    explicit BPatchParser(BEngine* engine = nullptr);
    ~BPatchParser() override;

    // 1 while another scan of this format runs or on a grammar error, 2 the
    // file does not open, 4 not a file of this format, 5 a header version
    // above 128 (the chunked format reads those), else 0.
    int32_t ScanFile(const BPath& path, BPathSet* list, bool collectMissing, LegacyProgress* progress);

    // --- Token stack; a pop on an empty stack gives an empty value.
    void PushValue(const char* text);
    std::string PopString();
    int32_t PopInt();
    uint16_t PopVersion();
    size_t GetStackDepth() const { return tokens_.size(); }
    void ResetTokens() { tokens_.clear(); }
    void ReportParseError(const char* message);
    void OnParseError(const char* message) { ReportParseError(message); }

    // --- Actions (stack arguments in push order)
    void OnMultiHeader();   // name, version
    void OnProgramHeader(); // number, name, version
    void OnGroupHeader();   // number, name, version
    void OnProgramEnd();
    // Whether the program being read leaves its slot's MIDI channel alone.
    bool SlotChannelLocked() const;

    bool multiHeaderSeen = false;
    // A bank's rack slot: the multi's programs become that slot's entries
    // by their numbers, and the rest of the rack stays.
    int32_t bankSlot = -1;
    bool append = false;
    int32_t slotOffset = 0;
    bool slotWasUsed = false;
    bool tooMany = false;
    bool tooManyPrograms = false;
    // 2 as written, 1 swapped.
    int32_t byteOrder = 2;
    // Which magic of its pair the header carried (true: the older one).
    bool olderMagic = false;
    bool showErrors = true;
    uint16_t multiVersion = 0;
    std::string multiName;
    BPath patchFolder;
    std::string patchName;

    // --- Grammar plumbing
    // The scanner's next token (0 at the end of input), a string's address in `value`.
    int32_t NextToken(const char** value);
    // The grammar over the open input: 0 accepted, 1 stopped at an error, 2 the
    // parser stack exhausted; a fatal scanner error counts as stopped.
    int32_t RunGrammar();
    bool ScannerFailed() const;
    // Opens a text patch: its 36-byte header (either byte order) of the multi
    // or instrument magics, or with `allowPlain`, a file without one as plain
    // text. 0 open, 2 not openable, 4 no known magic, 5 a header version above 128.
    int32_t OpenTextPatch(const BPath& path, bool multi, bool allowPlain);

    // --- Structure callbacks of the grammar (header values on the stack)
    void BeginBank() { OnMultiHeader(); }
    void EndBank();
    void BeginProgram();
    void EndProgram();
    void BeginGroup();
    // The group's cross-sync modulators join the modulators they name.
    void EndGroup();
    void BeginZone();
    void EndZone();
    void BeginPreset();
    // The dispatch of one element (level and code as the grammar gives them).
    void BuildObject(int32_t level, int32_t code, std::unique_ptr<Ts1Element> element);

    // --- Kit callbacks; `volume` is null without the attribute.
    void BeginKit(const char* name, const char* volume, const char* version);
    void BeginCell(const char* index, std::unique_ptr<Ts2AttrList> cell);
    void AddCellSample(const char* file, const char* lowVelo, const char* highVelo, const char* layerVolume);
    void EndCell();
    void EndKit();

    // At each line read: the progress shows "Loading ..." (or the current
    // program's name) and the share of the file's lines read, and a stop the
    // user asked for is confirmed ("Do you really want to cancel?").
    void UpdateProgress();
    // The text's line count, taken when the load opened it.
    uint64_t lineTotal = 0;

    // The programs this load created, in creation order; a stopped load
    // removes exactly these.
    const std::vector<int32_t>& CreatedPrograms() const { return created_; }
    void RemoveCreatedPrograms();

    // A syntax error was reported during the run (a damaged V element costs
    // only that pair; the load goes on).
    bool syntaxErrorSeen = false;
    uint16_t kitVersion = 0;
    KitCellScratch cell;
    // Elements dispatched without a reader (they are logged).
    int32_t skippedElements = 0;

    // A module preset's target; without one a preset file read as an
    // instrument applies nothing.
    struct PresetTarget {
        int32_t program = -1; // 8192 and above: output entry program - 8192
        int32_t group = -1;   // below 0: the instrument's level
        int32_t slot = -1;
        bool sendsIntoInserts = false;
    };
    std::optional<PresetTarget> presetTarget;
    // The preset's element found its place in the target.
    bool presetApplied = false;

private:
    friend class Ts1ParserInput;
    std::vector<std::string> tokens_;
    std::vector<int32_t> created_;
    uint16_t zoneVersion_ = 0;
    uint16_t programVersion_ = 0;
    uint16_t groupVersion_ = 0;
    Ts2StringPool pool_;
    std::unique_ptr<Ts1ParserInput> scanner_;
    // The percentage last shown.
    int32_t shownPercent_ = -1;
    void JoinKitMuteGroup(BProgram& program, BGroup& group);
    // Voice groups the kit's mute groups took so far.
    int32_t kitVoiceGroups_ = 0;
    // An external modulator's table arrives before the modulator.
    std::unique_ptr<Ts2AttrList> pendingModTable_;
    void BuildPresetObject(int32_t code, const Ts1Element& element, const Ts2AttrList& list, uint16_t version);
};

// The first generation's load driver. `multi` picks the multi magics; a target
// slot of -1 loads a multi, else the instrument's program index. A kit file may
// be plain text. Results as LoadTs2PatchFile's: 0 loaded, 1 a syntax error
// stopped the parse (what it built is removed), 2 not openable, 4 no known
// magic, 5 too new, 13 no free slot or the load was stopped by the user.
int32_t LoadTextPatch(BPatchParser& parser, const BPath& path, bool multi, int32_t target, bool allowPlain);
// A module preset of the first generation into the parser's `presetTarget`,
// which is rebuilt. 0 applied, 1 a syntax error, 2 not openable, 4 no known
// magic or no such target, 5 too new, 6 its content has no place there.
int32_t LoadTs1Preset(BPatchParser& parser, const BPath& path, const BPatchParser::PresetTarget& target);

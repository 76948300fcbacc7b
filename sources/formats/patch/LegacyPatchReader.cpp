/*
 * Reads both generations of text patches into the engine's rack, or in scan mode walks them to
 * list the files they name. An entry method opens the file, checks its header and runs a grammar,
 * which calls back as elements open and close; those callbacks move the current program, group and
 * zone indexes that later callbacks rely on. The newer reader pulls tokens from a scanner built
 * for each run, while the older one pushes values on a stack that its header callbacks pop. The
 * flags for skipping, scanning and errors are shared by the callbacks: a callback that refuses an
 * element sets the skip flag and the grammar runs on without effect.
 */
#include "formats/patch/LegacyPatchReader.h"
#include "formats/patch/LegacyValueConversions.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "formats/files/BFileCompressed.h"
#include "formats/files/BinPatchHeader.h"
#include "formats/patch/Ts2ObjectReaders.h"
#include "formats/patch/Ts2PatchScanner.h"
#include "gp/MessageBox.h"
#include "platform/PercentCoding.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// The generated grammar of the second generation.
int ParseTs2Patch(BTs2PatchParser& parser);

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The bytes
// 12 34 56 78 give 0x78563412 when not swapped and 0x12345678 when swapped. The caller must have
// four bytes at p.
uint32_t LoadU32(const uint8_t* p, bool swapped)
{
    return swapped ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                   : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

// The two-byte counterpart: 00 80 gives 0x8000 when not swapped and 0x0080, that is 128, when
// swapped.
uint16_t LoadU16(const uint8_t* p, bool swapped)
{
    return swapped ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

int32_t ToInt(const char* text) { return ParseLegacyIndex(text); }

// The blanks of the C locale, compared directly so that neither the process locale nor the sign of
// char has an influence.
bool IsCBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One "%hx" conversion: blanks, a sign, an optional 0x, hex digits. False without
// digits. Wider numbers keep their low 16 bits, as the C library's conversion does.
bool ReadHex16(const char*& p, uint16_t& out)
{
    while (IsCBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The prefix is consumed only when a hex digit follows it. "0xg" therefore reads as 0 and
    // leaves p on the x, instead of failing for want of digits.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && platform::hexDigitValue(p[2]) >= 0)
        p += 2;
    if (platform::hexDigitValue(*p) < 0)
        return false;
    uint64_t value = 0;
    bool saturated = false;
    for (int32_t d; (d = platform::hexDigitValue(*p)) >= 0; ++p) {
        // Tested before the shift, which would push the top four bits out. The loop goes on after
        // saturation so that p still ends behind the last digit.
        if (value > (std::numeric_limits<uint64_t>::max() >> 4))
            saturated = true;
        value = value << 4 | static_cast<uint64_t>(d);
    }
    if (saturated)
        value = std::numeric_limits<uint64_t>::max();
    // The negation wraps in unsigned arithmetic before the cut to 16 bits: "-1" gives 0xFFFF, and
    // "12345" gives 0x2345.
    out = static_cast<uint16_t>(negative ? 0u - value : value);
    return true;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The parse-error box of both readers; `consequence` is the closing sentence.
void ShowParseError(int32_t line, const char* message, const char* consequence)
{
    char text[1024];
    const int n = std::snprintf(text, sizeof text, "ERROR parsing input file at line %d:\n<%s>.\n%s", line,
                                OrEmpty(message), consequence);
    // snprintf returns the length the full text would have had, or a negative value on failure.
    // The clamp limits that to the characters really in the buffer, so a long message is cut and a
    // failed one is shown empty.
    OV::GP::showMessageBox(text, static_cast<size_t>(std::clamp(n, 0, int(sizeof text) - 1)), OV::GP::kButtonsOK,
                           OV::GP::kButtonOK, OV::GP::kIconError, nullptr);
}

// Only one first-generation scan at a time, process-wide.
std::atomic<bool> gKitScanRunning{false};

} // namespace

// Returns 0 for no script header, 1 when both words match in little-endian order and 2 when they
// match in big-endian order. Magic and version must match in the same order, and fewer than eight
// bytes count as no header.
int32_t DetectTs2ScriptHeader(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length < 8)
        return 0;
    for (int32_t swapped = 0; swapped < 2; ++swapped)
        if (LoadU32(bytes, swapped != 0) == kTs2ScriptMagic && LoadU32(bytes + 4, swapped != 0) == kTs2ScriptVersion)
            return swapped + 1;
    return 0;
}

// Both parts are hexadecimal and the major one goes to the high byte: "1.5" gives 0x0105 and
// "10.2" gives 0x1002. Without a dot the minor part stays 0, so "2" gives 0x0200; null or text
// without digits gives 0. The parts are added, so a minor part above 0xFF carries into the major
// byte.
uint16_t ParseLegacyVersion(const char* text)
{
    uint16_t major = 0;
    uint16_t minor = 0;
    if (text != nullptr && ReadHex16(text, major) && *text == '.') {
        ++text;
        ReadHex16(text, minor);
    }
    return static_cast<uint16_t>((uint32_t(major) << 8) + minor);
}

// Reads decimal digits after optional blanks and one sign, and stops at the first other character:
// "12abc" gives 12. Null and text without digits both give 0, so a caller cannot tell them from a
// stored zero.
int32_t ParseLegacyIndex(const char* text)
{
    if (text == nullptr)
        return 0;
    while (IsCBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    // One above the largest int32, so that -2147483648 is still reached exactly, while 2147483648
    // is brought down to 2147483647 by the final clamp. Holding the value here at each digit also
    // keeps the multiplication within 64 bits for any number of digits.
    constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min(value * 10 + (*text - '0'), kCap);
    value = negative ? -value : value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// --- Shared

int32_t BPatchParserBase::Parse()
{
    // Without a grammar the result is 0, the same value that a clean run gives.
    return grammar_ ? grammar_(*this) : 0;
}

// A missing input or buffer reads as 0 bytes, which the scanner's input hook passes on like the
// end of the text.
size_t BPatchParserBase::ReadInput(char* buffer, size_t maxBytes)
{
    if (!input_ || buffer == nullptr)
        return 0;
    return static_cast<size_t>(input_->Read(buffer, maxBytes));
}

// Dropping the pointer after closing makes a second call do nothing, so entry methods can close on
// more than one path.
void BPatchParserBase::CloseInput()
{
    if (input_)
        input_->Close();
    input_.reset();
}

BBank* BPatchParserBase::Rack() const
{
    return engine != nullptr ? FaceOf(engine)->GetRack() : nullptr;
}

// A program set apart wins over the rack, whatever the current index says. Otherwise the program
// is looked up anew on each call, so no pointer is held across callbacks that create or remove
// programs.
BProgram* BPatchParserBase::CurrentProgram() const
{
    if (programApart != nullptr)
        return programApart;
    BBank* rack = Rack();
    return rack != nullptr ? rack->GetProgram(currentProgram) : nullptr;
}

bool BPatchParserBase::AskCancel()
{
    static const char kText[] = "Do you really want to cancel?";
    return OV::GP::showMessageBox(kText, sizeof kText - 1, OV::GP::kButtonsYesNo, OV::GP::kButtonYes,
                                  OV::GP::kIconQuestion, nullptr) == OV::GP::kButtonYes;
}

// --- Second generation

// The scanner of one parser, reading the parser's input up to the text limit.
class Ts2ParserInput : public Ts2PatchScanner {
public:
    Ts2ParserInput(BTs2PatchParser& parser, Ts2StringPool& pool) : Ts2PatchScanner(pool), parser_(parser) {}

protected:
    int LexerInput(char* buffer, int maxSize) override
    {
        if (maxSize <= 0)
            return 0;
        const size_t got = parser_.ReadInput(buffer, static_cast<size_t>(maxSize));
        // Counts what the input delivered over the whole run, after any decompression, so a small
        // file that inflates to a huge text is measured by its text.
        read_ += got;
        // An inflation bomb ends here, not in memory exhaustion.
        if (read_ > parser_.textLimit)
            ::tessaro::scanner::ReportFatal("memory exhausted");
        // A damaged compressed stream may deliver no more bytes, just like a finished one; the
        // error flag tells the two apart. The cast gives null for other kinds of input, which have
        // no such check here.
        if (auto* compressed = dynamic_cast<BFileCompressed*>(parser_.GetInput());
            compressed != nullptr && compressed->HasDataError())
            ::tessaro::scanner::ReportFatal("input in flex scanner failed");
        return static_cast<int>(got);
    }

private:
    BTs2PatchParser& parser_;
    uint64_t read_ = 0;
};

namespace {
// A local static is built on first use, so a parser constructed during static initialisation
// elsewhere still finds a valid builder.
BTs2PatchParser::ObjectBuilder& DefaultTs2ObjectBuilder()
{
    static BTs2PatchParser::ObjectBuilder builder = DispatchTs2Object;
    return builder;
}
} // namespace

// Reaches parsers constructed afterwards; an existing parser keeps the copy it took in its
// constructor.
void BTs2PatchParser::SetDefaultObjectBuilder(ObjectBuilder builder)
{
    // An empty builder brings the object readers back.
    DefaultTs2ObjectBuilder() = builder ? std::move(builder) : ObjectBuilder(DispatchTs2Object);
}

BTs2PatchParser::BTs2PatchParser(BEngine* owner) : objectBuilder_(DefaultTs2ObjectBuilder())
{
    engine = owner;
    Reset();
    // The lambda captures nothing and gets the parser as its argument. The downcast holds because
    // the grammar is installed on a parser of this very type.
    SetGrammar([](BPatchParserBase& parser) { return static_cast<BTs2PatchParser&>(parser).RunGrammar(); });
}

BTs2PatchParser::~BTs2PatchParser() = default;

// Returns 0 for a clean run, 2 when the parser stack ran out, and otherwise the grammar's own
// result. A scanner failure that the grammar did not notice turns 0 into 1.
int32_t BTs2PatchParser::RunGrammar()
{
    // Scanner and pool belong to one run over one input.
    pool_.SetLimit(stringPoolLimit);
    pool_.Reset();
    scanner_ = std::make_unique<Ts2ParserInput>(*this, pool_);
    stackExhausted_ = false;
    int32_t result = ParseTs2Patch(*this);
    if (stackExhausted_)
        result = 2;
    // The grammar may accept a document whose input then failed (a damaged tail).
    if (result == 0 && scanner_->Fatal().Failed()) {
        // The line is copied first because the error box shows lineNumber.
        lineNumber = scanner_->Line();
        ReportParseError(scanner_->Fatal().Message().c_str());
        result = 1;
    }
    // The scanner was built on the pool, so it goes before the pool is emptied. Token texts from
    // the pool must not be used after this point; an object that needs one has to have copied it
    // during the run.
    scanner_.reset();
    pool_.Clear();
    return result;
}

// Outside a run there is no scanner and the answer is token 0 with a null value. During a run each
// token also updates lineNumber, so a callback that reports an error names the line the scanner
// has reached.
int32_t BTs2PatchParser::NextToken(const char** value)
{
    if (!scanner_) {
        if (value != nullptr)
            *value = nullptr;
        return 0;
    }
    const int32_t token = scanner_->NextToken(value);
    lineNumber = scanner_->Line();
    return token;
}

bool BTs2PatchParser::ScannerFailed() const
{
    return scanner_ && scanner_->Fatal().Failed();
}

// May be called repeatedly for one run: the flag lets the first call show the box and silences
// later ones. RunGrammar turns the flag into result 2.
void BTs2PatchParser::OnStackExhausted()
{
    if (!stackExhausted_)
        ReportParseError("memory exhausted");
    stackExhausted_ = true;
}

void BTs2PatchParser::OnParseError(const char* message)
{
    // The end of input that stops an exhausted parse is no error of its own.
    if (stackExhausted_)
        return;
    // To the grammar a failed scanner looks like a syntax error, so the scanner's own message
    // replaces the grammar's less exact one.
    if (ScannerFailed())
        message = scanner_->Fatal().Message().c_str();
    ReportParseError(message);
}

// Clears what one run builds up but leaves the caller's settings alone: load mode, target slot and
// group, merge, slot offset, progress and path. It can therefore run after those are set, but
// anything it does clear, such as scanOnly, has to be set after it.
void BTs2PatchParser::Reset()
{
    scanOnly = false;
    skip = false;
    errorMark = false;
    collectMissing = true;
    scanList = nullptr;
    currentProgram = currentGroup = currentZone = currentContainer = -1;
    lineNumber = 1;
    tooMany = false;
    programCount = 0;
    accumulatedLength = 0.0;
    zoneDropped = false;
    outputIndex = -1;
    presetVersion = 0;
    targetEffectSlot = -1;
    presetAborted = false;
    sections_.assign(1, kSectionNone);
    countedSamples_.clear();
}

void BTs2PatchParser::BeginScan(BPathSet* list, bool collect, LegacyProgress* front)
{
    // Must come first, because the reset clears the scan flag and the list set below.
    Reset();
    scanOnly = true;
    scanList = list;
    collectMissing = collect;
    progress = front;
}

// Takes over the file and closes it whatever the grammar returned.
int32_t BTs2PatchParser::ParseAll(std::unique_ptr<BFileBase> file)
{
    SetInput(std::move(file));
    const int32_t result = Parse();
    CloseInput();
    return result;
}

// Returns 2 when the file cannot be opened or has no known header, otherwise the grammar's result.
// No rack is touched, since the element callbacks return early in scan mode.
int32_t BTs2PatchParser::ScanFile(const BPath& path, BPathSet* list, bool collect, LegacyProgress* front)
{
    BeginScan(list, collect, front);
    if (progress != nullptr)
        progress->SetActivity(1, nullptr);
    patchPath = path;
    auto file = std::make_unique<BFileCompressed>();
    if (file->Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
        return 2;
    if (!SkipScanHeader(*file)) {
        file->Close();
        return 2;
    }
    return ParseAll(std::move(file));
}

// Leaves the file at the first byte of the body, or returns false for an unknown header. The
// object must really be a BFileCompressed, as the one ScanFile passes is.
bool BTs2PatchParser::SkipScanHeader(BFileBase& base)
{
    auto& file = static_cast<BFileCompressed&>(base);
    uint8_t header[BinPatchHeader::kSizeForm2] = {};
    const uint64_t got = file.ReadRaw(header, sizeof header);
    // The script header is eight bytes long, but more may have been read to test for the other
    // form, hence the seek back. The form 2 header fills the whole buffer, so after it the
    // position is already right.
    if (DetectTs2ScriptHeader(header, static_cast<size_t>(got)) != 0)
        return file.Seek(8, kFileSeekBegin) == 0;
    return got == sizeof header && PatchHeaderFormOfBytes(header, sizeof header) == 2;
}

// Unlike ScanFile, this looks for no header: the buffer must start with the body itself. A length
// beyond 32 bits is refused, since the cast below would cut it.
int32_t BTs2PatchParser::ScanMemory(const void* buffer, size_t length, BPathSet* list, LegacyProgress* front)
{
    BeginScan(list, true, front);
    auto file = std::make_unique<BFileCompressedMem>();
    if (buffer == nullptr || length > UINT32_MAX ||
        file->OpenMemory(buffer, static_cast<uint32_t>(length), false) != 0)
        return 2;
    if (progress != nullptr)
        progress->SetActivity(21, "searching...");
    return ParseAll(std::move(file));
}

// Reading exactly the eight header bytes leaves the file at the start of the text, so no seek is
// needed. The section is pushed on top of the one Reset put there, so Reset has to run before
// this.
bool BTs2PatchParser::OpenScriptStream(const BPath& path)
{
    auto file = std::make_unique<BFileCompressed>();
    if (file->Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
        return false;
    uint8_t header[8];
    if (file->ReadRaw(header, sizeof header) != sizeof header || DetectTs2ScriptHeader(header, sizeof header) == 0) {
        file->Close();
        return false;
    }
    SetInput(std::move(file));
    PushSection(kSectionBank);
    return true;
}

// True says that the file opened as a script, not that its text was sound; errors met while
// parsing stay in errorMark, which survives the release.
bool BTs2PatchParser::LoadTs2Script(const BPath& path)
{
    Reset();
    patchPath = path;
    if (!OpenScriptStream(path))
        return false;
    Parse();
    ReleaseParseState();
    return true;
}

bool BTs2PatchParser::LoadOutputConfiguration(const BPath& path)
{
    Reset();
    patchPath = path;
    loadMode = 1;
    if (!OpenScriptStream(path))
        return false;
    const int32_t result = Parse();
    // A grammar result of 0 is not enough: BeginContainer, for example, marks an error for a slot
    // number out of range without changing that result.
    const bool failed = result != 0 || errorMark || ScannerFailed();
    ReleaseParseState();
    return !failed;
}

void BTs2PatchParser::PushSection(int32_t code) { sections_.push_back(code); }

void BTs2PatchParser::PopSection()
{
    // The reset's section 0 stays: the grammar may close more than it opened
    // on damaged text.
    if (sections_.size() <= 1)
        return;
    const int32_t code = sections_.back();
    sections_.pop_back();
    // The closing of the output section is the point where its entries have been read, so the work
    // on the outputs as a whole starts here.
    if (code == kSectionOutput)
        FinishOutputs();
}

void BTs2PatchParser::FinishOutputs()
{
    // A merged multi keeps the current outputs, so there is nothing to finish.
    if (Idle() || merge || errorMark)
        return;
    BBank* rack = Rack();
    if (rack == nullptr)
        return;
    BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    for (BOutputConfiguration::OutputPartition& output : outputs.partitions)
        output.displayName = output.name.c_str();
    outputs.EmptyOutputsPastTheChannels();
    outputs.UpgradeChannelMap();
    // Entries come from the file: one that names no host channel must not index later.
    for (int32_t& entry : outputs.channelMap)
        if (entry < -1 || entry > BOutputConfiguration::kOutputCount)
            entry = BOutputConfiguration::kOutputCount;
    RouteSlotsToTheirOutputs(*rack);
}

// A reference to an output that does not exist or is not configured falls back to output 0: a slot
// that stores 5 plays through 0 when partition 5 is not set up.
void RouteSlotToItsOutput(const BBank& rack, BProgramContainer& slot)
{
    // The render follows the slot's channel count and stored reference, not its index.
    const BOutputConfiguration::OutputPartition* own = rack.GetOutputConfiguration().GetPartition(slot.outputIndex);
    slot.SetOutputChannel(own != nullptr && own->IsConfigured() ? slot.outputIndex : 0, true);
}

void RouteSlotsToTheirOutputs(BBank& rack)
{
    for (int32_t s = 0; s < BBank::kSlotCount; ++s)
        if (BProgramContainer* slot = rack.GetSlot(s); slot != nullptr && slot->GetProgramCount() > 0)
            RouteSlotToItsOutput(rack, *slot);
}

// The section around the innermost one: with none, bank and output on the stack it is the bank.
// With fewer than two entries there is nothing around it and the answer is kSectionNone.
int32_t BTs2PatchParser::GetOuterSection() const
{
    return sections_.size() >= 2 ? sections_[sections_.size() - 2] : kSectionNone;
}

// Besides the box this sets errorMark, which stops BuildObject from building further objects and
// FinishOutputs from touching the rack.
void BTs2PatchParser::ReportParseError(const char* message)
{
    ShowParseError(lineNumber, message, "The patch is corrupt, loading will be aborted.");
    errorMark = true;
}

// Removes even the bottom section that Reset put there, so the next run has to start with a Reset.
// Closing or asking for a section on the empty stack still works in the meantime.
void BTs2PatchParser::ReleaseParseState()
{
    sections_.clear();
    CloseInput();
}

bool BTs2PatchParser::Idle()
{
    return scanOnly || skip;
}

// Asked at the start of each opening callback; false means leave the rack alone. Scan mode answers
// false without setting skip, because BuildObject must still pass objects to the builder then.
bool BTs2PatchParser::EnterElement()
{
    if (scanOnly)
        return false;
    // Load mode 7 reads nothing: the first element starts skipping, and a preset
    // file holding a bank, slot, instrument, group or zone is no preset.
    if (loadMode == 7) {
        skip = true;
        presetAborted = true;
    }
    return !skip;
}

void BTs2PatchParser::BeginBank(const char* name, const char* version)
{
    if (!EnterElement())
        return;
    BBank* rack = Rack();
    // When merging, the rack keeps its programs, sound name and stored version; the name read here
    // then serves the progress display.
    if (!merge && rack != nullptr) {
        rack->ResetToEmpty();
        rack->GetSoundInfo().soundName = OrEmpty(name);
        rack->storedVersion = ParseLegacyVersion(version);
    }
    multiName = OrEmpty(name);
    currentProgram = currentGroup = currentZone = currentContainer = -1;
}

void BTs2PatchParser::EndBank()
{
    // Also after a merge stopped for want of slots: what came before it is in the rack.
    if (scanOnly)
        return;
    if (BBank* rack = Rack()) {
        // The slots' outputs were read after the outputs were finished.
        RouteSlotsToTheirOutputs(*rack);
        rack->RebuildPortChannelMasks();
        rack->UpdateSlotSoloState();
        rack->UpdateOutputEffects(false, false, true, -1, -1, true);
    }
}

void BTs2PatchParser::BeginContainer(const char* number, const char* name, const char* kind, const char* version)
{
    if (!EnterElement())
        return;
    const std::string kindText = OrEmpty(kind);
    const int32_t kindCode = kindText == "single_program" ? 1 : kindText == "multi_program" ? 2 : 0;
    int32_t container;
    if (loadMode == 1) {
        container = ToInt(number);
        if (merge) {
            container += slotOffset;
            if (container > BBank::kSlotCount - 1) {
                skip = true;
                // Running out of slots in a merge is no damage to the file, so no error box
                // appears. With an offset of 3, container 2 goes to slot 5; the first one past the
                // last slot sets tooMany for the caller and ends the reading.
                tooMany = true;
                return;
            }
        }
    } else if (loadMode == 2) {
        container = targetSlot;
    } else {
        // In these modes targetSlot is a program index, so it is divided down to its slot; in mode
        // 2 above it is the slot itself. A negative target gives -1 and is refused below without a
        // message.
        container = targetSlot >= 0 ? targetSlot / BBank::kProgramsPerSlot : -1;
    }
    // A number from the file that names no rack slot ends the reading; in a multi
    // it is a damaged file, which must not load as an empty success.
    if (container < 0 || container >= BBank::kSlotCount) {
        if (loadMode == 1)
            ReportParseError("slot index out of range");
        skip = true;
        return;
    }
    currentContainer = container;
    containerAwaiting = loadMode == 1 || loadMode == 2;
    // Only a multi-program container resets its slot and gives it a name and version here. For
    // other kinds the slot is left as it is.
    if (kindCode == 2 && loadMode >= 1 && loadMode <= 3 && Rack() != nullptr) {
        if (BProgramContainer* slot = Rack()->GetSlot(container)) {
            slot->Reset();
            slot->GetName().Assign(OrEmpty(name));
            slot->value = ParseLegacyVersion(version);
        }
    }
}

void BTs2PatchParser::BeginProgram(const char* number, const char* name, const char* version)
{
    if (!EnterElement())
        return;
    zoneDropped = false;
    accumulatedLength = 0.0;
    ++programCount;
    countedSamples_.clear();
    if (loadMode == 1 || loadMode == 2) {
        const int32_t n = ToInt(number);
        if (currentContainer < 0 || n < 0 || n >= BBank::kProgramsPerSlot) {
            // No box without a container, since the fault is then not in the instrument's number.
            if (currentContainer >= 0)
                ReportParseError("instrument index out of range");
            skip = true;
            return;
        }
        // The file counts instruments within their container: number 3 in container 2 becomes 2 *
        // kProgramsPerSlot + 3.
        currentProgram = n + currentContainer * BBank::kProgramsPerSlot;
    } else {
        currentProgram = targetSlot;
    }
    // Modes 4 to 6 read a group or zone into a program that is already there, so none is created
    // and its name stays.
    if (loadMode >= 4 && loadMode <= 6)
        return;
    BBank* rack = Rack();
    // A taken index is not reused: the rack would reset the program there.
    const bool taken = rack != nullptr && rack->GetProgram(currentProgram) != nullptr;
    BProgram* program = rack != nullptr && !taken ? rack->CreateProgram(currentProgram) : nullptr;
    if (program == nullptr) {
        // The index is taken or out of range: nothing further goes anywhere.
        skip = true;
        currentProgram = -1;
        return;
    }
    program->OnBeforeRead(nullptr);
    program->name = OrEmpty(name);
    programVersion = ParseLegacyVersion(version);
}

void BTs2PatchParser::EndProgram()
{
    if (Idle())
        return;
    if (BProgram* program = CurrentProgram()) {
        // Runs before the masks are updated, so these are worked out from the converted program
        // rather than from the raw values of the file.
        ConvertTs2ProgramValues(*program, FaceOf(engine)->GetSampleRate());
        program->UpdateMidiChannelMask();
        program->UpdateBusUseMask();
        // The assignments read into the program answer their sources from now on.
        FaceOf(engine)->RebuildAutomationLists(BBank::SlotOfProgram(currentProgram));
    }
    currentProgram = -1;
}

void BTs2PatchParser::BeginGroup(const char* name, const char* version)
{
    if (!EnterElement())
        return;
    BProgram* program = CurrentProgram();
    if (program == nullptr)
        return;
    // In modes 4 to 6 the file's group goes into the group the caller chose; otherwise each one is
    // appended. An index that yields no group is set to -1 so that later objects do not refer to
    // it.
    currentGroup = loadMode >= 4 && loadMode <= 6 ? targetGroup : program->AddGroup();
    BGroup* group = program->GetGroup(currentGroup);
    if (group == nullptr) {
        currentGroup = -1;
        return;
    }
    if (loadMode == 6)
        return;
    group->name = OrEmpty(name);
    group->storedVersion = ParseLegacyVersion(version);
}

void BTs2PatchParser::BeginZone(const char* groupIndex, const char* version)
{
    if (!EnterElement())
        return;
    const int32_t group = loadMode >= 4 && loadMode <= 6 ? targetGroup : ToInt(groupIndex);
    BProgram* program = CurrentProgram();
    if (group < 0 || program == nullptr) {
        skip = true;
        return;
    }
    currentZone = program->AddZone(group);
    if (BZone* zone = program->GetZone(currentZone))
        zone->storedVersion = ParseLegacyVersion(version);
}

void BTs2PatchParser::EndZone()
{
    if (Idle())
        return;
    BProgram* program = CurrentProgram();
    BZone* zone = program != nullptr ? program->GetZone(currentZone) : nullptr;
    if (zone == nullptr) {
        currentZone = -1;
        return;
    }
    // A zone whose sample was not attached is deleted again rather than kept silent, and
    // zoneDropped records that this happened.
    if (!zone->HasSample()) {
        program->DeleteZone(currentZone);
        zoneDropped = true;
        currentZone = -1;
        return;
    }
    const bool counted = std::find(countedSamples_.begin(), countedSamples_.end(), zone) != countedSamples_.end();
    if (!counted)
        accumulatedLength += static_cast<double>(zone->GetSample()->pooledBytes);
    if (progress != nullptr) {
        const double total = program->numBytesSamplesTotal;
        // The share of the program's sample bytes read so far: 100 of 400 gives 0.25. The test on
        // total avoids a division by zero.
        const float second = static_cast<float>(total > 0.0 ? accumulatedLength / total : accumulatedLength);
        if (loadMode == 1 || loadMode == 2) {
            char text[512];
            std::snprintf(text, sizeof text, "%s (Instrument %d / %d)", program->name.c_str(), programCount,
                          programTotal);
            // programCount went up when the instrument began, so the third of four shows 0.75 and
            // the last one 1.0.
            const float fraction = programTotal > 0 ? float(programCount) / float(programTotal) : 0.0f;
            progress->SetProgress(fraction, multiName, second, text);
        } else {
            progress->SetProgress(second, program->name, second, std::string());
        }
        // Cancelling only sets skip: the grammar still runs to the end of the text, but the
        // callbacks do nothing more. Later zones return at the top, so the question is not asked
        // again after a yes.
        if (progress->IsCancelRequested() && AskCancel())
            skip = true;
    }
    if (!counted)
        countedSamples_.push_back(zone);
    currentZone = -1;
}

// Owns the lists it is given and frees them on return, also when the object is refused. The
// builder gets references and plain pointers, so it must copy whatever it wants to keep.
void BTs2PatchParser::BuildObject(int32_t code, std::unique_ptr<Ts2AttrList> list, std::unique_ptr<Ts2AttrList> second,
                                  std::unique_ptr<Ts2Targets> targets)
{
    if (!list)
        return;
    // Scan mode reaches the builders too: they list the files the objects name.
    if (skip || errorMark || (!scanOnly && engine == nullptr))
        return;
    if (objectBuilder_)
        objectBuilder_(*this, code, *list, second.get(), targets.get());
}

// A preset is wanted in mode 7 alone; in the other modes the rest of the text is skipped.
void BTs2PatchParser::CheckPreset(const char* version)
{
    presetVersion = ParseLegacyVersion(version);
    if (loadMode != 7)
        skip = true;
}

// --- First generation

void BPatchParser::PushValue(const char* text)
{
    // Nothing is pushed while skipping, so callbacks that still pop then may find the stack empty.
    if (!skip)
        tokens_.emplace_back(OrEmpty(text));
}

// Values come back in reverse order of the text: a name pushed before its version is popped after
// it. An empty stack gives an empty string, which the two methods below turn into 0.
std::string BPatchParser::PopString()
{
    if (tokens_.empty())
        return std::string();
    std::string value = std::move(tokens_.back());
    tokens_.pop_back();
    return value;
}

int32_t BPatchParser::PopInt() { return ToInt(PopString().c_str()); }
uint16_t BPatchParser::PopVersion() { return ParseLegacyVersion(PopString().c_str()); }

void BPatchParser::ReportParseError(const char* message)
{
    // Both flags are set before the test, so a caller that has switched the box off still learns
    // of the error.
    errorMark = true;
    syntaxErrorSeen = true;
    if (!showErrors)
        return;
    ShowParseError(lineNumber, message, "The loaded patch might be corrupt.");
}

// Returns 0 when the input is ready, 2 when the file cannot be opened, 4 when the header is not
// known and 5 when the header's word at offset 8 is above 128. Only a kit that is not a multi may
// come without a header.
int32_t BPatchParser::OpenTextPatch(const BPath& path, bool isMulti, bool allowPlain)
{
    patchPath = path;
    patchFolder = path.GetFolder();
    patchName = path.GetBaseName();
    const bool isKit = allowPlain;

    auto file = std::make_unique<BFileCompressed>();
    if (file->Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
        return 2;
    uint8_t header[36] = {};
    const bool full = file->ReadRaw(header, sizeof header) == sizeof header;
    const bool isGroup = targetGroup >= 0 || path.GetExtensionUpper() == "QZG";
    const uint32_t newer = isGroup ? kKitGroupMagicNew : isMulti ? kKitMultiMagicNew : kKitPatchMagicNew;
    const uint32_t older = isGroup ? kKitGroupMagicOld : isMulti ? kKitMultiMagicOld : kKitPatchMagicOld;
    byteOrder = 2;
    bool swapped = false;
    uint32_t magic = LoadU32(header, false);
    // The magic is tried in little-endian order first, then in big-endian. byteOrder records the
    // outcome, 2 for the first and 1 for the second. A file shorter than the header skips the
    // second try and goes to the plain text case below.
    if (full && magic != newer && magic != older) {
        swapped = true;
        byteOrder = 1;
        magic = LoadU32(header, true);
    }
    if (!full || (magic != newer && magic != older)) {
        file->Close();
        if (!isKit || isMulti)
            return 4;
        // A kit file without header is plain text.
        auto plain = std::make_unique<BFile>();
        if (plain->Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) != 0)
            return 2;
        byteOrder = 2;
        lineTotal_ = plain->CountLines(0);
        SetInput(std::move(plain));
    } else {
        olderMagic = magic == older;
        if (!isKit && LoadU16(header + 8, swapped) > 128) {
            file->Close();
            return 5;
        }
        // Counted through the decompressor; the reader starts after the header again.
        lineTotal_ = file->CountLines(sizeof header);
        SetInput(std::move(file));
    }
    shownPercent_ = -1;
    return 0;
}

// Returns 1 both when another scan is running and when the text had errors; other values come from
// OpenTextPatch.
int32_t BPatchParser::ScanFile(const BPath& path, BPathSet* list, bool collect, LegacyProgress* front)
{
    scanOnly = true;
    scanList = list;
    collectMissing = collect;
    progress = front;
    bool expected = false;
    // A second scan is refused at once instead of waiting for the first.
    if (!gKitScanRunning.compare_exchange_strong(expected, true))
        return 1;
    // Built only after the flag was won, so a refused scan cannot clear the flag of the running
    // one. The destructor frees it on each return below.
    struct Clear {
        ~Clear() { gKitScanRunning = false; }
    } clear;

    const std::string extension = path.GetExtensionUpper();
    const int32_t opened = OpenTextPatch(path, extension == "QZM", extension == "KIT");
    if (opened != 0)
        return opened;
    if (progress != nullptr)
        progress->SetActivity(21, "searching...");
    ResetTokens();
    errorMark = false;
    Parse();
    CloseInput();
    return errorMark ? 1 : 0;
}

void BPatchParser::OnMultiHeader()
{
    if (scanOnly || skip)
        return;
    // For a single group the two header values are popped only to keep the stack in step; the rack
    // stays as it is.
    if (targetGroup >= 0) {
        PopVersion();
        PopString();
        return;
    }
    // OnProgramHeader reads this: once a multi header was seen, an instrument goes by its own
    // number and no longer to the target slot.
    multiHeaderSeen = true;
    const uint16_t version = PopVersion();
    std::string name = PopString();
    // A multi read as one instrument would empty the rack around its slot.
    if (targetSlot >= 0 && bankSlot < 0) {
        LogLegacyDrop("a multi is no instrument", "OvSS_Bank", name.c_str());
        skip = true;
        return;
    }
    if (append)
        return;
    BBank* rack = Rack();
    if (rack == nullptr)
        return;
    // Here the whole multi goes into one slot of the rack, which takes its name; the other slots
    // are kept, as the reset below is not reached.
    if (bankSlot >= 0) {
        rack->MakeBankSlot(bankSlot);
        if (BProgramContainer* slot = rack->GetSlot(bankSlot))
            slot->GetName().Assign(name.c_str());
        return;
    }
    rack->ResetToEmpty();
    multiVersion = version;
    multiName = name;
    rack->GetSoundInfo().soundName = std::move(name);
}

void BPatchParser::OnProgramHeader()
{
    if (scanOnly)
        return;
    currentProgram = -1;
    PopVersion();
    // Version, name and number are popped in either case, so that skipping does not shift the
    // values of later headers.
    std::string name = skip ? std::string() : PopString();
    if (skip)
        PopString();
    int32_t n = PopInt();
    if (targetGroup >= 0) {
        currentProgram = targetSlot;
        return;
    }
    if (append) {
        n += slotOffset;
        if (n > BBank::kSlotCount - 1) {
            tooMany = tooManyPrograms = true;
            skip = true;
            return;
        }
    }
    if (skip)
        return;
    // Each instrument gets a slot of its own and takes the first program place in it: number 3
    // goes to index 3 * kProgramsPerSlot. A single instrument goes to the caller's target instead,
    // and in a bank the number counts places within the bank's slot.
    int32_t slot = n * BBank::kProgramsPerSlot;
    if (targetSlot >= 0 && !multiHeaderSeen)
        slot = targetSlot;
    if (bankSlot >= 0) {
        if (n < 0 || n >= BBank::kProgramsPerSlot) {
            LogLegacyDrop("bank entry out of range", "OvSS_Program", std::to_string(n).c_str());
            return;
        }
        slot = bankSlot * BBank::kProgramsPerSlot + n;
    }
    BBank* rack = Rack();
    if (rack == nullptr || n < 0 || slot < 0 || slot >= BBank::kProgramIndexCount)
        return;
    // An occupied place is left alone and noted for the caller. currentProgram stays -1, so what
    // follows is not read into the program already there.
    slotWasUsed = rack->GetProgram(slot) != nullptr;
    if (slotWasUsed)
        return;
    BProgram* program = rack->CreateProgram(slot);
    if (program == nullptr)
        return;
    currentProgram = slot;
    created_.push_back(slot);
    program->OnBeforeRead(nullptr);
    program->name = std::move(name);
}

void BPatchParser::OnGroupHeader()
{
    if (scanOnly)
        return;
    currentGroup = -1;
    // The three values are popped before the test for skip or a missing program; returning earlier
    // would leave them for the next header to take as its own.
    PopVersion();
    std::string name = PopString();
    PopInt();
    BProgram* program = CurrentProgram();
    if (skip || program == nullptr)
        return;
    currentGroup = targetGroup >= 0 ? targetGroup : program->AddGroup();
    if (BGroup* group = program->GetGroup(currentGroup))
        group->name = std::move(name);
    else
        currentGroup = -1;
}

void BPatchParser::OnProgramEnd()
{
    if (scanOnly)
        return;
    BBank* rack = Rack();
    if (skip) {
        // A half-read instrument is taken out of the rack again. When a single group was being
        // read the program was there before, so it stays.
        if (targetGroup < 0 && rack != nullptr && currentProgram >= 0)
            rack->RemoveProgram(currentProgram);
        currentProgram = -1;
        return;
    }
    BProgram* program = CurrentProgram();
    if (program == nullptr) {
        currentProgram = -1;
        return;
    }
    if (program->GetGroupCount() > 0) {
        program->UpdateMidiChannelMask();
        program->UpdateBusUseMask();
    } else {
        // An instrument without groups is kept: the user is told, and one group with the default
        // name is added so that the program has at least that one.
        static const char kText[] = "ERROR: the loaded instrument contains no groups!\ncreating default group";
        OV::GP::showMessageBox(kText, sizeof kText - 1, OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconError,
                               nullptr);
        const int32_t index = program->AddGroup();
        if (BGroup* group = program->GetGroup(index))
            group->name = BGroup::kDefaultName;
    }
    currentProgram = -1;
}

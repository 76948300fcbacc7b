/*
 * Saves a multi, bank, instrument or group from the engine's rack to a patch file, a stream, or
 * one container that also holds the samples. Save drives the run: it settles the kind, records
 * settings, has SaveSamples place the samples, fills the header, serialises the objects in memory
 * and then puts the result in place of the target. The derived savers supply SaveSamples and
 * WriteMonolith and pass their results back through samples_, pathMode_ and samplesBase_. The
 * first error text is kept, and saved_ tells the destructor of the sample-writing savers whether
 * to undo. MakePatchSaver picks the class by sample mode.
 */
#include "formats/patch/PatchSaver.h"

#include "engine/face/BEngineOperations.h"
#include "engine/core/BEngineGuards.h"
#include "engine/core/BEngineTypes.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSampleInfo.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/core/VUXProgressDialogFrontend.h"
#include "formats/files/BFileBase.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BMonolith.h"
#include "formats/files/ContainerDirectory.h"
#include "formats/files/MonolithIndex.h"
#include "formats/files/BPathFileTypes.h"
#include "formats/files/BStagedFile.h"
#include "formats/files/BinPatchData.h"
#include "formats/patch/BGroupCompleteSer.h"
#include "formats/serialization/BOVSRepository.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/ContainerPatchData.h"
#include "formats/serialization/PatchStreamContext.h"
#include "formats/serialization/ProgressGlue.h"
#include "formats/serialization/SerializeChunks.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/SampleWriting.h"
#include "gp/CityHash.h"
#include "gp/MemoryStream.h"
#include "gp/MessageBox.h"
#include "gp/TextConversion.h"
#include "usagedata/UsageTimeTracker.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The file interface over a byte vector, so that the patch writer can build the
// whole file in memory before anything on disk changes.
class VectorFile : public BFileBase {
public:
    // The buffer is there from construction, so the object counts as open at once and Open refuses
    // instead of replacing it.
    int32_t Open(const BPath&, bool, bool, uint32_t, uint64_t*, uint64_t*) override { return kFileNotPlain; }
    bool IsOpen() const override { return true; }
    uint64_t Tell() override { return bytes.size(); }
    // Write appends at the end and nowhere else, so position and size are the same number and a
    // move to another place is refused.
    int32_t Seek(int64_t, uint8_t) override { return kFileSeekFailed; }
    uint64_t GetSize() override { return bytes.size(); }
    int32_t Close() override { return kFileOK; }
    bool IsEOF() override { return true; }
    uint64_t Read(void*, uint64_t) override { return 0; }
    uint64_t Write(const void* buffer, uint64_t count) override
    {
        const auto* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }

    std::vector<uint8_t> bytes;
};

} // namespace

// An empty path gives an empty string here; CollectSamples puts a stand-by name in its place.
std::string PatchSaver::LastName(const BPath& path)
{
    const int32_t n = path.GetElementCount();
    return n > 0 ? path.GetElementName(n - 1) : std::string();
}

namespace {

// The field is zeroed over its full width first, so a short text leaves no remains behind it. A
// text of the full width or longer is cut and has no closing zero: with width 8, nine letters
// store the first eight. The caller must pass an offset and width that lie inside the header.
void CopyText(BinPatchHeader& header, size_t offset, const std::string& text, size_t width)
{
    uint8_t* out = header.Data() + offset;
    std::memset(out, 0, width);
    std::memcpy(out, text.data(), std::min(width, text.size()));
}

// Points the saved samples at the files this save wrote while the objects are
// written, and back at their sources afterwards: the rack keeps the samples it
// plays from. A compressed copy also lends its record (format, offsets,
// lengths), so that the stored record describes the file the path names; the
// sample's root key and tuning stay its own, as the copy carries neither.
class SamplePathSwap {
public:
    // What one item held before the swap. originalInfo stays null when just path and time were
    // replaced, and the destructor then leaves the item's record alone.
    struct Swap {
        BSamplePoolItem* item;
        BPath original;
        boost::posix_time::ptime originalTime;
        std::unique_ptr<BSampleInfo> originalInfo;
    };
    // Each call stores the item's present state before it changes anything, so a second call for
    // the same item stores what the first one set; the destructor's order relies on that.
    void Set(BSamplePoolItem* item, const BPath& path, const std::optional<int64_t>& time,
             const BSampleInfo* written)
    {
        Swap& swap = swaps_.emplace_back(Swap{item, item->path, item->modificationTime, nullptr});
        item->path = path;
        // The time is in microseconds since 1970. Without one the item keeps its own time while
        // the patch is written.
        if (time) {
            static const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
            item->modificationTime = epoch + boost::posix_time::microseconds(*time);
        }
        // The whole record is kept although just some fields are replaced, so that restoring is a
        // single copy and a field added to the list below needs no second list.
        if (written != nullptr) {
            swap.originalInfo = std::make_unique<BSampleInfo>();
            swap.originalInfo->CopyValuesFrom(item->info);
            BSampleInfo& info = item->info;
            info.formatCode = written->formatCode;
            info.sampleRate = written->sampleRate;
            info.channelCount = written->channelCount;
            info.frameCount = written->frameCount;
            info.dataOffset = written->dataOffset;
            info.headerOffset = written->headerOffset;
            info.bigEndian = written->bigEndian;
            info.dataLength = written->dataLength;
            info.blockDataOffset = written->blockDataOffset;
        }
    }
    // Runs on a throw too, so a cancelled or failed write leaves the rack with its own paths.
    // Going backwards matters when an item was set twice: the first call's originals are put back
    // last and win.
    ~SamplePathSwap()
    {
        for (auto it = swaps_.rbegin(); it != swaps_.rend(); ++it) {
            it->item->path = it->original;
            it->item->modificationTime = it->originalTime;
            if (it->originalInfo)
                it->item->info.CopyValuesFrom(*it->originalInfo);
        }
    }

private:
    std::vector<Swap> swaps_;
};

// Every item of a container carries a 16-byte identifier. Items made here
// would take random ones, so that two saves of the same objects would differ;
// instead each is derived from the written chunk data and the item's place in
// the tree. An instrument's preset item keeps the instrument's own identifier.
void AssignItemIdentifiers(BOVSRepository& repository, int32_t kind,
                           const std::optional<std::array<uint8_t, 16>>& instrumentIdentifier)
{
    // The seed is a hash of the finished chunk data, so equal objects give equal identifiers.
    // Without chunk data it is 0, and the identifiers then depend on the kind and the item's place
    // alone.
    const OV::SOUND::PresetChunk* chunk = repository.getPresetChunkData();
    const uint64_t seed = chunk != nullptr && chunk->data() != nullptr
                              ? OV::GP::CityHash64(reinterpret_cast<const char*>(chunk->data()), size_t(chunk->length()))
                              : 0;
    // The kind fills the upper half of the counter: kind 1 starts at 0x100000000 and its first
    // item takes 0x100000001. Equal chunk data saved as two kinds thus works from different
    // numbers.
    uint64_t index = static_cast<uint64_t>(kind) << 32;
    // The two hashes build on each other: the first covers the mixed first word, the second covers
    // both words and then replaces the first. Swapping them would give the same objects other
    // identifiers than before.
    auto derive = [&](OV::SOUND::Item& item) {
        uint64_t words[2] = {seed ^ (0x9E3779B97F4A7C15ull * ++index), 0};
        words[1] = OV::GP::CityHash64(reinterpret_cast<const char*>(words), sizeof words[0]);
        words[0] = OV::GP::CityHash64(reinterpret_cast<const char*>(words), sizeof words);
        OV::SOUND::Uuid uuid;
        std::memcpy(uuid.data(), words, uuid.size());
        // These two bytes carry the marks of a version 4 UUID: 0xAB in byte 6 becomes 0x4B, and
        // 0xFF in byte 8 becomes 0xBF. The other bits keep the hash.
        uuid[6] = uint8_t((uuid[6] & 0x0F) | 0x40);
        uuid[8] = uint8_t((uuid[8] & 0x3F) | 0x80);
        item.setUuid(uuid);
    };
    // A stack walks the tree without recursion. The order of the walk decides which counter value
    // an item gets, so changing it changes the identifiers in the saved file.
    std::vector<OV::SOUND::Item*> pending{repository.getRoot().get()};
    while (!pending.empty()) {
        OV::SOUND::Item* item = pending.back();
        pending.pop_back();
        derive(*item);
        // Children are pushed from last to first so that child 0 is popped first. With children A
        // and B and a hidden root H the order is the item, H with what lies below it, then A, then
        // B, since H is pushed last.
        for (uint32_t i = item->getChildCount(); i > 0; --i)
            if (OV::SOUND::Item* child = item->getChildAt(i - 1))
                pending.push_back(child);
        if (const OV::SOUND::Item* hidden = item->hiddenRoot())
            pending.push_back(const_cast<OV::SOUND::Item*>(hidden));
    }
    // Has to follow the loop, which would otherwise replace the instrument's own identifier with a
    // derived one.
    if (instrumentIdentifier)
        repository.SetIdentifier(*instrumentIdentifier);
}

} // namespace

// The source is held in memory as a whole before the target is touched, so both may name the same
// file, at the price of memory for its full size. On false, error holds a text with the path
// concerned.
bool PatchSaver::CopyFileReplacing(const fs::path& source, const fs::path& target, std::string& error)
{
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        error = "cannot read " + source.string();
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + source.string();
        return false;
    }
    return ReplaceFileWithBytes(target, bytes.data(), bytes.size(), error);
}

namespace {

// Gives no value when the file's time cannot be read or is the INT64_MIN mark. The division by
// 1000 drops the last three digits: 1999 becomes 1.
std::optional<int64_t> LastWriteTime(const BPath& path)
{
    int64_t nanoseconds = 0;
    if (!path.GetFileTime(nanoseconds, 2) || nanoseconds == INT64_MIN)
        return std::nullopt;
    return nanoseconds / 1000;
}

} // namespace

// --- PatchSaver ----------------------------------------------------------------

PatchSaver::PatchSaver(const PatchSaverSettings& settings) : settings_(settings) {}

PatchSaver::~PatchSaver() = default;

// May be called more than once: RunEngineSave calls it before it touches the slot and Save calls
// it again, which then does nothing. The first call reads containerIndex, so Setup must come
// before it. The guard is a member and therefore holds until the saver is destroyed.
void PatchSaver::GuardSavedSlots()
{
    if (savedSlots_ || settings_.engine == nullptr)
        return;
    savedSlots_.emplace(FaceOf(settings_.engine)->GetProcessingLocks(),
                        settings_.containerIndex < 0 ? -1 : settings_.containerIndex);
}

// The first text wins because it is the closest to the cause. When SaveSamples has reported a
// folder it could not create, Save's later "samples not written" changes nothing. Save empties the
// text at its start.
void PatchSaver::Fail(const std::string& text)
{
    if (error_.empty())
        error_ = text;
}

// Sets the cancelled mark and the error text itself, so a caller has just to return kCancelled.
bool PatchSaver::AbortRequested()
{
    if (settings_.abortRequest != nullptr && settings_.abortRequest->IsAbortRequested()) {
        cancelled_ = true;
        Fail("save cancelled");
        return true;
    }
    return false;
}

// True means that the save must stop. The question comes up when a patch without packed samples
// would replace a file that may hold samples as well; sample mode 2 writes such a file itself and
// is not asked about.
bool PatchSaver::ConfirmOverwrite()
{
    if (settings_.sampleMode == 2 || settings_.target.IsEmpty() || !settings_.target.Exists())
        return false;
    if (!IsMonolithPatchFile(settings_.target) && !IsFileContainer(settings_.target))
        return false;
    // No is the preselected button, and any answer but Yes counts as a refusal, which Save reports
    // as a cancel and not as a failure.
    const int32_t answer = OV::GP::showMessageBox(kOverwriteMonolithQuestion, std::strlen(kOverwriteMonolithQuestion),
                                                  OV::GP::kButtonsYesNo, OV::GP::kButtonNo, OV::GP::kIconQuestion, nullptr);
    if (answer == OV::GP::kButtonYes)
        return false;
    cancelled_ = true;
    Fail("overwrite declined");
    return true;
}

// Reads kind_, so Save must have settled the kind first. The result holds no null pointers and is
// empty when there is no engine, no rack or no program in the range.
std::vector<BProgram*> PatchSaver::CollectPrograms() const
{
    std::vector<BProgram*> programs;
    BBank* rack = settings_.engine != nullptr ? FaceOf(settings_.engine)->GetRack() : nullptr;
    if (rack == nullptr)
        return programs;
    // A negative index covers the whole rack, slots 0 to kSlotCount - 1; index 5 gives the range 5
    // to 6 with its end excluded, which is slot 5 alone.
    const int32_t first = settings_.containerIndex < 0 ? 0 : settings_.containerIndex;
    const int32_t last = settings_.containerIndex < 0 ? BBank::kSlotCount : settings_.containerIndex + 1;
    for (int32_t s = first; s < last; ++s) {
        BProgramContainer* slot = rack->GetSlot(s);
        if (slot == nullptr)
            continue;
        // A slot with a single program may be saved with program index -1, which stands for
        // program 0 here.
        if (kind_ == kKindInstrument || kind_ == kKindGroup) {
            if (BProgram* p = slot->GetProgram(std::max(settings_.programIndex, 0)))
                programs.push_back(p);
            continue;
        }
        for (int32_t e = 0; e < BProgramContainer::kProgramCount; ++e)
            if (BProgram* p = slot->GetProgram(e))
                programs.push_back(p);
    }
    return programs;
}

// Makes one entry per pool item, in the order in which the zones first use it. Runs before any
// zone is moved, so entry.source is the path the sample had when the save began; SaveSamples later
// finds its entries again by that path.
void PatchSaver::CollectSamples()
{
    samples_.clear();
    std::set<BSamplePoolItem*> seen;
    std::set<std::string> names;
    for (BProgram* program : CollectPrograms()) {
        for (BZone* zone : program->GetZones()) {
            if (zone == nullptr || zone->GetSample() == nullptr)
                continue;
            if (kind_ == kKindGroup && zone->groupIndex != settings_.groupIndex)
                continue;
            BSamplePoolItem* item = zone->GetSample();
            // Zones that share a pool item add it once. The test is on the pointer, so two items
            // with the same path would be two entries.
            if (!seen.insert(item).second)
                continue;
            SampleEntry entry;
            entry.item = item;
            entry.source = item->path;
            // A file whose size cannot be read counts as 0 bytes, so it adds nothing to the total
            // that IsTooBigForMonolith checks.
            const int64_t size = GetFileSizeOfPath(item->path, false);
            entry.size = size > 0 ? static_cast<uint64_t>(size) : 0;
            // Readers of a monolith compare names without case, so "A.wav" and
            // "a.wav" would be one item there.
            std::string name = LastName(item->path);
            if (name.empty())
                name = "sample.wav";
            // For "kick.wav" the extension is "wav" and the stem is 8 - 3 - 1 = 4 characters long,
            // "kick". A name without an extension is its own stem.
            const std::string ext = item->path.GetExtension(false);
            const std::string stem = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
            // Compressed copies all end in ".qcw": "a.wav" and "a.aif" must not become one file.
            const bool compressed = settings_.compressSamples && settings_.sampleMode != 0;
            // The final extension is settled before the free name is sought, since names must
            // differ in the form in which they are written: "kick.wav" goes in as "kick.qcw" when
            // compressing.
            const std::string writtenExt = compressed ? std::string("qcw") : ext;
            const std::string dotExt = writtenExt.empty() ? std::string() : "." + writtenExt;
            // The set of names is shared by the whole collection, so "kick.wav" from two folders
            // does not end as one file.
            entry.name = FreeSampleName(stem + dotExt, names);
            samples_.push_back(std::move(entry));
        }
    }
}

// Checks that the chosen object exists and stores name, path and settings on it; -1 means there is
// nothing to save. Save calls it before the objects are written because the stored data includes
// what is set here, such as the slot's settings that WriteObjects adds after an instrument.
int32_t PatchSaver::RecordSaveSettings(const std::string& name)
{
    BBank* rack = FaceOf(settings_.engine)->GetRack();
    const BPath folder = settings_.target.GetFolder();
    // A copy for a stream (a host's state) is no "save as": the objects keep
    // their names, paths and save settings.
    const bool record = settings_.outputStream == nullptr;
    if (settings_.containerIndex < 0) {
        if (!record)
            return 0;
        SaveSettings& s = rack->multiSaveSettings;
        if (!name.empty())
            rack->GetSoundInfo().soundName = name;
        s.patchFolder = folder;
        s.samplesFolder = settings_.samplesFolder;
        s.sampleMode = static_cast<uint32_t>(settings_.sampleMode);
        s.absoluteSamplePaths = settings_.absoluteSamplePaths;
        s.compressSamples = settings_.compressSamples;
        return 0;
    }
    BProgramContainer* slot = rack->GetSlot(settings_.containerIndex);
    if (slot == nullptr)
        return -1;
    // The same test by which Save settles kind_, and the two must stay alike. A slot with one
    // program and program index -1 is an instrument, with three programs it is a bank.
    const bool isBank = settings_.programIndex < 0 && slot->GetProgramCount() > 1;
    if (settings_.groupIndex >= 0) {
        // A group is saved from one instrument only.
        if (isBank)
            return -1;
        BProgram* program = slot->GetProgram(std::max(settings_.programIndex, 0));
        if (program == nullptr || program->GetGroup(settings_.groupIndex) == nullptr)
            return -1;
        return 0;
    }
    // The || binds before the ?:, so a bank passes at once, while an instrument passes if its
    // program exists.
    if (!record)
        return isBank || slot->GetProgram(std::max(settings_.programIndex, 0)) != nullptr ? 0 : -1;
    SaveSettings& s = rack->slotSaveSettings[settings_.containerIndex];
    s.patchFolder = folder;
    s.samplesFolder = settings_.samplesFolder;
    s.sampleMode = static_cast<uint32_t>(settings_.sampleMode);
    s.absoluteSamplePaths = settings_.absoluteSamplePaths;
    s.compressSamples = settings_.compressSamples;
    s.valid = 1;
    // A bank takes the name and path on the slot, an instrument on its program; the programs
    // inside a bank keep theirs.
    if (isBank) {
        if (!name.empty())
            slot->GetName().Assign(name.c_str());
        slot->filePath = settings_.target;
        return 0;
    }
    BProgram* program = slot->GetProgram(std::max(settings_.programIndex, 0));
    if (program == nullptr)
        return -1;
    // Both names are set together because Save copies the sound info into the container, while the
    // program's own name is written with the object. An empty name, as for a save without a
    // target, leaves both alone.
    if (!name.empty()) {
        program->name = name;
        program->GetSoundInfo().soundName = name;
    }
    program->filePath = settings_.target;
    return 0;
}

// Needs kind_, and runs after SaveSamples so that the sizes are those of the files the zones play
// by then. The header is also read back in Save, where its library code and flags go into the
// write context.
void PatchSaver::FillHeader()
{
    switch (kind_) {
    case kKindMulti: header_.InitMulti(); break;
    case kKindBank: header_.InitBank(); break;
    case kKindGroup: header_.InitGroup(); break;
    default: header_.InitInstrument(); break;
    }
    // Set after the Init call so that a time given by the caller replaces whatever time the header
    // got there.
    if (settings_.headerTime)
        header_.SetU32(BinPatchHeader::kOffsetTime, *settings_.headerTime);

    const std::vector<BProgram*> programs = CollectPrograms();
    uint32_t zones = 0;
    uint32_t groups = 0;
    uint64_t sampleBytes = 0;
    std::set<BSamplePoolItem*> counted;
    // Counts the zones and adds up sample sizes over the programs; a filter of -1 takes every
    // group. A zone without a sample still counts as a zone, while a sample counts once for the
    // whole patch: three zones on one file of 1000 bytes add 3 zones and 1000 bytes.
    auto addSamples = [&](BProgram* program, int32_t groupFilter) {
        for (BZone* zone : program->GetZones()) {
            if (zone == nullptr || (groupFilter >= 0 && zone->groupIndex != groupFilter))
                continue;
            ++zones;
            BSamplePoolItem* item = zone->GetSample();
            if (item == nullptr || !counted.insert(item).second)
                continue;
            const int64_t size = GetFileSizeOfPath(item->path, false);
            if (size > 0)
                sampleBytes += static_cast<uint64_t>(size);
        }
    };

    // The library fields come from the instrument, or for a multi or bank from
    // the last instrument of the range that belongs to a library.
    BProgram* libraryProgram = nullptr;
    // The null test makes the first program the fallback, and a later one takes over when it has a
    // library or product id. Of ids 0, 7 and 0 the second program is chosen; if none has an id the
    // first stays, and code and flags become 0.
    for (BProgram* program : programs)
        if (program->libraryID != 0 || program->libraryProductId != 0 || libraryProgram == nullptr)
            libraryProgram = program;

    uint32_t instruments = 0;
    // A group file counts one group and no instrument, and just the zones of the chosen group.
    if (kind_ == kKindGroup) {
        groups = 1;
        if (!programs.empty())
            addSamples(programs.front(), settings_.groupIndex);
    } else {
        for (BProgram* program : programs) {
            ++instruments;
            groups += static_cast<uint32_t>(program->GetGroupCount());
            addSamples(program, -1);
        }
    }
    // The fields are 16 bits wide. A larger count is stored as the highest value, 65535, where a
    // plain cast would turn 70000 into 4464.
    header_.SetU16(BinPatchHeader::kOffsetZoneCount, static_cast<uint16_t>(std::min<uint32_t>(zones, 0xFFFF)));
    header_.SetU16(BinPatchHeader::kOffsetGroupCount, static_cast<uint16_t>(std::min<uint32_t>(groups, 0xFFFF)));
    header_.SetU16(BinPatchHeader::kOffsetInstrumentCount,
                   static_cast<uint16_t>(std::min<uint32_t>(instruments, 0xFFFF)));
    // The size is split over two 32-bit fields: 5 GiB is 0x140000000, stored as 0x40000000 in the
    // low field and 1 in the high one.
    header_.SetU32(BinPatchHeader::kOffsetSampleSizeLow, static_cast<uint32_t>(sampleBytes));
    header_.SetU32(BinPatchHeader::kOffsetSampleSizeHigh, static_cast<uint32_t>(sampleBytes >> 32));

    if (libraryProgram != nullptr) {
        // The instrument's library flags say how its id is to be read (0x20:
        // as it is); 0x10 is the header's own mark for the 16-bit code and is
        // set only when that code is written.
        const bool inLibrary = libraryProgram->libraryID != 0 || libraryProgram->libraryProductId != 0;
        // The mark is cleared from the instrument's flags first, so that it appears in the header
        // solely through the branch below that also writes the product code.
        uint32_t flags = inLibrary ? libraryProgram->loadingFlags & ~BinPatchHeader::kFlagProductCode : 0;
        // One field serves two ids: the product id goes before the library id when both are set,
        // and the flag tells a reader which of them it holds.
        uint16_t code = static_cast<uint16_t>(libraryProgram->libraryID);
        if (libraryProgram->libraryProductId != 0) {
            code = static_cast<uint16_t>(libraryProgram->libraryProductId);
            flags |= BinPatchHeader::kFlagProductCode;
        }
        header_.SetU16(BinPatchHeader::kOffsetLibraryCode, code);
        header_.SetU32(BinPatchHeader::kOffsetFlags, flags);
    }
    // These fields describe a single instrument, so a multi or bank leaves them as the Init call
    // made them. For a group they are those of the instrument it comes from. Author and web
    // address are cut at 8 and 85 bytes.
    if ((kind_ == kKindInstrument || kind_ == kKindGroup) && !programs.empty()) {
        const BProgram* p = programs.front();
        header_.SetU32(BinPatchHeader::kOffsetIconIndex, static_cast<uint32_t>(p->zurIconIdx));
        CopyText(header_, BinPatchHeader::kOffsetAuthor, p->instrumentAuthor, 8);
        header_.Data()[BinPatchHeader::kOffsetCategories] = static_cast<uint8_t>(p->instrumentZur1);
        header_.Data()[BinPatchHeader::kOffsetCategories + 1] = static_cast<uint8_t>(p->instrumentZur2);
        header_.Data()[BinPatchHeader::kOffsetCategories + 2] = static_cast<uint8_t>(p->instrumentZur3);
        CopyText(header_, BinPatchHeader::kOffsetWebAddress, p->instrumentURL, 85);
    }
}

// Reports trouble by throwing: a missing object raises BStreamBadWrite, which Save turns into an
// error text. The chunks of each kind follow each other without a table, so their order is part of
// the format.
void PatchSaver::WriteObjects(OV::GP::Stream& stream, PatchStreamContext& context)
{
    BBank* rack = FaceOf(settings_.engine)->GetRack();
    switch (kind_) {
    case kKindInstrument: {
        BProgramContainer* slot = rack->GetSlot(settings_.containerIndex);
        BProgram* program = slot != nullptr ? slot->GetProgram(std::max(settings_.programIndex, 0)) : nullptr;
        if (program == nullptr)
            throw SER::BStreamBadWrite();
        SER::WriteChunk(stream, *program, &context);
        // The settings stored here are those RecordSaveSettings has just put on the slot, or the
        // earlier ones when the save goes to a stream.
        SER::WriteChunk(stream, rack->slotSaveSettings[settings_.containerIndex], &context);
        break;
    }
    case kKindBank: {
        BProgramContainer* slot = rack->GetSlot(settings_.containerIndex);
        if (slot == nullptr)
            throw SER::BStreamBadWrite();
        SER::WriteChunk(stream, *slot, &context);
        break;
    }
    case kKindGroup: {
        BProgramContainer* slot = rack->GetSlot(settings_.containerIndex);
        BProgram* program = slot != nullptr ? slot->GetProgram(std::max(settings_.programIndex, 0)) : nullptr;
        if (program == nullptr || program->GetGroup(settings_.groupIndex) == nullptr)
            throw SER::BStreamBadWrite();
        BGroupCompleteSer group(program, settings_.groupIndex);
        SER::WriteChunk(stream, group, &context);
        break;
    }
    default:
        SER::WriteChunk(stream, *rack, &context);
        break;
    }
    // Catches a cancel that came in while the last chunk was written, before the file references
    // are added.
    context.CheckAbort();
    context.WriteFileReferences(stream);
}

// Returns kSaved, kCancelled or kFailed, with the reason in error_ for the last two. When no
// program index is given but bankProgram is, that program takes its place: index -1 with
// bankProgram 3 saves program 3 as an instrument, even from a slot that holds a bank. saved_ is
// set after the output is complete and not before, because the destructor of the sample-writing
// savers undoes their work while it is false.
int32_t PatchSaver::Save()
{
    InstallSamplePoolLoader();
    error_.clear();
    cancelled_ = false;
    // One program of a bank is saved as that program.
    if (settings_.programIndex < 0 && settings_.bankProgram >= 0)
        settings_.programIndex = settings_.bankProgram;
    // Tested before the guard is taken, since GuardSavedSlots returns without a word when there is
    // no engine.
    if (settings_.engine == nullptr || FaceOf(settings_.engine)->GetRack() == nullptr) {
        Fail("no engine");
        return kFailed;
    }
    GuardSavedSlots();
    // An empty target is accepted when the patch goes to a stream; a slot index must be inside the
    // rack and name an existing slot.
    if (settings_.containerIndex >= BBank::kSlotCount ||
        (settings_.containerIndex >= 0 &&
         FaceOf(settings_.engine)->GetRack()->GetSlot(settings_.containerIndex) == nullptr) ||
        (settings_.outputStream == nullptr && settings_.target.IsEmpty())) {
        Fail("nothing to save to");
        return kFailed;
    }
    if (ConfirmOverwrite())
        return kCancelled;

    // The tests go from wide to narrow: a negative slot index is a multi, then a group index makes
    // a group, then more than one program without a program index makes a bank, and the rest is an
    // instrument. So slot 2 with group 4 is a group, whatever else the slot holds. The collecting
    // and writing methods below depend on this value.
    kind_ = settings_.containerIndex < 0 ? kKindMulti
            : settings_.groupIndex >= 0  ? kKindGroup
            : settings_.programIndex < 0 &&
                    FaceOf(settings_.engine)->GetRack()->GetSlot(settings_.containerIndex)->GetProgramCount() > 1
                ? kKindBank
                : kKindInstrument;
    if (kind_ == kKindGroup && settings_.containerIndex < 0) {
        Fail("a group is saved from one instrument");
        return kFailed;
    }

    const std::string name = settings_.target.IsEmpty() ? std::string() : settings_.target.GetBaseName();
    if (RecordSaveSettings(name) != 0) {
        Fail("nothing to save in this slot");
        return kFailed;
    }

    // Where stored sample paths are relative to.
    if (settings_.sampleMode == 0 && settings_.absoluteSamplePaths) {
        // Nothing is moved and paths stay absolute, so no base folder is needed. Sample mode 0
        // without that option takes the last branch, where paths are stored relative to the
        // patch's folder.
        pathMode_ = PatchStreamContext::kPathUnchanged;
    } else if (settings_.sampleMode == 2) {
        pathMode_ = PatchStreamContext::kPathFileNameOnly;
        samplesBase_ = BPath("Samples", true);
    } else {
        pathMode_ = PatchStreamContext::kPathRelative;
        samplesBase_ = settings_.target.GetFolder();
    }

    // Must come before the header and the objects: it can move zones to new files and set
    // pathMode_ and samplesBase_, and all of these are read further down.
    if (settings_.sampleMode == 1 || settings_.sampleMode == 2) {
        if (SaveSamples() != 0) {
            Fail("samples not written");
            return cancelled_ ? kCancelled : kFailed;
        }
    }
    if (AbortRequested())
        return kCancelled;

    FillHeader();

    // The sound container: below the root (or, except for an instrument, an
    // application item) the preset item that carries the header, and its
    // preset-chunk item that carries the objects as chunks.
    BOVSRepository repository;
    // Stays null for an instrument, which puts the preset item directly below the root.
    OV::SOUND::Item* parent = nullptr;
    if (kind_ != kKindInstrument) {
        parent = repository.CreateItem(nullptr, OV::SOUND::kTypeAppSpecific, OV::SOUND::kDomain);
        if (parent == nullptr) {
            Fail("could not build the sound container");
            return kFailed;
        }
    }
    // The cast gives null for a failed creation as well as for an item of another type, so the one
    // test below covers both.
    auto* preset = dynamic_cast<BOVSoundPreset*>(repository.CreateItem(parent, BOVSoundPreset::kType, kAppItemDomain));
    OV::SOUND::PresetChunk* chunk = repository.getPresetChunkData();
    if (preset == nullptr || chunk == nullptr) {
        Fail("could not build the sound container");
        return kFailed;
    }
    // Stays at its defaults for a bank, a group and a multi without a name.
    OV::SOUND::SoundInfo soundInfo;
    BProgram* instrument = nullptr;
    if (kind_ == kKindInstrument) {
        instrument = FaceOf(settings_.engine)->GetRack()->GetSlot(settings_.containerIndex)->GetProgram(
            std::max(settings_.programIndex, 0));
        if (instrument != nullptr)
            soundInfo = instrument->GetSoundInfo();
    } else if (kind_ == kKindMulti && !FaceOf(settings_.engine)->GetRack()->GetSoundInfo().soundName.empty()) {
        soundInfo = FaceOf(settings_.engine)->GetRack()->GetSoundInfo();
    }
    if (instrument != nullptr) {
        if (OV::SOUND::ControllerAssignmentList* pages = repository.GetControllerPages())
            *pages = instrument->controllerPages;
    }

    OV::GP::MemoryStream& stream = chunk->getWriteStream(false);
    {
        // The code counts as a product code when the header's flag says so; otherwise the context
        // gets 0 in that place and the library id on its own.
        const uint16_t code = header_.GetU16(BinPatchHeader::kOffsetLibraryCode);
        const bool productCode = (header_.GetU32(BinPatchHeader::kOffsetFlags) & BinPatchHeader::kFlagProductCode) != 0;
        auto context = PatchStreamContext::ForWriting(settings_.engine, samplesBase_, GetHeaderLibraryId(header_),
                                                      productCode ? code : 0, pathMode_);
        context->SetProgress(nullptr, settings_.abortRequest);
        try {
            // Both guards end with the try block, on success and on a throw, before a handler
            // runs. The objects thus name the saved files just while they are being written.
            SamplePathSwap swap;
            // Entries without a written path are left out. That is the case after a save with
            // sample copies beside the patch, where the zones already play the copies.
            for (const SampleEntry& entry : samples_)
                if (!entry.written.IsEmpty())
                    swap.Set(entry.item, entry.written, entry.writtenTime, entry.writtenInfo.get());
            FurtherFileGuard further(*this);
            WriteObjects(stream, *context);
        } catch (const SER::BUserAbort&) {
            // This handler stands ahead of the general one, so that a cancel is reported as such
            // and not as a failed write.
            cancelled_ = true;
            Fail("save cancelled");
            return kCancelled;
        } catch (const std::exception& e) {
            Fail(std::string("could not write the patch: ") + e.what());
            return kFailed;
        }
    }
    // The length is brought up to date first, and if that fails the header is not attempted.
    if (!chunk->updateLength() || !SER::CompleteContainerHeader(settings_.engine, repository, header_, &soundInfo)) {
        Fail("could not complete the patch header");
        return kFailed;
    }
    // The seed is taken from the chunk data, so this has to wait until the objects are written
    // completely.
    AssignItemIdentifiers(repository, kind_, instrument != nullptr ? instrument->instrumentIdentifier : std::nullopt);

    OV::GP::MemoryStream packed;
    if (!packed.open(OV::GP::kModeUpdate, 64 * 1024, 1.0f) || !repository.Write(packed)) {
        Fail("could not write the sound container");
        return kFailed;
    }
    VectorFile file;
    // Takes the bytes up to the stream's write position and no more, as the memory behind it need
    // not end there.
    file.bytes.assign(packed.memory().data(), packed.memory().data() + static_cast<size_t>(packed.memory().tell()));
    // Save's last look at the cancel request. Up to here the target is unchanged.
    if (AbortRequested())
        return kCancelled;

    // A stream takes the image in place of a file, so the target on disk and the monolith step
    // below are left out. Writing fewer bytes than asked is a failure.
    if (settings_.outputStream != nullptr) {
        if (settings_.outputStream->writeBytes(file.bytes.data(), file.bytes.size()) != file.bytes.size()) {
            Fail("could not write to the output stream");
            return kFailed;
        }
        saved_ = true;
        KeepSavedSamples();
        return kSaved;
    }

    // The override changes the name of the written file on a copy; settings_.target, which the
    // objects remember and stored paths refer to, keeps its extension.
    BPath written = settings_.target;
    if (!settings_.extensionOverride.empty())
        written.ReplaceExtension(settings_.extensionOverride);
    fs::path target;
    if (!written.ToFileSystemPath(target)) {
        Fail("the target is not a file on disk");
        return kFailed;
    }
    if (settings_.sampleMode == 2) {
        // The patch goes into the monolith; its own file is only a staging copy.
        fs::path staging = target;
        staging += kTempSuffix;
        std::string error;
        // This call adds the suffix once more for its own temporary file, so that file and the
        // staging copy have different names.
        if (!ReplaceFileWithBytes(staging, file.bytes.data(), file.bytes.size(), error)) {
            Fail(error);
            return kFailed;
        }
        const int32_t result = WriteMonolith(staging, header_);
        // The staging copy goes whether or not the build worked, and its own error code keeps a
        // failed removal from changing the result.
        std::error_code ec;
        fs::remove(staging, ec);
        if (result != 0) {
            Fail("could not build the monolith");
            return kFailed;
        }
        saved_ = true;
        KeepSavedSamples();
        return kSaved;
    }
    std::string error;
    if (!ReplaceFileWithBytes(target, file.bytes.data(), file.bytes.size(), error)) {
        Fail(error);
        return kFailed;
    }
    saved_ = true;
    KeepSavedSamples();
    return kSaved;
}

// Takes the saved file names out of the automatic list when the patch outlives the run. Each entry
// names its written file, or its source if none was written. A save that collected no samples goes
// through the zones instead, so a path can then be listed more than once.
void PatchSaver::KeepSavedSamples()
{
    if (!settings_.outlivesTheRun)
        return;
    std::vector<BPath> named;
    if (!samples_.empty()) {
        for (const SampleEntry& entry : samples_)
            named.push_back(entry.written.IsEmpty() ? entry.source : entry.written);
    } else {
        for (BProgram* program : CollectPrograms())
            for (BZone* zone : program->GetZones())
                if (zone != nullptr && zone->GetSample() != nullptr &&
                    (kind_ != kKindGroup || zone->groupIndex == settings_.groupIndex))
                    named.push_back(zone->GetSample()->path);
    }
    BPath::ForgetInAutoList(named);
}

// The plain saver has nothing to pack; PatchSaverMonolith does the work. Save calls this in sample
// mode 2, and any result but 0 makes the save fail.
int32_t PatchSaver::WriteMonolith(const std::filesystem::path&, const BinPatchHeader&)
{
    return 0;
}

// The bytes go to a file beside the target that is then renamed over it, so that a failed write
// leaves the earlier file as it was. The neighbouring place matters, since a rename does not reach
// across file systems. With n equal to 0 the result is an empty file and data is not read.
bool PatchSaver::ReplaceFileWithBytes(const std::filesystem::path& target, const void* data, size_t n,
                                      std::string& error)
{
    fs::path temp = target;
    temp += kTempSuffix;
    // Listed while it exists: what a crash leaves goes at the next start-up.
    BStagedFile::List(temp);
    // Takes the file off the list on every way out, errors included. It refers to temp and so must
    // be declared after it.
    struct Unlisting {
        const fs::path& path;
        ~Unlisting() { BStagedFile::Unlist(path); }
    } unlisting{temp};
    std::error_code ec;
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (out == nullptr) {
        error = "cannot create " + temp.string();
        return false;
    }
    bool ok = n == 0 || std::fwrite(data, 1, n, out) == n;
    // The call stands before && ok on purpose: flush and close run even after a failed write, so
    // the handle is released. A full disk may show up no sooner than here, which is why their
    // results count.
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        error = "cannot write " + temp.string();
        fs::remove(temp, ec);
        return false;
    }
    return RenameOver(temp, target, error);
}

// On success temp is gone because it has become the target; on failure it is deleted, so the
// caller has nothing to tidy up in either case.
bool PatchSaver::RenameOver(const std::filesystem::path& temp, const std::filesystem::path& target, std::string& error)
{
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        // The text is built before the removal, which reuses ec and would overwrite the reason.
        error = "cannot replace " + target.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// --- PatchSaverWithSamples ---------------------------------------------------------

PatchSaverWithSamples::~PatchSaverWithSamples()
{
    // Comes before the files are deleted, because the zones may be playing them. Zones that
    // already have their earlier path are skipped, which covers a job that stopped before it
    // reached them.
    if (!saved_ && temporaryFilesInUse_) {
        // The zones go back to the samples they played before the save.
        for (const WrittenSample& record : writtenSamples_)
            for (BZone* zone : record.zones)
                if (zone->GetSample() != nullptr && zone->GetSample()->path != record.previous)
                    MoveZoneToFile(*zone, record.previous, true);
    }
    if (!saved_) {
        // Take back what an unfinished save put on disk.
        std::error_code ec;
        // Files go before folders, and both lists run from the newest entry back, so that a folder
        // made inside another is removed first. Errors are ignored, as a file may never have been
        // completed.
        for (auto it = writtenFiles_.rbegin(); it != writtenFiles_.rend(); ++it)
            fs::remove(*it, ec);
        // A folder that holds anything else by now is left in place.
        for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it)
            if (fs::is_empty(*it, ec))
                fs::remove(*it, ec);
    }
    // The engine is released last, so that moving the zones back and deleting the files both
    // happen under the lock.
    if (engineLocked_)
        FaceOf(settings_.engine)->GetProcessingLocks().UnlockProcessing();
}

// Takes the lock once however often it is called, to match the single release in the destructor.
// It therefore lasts until the saver is destroyed and not just until Save returns.
void PatchSaverWithSamples::LockEngine()
{
    if (engineLocked_ || settings_.engine == nullptr)
        return;
    FaceOf(settings_.engine)->GetProcessingLocks().LockProcessing(false);
    engineLocked_ = true;
}

// Adds up the source sizes, also when the samples will be compressed, and stops at the first total
// over the limit. The further files are asked for their size if the samples alone still fit.
bool PatchSaverWithSamples::IsTooBigForMonolith()
{
    uint64_t total = 0;
    for (const SampleEntry& entry : samples_) {
        total += entry.size;
        if (ExceedsMonolithLimit(total))
            return true;
    }
    return ExceedsMonolithLimit(total + GetFurtherFilesSize());
}

namespace {

// The sample writer's cancel button is the save's abort request.
class AbortRequestProgress : public VUXProgressDialogFrontend {
public:
    // The request is borrowed and may be null, in which case the writer sees no cancel. Row 0
    // alone answers, so one press is not reported for several bars.
    explicit AbortRequestProgress(SER::UserAbortRequest* request) : request_(request) {}
    bool TakeCancelRequest(int32_t row) override
    {
        return row == 0 && request_ != nullptr && request_->IsAbortRequested();
    }

private:
    SER::UserAbortRequest* request_;
};

// A folder that is missing or unreadable gives an empty set. Subfolders appear as entries but are
// not searched.
std::set<fs::path> FilesIn(const fs::path& folder)
{
    std::set<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        files.insert(it->path());
    return files;
}

} // namespace

// Writes the samples as separate files and lets the zones play them. It notes what existed
// beforehand, runs the write job, then records new files and earlier paths so that the destructor
// can undo an unfinished save. Returns 0, or -1 with the reason in error_ and, on a cancel,
// cancelled_ set.
int32_t PatchSaverWithSamples::SaveSamples()
{
    LockEngine();
    CollectSamples();
    CollectFurtherFiles();
    BPath folderPath = settings_.samplesFolder;
    // Without a given folder one is named after the patch: "Piano.xyz" leads to "Piano Samples"
    // beside it, or to "Piano" when the folder structure is kept.
    if (folderPath.IsEmpty()) {
        BPath base = settings_.target;
        if (!settings_.extensionOverride.empty())
            base.ReplaceExtension(settings_.extensionOverride);
        folderPath = base.WithoutExtension();
        if (!settings_.keepFolderStructure)
            folderPath.AddToLastName(" Samples", true);
        folderPath.MakeFolder();
    }
    fs::path folder;
    if (!folderPath.ToFileSystemPath(folder)) {
        Fail("the samples folder is not on disk");
        return -1;
    }
    folderPath = BPath::FromFileSystemPath(folder);
    folderPath.MakeFolder();
    std::error_code ec;
    // With a sample map each file has its own destination, so this folder is not required. A
    // folder goes on the undo list if this save made it; one that was there before is not listed.
    if (!settings_.useSampleMap && !fs::is_directory(folder, ec)) {
        if (!fs::create_directories(folder, ec) || ec) {
            Fail("cannot create " + folder.string());
            return -1;
        }
        createdFolders_.push_back(folder);
    }

    // One entry per sample path with the saved zones that play it.
    BSampleWriteList list;
    for (BProgram* program : CollectPrograms())
        for (BZone* zone : program->GetZones())
            if (zone != nullptr && zone->GetSample() != nullptr &&
                (kind_ != kKindGroup || zone->groupIndex == settings_.groupIndex))
                list.AddZone(zone, zone->GetSample()->path);
    for (BSampleWriteList::Entry& entry : list.Entries())
        if (const BPath* mapped = MappedTarget(entry.samplePath))
            entry.mappedTarget = *mapped;

    // What was there before is an earlier save's: an unfinished save leaves it.
    std::set<fs::path> before = FilesIn(folder);
    // Mapped files may lie outside the folder listed above, so those that already exist are added
    // one by one. Otherwise a cancelled save would delete a file it had merely replaced.
    for (const BSampleWriteList::Entry& entry : list.Entries()) {
        fs::path file;
        if (!entry.mappedTarget.IsEmpty() && entry.mappedTarget.ToFileSystemPath(file) && fs::exists(file, ec))
            before.insert(file);
    }
    AbortRequestProgress progress(settings_.abortRequest);
    std::vector<BSampleWriteList::IrReference*> noIrs; // the further files are written below
    std::vector<BProgram*> noWallpapers;
    // Set before the job starts, since the job may have moved some zones when it fails or is
    // cancelled, and the destructor has to move them back.
    temporaryFilesInUse_ = true;
    const int32_t written =
        RunWriteSamplesJob(FaceOf(settings_.engine)->GetEngineDialogs(), folderPath, false, list, noIrs, noWallpapers,
                           &progress, settings_.compressSamples, settings_.useSampleMap, settings_.direct);
    // Done before the result is looked at, so that the files of a cancelled or failed run are on
    // record too.
    for (BSampleWriteList::Entry& entry : list.Entries()) {
        WrittenSample& record = writtenSamples_.emplace_back();
        record.file = entry.resultPath;
        record.previous = entry.samplePath;
        record.zones = entry.zones;
        fs::path file;
        // Three kinds of file must not be listed for deletion: samples that were not written,
        // samples used where they are, whose result is their source, and files that were there
        // before the save.
        if (!entry.resultPath.IsEmpty() && entry.resultPath != entry.samplePath &&
            entry.resultPath.ToFileSystemPath(file) && before.count(file) == 0)
            writtenFiles_.push_back(file);
    }
    // The job answers 0 for written and 2 for a cancel; anything else is a failure.
    if (written == 2) {
        cancelled_ = true;
        Fail("save cancelled");
        return -1;
    }
    // Does not return yet: the error text makes the further files be skipped and leads to the
    // message box below.
    if (written != 0)
        Fail("samples not written");
    // The zones play the copies now: the patch stores what they play.
    for (SampleEntry& entry : samples_) {
        // Emptied so that the path swap in Save passes over these entries: their pool items
        // already name the copies.
        entry.written = BPath();
        entry.writtenInfo.reset();
        entry.writtenTime.reset();
    }
    // Moving a zone can give it another pool item, so the pointer collected earlier may be out of
    // date. The entry is found by its path before the save and takes the item its first zone uses
    // now.
    for (BSampleWriteList::Entry& entry : list.Entries())
        for (SampleEntry& sample : samples_)
            if (sample.source == entry.samplePath && !entry.zones.empty())
                sample.item = entry.zones.front()->GetSample();
    if (error_.empty())
        WriteFurtherFiles(folder, writtenFiles_, createdFolders_);
    if (!error_.empty()) {
        OV::GP::showMessageBox(kSamplesNotWrittenMessage, std::strlen(kSamplesNotWrittenMessage), OV::GP::kButtonsOK,
                               OV::GP::kButtonOK, OV::GP::kIconError, nullptr);
        return -1;
    }
    pathMode_ = PatchStreamContext::kPathRelative;
    samplesBase_ = settings_.target.GetFolder();
    return 0;
}

// Returns a pointer into the caller's map, or null when no map is in use, the source is not in it
// or its target is empty. The key is the path's ToString text, the same form in which
// SaveProgramWithSampleMap builds the map.
const BPath* PatchSaverWithSamples::MappedTarget(const BPath& source) const
{
    if (!settings_.useSampleMap || settings_.sampleMap == nullptr)
        return nullptr;
    const auto it = settings_.sampleMap->find(source.ToString());
    return it == settings_.sampleMap->end() || it->second.IsEmpty() ? nullptr : &it->second;
}

// --- PatchSaverMonolith --------------------------------------------------------------

PatchSaverMonolith::PatchSaverMonolith(const PatchSaverSettings& settings) : PatchSaverWithSamples(settings) {}

// Decides whether appending the patch is enough. An item in some other container counts as
// outside, while a patch without samples or further files passes.
bool PatchSaverMonolith::EverythingInsideTarget() const
{
    const auto inside = [this](const BPath& path) {
        return path.GetType() == BPath::kTypeContainer && path.GetContainerFilePath() == settings_.target;
    };
    for (const SampleEntry& entry : samples_)
        if (!inside(entry.source))
            return false;
    // A wallpaper left outside would be lost to a patch that names it by its
    // file name only, so both lists count.
    for (const std::vector<FurtherFileEntry>* list : {&impulseResponses_, &wallpapers_})
        for (const FurtherFileEntry& entry : *list)
            if (!inside(entry.source))
                return false;
    return true;
}

// A plain file is listed by its path and read when the container is written, so it must stay in
// place until then. False comes with a text in error_.
bool PatchSaverMonolith::AddToPackList(const BPath& source, const std::string& name)
{
    OV::GP::FileContainerContentSource content;
    content.name = name;
    fs::path file;
    std::error_code ec;
    if (source.ToFileSystemPath(file)) {
        const uintmax_t size = fs::file_size(file, ec);
        if (ec) {
            Fail("cannot read " + file.string());
            return false;
        }
        content.size = size;
        content.sourcePath = OV::GP::utf8ToWide(file.string());
        content.fromFile = true;
    } else {
        // An item of a monolith or container (the target's own, say) is no
        // file of its own: its bytes are taken now, before the target changes.
        BFile item;
        uint64_t size = 0;
        // The size is filled in by Open, so it is tested second, and before memory is taken for
        // it.
        if (item.Open(source, false, false, BFileBase::kAnyType, &size, nullptr) != kFileOK || size > kMonolithSizeLimit) {
            Fail("cannot read " + source.ToString());
            return false;
        }
        // The pack entry points at these bytes without owning them, so packedBytes_ has to live
        // until the container is written. SaveSamples empties both lists together.
        std::vector<uint8_t>& bytes = packedBytes_.emplace_back(static_cast<size_t>(size));
        // An empty item is a valid one: nothing is read and its entry is added with size 0.
        if (size != 0 && item.Read(bytes.data(), size) != size) {
            Fail("cannot read " + source.ToString());
            return false;
        }
        content.size = size;
        content.data = bytes.data();
    }
    packList_.push_back(std::move(content));
    return true;
}

namespace {

// A save of a container that holds everything appends the patch and a table
// of contents, and every earlier table stays. Past this many tables that name
// no current content the file is written afresh with one table, so that the
// chain a load walks stays short; below it the append keeps a save cheap.
constexpr uint64_t kMaxDeadTables = 64;

// With 64 dead tables the patch is still appended; the 65th brings on a fresh build.
bool NeedsCompaction(const BPath& target)
{
    fs::path file;
    return target.ToFileSystemPath(file) && ContainerDirectory::CountTables(file).deadTables > kMaxDeadTables;
}

} // namespace

// Chooses between two ways. If the target already holds everything and is not full of old tables,
// the pack list stays empty and WriteMonolith appends the patch alone. Otherwise the samples and
// further files are listed for a full build. The patch itself is added to the list by
// WriteMonolith in both cases.
int32_t PatchSaverMonolith::SaveSamples()
{
    LockEngine();
    packList_.clear();
    packedBytes_.clear();
    updateOnly_ = false;
    CollectSamples();
    CollectFurtherFiles();
    // A packed item has the container's time, which is set just after the
    // patch is written; the time of this save stands for it.
    packTime_ = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    // The tests run from cheap to costly, and NeedsCompaction, which counts the tables in the
    // file, comes last.
    if (settings_.target.Exists() && IsFileContainer(settings_.target) && EverythingInsideTarget() &&
        !NeedsCompaction(settings_.target)) {
        updateOnly_ = true;
        // The items stay where they are, so each keeps its source path and its own record and just
        // the time changes; the container is stamped with the same time afterwards.
        for (SampleEntry& entry : samples_) {
            entry.written = entry.source;
            entry.writtenTime = packTime_;
        }
        for (std::vector<FurtherFileEntry>* list : {&impulseResponses_, &wallpapers_})
            for (FurtherFileEntry& entry : *list)
                entry.written = BPath(LastName(entry.source).c_str(), false);
        return 0;
    }
    for (std::vector<FurtherFileEntry>* list : {&impulseResponses_, &wallpapers_})
        for (FurtherFileEntry& entry : *list)
            entry.written = BPath(entry.name.c_str(), false);
    // Measured for a full build alone, as an append adds no samples.
    if (IsTooBigForMonolith()) {
        OV::GP::showMessageBox(kMonolithTooBigMessage, std::strlen(kMonolithTooBigMessage), OV::GP::kButtonsOK,
                               OV::GP::kButtonOK, OV::GP::kIconError, nullptr);
        Fail(kMonolithTooBigMessage);
        return -1;
    }
    // The samples are packed straight from their sources, or compressed into a
    // staging folder beside the target first; the patch names each by its
    // (distinct) name inside the container.
    std::error_code ec;
    if (settings_.compressSamples && !samples_.empty()) {
        if (!settings_.target.ToFileSystemPath(stagingFolder_)) {
            Fail("the target is not a file on disk");
            return -1;
        }
        stagingFolder_ += ".~tmp__samples";
        // What an earlier run left under this name would otherwise be mixed with the new copies.
        fs::remove_all(stagingFolder_, ec);
        if (!fs::create_directories(stagingFolder_, ec) || ec) {
            Fail("cannot create " + stagingFolder_.string());
            stagingFolder_.clear();
            return -1;
        }
        // Lets the destructor remove the folder if the save does not finish; on the normal way
        // WriteMonolith does it.
        createdFolders_.push_back(stagingFolder_);
    }
    // packedSource is where the bytes come from, either the sample itself or its staged copy.
    // entry.written is the plain name under which the patch will store it.
    for (SampleEntry& entry : samples_) {
        BPath packedSource = entry.source;
        if (!stagingFolder_.empty()) {
            const fs::path copy = stagingFolder_ / entry.name;
            std::string error;
            if (!WriteCompressedCopy(entry.source, copy, error)) {
                Fail(error);
                OV::GP::showMessageBox(kSamplesNotWrittenMessage, std::strlen(kSamplesNotWrittenMessage),
                                       OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconError, nullptr);
                return -1;
            }
            writtenFiles_.push_back(copy);
            packedSource = BPath::FromFileSystemPath(copy);
            // Packed as is, so its record inside the container is the staged one's.
            if (!(entry.writtenInfo = ReadCompressedRecord(copy, error))) {
                Fail(error);
                return -1;
            }
        }
        if (!AddToPackList(packedSource, entry.name))
            return -1;
        if (!entry.writtenInfo) {
            // Packed from its header on: its record no longer knows where the
            // file begins (the loader asks the container).
            entry.writtenInfo = std::make_shared<BSampleInfo>();
            entry.writtenInfo->CopyValuesFrom(entry.item->info);
            // The subtraction must come before the header offset is set to 0. A header at 1000
            // with data at 1044 becomes a header at 0 with data at 44, counted from the start of
            // the packed item.
            entry.writtenInfo->dataOffset -= entry.writtenInfo->headerOffset;
            entry.writtenInfo->headerOffset = 0;
        }
        entry.written = BPath(entry.name.c_str(), false);
        entry.writtenTime = packTime_;
    }
    for (std::vector<FurtherFileEntry>* list : {&impulseResponses_, &wallpapers_})
        for (FurtherFileEntry& entry : *list)
            if (!AddToPackList(entry.source, entry.name))
                return -1;
    return 0;
}

// Brings the file's time and the cached knowledge about it into line after the container has been
// written and closed. The order matters: old entries go first, then the time is set, then the path
// is registered with it.
void PatchSaverMonolith::StampTarget(const fs::path& target)
{
    // Folder trees and times known from an earlier file of this name are stale.
    MonolithIndex::Remove(settings_.target);
    ContainerDirectory::Remove(target);
    // The patch stored this time for every packed item; the file takes it, so
    // that a slow pack still matches it on the next load.
    const std::chrono::sys_time<std::chrono::microseconds> at{std::chrono::microseconds(packTime_)};
    std::error_code ec;
    // The file clock may count from another starting point than the system clock, hence the
    // conversion. The time is then read back from the file for registering, since a file system
    // may store it more coarsely than it was given.
    fs::last_write_time(target, fs::file_time_type::clock::from_sys(at), ec);
    if (const std::optional<int64_t> time = LastWriteTime(settings_.target))
        RegisterContainerPath(settings_.target, static_cast<uint64_t>(*time));
}

// Leaves the packed samples untouched and adds the new patch with a new table of contents. Returns
// 0, or 1 with the reason in error_.
int32_t PatchSaverMonolith::AppendPatch(const fs::path& target)
{
    // Only the patch changes; anything else to pack needs the whole build.
    if (packList_.size() != 1) {
        Fail("nothing but the patch can be appended");
        return 1;
    }
    OV::GP::FileContainerContentSource& patch = packList_.back();
    OV::GP::FileContainerStorage container;
    if (!container.open(OV::GP::utf8ToWide(target.string()), std::string(), OV::GP::kModeUpdate, 0,
                        OV::GP::FileContainerStorage::kUnlimited)) {
        Fail("cannot open " + target.string() + " for writing");
        return 1;
    }
    // Without a patch of that name this file is not the one the samples came
    // from as a patch of this kind: nothing is written, and the save says so.
    if (!container.openContent(patch.name)) {
        Fail("the container holds no " + patch.name);
        return 1;
    }
    // The newest entry of a name wins by its index: one past the newest table
    // of contents, and past the patch it replaces.
    const OV::GP::FileContainerContentInfo* current = container.openedContent();
    // With three tables the new entry gets index 3. If the patch it replaces already has index 5,
    // it gets 6, as a lower number would leave the old patch in force.
    uint32_t index = static_cast<uint32_t>(container.tocs().size());
    if (current != nullptr && current->revision >= index)
        index = current->revision + 1;
    patch.revision = index;
    if (container.appendContentList(packList_, false, true).empty()) {
        Fail("could not append the patch to " + target.string());
        return 1;
    }
    // Closed before the stamp, because a write that came later would move the file's time on
    // again.
    container.closeAll();
    StampTarget(target);
    return 0;
}

// Writes everything on the pack list into a new container and then lets the zones play from it.
// Returns 0, or 1 with the reason in error_ or for Save to supply.
int32_t PatchSaverMonolith::BuildContainer(const fs::path& target)
{
    // Built beside the target and renamed over it: a failure leaves the earlier file.
    fs::path building = target;
    building += ".~tmp__fc";
    std::error_code ec;
    {
        // The block ends the container's life before the rename. It is closed on failure as well,
        // so that the unfinished file can be removed.
        OV::GP::FileContainerStorage container;
        const bool built = container.open(OV::GP::utf8ToWide(building.string()), std::string(), OV::GP::kModeWrite,
                                          0, OV::GP::FileContainerStorage::kUnlimited) &&
                           !container.appendContentList(packList_, false, true).empty();
        container.closeAll();
        if (!built) {
            fs::remove(building, ec);
            Fail("could not write the container " + target.string());
            return 1;
        }
    }
    fs::rename(building, target, ec);
    if (ec) {
        // As in RenameOver, the text is made first because the removal overwrites ec.
        Fail("cannot replace " + target.string() + ": " + ec.message());
        fs::remove(building, ec);
        return 1;
    }
    StampTarget(target);
    // The pool's file reader knows no compressed samples: the zones keep
    // playing their sources, as after a save of compressed copies beside the patch.
    if (settings_.compressSamples)
        return 0;

    // The zones now play the packed copies, with the container's time, so that
    // a later save stores what the file holds. Every zone is gathered before
    // any moves: a released item's memory may be reused by a new one.
    struct Move {
        BProgram* program;
        BZone* zone;
        BPath packed;
    };
    std::vector<Move> moves;
    const std::vector<BProgram*> programs = CollectPrograms();
    for (const SampleEntry& entry : samples_) {
        // Entries without an item, or whose item belongs to no pool, have no zones to move here.
        if (entry.item == nullptr || entry.item->pool == nullptr)
            continue;
        BPath packed;
        if (!packed.MakeContainerPath(settings_.target, BPath(entry.name.c_str(), false)))
            return 1;
        // Zones are matched by comparing item pointers, which is reliable just as long as no zone
        // has been given another sample; hence the separate loop for the moves.
        for (BProgram* program : programs)
            for (BZone* zone : program->GetZones())
                if (zone != nullptr && zone->GetSample() == entry.item)
                    moves.push_back({program, zone, packed});
    }
    for (const Move& move : moves) {
        if (LoadZoneSample(nullptr, move.program, *move.zone, move.packed, false, true, nullptr, nullptr, false) !=
            BEngineTypes::kZoneSampleLoaded) {
            Fail("could not play the samples from the container");
            return 1;
        }
    }
    return 0;
}

// The patch goes in as "patch" with the target's extension, "patch.xyz" for "Piano.xyz", which is
// the name AppendPatch looks for in an existing container. It is added last, and AppendPatch takes
// it from the end of the list. The file given must exist until this returns; Save deletes it
// afterwards.
int32_t PatchSaverMonolith::WriteMonolith(const std::filesystem::path& patchFile, const BinPatchHeader&)
{
    fs::path target;
    if (!settings_.target.ToFileSystemPath(target))
        return 1;
    std::error_code ec;
    OV::GP::FileContainerContentSource patch;
    patch.name = "patch." + settings_.target.GetExtension(false);
    patch.size = fs::file_size(patchFile, ec);
    if (ec)
        return 1;
    patch.sourcePath = OV::GP::utf8ToWide(patchFile.string());
    patch.fromFile = true;
    packList_.push_back(std::move(patch));
    const int32_t result = updateOnly_ ? AppendPatch(target) : BuildContainer(target);
    // The compressed copies live on inside the container only.
    if (!stagingFolder_.empty())
        fs::remove_all(stagingFolder_, ec);
    return result;
}

// --- The engine's save ---------------------------------------------------------------

std::unique_ptr<PatchSaver> MakePatchSaver(int32_t kind, const PatchSaverSettings& settings)
{
    // The number is the same as the sample mode. Save branches on the setting while the overridden
    // methods come from the class, so both must agree. Any other number gives null.
    switch (kind) {
    case 0: return std::make_unique<PatchSaver>(settings);
    case 1: return std::make_unique<PatchSaverWithSamples>(settings);
    case 2: return std::make_unique<PatchSaverMonolith>(settings);
    default: return nullptr;
    }
}

// If error is given it is set in every case, to an empty text after a save without trouble.
int32_t SavePatch(const PatchSaverSettings& settings, std::string* error)
{
    // Declared before the saver and so ended after it: the saver's destructor may still move zones
    // and delete files, and that falls inside the busy time.
    GlobalBusyScope busy;
    std::unique_ptr<PatchSaver> saver = MakePatchSaver(settings.sampleMode, settings);
    if (saver == nullptr) {
        if (error != nullptr)
            *error = "unknown sample mode";
        return PatchSaver::kFailed;
    }
    const int32_t result = saver->Save();
    if (error != nullptr)
        *error = saver->GetError();
    return result;
}

// Sets the fields listed here and leaves the others, such as the engine and the group index, as
// they were. It must run before GuardSavedSlots and Save. The sample map is kept as a pointer, so
// the caller's map has to last until the save is over.
void PatchSaver::Setup(int32_t containerIndex, int32_t programIndex, const BPath& patchPath, const BPath& sampleFolder,
                       int32_t kind, uint8_t pathOption, uint8_t direct, int32_t bankProgram, uint8_t compress,
                       uint8_t useSampleMap, const std::map<std::string, BPath>* sampleMap)
{
    settings_.containerIndex = containerIndex;
    settings_.programIndex = programIndex;
    settings_.target = patchPath;
    settings_.samplesFolder = sampleFolder;
    settings_.sampleMode = kind;
    settings_.absoluteSamplePaths = pathOption != 0;
    settings_.direct = direct != 0;
    settings_.bankProgram = bankProgram;
    settings_.compressSamples = compress != 0;
    settings_.useSampleMap = useSampleMap != 0;
    settings_.sampleMap = sampleMap;
    // The end is excluded: slot 5 gives the range 5 to 6.
    settings_.firstContainer = containerIndex;
    settings_.endContainer = containerIndex + 1;
}

// Counts the save for the usage data, drops stale script automation and then runs Save. The
// automation is addressed by a rack-wide program number, slot index times kProgramsPerSlot, which
// is the slot's first program.
int32_t RunEngineSave(PatchSaver& saver)
{
    GlobalBusyScope busy;
    // Taken here already because the automation is changed before Save would take it; the call
    // inside Save then does nothing.
    saver.GuardSavedSlots();
    const PatchSaverSettings& options = saver.GetSettings();
    BEngineOperations* engine = FaceOf(options.engine);
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    const int32_t containerIndex = options.containerIndex;
    // Null for a multi and for an index outside the rack, which skips both the slot's count and
    // the automation step.
    BProgramContainer* container =
        rack != nullptr && containerIndex >= 0 && containerIndex < BBank::kSlotCount ? rack->GetSlot(containerIndex)
                                                                                    : nullptr;
    // A save of one chosen program is not counted. A slot whose kind is neither bank nor
    // instrument adds nothing either.
    if (options.programIndex == -1) {
        if (containerIndex == -1)
            UsageTimeTracker::instance().countSave(0);
        else if (container != nullptr && container->slotKind == BProgramContainer::kKindBank)
            UsageTimeTracker::instance().countSave(2);
        else if (container != nullptr && container->slotKind == BProgramContainer::kKindInstrument)
            UsageTimeTracker::instance().countSave(1);
    }
    // Automation of script parameters the scripts no longer declare is not saved.
    if (container != nullptr && container->GetProgram(0) != nullptr)
        for (int32_t slot = 0; slot < BProgram::kScriptSlots; ++slot)
            engine->RemoveScriptSlotAutomation(containerIndex * BBank::kProgramsPerSlot, slot, true);
    const int32_t result = saver.Save();
    // The && binds before the ?:, so a cancelled save with a sample map gives -2 and every other
    // case keeps Save's own result.
    return options.useSampleMap && saver.IsCancelled() ? -2 : result;
}

// The saver lives inside this call, so by the time the caller has the result an unfinished save
// has been undone and the engine lock released. An unknown kind gives -1.
int32_t SavePatch(BEngine& engine, int32_t containerIndex, int32_t programIndex, const BPath& patchPath,
                  const BPath& sampleFolder, int32_t kind, uint8_t pathOption, uint8_t direct, int32_t bankProgram,
                  uint8_t compress, uint8_t useSampleMap, const std::map<std::string, BPath>* sampleMap)
{
    PatchSaverSettings base;
    base.engine = &engine;
    std::unique_ptr<PatchSaver> saver = MakePatchSaver(kind, base);
    if (saver == nullptr)
        return -1;
    saver->Setup(containerIndex, programIndex, patchPath, sampleFolder, kind, pathOption, direct, bankProgram, compress,
                 useSampleMap, sampleMap);
    return RunEngineSave(*saver);
}

// Sources and targets are paired by position. What the longer list has left over is ignored, and
// if a source occurs twice its later target wins.
int32_t SaveProgramWithSampleMap(BEngine& engine, const std::vector<BPath>& sources, const std::vector<BPath>& targets,
                                 int32_t slot, const BPath& patchPath, bool compress)
{
    std::map<std::string, BPath> map;
    for (size_t i = 0; i < sources.size() && i < targets.size(); ++i)
        map[sources[i].ToString()] = targets[i];
    // Saves the slot in its current form, with no program index, as kind 1 with sample files. The
    // sample folder is empty, so the default one is worked out from the patch path. The map is a
    // local, which is enough because the saver that points to it is gone before this returns.
    return SavePatch(engine, slot, -1, patchPath, BPath(), 1, 1, 1, -1, compress ? 1 : 0, 1, &map);
}

/*
 * Keeps three tables of file paths that a patch's objects refer to by index, and settles missing
 * or changed files. When writing, the Add methods append a path and write its index, and
 * WriteFileReferences stores the tables, so it has to follow the last Add. When reading,
 * ReadFileReferences fills the tables, ResolveMissingFiles compares them with the disk and swaps
 * in what was found, and the Ref methods turn stored indices back into paths. modeWord_ serves
 * both directions: an application version for a reader, a path mode for a writer.
 */
#include "formats/serialization/PatchStreamContext.h"

#include "formats/files/BLibraryInfo.h"
#include "formats/files/MonolithIndex.h"
#include "formats/serialization/BSerError.h"
#include "formats/serialization/ProgressGlue.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;

// Shared by the whole process. The release store and the acquire load make what the setter
// prepared beforehand visible to a thread that builds a context.
std::atomic<PatchStreamContext::ServicesLookup> servicesLookup{nullptr};

// A count read from the file has to fit in what remains, at `minBytes` per entry.
uint32_t readCount(OV::GP::Stream& stream, uint32_t minBytes)
{
    const uint32_t count = stream.readUInt32();
    SER::CheckRead(stream);
    const int64_t remaining = stream.storage()->remaining();
    // This bounds the allocation the caller makes from the count: with 400 bytes left and 1 byte
    // per entry, a count of 1000 throws. The 64-bit product cannot wrap, and a negative
    // remaining() skips the check.
    if (remaining >= 0 && int64_t{count} * minBytes > remaining)
        throw SER::BStreamBadRead();
    return count;
}

// Expects the table size after the append, so the entry just added gets size - 1. The path must be
// the one whose emptiness decided the append, or the index would name another entry.
void writeIndex(OV::GP::Stream& stream, const BPath& path, size_t size)
{
    stream.writeInt32(path.IsEmpty() ? -1 : static_cast<int32_t>(size - 1));
}

uint64_t timeToSeconds(int64_t time)
{
    // Special times are stored as 0, so the infinities do not survive a save. Ordinary times lose
    // their fraction: 1999999 microseconds become 1 second.
    if (ClassifyDurationSpecial(time) != 5)
        return 0;
    return static_cast<uint64_t>(time / kMicrosPerSecond);
}

int64_t secondsToTime(uint64_t stored)
{
    if (stored == 0)
        return PatchFileTime::kNoTime;
    // The signed cast brings back times before 1970, which timeToSeconds stored as wrapped
    // unsigned values.
    const auto seconds = static_cast<int64_t>(stored);
    // Both limits are tested before the multiplication, which would otherwise overflow. Anything
    // above 9223372036854 seconds becomes plus infinity.
    if (seconds > std::numeric_limits<int64_t>::max() / kMicrosPerSecond)
        return PatchFileTime::kPlusInfinity;
    if (seconds < std::numeric_limits<int64_t>::min() / kMicrosPerSecond + 1)
        return PatchFileTime::kMinusInfinity;
    return seconds * kMicrosPerSecond;
}

// Stored minus actual in whole seconds; false when either side is special.
bool secondsApart(int64_t stored, int64_t actual, int32_t& difference)
{
    if (ClassifyDurationSpecial(stored) != 5 || ClassifyDurationSpecial(actual) != 5)
        return false;
    const int64_t d = stored / kMicrosPerSecond - actual / kMicrosPerSecond;
    // A difference that does not fit saturates to the positive maximum, even when it is negative.
    // The callers take the absolute value and compare it with small limits, so the sign does not
    // matter there.
    if (d > std::numeric_limits<int32_t>::max() || d < std::numeric_limits<int32_t>::min())
        difference = std::numeric_limits<int32_t>::max();
    else
        difference = static_cast<int32_t>(d);
    return true;
}

bool isContainerPath(const BPath& path)
{
    const int32_t type = path.GetType();
    return type == BPath::kTypeMonolith || type == BPath::kTypeContainer;
}

} // namespace

int32_t ClassifyDurationSpecial(int64_t value)
{
    if (value == PatchFileTime::kNoTime)
        return 0;
    if (value == PatchFileTime::kMinusInfinity)
        return 1;
    if (value == PatchFileTime::kPlusInfinity)
        return 2;
    return 5;
}

// The path is not kept here, since the map key holds it. resolvedPath has to start empty because
// HasUnresolved and ApplyFileResolutions read an empty one as not found.
PathMapEntry::PathMapEntry(const BPath&) {}

bool MissingFileKeyLess::operator()(const BPath& a, const BPath& b) const
{
    const TConvertWrapper* ca = a.GetConverter();
    const TConvertWrapper* cb = b.GetConverter();
    if (ca != nullptr || cb != nullptr) {
        // With exactly one converter the path that has it sorts first. This keeps the two groups
        // apart, so the two different comparisons never mix within a group and the order stays
        // consistent for the map.
        if (ca == nullptr || cb == nullptr)
            return ca != nullptr;
        // Making one side a string_view compares the characters; two plain char pointers would be
        // compared by address.
        return a.GetPersistentText().c_str() < std::string_view(b.GetPersistentText().c_str());
    }
    return a.LessByName(b);
}

PathMap::value_type* PathMap::Find(const BPath& key)
{
    const auto entry = find(key);
    return entry != end() ? &*entry : nullptr;
}

const PathMap::value_type* PathMap::Find(const BPath& key) const
{
    const auto entry = find(key);
    return entry != end() ? &*entry : nullptr;
}

bool PathMap::HasUnresolved() const
{
    // Changed files do not count here, because CollectMissingFiles enters them with their own path
    // as resolvedPath.
    return std::any_of(begin(), end(), [](const value_type& item) {
        return item.second.resolvedPath.IsEmpty() && item.second.state != PathMapEntry::kStateIgnored;
    });
}

PatchStreamContext::PatchStreamContext()
{
    // The array has no initializer in the class, so its entries would be indeterminate without
    // this; -1 cannot be a slot index.
    slotRemap.fill(-1);
}

PatchStreamContext::~PatchStreamContext() = default;

namespace {
std::atomic<PatchStreamContext::UnresolvedNameListener> g_unresolvedNameListener{nullptr};
} // namespace

void PatchStreamContext::SetUnresolvedNameListener(UnresolvedNameListener listener)
{
    g_unresolvedNameListener.store(listener);
}

void PatchStreamContext::ReportUnresolvedName(PatchStreamContext* context, const char* what, std::string_view text)
{
    // Loaded once, so that the null test and the call use the same pointer even if another thread
    // replaces the listener in between.
    const UnresolvedNameListener listener = g_unresolvedNameListener.load();
    if (listener == nullptr)
        return;
    std::string copy(text);
    // emplace reports false when this pair of kind and text was heard before. A name met while no
    // listener is set is not recorded, so it can still be reported later.
    if (context != nullptr && !context->reportedNames_.emplace(what, copy).second)
        return;
    listener(what, copy);
}

void PatchStreamContext::SetServicesLookup(ServicesLookup lookup)
{
    servicesLookup.store(lookup, std::memory_order_release);
}

std::unique_ptr<PatchStreamContext> PatchStreamContext::ForReading(BEngine* engine, const BPath& patchFolder,
                                                                   int32_t libraryKey1, int32_t libraryKey2,
                                                                   uint32_t appVersion)
{
    auto context = std::make_unique<PatchStreamContext>();
    context->engine_ = engine;
    if (const ServicesLookup lookup = servicesLookup.load(std::memory_order_acquire); engine != nullptr && lookup != nullptr)
        context->services_ = lookup(engine);
    context->patchFolder_ = patchFolder;
    context->libraryKey1_ = libraryKey1;
    context->libraryKey2_ = libraryKey2;
    context->modeWord_ = appVersion;
    // The library folder is taken over only when it exists on disk. Otherwise it stays empty,
    // which ForWriting uses to rule out library-relative paths.
    if (const BLibraryInfo* library = BLibraryInfo::Find(static_cast<uint32_t>(libraryKey1),
                                                         static_cast<uint32_t>(libraryKey2));
        library != nullptr && library->GetContentFolder().IsExistingFolder())
        context->libraryFolder_ = library->GetContentFolder();
    return context;
}

std::unique_ptr<PatchStreamContext> PatchStreamContext::ForWriting(BEngine* engine, const BPath& patchFolder,
                                                                   int32_t libraryKey1, int32_t libraryKey2,
                                                                   int32_t pathMode)
{
    // The version passed is a placeholder: once writing_ is set, modeWord_ means the path mode,
    // and it is overwritten below.
    auto context = ForReading(engine, patchFolder, libraryKey1, libraryKey2, 0);
    context->writing_ = true;
    if (pathMode < kPathUnchanged || pathMode > kPathLibraryRelative)
        pathMode = kPathUnchanged;
    // Library-relative paths need the library's folder.
    if (pathMode == kPathLibraryRelative && context->libraryFolder_.IsEmpty())
        pathMode = kPathUnchanged;
    context->modeWord_ = static_cast<uint32_t>(pathMode);
    return context;
}

void PatchStreamContext::SetProgress(SER::ProgressObserver* observer, SER::UserAbortRequest* abortRequest)
{
    observer_ = observer;
    abortRequest_ = abortRequest;
}

void PatchStreamContext::AdoptProgressGlue(std::unique_ptr<SER::ProgressGlue> glue)
{
    // Taking a new glue destroys the one owned before, so both raw pointers have to be renewed
    // with it.
    ownedGlue_ = std::move(glue);
    observer_ = ownedGlue_.get();
    abortRequest_ = ownedGlue_.get();
}

void PatchStreamContext::ProgressBegin(const char* label, int32_t total)
{
    if (observer_ != nullptr)
        observer_->Begin(label, total);
}

void PatchStreamContext::ProgressBeginPart(const char* label, int32_t total)
{
    if (observer_ != nullptr)
        observer_->BeginPart(label, total);
}

void PatchStreamContext::ProgressStepMain()
{
    if (observer_ != nullptr)
        observer_->StepMain();
}

void PatchStreamContext::ProgressStepPart()
{
    if (observer_ != nullptr)
        observer_->StepPart();
    // Runs even without an observer, so an abort request alone can stop the load. The exception
    // leaves from inside the object's reader.
    CheckAbort();
}

void PatchStreamContext::CheckAbort()
{
    if (abortRequest_ != nullptr && abortRequest_->IsAbortRequested())
        throw SER::BUserAbort();
}

// --- Path tables ----------------------------------------------------------------

BPath PatchStreamContext::TransformPath(const BPath& path) const
{
    // A reading context has no path mode, so its paths pass through unchanged.
    if (!writing_ || path.IsEmpty())
        return path;
    BPath out;
    switch (GetPathMode()) {
    case kPathRelative:
        out = path;
        // ReadTablePath undoes this by resolving relative paths against the patch folder of the
        // loading context.
        out.MakeRelative(patchFolder_);
        return out;
    case kPathFileNameOnly:
        return path.GetFileName();
    case kPathLibraryRelative: {
        const int32_t type = path.GetType();
        // These types are already placeholders, which ReadTablePath resolves against the library
        // folder or the common files.
        if (type == BPath::kTypeLibrary || type == BPath::kTypeFactory)
            return path;
        path.ReplacePrefix(libraryFolder_, out, false);
        return out;
    }
    default:
        return path;
    }
}

void PatchStreamContext::AddPath(OV::GP::Stream& stream, const BPath& path)
{
    if (!path.IsEmpty())
        pathTable_.push_back(path);
    writeIndex(stream, path, pathTable_.size());
}

void PatchStreamContext::AddPathWithMode(OV::GP::Stream& stream, const BPath& path)
{
    AddPath(stream, TransformPath(path));
}

void PatchStreamContext::AddProgramFile(OV::GP::Stream& stream, const BPath& path, int32_t flag)
{
    BPath stored = TransformPath(path);
    // The append and the index both go by the transformed path, so they agree even if the
    // transformation leaves nothing.
    if (!stored.IsEmpty())
        programTable_.push_back({stored, flag});
    writeIndex(stream, stored, programTable_.size());
}

void PatchStreamContext::AddProgramFileUnchanged(OV::GP::Stream& stream, const BPath& path, int32_t flag)
{
    if (!path.IsEmpty())
        programTable_.push_back({path, flag});
    writeIndex(stream, path, programTable_.size());
}

void PatchStreamContext::AddSampleFile(OV::GP::Stream& stream, const BPath& path, int64_t fileTime, int32_t value)
{
    BPath stored = TransformPath(path);
    // The trailing 0 is the status, which belongs to the missing-file check and is not written to
    // the file.
    if (!stored.IsEmpty())
        sampleTable_.push_back({stored, fileTime, value, 0});
    writeIndex(stream, stored, sampleTable_.size());
}

void PatchStreamContext::ReadPathIndex(OV::GP::Stream& stream, BPath& target, bool hash) const
{
    const int32_t index = stream.readInt32();
    SER::CheckRead(stream);
    if (index < 0) {
        target.Clear();
        return;
    }
    // With three entries, 0 to 2 pass and 3 throws. The cast to size_t is sound because negative
    // values were handled above.
    if (static_cast<size_t>(index) >= pathTable_.size())
        throw SER::BWrongValue();
    target = pathTable_[static_cast<size_t>(index)];
    // Paths from ReadTablePath were hashed there, but one put in by ApplyFileResolutions may not
    // be. The hash is made on the caller's copy, not on the table entry.
    if (hash && !target.IsHashValid())
        target.GetHash();
}

void PatchStreamContext::ReadPathRef(OV::GP::Stream& stream, BPath& target) const
{
    ReadPathIndex(stream, target, true);
}

void PatchStreamContext::ReadPathRefNoHash(OV::GP::Stream& stream, BPath& target) const
{
    ReadPathIndex(stream, target, false);
}

void PatchStreamContext::ReadProgramFileRef(OV::GP::Stream& stream, BPath& target, int32_t& flag) const
{
    const int32_t index = stream.readInt32();
    SER::CheckRead(stream);
    // Set before the early return, so that an empty reference still gives the caller a defined
    // flag.
    flag = 0;
    if (index < 0) {
        target.Clear();
        return;
    }
    if (static_cast<size_t>(index) >= programTable_.size())
        throw SER::BWrongValue();
    const ProgramFileEntry& entry = programTable_[static_cast<size_t>(index)];
    target = entry.path;
    flag = entry.value;
    if (!target.IsHashValid())
        target.GetHash();
}

const PatchStreamContext::SampleFileEntry* PatchStreamContext::ReadSampleFileRef(OV::GP::Stream& stream) const
{
    const int32_t index = stream.readInt32();
    SER::CheckRead(stream);
    if (index < 0)
        return nullptr;
    if (static_cast<size_t>(index) >= sampleTable_.size())
        throw SER::BWrongValue();
    // The pointer leads into the table itself, so it must not be kept across a call that adds
    // samples or reads the tables anew.
    return &sampleTable_[static_cast<size_t>(index)];
}

// Stores each table as columns: the count, then the paths, then one further field after another
// for the whole table. ReadFileReferencesBody reads in the same order, so a change here needs the
// same change there and a new version. Entries added after this call would be missing from the
// chunk although their indices are already written.
void PatchStreamContext::WriteFileReferences(OV::GP::Stream& stream)
{
    chunkWriter_.BeginChunk(stream, kFileReferencesChunkId);
    stream.writeUInt16(kFileReferencesVersion);
    stream.writeUInt32(static_cast<uint32_t>(pathTable_.size()));
    for (const BPath& path : pathTable_)
        path.Write(stream);
    stream.writeUInt32(static_cast<uint32_t>(sampleTable_.size()));
    for (const SampleFileEntry& entry : sampleTable_)
        entry.path.Write(stream);
    for (const SampleFileEntry& entry : sampleTable_)
        stream.writeUInt64(timeToSeconds(entry.fileTime));
    for (const SampleFileEntry& entry : sampleTable_)
        stream.writeInt32(entry.value);
    stream.writeUInt32(static_cast<uint32_t>(programTable_.size()));
    for (const ProgramFileEntry& entry : programTable_)
        entry.path.Write(stream);
    for (const ProgramFileEntry& entry : programTable_)
        stream.writeInt16(static_cast<int16_t>(entry.value));
    chunkWriter_.EndChunk(stream, kFileReferencesChunkId);
}

void PatchStreamContext::ReadTablePath(OV::GP::Stream& stream, BPath& target) const
{
    if (!target.Read(stream))
        throw SER::BStreamBadRead();
    switch (target.GetType()) {
    case BPath::kTypeLibrary:
        target = target.ResolvePlaceholder(libraryFolder_);
        break;
    case BPath::kTypeFactory:
        target = target.ResolveAgainstCommonFiles();
        break;
    default:
        // A relative path stays relative when the context has no patch folder to resolve it
        // against.
        if (!target.IsEmpty() && !target.IsAbsolute() && !patchFolder_.IsEmpty()) {
            target = BPath::ResolveAgainst(target, patchFolder_);
            target.Normalize();
        }
        break;
    }
    // Comes last because the branches above may replace the path, and the hash must belong to the
    // final one.
    if (!target.IsHashValid())
        target.GetHash();
}

void PatchStreamContext::ReadFileReferencesBody(OV::GP::Stream& stream, uint16_t chunkId)
{
    // The old chunk differs in three ways: it has no version word, no i32 value per sample, and it
    // holds the program flags as i32 instead of i16.
    const bool current = chunkId == kFileReferencesChunkId;
    if (!current && chunkId != kOldFileReferencesChunkId)
        throw SER::BWrongChunk();
    if (current) {
        const uint16_t version = stream.readUInt16();
        SER::CheckRead(stream);
        if (version < kFileReferencesVersion)
            throw SER::BWrongValue();
        // A newer version gets its own exception, so that a caller can tell it from a damaged
        // file.
        if (version > kFileReferencesVersion)
            throw SER::BFutureVersion();
    }
    // Read into fresh tables so that a damaged chunk leaves the context as it was.
    std::vector<BPath> paths;
    std::vector<SampleFileEntry> samples;
    std::vector<ProgramFileEntry> programs;

    paths.resize(readCount(stream, 1));
    for (BPath& path : paths)
        ReadTablePath(stream, path);
    samples.resize(readCount(stream, 1));
    for (SampleFileEntry& entry : samples)
        ReadTablePath(stream, entry.path);
    for (SampleFileEntry& entry : samples) {
        entry.fileTime = secondsToTime(stream.readUInt64());
        SER::CheckRead(stream);
    }
    // Samples from an old chunk keep the default value 0.
    if (current) {
        for (SampleFileEntry& entry : samples) {
            entry.value = stream.readInt32();
            SER::CheckRead(stream);
        }
    }
    programs.resize(readCount(stream, 1));
    for (ProgramFileEntry& entry : programs)
        ReadTablePath(stream, entry.path);
    for (ProgramFileEntry& entry : programs) {
        entry.value = current ? stream.readInt16() : stream.readInt32();
        SER::CheckRead(stream);
    }
    // The tables are replaced only after the whole body was read. Pointers handed out by
    // ReadSampleFileRef become invalid here.
    pathTable_ = std::move(paths);
    sampleTable_ = std::move(samples);
    programTable_ = std::move(programs);
}

bool PatchStreamContext::ReadFileReferences(OV::GP::Stream& stream)
{
    SER::CheckRead(stream);
    OV::GP::IStorage* storage = stream.storage();
    const int64_t start = storage->tell();
    if (start < 0)
        throw SER::BStreamBadRead();
    // Seeks back on every way out, including the exceptions below, so the object reader starts at
    // the same position whether or not a table was found.
    struct Restore {
        OV::GP::IStorage* storage;
        int64_t position;
        ~Restore() { storage->seekImpl(position, OV::GP::kSeekBegin); }
    } restore{storage, start};

    for (;;) {
        // An end exactly between two chunks means there is no table. An end inside a chunk head is
        // caught by CheckRead and throws.
        if (storage->state() == OV::GP::kStateEnd || storage->remaining() == 0)
            return false;
        const uint16_t id = stream.readUInt16();
        const uint32_t length = stream.readUInt32();
        SER::CheckRead(stream);
        const int64_t remaining = storage->remaining();
        if (remaining >= 0 && remaining < int64_t{length})
            throw SER::BStreamBadRead();
        if (id == kFileReferencesChunkId || id == kOldFileReferencesChunkId) {
            ReadFileReferencesBody(stream, id);
            return true;
        }
        // Measured after the six bytes of the head: a chunk at 100 with length 50 leaves the
        // position at 106, so the next one starts at 156.
        const int64_t next = storage->tell() + int64_t{length};
        storage->seekImpl(next, OV::GP::kSeekBegin);
        // The position is compared as well as the stream state, because a seek that stopped
        // elsewhere would make the loop take body bytes for a chunk head.
        if (!stream.isGood() || storage->tell() != next)
            throw SER::BStreamBadRead();
    }
}

// --- Missing files ----------------------------------------------------------------

std::vector<BPath> PatchStreamContext::GetReferencedFiles() const
{
    // Empty paths and duplicates are passed on as they stand in the tables.
    std::vector<BPath> files = pathTable_;
    for (const SampleFileEntry& entry : sampleTable_)
        files.push_back(entry.path);
    for (const ProgramFileEntry& entry : programTable_)
        files.push_back(entry.path);
    return files;
}

void PatchStreamContext::InsertMissingFile(MissingFileTable& table, const BPath& path, int32_t state,
                                           const BPath* resolved, int64_t time)
{
    // The first entry for a path wins. With a table shared between loads, an earlier choice by the
    // user is kept and applied again.
    if (table.Find(path) != nullptr)
        return;
    BPath key = path;
    // The hash is made before the insertion because keys inside a map are const.
    if (!key.IsHashValid())
        key.GetHash();
    PathMapEntry entry(key);
    entry.state = state;
    entry.fileTime = time;
    if (resolved != nullptr)
        entry.resolvedPath = *resolved;
    table.emplace(std::move(key), std::move(entry));
}

bool PatchStreamContext::GetPlainFileTime(const BPath& path, int64_t& time)
{
    int64_t nanoseconds = 0;
    if (!path.GetFileTime(nanoseconds, 2))
        return false;
    // Nanoseconds to the microseconds of the path tables: 1500000000 becomes 1500000.
    time = nanoseconds / 1000;
    return true;
}

bool PatchStreamContext::GetContainerTime(const BPath& container, int64_t& time)
{
    uint64_t cached = 0;
    // A known time is taken without looking at the disk, so many samples in one container cost a
    // single file access.
    if (FindKnownContainerFileTime(container, cached)) {
        time = static_cast<int64_t>(cached);
        return true;
    }
    if (!GetPlainFileTime(container, time))
        return false;
    RegisterContainerPath(container, static_cast<uint64_t>(time));
    return true;
}

bool PatchStreamContext::TimesMatchPlain(int64_t stored, int64_t actual)
{
    int32_t d = 0;
    // Allows for coarse or rounded file times: 7 seconds apart still match, 8 do not. A special
    // time on either side never matches.
    return secondsApart(stored, actual, d) && std::abs(int64_t{d}) < 8;
}

// Containers copied across time zones or daylight-saving changes keep their
// contents, so whole-hour shifts within a day still count as the same file.
bool PatchStreamContext::TimesMatchContainer(int64_t stored, int64_t actual)
{
    int32_t d = 0;
    if (!secondsApart(stored, actual, d))
        return false;
    const int64_t a = std::abs(int64_t{d});
    // A shift of 7205 seconds leaves 5 after whole hours and matches; 5400 leaves 1800 and does
    // not. A difference of a full day, 86400, is already too much.
    return a < 8 || (a < 86400 && a % 3600 < 8);
}

void PatchStreamContext::CollectMissingFiles(MissingFileTable& table)
{
    // The context keeps only the address for GetMissingFileTable, so the table has to outlive its
    // use through the context.
    missingTable_ = &table;
    for (const BPath& path : pathTable_) {
        if (!path.IsEmpty() && path.IsFile() && !path.Exists())
            InsertMissingFile(table, path, PathMapEntry::kStateMissing, nullptr, PatchFileTime::kNoTime);
    }
    for (SampleFileEntry& entry : sampleTable_) {
        const BPath& path = entry.path;
        if (path.IsEmpty())
            continue;
        int64_t actual = PatchFileTime::kNoTime;
        if (isContainerPath(path)) {
            if (!GetContainerTime(path.GetContainerFilePath(), actual)) {
                InsertMissingFile(table, path, PathMapEntry::kStateMissing, nullptr, PatchFileTime::kNoTime);
                entry.status = kSampleMissing;
                continue;
            }
            // The stored time is that of the container file, not of the sample in it. A match
            // settles the case without asking whether the sample exists inside.
            if (TimesMatchContainer(entry.fileTime, actual)) {
                entry.status = kSampleUnchanged;
            } else if (path.Exists()) {
                // The path resolves to itself and carries the actual time. The sample's status is
                // not set here; ApplyFileResolutions takes it from this entry.
                InsertMissingFile(table, path, PathMapEntry::kStateChanged, &path, actual);
            } else {
                InsertMissingFile(table, path, PathMapEntry::kStateMissing, nullptr, PatchFileTime::kNoTime);
                entry.status = kSampleMissing;
            }
            continue;
        }
        if (path.Exists() && GetPlainFileTime(path, actual)) {
            if (TimesMatchPlain(entry.fileTime, actual))
                entry.status = kSampleUnchanged;
            else
                InsertMissingFile(table, path, PathMapEntry::kStateChanged, &path, actual);
        } else {
            InsertMissingFile(table, path, PathMapEntry::kStateMissing, nullptr, PatchFileTime::kNoTime);
            entry.status = kSampleMissing;
        }
    }
    for (const ProgramFileEntry& entry : programTable_) {
        // A program file whose value is not 0 is passed over even when it does not exist, so it
        // never raises the dialog.
        if (!entry.path.IsEmpty() && entry.value == 0 && !entry.path.Exists())
            InsertMissingFile(table, entry.path, PathMapEntry::kStateMissing, nullptr, PatchFileTime::kNoTime);
    }
}

void PatchStreamContext::ApplyFileResolutions(MissingFileTable& table)
{
    // An entry nobody found has no path to give: the reference keeps the path
    // it names (and a sample its missing status), so that its zone stays with
    // the stored record and the file can still be found later.
    auto resolution = [&table](const BPath& path) -> const PathMapEntry* {
        if (path.IsEmpty())
            return nullptr;
        const auto* found = table.Find(path);
        if (found == nullptr || found->second.state == PathMapEntry::kStateIgnored || found->second.resolvedPath.IsEmpty())
            return nullptr;
        return &found->second;
    };
    for (BPath& path : pathTable_) {
        if (const PathMapEntry* entry = resolution(path))
            path = entry->resolvedPath;
    }
    for (ProgramFileEntry& program : programTable_) {
        if (const PathMapEntry* entry = resolution(program.path))
            program.path = entry->resolvedPath;
    }
    for (SampleFileEntry& sample : sampleTable_) {
        const PathMapEntry* entry = resolution(sample.path);
        if (entry == nullptr)
            continue;
        sample.path = entry->resolvedPath;
        // This is a replacement for a missing file, or an entry without a known time. The time of
        // the new file decides whether it counts as the same sample or a changed one.
        if (entry->state == PathMapEntry::kStateMissing || entry->fileTime == PatchFileTime::kNoTime) {
            int64_t actual = PatchFileTime::kNoTime;
            bool match = false;
            if (isContainerPath(sample.path)) {
                match = GetContainerTime(sample.path.GetContainerFilePath(), actual) &&
                        TimesMatchContainer(sample.fileTime, actual);
            } else {
                match = GetPlainFileTime(sample.path, actual) && TimesMatchPlain(sample.fileTime, actual);
            }
            if (match) {
                sample.status = kSampleUnchanged;
            } else {
                sample.status = kSampleChanged;
                // When the time could not be read, actual is still kNoTime, and that replaces the
                // stored time.
                sample.fileTime = actual;
            }
        } else {
            // Works because the entry states and the sample statuses share their numbers: 2 is
            // changed and 3 is missing in both.
            sample.status = entry->state;
            sample.fileTime = entry->fileTime;
        }
    }
}

bool PatchStreamContext::ResolveMissingFiles(MissingFileTable& table, MissingFileResolver* resolver)
{
    // Needs the tables filled, and has to run before objects read their references, or they would
    // pick up the old paths.
    CollectMissingFiles(table);
    // Files that merely changed do not raise the dialog; they go straight to the apply step below.
    if (table.HasUnresolved()) {
        if (resolver == nullptr || !resolver->MayShowDialog()) {
            // Only a dialog that may not be shown is marked as cancelled here. When the user
            // cancels an open dialog, the function just returns false.
            if (resolver != nullptr)
                resolver->SetLoadCancelled();
            return false;
        }
        // A cancelled dialog ends the load; nothing half-chosen is applied.
        if (!resolver->ShowMissingFileDialog(patchFolder_, table))
            return false;
    }
    // Entries the user left ignored are still in the table at this point; their references keep
    // the stored paths and the load goes on.
    if (!table.empty())
        ApplyFileResolutions(table);
    return true;
}

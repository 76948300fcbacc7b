/*
 * Keeps a chain of saved instrument states per key in one disk file, so that edits can be walked
 * back and forward by position. Start copies a source in as the base, AddStep cuts off what lies
 * past the position and writes the new state there, and Restore copies one state out and moves the
 * position. The bytes lie in the file while their offsets and sizes are held in memory, so an
 * operation that changes one has to change the other under the same lock. The mutex is not
 * recursive: the private helpers expect it to be held and do not take it.
 */
#include "formats/files/BUndoBufferStore.h"

#include "formats/files/BAppSettings.h"
#include "formats/files/BFile.h"
#include "formats/files/FolderOperations.h"
#include "formats/files/UserFolders.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace {

// Either part may be null and is then left out. A failure at any stage gives an empty path, which
// the two open helpers below and OpenCreated turn into a failed open.
BPath InAppDataFolder(const char* folder, const char* file)
{
    BPath path = GetLocalAppDataFolder();
    if (path.IsEmpty()) return path;
    if (folder != nullptr && !path.Append(BPath(folder, true))) return BPath();
    if (file != nullptr && !path.Append(BPath(file, false))) return BPath();
    return path;
}

bool OpenForRead(BFile& file, const BPath& path)
{
    return !path.IsEmpty() && file.Open(path, false, false, BFileBase::kAnyType, nullptr, nullptr) == kFileOK;
}

bool OpenForUpdate(BFile& file, const BPath& path)
{
    return !path.IsEmpty() && file.Open(path, true, false, BFileBase::kAnyType, nullptr, nullptr) == kFileOK;
}

// Opening with create keeps old bytes; an emptied file is wanted.
bool OpenCreated(BFile& file, const BPath& path)
{
    if (path.IsEmpty() || file.Open(path, true, true, BFileBase::kAnyType, nullptr, nullptr) != kFileOK)
        return false;
    // Without the truncation a shorter new state would be followed by the tail of the old file.
    if (file.Seek(0, kFileSeekBegin) != kFileOK || file.Truncate() != kFileOK) {
        file.Close();
        return false;
    }
    return true;
}

bool IsValidKey(int32_t key)
{
    return key >= 0 && key < BUndoBufferStore::kKeyLimit;
}

} // namespace

BPath GetUndoTempPatchPath()
{
    return InAppDataFolder(nullptr, "Undo_tmp.qzi");
}

// Key 7 gives "UndoBuffer0007.bin". Keys below kKeyLimit have at most four digits, so their names
// are equally long; even the longest int32_t fits in the 32 characters.
BPath GetUndoBufferPath(int32_t key)
{
    char name[32];
    std::snprintf(name, sizeof name, "UndoBuffer%04d.bin", key);
    return InAppDataFolder("UndoBuffers", name);
}

BPath GetUndoBufferTempPath()
{
    return InAppDataFolder(nullptr, "UndoBuffer.tmp");
}

// Works on the files alone and leaves the store's entries as they are, so it belongs before the
// first recording: an entry made earlier would lose the bytes its offsets point at.
void PrepareUndoBufferFolder()
{
    const BPath folder = InAppDataFolder("UndoBuffers", nullptr);
    // Without a data folder there is nothing to prepare, and the deletion below must not run on an
    // empty path.
    if (folder.IsEmpty()) return;
    if (!folder.IsExistingFolder()) folder.CreateFolders(false);
    DeleteFolderContents(folder, false);
    GetUndoTempPatchPath().DeleteFile();
    GetUndoBufferTempPath().DeleteFile();
}

BUndoBufferStore& BUndoBufferStore::Instance()
{
    static BUndoBufferStore store;
    return store;
}

// The pointer leads into entries_ and holds until that vector grows or shrinks; use it under the
// lock that was taken for the search.
BUndoBufferStore::Entry* BUndoBufferStore::Find(int32_t key)
{
    const auto it = std::find_if(entries_.begin(), entries_.end(), [key](const Entry& e) { return e.key == key; });
    return it != entries_.end() ? &*it : nullptr;
}

const BUndoBufferStore::Entry* BUndoBufferStore::Find(int32_t key) const
{
    return const_cast<BUndoBufferStore*>(this)->Find(key);
}

// Sums the base and the steps up to the position, which is also the offset where the next state
// goes. With a base of 100 bytes, steps of 50 and 60 and position 1 the result is 150: the second
// step starts there and counts as redo.
int64_t BUndoBufferStore::KeptSize(const Entry& entry)
{
    int64_t size = entry.baseSize;
    for (int32_t i = 0; i < entry.position; ++i) size += entry.steps[static_cast<size_t>(i)].size;
    return size;
}

// A key that already has a history starts over: its file is emptied and its steps are forgotten.
// The source stays on disk whenever the copy does not succeed.
void BUndoBufferStore::Start(int32_t key, const BPath& source)
{
    std::lock_guard lock(mutex_);
    if (restoring_ || !IsValidKey(key)) return;
    BFile input;
    if (!OpenForRead(input, source)) return;
    const BPath bufferPath = GetUndoBufferPath(key);
    // A store used before start-up prepared the folder still records.
    const BPath folder = bufferPath.GetFolder();
    if (!folder.IsEmpty() && !folder.IsExistingFolder()) folder.CreateFolders(false);
    BFile buffer;
    if (!OpenCreated(buffer, bufferPath)) return;

    Entry* entry = Find(key);
    if (entry == nullptr) {
        entries_.push_back(Entry{});
        entry = &entries_.back();
        entry->key = key;
    }
    entry->steps.clear();
    entry->position = 0;
    entry->baseSize = static_cast<int64_t>(input.GetSize());
    const bool copied = buffer.CopyBytesFrom(input, static_cast<uint64_t>(entry->baseSize));
    input.Close();
    // Closing is part of the success test, since buffered bytes may fail to reach the disk only
    // then.
    const bool closed = buffer.Close() == kFileOK;
    if (!copied || !closed) {
        // A partial base would restore a broken instrument: keep no history at all.
        entries_.erase(entries_.begin() + (entry - entries_.data()));
        bufferPath.DeleteFile();
        return;
    }
    source.DeleteFile();
}

// Takes no lock itself, because the overload it calls does and a second lock on the same thread
// would hang or worse.
void BUndoBufferStore::AddStep(const BPath& source, int32_t action, int32_t parameter, int32_t value, int32_t key)
{
    AddStep(source, action, parameter, value, key, action < kCoalescingActionLimit);
}

// A key without an entry is ignored: a history begins with Start, as a step needs a base to go
// back to.
void BUndoBufferStore::AddStep(const BPath& source, int32_t action, int32_t parameter, int32_t value, int32_t key,
                               bool merge)
{
    std::lock_guard lock(mutex_);
    if (restoring_) return;
    Entry* entry = Find(key);
    if (entry == nullptr) return;

    BFile buffer;
    if (!OpenForUpdate(buffer, GetUndoBufferPath(key))) return;
    // Cut off the redo states in place; when that fails the buffer and its steps stay.
    if (entry->position < static_cast<int32_t>(entry->steps.size())) {
        if (buffer.Seek(KeptSize(*entry), kFileSeekBegin) != kFileOK || buffer.Truncate() != kFileOK) return;
        // The list shrinks only after the file did, so no step is lost while its bytes remain.
        // From here on steps.back() is the state at the position, which the merge test below
        // relies on.
        entry->steps.resize(static_cast<size_t>(entry->position));
    }

    // A merged step is written over the newest state, which is the end of the
    // file: the buffer keeps its layout of states one after another.
    const bool merging = merge && !entry->steps.empty() && !entry->steps.back().closed &&
                         entry->steps.back().action == action &&
                         entry->steps.back().parameter == parameter && entry->steps.back().value == value;
    BFile input;
    if (!OpenForRead(input, source)) return;
    // A merge reuses the newest step's offset; otherwise the state goes right behind the kept
    // ones.
    const int64_t offset = merging ? entry->steps.back().offset : KeptSize(*entry);
    const int64_t size = static_cast<int64_t>(input.GetSize());
    // The final truncation matters for merges. If a 60-byte state at offset 150 is replaced by one
    // of 40 bytes, the file must end at 190, because the next step is placed there.
    bool stored = buffer.Seek(offset, kFileSeekBegin) == kFileOK &&
                  buffer.CopyBytesFrom(input, static_cast<uint64_t>(size)) &&
                  buffer.Seek(offset + size, kFileSeekBegin) == kFileOK && buffer.Truncate() == kFileOK;
    input.Close();
    if (stored) stored = buffer.Close() == kFileOK;
    if (!stored) {
        // No step for a partial state; drop what was written of it. A merged
        // step's old state is gone with it.
        if (buffer.Seek(offset, kFileSeekBegin) == kFileOK) buffer.Truncate();
        if (merging) {
            entry->steps.pop_back();
            --entry->position;
        }
        return;
    }
    source.DeleteFile();
    // The merged state begins where the old one did, so offset, step count and position stay and
    // only the size changes.
    if (merging) {
        entry->steps.back().size = size;
        return;
    }
    entry->steps.push_back(Step{action, parameter, value, offset, size});
    ++entry->position;
    DropOldestBeyondBound(*entry);
}

// Closes the step at the position, which after an undo is not the last in the list. At position 0
// the base is current and there is nothing to close; during a restore the call is ignored.
void BUndoBufferStore::CloseNewestStep(int32_t key)
{
    std::lock_guard lock(mutex_);
    Entry* entry = Find(key);
    if (!restoring_ && entry != nullptr && entry->position > 0)
        entry->steps[static_cast<size_t>(entry->position - 1)].closed = true;
}

// Called right after a step was added, when the position is at the end and KeptSize covers the
// whole file. Example: base 100, steps of 50, 60 and 70, at most 2 steps. The base is dropped, the
// 180 bytes from offset 100 on are kept, the 50-byte state becomes the base, the other offsets go
// from 150 and 210 to 50 and 110, and the position from 3 to 2.
void BUndoBufferStore::DropOldestBeyondBound(Entry& entry)
{
    const BAppSettings& settings = BAppSettings::Get();
    // A setting of zero or less counts as 1. The shift turns megabytes into bytes in 64 bits,
    // since 2048 MB would already overflow an int32_t.
    const size_t maxSteps = static_cast<size_t>(std::max(1, settings.undoHistorySteps));
    const int64_t maxBytes = int64_t{std::max(1, settings.undoHistoryMegabytes)} << 20;
    // States dropped from the oldest on; the newest always stays.
    int64_t bytes = KeptSize(entry);
    size_t dropped = 0;
    while (dropped < entry.steps.size() && (entry.steps.size() - dropped > maxSteps || bytes > maxBytes)) {
        // The first state to go is the base, so the n-th dropped state after it is step n - 1,
        // counted from 1. The loop can consume the whole list; the newest step is then the base
        // and no step remains.
        bytes -= dropped == 0 ? entry.baseSize : entry.steps[dropped - 1].size;
        ++dropped;
    }
    if (dropped == 0) return;
    // A copy, not a reference: the erase below destroys the element while its offset is still
    // needed to shift the others.
    const Step newBase = entry.steps[dropped - 1];
    // The kept states move to the front of a new buffer file; when that
    // fails the history stays as long as it was.
    const BPath bufferPath = GetUndoBufferPath(entry.key);
    const BPath copyPath = GetUndoBufferTempPath();
    {
        // Both file objects end with this block, before the move replaces the buffer file.
        BFile buffer;
        BFile copy;
        if (!OpenForRead(buffer, bufferPath) || !OpenCreated(copy, copyPath)) return;
        const bool copied = buffer.Seek(newBase.offset, kFileSeekBegin) == kFileOK &&
                            copy.CopyBytesFrom(buffer, static_cast<uint64_t>(bytes));
        if (copy.Close() != kFileOK || !copied) {
            copyPath.DeleteFile();
            return;
        }
    }
    if (bufferPath.MoveFrom(copyPath) != kFileOK) {
        copyPath.DeleteFile();
        return;
    }
    // Memory follows only once the new file is in place; an earlier return leaves offsets that
    // still match the old file.
    entry.baseSize = newBase.size;
    entry.steps.erase(entry.steps.begin(), entry.steps.begin() + static_cast<std::ptrdiff_t>(dropped));
    for (Step& step : entry.steps) step.offset -= newBase.offset;
    entry.position = std::max(0, entry.position - static_cast<int32_t>(dropped));
}

// Position 3 with delta -1 wants state 2, which is steps[1]; state 0 is the base at offset 0. A
// positive delta is a redo and works as long as no AddStep has cut those states off.
bool BUndoBufferStore::Restore(int32_t key, const BPath& target, int32_t delta)
{
    std::lock_guard lock(mutex_);
    if (delta == 0) return false;
    Entry* entry = Find(key);
    if (entry == nullptr) return false;
    // Added in 64 bits so that an extreme delta cannot overflow before the range check.
    const int64_t wanted = static_cast<int64_t>(entry->position) + delta;
    if (wanted < 0 || wanted > static_cast<int64_t>(entry->steps.size())) return false;

    BFile buffer;
    if (!OpenForRead(buffer, GetUndoBufferPath(key))) return false;
    BFile output;
    if (!OpenCreated(output, target)) return false;
    int64_t offset = 0;
    int64_t size = entry->baseSize;
    if (wanted > 0) {
        const Step& step = entry->steps[static_cast<size_t>(wanted - 1)];
        offset = step.offset;
        size = step.size;
    }
    const bool copied = buffer.Seek(offset, kFileSeekBegin) == kFileOK &&
                        output.CopyBytesFrom(buffer, static_cast<uint64_t>(size));
    if (!copied || output.Close() != kFileOK) return false;
    entry->position = static_cast<int32_t>(wanted);
    // A state walked back to is no drag in progress: the next edit is a step of its own.
    if (wanted > 0) entry->steps[static_cast<size_t>(wanted - 1)].closed = true;
    return true;
}

void BUndoBufferStore::Remove(int32_t key)
{
    std::lock_guard lock(mutex_);
    if (restoring_) return;
    // The predicate runs once per entry, so it can delete the file of an entry in the same pass
    // that drops it.
    std::erase_if(entries_, [key](const Entry& entry) {
        if (key >= 0 && entry.key != key) return false;
        GetUndoBufferPath(entry.key).DeleteFile();
        return true;
    });
}

// The object MoveFrom is called on is the destination. With two files, b goes to the temporary, a
// to b and the temporary to a; a failed move is answered by moving back what had moved, and the
// keys stay as they were. With no file on either side only the keys change.
void BUndoBufferStore::SwapKeys(int32_t a, int32_t b)
{
    std::lock_guard lock(mutex_);
    if (a == b) return;
    // Files first: entries that trade keys without their files would restore
    // another program's states.
    const BPath pathA = GetUndoBufferPath(a);
    const BPath pathB = GetUndoBufferPath(b);
    const bool hasA = pathA.Exists();
    const bool hasB = pathB.Exists();
    if (hasA && !hasB) {
        if (pathB.MoveFrom(pathA) != kFileOK) return;
    } else if (hasB && !hasA) {
        if (pathA.MoveFrom(pathB) != kFileOK) return;
    } else if (hasA && hasB) {
        const BPath temp = GetUndoBufferTempPath();
        if (temp.MoveFrom(pathB) != kFileOK) return;
        if (pathB.MoveFrom(pathA) != kFileOK) {
            pathB.MoveFrom(temp);
            return;
        }
        if (pathA.MoveFrom(temp) != kFileOK) {
            pathA.MoveFrom(pathB);
            pathB.MoveFrom(temp);
            return;
        }
    }
    // One pass with else: an entry just changed from a to b must not be changed back.
    for (Entry& entry : entries_) {
        if (entry.key == a)
            entry.key = b;
        else if (entry.key == b)
            entry.key = a;
    }
}

// Unlike Remove, this also works while a restore is in progress.
void BUndoBufferStore::Clear()
{
    std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) GetUndoBufferPath(entry.key).DeleteFile();
    entries_.clear();
}

// Another thread may change the answer once the lock is released, so AddStep looks the key up
// again itself.
bool BUndoBufferStore::HasHistory(int32_t key) const
{
    std::lock_guard lock(mutex_);
    return Find(key) != nullptr;
}

int32_t BUndoBufferStore::GetPosition(int32_t key) const
{
    std::lock_guard lock(mutex_);
    const Entry* entry = Find(key);
    return entry != nullptr ? entry->position : 0;
}

int32_t BUndoBufferStore::GetStepCount(int32_t key) const
{
    std::lock_guard lock(mutex_);
    const Entry* entry = Find(key);
    return entry != nullptr ? static_cast<int32_t>(entry->steps.size()) : 0;
}

// Returns a value because a pointer into the list could dangle as soon as the lock is gone.
std::optional<BUndoBufferStore::Step> BUndoBufferStore::GetStep(int32_t key, int32_t index) const
{
    std::lock_guard lock(mutex_);
    const Entry* entry = Find(key);
    if (entry == nullptr || index < 0 || index >= static_cast<int32_t>(entry->steps.size())) return std::nullopt;
    return entry->steps[static_cast<size_t>(index)];
}

void BUndoBufferStore::SetRestoring(bool restoring)
{
    std::lock_guard lock(mutex_);
    restoring_ = restoring;
}

bool BUndoBufferStore::IsRestoring() const
{
    std::lock_guard lock(mutex_);
    return restoring_;
}

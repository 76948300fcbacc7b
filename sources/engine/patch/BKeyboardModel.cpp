/*
 * Keeps the state of one instrument's on-screen keyboard and lets several threads change and read
 * it. The two update methods turn zones and start criteria into flag bits, from which the
 * automatic colours and types follow wherever no override is set. Names of keys pass through a
 * sequence count, so their reader repeats a copy that a write has overlapped. The named ranges
 * share one spin lock, and adding a range trims or frees the older ones so that no two overlap.
 * Their name buffers are reserved at reset, because the calls that name a range later only copy
 * into them.
 */
#include "engine/patch/BKeyboardModel.h"

#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "platform/CpuPause.h"
#include "uia/SpinLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

using OV::UIA::SpinGuard;

namespace {

// Shared by all models in the process. Switching it off leaves the looks already stored as they
// are; it only stops later updates.
std::atomic<bool> g_keyboardDisplayEnabled{true};

constexpr int32_t kFullNameClass = 3; // the 128-byte buffers of a pool string

bool IsKey(int32_t key)
{
    return key >= 0 && key < BKeyboardModel::kKeyCount;
}

// Range names keep a buffer for the longest name, so that naming a range from
// the script only copies. Without memory the name stays empty.
void ReserveName(BPoolString& name)
{
    // A name that already has its full buffer keeps it, so a repeated reset does not fill it
    // again.
    if (name.GetSizeClass() != kFullNameClass || name.GetData() == nullptr) {
        // 127 blanks and the terminator need 128 bytes, which brings the string to the buffer size
        // that CopyIntoName insists on. The zero written afterwards empties the text but leaves
        // the buffer in place.
        static const std::string blank(BKeyRecord::kNameChars, ' ');
        name.Clear();
        name.Assign(blank.c_str());
    }
    if (name.GetData() != nullptr)
        name.GetData()[0] = '\0';
}

// Leaves the name as it is when the full buffer is not there, rather than allocating one. Longer
// text is cut at 127 characters, and null text gives an empty name.
void CopyIntoName(BPoolString& name, const char* text)
{
    char* data = name.GetData();
    if (data == nullptr || name.GetSizeClass() != kFullNameClass)
        return;
    size_t length = text != nullptr ? ::strnlen(text, BKeyRecord::kNameChars) : 0;
    std::memcpy(data, text != nullptr ? text : "", length);
    data[length] = '\0';
}

// The name is emptied through its first byte, not released, so the slot can be named again without
// allocating.
void FreeRange(BKeyRange& range)
{
    range.lowKey = -1;
    range.highKey = -1;
    if (range.name.GetData() != nullptr)
        range.name.GetData()[0] = '\0';
}

} // namespace

BKeyboardModel::BKeyboardModel(BModelServices* engine, BProgram* instrument) : services_(engine), instrument_(instrument)
{
    Reset();
}

BKeyboardModel::~BKeyboardModel() = default;

void BKeyboardModel::SetKeyboardDisplayEnabled(bool enabled)
{
    g_keyboardDisplayEnabled.store(enabled);
}

bool BKeyboardModel::IsKeyboardDisplayEnabled()
{
    return g_keyboardDisplayEnabled.load();
}

// The parts are reset one after another, not as one step: a reader running at the same time can
// meet new keys beside old ranges.
void BKeyboardModel::Reset()
{
    ResetKeys();
    pressedMode_.exchange(0);
    ResetRanges();
    ResetDisplays();
}

void BKeyboardModel::ResetWithPool(BPoolMem* pool)
{
    {
        // The guard ends before Reset is called, because ResetRanges takes the same lock. The
        // names left without a buffer here get one there, from the new pool.
        SpinGuard guard(rangeLock_);
        for (BKeyRange& range : ranges_) {
            range.name.Clear(); // back to the pool it came from
            range.name.SetPool(pool);
        }
    }
    Reset();
}

// The sequence and version counts of a name are not set back to 0. Clearing a written name moves
// them on by 2 and 1, while a name that is already empty is left uncounted.
void BKeyboardModel::ResetKeys()
{
    for (BKeyRecord& record : keys_) {
        {
            SpinGuard guard(record.nameLock);
            // A written name is zero-filled behind its end: word 0 is 0 only when empty.
            if (record.nameWords[0].load(std::memory_order_relaxed) != 0)
                StoreName(record, nullptr); // counted, so that a shown name is taken back
        }
        record.keyColour.exchange(kColourUnmapped);
        record.keyType.exchange(kTypeNormal);
        record.keyFlags.exchange(0);
        record.pressedState.exchange(0);
        record.pressedChanges.exchange(0);
        record.colourOverride.exchange(0);
        record.typeOverride.exchange(0);
    }
}

void BKeyboardModel::ResetRanges()
{
    SpinGuard guard(rangeLock_);
    for (BKeyRange& range : ranges_) {
        ReserveName(range.name);
        range.lowKey = -1;
        range.highKey = -1;
    }
}

void BKeyboardModel::ResetDisplays()
{
    static constexpr float kFirst[BControllerDisplay::kValueCount] = {0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
    displays_[0].kind.store(3);
    displays_[1].kind.store(2);
    for (int32_t i = 0; i < BControllerDisplay::kValueCount; ++i) {
        displays_[0].values[i].store(kFirst[i]);
        displays_[1].values[i].store(0.0f);
    }
}

int32_t BKeyboardModel::AutomaticType(uint32_t flags)
{
    return (flags & BKeyRecord::kKeySwitch) != 0 ? kTypeKeySwitch : kTypeNormal;
}

// The key switch bit wins over the mapped bit: flags 3 give colour 4, flags 1 give 19 and flags 0
// give 20.
int32_t BKeyboardModel::AutomaticColour(uint32_t flags)
{
    if ((flags & BKeyRecord::kKeySwitch) != 0)
        return kColourKeySwitch;
    return (flags & BKeyRecord::kMapped) != 0 ? kColourMapped : kColourUnmapped;
}

// Codes outside the table fall back to the look of an automatic colour: above 20 gives 16, the
// same as mapped (19), and below 0 gives 17, the same as unmapped (20).
int32_t BKeyboardModel::DisplayColour(int32_t colour)
{
    // Colour codes 0..20 in order.
    static constexpr int32_t kTable[kMaxColour + 1] = {17, 17, 3, 5, 0, 10, 8, 11, 1, 2, 4,
                                                       6, 7, 9, 11, 12, 13, 14, 15, 16, 17};
    if (colour > kMaxColour)
        return 16;
    if (colour < 0)
        return 17;
    return kTable[colour];
}

bool BKeyboardModel::UpdatesApply() const
{
    if (instrument_ == nullptr || !IsKeyboardDisplayEnabled())
        return false;
    // One key without a colour override is enough for the updates to go ahead.
    for (const BKeyRecord& record : keys_)
        if (record.colourOverride.load() == 0)
            return true;
    return false;
}

// Each key changes by an atomic operation on the one bit, so the mapped and key switch updates do
// not wipe out each other's result.
void BKeyboardModel::StoreFlag(uint32_t bit, const bool (&marked)[kKeyCount])
{
    for (int32_t key = 0; key < kKeyCount; ++key) {
        if (marked[key])
            keys_[key].keyFlags.fetch_or(bit);
        else
            keys_[key].keyFlags.fetch_and(~bit);
    }
}

// An override of 0 means automatic. Colour and type are decided separately, so a key can have a
// fixed colour and still follow its flags for the type.
void BKeyboardModel::ApplyAutomaticLooks()
{
    for (BKeyRecord& record : keys_) {
        const uint32_t flags = record.keyFlags.load();
        if (record.colourOverride.load() == 0)
            record.keyColour.exchange(AutomaticColour(flags));
        if (record.typeOverride.load() == 0)
            record.keyType.exchange(AutomaticType(flags));
    }
}

void BKeyboardModel::UpdateMappedKeys()
{
    if (!UpdatesApply())
        return;
    // Collected locally first, so that a key covered before and after the update never loses its
    // bit in between.
    bool mapped[kKeyCount] = {};
    for (const BZone* zone : instrument_->GetZones()) {
        if (zone == nullptr)
            continue;
        const int32_t low = zone->lowKey;
        const int32_t high = zone->highKey;
        // A zone counts only when both ends are keys: 100..130 marks nothing. With low above high
        // the loop below does not run.
        if (!IsKey(low) || !IsKey(high))
            continue;
        for (int32_t key = low; key <= high; ++key)
            mapped[key] = true;
    }
    StoreFlag(BKeyRecord::kMapped, mapped);
    ApplyAutomaticLooks();
}

void BKeyboardModel::UpdateKeySwitches()
{
    if (!UpdatesApply())
        return;
    bool switches[kKeyCount] = {};
    for (BGroup* group : instrument_->GetGroups()) {
        if (group == nullptr)
            continue;
        for (int32_t i = 0; i < BParStartCriteria::kPerGroup; ++i) {
            const BParStartCriteria* criterion = group->GetStartCriteria(i);
            if (criterion == nullptr || criterion->kind != BParStartCriteria::kOnKey)
                continue;
            // Here the ends are clamped instead: a condition on -5..3 marks keys 0..3.
            const int32_t first = std::max<int32_t>(criterion->keys[0], 0);
            const int32_t last = std::min<int32_t>(criterion->keys[1], kKeyCount - 1);
            for (int32_t key = first; key <= last; ++key)
                switches[key] = true;
        }
    }
    StoreFlag(BKeyRecord::kKeySwitch, switches);
    ApplyAutomaticLooks();
}

// Ignored unless the pressed mode is 1. Any nonzero state is stored as 1, and only a real change
// is counted: from 0, the states 1, 5, 0 make two changes.
void BKeyboardModel::SetPressedState(int32_t key, int32_t state)
{
    if (!IsKey(key) || pressedMode_.load() != 1)
        return;
    BKeyRecord& record = keys_[key];
    const int32_t stored = state != 0 ? 1 : 0;
    if (record.pressedState.load() != stored) {
        // Counted before the state is stored, so a reader that sees the new state can also see its
        // count.
        record.pressedChanges.fetch_add(1);
        record.pressedState.exchange(stored);
    }
}

void BKeyboardModel::ClearPressedChanges()
{
    for (BKeyRecord& record : keys_) {
        record.pressedState.exchange(0);
        record.pressedChanges.exchange(0);
    }
}

// Other modes are ignored. Setting the current mode again still clears the pressed states and
// change counts of all keys.
void BKeyboardModel::SetPressedMode(int32_t mode)
{
    if (mode != 0 && mode != 1)
        return;
    pressedMode_.exchange(mode);
    ClearPressedChanges();
}

// Type 0 removes the override and brings back the type that follows from the key's flags; 1 and 2
// stay through later updates until a reset or another call.
void BKeyboardModel::SetKeyType(int32_t key, int32_t type)
{
    if (!IsKey(key) || type < 0 || type > kMaxType)
        return;
    BKeyRecord& record = keys_[key];
    record.typeOverride.exchange(type);
    record.keyType.exchange(type != 0 ? type : AutomaticType(record.keyFlags.load()));
}

void BKeyboardModel::SetKeyColour(int32_t key, int32_t colour)
{
    if (!IsKey(key) || colour < 0 || colour > kMaxColour)
        return;
    BKeyRecord& record = keys_[key];
    record.colourOverride.exchange(colour);
    // Colour 0 on a key whose flags are 1 shows 19 again at once, without waiting for the next
    // update.
    record.keyColour.exchange(colour != 0 ? colour : AutomaticColour(record.keyFlags.load()));
}

void BKeyboardModel::SetKeyName(int32_t key, const char* text)
{
    if (!IsKey(key))
        return;
    StoreName(keys_[key], text);
}

void BKeyboardModel::StoreName(BKeyRecord& record, const char* text)
{
    // Zero-filled and one byte longer than the longest name, so the text is always terminated and
    // null text clears the name. ResetKeys relies on this when it tests word 0 alone.
    char bytes[sizeof(record.nameWords)] = {};
    if (text != nullptr)
        std::memcpy(bytes, text, ::strnlen(text, BKeyRecord::kNameChars));
    // One writer at a time: the script's on the audio thread, or the editing
    // side's under the name lock while no script of the instrument runs.
    const uint32_t sequence = record.nameSequence.load(std::memory_order_relaxed);
    // From a count of 4, readers find 5 during the write and 6 after it. They accept a copy only
    // when the count is even and the same before and after.
    record.nameSequence.store(sequence + 1, std::memory_order_relaxed);
    for (size_t i = 0; i < BKeyRecord::kNameWords; ++i) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i * sizeof(word), sizeof(word));
        // Released: a reader that sees this word sees the odd count too.
        record.nameWords[i].store(word, std::memory_order_release);
    }
    record.nameSequence.store(sequence + 2, std::memory_order_release);
    // Raised last, so that whoever notices the new version finds the name already published.
    record.nameVersion.fetch_add(1);
}

void BKeyboardModel::LoadName(const BKeyRecord& record, char* out)
{
    uint64_t words[BKeyRecord::kNameWords];
    for (int32_t tries = 1;; ++tries) {
        const uint32_t before = record.nameSequence.load(std::memory_order_acquire);
        if ((before & 1u) == 0) {
            for (size_t i = 0; i < BKeyRecord::kNameWords; ++i)
                words[i] = record.nameWords[i].load(std::memory_order_acquire);
            // Relaxed is enough here: the acquiring loads of the words come first, so a copy that
            // holds a word of a newer write also sees its changed count and is repeated.
            if (record.nameSequence.load(std::memory_order_relaxed) == before)
                break;
        }
        // A writer is between its two counts: it finishes without waiting for anyone.
        if (tries < 64)
            platform::CpuPause();
        else
            std::this_thread::yield();
    }
    // Copies all 128 bytes whatever the length of the name, so the caller's buffer must be that
    // large.
    std::memcpy(out, words, sizeof(words));
    out[BKeyRecord::kNameChars] = '\0';
}

void BKeyboardModel::SetDisplayKind(int32_t display, int32_t kind)
{
    if (display < 0 || display >= kDisplayCount)
        return;
    displays_[display].kind.store(kind);
}

void BKeyboardModel::SetDisplayValue(int32_t display, int32_t which, float value)
{
    if (display < 0 || display >= kDisplayCount)
        return;
    // Place 0 is never used, since the check below turns away 0. Values 3 and 4 share one place,
    // so the later call wins.
    static constexpr int32_t kPlace[7] = {-1, 0, 1, 2, 2, 3, 4};
    if (which < 1 || which > 6)
        return;
    // The front end draws values in 0..1 only.
    const float stored = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // NaN was replaced by 0 beforehand, because clamp would let it through.
    displays_[display].values[kPlace[which]].store(stored);
}

void BKeyboardModel::SetTouchStrip(int32_t strip, int32_t constant, int32_t value)
{
    if (constant == 0) {
        if (value < 5)
            SetDisplayKind(strip, value);
        return;
    }
    // 500000 becomes 0.5, and 2000000 becomes 2.0, which SetDisplayValue clamps to 1. Scaling in
    // double keeps large integers exact until the final conversion.
    SetDisplayValue(strip, constant, static_cast<float>(static_cast<double>(value) * 0.000001));
}

bool BKeyboardModel::AddKeyRange(int32_t lowKey, int32_t highKey, const char* name)
{
    SpinGuard guard(rangeLock_, SpinGuard::kSpinOnly);
    // The slot is found and the keys are checked before any range is touched, so a refused call
    // changes nothing.
    BKeyRange* slot = nullptr;
    for (BKeyRange& range : ranges_) {
        if (range.IsFree()) {
            slot = &range;
            break;
        }
    }
    if (slot == nullptr || !IsKey(lowKey) || highKey < 0 || highKey >= kKeyCount)
        return false;
    // A reversed range shrinks to its lowest key: 60..50 becomes 60..60.
    if (highKey < lowKey)
        highKey = lowKey;

    // Ranges wholly inside the new one go first, so the cuts below only meet ranges that reach
    // beyond it. Adding 15..30 frees 18..25.
    for (BKeyRange& range : ranges_)
        if (!range.IsFree() && range.lowKey >= lowKey && range.highKey <= highKey)
            FreeRange(range);
    // With 15..30 added, 10..20 is cut to 10..14. A range that surrounds the new one keeps only
    // its part below.
    for (BKeyRange& range : ranges_)
        if (range.Contains(lowKey))
            range.highKey = lowKey - 1;
    // With 15..30 added, 25..40 becomes 31..40.
    for (BKeyRange& range : ranges_)
        if (range.Contains(highKey))
            range.lowKey = highKey + 1;
    // A range cut down to nothing would hold its place for good: free it.
    for (BKeyRange& range : ranges_)
        if (!range.IsFree() && range.highKey < range.lowKey)
            FreeRange(range);

    // The slot was free during all the cuts, which pass over free ranges, so it is still unused
    // here.
    slot->lowKey = lowKey;
    slot->highKey = highKey;
    CopyIntoName(slot->name, name);
    return true;
}

void BKeyboardModel::RemoveKeyRange(int32_t key)
{
    SpinGuard guard(rangeLock_, SpinGuard::kSpinOnly);
    // Any key inside the range will do. AddKeyRange keeps the ranges apart, so the first match is
    // the only one.
    for (BKeyRange& range : ranges_) {
        if (range.Contains(key)) {
            FreeRange(range);
            return;
        }
    }
}

const BKeyRecord* BKeyboardModel::GetKeyRecord(int32_t key) const
{
    // Points into the model's own array, so it must not be used after the model is gone.
    return IsKey(key) ? &keys_[key] : nullptr;
}

BKeyRecord* BKeyboardModel::GetKeyRecord(int32_t key)
{
    return IsKey(key) ? &keys_[key] : nullptr;
}

int32_t BKeyboardModel::GetKeyColour(int32_t key) const
{
    // The 0 for an invalid key differs from the colours stored by this class, which start at 1.
    return IsKey(key) ? keys_[key].keyColour.load() : 0;
}

int32_t BKeyboardModel::GetKeyType(int32_t key) const
{
    return IsKey(key) ? keys_[key].keyType.load() : 0;
}

int32_t BKeyboardModel::GetPressedState(int32_t key) const
{
    if (!IsKey(key) || pressedMode_.load() != 1)
        return 0;
    return keys_[key].pressedState.load();
}

void BKeyboardModel::CopyKeyName(int32_t key, char* out) const
{
    if (!IsKey(key)) {
        out[0] = '\0';
        return;
    }
    LoadName(keys_[key], out);
}

std::string BKeyboardModel::GetKeyName(int32_t key) const
{
    char name[BKeyRecord::kNameChars + 1];
    CopyKeyName(key, name);
    return name;
}

int32_t BKeyboardModel::GetKeyRangeStart(int32_t key) const
{
    SpinGuard guard(rangeLock_, SpinGuard::kSpinOnly);
    for (const BKeyRange& range : ranges_)
        if (range.Contains(key))
            return range.lowKey;
    return -1;
}

int32_t BKeyboardModel::GetKeyRangeEnd(int32_t key) const
{
    SpinGuard guard(rangeLock_, SpinGuard::kSpinOnly);
    for (const BKeyRange& range : ranges_)
        if (range.Contains(key))
            return range.highKey;
    return -1;
}

void BKeyboardModel::CopyKeyRangeName(int32_t key, char* out, size_t size) const
{
    if (size == 0)
        return;
    // Emptied before the search, so a key without a range gives empty text. With size 0 not even
    // the terminator fits, and nothing is written.
    out[0] = '\0';
    SpinGuard guard(rangeLock_, SpinGuard::kSpinOnly);
    for (const BKeyRange& range : ranges_) {
        if (range.Contains(key)) {
            // One byte is kept for the terminator: a size of 8 gives at most 7 characters.
            const size_t length = ::strnlen(range.name.c_str(), size - 1);
            std::memcpy(out, range.name.c_str(), length);
            out[length] = '\0';
            return;
        }
    }
}

std::string BKeyboardModel::GetKeyRangeName(int32_t key) const
{
    // The text goes to the stack under the lock and becomes a string only after it, so nobody
    // spins while memory is allocated. The zeroed last byte ends a name of 127 characters.
    char name[BKeyRecord::kNameChars + 1] = {};
    {
        SpinGuard guard(rangeLock_);
        for (const BKeyRange& range : ranges_) {
            if (range.Contains(key)) {
                std::strncpy(name, range.name.c_str(), BKeyRecord::kNameChars);
                break;
            }
        }
    }
    return name;
}

BKeyRange BKeyboardModel::GetKeyRange(int32_t index) const
{
    // Starts as a free range, which is also the answer for an invalid index.
    BKeyRange copy;
    if (index < 0 || index >= kRangeCount)
        return copy;
    char name[BKeyRecord::kNameChars + 1] = {};
    {
        SpinGuard guard(rangeLock_);
        copy.lowKey = ranges_[index].lowKey;
        copy.highKey = ranges_[index].highKey;
        std::strncpy(name, ranges_[index].name.c_str(), BKeyRecord::kNameChars);
    }
    // Assigned after the lock is released, as this may allocate.
    copy.name = name;
    return copy;
}

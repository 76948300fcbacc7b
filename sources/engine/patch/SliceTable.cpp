/*
 * Keeps a sorted list of slice boundaries and builds, merges, stores and looks them up. Inserting,
 * merging and searching rely on the ascending order and do not check it. BuildFromMarkers and Read
 * replace the entries and the header value together, while InsertBoundary and Merge leave the
 * header value alone. The index getters clamp, so a caller need not check the range first.
 */
#include "engine/patch/SliceTable.h"

#include "engine/patch/LoopFileInfo.h"

#include "formats/serialization/BSerError.h"
#include "formats/serialization/SerializeFields.h"
#include "gp/IStorage.h"
#include "gp/Stream.h"

#include <algorithm>
#include <cmath>

// Writes to existed only when the boundary is already there, so the caller must set it to false
// beforehand. In a table of 0, 100, 200, position 150 goes in at index 2, while 250 gives -1.
int32_t SliceTable::InsertBoundary(int32_t position, bool* existed)
{
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].position == position) {
            if (existed != nullptr)
                *existed = true;
            return static_cast<int32_t>(i);
        }
    }
    const auto after = std::find_if(entries_.begin(), entries_.end(),
                                    [position](const Entry& e) { return e.position > position; });
    if (after == entries_.end())
        return -1;
    const auto placed = entries_.insert(after, Entry{position, static_cast<float>(position), 0});
    return static_cast<int32_t>(placed - entries_.begin());
}

void SliceTable::BuildFromMarkers(const LoopFileInfo& markers, double scale, int32_t* lastTime)
{
    entries_ = {};
    headerValue_ = 0;
    if (!markers.slicesRead || !markers.tempoRead || markers.slices.empty())
        return;
    // Taken before filtering and scaling, so it is set even when the scale is then refused.
    if (lastTime != nullptr)
        *lastTime = markers.slices.back().frame;
    // A scale of 0 would put every marker at infinity.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return;
    const int32_t length = markers.frames;
    std::vector<LoopFileInfo::Slice> kept;
    for (const LoopFileInfo::Slice& marker : markers.slices)
        if (marker.frame >= 0 && marker.frame < length)
            kept.push_back(marker);
    if (kept.empty() || kept.front().frame != 0)
        kept.insert(kept.begin(), {0, 0.0f});
    const LoopFileInfo::Slice end{length, static_cast<float>(length)};
    // Widened to 64 bits so that a frame near the 32-bit limit cannot overflow. With length 1000,
    // a last marker at 997 becomes 1000, while one at 990 stays and 1000 is added. The size test
    // protects the opening 0 of a very short loop.
    if (int64_t(kept.back().frame) + 4 >= length && kept.size() > 1)
        kept.back() = end;
    else
        kept.push_back(end);
    headerValue_ = static_cast<uint32_t>(std::max(length, 0));
    entries_.reserve(kept.size());
    // Frame 441 at scale 2, with 441 as its exact value too, becomes position 221 and exact value
    // 220.5.
    for (const LoopFileInfo::Slice& marker : kept)
        entries_.push_back({static_cast<int32_t>(std::floor(marker.frame / scale + 0.5)),
                            static_cast<float>(marker.exactFrame / scale), 0});
}

// One pass over both lists. Own 0, 100, 200 and other 50, 100, 300 give 0, 50, 100, 200, 300; the
// entry at 100 keeps its own exact value.
void SliceTable::Merge(const SliceTable& other, bool takeFlags)
{
    std::vector<Entry> merged;
    merged.reserve(entries_.size() + other.entries_.size());
    auto theirs = other.entries_.begin();
    for (const Entry& own : entries_) {
        while (theirs != other.entries_.end() && theirs->position < own.position)
            merged.push_back(*theirs++);
        Entry kept = own;
        if (theirs != other.entries_.end() && theirs->position == own.position) {
            if (takeFlags)
                kept.flags = theirs->flags;
            ++theirs;
        }
        merged.push_back(kept);
    }
    merged.insert(merged.end(), theirs, other.entries_.end());
    entries_ = std::move(merged);
}

void SliceTable::Write(OV::GP::Stream& stream, bool withExact) const
{
    stream.writeUInt32(static_cast<uint32_t>(entries_.size()));
    if (entries_.empty())
        return;
    stream.writeUInt32(headerValue_);
    for (const Entry& e : entries_) {
        stream.writeInt32(e.position);
        if (withExact)
            stream.writeFloat(e.value);
        stream.writeUInt32(e.flags);
    }
}

void SliceTable::Read(OV::GP::Stream& stream, bool withExact, int64_t available)
{
    const uint32_t count = stream.readUInt32();
    SER::CheckRead(stream);
    if (count == 0)
        return;
    if (available < 0 && stream.storage() != nullptr)
        available = stream.storage()->remaining();
    // In 64 bits: 12 x count passes 2^32 for counts near 2^32 / 12.
    const uint64_t needed = 4 + uint64_t{count} * (withExact ? 12u : 8u);
    // The bytes needed are those after the count: 10 entries with exact positions take 4 + 120 =
    // 124. When the stream has no storage to ask, a fixed limit on the count takes over.
    if (available < 0 ? count > SER::kMaxStoredCount : needed > uint64_t(available))
        throw SER::BStreamBadRead();

    const uint32_t headerValue = stream.readUInt32();
    // Filled apart from the table and moved in after CheckRead, so an exception on the way changes
    // nothing.
    std::vector<Entry> read(count);
    for (Entry& e : read) {
        e.position = stream.readInt32();
        e.value = withExact ? stream.readFloat() : static_cast<float>(e.position);
        e.flags = stream.readUInt32();
    }
    SER::CheckRead(stream);
    entries_ = std::move(read);
    headerValue_ = headerValue;
}

int32_t SliceTable::IndexAtOrAfter(int64_t frame) const
{
    for (int32_t i = 0; i < GetCount(); ++i)
        if (entries_[size_t(i)].position >= frame)
            return i;
    return GetCount();
}

int32_t SliceTable::GetEntryFirst(int32_t index) const
{
    // Must come before the clamp, whose upper bound would be -1 for an empty table; the same holds
    // for the next two getters.
    if (entries_.empty())
        return 0;
    return entries_[static_cast<size_t>(std::clamp(index, 0, GetCount() - 1))].position;
}

float SliceTable::GetEntrySecond(int32_t index) const
{
    if (entries_.empty())
        return 0.0f;
    return entries_[static_cast<size_t>(std::clamp(index, 0, GetCount() - 1))].value;
}

uint32_t SliceTable::GetEntryThird(int32_t index) const
{
    if (entries_.empty())
        return 0;
    return entries_[static_cast<size_t>(std::clamp(index, 0, GetCount() - 1))].flags;
}

// Nothing is sorted again afterwards, so keeping the positions ascending is up to the caller.
void SliceTable::CopyEntryFrom(int32_t row, const SliceTable& source, int32_t sourceEntry)
{
    if (row < 0 || row >= GetCount())
        return;
    // Read before writing: the source may be this table.
    const Entry taken{source.GetEntryFirst(sourceEntry), source.GetEntrySecond(sourceEntry),
                      source.GetEntryThird(sourceEntry)};
    entries_[static_cast<size_t>(row)] = taken;
}

#pragma once
// A zone's slice table: boundaries in sample frames, kept in ascending order,
// behind a header value that the slice editors set and everything here keeps.
// Empty means the zone has no table.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace OV::GP {
class Stream;
}
struct LoopFileInfo;

class SliceTable {
public:
    // An entry's flags; a grid slicing replaces only the boundaries it set itself.
    enum SliceFlags : uint32_t { kSliceMuted = 1, kSliceSelected = 4, kSliceFromGrid = 8 };
    // The closest two boundaries may come when one is moved.
    static constexpr int32_t kMinSliceGap = 32;

    struct Entry {
        int32_t position = 0;
        float value = 0.0f;  // the exact position; equals position for inserted boundaries
        uint32_t flags = 0;
    };

    SliceTable() = default;
    SliceTable(std::initializer_list<Entry> entries) : entries_(entries) {}
    SliceTable(std::vector<Entry> entries, uint32_t headerValue = 0)
        : entries_(std::move(entries)), headerValue_(headerValue)
    {
    }

    // The boundary's index: an existing one at `position` (then `existed` is
    // set), else a new one placed before the first greater entry. -1 when no
    // entry lies beyond `position`: the table's last entry closes it.
    int32_t InsertBoundary(int32_t position, bool* existed = nullptr);
    // The union of both tables in position order; an entry of `other` at an
    // own entry's position adds nothing, and with takeFlags its flags win.
    void Merge(const SliceTable& other, bool takeFlags);
    // Count (0 alone for an empty table), header value, then per entry the
    // position, the exact position with withExact, and the flags.
    void Write(OV::GP::Stream& stream, bool withExact) const;
    // The counterpart of Write; without withExact each exact position is the
    // position. A count of 0 reads nothing more and leaves the table as it
    // is. The entries must fit in `available` bytes (the rest of the chunk;
    // -1: what the stream has left) before anything is read or allocated.
    // Throws the serialisation errors; a failed read leaves the table as it was.
    void Read(OV::GP::Stream& stream, bool withExact, int64_t available = -1);

    // Rebuilds the table from a loop's markers (times in units of `scale`
    // frames): only with both its slices and its tempo read. Markers before
    // 0 or at or past the loop's length are dropped, 0 is put first, and the
    // length closes the table (replacing a last marker within 4 frames of
    // it). A scale of 0 or less gives no markers: an empty table. `lastTime`,
    // when given, gets the last marker's time as read.
    void BuildFromMarkers(const LoopFileInfo& markers, double scale, int32_t* lastTime = nullptr);

    // Index of the first entry at or after `frame`; the count when none is.
    int32_t IndexAtOrAfter(int64_t frame) const;
    // Index clamped to the table; 0 for an empty table.
    int32_t GetEntryFirst(int32_t index) const;
    float GetEntrySecond(int32_t index) const;
    uint32_t GetEntryThird(int32_t index) const;
    // Entry `row` takes the three fields of `source`'s entry (index clamped;
    // zeros from an empty table). A row outside this table changes nothing.
    void CopyEntryFrom(int32_t row, const SliceTable& source, int32_t sourceEntry);
    int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
    // Marker tables keep a float in the third field (a period's RMS, a pitch
    // mark's value, a transient's strength); index clamped, 0 when empty.
    float GetEntryStrength(int32_t index) const { return std::bit_cast<float>(GetEntryThird(index)); }
    static uint32_t StrengthBits(float value) { return std::bit_cast<uint32_t>(value); }

    // The header value is the number of sample frames the table covers.
    uint32_t GetHeaderValue() const { return headerValue_; }
    int32_t GetLength() const { return static_cast<int32_t>(headerValue_); }
    void SetHeaderValue(uint32_t value) { headerValue_ = value; }

    // The entries as a sequence.
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }
    void push_back(const Entry& entry) { entries_.push_back(entry); }
    Entry& operator[](size_t index) { return entries_[index]; }
    const Entry& operator[](size_t index) const { return entries_[index]; }
    Entry& front() { return entries_.front(); }
    const Entry& front() const { return entries_.front(); }
    Entry& back() { return entries_.back(); }
    const Entry& back() const { return entries_.back(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    std::vector<Entry>& Entries() { return entries_; }
    const std::vector<Entry>& Entries() const { return entries_; }

    // Whole tables change hands without allocating (the audio thread's side
    // of a rebuild).
    void Swap(SliceTable& other) noexcept
    {
        entries_.swap(other.entries_);
        std::swap(headerValue_, other.headerValue_);
    }

private:
    std::vector<Entry> entries_;
    uint32_t headerValue_ = 0;
};

#pragma once
// The versions the sample editor left of one zone's sample: per edit the file
// it wrote and the frames it inserted or removed, so that stepping back and
// forth switches files and moves the zone's loops instead of recomputing audio.

#include "formats/files/BPath.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class BZone;

class BSampleEditHistory {
public:
    // Edit kinds; 1 is the unedited file the history starts with.
    enum Kind : int32_t {
        kUnedited = 1,
        kCut = 2,
        kPaste = 3,
        kDuplicate = 4,
        kCrop = 5,
        kDelete = 6,
        kFadeIn = 7,
        kFadeOut = 8,
        kSilence = 9,
        kNormalize = 10,
        kDcRemoval = 11,
        kReverse = 12,
    };

    struct Record {
        BPath path;
        int32_t kind = 0;
        // Two (position, signed frame count) shifts: a positive count was
        // inserted before the position, a negative one removed from it on.
        int32_t firstPosition = 0;
        int32_t firstCount = 0;
        int32_t secondPosition = 0;
        int32_t secondCount = 0;
    };

    // Owned by `zone`, which it reads the current sample path of.
    explicit BSampleEditHistory(BZone& zone) : zone_(zone) {}
    BSampleEditHistory(const BSampleEditHistory&) = delete;
    BSampleEditHistory& operator=(const BSampleEditHistory&) = delete;

    // Records an edit made on the zone's current sample file; the versions
    // after the cursor (redo) go. Nothing happens while the zone has no sample.
    void Push(int32_t kind, int32_t firstPosition, int32_t firstCount, int32_t secondPosition, int32_t secondCount);

    int32_t GetCount() const { return int32_t(records_.size()); }
    // Index of the current version, -1 while empty.
    int32_t GetCursor() const { return cursor_; }
    void SetCursor(int32_t cursor) { cursor_ = cursor; }
    const Record* GetRecord(int32_t index) const
    {
        return index >= 0 && index < GetCount() ? records_[size_t(index)].get() : nullptr;
    }
    // The listed name of a kind ("cut", "paste", ...; "<error>" for others).
    static std::string_view GetKindName(int32_t kind);

private:
    BZone& zone_;
    std::vector<std::unique_ptr<Record>> records_;
    int32_t cursor_ = -1;
};

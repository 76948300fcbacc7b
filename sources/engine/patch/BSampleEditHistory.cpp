/*
 * Keeps the version list linear: Push drops the records past the cursor and appends, so the newest
 * edit becomes the current version. The path is read from the zone's sample during the call, so
 * the zone must already refer to the file to record.
 */
#include "engine/patch/BSampleEditHistory.h"

#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

void BSampleEditHistory::Push(int32_t kind, int32_t firstPosition, int32_t firstCount, int32_t secondPosition,
                              int32_t secondCount)
{
    const BSamplePoolItem* sample = zone_.GetSample();
    if (sample == nullptr)
        return;
    // With 4 records and the cursor at 1, the cursor moves to 2, records 2 and 3 go, and the new
    // one takes index 2.
    ++cursor_;
    if (cursor_ < GetCount())
        records_.resize(size_t(cursor_));
    auto record = std::make_unique<Record>();
    record->path = sample->path;
    record->kind = kind;
    record->firstPosition = firstPosition;
    record->firstCount = firstCount;
    record->secondPosition = secondPosition;
    record->secondCount = secondCount;
    records_.push_back(std::move(record));
    cursor_ = GetCount() - 1;
}

std::string_view BSampleEditHistory::GetKindName(int32_t kind)
{
    switch (kind) {
    case kCut: return "cut";
    case kPaste: return "paste";
    case kDuplicate: return "duplicate";
    case kCrop: return "crop";
    case kDelete: return "delete";
    case kFadeIn: return "fade-in";
    case kFadeOut: return "fade-out";
    case kSilence: return "silence";
    case kNormalize: return "normalize";
    case kDcRemoval: return "dc removal";
    case kReverse: return "reverse";
    default: return "<error>";
    }
}

/*
 * Keeps help texts in a list searched from the front and remembers the shown one by its position.
 * Set rewrites or appends and nothing is removed, so that position stays valid. A serial counts
 * changes of the shown text, which lets a caller of GetShownText tell whether it has already seen
 * it.
 */
#include "engine/core/BScriptControlHelp.h"

bool BScriptControlHelp::Matches(const Record& record, int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                 int32_t index) const
{
    // Any negative program index folds to -1, the form Set stores, so -5 finds a record made with
    // -1.
    const int32_t program = programIndex < 0 ? -1 : programIndex;
    return record.programIndex == program && record.scriptSlot == scriptSlot && record.kind == kind &&
           record.index == index;
}

bool BScriptControlHelp::Set(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index, const char* text)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (size_t i = 0; i < records_.size(); ++i) {
        Record& record = records_[i];
        if (Matches(record, programIndex, scriptSlot, kind, index)) {
            record.text = text != nullptr ? text : "";
            // A rewrite of the shown record raises the serial even when the text is equal.
            if (static_cast<int32_t>(i) == shown_) ++shownSerial_;
            return true;
        }
    }
    records_.push_back({programIndex < 0 ? -1 : programIndex, scriptSlot, kind, index, text != nullptr ? text : ""});
    return true;
}

void BScriptControlHelp::Show(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (size_t i = 0; i < records_.size(); ++i) {
        if (!Matches(records_[i], programIndex, scriptSlot, kind, index))
            continue;
        // Showing the same control again leaves the serial alone; a control without a record
        // leaves the earlier one shown.
        if (shown_ != static_cast<int32_t>(i)) {
            shown_ = static_cast<int32_t>(i);
            ++shownSerial_;
        }
        return;
    }
}

bool BScriptControlHelp::GetShownText(std::string& text, uint64_t& serial) const
{
    std::lock_guard<std::mutex> lock(lock_);
    // The serial is written even when the call returns false and leaves the text untouched.
    serial = shownSerial_;
    if (shown_ < 0 || shown_ >= static_cast<int32_t>(records_.size())) return false;
    text = records_[static_cast<size_t>(shown_)].text;
    return true;
}

// Index comes before kind here, the reverse of Set and Show; both are int32_t, so swapped
// arguments still compile.
bool BScriptControlHelp::Find(int32_t programIndex, int32_t scriptSlot, int32_t index, int32_t kind,
                              std::string& text) const
{
    std::lock_guard<std::mutex> lock(lock_);
    for (const Record& record : records_)
        if (Matches(record, programIndex, scriptSlot, kind, index)) {
            text = record.text;
            return true;
        }
    return false;
}

/*
 * Keeps a clipped status text behind a mutex with a separate atomic changed mark, and the edited
 * program and its slot as two plain indices that take no lock.
 */
#include "engine/editing/BSlotStatus.h"

#include "engine/patch/BBank.h"

#include <algorithm>

namespace {

constexpr size_t kStatusTextLimit = 255;

} // namespace

void BSlotStatus::SetStatusText(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(statusTextMutex_);
        statusText_.assign(text, 0, std::min(text.size(), kStatusTextLimit));
    }
    // Raised only once the text is in place, so a reader that takes the mark and then fetches the
    // text gets this text or a newer one.
    statusTextChanged_.store(true, std::memory_order_release);
}

std::string BSlotStatus::GetStatusText() const
{
    std::lock_guard<std::mutex> lock(statusTextMutex_);
    return statusText_;
}

void BSlotStatus::SetEditedProgram(int32_t programIndex)
{
    const bool valid = programIndex >= 0 && programIndex < BBank::kProgramIndexCount;
    editedProgram_ = valid ? programIndex : -1;
    editedSlot_ = valid ? BBank::SlotOfProgram(programIndex) : -1;
}

void BSlotStatus::ForgetEditedSlot(int32_t slot)
{
    if (editedSlot_ == slot)
        editedSlot_ = -1;
    if (editedProgram_ >= 0 && BBank::SlotOfProgram(editedProgram_) == slot)
        editedProgram_ = -1;
}

void BSlotStatus::ForgetEditedProgram(int32_t slot)
{
    if (editedSlot_ == slot)
        editedSlot_ = -1;
    editedProgram_ = -1;
}

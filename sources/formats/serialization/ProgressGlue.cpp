/*
 * Turns step counts into one fraction per display line and hands the whole set of lines to the
 * display on each step. Begin and BeginPart only store totals and labels, so nothing reaches the
 * display until the next StepMain or StepPart. Both of these go through Step, which works on
 * whichever counter it is given.
 */
#include "formats/serialization/ProgressGlue.h"

#include <algorithm>

namespace SER {

ProgressGlue::ProgressGlue(ProgressDisplay* display) : display_(display) {}

void ProgressGlue::Begin(const char* label, int32_t total)
{
    main_ = {total, 0, 0};
    part_.line = 1;
    progress_[0] = 0.0f;
    SetLabel(0, label);
}

void ProgressGlue::BeginPart(const char* label, int32_t total)
{
    part_.total = total;
    part_.count = 0;
    if (part_.line >= 0 && part_.line < ProgressDisplay::kLines) {
        progress_[part_.line] = 0.0f;
        SetLabel(part_.line, label);
    }
}

void ProgressGlue::StepMain()
{
    Step(main_);
}

void ProgressGlue::StepPart()
{
    Step(part_);
}

bool ProgressGlue::IsAbortRequested()
{
    return display_ != nullptr && display_->IsAbortRequested();
}

float ProgressGlue::GetProgress(int32_t line) const
{
    return line >= 0 && line < ProgressDisplay::kLines ? progress_[line] : 0.0f;
}

const char* ProgressGlue::GetLabel(int32_t line) const
{
    if (line < 0 || line >= ProgressDisplay::kLines || !hasLabel_[line])
        return nullptr;
    return labels_[line].c_str();
}

void ProgressGlue::SetLabel(int32_t line, const char* label)
{
    hasLabel_[line] = label != nullptr;
    labels_[line] = label != nullptr ? label : "";
}

void ProgressGlue::Step(Counter& counter)
{
    // A total of zero or less leaves the fraction alone, which also avoids a division by zero, yet
    // the display is still refreshed. With a total of 4, the third step gives 0.75.
    if (counter.total > 0 && counter.line >= 0 && counter.line < ProgressDisplay::kLines) {
        ++counter.count;
        // A reader that steps more often than it announced stays at full.
        progress_[counter.line] = std::min(1.0f, static_cast<float>(counter.count) / static_cast<float>(counter.total));
    }
    Show();
}

void ProgressGlue::Show()
{
    if (display_ == nullptr)
        return;
    const char* labels[ProgressDisplay::kLines];
    for (int32_t i = 0; i < ProgressDisplay::kLines; ++i)
        labels[i] = GetLabel(i);
    display_->Show(progress_.data(), labels, -1);
}

} // namespace SER

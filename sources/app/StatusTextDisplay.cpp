/*
 * A timer polls the status text every kIntervalMs, and each change goes out as one flushed line on
 * the stream given at construction.
 */
#include "app/StatusTextDisplay.h"

#include "app/BApp.h"
#include "script/ScriptStatusText.h"

#include <fmt/format.h>

StatusTextDisplay::StatusTextDisplay(ScriptStatusText& text, std::FILE* out) : text_(text), out_(out)
{
    timer_ = startTimer(kIntervalMs);
}

StatusTextDisplay::~StatusTextDisplay()
{
    if (timer_ != nullptr)
        killTimer(timer_);
}

bool StatusTextDisplay::Refresh()
{
    // fmt prints the array as a C string, so the extra element holds the terminator.
    char line[ScriptStatusText::kMaxLength + 1];
    if (!text_.TakeIfChanged(line))
        return false;
    fmt::print(out_, "{}: {}\n", BApp::kProductName, line);
    std::fflush(out_);
    return true;
}

bool StatusTextDisplay::onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/)
{
    if (event != kTimerEvent)
        return false;
    Refresh();
    return true;
}

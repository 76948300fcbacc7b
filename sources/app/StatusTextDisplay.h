#pragma once
// Shows the engine's status line (script messages and warnings) whenever it
// changed. This front end has no window yet: the line goes to the terminal.

#include "uia/EventTarget.h"

#include <cstdint>
#include <cstdio>

class ScriptStatusText;

class StatusTextDisplay : public OV::UIA::EventTarget {
public:
    static constexpr uint32_t kIntervalMs = 100;

    StatusTextDisplay(ScriptStatusText& text, std::FILE* out);
    ~StatusTextDisplay() override;

    // Prints the text when it changed since the last look; true when it did.
    bool Refresh();
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

private:
    ScriptStatusText& text_;
    std::FILE* out_;
    OV::UIA::EventTimer* timer_ = nullptr;
};

#pragma once
// Prints the engine's status line (script messages and warnings) on the
// terminal whenever it changed; the window's status bar reads it too.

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

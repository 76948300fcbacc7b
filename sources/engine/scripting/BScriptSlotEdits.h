#pragma once
// The script editor's and the authoring link's writes to a script slot 0..4
// of an instrument (or the multi, program index -1). Editing thread.

#include "engine/face/BScriptSlotWrites.h"

#include <cstdint>

class BEngine;

class BScriptSlotEdits final : public BScriptSlotWrites {
public:
    // The rack's slots, and the recompiles and rebuilds an applied source owes.
    explicit BScriptSlotEdits(BEngine& engine) : engine_(engine) {}
    BScriptSlotEdits(const BScriptSlotEdits&) = delete;
    BScriptSlotEdits& operator=(const BScriptSlotEdits&) = delete;

    bool SetScriptSource(int32_t programIndex, int32_t scriptSlot, const char* text, bool apply) override;
    bool SetScriptBypass(int32_t programIndex, int32_t scriptSlot, bool bypass) override;
    bool SetScriptTitle(int32_t programIndex, int32_t scriptSlot, const char* title) override;
    bool SetScriptLinkedFile(int32_t programIndex, int32_t scriptSlot, const char* fileName) override;
    bool SetScriptPassword(int32_t programIndex, int32_t scriptSlot, const char* text) override;
    int32_t GetShownScriptSlot(int32_t programIndex) override;
    bool SetShownScriptSlot(int32_t programIndex, int32_t scriptSlot) override;
    bool SetPerformanceViewSlot(int32_t programIndex, int32_t scriptSlot) override;
    bool TakePerformanceViewChanged(int32_t programIndex) override;
    BScriptCheck CheckScriptSource(int32_t programIndex, int32_t scriptSlot, const std::string& text) override;

private:
    BEngine& engine_;
};

#pragma once
// The part every rack-slot header shares: the engine address of the slot it
// shows, the bank and in-editor flags, and what the slot strip carries in
// every variant. UI thread only.

#include "tessaroui/frontend/Module.h"

#include <cstdint>

class InstHeaderBase : public Module {
public:
    InstHeaderBase();

    int32_t GetProgramIndex() const override { return programIndex_; }
    void SetProgramIndex(int32_t programIndex) { programIndex_ = programIndex; }
    // Program index / 128; -1 while no slot is assigned.
    int32_t GetSlot() const { return programIndex_ < 0 ? -1 : programIndex_ / 128; }

    bool IsBankHeader() const { return bankHeader_; }
    bool IsInEditor() const { return inEditor_; }
    void SetInEditor(bool inEditor) { inEditor_ = inEditor; }

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

protected:
    int32_t programIndex_ = -1;
    bool bankHeader_ = false;
    bool inEditor_ = false;
};

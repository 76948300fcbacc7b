#pragma once
// The script engine of one script slot. For now it only knows its owner and
// keeps no user-interface controls; the language itself comes later.

#include <cstdint>

class BEngine;

class BScriptParser {
public:
    explicit BScriptParser(BEngine* engine) : engine_(engine) {}
    BScriptParser(const BScriptParser&) = delete;
    BScriptParser& operator=(const BScriptParser&) = delete;
    virtual ~BScriptParser() = default;

    // Instrument slot -1 marks a script of the rack itself.
    void SetOwner(int32_t instrumentSlot, int32_t scriptSlot);
    int32_t GetOwnerSlot() const { return ownerSlot_; }
    int32_t GetOwnerScriptSlot() const { return ownerScriptSlot_; }

    // Drops the user-interface controls that the script declared.
    void ResetUIControls();
    int32_t GetUIControlCount() const { return uiControlCount_; }

    BEngine* GetEngine() const { return engine_; }

private:
    BEngine* engine_;
    int32_t ownerSlot_ = -1;
    int32_t ownerScriptSlot_ = -1;
    int32_t uiControlCount_ = 0;
};

#pragma once
// A reader's copy of a script's controls. The copy is taken under the lock
// the audio thread runs the script under, and only when the script changed
// its controls since the last one: a panel or host reading every property in
// a loop holds that lock once per change, not once per read.

#include "script/BScriptParser.h"

#include <cstdint>
#include <memory>

class ScriptControlSnapshot {
public:
    ScriptControlSnapshot();
    ~ScriptControlSnapshot();
    ScriptControlSnapshot(const ScriptControlSnapshot&) = delete;
    ScriptControlSnapshot& operator=(const ScriptControlSnapshot&) = delete;

    // Whether the copy shows the script as it is now (null: no script).
    bool IsCurrent(const BScriptParser* script) const;
    // Copies the script's controls; the caller holds the script's control
    // lock, so no callback runs meanwhile.
    void Take(const BScriptParser* script);

    bool HasScript() const { return script_ != nullptr; }
    int32_t GetControlCount(int32_t kind) const;
    const BScriptParser::UIControl* GetControl(int32_t kind, int32_t index) const;
    int32_t GetUIHeightRows() const { return uiHeightRows_; }
    int32_t GetUIHeightPixels() const { return uiHeightPixels_; }
    int32_t GetSkinOffset() const { return skinOffset_; }

private:
    const BScriptParser* script_ = nullptr;
    uint64_t compileSerial_ = 0;
    uint64_t generation_ = 0;
    std::unique_ptr<BScriptParser::UIControlLists> controls_;
    int32_t uiHeightRows_ = 0;
    int32_t uiHeightPixels_ = 0;
    int32_t skinOffset_ = 0;
};

/*
 * Answers reads of a script's controls, heights and skin offset from a private copy, so readers do
 * not touch the live lists. A reader asks IsCurrent first and calls Take under the control lock
 * when it says no; the getters then work on the copy alone. With no copied lists, counts read as 0
 * and controls as null.
 */
#include "script/ScriptControlSnapshot.h"

#include "script/ScriptUIControls.h"

ScriptControlSnapshot::ScriptControlSnapshot() = default;
ScriptControlSnapshot::~ScriptControlSnapshot() = default;

bool ScriptControlSnapshot::IsCurrent(const BScriptParser* script) const
{
    if (script != script_)
        return false;
    // No script against no script counts as current, so a fresh snapshot needs no Take then.
    return script == nullptr ||
           (script->GetCompileSerial() == compileSerial_ && script->GetControlsGeneration() == generation_);
}

void ScriptControlSnapshot::Take(const BScriptParser* script)
{
    script_ = script;
    if (script == nullptr) {
        controls_.reset();
        return;
    }
    // The count first: a change made after it makes the next read copy again.
    generation_ = script->GetControlsGeneration();
    compileSerial_ = script->GetCompileSerial();
    const BScriptParser::UIControlLists* controls = script->GetControlLists();
    if (controls == nullptr)
        controls_.reset();
    else if (controls_ == nullptr)
        controls_ = std::make_unique<BScriptParser::UIControlLists>(*controls);
    else
        *controls_ = *controls;
    uiHeightRows_ = script->GetUIHeightRows();
    uiHeightPixels_ = script->GetUIHeightPixels();
    skinOffset_ = script->GetSkinOffset();
}

int32_t ScriptControlSnapshot::GetControlCount(int32_t kind) const
{
    return controls_ != nullptr ? controls_->Count(kind) : 0;
}

const BScriptParser::UIControl* ScriptControlSnapshot::GetControl(int32_t kind, int32_t index) const
{
    return controls_ != nullptr ? controls_->At(kind, index) : nullptr;
}

// The engine's script operations that are not the bridge's own.

#include "engine/core/BEngine.h"
#include "engine/patch/BProgram.h"

#include "engine/scripting/BScriptBridge.h"

void BEngine::OnGroupCountChanged(BProgram& program)
{
    program.ResizeScriptGroupArrays(true);
}

bool BEngine::TakeStatusMessage(std::string& text)
{
    char line[ScriptStatusText::kMaxLength + 1];
    if (scriptBridge_ == nullptr || !scriptBridge_->GetScriptStatusText().TakeNewer(line, statusMessageSeen_))
        return false;
    text = line;
    return true;
}

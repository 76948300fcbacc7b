#include "script/BScriptParser.h"

int32_t BScriptParser::RunCallback(int32_t /*kind*/, BEngineEvent* /*event*/) { return 0; }
int32_t BScriptParser::ResumeCallback(ScriptWaitRecord* /*wait*/) { return 0; }

#include "script/BScriptParser.h"

bool BScriptParser::CheckCallContext(int /*token*/) { return true; }
int32_t BScriptParser::CheckControlOperand(int /*token*/, const char* name) { return FindVariable(name); }
void BScriptParser::CheckBuiltinVariableRead(int32_t /*id*/, const char* /*name*/) {}
int32_t BScriptParser::CheckAssignTarget(const char* name, char /*type*/) { return FindVariable(name); }
int32_t BScriptParser::CheckArrayOperand(int /*token*/, const char* name) { return FindVariable(name); }

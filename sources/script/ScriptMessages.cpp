#include "script/BScriptParser.h"

void BScriptParser::ReportRuntimeWarning(const char* /*text*/) {}
void BScriptParser::ReportCompileWarning(const char* /*text*/) {}
void BScriptParser::PrintMessage(const char* /*text*/) {}

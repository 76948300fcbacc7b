#include "script/BScriptParser.h"

int32_t BScriptParser::EvalInt(const MPrsExpression* /*expression*/) { return 0; }
bool BScriptParser::EvalCondition(const MPrsExpression* /*expression*/) { return false; }
double BScriptParser::EvalReal(const MPrsRealExpr* /*expression*/) { return 0.0; }
void BScriptParser::EvalString(const MPrsStringExpr* /*expression*/, char* out) { *out = 0; }

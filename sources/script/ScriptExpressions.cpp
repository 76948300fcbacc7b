// Placeholder evaluation: constants, plain integer variables and integer
// comparisons only, until expressions are built in full.
#include "script/BScriptParser.h"

#include "script/BScriptVariables.h"
#include "script/ScriptTree.h"

int32_t BScriptParser::EvalInt(const MPrsExpression* expression)
{
    if (expression == nullptr)
        return 0;
    if (expression->kind == ScriptKind::kIntConstant || expression->kind == ScriptKind::kConditionConstant)
        return expression->value;
    if (expression->kind == ScriptKind::kIntRead && expression->e1 == nullptr) {
        if (auto* variable = dynamic_cast<Variable*>(GetUserVariable(expression->value)))
            return variable->value;
    }
    return 0;
}

bool BScriptParser::EvalCondition(const MPrsExpression* expression)
{
    if (expression == nullptr)
        return false;
    const int32_t left = EvalInt(expression->e1);
    const int32_t right = EvalInt(expression->e2);
    switch (expression->kind) {
    case ScriptKind::kLess: return left < right;
    case ScriptKind::kGreater: return left > right;
    case ScriptKind::kLessEqual: return left <= right;
    case ScriptKind::kGreaterEqual: return left >= right;
    case ScriptKind::kEqual: return left == right;
    case ScriptKind::kNotEqual: return left != right;
    default: return EvalInt(expression) != 0;
    }
}

double BScriptParser::EvalReal(const MPrsRealExpr* /*expression*/) { return 0.0; }
void BScriptParser::EvalString(const MPrsStringExpr* /*expression*/, char* out) { *out = 0; }

// The checks a finished parse tree passes before it may run: how much work
// each statement is, and whether its expressions fit the evaluator's stack.
#include "script/BScriptParser.h"

#include "script/ScriptTree.h"

#include <fmt/format.h>

#include <climits>
#include <vector>

namespace scripttreelimits {

struct Visit {
    MPrsObject* node;
    int32_t depth;
    // The statement the run charges for this node; null: the node is a
    // statement of a list and is charged for itself.
    MPrsStatement* charged;
};

void Charge(MPrsStatement& statement)
{
    if (statement.work < INT32_MAX)
        ++statement.work;
}

} // namespace scripttreelimits

void BScriptParser::ReportDepthError(int32_t line)
{
    ReportCompileError(line, fmt::format("expression nested too deeply (more than {} levels): split it up",
                                         kMaxExpressionDepth)
                                 .c_str());
}

bool BScriptParser::MeasureTree()
{
    using scripttreelimits::Visit;
    // An explicit stack: the tree may be far deeper than the native one.
    std::vector<Visit> open;
    for (MPrsCallbackList& list : callbacks_) {
        for (MPrsCallback& callback : list) {
            if (callback.body != nullptr)
                open.push_back({callback.body, 0, nullptr});
        }
    }
    while (!open.empty()) {
        const Visit visit = open.back();
        open.pop_back();
        const int32_t inner = visit.depth + 1;
        const auto add = [&](MPrsObject* child, int32_t depth, MPrsStatement* charged) {
            if (child != nullptr)
                open.push_back({child, depth, charged});
        };
        if (auto* statement = dynamic_cast<MPrsStatement*>(visit.node)) {
            MPrsStatement* charged = visit.charged;
            if (charged == nullptr) {
                statement->work = 1;
                charged = statement;
                add(statement->child, 0, nullptr);
                add(statement->elseList, 0, nullptr);
                add(statement->next, 0, nullptr);
            }
            // A built-in whose value an expression takes runs inside it, on
            // heavier frames.
            const int32_t operands = visit.charged == nullptr ? inner : visit.depth + kBuiltinCallLevels;
            if (visit.charged != nullptr) {
                scripttreelimits::Charge(*charged);
                if (operands > kMaxExpressionDepth) {
                    ReportDepthError(statement->line);
                    return false;
                }
            }
            for (MPrsExpression* operand : statement->e)
                add(operand, operands, charged);
            add(statement->x, operands, charged);
            add(statement->s1, operands, charged);
            add(statement->s2, operands, charged);
            add(statement->r1, operands, charged);
            continue;
        }
        if (visit.depth > kMaxExpressionDepth) {
            ReportDepthError(visit.node->line);
            return false;
        }
        scripttreelimits::Charge(*visit.charged);
        if (auto* expression = dynamic_cast<MPrsExpression*>(visit.node)) {
            add(expression->e1, inner, visit.charged);
            add(expression->e2, inner, visit.charged);
            add(expression->e3, inner, visit.charged);
            add(expression->r1, inner, visit.charged);
            add(expression->r2, inner, visit.charged);
            add(expression->s1, inner, visit.charged);
            add(expression->call, inner, visit.charged);
            add(expression->next, visit.depth, visit.charged);
        } else if (auto* real = dynamic_cast<MPrsRealExpr*>(visit.node)) {
            add(real->r1, inner, visit.charged);
            add(real->r2, inner, visit.charged);
            add(real->e1, inner, visit.charged);
            add(real->next, visit.depth, visit.charged);
        } else if (auto* text = dynamic_cast<MPrsStringExpr*>(visit.node)) {
            for (MPrsExpression* operand : text->e)
                add(operand, inner, visit.charged);
            add(text->r1, inner, visit.charged);
            add(text->left, inner, visit.charged);
            add(text->right, inner, visit.charged);
        }
    }
    return true;
}

/*
 * Builds the syntax tree for a script: the Build methods turn operands that are already parsed
 * into expression and statement nodes, replacing constant operands by their result on the way.
 * Operands come first and parents later, so an operand that was folded reaches its parent as a
 * plain constant and can be folded again there. While checkOnly_ is set the Build methods return
 * null and create nothing, which is why null operands are accepted throughout. A refused construct
 * also gives null, or in a few queries a constant. Statements are chained by the Append methods,
 * and LinkContinuations must run only after a body is complete, because appending uses the same
 * field for another purpose.
 */
#include "script/BScriptParser.h"

#include "ScriptGrammar.h"
#include "script/BScriptVariables.h"
#include "script/MIDIScanner.h"
#include "script/ScriptConstants.h"
#include "script/ScriptSymbolIDScanner.h"
#include "script/ScriptTree.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The scanner is constructed once, on first use, and shared by the integer and real variable
// lookups.
const ScriptSymbolIDScanner& TreeSymbolScanner()
{
    static const ScriptSymbolIDScanner scanner;
    return scanner;
}

bool IsIntConstant(const MPrsExpression* node)
{
    return node != nullptr && node->kind == ScriptKind::kIntConstant;
}

bool IsRealConstant(const MPrsRealExpr* node)
{
    return node != nullptr && node->kind == ScriptKind::kRealConstant;
}

// Wrapping arithmetic: a script's overflow is defined, not undefined behaviour.
int32_t Wrap(int64_t value)
{
    // Going through unsigned keeps just the low 32 bits: 2147483647 + 1 arrives as 2147483648 and
    // leaves as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Computes an integer operator on two constants, or returns nullopt for a kind it does not handle,
// which tells the caller to keep a normal node. Comparisons come back as 0 or 1 and it is the
// caller that turns them into a condition constant.
std::optional<int32_t> FoldIntBinary(int32_t kind, int32_t a, int32_t b)
{
    using namespace ScriptKind;
    switch (kind) {
    case kAdd: return Wrap(int64_t(a) + b);
    case kSubtract: return Wrap(int64_t(a) - b);
    case kMultiply: return Wrap(int64_t(a) * b);
    case kDivide:
        // Division by zero gives 0 here instead of reaching the C++ division, which would be
        // undefined. The modulo below follows the same rule.
        if (b == 0)
            return 0;
        return Wrap(int64_t(a) / b); // INT_MIN / -1 wraps back to INT_MIN
    case kModulo:
        if (b == 0)
            return 0;
        // The 64-bit operand matters for INT_MIN % -1, which is undefined in 32 bits but gives 0
        // here. The result takes the sign of the dividend, so -7 % 3 is -1.
        return static_cast<int32_t>(int64_t(a) % b);
    // Only the low five bits of the count are used, so a count of 33 shifts by 1 and no count can
    // reach the undefined range. The left operand is shifted as unsigned so that bits may pass
    // through the sign position.
    case kShiftLeft: return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31u));
    case kShiftRight: return a >> (static_cast<uint32_t>(b) & 31u);
    case kBitOr: return a | b;
    case kBitAnd: return a & b;
    case kLess: return a < b;
    case kGreater: return a > b;
    case kLessEqual: return a <= b;
    case kGreaterEqual: return a >= b;
    case kEqual: return a == b;
    case kNotEqual: return a != b;
    default: return std::nullopt;
    }
}

// Computes an integer operator on one constant. As with the binary version, nullopt means the node
// has to stay in the tree and be evaluated at run time.
std::optional<int32_t> FoldIntUnary(int32_t kind, int32_t x)
{
    using namespace ScriptKind;
    switch (kind) {
    case kNegate: return Wrap(-int64_t(x));
    case kBitNot: return ~x;
    // Sets the top bit, which makes the result negative for every input: 4 becomes -2147483644.
    case kByMarks: return static_cast<int32_t>(static_cast<uint32_t>(x) | 0x80000000u);
    // The absolute value of INT_MIN does not fit in 32 bits, so it wraps back to INT_MIN.
    case kAbs: return Wrap(x < 0 ? -int64_t(x) : int64_t(x));
    // This and the next case split a number into two 7-bit halves: 300 gives 44 here and 2 below,
    // since 2 * 128 + 44 = 300. Higher bits are dropped.
    case kLsb: return x & 127;
    case kMsb: return (x >> 7) & 127;
    // Maps 0 to -2, 1 to -3 and 3 to -5, so non-negative inputs give results of -2 and below.
    case kByTrack: return Wrap(-int64_t(x) - 2);
    default: return std::nullopt; // event_status depends on the engine when it runs
    }
}

// Relies on the six comparison kinds being numbered without a gap from kLess to kNotEqual. A kind
// inserted between them would have its folded result turned into a condition constant.
bool IsComparison(int32_t kind)
{
    return kind >= ScriptKind::kLess && kind <= ScriptKind::kNotEqual;
}

} // namespace

// Stamps a node with the line the lexer is on at this moment and enters it in pending_. The line
// is therefore that of the latest token, not of the construct's start, which is why the builders
// for if, while and select set it again. Without a lexer the line is 0.
void BScriptParser::Track(MPrsObject* node)
{
    node->line = lexer_ != nullptr ? lexer_->GetTokenLine() : 0;
    pending_.push_back(*node);
}

void BScriptParser::ForgetListEnds()
{
    // A deleted node's address may come back for a new list.
    initializerHead_ = initializerTail_ = nullptr;
    realInitializerHead_ = realInitializerTail_ = nullptr;
}

// Deletes a node that folding or a refusal has made superfluous; null is accepted, so callers can
// pass optional operands unchecked. Both cached list ends are dropped on each deletion, which
// costs the next append a walk from the head but no correctness.
void BScriptParser::DiscardNode(MPrsObject* node)
{
    if (node == nullptr)
        return;
    ForgetListEnds();
    delete node;
}

// Tells by kind whether a node yields an integer. The ranges are written as plain numbers, so they
// must be kept in step with ScriptKind when kinds are added or renumbered. Kind 3 is accepted here
// and by IsConditionTyped, so such a node can stand in either place.
bool BScriptParser::IsIntegerTyped(const MPrsExpression* node) const
{
    if (node == nullptr)
        return false;
    const int32_t kind = node->kind;
    return kind == 1 || kind == 3 || (kind >= 6 && kind <= 24) || (kind >= 50 && kind <= 76);
}

// The counterpart for conditions, with the same dependence on the numbering. Null fails both
// tests, so an operand that was refused earlier makes its parent invalid instead of being
// dereferenced.
bool BScriptParser::IsConditionTyped(const MPrsExpression* node) const
{
    if (node == nullptr)
        return false;
    const int32_t kind = node->kind;
    return kind == 2 || kind == 3 || (kind >= 27 && kind <= 47);
}

MPrsExpression* BScriptParser::BuildIntConstant(int32_t value)
{
    if (checkOnly_)
        return nullptr;
    auto* node = NewNode<MPrsExpression>();
    node->kind = ScriptKind::kIntConstant;
    node->value = value;
    return node;
}

// Conditions get a constant kind of their own, so a folded comparison can feed and, or and not but
// does not pass as an integer constant.
MPrsExpression* BScriptParser::BuildConditionConstant(bool value)
{
    if (checkOnly_)
        return nullptr;
    auto* node = NewNode<MPrsExpression>();
    node->kind = ScriptKind::kConditionConstant;
    node->value = value ? 1 : 0;
    return node;
}

MPrsRealExpr* BScriptParser::BuildRealConstant(double value)
{
    if (checkOnly_)
        return nullptr;
    auto* node = NewNode<MPrsRealExpr>();
    node->kind = ScriptKind::kRealConstant;
    node->value = value;
    return node;
}

// The letter chooses which of the other arguments are read: 't' takes the text, 'i' the integer,
// 'r' the real, and anything else joins left and right. The arguments that the chosen form does
// not use are ignored.
MPrsStringExpr* BScriptParser::BuildString(char letter, const char* text, MPrsExpression* integer,
                                           MPrsRealExpr* real, MPrsStringExpr* left, MPrsStringExpr* right)
{
    if (checkOnly_)
        return nullptr;
    auto* node = NewNode<MPrsStringExpr>();
    switch (letter) {
    case 't': {
        node->kind = ScriptKind::kLiteral;
        // Text longer than kMaxText is cut there, and null text becomes an empty literal. The
        // terminator goes to index length, so the buffer needs room for kMaxText + 1 characters.
        const size_t length = text != nullptr ? strnlen(text, MPrsStringExpr::kMaxText) : 0;
        std::memcpy(node->text, text != nullptr ? text : "", length);
        node->text[length] = 0;
        break;
    }
    case 'i':
        // An operand that is not an integer still gets a node, marked with kind 0, and stays
        // attached to it.
        node->kind = IsIntegerTyped(integer) ? ScriptKind::kIntAsText : 0;
        node->e[0] = integer;
        break;
    case 'r':
        node->kind = ScriptKind::kRealAsText;
        node->r1 = real;
        break;
    default:
        node->kind = ScriptKind::kConcat;
        node->left = left;
        node->right = right;
        break;
    }
    return node;
}

// Builds a two-operand integer or logical node, folding it when both operands are constants. For
// (3 < 5) and (1 = 2), the comparisons arrive as condition constants 1 and 0, and the result is a
// single condition constant 0. One constant operand alone is not enough, even where it would
// decide the result.
MPrsExpression* BScriptParser::BuildIntBinary(MPrsExpression* left, MPrsExpression* right, int32_t kind)
{
    if (checkOnly_)
        return nullptr;
    const bool logical = kind == ScriptKind::kAnd || kind == ScriptKind::kOr;
    const bool fits = logical ? IsConditionTyped(left) && IsConditionTyped(right)
                              : IsIntegerTyped(left) && IsIntegerTyped(right);
    if (fits && logical && left->kind == ScriptKind::kConditionConstant &&
        right->kind == ScriptKind::kConditionConstant) {
        // The result must be taken before the operands are deleted, because it is read from them.
        const bool value = kind == ScriptKind::kAnd ? (left->value != 0 && right->value != 0)
                                                    : (left->value != 0 || right->value != 0);
        DiscardNode(left);
        DiscardNode(right);
        return BuildConditionConstant(value);
    }
    if (fits && IsIntConstant(left) && IsIntConstant(right)) {
        if (const std::optional<int32_t> value = FoldIntBinary(kind, left->value, right->value)) {
            DiscardNode(left);
            DiscardNode(right);
            return IsComparison(kind) ? BuildConditionConstant(*value != 0) : BuildIntConstant(*value);
        }
    }
    // Operands of the wrong type do not stop the build: the node is marked kInvalid and keeps both
    // of them, so the tree above it can still be put together.
    auto* node = NewNode<MPrsExpression>();
    node->kind = fits ? kind : ScriptKind::kInvalid;
    node->e1 = left;
    node->e2 = right;
    return node;
}

// Follows the same scheme as BuildIntBinary for one operand: not works on conditions, all other
// kinds on integers. Because a negated literal folds into a plain constant, a value such as -1 is
// accepted where a constant is demanded, for instance in a case branch.
MPrsExpression* BScriptParser::BuildIntUnary(MPrsExpression* operand, int32_t kind)
{
    if (checkOnly_)
        return nullptr;
    const bool logical = kind == ScriptKind::kNot;
    const bool fits = logical ? IsConditionTyped(operand) : IsIntegerTyped(operand);
    if (fits && logical && operand->kind == ScriptKind::kConditionConstant) {
        const bool value = operand->value == 0;
        DiscardNode(operand);
        return BuildConditionConstant(value);
    }
    if (fits && IsIntConstant(operand)) {
        if (const std::optional<int32_t> value = FoldIntUnary(kind, operand->value)) {
            DiscardNode(operand);
            return BuildIntConstant(*value);
        }
    }
    auto* node = NewNode<MPrsExpression>();
    node->kind = fits ? kind : ScriptKind::kInvalid;
    node->e1 = operand;
    return node;
}

MPrsExpression* BScriptParser::BuildRange(MPrsExpression* value, MPrsExpression* low, MPrsExpression* high)
{
    if (checkOnly_)
        return nullptr;
    const bool fits = IsIntegerTyped(value) && IsIntegerTyped(low) && IsIntegerTyped(high);
    if (fits && IsIntConstant(value) && IsIntConstant(low) && IsIntConstant(high)) {
        // Both ends belong to the range, so 10 lies in 1 to 10. The bounds are not swapped: with
        // low 10 and high 1 the result is false for any value.
        const bool inside = low->value <= value->value && value->value <= high->value;
        DiscardNode(value);
        DiscardNode(low);
        DiscardNode(high);
        return BuildConditionConstant(inside);
    }
    auto* node = NewNode<MPrsExpression>();
    node->kind = fits ? ScriptKind::kInRange : ScriptKind::kInvalid;
    node->e1 = value;
    node->e2 = low;
    node->e3 = high;
    return node;
}

// Evaluates a real node whose operands are constants and replaces it by a constant node. Callers
// must have checked that the operands are constants, since the value field is read without looking
// at their kind. The passed node is deleted unless its kind has no case here, so use only the
// returned pointer afterwards.
MPrsRealExpr* BScriptParser::FoldReal(MPrsRealExpr* node)
{
    using namespace ScriptKind;
    const double a = node->r1 != nullptr ? node->r1->value : 0.0;
    // Unary nodes have no second operand; b is then 0.0 and their cases do not use it.
    const double b = node->r2 != nullptr ? node->r2->value : 0.0;
    double result = 0.0;
    const char* warning = nullptr;
    switch (node->kind) {
    case kRealAdd: result = a + b; break;
    case kRealSubtract: result = a - b; break;
    case kRealMultiply: result = a * b; break;
    case kRealDivide: result = a / b; break;
    case kRealPow: result = std::pow(a, b); break;
    case kRealNegate: result = -a; break;
    case kRealSqrt:
        result = std::sqrt(a);
        if (a < 0.0 || std::isnan(a))
            warning = "sqrt() expects non-negative values!";
        break;
    case kRealLog:
        result = std::log(a);
        if (!std::isfinite(result))
            warning = "log() expects positive values!";
        break;
    case kRealExp: result = std::exp(a); break;
    case kRealSin: result = std::sin(a); break;
    case kRealCos: result = std::cos(a); break;
    case kRealAbs: result = std::fabs(a); break;
    case kRealAcos:
        result = std::acos(a);
        // Written as a negated range test so that NaN, which fails both comparisons, is reported
        // as well.
        if (!(a >= -1.0 && a <= 1.0))
            warning = "acos() expexts a value between -1 and +1";
        break;
    case kRealAsin:
        result = std::asin(a);
        if (!(a >= -1.0 && a <= 1.0))
            warning = "asin() expexts a value between -1 and +1";
        break;
    case kRealAtan: result = std::atan(a); break;
    case kRealCeil: result = std::ceil(a); break;
    case kRealFloor: result = std::floor(a); break;
    case kRealRound: result = std::round(a); break;
    case kRealTan: result = std::tan(a); break;
    // A kind without a case is handed back untouched and is left for run time.
    default: return node;
    }
    // Declared outside the block below because warning may point into it when the report is made.
    char text[64];
    // Catches results such as 1.0 / 0.0 or an overflowing power. A function that already has its
    // own warning keeps that one, so at most one warning is given for each folded node.
    if (warning == nullptr && !std::isfinite(result)) {
        std::snprintf(text, sizeof text, "Expression evaluated to %g!", result);
        warning = text;
    }
    if (warning != nullptr)
        ReportCompileWarning(warning);
    // The folded value stands even after a warning.
    DiscardNode(node);
    return BuildRealConstant(result);
}

// Here the node is built first and then handed to FoldReal, unlike the integer builders, which
// fold before creating one. A missing operand gives kind 0; folding is not attempted then, since
// null is not a constant.
MPrsRealExpr* BScriptParser::BuildRealBinary(MPrsRealExpr* left, MPrsRealExpr* right, int32_t kind)
{
    if (checkOnly_)
        return nullptr;
    auto* node = NewNode<MPrsRealExpr>();
    node->kind = left != nullptr && right != nullptr ? kind : 0;
    node->r1 = left;
    node->r2 = right;
    if (IsRealConstant(left) && IsRealConstant(right))
        return FoldReal(node);
    return node;
}

// Two uses share this method: kIntToReal reads the integer argument, all other kinds read the real
// operand. Converting a constant is exact, because a double holds every 32-bit integer.
MPrsRealExpr* BScriptParser::BuildRealUnary(MPrsRealExpr* operand, int32_t kind, MPrsExpression* integer)
{
    if (checkOnly_)
        return nullptr;
    if (kind == ScriptKind::kIntToReal) {
        if (IsIntConstant(integer)) {
            const double value = integer->value;
            DiscardNode(integer);
            return BuildRealConstant(value);
        }
        auto* node = NewNode<MPrsRealExpr>();
        node->kind = IsIntegerTyped(integer) ? kind : 0;
        node->e1 = integer;
        return node;
    }
    auto* node = NewNode<MPrsRealExpr>();
    node->kind = operand != nullptr ? kind : 0;
    node->r1 = operand;
    if (IsRealConstant(operand))
        return FoldReal(node);
    return node;
}

// Comparisons of reals are not folded, even with two constants, so the result is an ordinary node
// and not a condition constant. A missing operand gives null, which the logical builders then
// treat as a type mismatch.
MPrsExpression* BScriptParser::BuildRealCompare(MPrsRealExpr* left, MPrsRealExpr* right, int32_t kind)
{
    if (checkOnly_ || left == nullptr || right == nullptr)
        return nullptr;
    auto* node = NewNode<MPrsExpression>();
    node->kind = kind;
    node->r1 = left;
    node->r2 = right;
    return node;
}

// Resolves a name in a fixed order: predefined constant, then declared variable. Constants,
// predefined or declared by the script, are replaced by their value, so they can take part in
// folding; other variables become a read node that carries the variable id and the optional index.
MPrsExpression* BScriptParser::BuildIntVariableRef(const char* name, MPrsExpression* index)
{
    if (checkOnly_)
        return nullptr;
    const int32_t symbol = TreeSymbolScanner().GetSymbolId(name);
    // The symbol id is used directly as the index into the constant table, so the table must be in
    // the order of the ids. The first character is tested too, as the id alone does not tell an
    // integer name from a real one.
    if (symbol >= 0 && symbol < kScriptIntegerConstantCount && name[0] == '$') {
        DiscardNode(index);
        return BuildIntConstant(ScriptIntegerConstants[static_cast<size_t>(symbol)]);
    }
    const int32_t id = FindVariable(name);
    if (id < 0) {
        ReportCompileError(fmt::format("variable \"{}\" was not declared", name).c_str());
        return nullptr;
    }
    // Ids below kFirstUserVariableId belong to built-in variables. The outcome of the check is not
    // used here, so the read node is built in any case.
    if (id < kFirstUserVariableId) {
        CheckBuiltinVariableRead(id, name);
    } else if (const VariableBase* variable = GetUserVariable(id);
               variable != nullptr && variable->kind == kKindConstInteger) {
        DiscardNode(index);
        // The cast relies on the kind tested just above. The value is copied into the tree now, so
        // a later change to the variable would not reach this node.
        return BuildIntConstant(static_cast<const Variable*>(variable)->value);
    }
    auto* node = NewNode<MPrsExpression>();
    node->kind = ScriptKind::kIntRead;
    node->value = id;
    node->e1 = index;
    return node;
}

// Works like the integer version, with names starting with '~' and the table of real constants.
MPrsRealExpr* BScriptParser::BuildRealVariableRef(const char* name, MPrsExpression* index)
{
    if (checkOnly_)
        return nullptr;
    const int32_t symbol = TreeSymbolScanner().GetSymbolId(name);
    if (symbol >= 0 && symbol < kScriptRealConstantCount && name[0] == '~') {
        DiscardNode(index);
        return BuildRealConstant(ScriptRealConstants[static_cast<size_t>(symbol)]);
    }
    const int32_t id = FindVariable(name);
    if (id < 0) {
        ReportCompileError(fmt::format("variable \"{}\" was not declared", name).c_str());
        return nullptr;
    }
    if (const VariableBase* variable = GetUserVariable(id); variable != nullptr && variable->kind == kKindConstReal) {
        DiscardNode(index);
        return BuildRealConstant(static_cast<const VariableReal*>(variable)->value);
    }
    auto* node = NewNode<MPrsRealExpr>();
    node->kind = ScriptKind::kRealRead;
    node->var = id;
    node->e1 = index;
    return node;
}

MPrsStringExpr* BScriptParser::BuildStringVariableRef(const char* name, MPrsExpression* index)
{
    if (checkOnly_)
        return nullptr;
    const int32_t id = FindVariable(name);
    if (id < 0) {
        ReportCompileError(fmt::format("variable \"{}\" was not declared", name).c_str());
        return nullptr;
    }
    // The view makes the comparisons below compare characters; comparing the raw pointers would
    // only compare addresses.
    const std::string_view view(name);
    if ((view == "!OV_DND_ITEMS_AUDIO" || view == "!OV_DND_ITEMS_MIDI" || view == "!OV_DND_ITEMS_ARRAY") &&
        currentCallbackType_ != kUIControlCallback) {
        ReportCompileError(fmt::format("variable \"{}\" is only allowed in the ui callback!", name).c_str());
        return nullptr;
    }
    auto* node = NewNode<MPrsStringExpr>();
    node->kind = ScriptKind::kStringRead;
    node->var = id;
    node->e[0] = index;
    return node;
}

// Joins two statement lists and returns the head; either may be null. With A, B and C, D, where A
// remembers B and C remembers D, B is linked to C and A then remembers D. The remembered end is
// lost once LinkContinuations has run, so nothing may be appended to a list after that.
MPrsStatement* BScriptParser::AppendStatement(MPrsStatement* list, MPrsStatement* statement)
{
    if (list == nullptr)
        return statement;
    if (statement == nullptr)
        return list;
    // Until a body is threaded, a list's first statement keeps its last one in
    // `continuation`, so that appending stays constant time.
    MPrsStatement* tail = list->continuation != nullptr ? list->continuation : list;
    while (tail->next != nullptr)
        tail = tail->next;
    tail->next = statement;
    MPrsStatement* end = statement->continuation != nullptr ? statement->continuation : statement;
    while (end->next != nullptr)
        end = end->next;
    // The appended statement is no longer the head of a list, so its remembered end has to go
    // before it could be taken for something else.
    statement->continuation = nullptr;
    list->continuation = end;
    return list;
}

// Chains initializer values in source order. One head and tail pair is remembered for the list
// extended last, so a long array initializer does not have to be walked from the start for each
// value. Any other list, or one used after a node was discarded, is walked from its head.
MPrsExpression* BScriptParser::AppendInitializer(MPrsExpression* list, MPrsExpression* expression)
{
    if (list == nullptr)
        return expression;
    if (expression == nullptr)
        return list;
    MPrsExpression* last = list == initializerHead_ && initializerTail_ != nullptr ? initializerTail_ : list;
    while (last->next != nullptr)
        last = last->next;
    last->next = expression;
    initializerHead_ = list;
    // If the appended expression is itself a chain, this is not its real end; the loop above walks
    // the rest on the next call.
    initializerTail_ = expression;
    return list;
}

MPrsRealExpr* BScriptParser::AppendInitializer(MPrsRealExpr* list, MPrsRealExpr* expression)
{
    if (list == nullptr)
        return expression;
    if (expression == nullptr)
        return list;
    MPrsRealExpr* last = list == realInitializerHead_ && realInitializerTail_ != nullptr ? realInitializerTail_ : list;
    while (last->next != nullptr)
        last = last->next;
    last->next = expression;
    realInitializerHead_ = list;
    realInitializerTail_ = expression;
    return list;
}

// Threads a finished body so that the last statement of each list points to what follows it, and
// the others hold null and rely on next. For an if followed by X, the last statements of both
// branches get X. This overwrites the remembered list ends kept by AppendStatement, and it
// recurses once per nesting level.
void BScriptParser::LinkContinuations(MPrsStatement* list, MPrsStatement* continuation)
{
    for (MPrsStatement* statement = list; statement != nullptr; statement = statement->next) {
        MPrsStatement* after = statement->next != nullptr ? statement->next : continuation;
        switch (statement->kind) {
        case ScriptKind::kIf:
            LinkContinuations(statement->child, after);
            LinkContinuations(statement->elseList, after);
            break;
        case ScriptKind::kWhile:
            // The loop itself is the continuation of its body, so control returns to the condition
            // after the last statement.
            LinkContinuations(statement->child, statement);
            break;
        case ScriptKind::kSelect:
        case ScriptKind::kCase:
            LinkContinuations(statement->child, after);
            break;
        default:
            break;
        }
        // A list head still holds its remembered end at this point, so null must be written
        // explicitly for statements that have a successor.
        statement->continuation = statement->next == nullptr ? continuation : nullptr;
    }
}

// Creates a generic call statement. Token 0 skips the check of the calling context, for callers
// that have already made it. Operands fill the slots in order, null ones included, so their
// positions stay fixed; integers beyond the slots are deleted.
MPrsStatement* BScriptParser::BuildCall(int token, int32_t kind, std::initializer_list<MPrsExpression*> integers,
                                        std::initializer_list<MPrsStringExpr*> strings, MPrsRealExpr* real)
{
    if (checkOnly_ || (token != 0 && !CheckCallContext(token)))
        return nullptr;
    auto* node = NewNode<MPrsStatement>();
    node->kind = kind;
    size_t slot = 0;
    for (MPrsExpression* operand : integers) {
        if (slot < std::size(node->e))
            node->e[slot++] = operand;
        else
            DiscardNode(operand);
    }
    auto text = strings.begin();
    if (text != strings.end())
        node->s1 = *text++;
    if (text != strings.end())
        node->s2 = *text;
    node->r1 = real;
    return node;
}

// Creates a call whose first operand is a variable name. The letter selects the lookup that turns
// the name into an id: 'c' control, 'a' array, 'w' watched array, 'i', 'r' and 's' assignment
// target of that type, and anything else a declared user variable. A negative id means refusal,
// and no node is built.
MPrsStatement* BScriptParser::BuildNamedCall(int token, int32_t kind, char check, const char* name,
                                             std::initializer_list<MPrsExpression*> integers,
                                             std::initializer_list<MPrsStringExpr*> strings, MPrsExpression* index)
{
    if (checkOnly_ || (token != 0 && !CheckCallContext(token)))
        return nullptr;
    int32_t id = -1;
    switch (check) {
    case 'c':
        id = CheckControlOperand(token, name);
        break;
    case 'a':
        id = CheckArrayOperand(token, name);
        break;
    case 'w':
        id = CheckWatchedArray(name);
        break;
    case 'i':
    case 'r':
    case 's':
        id = CheckAssignTarget(name, check);
        break;
    default:
        id = FindVariable(name);
        if (GetUserVariable(id) == nullptr) {
            ReportCompileError(fmt::format("\"{}\" was not declared.", name).c_str());
            id = -1;
        }
        break;
    }
    if (id < 0)
        return nullptr;
    // The context was checked at the top, so token 0 avoids a second check. The returned node
    // cannot be null here, because checkOnly_ is known to be false.
    MPrsStatement* node = BuildCall(0, kind, integers, strings);
    node->var = id;
    node->x = index;
    // Incrementing and decrementing change a variable just as an assignment does, so they pass
    // through AddWatchStatement as BuildAssignment does.
    if (kind == ScriptKind::kInc || kind == ScriptKind::kDec)
        return AddWatchStatement(id, node, integers.size() != 0);
    return node;
}

MPrsStatement* BScriptParser::BuildAssignment(char type, const char* name, MPrsExpression* index,
                                              MPrsExpression* value, MPrsRealExpr* realValue,
                                              MPrsStringExpr* textValue)
{
    if (checkOnly_)
        return nullptr;
    const int32_t id = CheckAssignTarget(name, type);
    if (id < 0)
        return nullptr;
    auto* node = NewNode<MPrsStatement>();
    node->var = id;
    switch (type) {
    case 'i':
        node->kind = ScriptKind::kIntAssign;
        // The integer layout depends on the index: x := 5 puts 5 in e[0], while a[2] := 5 puts 2
        // in e[0] and 5 in e[1]. Reals and strings keep the value in a field of its own, so e[0]
        // is the index for them, or null.
        if (index != nullptr) {
            node->e[0] = index;
            node->e[1] = value;
        } else {
            node->e[0] = value;
        }
        break;
    case 'r':
        node->kind = ScriptKind::kRealAssign;
        node->e[0] = index;
        node->r1 = realValue;
        break;
    default:
        node->kind = ScriptKind::kStringAssign;
        node->e[0] = index;
        node->s1 = textValue;
        break;
    }
    return AddWatchStatement(id, node, index != nullptr);
}

// Lets a call statement be used as a value inside an expression. A refused call arrives as null
// and stays null.
MPrsExpression* BScriptParser::WrapCall(MPrsStatement* call)
{
    if (checkOnly_ || call == nullptr)
        return nullptr;
    auto* node = NewNode<MPrsExpression>();
    node->kind = ScriptKind::kCallResult;
    node->call = call;
    return node;
}

// Stores the operands as given, without type checks or folding; what is passed here is what the
// run-time evaluation finds.
MPrsExpression* BScriptParser::BuildIntFunction(int token, int32_t kind, MPrsExpression* e1, MPrsExpression* e2,
                                                MPrsExpression* e3, MPrsStringExpr* s1, MPrsRealExpr* r1)
{
    if (checkOnly_ || (token != 0 && !CheckCallContext(token)))
        return nullptr;
    auto* node = NewNode<MPrsExpression>();
    node->kind = kind;
    node->e1 = e1;
    node->e2 = e2;
    node->e3 = e3;
    node->s1 = s1;
    node->r1 = r1;
    return node;
}

MPrsStringExpr* BScriptParser::BuildStringFunction(int token, int32_t kind,
                                                   std::initializer_list<MPrsExpression*> integers,
                                                   MPrsStringExpr* left)
{
    if (checkOnly_ || (token != 0 && !CheckCallContext(token)))
        return nullptr;
    auto* node = NewNode<MPrsStringExpr>();
    node->kind = kind;
    size_t slot = 0;
    for (MPrsExpression* operand : integers) {
        if (slot < std::size(node->e))
            node->e[slot++] = operand;
        else
            DiscardNode(operand);
    }
    node->left = left;
    return node;
}

// Handles the queries that take a control or array by name, and answers at parse time where it
// can. Otherwise the node carries the resolved id, not the name.
MPrsExpression* BScriptParser::BuildArrayQuery(int token, const char* name, MPrsExpression* value,
                                               const char* secondName)
{
    if (checkOnly_ || (token != 0 && !CheckCallContext(token)))
        return nullptr;
    if (token == K_GET_UI_ID || token == K_GET_ID) {
        // A control's UI id is its variable id; after a refusal the constant keeps what the lookup gave.
        return BuildIntConstant(CheckControlOperand(token, name));
    }
    const int32_t id = CheckArrayOperand(token, name);
    if (token == K_ARRAY_EQUAL) {
        // The second name is looked up only if the first was accepted.
        const int32_t second = id >= 0 ? CheckArrayOperand(token, secondName) : -1;
        if (id < 0 || second < 0)
            return nullptr;
        auto* node = NewNode<MPrsExpression>();
        node->kind = ScriptKind::kArrayEqual;
        node->value = id;
        node->secondId = second;
        return node;
    }
    if (id < 0) {
        DiscardNode(value);
        // The constant 0 keeps the surrounding expression integer typed, so one refused array name
        // does not make its parents invalid as well.
        return BuildIntConstant(0);
    }
    if (token == K_SEARCH) {
        auto* node = NewNode<MPrsExpression>();
        node->kind = ScriptKind::kSearch;
        node->value = id;
        node->e1 = value;
        return node;
    }
    // num_elements: a user array's size is known now; a built-in array's is taken when it runs.
    if (const VariableBase* variable = GetUserVariable(id); variable != nullptr) {
        int32_t count = 0;
        if (variable->kind == kKindIntArray)
            count = static_cast<const VariableArray*>(variable)->elements.Size();
        else if (variable->kind == kKindRealArray)
            count = static_cast<const VariableRealArray*>(variable)->elements.Size();
        else if (variable->kind == kKindStringArray)
            count = static_cast<const VariableStringArray*>(variable)->elements.Size();
        return BuildIntConstant(count);
    }
    // A negative size means that the built-in array has no size known at parse time, which leaves
    // the count to the node below.
    if (const int32_t size = FixedBuiltinArraySize(id); size >= 0)
        return BuildIntConstant(size);
    auto* node = NewNode<MPrsExpression>();
    node->kind = ScriptKind::kBuiltinArrayCount;
    node->value = id;
    return node;
}

MPrsStatement* BScriptParser::BuildIf(MPrsExpression* condition, MPrsStatement* thenList, MPrsStatement* elseList)
{
    if (checkOnly_)
        return nullptr;
    auto* node = NewNode<MPrsStatement>();
    node->kind = ScriptKind::kIf;
    node->e[0] = condition;
    // Built at its end: run-time reports name the header's line.
    if (condition != nullptr)
        node->line = condition->line;
    node->child = thenList;
    node->elseList = elseList;
    return node;
}

MPrsStatement* BScriptParser::BuildWhile(MPrsExpression* condition, MPrsStatement* body)
{
    if (checkOnly_)
        return nullptr;
    // A loop without statements is dropped altogether, condition included, so that condition is
    // not evaluated at run time. BuildIf, in contrast, keeps a node with empty branches.
    if (body == nullptr) {
        DiscardNode(condition);
        return nullptr;
    }
    auto* node = NewNode<MPrsStatement>();
    node->kind = ScriptKind::kWhile;
    node->e[0] = condition;
    if (condition != nullptr)
        node->line = condition->line;
    node->child = body;
    return node;
}

MPrsStatement* BScriptParser::BuildSelect(MPrsExpression* value, MPrsStatement* cases)
{
    if (checkOnly_)
        return nullptr;
    auto* node = NewNode<MPrsStatement>();
    node->kind = ScriptKind::kSelect;
    node->e[0] = value;
    if (value != nullptr)
        node->line = value->line;
    node->child = cases;
    return node;
}

// Turns the bounds into plain numbers on the node. A single value is stored as a range of one, and
// reversed bounds are put in order: 5 to 2 gives flag 2 and caseHigh 5, so flag is not greater
// than caseHigh.
MPrsStatement* BScriptParser::BuildCase(MPrsExpression* low, MPrsExpression* high, MPrsStatement* body)
{
    if (checkOnly_)
        return nullptr;
    if (!IsIntConstant(low) || (high != nullptr && !IsIntConstant(high))) {
        ReportCompileError("case branch needs constant value(s)!");
        return nullptr;
    }
    int32_t from = low->value;
    int32_t to = high != nullptr ? high->value : from;
    if (from > to)
        std::swap(from, to);
    DiscardNode(low);
    DiscardNode(high);
    auto* node = NewNode<MPrsStatement>();
    node->kind = ScriptKind::kCase;
    node->flag = from;
    node->caseHigh = to;
    node->child = body;
    return node;
}

// Finds the function among those already in callbacks_[0], so a function entered after the call
// has been built is not found. The node keeps the address of the entry, which must therefore stay
// in place as long as the node is used.
MPrsStatement* BScriptParser::BuildFunctionCall(const char* name)
{
    if (checkOnly_ || !CheckCallContext(K_CALL))
        return nullptr;
    for (MPrsCallback& function : callbacks_[0]) {
        if (function.name != nullptr && std::strcmp(function.name, name) == 0) {
            auto* node = NewNode<MPrsStatement>();
            node->kind = ScriptKind::kCall;
            node->function = &function;
            return node;
        }
    }
    ReportCompileError("called function was not declared!");
    return nullptr;
}

MPrsStatement* BScriptParser::BuildReadPersistent(const char* name)
{
    if (checkOnly_)
        return nullptr;
    if (currentCallbackType_ != kInitCallback) {
        ReportCompileError("read_persistent_var() is not allowed in this callback type!");
        return nullptr;
    }
    const int32_t id = FindVariable(name);
    if (GetUserVariable(id) == nullptr) {
        ReportCompileError(fmt::format("variable \"{}\" was not declared", name).c_str());
        return nullptr;
    }
    auto* node = NewNode<MPrsStatement>();
    node->kind = ScriptKind::kReadPersistentVar;
    node->var = id;
    return node;
}

// Adds a name at most once, and ResetCondition depends on that: it erases a single entry.
void BScriptParser::SetCondition(const char* name)
{
    if (checkOnly_ || conditions_ == nullptr)
        return;
    if (std::find(conditions_->begin(), conditions_->end(), name) == conditions_->end())
        conditions_->emplace_back(name);
}

void BScriptParser::ResetCondition(const char* name)
{
    if (checkOnly_ || conditions_ == nullptr)
        return;
    if (auto found = std::find(conditions_->begin(), conditions_->end(), name); found != conditions_->end())
        conditions_->erase(found);
}

// Gives three answers: 1 for set, 0 for not set, and -1 when there is no condition list to ask. In
// a check-only pass the answer is 0.
int BScriptParser::IsConditionSet(const char* name) const
{
    if (checkOnly_)
        return 0;
    if (conditions_ == nullptr)
        return -1;
    return std::find(conditions_->begin(), conditions_->end(), name) != conditions_->end() ? 1 : 0;
}

// Keeps or deletes statements by a condition while the tree is being built, so dropped code leaves
// no trace in it. With whenSet true, an answer of 0 drops them; with whenSet false, an answer of 1
// does. The answer -1 matches neither, so without a condition list the statements stay.
MPrsStatement* BScriptParser::UseCodeIf(const char* name, bool whenSet, MPrsStatement* statements)
{
    const int set = IsConditionSet(name);
    if (set == (whenSet ? 0 : 1)) {
        DiscardNode(statements);
        return nullptr;
    }
    return statements;
}

// Takes effect during parsing and adds no statement to the tree, hence the demand for a constant:
// an expression evaluated at run time would come too late.
void BScriptParser::DisableLogging(MPrsExpression* type)
{
    if (checkOnly_)
        return;
    if (currentCallbackType_ != kInitCallback) {
        ReportCompileError("disable_logging() is only allowed in the init callback!");
        return;
    }
    if (!IsIntConstant(type)) {
        ReportCompileError("disable_logging() expected log type argument!");
        return;
    }
    // Copied out first, since the node is deleted before the value is used.
    const int32_t value = type->value;
    DiscardNode(type);
    switch (value) {
    case kLogWatching:
    case kLogMessage:
    case kLogWarning: SetLogging(value, false); break;
    default: ReportCompileError("disable_logging() invalid log type argument!"); break;
    }
}

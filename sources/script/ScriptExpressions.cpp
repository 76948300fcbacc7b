// Run-time evaluation of integer, condition, real and string expressions,
// and the reads of user variables they lead to.
#include "script/BScriptParser.h"

#include "engine/events/BEngineEvent.h"
#include "platform/RuntimeRandom.h"
#include "script/BScriptVariables.h"
#include "script/ScriptHost.h"
#include "script/ScriptTree.h"
#include "script/ScriptUIControls.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using namespace ScriptKind;

// Integer arithmetic wraps in 32 bits, as the script language defines it.
int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }
// Signed overflow is undefined in C++ while unsigned arithmetic wraps modulo 2^32, so the
// operators below compute on Bits and return through Wrap. Bits(-1) is 0xFFFFFFFF, and adding 1 to
// it gives 0.
uint32_t Bits(int32_t value) { return static_cast<uint32_t>(value); }

// A zero divisor gives 0 instead of trapping. Other quotients truncate toward zero, so -7 / 2 is
// -3.
int32_t Divide(int32_t a, int32_t b)
{
    if (b == 0)
        return 0;
    if (b == -1)
        return Wrap(0u - Bits(a)); // INT_MIN / -1 stays INT_MIN instead of trapping
    return a / b;
}

int32_t Modulo(int32_t a, int32_t b)
{
    // Any remainder by -1 is 0, but INT_MIN % -1 overflows in C++ and can trap, so it never
    // reaches the operator. Otherwise the sign follows the dividend: -7 % 3 is -1.
    if (b == 0 || b == -1)
        return 0;
    return a % b;
}

// Both bounds are inclusive and may come in either order: Random(5, 1) draws from 1 to 5.
int32_t Random(int32_t a, int32_t b)
{
    if (a > b)
        std::swap(a, b);
    platform::RuntimeRandom& generator = platform::processRandom();
    // The three draws stand in separate statements because C++ leaves the order of calls within
    // one expression open, and a changed order would give another result from the same generator
    // state.
    const uint32_t first = static_cast<uint32_t>(generator.next());
    const uint32_t second = static_cast<uint32_t>(generator.next());
    const uint32_t third = static_cast<uint32_t>(generator.next());
    // The draws are shifted by 30, 15 and 0 bits. The mask keeps 31 bits, so the result is not
    // negative and the remainder below stays within 0 to width - 1.
    const uint32_t drawn = (((first << 15) | second) << 15 | third) & 0x7FFFFFFFu;
    // The width of random(INT_MIN, INT_MAX) does not fit 32 bits.
    const int64_t width = int64_t(b) - int64_t(a) + 1;
    // For bounds -2 and 2 the width is 5; a drawn 13 leaves 3, and -2 + 3 gives 1.
    return static_cast<int32_t>(int64_t(a) + int64_t(drawn) % width);
}

// Clamps to 32 bits; NaN gives 0.
int32_t ClampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    // Converting a double outside the int range is undefined in C++, so both limits are tested
    // before the cast. What remains truncates toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// This and the other range tests on kinds rest on the order of the enumerators. A kind inserted
// inside a range is taken into it.
bool IsRealCompare(int32_t kind) { return kind >= kRealLess && kind <= kRealNotEqual; }

// EvalIntNode sends the kinds accepted here to EvalConditionNode, whose default case goes back to
// EvalIntNode. A kind accepted here therefore needs its own case there, or the two would call each
// other without end.
bool IsConditionKind(int32_t kind)
{
    return kind == kConditionConstant || (kind >= kLess && kind <= kInRange) ||
           (kind >= kNot && kind <= kPgsStrKeyExists);
}

// Equality within a tolerance relative to the smaller magnitude, so that
// 0.1 + 0.2 = 0.3 holds.
bool CompareReals(int32_t kind, double a, double b)
{
    // 0.1 + 0.2 and 0.3 differ by about 5.6e-17, while the tolerance is 0.3 * 2^-52, about
    // 6.7e-17, so they count as equal. If one side is 0 the tolerance is 0 too, and only an exact
    // 0 matches it.
    const double tolerance = std::min(std::fabs(a), std::fabs(b)) * 0x1p-52;
    // Less and greater both exclude equal, so at most one of the three holds. With a NaN operand
    // none of them does, and of the six comparisons only not-equal is true.
    const bool equal = std::fabs(a - b) <= tolerance;
    const bool less = b > a && !equal;
    const bool greater = b < a && !equal;
    switch (kind) {
    case kRealLess: return less;
    case kRealGreater: return greater;
    case kRealLessEqual: return less || equal;
    case kRealGreaterEqual: return greater || equal;
    case kRealEqual: return equal;
    case kRealNotEqual: return !equal;
    default: return false;
    }
}

// Copies at most size - 1 bytes and terminates the result: "hello" into 4 bytes becomes "hel". The
// cut counts bytes, not characters. The two buffers must not overlap, because of memcpy.
void CopyText(const char* text, char* out, size_t size)
{
    if (size == 0)
        return;
    const size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
}

} // namespace

// Claims levels of the nesting budget that integer, condition, real and string evaluation share.
// The count rises only on success, so a caller must give back the same number of levels after true
// and none after false.
bool BScriptParser::EnterEval(int32_t levels)
{
    if (evalDepth_ + levels > kMaxEvalDepth) {
        ReportRuntimeWarning("expression nested too deeply (using 0)");
        return false;
    }
    evalDepth_ += levels;
    return true;
}

int32_t BScriptParser::EvalInt(const MPrsExpression* expression)
{
    if (expression == nullptr)
        return 0;
    // Set before EnterEval, so the line is already this expression's if the depth warning is
    // raised.
    currentLine_ = expression->line;
    if (!EnterEval())
        return 0;
    const int32_t value = EvalIntNode(*expression);
    --evalDepth_;
    return value;
}

namespace {

// The operators whose operands are plain integers, on their values.
int32_t ApplyIntOperator(int32_t kind, int32_t a, int32_t b)
{
    // The unary kinds use only a; EvalIntNode passes 0 for b.
    switch (kind) {
    // 2147483647 + 1 gives -2147483648.
    case kAdd: return Wrap(Bits(a) + Bits(b));
    case kSubtract: return Wrap(Bits(a) - Bits(b));
    case kMultiply: return Wrap(Bits(a) * Bits(b));
    case kDivide: return Divide(a, b);
    case kModulo: return Modulo(a, b);
    case kRandom: return Random(a, b);
    // Only the low five bits of the count are used, so shifting by 33 shifts by 1. C++ leaves
    // shifts by 32 or more undefined.
    case kShiftLeft: return Wrap(Bits(a) << (Bits(b) & 31u));
    // The value stays signed here, so the sign is kept: -8 shifted right by 1 is -4.
    case kShiftRight: return a >> (Bits(b) & 31u);
    case kBitOr: return a | b;
    case kBitAnd: return a & b;
    case kNegate: return Wrap(0u - Bits(a));
    case kBitNot: return ~a;
    // Setting the top bit makes every result negative: 3 becomes -2147483645.
    case kByMarks: return Wrap(Bits(a) | 0x80000000u);
    // INT_MIN has no positive counterpart and stays INT_MIN.
    case kAbs: return a < 0 ? Wrap(0u - Bits(a)) : a;
    case kLsb: return a & 127;
    // Together with kLsb this splits a value into two 7-bit halves: 300 gives 2 here and 44 there,
    // and 2 * 128 + 44 is 300 again.
    case kMsb: return (a >> 7) & 127;
    // Computes -a - 2: 0 becomes -2 and 1 becomes -3.
    case kByTrack: return Wrap(0u - Bits(a) - 2u);
    default: return 0;
    }
}

bool IsBinaryOperator(int32_t kind)
{
    return (kind >= kAdd && kind <= kRandom) || (kind >= kShiftLeft && kind <= kBitAnd);
}

bool IsUnaryOperator(int32_t kind) { return kind >= kNegate && kind <= kByTrack; }

} // namespace

// Every level of a deep expression passes through here: it keeps the frame
// small and leaves the rarer kinds to EvalIntBuiltin.
int32_t BScriptParser::EvalIntNode(const MPrsExpression& x)
{
    if (x.kind == kIntConstant || x.kind == kConditionConstant)
        return x.value;
    // A read without an index expression uses index 0. The line is passed along because evaluating
    // the index may have moved currentLine_ to another expression.
    if (x.kind == kIntRead)
        return ReadIntVariable(x.value, x.e1 != nullptr ? EvalInt(x.e1) : 0, x.line);
    if (IsBinaryOperator(x.kind)) {
        // Left before right, as the script is written.
        const int32_t a = EvalInt(x.e1);
        // The left operand has its own statement above because C++ does not fix the order in which
        // arguments are evaluated. The order shows when an operand draws a random number or runs a
        // call.
        return ApplyIntOperator(x.kind, a, EvalInt(x.e2));
    }
    if (IsUnaryOperator(x.kind))
        return ApplyIntOperator(x.kind, EvalInt(x.e1), 0);
    // Condition kinds read as 0 or 1.
    if (IsConditionKind(x.kind))
        return EvalConditionNode(x) ? 1 : 0;
    return EvalIntBuiltin(x);
}

// Takes the kinds EvalIntNode has not handled. It runs inside the level EvalInt has already
// claimed, so only kCallResult claims more.
int32_t BScriptParser::EvalIntBuiltin(const MPrsExpression& x)
{
    switch (x.kind) {
    case kChangeTimeWithPitch: {
        const int32_t id = EvalInt(x.e1);
        const int32_t time = EvalInt(x.e2);
        // The arguments may have moved currentLine_ to their own lines; it is put back before the
        // built-in runs.
        currentLine_ = x.line;
        return EvalChangeTimeWithPitch(id, time);
    }
    case kEventStatus: return EvalEventStatus(EvalInt(x.e1));
    case kCallResult: {
        // The statement's frames are heavier than an expression's: it counts
        // for more levels.
        int32_t result = 0;
        // The null test comes first, so a missing call claims no levels. A result that Execute
        // leaves alone stays 0.
        if (x.call == nullptr || !EnterEval(kBuiltinCallLevels))
            return 0;
        Execute(x.call, &result);
        evalDepth_ -= kBuiltinCallLevels;
        return result;
    }
    case kSearch: return SearchArray(x.value, EvalInt(x.e1));
    case kBuiltinArrayCount: return NumElements(x.value);
    case kMsToTicks: return MicrosecondsToTicks(EvalInt(x.e1));
    case kTicksToMs: return TicksToMicroseconds(EvalInt(x.e1));
    case kRealToInt: {
        const double value = EvalReal(x.r1);
        const int32_t result = RealToInt(value);
        // Only NaN and the infinities are reported. A finite value beyond the int range, such as
        // 3e9, becomes 2147483647 without a warning.
        if (!std::isfinite(value)) {
            currentLine_ = x.line;
            WarnRealToIntClipped(value, result);
        }
        return result;
    }
    case kSlotIdxToGuiIdx:
    case kGuiIdxToSlotIdx: {
        // Evaluated before the host is checked, so a call inside the index expression runs even
        // when the answer is 0.
        const int32_t index = EvalInt(x.e1);
        if (!IsMultiScript() || host_ == nullptr)
            return 0;
        // An index outside 0 to 63 gives -1, whereas the absence of a host or of a multi script
        // gives 0.
        if (index < 0 || index > 63)
            return -1;
        return x.kind == kSlotIdxToGuiIdx ? host_->GetScriptSlotGuiIndex(index)
                                          : host_->GetScriptSlotFromGuiIndex(index);
    }
    case kKeyRangeMinNote:
    case kKeyRangeMaxNote:
    case kGetVoiceLimit:
    case kPgsGetKeyVal:
        return EvalEngineInt(x);
    default:
        // A kind that no evaluator knows reads as 0.
        return IsZoneQuery(x.kind) ? EvalZoneQuery(x) : 0;
    }
}

// A null condition, or one nested too deeply, is false. Unlike EvalInt this does not set
// currentLine_; the cases that need it do so themselves.
bool BScriptParser::EvalCondition(const MPrsExpression* expression)
{
    if (expression == nullptr || !EnterEval())
        return false;
    const bool value = EvalConditionNode(*expression);
    --evalDepth_;
    return value;
}

bool BScriptParser::EvalConditionNode(const MPrsExpression& x)
{
    if (IsRealCompare(x.kind)) {
        currentLine_ = x.line;
        const double a = EvalReal(x.r1);
        return CompareReals(x.kind, a, EvalReal(x.r2));
    }
    switch (x.kind) {
    // Any non-zero constant is true, -1 included, whereas an integer expression reaching the
    // default case must be above 0.
    case kConditionConstant: return x.value != 0;
    case kLess:
    case kGreater:
    case kLessEqual:
    case kGreaterEqual:
    case kEqual:
    case kNotEqual: {
        const int32_t a = EvalInt(x.e1);
        const int32_t b = EvalInt(x.e2);
        switch (x.kind) {
        case kLess: return a < b;
        case kGreater: return a > b;
        case kLessEqual: return a <= b;
        case kGreaterEqual: return a >= b;
        case kEqual: return a == b;
        default: return a != b;
        }
    }
    // Both ends belong to the range, and all three operands are evaluated before comparing.
    // Reversed bounds are not swapped: 5 in the range 10 to 1 is false.
    case kInRange: {
        const int32_t value = EvalInt(x.e1);
        const int32_t low = EvalInt(x.e2);
        const int32_t high = EvalInt(x.e3);
        return low <= value && value <= high;
    }
    // An operand that is missing or nested too deeply counts as false, so its negation is true.
    case kNot: return !EvalCondition(x.e1);
    // The right side is evaluated only when the left one is true, and for kOr only when the left
    // one is false. Calls in a skipped side do not run.
    case kAnd: return EvalCondition(x.e1) && EvalCondition(x.e2);
    case kOr: return EvalCondition(x.e1) || EvalCondition(x.e2);
    // The two fields are variable ids, not values; CompareArrays looks the arrays up.
    case kArrayEqual:
        currentLine_ = x.line;
        return CompareArrays(x.value, x.secondId);
    case kPgsKeyExists:
    case kPgsStrKeyExists:
        return EvalEngineCondition(x);
    default:
        // An integer used as a condition is true above 0.
        return EvalIntNode(x) > 0;
    }
}

// The one-operand kinds use only left. Domains are not checked: the square root of -1 gives NaN,
// which is returned as it is and reported by EvalRealNode.
double BScriptParser::ApplyRealOperator(int32_t kind, double left, double right)
{
    switch (kind) {
    case kRealAdd: return left + right;
    case kRealSubtract: return left - right;
    case kRealMultiply: return left * right;
    case kRealDivide: return left / right;
    case kRealPow: return std::pow(left, right);
    case kRealNegate: return -left;
    case kRealSqrt: return std::sqrt(left);
    case kRealLog: return std::log(left);
    case kRealExp: return std::exp(left);
    case kRealSin: return std::sin(left);
    case kRealCos: return std::cos(left);
    case kRealAbs: return std::fabs(left);
    case kRealAcos: return std::acos(left);
    case kRealAsin: return std::asin(left);
    case kRealAtan: return std::atan(left);
    case kRealCeil: return std::ceil(left);
    case kRealFloor: return std::floor(left);
    // Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    case kRealRound: return std::round(left);
    case kRealTan: return std::tan(left);
    default: return 0.0;
    }
}

int32_t BScriptParser::RealToInt(double value)
{
    // This test has to precede ClampToInt, which would turn NaN into 0 instead of 42.
    if (std::isnan(value))
        return 42;
    return ClampToInt(value);
}

// Its text buffer lives here, not in the frame of every nested evaluation.
void BScriptParser::WarnRealToIntClipped(double value, int32_t result)
{
    char text[96];
    std::snprintf(text, sizeof text, "real_to_int() clipped %g to %i.", value, result);
    ReportRuntimeWarning(text);
}

void BScriptParser::WarnIfNotFinite(double value)
{
    if (std::isfinite(value))
        return;
    char text[64];
    std::snprintf(text, sizeof text, "The result of the calculation is %g!", value);
    ReportRuntimeWarning(text);
}

// Draws on the same depth count as EvalInt, so an expression that switches between real and
// integer nodes gets no extra levels from switching.
double BScriptParser::EvalReal(const MPrsRealExpr* expression)
{
    if (expression == nullptr || !EnterEval())
        return 0.0;
    const double value = EvalRealNode(*expression);
    --evalDepth_;
    return value;
}

double BScriptParser::EvalRealNode(const MPrsRealExpr& x)
{
    // Stays 0 for a kind that no case below takes.
    double value = 0.0;
    switch (x.kind) {
    case kRealConstant:
        value = x.value;
        break;
    case kRealRead: {
        const int32_t index = x.e1 != nullptr ? EvalInt(x.e1) : 0;
        value = ReadRealVariable(x.var, index);
        break;
    }
    case kIntToReal:
        value = static_cast<double>(EvalInt(x.e1));
        break;
    case kRealAdd:
    case kRealSubtract:
    case kRealMultiply:
    case kRealDivide:
    case kRealPow: {
        // Kept in a local so that the left side is evaluated before the right one.
        const double left = EvalReal(x.r1);
        value = ApplyRealOperator(x.kind, left, EvalReal(x.r2));
        break;
    }
    default:
        if (x.kind >= kRealNegate && x.kind <= kRealTan)
            value = ApplyRealOperator(x.kind, EvalReal(x.r1), 0.0);
        break;
    }
    // Every enclosing node warns again: the author sees how far a NaN spread.
    currentLine_ = x.line;
    WarnIfNotFinite(value);
    return value;
}

// The buffer must hold at least kMaxText + 1 bytes, since no size is passed to check against.
void BScriptParser::EvalString(const MPrsStringExpr* expression, char* out)
{
    EvalString(expression, out, MPrsStringExpr::kMaxText + 1);
}

void BScriptParser::EvalString(const MPrsStringExpr* expression, char* out, size_t size)
{
    if (size == 0)
        return;
    // Emptied before anything can fail, so a null expression, one nested too deeply or an unknown
    // kind leaves a terminated empty string. EvalStringNode and its built-ins rely on this and may
    // return without touching the buffer.
    out[0] = 0;
    if (expression == nullptr || !EnterEval())
        return;
    EvalStringNode(*expression, out, size);
    --evalDepth_;
}

void BScriptParser::EvalStringNode(const MPrsStringExpr& x, char* out, size_t size)
{
    switch (x.kind) {
    case kLiteral:
        CopyText(x.text, out, size);
        break;
    case kStringRead: {
        const bool hasIndex = x.e[0] != nullptr;
        const int32_t index = hasIndex ? EvalInt(x.e[0]) : 0;
        currentLine_ = x.line;
        ReadStringVariable(x.var, hasIndex, index, out, size);
        break;
    }
    case kIntAsText:
        std::snprintf(out, size, "%d", EvalInt(x.e[0]));
        break;
    case kRealAsText:
        // Fifteen significant digits hide the rounding noise of doubles: 0.1 + 0.2 reads as 0.3.
        std::snprintf(out, size, "%.*g", 15, EvalReal(x.r1));
        break;
    case kConcat: {
        // Both sides straight into the result: a level of a deep concatenation
        // costs no text buffer of its own on the stack.
        EvalString(x.left, out, size);
        // With a size of 10 and "abc" on the left, the right side gets the 7 bytes from the
        // terminator on. The left text is terminated within size, so at least one byte remains,
        // and an overlong right side is cut. If the right side fails, the left text stands alone.
        const size_t used = std::strlen(out);
        EvalString(x.right, out + used, size - used);
        break;
    }
    default:
        EvalStringBuiltin(x, out, size);
        break;
    }
}

// The built-ins' locals stay out of the frame every level of a deep
// concatenation pays.
void BScriptParser::EvalStringBuiltin(const MPrsStringExpr& x, char* out, size_t size)
{
    switch (x.kind) {
    case kGroupName:
        GroupNameQuery(x, out, size);
        break;
    case kOutputChannelName:
        OutputChannelNameQuery(x, out, size);
        break;
    case kGetKeyName:
    case kGetKeyRangeName:
    case kPgsGetStrKeyVal:
        EvalEngineString(x, out, size);
        break;
    case kGetControlParStr:
    case kGetControlParStrArr: {
        const int32_t id = EvalInt(x.e[0]);
        const int32_t parameter = EvalInt(x.e[1]);
        // -1 stands for no index in the form that takes none.
        const int32_t index = x.kind == kGetControlParStrArr ? EvalInt(x.e[2]) : -1;
        currentLine_ = x.line;
        GetControlParStr(id, parameter, index, out, size);
        break;
    }
    case kFsGetFilename: {
        const int32_t id = EvalInt(x.e[0]);
        const int32_t mode = EvalInt(x.e[1]);
        currentLine_ = x.line;
        GetFileSelectorText(id, mode, out, size);
        break;
    }
    case kGetMenuItemStr: {
        const int32_t id = EvalInt(x.e[0]);
        const int32_t index = EvalInt(x.e[1]);
        currentLine_ = x.line;
        GetMenuItemText(id, index, out, size);
        break;
    }
    case kGetEngineParDisp: {
        int32_t arguments[4] = {};
        // All four are evaluated in order even without a host, in which case the text stays empty.
        // A missing argument is null and reads as 0.
        for (int32_t i = 0; i < 4; ++i)
            arguments[i] = EvalInt(x.e[i]);
        currentLine_ = x.line;
        if (host_ != nullptr)
            GetEngineParameterText(arguments, out, size);
        break;
    }
    case kGetEngineParDispM: {
        int32_t arguments[4] = {};
        for (int32_t i = 0; i < 4; ++i)
            arguments[i] = EvalInt(x.e[i]);
        currentLine_ = x.line;
        if (host_ != nullptr)
            GetEngineParameterTextMulti(arguments, out, size);
        break;
    }
    case kGetSample: {
        const int32_t zoneId = EvalInt(x.e[0]);
        // The second argument is optional and defaults to 1.
        const int32_t what = x.e[1] != nullptr ? EvalInt(x.e[1]) : 1;
        currentLine_ = x.line;
        GetSampleQuery(zoneId, what, out, size);
        break;
    }
    case kGetFolder: {
        const int32_t kind = EvalInt(x.e[0]);
        // The sign is tested before the cast to size_t, which would turn -1 into a huge index. A
        // kind outside the list leaves the text empty.
        const std::string* text = kind >= 0 && size_t(kind) < folderTexts_.size() ? &folderTexts_[size_t(kind)] : nullptr;
        if (text != nullptr && size > 0) {
            // One byte is kept for the terminator; a longer text is cut.
            const size_t n = std::min(text->size(), size - 1);
            std::memcpy(out, text->data(), n);
            out[n] = '\0';
        }
        break;
    }
    default:
        break;
    }
}

void BScriptParser::WarnArrayRead(const VariableBase& array, int32_t size, int32_t index)
{
    ArrayIndexWarning(array.name.c_str(), size, index, true);
}

int32_t BScriptParser::ReadIntVariable(int32_t id, int32_t index, int32_t line)
{
    currentLine_ = line;
    // Ids from 0 up to kFirstUserVariableId belong to the built-ins; all others are looked up
    // among the user variables.
    if (id >= 0 && id < kFirstUserVariableId)
        return ReadBuiltinVariable(id, index);
    VariableBase* variable = GetUserVariable(id);
    if (variable == nullptr)
        return 0;
    switch (variable->kind) {
    case kKindInteger:
    case kKindConstInteger:
        return static_cast<Variable*>(variable)->value;
    case kKindPolyphonic: {
        // Only note and release callbacks have an event of their own.
        if ((runKind_ != 1 && runKind_ != 2) || runEvent_ == nullptr)
            return 0;
        // Each event has its own copy of a polyphonic variable, chosen by its slot. Without a slot
        // in range the read gives 0 without a warning.
        const int32_t slot = runEvent_->polySlot;
        if (slot < 0 || slot >= VariablePoly::kEventSlots)
            return 0;
        return static_cast<VariablePoly*>(variable)->values[static_cast<size_t>(slot)];
    }
    case kKindIntArray: {
        auto& elements = static_cast<VariableArray*>(variable)->elements;
        // An index outside the array is reported and reads as 0, so the script goes on running.
        if (index < 0 || index >= elements.Size()) {
            WarnArrayRead(*variable, elements.Size(), index);
            return 0;
        }
        return elements[index];
    }
    default:
        return IsControlVariableKind(variable->kind) ? ReadControlValue(variable->kind, static_cast<Variable*>(variable)->value, index)
                                                      : 0;
    }
}

double BScriptParser::ReadRealVariable(int32_t id, int32_t index)
{
    VariableBase* variable = GetUserVariable(id);
    if (variable == nullptr)
        return 0.0;
    switch (variable->kind) {
    case kKindReal:
    case kKindConstReal:
        return static_cast<VariableReal*>(variable)->value;
    case kKindRealArray: {
        auto& elements = static_cast<VariableRealArray*>(variable)->elements;
        if (index < 0 || index >= elements.Size()) {
            WarnArrayRead(*variable, elements.Size(), index);
            return 0.0;
        }
        return elements[index];
    }
    default:
        // An XY pad reads as its cursor coordinates.
        if (variable->kind == kXYTypeCode) {
            // A control variable keeps its control's id in value, not the number a script sees, so
            // the pad has to be fetched first.
            const auto* pad = static_cast<const UIXYControl*>(GetControl(kXYKind, static_cast<Variable*>(variable)->value));
            if (pad == nullptr || index < 0 || index >= pad->valueCount) {
                // A missing pad is reported like an empty array, with size 0.
                WarnArrayRead(*variable, pad != nullptr ? pad->valueCount : 0, index);
                return 0.0;
            }
            return pad->entries[static_cast<size_t>(index)].value;
        }
        return 0.0;
    }
}

void BScriptParser::ReadStringVariable(int32_t id, bool hasIndex, int32_t index, char* out, size_t size)
{
    if (size == 0)
        return;
    out[0] = 0;
    if (id >= 0 && id < kFirstUserVariableId) {
        // Only ids 56 to 58 go on to the running drop list; the buffer is already empty for the
        // rest.
        if (id < 56 || id > 58)
            return; // other built-ins have no text
        const std::vector<std::string>* items = RunningDropList(id);
        if (items == nullptr)
            ReportRuntimeWarning("!OV_DND_ITEMS_* is only allowed in ui_mouse_area callbacks!");
        const int32_t at = hasIndex ? index : 0;
        // The pointer is tested again because the warning above does not return. An index past the
        // end of an existing list gives an empty text without a warning.
        if (items != nullptr && at >= 0 && size_t(at) < items->size())
            CopyText((*items)[size_t(at)].c_str(), out, size);
        return;
    }
    VariableBase* variable = GetUserVariable(id);
    if (variable == nullptr)
        return;
    if (variable->kind == kKindStringArray) {
        auto& elements = static_cast<VariableStringArray*>(variable)->elements;
        // A string array read without an index gives its first element.
        const int32_t at = hasIndex ? index : 0;
        if (at < 0 || at >= elements.Size()) {
            WarnArrayRead(*variable, elements.Size(), at);
            return;
        }
        CopyText(elements[at].c_str(), out, size);
    } else if (variable->kind == kKindString) {
        CopyText(static_cast<VariableString*>(variable)->text.c_str(), out, size);
    } else if (variable->kind == kTextEditTypeCode) {
        const auto* edit = static_cast<const UITextEditControl*>(
            GetControl(kTextEditKind, static_cast<Variable*>(variable)->value));
        // If the control cannot be found, the text stays empty.
        if (edit != nullptr)
            CopyText(edit->text.c_str(), out, size);
    }
}

bool BScriptParser::CompareArrays(int32_t idA, int32_t idB)
{
    // A user array sets values and a built-in one sets builtin. An id that names neither keeps
    // count 0, so the element lambda is never called for it.
    struct Side {
        const int32_t* values = nullptr; // a user array read in place
        int32_t builtin = -1;
        int32_t count = 0;
    };
    auto describe = [this](int32_t id, Side& side) {
        if (id >= 0 && id < kFirstUserVariableId) {
            side.builtin = id;
            // A negative size counts as empty.
            side.count = std::max(0, BuiltinArraySize(id));
            return;
        }
        VariableBase* variable = GetUserVariable(id);
        if (variable != nullptr && variable->kind == kKindIntArray) {
            auto& elements = static_cast<VariableArray*>(variable)->elements;
            side.values = elements.begin();
            side.count = elements.Size();
        }
    };
    Side a;
    Side b;
    describe(idA, a);
    describe(idB, b);
    // Full sizes are compared before the cap below, so arrays of 200 and 150 elements do not match
    // even if their first 128 values agree.
    if (a.count != b.count) {
        ReportRuntimeWarning("array sizes don't match");
        return false;
    }
    int32_t count = a.count;
    // The cap applies only when a built-in array takes part. Two user arrays of 300 elements are
    // compared in full.
    if ((a.builtin >= 0 || b.builtin >= 0) && count > 128) {
        ReportRuntimeWarning("array too big to compare entirely. Using 1st 128 values");
        count = 128;
    }
    auto element = [this](const Side& side, int32_t index) {
        return side.values != nullptr ? side.values[index] : BuiltinArrayElement(side.builtin, index);
    };
    for (int32_t n = 0; n < count; ++n) {
        if (element(a, n) != element(b, n))
            return false;
    }
    return true;
}

// Negative times give 0 and fractions of a frame are dropped. At the 48000 used without a host,
// 1000000 microseconds are 48000 frames.
int32_t BScriptParser::MicrosecondsToFrames(int64_t microseconds) const
{
    if (microseconds < 0)
        return 0;
    const float rate = host_ != nullptr ? host_->GetScriptSampleRate() : 48000.0f;
    const float frames = static_cast<float>(microseconds) * 0.000001f * rate;
    // Written as a negated comparison so that NaN takes this exit too and never reaches the cast,
    // which would be undefined for it.
    if (!(frames < 2147483648.0f))
        return INT32_MAX;
    return static_cast<int32_t>(frames);
}

int32_t BScriptParser::MicrosecondsToTicks(int32_t microseconds) const
{
    const float tempo = host_ != nullptr ? static_cast<float>(host_->GetScriptTempo()) : 120.0f;
    // At tempo 120, 500000 microseconds give 500000 * 120 * 0.000016 = 960 ticks. Adding 0.5
    // before the truncation rounds positive results to the nearest tick.
    return ClampToInt(static_cast<double>(static_cast<float>(microseconds) * tempo * 0.000016f + 0.5f));
}

int32_t BScriptParser::TicksToMicroseconds(int32_t ticks) const
{
    const double tempo = host_ != nullptr ? host_->GetScriptTempo() : 120.0;
    // Keeps a zero tempo out of the division below; the negated form also catches NaN.
    if (!(tempo > 0.0))
        return 0;
    // The inverse of MicrosecondsToTicks: at tempo 120, 960 ticks give 62500 / 120 * 960 = 500000
    // microseconds. Results too large for 32 bits are clamped.
    return ClampToInt(62500.0 / tempo * ticks + 0.5);
}

// Reports failure through the return value and raises no warning itself, unlike ReadIntVariable.
// The value is cleared first, so it is 0 after a failure.
bool BScriptParser::ReadIntByName(std::string_view name, int32_t index, int32_t& value) const
{
    value = 0;
    const VariableBase* variable = GetUserVariable(FindVariable(name));
    if (variable == nullptr)
        return false;
    switch (variable->kind) {
    case kKindInteger:
    case kKindConstInteger:
        value = static_cast<const Variable*>(variable)->value;
        return true;
    case kKindPolyphonic:
        // The index picks the event slot directly, so this read needs no running callback, whereas
        // ReadIntVariable takes the slot from the running event.
        if (index < 0 || index >= VariablePoly::kEventSlots)
            return false;
        value = static_cast<const VariablePoly*>(variable)->values[static_cast<size_t>(index)];
        return true;
    case kKindIntArray: {
        const auto& elements = static_cast<const VariableArray*>(variable)->elements;
        if (index < 0 || index >= elements.Size())
            return false;
        value = elements[index];
        return true;
    }
    default:
        return false;
    }
}

// Plain reals ignore the index; real arrays and XY pads need one in range, or the read fails with
// value left at 0.
bool BScriptParser::ReadRealByName(std::string_view name, int32_t index, double& value) const
{
    value = 0.0;
    const VariableBase* variable = GetUserVariable(FindVariable(name));
    if (variable == nullptr)
        return false;
    if (variable->kind == kKindReal || variable->kind == kKindConstReal) {
        value = static_cast<const VariableReal*>(variable)->value;
        return true;
    }
    if (variable->kind == kKindRealArray) {
        const auto& elements = static_cast<const VariableRealArray*>(variable)->elements;
        if (index < 0 || index >= elements.Size())
            return false;
        value = elements[index];
        return true;
    }
    if (variable->kind == kXYTypeCode) {
        const auto* pad = static_cast<const UIXYControl*>(GetControl(kXYKind, static_cast<const Variable*>(variable)->value));
        if (pad == nullptr || index < 0 || index >= pad->valueCount)
            return false;
        value = pad->entries[static_cast<size_t>(index)].value;
        return true;
    }
    return false;
}

bool BScriptParser::ReadTextByName(std::string_view name, int32_t index, std::string& text) const
{
    text.clear();
    const VariableBase* variable = GetUserVariable(FindVariable(name));
    if (variable == nullptr)
        return false;
    if (variable->kind == kKindString) {
        // The text is copied into the caller's string, so it stays valid when the variable changes
        // later.
        text = static_cast<const VariableString*>(variable)->text.c_str();
        return true;
    }
    if (variable->kind == kKindStringArray) {
        const auto& elements = static_cast<const VariableStringArray*>(variable)->elements;
        // There is no default element here: the index has to be in range, or the read fails with
        // an empty text.
        if (index < 0 || index >= elements.Size())
            return false;
        text = elements[index].c_str();
        return true;
    }
    return false;
}

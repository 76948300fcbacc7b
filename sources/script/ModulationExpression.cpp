/*
 * Turns script text into tokens, builds expression nodes and evaluates them against a
 * ModProgramState. ModScanner delivers one token per NextToken call; ModExpressionList makes nodes
 * that carry a function pointer, and evaluating a node evaluates its operands recursively. Values
 * travel as 32-bit words: float operators reinterpret the bits, logical ones compare the word with
 * zero. A register needs table mode before table writes or lookups have an effect. Tables come
 * from the global engine pool and are freed by the state that owns them, which must therefore
 * outlive the states sharing them.
 */
#include "script/ModulationExpression.h"

#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

// Copies the bit pattern without numeric conversion, so 1.0f becomes 0x3F800000; memcpy avoids the
// undefined behaviour of reading through a cast pointer.
uint32_t ModWordOfFloat(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

float ModFloatOfWord(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

namespace {

constexpr uint32_t kSignBit = 0x80000000u;
constexpr float kLn2 = 0.6931472f;

float Operand(const ModProgramState& state, const ModPExpression* node)
{
    return ModFloatOfWord(node->Evaluate(state));
}

uint32_t Word(float value) { return ModWordOfFloat(value); }
// The result is the integer 1, not 1.0f: read as a float it is a tiny denormal, so it suits the
// logical operators rather than arithmetic.
uint32_t Logical(bool value) { return value ? 1u : 0u; }
bool Inverted(const ModProgramState& state) { return (state.flags & ModProgramState::kFlagInvertedPolarity) != 0; }

// Limits to 0..1; NaN counts as 0.
float Unit(float x)
{
    // The negated test catches NaN too; x <= 0.0f would be false for it.
    if (!(x > 0.0f))
        return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

// --- Leaves
uint32_t EvalConstant(const ModProgramState&, const ModPExpression& node) { return node.word; }
uint32_t EvalRegister(const ModProgramState& state, const ModPExpression& node)
{
    return state.GetRegisterWord(static_cast<int32_t>(node.word));
}
uint32_t EvalPolarity(const ModProgramState& state, const ModPExpression&)
{
    return Word(Inverted(state) ? -1.0f : 1.0f);
}
// Interpolates linearly between neighbours: input 0.5 gives position 63.5, halfway between entries
// 63 and 64. Input 1 gives i = 127 and still reads entry 128, so the table needs 129 entries. The
// limited input is also recorded in the state, where a later lookup overwrites it.
uint32_t EvalTableLookup(const ModProgramState& state, const ModPExpression& node)
{
    const float* table = state.GetTable(static_cast<int32_t>(node.word));
    if (table == nullptr)
        return 0;
    const float input = Unit(Operand(state, node.first));
    state.lastTableInput = input;
    const float position = input * 127.0f;
    const int32_t i = std::min(static_cast<int32_t>(position), 127);
    return Word(table[i] + (table[i + 1] - table[i]) * (position - static_cast<float>(i)));
}

// --- Unary
uint32_t EvalNot(const ModProgramState& s, const ModPExpression& n) { return Logical(n.first->Evaluate(s) == 0); }
uint32_t EvalNegate(const ModProgramState& s, const ModPExpression& n) { return n.first->Evaluate(s) ^ kSignBit; }
uint32_t EvalAbs(const ModProgramState& s, const ModPExpression& n) { return n.first->Evaluate(s) & ~kSignBit; }
uint32_t EvalBipolar(const ModProgramState& s, const ModPExpression& n)
{
    return Word(2.0f * Operand(s, n.first) - 1.0f);
}
uint32_t EvalUnipolar(const ModProgramState& s, const ModPExpression& n)
{
    return Word((Operand(s, n.first) + 1.0f) * 0.5f);
}
uint32_t EvalCube(const ModProgramState& s, const ModPExpression& n)
{
    const float x = Operand(s, n.first);
    return Word(x * x * x);
}
uint32_t EvalFlip(const ModProgramState& s, const ModPExpression& n)
{
    const float x = Operand(s, n.first);
    return Word(Inverted(s) ? 1.0f - x : x);
}
uint32_t EvalPolarityNegate(const ModProgramState& s, const ModPExpression& n)
{
    const uint32_t x = n.first->Evaluate(s);
    return Inverted(s) ? x ^ kSignBit : x;
}
// Equals 2 * (e^(x * factor) - 1) for x in 0..1, so 0 maps to about 0; at x = 1 the two factors
// used give about 15000 and 25000.
float ExpCurve(float x, float factor) { return std::exp(Unit(x) * factor + kLn2) - 2.0f; }
// Undoes ExpCurve when its factor is the reciprocal: 0.11207254 is about 1 / 8.922792. Negative
// inputs end at 0, and below -2 the logarithm's NaN also becomes 0 in Unit.
float LogCurve(float x, float factor) { return Unit((std::log(x + 2.0f) - kLn2) * factor); }
uint32_t EvalExp1(const ModProgramState& s, const ModPExpression& n) { return Word(ExpCurve(Operand(s, n.first), 8.922792f)); }
uint32_t EvalLog1(const ModProgramState& s, const ModPExpression& n) { return Word(LogCurve(Operand(s, n.first), 0.11207254f)); }
uint32_t EvalExp2(const ModProgramState& s, const ModPExpression& n) { return Word(ExpCurve(Operand(s, n.first), 9.433565f)); }
uint32_t EvalLog2(const ModProgramState& s, const ModPExpression& n) { return Word(LogCurve(Operand(s, n.first), 0.10600447f)); }

// --- Binary: both operands are always evaluated, the first one first.
#define MOD_BINARY_FLOAT(name, expr)                                                                                   \
    uint32_t name(const ModProgramState& s, const ModPExpression& n)                                                   \
    {                                                                                                                  \
        const float x = Operand(s, n.first);                                                                           \
        const float y = Operand(s, n.second);                                                                          \
        return expr;                                                                                                   \
    }
// The negated comparisons settle NaN: with a NaN operand EvalNotEqual gives 0 and the other five
// comparisons give 1. Rewriting !(x >= y) as x < y would change that.
MOD_BINARY_FLOAT(EvalAdd, Word(x + y))
MOD_BINARY_FLOAT(EvalSub, Word(x - y))
MOD_BINARY_FLOAT(EvalMul, Word(x * y))
MOD_BINARY_FLOAT(EvalDiv, Word(x / y))
MOD_BINARY_FLOAT(EvalEqual, Logical(!(x < y || x > y)))
MOD_BINARY_FLOAT(EvalNotEqual, Logical(x < y || x > y))
MOD_BINARY_FLOAT(EvalLess, Logical(!(x >= y)))
MOD_BINARY_FLOAT(EvalGreater, Logical(!(x <= y)))
MOD_BINARY_FLOAT(EvalGreaterEqual, Logical(!(x < y)))
MOD_BINARY_FLOAT(EvalLessEqual, Logical(!(x > y)))
#undef MOD_BINARY_FLOAT

uint32_t EvalAnd(const ModProgramState& s, const ModPExpression& n)
{
    // Both operands go into locals first, as && on the calls could skip the second one and with it
    // the lastTableInput that a lookup there records.
    const uint32_t x = n.first->Evaluate(s);
    const uint32_t y = n.second->Evaluate(s);
    return Logical(x != 0 && y != 0);
}
uint32_t EvalOr(const ModProgramState& s, const ModPExpression& n)
{
    const uint32_t x = n.first->Evaluate(s);
    const uint32_t y = n.second->Evaluate(s);
    return Logical(x != 0 || y != 0);
}

} // namespace

// Returns null for an unknown character, which MakeUnary passes on as a null node. '-' is negation
// here but subtraction in ModBinaryEvaluator.
ModEvaluator ModUnaryEvaluator(char op)
{
    switch (op) {
    case '!': return EvalNot;
    case '-': return EvalNegate;
    case 'a': return EvalAbs;
    case 'b': return EvalBipolar;
    case 'u': return EvalUnipolar;
    case 'c': return EvalCube;
    case 'f': return EvalFlip;
    case 'n': return EvalPolarityNegate;
    case '1': return EvalExp1;
    case '2': return EvalLog1;
    case '3': return EvalExp2;
    case '4': return EvalLog2;
    default: return nullptr;
    }
}

ModEvaluator ModBinaryEvaluator(char op)
{
    switch (op) {
    case '+': return EvalAdd;
    case '-': return EvalSub;
    case '*': return EvalMul;
    case '/': return EvalDiv;
    case '=': return EvalEqual;
    case '#': return EvalNotEqual;
    case '<': return EvalLess;
    case '>': return EvalGreater;
    case 'g': return EvalGreaterEqual;
    case 'l': return EvalLessEqual;
    case '&': return EvalAnd;
    case '|': return EvalOr;
    default: return nullptr;
    }
}

// --- State

ModProgramState::ModProgramState(int32_t registerCount)
    : registerCount_(std::clamp(registerCount, 0, kMaxRegisters))
{
}

// A state that took its tables through ShareTablesOf must not free them, as they belong to the
// owner.
ModProgramState::~ModProgramState()
{
    if (!ownsTables_)
        return;
    BPoolMem* pool = GetGlobalEnginePool();
    for (Register& r : registers_) {
        if (r.table != nullptr && pool != nullptr)
            pool->Free(r.table);
        r.table = nullptr;
    }
}

// Copies table pointers, not contents, while register words stay separate. Call it before this
// state has tables of its own, because their pointers are overwritten here, and again after the
// owner gains a table, which would otherwise go unseen.
void ModProgramState::ShareTablesOf(const ModProgramState& owner)
{
    ownsTables_ = false;
    tableModeBits_ = owner.tableModeBits_;
    for (int32_t r = 0; r < kMaxRegisters; ++r)
        registers_[r].table = owner.registers_[r].table;
}

bool ModProgramState::IsTableMode(int32_t reg) const
{
    if (reg < 0 || reg >= GetRegisterCount())
        return false;
    return (tableModeBits_ >> reg & 1u) != 0;
}

// Returns false for a register out of range, a sharing state, a missing pool or a failed
// allocation. The mode bit is set last, so a failed allocation leaves the register a plain word. A
// repeated call reuses the block but clears its values.
bool ModProgramState::SetTableMode(int32_t reg)
{
    if (reg < 0 || reg >= GetRegisterCount() || !ownsTables_)
        return false;
    Register& r = registers_[reg];
    if (r.table == nullptr) {
        BPoolMem* pool = GetGlobalEnginePool();
        if (pool == nullptr)
            return false;
        r.table = static_cast<float*>(pool->Alloc(kTableSize * sizeof(float), 64));
        if (r.table == nullptr)
            return false;
    }
    std::fill(r.table, r.table + kTableSize, 0.0f);
    tableModeBits_ |= 1u << reg;
    return true;
}

float* ModProgramState::GetTable(int32_t reg) const
{
    return IsTableMode(reg) ? registers_[reg].table : nullptr;
}

void ModProgramState::StoreTableValue(int32_t reg, int32_t index, float value)
{
    float* table = GetTable(reg);
    if (table == nullptr)
        return;
    // An index out of range lands on the nearest end, so -3 writes entry 0. NaN is tested before
    // the clamp, which would hand it back unchanged.
    index = std::clamp(index, 0, kTableSize - 1);
    table[index] = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
}

uint32_t ModProgramState::GetRegisterWord(int32_t reg) const
{
    if (reg < 0 || reg >= GetRegisterCount() || IsTableMode(reg))
        return 0;
    return registers_[reg].word;
}

void ModProgramState::SetRegisterWord(int32_t reg, uint32_t word)
{
    if (reg >= 0 && reg < GetRegisterCount() && !IsTableMode(reg))
        registers_[reg].word = word;
}

// --- Nodes

const ModPExpression* ModExpressionList::Add(ModEvaluator evaluator, uint32_t word, const ModPExpression* first,
                                             const ModPExpression* second)
{
    // Each node is allocated on its own, so the returned pointer stays valid while nodes_ grows.
    // Operands are plain pointers and must live as long as the node.
    auto node = std::make_unique<ModPExpression>();
    node->evaluator = evaluator;
    node->word = word;
    node->first = first;
    node->second = second;
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
}

const ModPExpression* ModExpressionList::MakeConstant(float value) { return Add(EvalConstant, Word(value), nullptr, nullptr); }
const ModPExpression* ModExpressionList::MakeConstantWord(uint32_t word) { return Add(EvalConstant, word, nullptr, nullptr); }

// A register number that is too high still makes a node; GetRegisterWord gives 0 for it at
// evaluation.
const ModPExpression* ModExpressionList::MakeRegister(int32_t reg)
{
    return reg < 0 ? nullptr : Add(EvalRegister, static_cast<uint32_t>(reg), nullptr, nullptr);
}

const ModPExpression* ModExpressionList::MakePolarity() { return Add(EvalPolarity, 0, nullptr, nullptr); }

const ModPExpression* ModExpressionList::MakeTableLookup(int32_t reg, const ModPExpression* input)
{
    if (reg < 0 || input == nullptr)
        return nullptr;
    return Add(EvalTableLookup, static_cast<uint32_t>(reg), input, nullptr);
}

// A null operand gives a null result, so a failure deep in an expression travels up through the
// Make calls around it.
const ModPExpression* ModExpressionList::MakeUnary(char op, const ModPExpression* operand)
{
    const ModEvaluator evaluator = ModUnaryEvaluator(op);
    if (evaluator == nullptr || operand == nullptr)
        return nullptr;
    return Add(evaluator, 0, operand, nullptr);
}

const ModPExpression* ModExpressionList::MakeBinary(char op, const ModPExpression* first, const ModPExpression* second)
{
    const ModEvaluator evaluator = ModBinaryEvaluator(op);
    if (evaluator == nullptr || first == nullptr || second == nullptr)
        return nullptr;
    return Add(evaluator, 0, first, second);
}

// The evaluator's address tells the kind of node, so constants made from floats and from raw words
// both match.
bool ModExpressionList::IsConstant(const ModPExpression& node) { return node.evaluator == EvalConstant; }

// --- Scanner

namespace {

struct ModWord {
    const char* text;
    int32_t token;
};

// The order does not matter here, as the longest match wins: "note" beats "not". No word boundary
// is checked, so "order" scans as "or" followed by single characters.
const ModWord kModWords[] = {
    {">=", ModScanner::kGreaterEqual},
    {"<=", ModScanner::kLessEqual},
    {"and", ModScanner::kAnd},
    {"or", ModScanner::kOr},
    {"not", ModScanner::kNot},
    {":=", ModScanner::kAssign},
    {"if", ModScanner::kIf},
    {"else", ModScanner::kElse},
    {"end", ModScanner::kEndWord},
    {"on", ModScanner::kOn},
    {"init", ModScanner::kInit},
    {"modulate", ModScanner::kModulate},
    {"note", ModScanner::kNote},
    {"release", ModScanner::kRelease},
    {"make_table", ModScanner::kMakeTable},
    {"fcubic", ModScanner::kCubic},
    {"ftable", ModScanner::kTable},
    {"fcinv_flip", ModScanner::kInvertFlip},
    {"fcinv_neg", ModScanner::kInvertNegate},
    {"frange_bi", ModScanner::kRangeBipolar},
    {"frange_uni", ModScanner::kRangeUnipolar},
    {"fabs", ModScanner::kAbs},
    {"has_no_tail", ModScanner::kHasNoTail},
    {"has_tail", ModScanner::kHasTail},
    {"fconv_u2n_env_a", ModScanner::kUnitToEnvAttack},
    {"fconv_n2u_env_a", ModScanner::kEnvAttackToUnit},
    {"fconv_u2n_env_d", ModScanner::kUnitToEnvDecay},
    {"fconv_n2u_env_d", ModScanner::kEnvDecayToUnit},
    {"vinvert", ModScanner::kInvert},
};

const ModWord kModRegisters[] = {
    {"$a", 0}, {"$b", 1}, {"$c", 2}, {"$d", 3}, {"$in", 4}, {"$out", 5}, {"$signal", 6}, {"$intensity", 7},
};

// A newline is left out because NextToken reports it as a token.
bool IsModBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsModDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the longest entry that starts the text, and that entry.
const ModWord* LongestModWord(const ModWord* begin, const ModWord* end, const char* text, size_t available,
                              size_t& length)
{
    const ModWord* best = nullptr;
    length = 0;
    for (const ModWord* w = begin; w != end; ++w) {
        const size_t n = std::strlen(w->text);
        // Checking n against available first keeps memcmp inside the text. For "$intensity", "$in"
        // matches first and the longer name then replaces it.
        if (n > length && n <= available && std::memcmp(w->text, text, n) == 0) {
            best = w;
            length = n;
        }
    }
    return best;
}

} // namespace

// The text is not copied, so it must outlive the scanner. length_ is computed from text_, which
// therefore has to be declared first in the class.
ModScanner::ModScanner(const char* text) : text_(text != nullptr ? text : ""), length_(std::strlen(text_)) {}

size_t ModScanner::Read(char* buffer, size_t maxBytes)
{
    const size_t count = std::min(maxBytes, length_ - position_);
    if (count > 0)
        std::memcpy(buffer, text_ + position_, count);
    position_ += count;
    return count;
}

bool ModScanner::SkipBlanksAndComments()
{
    while (position_ < length_) {
        const char c = text_[position_];
        if (IsModBlank(c)) {
            ++position_;
        } else if (c == '{') {
            // Comments do not nest, and an unclosed one swallows the rest of the text. Newlines
            // inside are skipped without giving a line token.
            const char* close = static_cast<const char*>(std::memchr(text_ + position_, '}', length_ - position_));
            position_ = close != nullptr ? static_cast<size_t>(close - text_) + 1 : length_;
        } else if (c == '.' && length_ - position_ >= 3 && text_[position_ + 1] == '.' && text_[position_ + 2] == '.') {
            // Three dots join two lines when nothing but blanks stands before the newline;
            // otherwise position_ stays on the first dot, which then comes out as a token.
            size_t p = position_ + 3;
            while (p < length_ && IsModBlank(text_[p]))
                ++p;
            if (p >= length_ || text_[p] != '\n')
                return true;
            position_ = p + 1;
        } else {
            return true;
        }
    }
    return false;
}

int32_t ModScanner::ReadNumber(Value& value)
{
    size_t p = position_;
    while (p < length_ && IsModDigit(text_[p]))
        ++p;
    if (p + 1 < length_ && text_[p] == '.' && IsModDigit(text_[p + 1])) {
        p += 2;
        while (p < length_ && IsModDigit(text_[p]))
            ++p;
    }
    // The exponent takes an optional minus sign and no plus sign.
    if (p < length_ && (text_[p] == 'e' || text_[p] == 'E')) {
        // The e is taken when digits follow, so "2end" gives 2 and leaves "end", while "1e+09"
        // gives 1 and leaves "e+09".
        size_t q = p + 1;
        if (q < length_ && text_[q] == '-')
            ++q;
        if (q < length_ && IsModDigit(text_[q])) {
            while (q < length_ && IsModDigit(text_[q]))
                ++q;
            p = q;
        }
    }
    // strtof needs a terminated string, and the copy confines it to the scanned characters.
    // Anything beyond 63 characters is dropped from the value but still skipped.
    char buffer[64] = {};
    const size_t n = std::min(p - position_, sizeof buffer - 1);
    std::memcpy(buffer, text_ + position_, n);
    value.number = std::strtof(buffer, nullptr);
    position_ = p;
    return kNumber;
}

// The value is filled for numbers and registers alone. A minus sign is its own token, so "-1.0e6"
// arrives as '-' and then a number.
int32_t ModScanner::NextToken(Value& value)
{
    if (!SkipBlanksAndComments())
        return kEnd;
    const char* here = text_ + position_;
    const size_t available = length_ - position_;
    const char c = *here;
    if (c == '\n') {
        ++position_;
        return kEndOfLine;
    }
    if (IsModDigit(c) || (c == '.' && available > 1 && IsModDigit(here[1])))
        return ReadNumber(value);
    size_t n = 0;
    if (c == '$') {
        if (const ModWord* r = LongestModWord(std::begin(kModRegisters), std::end(kModRegisters), here, available, n)) {
            position_ += n;
            value.reg = r->token;
            return kRegister;
        }
    } else if (const ModWord* w = LongestModWord(std::begin(kModWords), std::end(kModWords), here, available, n)) {
        position_ += n;
        return w->token;
    }
    ++position_;
    // The cast keeps bytes above 127 from turning negative. An unlisted name comes out character
    // by character: "$x" gives '$', then 'x'.
    return static_cast<unsigned char>(c);
}

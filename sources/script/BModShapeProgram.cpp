/*
 * Compiles script text into linked statement nodes and runs them through the function pointer each
 * node carries. During Compile the parser calls the New... builders, which put nodes into one
 * shared owner, and StoreBlock ties a finished list to that owner. The first error makes the
 * builders return null and empties all blocks. Running a list walks its nodes in order and changes
 * only the state it is given.
 */
#include "script/BModShapeProgram.h"

#include "gp/MessageBox.h"

#include <cmath>

namespace {

// The word is stored as evaluated, with no conversion to or from float.
void ExecAssign(ModProgramState& state, const ModPStatement& s) { state.SetRegisterWord(s.reg, s.first->Evaluate(state)); }

void ExecIf(ModProgramState& state, const ModPStatement& s);

void ExecMakeTable(ModProgramState& state, const ModPStatement& s)
{
    // A register already in table mode keeps its table and entries.
    if (!state.IsTableMode(s.reg))
        state.SetTableMode(s.reg);
}

void ExecHasTail(ModProgramState& state, const ModPStatement& s)
{
    // Truncated towards zero: only values from 1 up count as a tail.
    const float value = ModFloatOfWord(s.first->Evaluate(state));
    // 0.99 clears the flag and 1.0 sets it; NaN fails the comparison and clears it. Other flag
    // bits are kept.
    if (value >= 1.0f)
        state.flags |= BModShapeProgram::kFlagHasTail;
    else
        state.flags &= ~BModShapeProgram::kFlagHasTail;
}

void ExecTableWrite(ModProgramState& state, const ModPStatement& s)
{
    const float position = ModFloatOfWord(s.first->Evaluate(state));
    const float value = ModFloatOfWord(s.second->Evaluate(state));
    // Limited before the conversion so that huge or NaN positions stay defined.
    const float limited = position >= 0.0f ? std::fmin(position, 128.0f) : 0.0f;
    // The cast drops the fraction: 3.9 writes entry 3, 200 is limited to 128, and -2 or NaN gives
    // 0.
    state.StoreTableValue(s.reg, static_cast<int32_t>(limited), value);
}

// A null list does nothing, which is how an empty block or a missing else branch runs. Nested ifs
// come back here through ExecIf, so stack use grows with their depth.
void RunStatements(ModProgramState& state, const ModPStatement* list)
{
    for (const ModPStatement* s = list; s != nullptr; s = s->next)
        s->executor(state, *s);
}

void ExecIf(ModProgramState& state, const ModPStatement& s)
{
    // The raw word is tested, not a float value: 0.0 has all bits clear and selects the else list.
    if (s.first->Evaluate(state) != 0)
        RunStatements(state, s.thenList);
    else
        RunStatements(state, s.elseList);
}

} // namespace

BModShapeProgram::BModShapeProgram() : state_(kRegisterCount) {}

BModShapeProgram::~BModShapeProgram() = default;

// Null or empty text returns before anything is touched, the last error included. The parser's
// result is not passed on, so callers learn of an error from Failed or GetLastError.
int32_t BModShapeProgram::Compile(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return -1;
    // Each compile gets its own owner, so blocks from an earlier compile stay usable until they
    // are replaced. A block this text does not define keeps its earlier list.
    building_ = std::make_shared<Nodes>();
    failed_ = false;
    lastError_.clear();
    lastMessage_.clear();
    ModScanner scanner(text);
    ParseModScript(*this, scanner);
    // The parser may stop early; the scanner is left at the end of the text.
    ModScanner::Value rest;
    while (scanner.NextToken(rest) != ModScanner::kEnd) {
    }
    // Only the compile's own share is dropped: nodes live on through the blocks that were stored,
    // or are freed here if there are none. From now on the builders return null.
    building_.reset();
    return 0;
}

void BModShapeProgram::ResetRegisters()
{
    for (int32_t r = 0; r < kRegisterCount; ++r) {
        // A non-null table marks a register in table mode; it stays in that mode and only its
        // entries are reset, entry 64 to 0.5 for example.
        if (float* table = state_.GetTable(r)) {
            for (int32_t j = 0; j < ModProgramState::kTableSize; ++j)
                table[j] = static_cast<float>(j) / 128.0f;
        } else {
            state_.SetRegister(r, 0.0f);
        }
    }
}

void BModShapeProgram::RunList(const ModPStatement* list) { RunStatements(state_, list); }

// The walk takes no share in the nodes, so the block must not be replaced while it runs.
void BModShapeProgram::Run(Block block, ModProgramState& state) const { RunStatements(state, blocks_[block].first); }

const ModPExpression* BModShapeProgram::NewConstant(float value)
{
    return Building() ? building_->expressions.MakeConstant(value) : nullptr;
}

const ModPExpression* BModShapeProgram::NewRegisterRead(int32_t reg)
{
    if (!Building())
        return nullptr;
    // This looks at the mode state_ has while compiling; NewMakeTable only adds a node and does
    // not change it.
    if (state_.IsTableMode(reg)) {
        ReportError(kTableModeText);
        return nullptr;
    }
    return building_->expressions.MakeRegister(reg);
}

const ModPExpression* BModShapeProgram::NewTableRead(int32_t reg, const ModPExpression* position)
{
    return Building() ? building_->expressions.MakeTableLookup(reg, position) : nullptr;
}

const ModPExpression* BModShapeProgram::NewInvertSign()
{
    return Building() ? building_->expressions.MakePolarity() : nullptr;
}

const ModPExpression* BModShapeProgram::NewUnary(const ModPExpression* operand, char code)
{
    if (!Building() || operand == nullptr)
        return nullptr;
    const ModEvaluator evaluator = ModUnaryEvaluator(code);
    // An unknown code yields null without reporting an error.
    if (evaluator == nullptr)
        return nullptr;
    // Only negation, not and cube fold; the other functions stay run-time nodes.
    if (ModExpressionList::IsConstant(*operand) && (code == '-' || code == '!' || code == 'c')) {
        // The temporary node lives on the stack just long enough to be evaluated; its raw result
        // becomes a new constant, so negating 2.0 costs nothing at run time.
        const ModPExpression folded{evaluator, 0, operand, nullptr};
        return building_->expressions.MakeConstantWord(folded.Evaluate(state_));
    }
    return building_->expressions.MakeUnary(code, operand);
}

const ModPExpression* BModShapeProgram::NewBinary(const ModPExpression* left, const ModPExpression* right, char code)
{
    if (!Building() || left == nullptr || right == nullptr)
        return nullptr;
    const ModEvaluator evaluator = ModBinaryEvaluator(code);
    if (evaluator == nullptr)
        return nullptr;
    // Unlike unary functions, every known binary operator folds, but only if both sides are
    // constant; a constant combined with a register read stays a run-time node.
    if (ModExpressionList::IsConstant(*left) && ModExpressionList::IsConstant(*right)) {
        const ModPExpression folded{evaluator, 0, left, right};
        return building_->expressions.MakeConstantWord(folded.Evaluate(state_));
    }
    return building_->expressions.MakeBinary(code, left, right);
}

// Callers must have checked Building(), since building_ is used unchecked. Nodes are allocated one
// by one, so their addresses hold when the vector grows.
ModPStatement* BModShapeProgram::AddStatement(ModExecutor executor, int32_t reg)
{
    building_->statements.push_back(std::make_unique<ModPStatement>());
    ModPStatement* s = building_->statements.back().get();
    s->executor = executor;
    s->reg = reg;
    return s;
}

ModPStatement* BModShapeProgram::NewAssignment(int32_t reg, const ModPExpression* value)
{
    if (!Building() || value == nullptr)
        return nullptr;
    if (state_.IsTableMode(reg)) {
        ReportError(kTableModeText);
        return nullptr;
    }
    ModPStatement* s = AddStatement(ExecAssign, reg);
    s->first = value;
    return s;
}

ModPStatement* BModShapeProgram::NewTableWrite(int32_t reg, const ModPExpression* position, const ModPExpression* value)
{
    if (!Building() || position == nullptr || value == nullptr)
        return nullptr;
    ModPStatement* s = AddStatement(ExecTableWrite, reg);
    s->first = position;
    s->second = value;
    return s;
}

ModPStatement* BModShapeProgram::NewMakeTable(int32_t reg)
{
    return Building() ? AddStatement(ExecMakeTable, reg) : nullptr;
}

ModPStatement* BModShapeProgram::NewHasTail(const ModPExpression* value)
{
    if (!Building() || value == nullptr)
        return nullptr;
    // The register is -1 because this statement changes a flag, not a register.
    ModPStatement* s = AddStatement(ExecHasTail, -1);
    s->first = value;
    return s;
}

ModPStatement* BModShapeProgram::NewIf(const ModPExpression* condition, const ModPStatement* thenList,
                                       const ModPStatement* elseList)
{
    // Only the condition is required; either list may be null and then runs nothing.
    if (!Building() || condition == nullptr)
        return nullptr;
    ModPStatement* s = AddStatement(ExecIf, -1);
    s->first = condition;
    s->thenList = thenList;
    s->elseList = elseList;
    return s;
}

// Links more behind the last node and returns the head: a, b plus c gives a, b, c. A null on
// either side leaves the other list as the result. The two must be separate lists, or the chain
// would loop.
ModPStatement* BModShapeProgram::AppendStatements(ModPStatement* list, ModPStatement* more)
{
    if (list == nullptr)
        return more;
    ModPStatement* last = list;
    while (last->next != nullptr)
        last = last->next;
    last->next = more;
    return list;
}

void BModShapeProgram::StoreBlock(ModPStatement* list, char kind)
{
    if (!Building())
        return;
    Block block;
    switch (kind) {
    case 'i': block = kInit; break;
    case 'm': block = kModulate; break;
    case 'n': block = kNote; break;
    case 'r': block = kRelease; break;
    default: return;
    }
    // Sharing the owner keeps the list's raw pointers valid after Compile ends. The block's share
    // in its earlier compile goes, which frees those nodes once no other block holds them.
    blocks_[block].nodes = building_;
    blocks_[block].first = list;
}

void BModShapeProgram::ReportError(const char* message)
{
    // The first error is kept; later ones in the same compile are ignored.
    if (failed_)
        return;
    failed_ = true;
    lastMessage_ = message;
    lastError_ = "Error: " + lastMessage_;
    // building_ is left alone, so node pointers the parser still holds remain valid until Compile
    // ends.
    for (BlockList& b : blocks_)
        b = BlockList{};
}

// The prefix is added here, so pass the bare message; the text from GetLastError would show it
// twice.
void ReportModPError(const std::string& message)
{
    const std::string text = "Error: " + message;
    OV::GP::showMessageBox(text.data(), text.size(), OV::GP::kButtonsOK, OV::GP::kButtonOK, OV::GP::kIconError,
                           nullptr);
}

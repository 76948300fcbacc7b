#pragma once
// Modulation programs (the older text patch format's and the modulation-shape
// scripts): statements over registers and constants, parsed into a tree of
// expression nodes that the program evaluates per block. Values are 32-bit words read as floats by
// arithmetic; logical results are the integer words 0 and 1.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct ModPExpression;
class ModProgramState;

using ModEvaluator = uint32_t (*)(const ModProgramState& state, const ModPExpression& node);

// One node; owned by the program's node list.
struct ModPExpression {
    ModEvaluator evaluator = nullptr;
    // Constant value, register index or table register index, by evaluator.
    uint32_t word = 0;
    const ModPExpression* first = nullptr;
    const ModPExpression* second = nullptr;

    uint32_t Evaluate(const ModProgramState& state) const { return evaluator(state, *this); }
};

// Word <-> float without aliasing trouble.
uint32_t ModWordOfFloat(float value);
float ModFloatOfWord(uint32_t word);

// The state the evaluators read: flags, registers (a value word, or in table
// mode a table of 129 floats), the last table input and the table-mode bits.
// Held in place, so that a state made on the audio thread allocates nothing.
class ModProgramState {
public:
    static constexpr uint32_t kFlagInvertedPolarity = 2;
    static constexpr int32_t kTableSize = 129;
    static constexpr int32_t kMaxRegisters = 16;

    // At most kMaxRegisters.
    explicit ModProgramState(int32_t registerCount);
    ~ModProgramState();
    ModProgramState(const ModProgramState&) = delete;
    ModProgramState& operator=(const ModProgramState&) = delete;

    int32_t GetRegisterCount() const { return registerCount_; }
    bool IsTableMode(int32_t reg) const;
    // Switches a register to table mode: a zeroed table from the engine pool
    // (64-byte aligned). False for a bad index or when no table can be had.
    bool SetTableMode(int32_t reg);
    // Null for a register that is not in table mode.
    float* GetTable(int32_t reg) const;
    // Stores a value limited to -1..1 at an index limited to 0..128.
    void StoreTableValue(int32_t reg, int32_t index, float value);

    uint32_t GetRegisterWord(int32_t reg) const;
    void SetRegisterWord(int32_t reg, uint32_t word);
    void SetRegister(int32_t reg, float value) { SetRegisterWord(reg, ModWordOfFloat(value)); }

    // This state (which must hold no table of its own) reads the tables of
    // `owner` and frees none of them: one program run for many voices, each
    // with registers of its own. The owner outlives this state.
    void ShareTablesOf(const ModProgramState& owner);

    uint32_t flags = 0;
    // Evaluation runs on one thread; the table look-up records its input here.
    mutable float lastTableInput = 0.0f;

private:
    struct Register {
        uint32_t word = 0;
        float* table = nullptr;
    };
    Register registers_[kMaxRegisters];
    int32_t registerCount_ = 0;
    uint32_t tableModeBits_ = 0;
    bool ownsTables_ = true;
};

// Builds and owns the nodes of one program. The makers return null for an
// operator character that has no evaluator.
class ModExpressionList {
public:
    const ModPExpression* MakeConstant(float value);
    const ModPExpression* MakeConstantWord(uint32_t word);
    const ModPExpression* MakeRegister(int32_t reg);
    const ModPExpression* MakePolarity();
    const ModPExpression* MakeTableLookup(int32_t reg, const ModPExpression* input);
    const ModPExpression* MakeUnary(char op, const ModPExpression* operand);
    const ModPExpression* MakeBinary(char op, const ModPExpression* first, const ModPExpression* second);

    size_t GetCount() const { return nodes_.size(); }
    static bool IsConstant(const ModPExpression& node);

private:
    const ModPExpression* Add(ModEvaluator evaluator, uint32_t word, const ModPExpression* first,
                              const ModPExpression* second);
    std::vector<std::unique_ptr<ModPExpression>> nodes_;
};

// The evaluator of an operator character, or null.
ModEvaluator ModUnaryEvaluator(char op);
ModEvaluator ModBinaryEvaluator(char op);

// Feeds the program text to the parser from memory: each read copies at most
// the requested bytes of what remains (up to the terminating zero); 0 bytes
// mark the end. NextToken splits the same text into the modulation-shape
// language's tokens (longest match); the two ways of reading share the position.
class ModScanner {
public:
    enum Token : int32_t {
        kEnd = 0,
        kEndOfLine = 256,
        kNumber,
        kRegister,
        kGreaterEqual,
        kLessEqual,
        kAnd,
        kOr,
        kNot,
        kAssign,
        kIf,
        kElse,
        kEndWord,
        kOn,
        kInit,
        kModulate,
        kNote,
        kRelease,
        kMakeTable,
        kCubic,
        kTable,
        kInvertFlip,
        kInvertNegate,
        kRangeBipolar,
        kRangeUnipolar,
        kAbs,
        kHasNoTail,
        kHasTail,
        kUnitToEnvAttack,
        kEnvAttackToUnit,
        kUnitToEnvDecay,
        kEnvDecayToUnit,
        kInvert,
    };
    // Token value: the register index or the number.
    struct Value {
        int32_t reg = 0;
        float number = 0.0f;
    };

    explicit ModScanner(const char* text);
    size_t Read(char* buffer, size_t maxBytes);
    // A token; characters outside the language come back as their own code.
    int32_t NextToken(Value& value);

private:
    bool SkipBlanksAndComments();
    int32_t ReadNumber(Value& value);

    const char* text_;
    size_t length_;
    size_t position_ = 0;
};

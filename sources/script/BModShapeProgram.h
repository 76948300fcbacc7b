#pragma once
// A compiled modulation-shape script: up to four statement lists (init,
// modulate, note, release) over eight registers. Compiling runs on an editing
// thread; running a list evaluates plain function pointers and allocates
// nothing except a register's first table, which comes from the engine pool.

#include "script/ModulationExpression.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ModPStatement;
using ModExecutor = void (*)(ModProgramState& state, const ModPStatement& statement);

struct ModPStatement {
    ModExecutor executor = nullptr;
    int32_t reg = -1;
    const ModPExpression* first = nullptr;
    const ModPExpression* second = nullptr;
    const ModPStatement* thenList = nullptr;
    const ModPStatement* elseList = nullptr;
    ModPStatement* next = nullptr;
};

class BModShapeProgram {
public:
    enum Block : int32_t { kInit, kModulate, kNote, kRelease, kBlockCount };
    static constexpr int32_t kRegisterCount = 8;
    static constexpr int32_t kSignalRegister = 6;
    static constexpr int32_t kIntensityRegister = 7;
    static constexpr uint32_t kFlagHasTail = 0x40;
    // Set by the owner once the modulate block ran after a compile.
    static constexpr uint32_t kFlagModulateRan = 0x80;
    static constexpr const char* kTableModeText = "the used register is in table mode and cannot be accessed directly";

    BModShapeProgram();
    ~BModShapeProgram();
    BModShapeProgram(const BModShapeProgram&) = delete;
    BModShapeProgram& operator=(const BModShapeProgram&) = delete;

    // -1 for a null or empty text (the blocks stay as they were); else 0, also
    // after an error, which leaves no block at all (see GetLastError).
    int32_t Compile(const char* text);
    // Tables become the identity ramp j / 128, plain registers 0.0.
    void ResetRegisters();
    bool HasBlock(Block block) const { return blocks_[block].first != nullptr; }
    void Run(Block block) { RunList(blocks_[block].first); }
    void RunList(const ModPStatement* list);
    // Runs a block against another state, one that shares this program's
    // tables (a voice's registers); the program itself is only read.
    void Run(Block block, ModProgramState& state) const;

    ModProgramState& GetState() { return state_; }
    const ModProgramState& GetState() const { return state_; }
    // "Error: " and the message of the latest failed compile; empty after a good one.
    const std::string& GetLastError() const { return lastError_; }
    // The grammar's or the builder's message alone.
    const std::string& GetLastMessage() const { return lastMessage_; }

    // Builders called by the parser; each returns null after an error.
    const ModPExpression* NewConstant(float value);
    const ModPExpression* NewRegisterRead(int32_t reg);
    const ModPExpression* NewTableRead(int32_t reg, const ModPExpression* position);
    const ModPExpression* NewInvertSign();
    const ModPExpression* NewUnary(const ModPExpression* operand, char code);
    const ModPExpression* NewBinary(const ModPExpression* left, const ModPExpression* right, char code);
    ModPStatement* NewAssignment(int32_t reg, const ModPExpression* value);
    ModPStatement* NewTableWrite(int32_t reg, const ModPExpression* position, const ModPExpression* value);
    ModPStatement* NewMakeTable(int32_t reg);
    ModPStatement* NewHasTail(const ModPExpression* value);
    ModPStatement* NewIf(const ModPExpression* condition, const ModPStatement* thenList, const ModPStatement* elseList);
    static ModPStatement* AppendStatements(ModPStatement* list, ModPStatement* more);
    // 'i', 'm', 'n' or 'r'; the block's earlier list is dropped. Other letters are ignored.
    void StoreBlock(ModPStatement* list, char kind);
    // Drops everything the compile built and every block, earlier ones included.
    void ReportError(const char* message);
    bool Failed() const { return failed_; }

private:
    // The nodes of one compile; blocks keep the compile they came from alive.
    struct Nodes {
        ModExpressionList expressions;
        std::vector<std::unique_ptr<ModPStatement>> statements;
    };
    struct BlockList {
        std::shared_ptr<Nodes> nodes;
        const ModPStatement* first = nullptr;
    };
    ModPStatement* AddStatement(ModExecutor executor, int32_t reg);
    bool Building() const { return building_ != nullptr && !failed_; }

    ModProgramState state_;
    BlockList blocks_[kBlockCount];
    std::shared_ptr<Nodes> building_;
    bool failed_ = false;
    std::string lastError_;
    std::string lastMessage_;
};

// Shows "Error: " and the message to the user in a message box.
void ReportModPError(const std::string& message);

// Parses the scanner's text into the program's blocks: 0 accepted, 1 stopped
// after an error, 2 nesting too deep.
int32_t ParseModScript(BModShapeProgram& program, ModScanner& scanner);

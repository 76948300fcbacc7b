#pragma once
// The undo commands of structural edits and the parts of the root's undo
// stack the model uses. The host's executor groups commands in transactions
// and undoes and redoes them; the stack accounts their declared memory.

#include "gp/IntrusiveList.h"

#include <cstdint>
#include <new>
#include <utility>

namespace OV::SD {

class InternalNormalModule;
class Module;
class UndoTransaction;

class UndoCommand : public GP::DETAIL::ListItemImpl<UndoCommand> {
public:
    UndoCommand() = default;
    UndoCommand(const UndoCommand&) = delete;
    UndoCommand& operator=(const UndoCommand&) = delete;
    virtual ~UndoCommand() = default;
    // Memory the command holds besides itself.
    virtual int64_t extraSize() const { return 0; }
    virtual int64_t objectSize() const = 0;
    // True to undo, false to redo.
    virtual void apply(bool undo) = 0;

    UndoTransaction* transaction = nullptr;
    bool undone = false;
};

template <class Base, class C>
class ImplementUndoCommand : public Base {
public:
    int64_t objectSize() const override { return static_cast<int64_t>(sizeof(C)); }
};

class UndoTransaction : public GP::DETAIL::ListItemImpl<UndoTransaction> {
public:
    UndoTransaction() = default;
    UndoTransaction(const UndoTransaction&) = delete;
    UndoTransaction& operator=(const UndoTransaction&) = delete;
    // Destroys its commands, newest first when `destroyNewestFirst`.
    ~UndoTransaction();

    GP::IntrusiveList<UndoCommand> commands; // the newest at the end
    int64_t memorySize = 0;
    bool destroyNewestFirst = false;
};

class UndoStack {
public:
    enum State : int32_t { kIdle = 0, kRecording = 1, kReplaying = 2 };

    UndoStack() = default;
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;
    ~UndoStack();

    // Memory for a command, after dropping the oldest transactions (never
    // the current one) while the limit would be exceeded.
    void* allocateCommand(size_t size);
    // Into the transaction being recorded; destroyed when none records.
    void push(UndoCommand* command);
    // Whether an edit may leave a command now.
    bool records() const { return recordingEnabled && state == kRecording && recording != nullptr; }

    void dropTransaction(UndoTransaction* transaction);

    int64_t memoryLimit = -1; // negative: none
    int64_t memoryInUse = 0;
    UndoTransaction* recording = nullptr;
    GP::IntrusiveList<UndoTransaction> transactions; // oldest first
    UndoTransaction* current = nullptr;
    UndoTransaction* remembered = nullptr;
    bool rememberedValid = false;
    bool recordingEnabled = true;
    int32_t state = kIdle;
};

// A command of type C made in the stack's memory; null when memory runs out.
template <class C, class... Arguments>
C* makeUndoCommand(UndoStack& stack, Arguments&&... arguments)
{
    void* memory = stack.allocateCommand(sizeof(C));
    return memory != nullptr ? new (memory) C(std::forward<Arguments>(arguments)...) : nullptr;
}

namespace UNDO {

// An insertion (created) or a removal. Owns its module exactly when
// `created` equals `undone`: the module then stands outside every structure.
class CreateModule final : public ImplementUndoCommand<UndoCommand, CreateModule> {
public:
    CreateModule(Module* module, bool created, Module* neighbour);
    ~CreateModule() override;
    int64_t extraSize() const override;
    void apply(bool undo) override;

    // Also while a reinsertion was refused: the module then stands nowhere.
    bool ownsModule() const { return created == undone || stranded_; }

    Module* module;
    bool created;
    Module* neighbour;

private:
    InternalNormalModule* internal_; // held by the command
    bool stranded_ = false;
};

class CreateConnection final : public ImplementUndoCommand<UndoCommand, CreateConnection> {
public:
    CreateConnection(Module* destination, uint32_t inputPinId, Module* source, uint32_t outputPinId,
                     uint32_t connectionFlag, bool created);
    ~CreateConnection() override;
    void apply(bool undo) override;

    Module* destination;
    uint32_t inputPinId;
    Module* source;
    uint32_t outputPinId;
    uint32_t connectionFlag;
    bool created;

private:
    InternalNormalModule* held_[2]; // the internal ends, held by the command
};

} // namespace UNDO

} // namespace OV::SD

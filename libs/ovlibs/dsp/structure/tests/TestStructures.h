#pragma once
// The host's side of the model for the tests: a root structure with its undo
// stack and an executor of whole transactions, its registry, finalizer and
// string pool; modules with numbered pins and a chosen connection role; a
// macro-like owner of an inner structure; and a canonical dump of a tree.

#include "Subscriptions.h"
#include "TestFinalizer.h"

#include "dsp/structure/core/Structure.h"
#include "dsp/structure/core/StructureKinds.h"
#include "dsp/structure/core/UndoCommands.h"
#include "dsp/structure/pins/PinModules.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace structure_testing {

using namespace OV::SD;

// Counts modules alive, to see what undo memory and destruction delete.
inline int& liveTestModules()
{
    static int count = 0;
    return count;
}

struct PinCounts {
    int32_t inputs = 1;
    int32_t outputs = 1;
};

// Inputs 1..n, outputs 1..m.
template <class Base>
class PinnedModule : public Base {
public:
    PinnedModule(Structure* owner, PinCounts pins, int32_t role)
        : Base(owner), records_(static_cast<size_t>(pins.inputs)), outputs_(pins.outputs), role_(role)
    {
        ++liveTestModules();
    }
    ~PinnedModule() override
    {
        for (InputRecord& record : records_)
            Module::releaseHeldSource(record);
        --liveTestModules();
    }

    const char* typeName() const override { return "Test"; }
    int32_t typeId() const override { return 9000 + role_; }
    int64_t objectSize() const override { return 100; }
    PropertyTemplateSet& propertyTemplates() override { return templates_; }
    int32_t connectionRole() const override { return role_; }
    int32_t inputCount() const override { return static_cast<int32_t>(records_.size()); }
    PinInfo inputPinInfo(int32_t index) const override { return {static_cast<uint32_t>(index + 1)}; }
    InputRecord* inputRecord(uint32_t pinId) override
    {
        return pinId >= 1 && pinId <= records_.size() ? &records_[pinId - 1] : nullptr;
    }
    int32_t outputCount() const override { return outputs_; }
    PinInfo outputPinInfo(int32_t index) const override { return {static_cast<uint32_t>(index + 1)}; }

private:
    PropertyTemplateSet templates_;
    std::vector<InputRecord> records_;
    int32_t outputs_;
    int32_t role_;
};

class TestModule final : public PinnedModule<NormalModule> {
public:
    explicit TestModule(Structure* owner, PinCounts pins = {}, int32_t role = 1)
        : PinnedModule(owner, pins, role)
    {
    }
};

// An internal module: a quick provider (role 2) by default.
class TestInternalModule final : public PinnedModule<InternalNormalModule> {
public:
    explicit TestInternalModule(Structure* owner, int32_t role = 2, PinCounts pins = {0, 1})
        : PinnedModule(owner, pins, role)
    {
    }
    int32_t constantQuery() const override { return 3; }
    // Its users pin it, as the quick modules count theirs.
    void attachUser(Module*, bool) override { pin(); }
    void detachUser(Module*, bool) override { unpin(); }
};

// A pin module of an inner structure: an input pin (kind 1) has one output,
// an output pin (kind 2) one input.
class TestPinModule final : public PinnedModule<AbstractPortModuleBase> {
public:
    TestPinModule(Structure* owner, int32_t kind)
        : PinnedModule(owner, kind == 1 ? PinCounts{0, 1} : PinCounts{1, 0}, 1), kind_(kind)
    {
    }
    int32_t listKind() const override { return kind_; }

private:
    int32_t kind_;
};

// Owns an inner structure; its pins follow the inner pin modules: each
// owner notice of an inserted or removed pin module becomes a pin event.
class TestMacro final : public NormalModule, public MacroOwner {
public:
    explicit TestMacro(Structure* owner)
        : NormalModule(owner), inner_(std::make_unique<InstrumentMacroStructure>(*this, *this))
    {
        ++liveTestModules();
    }
    ~TestMacro() override
    {
        for (InputRecord& record : records_)
            releaseHeldSource(record);
        inner_.reset();
        --liveTestModules();
    }

    Structure& inner() { return *inner_; }
    std::vector<int32_t> notices;

    const char* typeName() const override { return "Macro"; }
    int32_t typeId() const override { return 7; }
    int64_t objectSize() const override { return 200; }
    PropertyTemplateSet& propertyTemplates() override { return templates_; }
    bool ownsStructure() const override { return true; }
    Structure* innerStructure() const override { return inner_.get(); }
    int32_t inputCount() const override { return static_cast<int32_t>(inputIds_.size()); }
    PinInfo inputPinInfo(int32_t index) const override { return {inputIds_[static_cast<size_t>(index)]}; }
    InputRecord* inputRecord(uint32_t pinId) override
    {
        const int32_t index = findInput(pinId);
        return index >= 0 ? &records_[static_cast<size_t>(index)] : nullptr;
    }
    int32_t outputCount() const override { return static_cast<int32_t>(outputIds_.size()); }
    PinInfo outputPinInfo(int32_t index) const override { return {outputIds_[static_cast<size_t>(index)]}; }

    bool isOwnerInserted() const override { return isInserted(); }
    const PropertyTemplateSet* innerTemplateSet() override { return &templates_; }
    PropertiesImplementor& ownerProperties() override { return *this; }
    void onPinModuleEvent(int32_t code, Module*) override;
    int32_t fpPrecisionValue() const override { return 2; }
    bool isSolidMacro() const override { return false; }

private:
    PropertyTemplateSet templates_;
    std::unique_ptr<InstrumentMacroStructure> inner_;
    std::vector<uint32_t> inputIds_;
    std::vector<InputRecord> records_;
    std::vector<Module*> inputPins_;
    std::vector<uint32_t> outputIds_;
    std::vector<Module*> outputPins_;
};

inline void TestMacro::onPinModuleEvent(int32_t code, Module* pin)
{
    notices.push_back(code);
    // A memory port's type changes: no outside memory connection survives.
    if (code == 11 || code == 25) {
        std::vector<Module*>& pins = code == 11 ? inputPins_ : outputPins_;
        for (size_t index = 0; index < pins.size(); ++index) {
            if (pins[index] != pin)
                continue;
            if (code == 11 && records_[index].isLive())
                disconnect(inputIds_[index], records_[index], true, false);
            else if (code == 25)
                structure()->disconnectAllFromPin(this, outputIds_[index]);
        }
        return;
    }
    // Inner input pins become the macro's inputs 1, 2, ...; output pins its outputs.
    switch (code) {
    case kInputPinInserted: {
        const auto id = static_cast<uint32_t>(inputIds_.size() + 1);
        notifyPinEvent(kInputAdding, id);
        inputIds_.push_back(id);
        inputPins_.push_back(pin);
        records_.emplace_back();
        notifyPinEvent(kInputAdded, id);
        break;
    }
    case kOutputPinInserted: {
        const auto id = static_cast<uint32_t>(outputIds_.size() + 1);
        notifyPinEvent(kOutputAdding, id);
        outputIds_.push_back(id);
        outputPins_.push_back(pin);
        notifyPinEvent(kOutputAdded, id);
        break;
    }
    case kInputPinRemoving: {
        const uint32_t id = inputIds_.back();
        notifyPinEvent(kInputRemoving, id);
        releaseHeldSource(records_.back());
        inputIds_.pop_back();
        inputPins_.pop_back();
        records_.pop_back();
        notifyPinEvent(kInputRemoved, id);
        break;
    }
    case kOutputPinRemoving: {
        const uint32_t id = outputIds_.back();
        notifyPinEvent(kOutputRemoving, id);
        outputIds_.pop_back();
        outputPins_.pop_back();
        notifyPinEvent(kOutputRemoved, id);
        break;
    }
    default:
        break;
    }
}

// The top of a tree, as a host keeps it. Transactions are undone and redone whole.
class TestRoot final : public Structure, public Finalizer {
public:
    TestRoot() : Structure(nullptr), undo_(std::make_unique<UndoStack>()) {}
    ~TestRoot() override
    {
        undo_.reset(); // commands hold modules and references: first
        destroyContents();
    }

    int32_t structureKind() const override { return 2; }
    UndoStack* undoStack() override { return undo_.get(); }
    StructureRegistry* structureRegistry() override { return &registry; }
    Finalizer* finalizer() override { return this; }
    int64_t memoryFootprint() const override { return static_cast<int64_t>(sizeof *this) + modulesMemoryFootprint(); }
    int32_t fpPrecision() const override { return 1; }
    StructureOwner* ownerInterface() override { return nullptr; }
    bool isSolid() const override { return false; }
    bool acceptsBundleRole(int32_t) const override { return true; }
    bool isOwnerInserted() override { return true; }

    FinalizationBatch* finalizationBatch() override { return &batch; }
    SharedStringPool& stringPool() override { return pool; }
    SharedStringPool& fiberNamePool() override { return fiberPool; }

    UndoStack& stack() { return *undo_; }
    void dropUndo() { undo_.reset(); }

    // A new transaction after the current one; the undone ones after it go.
    void begin()
    {
        UndoStack& stack = *undo_;
        while (stack.transactions.last() != nullptr && stack.transactions.last() != stack.current)
            stack.dropTransaction(stack.transactions.last());
        auto* transaction = new UndoTransaction;
        stack.transactions.pushBack(transaction);
        stack.recording = transaction;
        stack.current = transaction;
        stack.state = UndoStack::kRecording;
    }
    void end()
    {
        undo_->recording = nullptr;
        undo_->state = UndoStack::kIdle;
    }
    bool undo()
    {
        UndoStack& stack = *undo_;
        UndoTransaction* transaction = stack.current;
        if (transaction == nullptr)
            return false;
        stack.state = UndoStack::kReplaying;
        for (UndoCommand* command = transaction->commands.last(); command != nullptr; command = command->listPrevious()) {
            command->apply(true);
            command->undone = true;
        }
        stack.state = UndoStack::kIdle;
        stack.current = transaction->listPrevious();
        return true;
    }
    bool redo()
    {
        UndoStack& stack = *undo_;
        UndoTransaction* transaction = stack.current != nullptr ? stack.current->listNext() : stack.transactions.first();
        if (transaction == nullptr)
            return false;
        stack.state = UndoStack::kReplaying;
        for (UndoCommand* command = transaction->commands.first(); command != nullptr; command = command->listNext()) {
            command->apply(false);
            command->undone = false;
        }
        stack.state = UndoStack::kIdle;
        stack.current = transaction;
        return true;
    }

    StructureRegistry registry;
    TestBatch batch;
    SharedStringPool pool;
    SharedStringPool fiberPool;

private:
    std::unique_ptr<UndoStack> undo_;
};

// List order, type ids, pins and connection words of a tree; modules are
// named by their place in the walk so two trees compare.
inline void dumpStructure(Structure& structure, std::ostringstream& out, int depth)
{
    std::vector<const Module*> order;
    for (const Module* module = structure.nextModule(nullptr); module != nullptr; module = structure.nextModule(module))
        order.push_back(module);
    auto placeOf = [&](const Module* module) -> int {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == module)
                return static_cast<int>(i);
        return -1;
    };
    for (const Module* module : order) {
        auto* at = const_cast<Module*>(module);
        out << std::string(static_cast<size_t>(depth) * 2, ' ') << "list " << (at->isInternal() ? 3 : at->listKind())
            << " type " << at->typeId() << " in " << at->inputCount() << " out " << at->outputCount() << ":";
        for (int32_t index = 0; index < at->inputCount(); ++index) {
            const uint32_t pin = at->inputPinInfo(index).pinId;
            const InputRecord* record = at->inputRecord(pin);
            out << " " << pin << "<-" << placeOf(record->source) << "." << std::hex << record->word << std::dec;
        }
        out << "\n";
        if (at->ownsStructure())
            dumpStructure(*at->innerStructure(), out, depth + 1);
    }
}

inline std::string dump(Structure& structure)
{
    std::ostringstream out;
    dumpStructure(structure, out, 0);
    return out.str();
}

// Records a structure's or module's events as heard.
inline void listen(Publisher& publisher, RecordingSubscriber& subscriber) { subscribeObject(publisher, subscriber); }

} // namespace structure_testing

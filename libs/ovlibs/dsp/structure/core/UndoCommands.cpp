/*
 * Records structural edits and plays them back in either direction. A command is built in memory
 * from allocateCommand, which may drop old transactions first; push then hands it to the recording
 * transaction and charges its size to that transaction and to the stack. Dropping a transaction
 * gives the charge back and destroys its commands. The two command classes each serve an edit and
 * its opposite, chosen in apply by comparing the direction with `created`, and hold references on
 * the internal modules they name.
 */
#include "dsp/structure/core/UndoCommands.h"

#include "dsp/structure/core/Module.h"
#include "dsp/structure/core/Structure.h"

namespace OV::SD {

UndoTransaction::~UndoTransaction()
{
    while (UndoCommand* command = destroyNewestFirst ? commands.last() : commands.first()) {
        commands.unlink(command);
        delete command;
    }
}

UndoStack::~UndoStack()
{
    while (UndoTransaction* oldest = transactions.first())
        dropTransaction(oldest);
}

void UndoStack::dropTransaction(UndoTransaction* transaction)
{
    // The stack's own pointers are cleared before the delete, so that none is left dangling.
    if (transaction == remembered) {
        remembered = nullptr;
        rememberedValid = false;
    }
    if (transaction == current)
        current = nullptr;
    if (transaction == recording)
        recording = nullptr;
    memoryInUse -= transaction->memorySize;
    transactions.unlink(transaction);
    delete transaction;
}

void* UndoStack::allocateCommand(size_t size)
{
    if (memoryLimit >= 0) {
        // With a limit of 1000, 950 in use and a size of 100 the excess is 50; dropping
        // transactions of 30 and 40 bytes takes it to 20 and then to -20, which ends the loop.
        int64_t excess = static_cast<int64_t>(size) + memoryInUse - memoryLimit;
        while (excess > 0) {
            UndoTransaction* oldest = transactions.first();
            if (oldest == nullptr || oldest == current)
                break;
            excess -= oldest->memorySize;
            dropTransaction(oldest);
        }
    }
    return ::operator new(size, std::nothrow);
}

void UndoStack::push(UndoCommand* command)
{
    if (command == nullptr)
        return;
    if (!records()) {
        delete command;
        return;
    }
    const int64_t size = command->objectSize() + command->extraSize();
    memoryInUse += size;
    recording->commands.pushBack(command);
    command->transaction = recording;
    recording->memorySize += size;
}

namespace UNDO {

CreateModule::CreateModule(Module* changed, bool wasCreated, Module* before)
    : module(changed), created(wasCreated), neighbour(before), internal_(Module::internalOf(changed))
{
    if (internal_ != nullptr)
        internal_->addReference();
}

// An ordinary module another command owned may be gone: only what this
// command holds is touched.
CreateModule::~CreateModule()
{
    if (internal_ != nullptr)
        internal_->releaseReference();
    else if (ownsModule())
        delete module;
}

int64_t CreateModule::extraSize() const
{
    // With `undone` at its initial false a removal counts its module and an insertion answers 0.
    if (!ownsModule() || internal_ != nullptr)
        return 0;
    return module->objectSize() + module->extraSize() + module->secondExtraSize();
}

void CreateModule::apply(bool undo)
{
    if (internal_ != nullptr)
        return;
    Structure* structure = module->structure();
    // Equal means the module has to leave: undoing an insertion (true, true) or redoing a removal
    // (false, false).
    if (undo == created) {
        stranded_ = false;
        if (!module->isInserted())
            return;
        // Taken afresh before the removal unlinks the module, so that the opposite step can put it
        // back in the same place.
        neighbour = module->listNext();
        structure->removeModule(module, false, false, true, true);
        return;
    }
    if (module->ownsStructure())
        if (Structure* inner = module->innerStructure())
            inner->reattach();
    // A refused insertion leaves the module with the command: ownsModule then answers true and the
    // destructor deletes it.
    stranded_ = !module->insert(false, true, neighbour);
    if (!stranded_)
        module->reviveTentativeInputs();
}

CreateConnection::CreateConnection(Module* to, uint32_t inputPin, Module* from, uint32_t outputPin, uint32_t flag,
                                   bool wasCreated)
    : destination(to),
      inputPinId(inputPin),
      source(from),
      outputPinId(outputPin),
      connectionFlag(flag),
      created(wasCreated),
      held_{Module::internalOf(to), Module::internalOf(from)}
{
    for (InternalNormalModule* internal : held_)
        if (internal != nullptr)
            internal->addReference();
}

CreateConnection::~CreateConnection()
{
    for (InternalNormalModule* internal : held_)
        if (internal != nullptr)
            internal->releaseReference();
}

void CreateConnection::apply(bool undo)
{
    if (undo == created) {
        InputRecord* record = destination->inputRecord(inputPinId);
        if (record == nullptr)
            return;
        // The flag is read back before the connection goes, because a later apply passes it to
        // connect.
        connectionFlag = record->word & kConnectionFlag;
        if (record->isLive())
            destination->disconnect(inputPinId, *record, false, false);
        return;
    }
    destination->connect(inputPinId, source, outputPinId, false, false, connectionFlag);
}

} // namespace UNDO

} // namespace OV::SD

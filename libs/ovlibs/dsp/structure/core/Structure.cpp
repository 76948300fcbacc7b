/*
 * Keeps a structure's modules in four lists and runs what must happen around linking, unlinking,
 * clearing and refilling them. linkModule and unlinkModule announce ordinary modules before and
 * after the change, tell the owner when a pin module is involved, and record undo last. clear can
 * leave modules detached but whole, and reattach relies on that state: ordinary ones still listed,
 * internal ones in a separate list with a reference each. The undo stack comes from the root, and
 * only while the owner is inserted.
 */
#include "dsp/structure/core/Structure.h"

#include "dsp/structure/core/UndoCommands.h"
#include "dsp/structure/finalization/FinalizationBatch.h"

namespace OV::SD {

int32_t StructureRegistry::numberOf(const Structure* structure) const
{
    const auto found = numbers.find(structure);
    return found != numbers.end() ? found->second : 0;
}

// Zero or below takes the number away. A number that is already held changes nothing: if A holds
// 3, asking for 3 for B leaves B with its earlier number, or none.
void setStructureNumber(StructureRegistry* registry, const Structure* structure, int32_t number)
{
    if (registry == nullptr)
        return;
    if (number <= 0) {
        registry->numbers.erase(structure);
        return;
    }
    for (const auto& [holder, held] : registry->numbers)
        if (held == number)
            return;
    registry->numbers[structure] = number;
}

bool Structure::isOwnerInserted()
{
    StructureOwner* owner = ownerInterface();
    return owner != nullptr && owner->isOwnerInserted();
}

int64_t Structure::modulesMemoryFootprint() const
{
    int64_t sum = 0;
    for (const Module* module = nextModule(nullptr); module != nullptr; module = nextModule(module))
        sum += module->objectSize() + module->extraSize() + module->secondExtraSize();
    return sum;
}

Structure& Structure::root()
{
    Structure* at = this;
    // A module made outside any structure heads its own tree.
    while (at->ownerModule_ != nullptr && at->ownerModule_->structure() != nullptr)
        at = at->ownerModule_->structure();
    return *at;
}

FinalizationBatch* Structure::ownerBatch()
{
    if (!isOwnerInserted())
        return nullptr;
    Finalizer* rootFinalizer = root().finalizer();
    return rootFinalizer != nullptr ? rootFinalizer->finalizationBatch() : nullptr;
}

// Null unless the owner is inserted and the root has a stack that is recording, so callers can
// read null as nothing to record.
UndoStack* Structure::recordingStack()
{
    if (!isOwnerInserted())
        return nullptr;
    UndoStack* stack = root().undoStack();
    return stack != nullptr && stack->records() ? stack : nullptr;
}

GP::IntrusiveList<Module>& Structure::listOf(const Module* module)
{
    if (module->isInternal())
        return internal_;
    switch (module->listKind()) {
    case 1:
        return inputPins_;
    case 2:
        return outputPins_;
    default:
        return normal_;
    }
}

// Null starts the walk and null ends it. The end of one list leads to the next non-empty one:
// after the last input-pin module, kind 1, from is 2 and the search goes on with the output pins.
Module* Structure::nextModule(const Module* module) const
{
    const GP::IntrusiveList<Module>* order[] = {&normal_, &inputPins_, &outputPins_, &internal_};
    size_t from = 0;
    if (module != nullptr) {
        if (Module* next = module->listNext())
            return next;
        // Internal modules answer kind 0 too, so without the 4 the walk would return to the
        // earlier lists and never end.
        from = module->isInternal() ? 4 : static_cast<size_t>(module->listKind()) + 1;
    }
    for (size_t list = from; list < 4; ++list)
        if (Module* first = order[list]->first())
            return first;
    return nullptr;
}

void Structure::sendModuleEvent(uint32_t code, Module* module)
{
    EventRecord record;
    record.subject = module;
    deliverForAnswer(*this, code, &record, false);
}

void Structure::notifyQuickBus(uint32_t code, Module* bus)
{
    // A handler may let go of the bus; this reference keeps it alive until delivery is over.
    const InternalReference hold(bus);
    EventRecord record;
    record.subject = bus;
    deliver(*this, code, &record);
}

void Structure::notifyQuickBusesRenumbered()
{
    const EventRecord none;
    deliver(*this, kQuickBusesRenumbered, &none);
}

void Structure::tellOwner(Module* module, int32_t inputCode, int32_t outputCode)
{
    const int32_t kind = module->isInternal() ? 0 : module->listKind();
    StructureOwner* owner = kind != 0 ? ownerInterface() : nullptr;
    if (owner == nullptr)
        return;
    // The owner's pins change: its own bracket.
    BatchBracket bracket(ownerModule_ != nullptr ? ownerModule_->finalizationBatch() : nullptr);
    owner->onPinModuleEvent(kind == 1 ? inputCode : outputCode, module);
    bracket.markModified();
}

void Structure::linkModule(Module* module, bool recordUndo, bool before, Module* neighbour)
{
    const bool internal = module->isInternal();
    if (!internal)
        sendModuleEvent(kModuleInserting4000, module);
    tellOwner(module, kInputPinInserting, kOutputPinInserting);
    GP::IntrusiveList<Module>& list = listOf(module);
    // The neighbour counts only when it is inserted in this structure and in the same list. An
    // input-pin module asked to stand before a normal one goes to the end of its own list, and the
    // undo command then gets no neighbour either.
    const bool besideNeighbour = !internal && before && neighbour != nullptr && neighbour != module &&
                                 neighbour->structure() == this && neighbour->isInserted() &&
                                 &listOf(neighbour) == &list;
    list.insertBefore(module, besideNeighbour ? neighbour : nullptr);
    tellOwner(module, kInputPinInserted, kOutputPinInserted);
    if (internal)
        static_cast<InternalNormalModule*>(module)->onInternalInserted();
    else
        sendModuleEvent(kModuleInserted4001, module);
    if (UndoStack* stack = recordUndo ? recordingStack() : nullptr)
        stack->push(makeUndoCommand<UNDO::CreateModule>(*stack, module, true, besideNeighbour ? neighbour : nullptr));
}

Module* Structure::unlinkModule(Module* module, bool recordUndo)
{
    const bool internal = module->isInternal();
    if (internal)
        static_cast<InternalNormalModule*>(module)->onInternalRemoved();
    else
        sendModuleEvent(kModuleRemoving4002, module);
    tellOwner(module, kInputPinRemoving, kOutputPinRemoving);
    // Read while the module still has its place; null means it was last. The undo command and the
    // caller receive it as the position the module held.
    Module* successor = module->listNext();
    listOf(module).unlink(module);
    tellOwner(module, kInputPinRemoved, kOutputPinRemoved);
    if (!internal)
        sendModuleEvent(kModuleRemoved4003, module);
    if (UndoStack* stack = recordUndo ? recordingStack() : nullptr)
        stack->push(makeUndoCommand<UNDO::CreateModule>(*stack, module, false, successor));
    return successor;
}

void Structure::removeModule(Module* module, bool deleteIt, bool recordUndo, bool disconnectFirst, bool keepTentative)
{
    // With a removal command the command owns the module from here on.
    bool commandOwns = false;
    if (module->isInserted()) {
        if (disconnectFirst) {
            module->disconnectInputs(keepTentative);
            disconnectAllFrom(module, recordUndo);
        }
        // Settled before the removal takes place. Internal modules are never left to the command;
        // their reference count decides below whether they are deleted.
        commandOwns = recordUndo && !module->isInternal() && recordingStack() != nullptr;
        if (!module->remove(recordUndo)) {
            // Busy: out without its own events, yet no longer inserted.
            module->flags_ &= static_cast<uint8_t>(~Module::kInsertedFlag);
            unlinkModule(module, recordUndo);
            module->onInsertionChanged();
        }
    }
    const bool deleting = deleteIt && !commandOwns;
    // The contents share the module's fate: when the module is kept, its inner structure is only
    // detached, so reattach can fill it again.
    if (module->ownsStructure())
        if (Structure* inner = module->innerStructure())
            inner->clear(deleting);
    if (!deleting)
        return;
    // Still held from outside: its last release deletes it.
    if (InternalNormalModule* internal = Module::internalOf(module); internal != nullptr && internal->referenceCount() > 0)
        return;
    delete module;
}

void Structure::notifyQuickConstantChanged(Module* constant)
{
    if (constant->isInserted())
        sendModuleEvent(kQuickConstantChanged, constant);
}

void Structure::disconnectAllInputs(const GP::IntrusiveList<Module>& list, bool keepTentative)
{
    for (Module* module = list.last(); module != nullptr; module = module->listPrevious())
        module->disconnectInputs(keepTentative);
}

// With deleteModules false the modules stay detached for reattach. The connections of the three
// ordinary lists are cut first, which is why removeModule is later told not to disconnect.
void Structure::clear(bool deleteModules)
{
    const bool keep = !deleteModules;
    deliverForAnswer(*this, kClearBegins, nullptr, false);
    StructureOwner* owner = ownerInterface();
    if (owner != nullptr)
        notifyPropertyPublisher(owner->ownerProperties(), owner->innerTemplateSet(), kClearBegins, nullptr);
    disconnectAllInputs(inputPins_, keep);
    disconnectAllInputs(outputPins_, keep);
    disconnectAllInputs(normal_, keep);

    // Each internal module once, last to first; one still held stays listed.
    for (Module* module = internal_.last(); module != nullptr;) {
        // Read now, because the release at the end of this pass can delete the module.
        Module* previous = module->listPrevious();
        auto* internal = static_cast<InternalNormalModule*>(module);
        // Carries the module through losing its inputs and being removed. When it is kept, a count
        // of 1 goes to 2 here, to 3 on being retained and back to 2, which leaves the retained
        // list its own reference.
        internal->addReference();
        internal->disconnectInputs(keep);
        // Kept for reattach, outside the lists, with a reference of its own.
        if (keep && internal->remove(false)) {
            // At the front because the walk runs backwards: A, B, C are met as C, B, A and end up
            // in their old order.
            retainedInternal_.pushFront(internal);
            internal->addReference();
        }
        internal->releaseReference();
        module = previous;
    }

    // Kept modules wait here, since putting them straight back would make the loop below meet them
    // again and never finish.
    GP::IntrusiveList<Module> kept[3];
    GP::IntrusiveList<Module>* lists[] = {&inputPins_, &outputPins_, &normal_};
    for (size_t list = 0; list < 3; ++list)
        while (Module* module = lists[list]->first()) {
            if (module->isInserted()) {
                removeModule(module, deleteModules, false, false, false);
            } else {
                lists[list]->unlink(module); // left detached by an earlier clear
                if (deleteModules)
                    delete module;
            }
            if (keep)
                kept[list].pushBack(module);
        }
    if (owner != nullptr)
        notifyPropertyPublisher(owner->ownerProperties(), owner->innerTemplateSet(), kClearEnded, nullptr);
    deliverForAnswer(*this, kClearEnded, nullptr, false);
    // Put back only after the end events, so listeners do not yet find the kept modules in the
    // lists. When deleting, nothing was kept and the lists end empty.
    inputPins_ = kept[0].take();
    outputPins_ = kept[1].take();
    normal_ = kept[2].take();
}

void Structure::reattach()
{
    // Taken out first, because insert links each module into these same member lists.
    GP::IntrusiveList<Module> lists[] = {normal_.take(), outputPins_.take(), inputPins_.take()};
    for (GP::IntrusiveList<Module>& list : lists)
        while (Module* module = list.first()) {
            list.unlink(module);
            if (module->ownsStructure())
                if (Structure* inner = module->innerStructure())
                    inner->reattach();
            module->insert(false, false, nullptr);
        }
    while (Module* module = retainedInternal_.first()) {
        retainedInternal_.unlink(module);
        auto* internal = static_cast<InternalNormalModule*>(module);
        internal->insert(false, false, nullptr);
        internal->reviveTentativeInputs();
        // Gives back the reference clear took for the retained list; released before the insert,
        // it could have deleted the module.
        internal->releaseReference();
    }
    // A second pass once every module has had its turn, since an input's source may stand later in
    // the order or in another list.
    for (const GP::IntrusiveList<Module>* list : {&normal_, &outputPins_, &inputPins_})
        for (Module* module = list->first(); module != nullptr; module = module->listNext())
            module->reviveTentativeInputs();
}

void Structure::destroyContents()
{
    setStructureNumber(structureRegistry(), this, 0);
    // Locked: a reference a deleted module gives back removes nothing meanwhile.
    ++lockCount;
    for (GP::IntrusiveList<Module>* list : {&inputPins_, &outputPins_, &normal_})
        while (Module* module = list->first()) {
            // Unlinked directly and not through unlinkModule, so the loop itself sends no removal
            // events and records no undo. The destructor does not unlink, so the list must let go
            // first.
            list->unlink(module);
            module->flags_ &= static_cast<uint8_t>(~Module::kInsertedFlag);
            delete module;
        }
    // Whatever their counts: the holders outside (undo commands) went first.
    for (GP::IntrusiveList<Module>* list : {&internal_, &retainedInternal_})
        while (Module* module = list->first()) {
            list->unlink(module);
            module->flags_ &= static_cast<uint8_t>(~Module::kInsertedFlag);
            delete module;
        }
    --lockCount;
}

} // namespace OV::SD

/*
 * Holds the default behaviour of modules: insertion and removal, property answers, pin events, and
 * the counted life of internal modules. insert and remove set the inserted flag and surround the
 * structure's linking with events and a bracket, and refuse while the module or its structure is
 * being walked. Internal modules send no module events for this. They live by references instead:
 * the last release disconnects them according to their role and takes them out of the structure.
 * InternalReference keeps them through a stretch of code.
 */
#include "dsp/structure/core/Module.h"

#include "dsp/structure/core/Structure.h"
#include "dsp/structure/core/UndoCommands.h"
#include "dsp/structure/finalization/FinalizationBatch.h"

namespace OV::SD {

InternalNormalModule* Module::internalOf(Module* module)
{
    // Only InternalNormalModule answers isInternal (it is final there).
    return module != nullptr && module->isInternal() ? static_cast<InternalNormalModule*>(module) : nullptr;
}

void Module::copyTypeName(char* buffer) const { copyCut(typeName(), buffer, kNameBuffer); }

const char* Module::description() const
{
    const char* name = typeName();
    return name != nullptr ? name : "";
}

bool Module::queryExtension(CountedObject** outPicture, int32_t* outIconNumber)
{
    *outPicture = nullptr;
    *outIconNumber = 0;
    // 0 means no icon: the result is false with both outputs cleared. This default never supplies
    // a picture.
    const int32_t icon = iconResourceId();
    if (icon == 0)
        return false;
    *outIconNumber = icon;
    return true;
}

void Module::collectData(DataCollector& collector)
{
    // Descends only into a structure the module owns; the recursion ends at modules that own none.
    Structure* inner = ownsStructure() ? innerStructure() : nullptr;
    if (inner == nullptr)
        return;
    for (Module* module = inner->nextModule(nullptr); module != nullptr; module = inner->nextModule(module))
        module->collectData(collector);
}

void Module::setInputEventMode(uint32_t pinId, int32_t mode, bool)
{
    // Adds bits without clearing the old ones, so clearInputEventModes must come first when a mode
    // changes: 2 set over 1 gives 3. Only the low two bits of mode count, so 5 is stored as 1.
    if (InputRecord* record = inputRecord(pinId))
        record->word |= (static_cast<uint32_t>(mode) & 3u) << kEventModeShift;
}

void Module::clearInputEventModes()
{
    for (int32_t index = 0; index < inputCount(); ++index)
        if (InputRecord* record = inputRecord(inputPinInfo(index).pinId))
            record->word &= ~kEventModeBits;
}

int32_t Module::findInput(uint32_t pinId) const
{
    const int32_t count = inputCount();
    for (int32_t index = 0; index < count; ++index)
        if (inputPinInfo(index).pinId == pinId)
            return index;
    return -1;
}

int32_t Module::findOutput(uint32_t pinId) const
{
    const int32_t count = outputCount();
    for (int32_t index = 0; index < count; ++index)
        if (outputPinInfo(index).pinId == pinId)
            return index;
    return -1;
}

FinalizationBatch* Module::finalizationBatch()
{
    // A module that is not inserted has no batch, so its connection changes run with a null one.
    if (!isInserted())
        return nullptr;
    // Taken from the root, so modules of nested structures share the batch of the whole tree.
    Finalizer* finalizer = structure_->root().finalizer();
    return finalizer != nullptr ? finalizer->finalizationBatch() : nullptr;
}

UndoStack* Module::undoStack() { return structure_->undoStack(); }

void Module::copyObjectName(const PropertyTemplateSet* set, char* buffer)
{
    if (set == &propertyTemplates())
        copyName(buffer);
    else
        buffer[0] = '\0';
}

void Module::copyObjectTypeName(const PropertyTemplateSet* set, char* buffer)
{
    if (set == &propertyTemplates())
        copyTypeName(buffer);
    else
        buffer[0] = '\0';
}

const char* Module::textValue(const PropertyRef& ref)
{
    if (ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kDescriptionPropertyId)
        return description();
    return "";
}

uint32_t Module::propertyFlags(const PropertyRef& ref)
{
    const uint32_t flags = ref.propertyTemplate->flags();
    // Clears the lowest two bits and sets the fourth, so template flags of 7 become 12.
    if (ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kDescriptionPropertyId)
        return (flags & ~3u) | 8u;
    return flags;
}

bool Module::isBusy() const
{
    // Busy covers the module, the structure around it and, below, the structure it owns.
    if (isBeingWalked() || structure_->isBeingWalkedOrLocked())
        return true;
    const Structure* inner = ownsStructure() ? innerStructure() : nullptr;
    return inner != nullptr && inner->isBeingWalkedOrLocked();
}

bool Module::insert(bool recordUndo, bool before, Module* neighbour)
{
    if (isBeingWalked() || isInserted() || structure_->isBeingWalkedOrLocked())
        return false;
    // The owner's batch is asked for here because finalizationBatch answers null until the module
    // is inserted.
    BatchBracket bracket(structure_->ownerBatch());
    if (!canInsert())
        return false;
    const bool internal = isInternal();
    if (!internal)
        deliverForAnswer(*this, kModuleInserting, nullptr, false);
    // Set before the linking, so code run by linkModule already sees the module as inserted.
    // onInsertionChanged, too, runs before the module is in the structure's lists.
    flags_ |= kInsertedFlag;
    onInsertionChanged();
    structure_->linkModule(this, recordUndo, before, neighbour);
    if (!internal)
        deliverForAnswer(*this, kModuleInserted, nullptr, false);
    bracket.markModified();
    return true;
}

bool Module::remove(bool recordUndo)
{
    if (isBeingWalked() || !isInserted() || structure_->isBeingWalkedOrLocked())
        return false;
    BatchBracket bracket(structure_->ownerBatch());
    const bool internal = isInternal();
    if (!internal)
        deliverForAnswer(*this, kModuleRemoving, nullptr, false);
    // Property subscribers hear of the removal of internal modules too, unlike those of the module
    // events around it.
    notifyPropertyPublisher(*this, &propertyTemplates(), kModuleRemoving, nullptr);
    // Falls before the unlinking; onInsertionChanged follows it here, so it finds the module out
    // of the lists both on insertion and on removal.
    flags_ &= static_cast<uint8_t>(~kInsertedFlag);
    structure_->unlinkModule(this, recordUndo);
    onInsertionChanged();
    notifyPropertyPublisher(*this, &propertyTemplates(), kModuleRemoved, nullptr);
    if (!internal)
        deliverForAnswer(*this, kModuleRemoved, nullptr, false);
    bracket.markModified();
    return true;
}

// Sends the event first and then, for a pin about to go, takes off its connections. It must be
// called while the pin still exists, since inputRecord has to find the record after the delivery.
void Module::notifyPinEvent(uint32_t code, uint32_t pinId)
{
    EventRecord record;
    record.value = pinId;
    deliver(*this, code, &record);
    if (code == kInputRemoving) {
        InputRecord* input = inputRecord(pinId);
        if (input != nullptr && input->isLive()) {
            UndoStack* stack = structure_->root().undoStack();
            // No recording while the stack replays, or the replayed step would add commands of its
            // own.
            const bool withUndo = stack != nullptr && stack->state != UndoStack::kReplaying;
            disconnect(pinId, *input, withUndo, false);
        }
    } else if (code == kOutputRemoving) {
        structure_->disconnectAllFromPin(this, pinId);
    }
}

void Module::notifyModuleEvent(uint32_t code, const EventRecord* payload) { deliver(*this, code, payload); }

void Module::releaseHeldSource(InputRecord& record)
{
    // Goes by the bit, not by the source: a live record names its source without a counted
    // reference, and releasing one would upset the count.
    if ((record.word & kHoldsReference) != 0)
        if (InternalNormalModule* held = internalOf(record.source))
            held->releaseReference();
    // The cleared record has no hold bit, so a second call does nothing.
    record = InputRecord{};
}

// Does nothing for null or for a module that is not internal, so callers can hold either end
// without asking.
InternalReference::InternalReference(Module* module) : held_(Module::internalOf(module))
{
    if (held_ != nullptr)
        held_->addReference();
}

InternalReference::~InternalReference()
{
    if (held_ != nullptr)
        held_->releaseReference();
}

void InternalNormalModule::addReference()
{
    // heldInternalCount counts modules with references, not references: it rises on a step from 0
    // to 1 and falls on the way back.
    if (referenceCount_ < 1)
        ++structure()->heldInternalCount;
    ++referenceCount_;
}

// Gives back one reference; the last one may remove the module, so a caller must not use it
// afterwards unless it holds another.
void InternalNormalModule::releaseReference()
{
    if (--referenceCount_ > 0)
        return;
    --structure()->heldInternalCount;
    // The disconnection below takes and gives back references on this module.
    if (pinCount_ > 0 || autoRemoving_ || !canAutoRemove())
        return;
    // Disconnecting holds this module and lets it go again, which brings the count back to 0 and
    // re-enters this method; the flag makes that inner call return early.
    autoRemoving_ = true;
    // Role 1 loses its inputs and what it feeds, role 2 only its inputs, role 3 only what it
    // feeds. None of this is recorded for undo.
    switch (connectionRole()) {
    case 1:
        disconnectInputs(false);
        structure()->disconnectAllFrom(this, false);
        break;
    case 2:
        disconnectInputs(false);
        break;
    case 3:
        structure()->disconnectAllFrom(this, false);
        break;
    default:
        break;
    }
    autoRemoving_ = false;
    // A subscriber may have taken a reference meanwhile.
    if (referenceCount_ > 0 || pinCount_ > 0)
        return;
    // The module may be gone after this call, so nothing of it is touched any more.
    structure()->removeModule(this, true, false, false, false);
}

namespace {

// Nothing in or under the module is being notified or locked.
bool removableNow(const Module& module)
{
    if (module.isBeingWalked() || module.structure()->isBeingWalkedOrLocked())
        return false;
    const Structure* inner = module.ownsStructure() ? module.innerStructure() : nullptr;
    if (inner == nullptr)
        return true;
    if (inner->isBeingWalkedOrLocked())
        return false;
    // Checks the whole tree below: one module being walked at any depth keeps the outermost one
    // from being removed.
    for (const Module* at = inner->nextModule(nullptr); at != nullptr; at = inner->nextModule(at))
        if (!removableNow(*at))
            return false;
    return true;
}

} // namespace

bool InternalNormalModule::canAutoRemove() const { return removableNow(*this); }

} // namespace OV::SD

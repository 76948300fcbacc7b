// Making and removing connections: the records of the destination's inputs,
// their events, undo commands and finalization brackets.

#include "dsp/structure/core/Module.h"
#include "dsp/structure/core/Structure.h"
#include "dsp/structure/core/UndoCommands.h"
#include "dsp/structure/finalization/FinalizationBatch.h"

namespace OV::SD {

// Decides from the two roles whether a connection is possible and who keeps book of it. Kind 0
// refuses, 2 enters the destination as a user of the source, 3 enters the source as a feeder of
// the destination, and 1 enters neither. The order of the ends matters: destination role 1 with
// source role 2 gives 2, the reverse gives 0.
int32_t connectionKind(const Module& destination, const Module& source)
{
    const int32_t a = destination.connectionRole();
    const int32_t b = source.connectionRole();
    // Equal roles give their own number as kind, except 4: two quick buses, which have that role,
    // cannot be connected directly.
    if (a == b)
        return a == 4 ? 0 : a;
    if ((a == 3 || a == 4) && (b == 1 || b == 3))
        return 3;
    if ((a == 1 || a == 2) && (b == 2 || b == 4))
        return 2;
    return 0;
}

// Makes a new connection or, with materialize, turns the tentative record already on the pin into
// a live one. The refusals come before the first event and change nothing.
bool Module::connect(uint32_t inputPinId, Module* source, uint32_t outputPinId, bool recordUndo, bool materialize,
                     uint32_t flagWord)
{
    InputRecord* record = hasInput(inputPinId) ? inputRecord(inputPinId) : nullptr;
    // A source outside the lists could be deleted under the record; an
    // internal one is held, and its first user puts it in place.
    if (record == nullptr || source == nullptr || source->structure() != structure_ ||
        (!source->isInserted() && !source->isInternal()) || outputPinId >= kNoPin || !source->hasOutput(outputPinId))
        return false;
    // Only a tentative record that names this very source can be made live.
    if (materialize && (!record->isTentative() || record->source != source))
        return false;
    const int32_t kind = connectionKind(*this, *source);
    if (kind == 0 || (kind == 3 && source->isInternal()))
        return false;
    // The events' payloads hold and release the internal ends: held here
    // throughout, an unheld end goes only once the connection is made.
    const InternalReference holdSource(source);
    const InternalReference holdSelf(this);
    // Opened before an old connection is taken off, so the removal and its replacement lie in one
    // bracket. Declared after the two holds, it also closes before they are released.
    BatchBracket bracket(finalizationBatch());
    // An input has one source, so a live one gives way first. With undo on, its removal is
    // recorded ahead of the new connection.
    if (!materialize && record->isLive())
        disconnect(inputPinId, *record, recordUndo, false);
    // The connection does not exist yet, so this event carries the two pin ends; the one after the
    // change carries the connection itself.
    structure_->notifyConnection(false, kConnecting, this, inputPinId, source, outputPinId, 0);
    if (UndoStack* stack = recordUndo ? structure_->recordingStack() : nullptr)
        stack->push(makeUndoCommand<UNDO::CreateConnection>(*stack, this, inputPinId, source, outputPinId, 0u, true));
    if (kind == 2)
        source->attachUser(this, true);
    else if (kind == 3)
        attachFeeder(source, true);
    // A tentative record's reference on its source goes in either case.
    const bool heldReference = (record->word & kHoldsReference) != 0;
    // Saved before the record is rewritten: the reference belongs to the module named so far,
    // which need not be the new source.
    Module* formerSource = record->source;
    if (materialize) {
        // Only the two bits go; output pin, caller's flag and event mode stay as the tentative
        // record kept them.
        record->word &= ~(kHoldsReference | kTentative);
    } else {
        record->source = source;
        // The pin id was checked to be below kNoPin, so it fits the low 15 bits and cannot spill
        // into the flags.
        record->word = outputPinId | (flagWord & kConnectionFlag);
    }
    // Comes after the record is rewritten, because this may be the last reference and its release
    // can remove the former source.
    if (heldReference)
        if (InternalNormalModule* held = internalOf(formerSource))
            held->releaseReference();
    structure_->notifyConnection(true, kConnected, this, inputPinId, source, outputPinId, 0);
    bracket.markModified();
    return true;
}

// Takes a live connection off. With keepTentative the record goes on naming source and pin, so
// that reviveTentativeInputs can restore it. A record that is not live counts as done: true,
// without an event.
bool Module::disconnect(uint32_t inputPinId, InputRecord& record, bool recordUndo, bool keepTentative)
{
    if (!record.isLive())
        return true;
    // Source, pin and kind are taken now, since the record may lose them below while the later
    // event and the detaching still need them.
    Module* source = record.source;
    const uint32_t outputPinId = record.outputPinId();
    const int32_t kind = connectionKind(*this, *source);
    const InternalReference holdSource(source);
    const InternalReference holdSelf(this);
    BatchBracket bracket(finalizationBatch());
    structure_->notifyConnection(true, kDisconnecting, this, inputPinId, source, outputPinId, 0);
    // Recorded while the word is intact, because the command takes the caller's flag from it for a
    // later undo.
    if (UndoStack* stack = recordUndo ? structure_->recordingStack() : nullptr)
        stack->push(makeUndoCommand<UNDO::CreateConnection>(*stack, this, inputPinId, source, outputPinId,
                                                            record.word & kConnectionFlag, false));
    if (keepTentative) {
        // A plain word of 0x00000005 becomes 0x08000005; for an internal source the hold bit is
        // added, giving 0x0C000005.
        record.word = (record.word & ~kHoldsReference) | kTentative;
        if (InternalNormalModule* internal = internalOf(source)) {
            // A tentative record is no longer a user of the source, so this reference is what
            // keeps an internal one from being removed while it is still named.
            internal->addReference();
            record.word |= kHoldsReference;
        }
    } else {
        record.source = nullptr;
        // Replaces the pin id alone, so the event mode survives: 0x20000005 becomes 0x20007FFF.
        record.word = (record.word & ~kPinIdMask) | kNoPin;
    }
    structure_->notifyConnection(false, kDisconnected, this, inputPinId, source, outputPinId, 0);
    bracket.markModified();
    // Detaching may give up what kept an internal end in place; the two holds above keep both ends
    // until this method returns.
    if (kind == 2)
        source->detachUser(this, true);
    else if (kind == 3)
        detachFeeder(source, true);
    return true;
}

void Module::disconnectInputs(bool keepTentative)
{
    for (int32_t index = inputCount() - 1; index >= 0; --index) {
        const uint32_t pinId = inputPinInfo(index).pinId;
        // Passes no undo, so callers that need the connections back must use keepTentative or
        // record them otherwise.
        if (InputRecord* record = inputRecord(pinId); record != nullptr && record->isLive())
            disconnect(pinId, *record, false, keepTentative);
    }
}

void Module::reviveTentativeInputs()
{
    for (int32_t index = 0; index < inputCount(); ++index) {
        const uint32_t pinId = inputPinInfo(index).pinId;
        // The result is not looked at: where connect refuses, for instance because the source is
        // not inserted, the record stays tentative.
        if (InputRecord* record = inputRecord(pinId); record != nullptr && record->isTentative())
            connect(pinId, record->source, record->outputPinId(), false, true, 0);
    }
}

bool Module::firstLiveInput(LiveInput& out, int32_t& outIndex)
{
    if (InternalNormalModule* self = internalOf(this))
        self->addReference();
    for (int32_t index = 0; index < inputCount(); ++index) {
        const uint32_t pinId = inputPinInfo(index).pinId;
        if (const InputRecord* record = inputRecord(pinId); record != nullptr && record->isLive()) {
            out = {this, record->source, pinId, record->outputPinId()};
            outIndex = index;
            return true;
        }
    }
    // out is not written on this path, so a caller must go by the result or the index.
    outIndex = -1;
    return false;
}

// end may be null, for a pin that does not exist; the hold then does nothing.
PinEnd::PinEnd(Module* end, uint32_t pin) : module(end), pinId(pin), hold(end) {}

// Holds both ends for as long as the value lives, so an internal one cannot go away while a
// subscriber looks at it.
ConnectionValue::ConnectionValue(Structure* in, Module* to, Module* from, uint32_t inputPin, uint32_t outputPin)
    : structure(in),
      destination(to),
      source(from),
      inputPinId(inputPin),
      outputPinId(outputPin),
      holdDestination(to),
      holdSource(from)
{
}

void Structure::notifyConnection(bool asConnection, uint32_t code, Module* destination, uint32_t inputPinId,
                                 Module* source, uint32_t outputPinId, uint32_t flag)
{
    // Connections between two internal modules stay silent; one visible end is enough for an
    // event.
    if (destination->isInternal() && source->isInternal())
        return;
    EventRecord record;
    record.value = flag;
    if (asConnection) {
        // Lives on the stack for the delivery only, so a subscriber must not keep the subject
        // pointer.
        const ConnectionValue connection(this, destination, source, inputPinId, outputPinId);
        record.subject = &connection;
        deliver(*this, code, &record);
        return;
    }
    // A pin the module does not have is reported as a null module with pin 0.
    const bool hasInput = destination->hasInput(inputPinId);
    const bool hasOutput = source->hasOutput(outputPinId);
    const PinEnd input(hasInput ? destination : nullptr, hasInput ? inputPinId : 0);
    const PinEnd output(hasOutput ? source : nullptr, hasOutput ? outputPinId : 0);
    record.subject = &input;
    record.secondSubject = &output;
    deliver(*this, code, &record);
}

// Searches every module that nextModule yields, since a source has no list of its destinations
// here; the records are kept by the destinations.
void Structure::disconnectAllFrom(Module* module, bool recordUndo)
{
    Module* at = nextModule(nullptr);
    while (at != nullptr) {
        // Held while examined: its own release may remove it, so the walk
        // takes the next module first.
        const InternalReference hold(at);
        for (int32_t index = 0; index < at->inputCount(); ++index) {
            const uint32_t pinId = at->inputPinInfo(index).pinId;
            InputRecord* record = at->inputRecord(pinId);
            if (record != nullptr && record->isLive() && record->source == module)
                at->disconnect(pinId, *record, recordUndo, false);
        }
        at = nextModule(at);
    }
}

void Structure::disconnectAllFromPin(Module* source, uint32_t outputPinId)
{
    for (const GP::IntrusiveList<Module>* list : {&normal_, &internal_, &inputPins_, &outputPins_})
        for (Module* at = list->first(); at != nullptr; at = at->listNext()) {
            if (at->isBusy())
                continue;
            for (int32_t index = 0; index < at->inputCount(); ++index) {
                const uint32_t pinId = at->inputPinInfo(index).pinId;
                InputRecord* record = at->inputRecord(pinId);
                // Both source and pin must match, so connections from other outputs of the same
                // source stay.
                if (record != nullptr && record->isLive() && record->source == source &&
                    record->outputPinId() == outputPinId)
                    at->disconnect(pinId, *record, true, false);
            }
        }
}

} // namespace OV::SD

/*
 * Moves an internal module, and the internal modules that feed it, between two states: standing in
 * the structure on a pin, or merely held by reference. Both entry points look at the module on the
 * other end, then change one reference or raise or lower a pin; the first or last pin carries the
 * change upstream through the live inputs.
 */
#include "dsp/structure/core/PinnedInternalModule.h"

namespace OV::SD {

namespace {

bool isUnpinnedInternal(Module* other)
{
    const InternalNormalModule* internal = Module::internalOf(other);
    return internal != nullptr && internal->pinCount() <= 0;
}

// Each live input from an internal source.
template <class Visit>
void forInternalSources(Module& module, Visit visit)
{
    for (int32_t index = 0; index < module.inputCount(); ++index) {
        const InputRecord* record = module.inputRecord(module.inputPinInfo(index).pinId);
        if (record == nullptr || !record->isLive())
            continue;
        if (InternalNormalModule* source = Module::internalOf(record->source))
            visit(*source);
    }
}

void raisePin(InternalNormalModule& module, bool recordUndo)
{
    const bool first = module.pinCount() <= 0;
    module.pin();
    if (!first)
        return;
    module.insert(recordUndo, false, nullptr);
    // Its feeders held it by reference while it stood unpinned.
    forInternalSources(module, [recordUndo](InternalNormalModule& source) {
        // The pin goes up before the reference comes down; the other way round, a source whose
        // last reference this was could delete itself.
        raisePin(source, recordUndo);
        source.releaseReference();
    });
}

void lowerPin(InternalNormalModule& module, bool recordUndo)
{
    module.unpin();
    if (module.pinCount() > 0)
        return;
    module.addReference(); // kept while it takes itself out
    module.remove(recordUndo);
    forInternalSources(module, [recordUndo](InternalNormalModule& source) {
        // Taken before the pin drops, or a source losing its last pin could be deleted while this
        // module's input still names it.
        source.addReference();
        lowerPin(source, recordUndo);
    });
    module.releaseReference();
}

} // namespace

void pinInternal(InternalNormalModule& module, Module* other, bool recordUndo)
{
    if (isUnpinnedInternal(other)) {
        module.addReference();
        return;
    }
    raisePin(module, recordUndo);
}

void unpinInternal(InternalNormalModule& module, Module* other, bool recordUndo)
{
    if (isUnpinnedInternal(other)) {
        module.releaseReference();
        return;
    }
    lowerPin(module, recordUndo);
}

} // namespace OV::SD

#pragma once
// The internal modules that stand in their structure while something uses
// them: quick buses, bus accessors and quick constants. An ordinary user (or
// a pinned internal one) pins the module, which inserts itself with its first
// pin and pins the internal modules that feed it; the last unpin removes it
// again, and deletes it once nothing holds it. An unpinned internal user only
// holds a reference. Thread of the root.

#include "dsp/structure/core/Module.h"

namespace OV::SD {

void pinInternal(InternalNormalModule& module, Module* other, bool recordUndo);
void unpinInternal(InternalNormalModule& module, Module* other, bool recordUndo);

template <class Base>
class ImplPinnedInternalModule : public Base {
public:
    using Base::Base;
    void attachUser(Module* other, bool recordUndo) override { pinInternal(*this, other, recordUndo); }
    void attachFeeder(Module* other, bool recordUndo) override { pinInternal(*this, other, recordUndo); }
    void detachUser(Module* other, bool recordUndo) override { unpinInternal(*this, other, recordUndo); }
    void detachFeeder(Module* other, bool recordUndo) override { unpinInternal(*this, other, recordUndo); }
};

} // namespace OV::SD

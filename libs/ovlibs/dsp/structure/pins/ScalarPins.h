/*
 * Defines pins whose port type is computed from their signal type, precision and, for latches,
 * connection type. The settings call back into the pin when they change, and the pin moves the
 * setting's phase between a begin and an end notice to the owner. A latch pin first cuts its
 * connections, then goes through two phases with the precision dependency notices around the
 * second. The order of notices and phases is what lets the owner see each state at its proper
 * moment, so it has to be kept.
 */
#pragma once
// The scalar and latch pins: pins whose type follows their own settings.
// A latch pin carries a memory connection across the boundary; any change of
// its type breaks the memory connections it takes part in.

#include "dsp/structure/core/Structure.h"
#include "dsp/structure/core/UndoCommands.h"
#include "dsp/structure/impl/ScalarModules.h"
#include "dsp/structure/pins/PinModules.h"

#include <cstdint>

namespace OV::SD {

constexpr uint32_t kConnectionTypePropertyId = 0x80000008;

// Reads the new (pending) settings, whatever the stage.
constexpr int32_t kPendingStage = -1;

template <class PinBase>
class ScalarPin : public ImplScalarModule<PinBase> {
public:
    using ImplScalarModule<PinBase>::ImplScalarModule;

    PortType pinSignalType() const override { return this->makePortType(kPendingStage, kPendingStage, -1); }

    // The owner's begin notice and the module event go out before the phase moves, and the end
    // notice after finishPinTypeChange, so listeners get a chance to act on both sides of the
    // change.
    void onSignalTypeChanged(int32_t, int32_t) override
    {
        this->noticeOwner(kInputPinChangeBegins, kOutputPinChangeBegins);
        this->notifyModuleEvent(kPinTypesChanging);
        this->signalType.setPhase(1);
        finishPinTypeChange(*this);
        this->noticeOwner(kInputPinChangeEnds, kOutputPinChangeEnds);
    }
    // Shorter than a signal type change: neither kPinTypesChanging nor finishPinTypeChange takes
    // part.
    void onPrecisionChanged(int32_t, int32_t) override
    {
        this->noticeOwner(kInputPinChangeBegins, kOutputPinChangeBegins);
        this->precision.setPhase(1);
        this->noticeOwner(kInputPinChangeEnds, kOutputPinChangeEnds);
    }
};

template <class PinBase>
class LatchPin : public ImplScalarModule<PinBase> {
public:
    using ImplScalarModule<PinBase>::ImplScalarModule;

    // Its own type: Default precision stays code 1.
    PortType plainType() const { return this->makePortType(kPendingStage, kPendingStage, connectionType.pending()); }
    // Default precision resolves to the owner macro's.
    PortType pinSignalType() const override
    {
        PortType type = plainType();
        // Kind 1 is the float signal. The owner sees the structure's precision here, while
        // inputType and outputType report the unresolved code 1 inside.
        if (type.kind == 1 && type.precision == 1)
            type.precision = this->structure()->fpPrecision();
        return type;
    }
    PortType inputType(uint32_t pinId) const override
    {
        return this->inputCount() > 0 && pinId == this->inputPinInfo(0).pinId ? plainType() : PortType{};
    }
    PortType outputType(uint32_t pinId) const override
    {
        return this->outputCount() > 0 && pinId == 0 ? plainType() : PortType{};
    }

    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override
    {
        if (ref.propertyTemplate->id() != kConnectionTypePropertyId)
            return ImplScalarModule<PinBase>::setIntegerValue(ref, value, previous);
        if (value < 0 || value > 1)
            return 0;
        // Must be read before begin(), which makes the new value the pending one.
        if (previous != nullptr)
            *previous = connectionType.pending();
        // Setting the current value again succeeds without cutting connections; begin and finish
        // enclose the break so that the types computed meanwhile use the new value.
        if (value != connectionType.pending()) {
            connectionType.begin(value);
            breakMemoryConnections(connectionType);
            connectionType.finish();
        }
        return 1;
    }
    int32_t integerValue(const PropertyRef& ref) override
    {
        if (ref.propertyTemplate->id() == kConnectionTypePropertyId)
            return connectionType.pending();
        return ImplScalarModule<PinBase>::integerValue(ref);
    }

    void onSignalTypeChanged(int32_t, int32_t) override { breakMemoryConnections(this->signalType); }
    void onPrecisionChanged(int32_t, int32_t) override { breakMemoryConnections(this->precision); }
    void beforePrecisionChange() override
    {
        if (followsMacroPrecision())
            this->noticeOwner(kInputPinPrecisionDependencyBefore, kOutputPinPrecisionDependencyBefore);
    }
    void afterPrecisionChange() override
    {
        if (followsMacroPrecision())
            this->noticeOwner(kInputPinPrecisionDependencyAfter, kOutputPinPrecisionDependencyAfter);
    }

    StagedSetting connectionType;

private:
    // Compares the raw settings, both 0, not the port type codes that pinSignalType tests. Any
    // other setting keeps the owner from getting precision dependency notices when the macro's
    // precision changes.
    bool followsMacroPrecision() const { return this->signalType.pending() == 0 && this->precision.pending() == 0; }

    // No memory connection survives a change of the pin's type.
    void breakMemoryConnections(StagedSetting& setting)
    {
        this->notifyModuleEvent(kPinTypesChanging);
        // An input pin feeds its users inside the structure through output 0. An output pin has no
        // such output, so just its own input is cut below.
        if (this->listKind() == 1)
            this->structure()->disconnectAllFromPin(this, 0);
        const uint32_t inside = this->inputPinInfo(0).pinId;
        // The null test covers pins without an input of their own, and the live test skips an
        // input with nothing to disconnect.
        if (InputRecord* record = this->inputRecord(inside); record != nullptr && record->isLive()) {
            UndoStack* stack = this->structure()->root().undoStack();
            // The third argument is false when there is no undo stack or when the stack is
            // replaying.
            this->disconnect(inside, *record, stack != nullptr && stack->state != UndoStack::kReplaying, false);
        }
        // Both cuts come before the first phase, so no connection is left when the type starts to
        // move.
        setting.setPhase(1);
        finishPinTypeChange(*this);
        // An inserted input pin sends codes 9, 11, 12, 10 and an output pin 23, 25, 26, 24: the
        // dependency pair nests inside the change pair, with phase 2 in its middle.
        this->noticeOwner(kInputPinChangeBegins, kOutputPinChangeBegins);
        this->noticeOwner(kInputPinPrecisionDependencyBefore, kOutputPinPrecisionDependencyBefore);
        setting.setPhase(2);
        this->noticeOwner(kInputPinPrecisionDependencyAfter, kOutputPinPrecisionDependencyAfter);
        this->noticeOwner(kInputPinChangeEnds, kOutputPinChangeEnds);
    }
};

} // namespace OV::SD

#pragma once
// The settings operation modules share: a floating-point precision, a signal
// type on top of it, the properties that set them and the standard reactions
// to a change, in which the module's pins switch to the new type in stages.

#include "dsp/structure/core/Module.h"
#include "dsp/structure/impl/StagedSetting.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

namespace OV::SD {

constexpr uint32_t kFPPrecisionPropertyId = 0x80000004;
constexpr uint32_t kSignalTypePropertyId = 0x80000002;
constexpr uint32_t kKeylessInputCountPropertyId = 0x80000001;
constexpr int32_t kQuickConstTypeId = 0x7FFF0010;

// The port type's precision code of a precision setting: 1 default, 2 32-bit, 3 64-bit.
int32_t precisionCode(int32_t setting);

// A scalar value as eight bytes: an integer in the first four.
struct ScalarValue {
    uint8_t bytes[8] = {};
};

class FloatModuleBase {
public:
    virtual ~FloatModuleBase() = default;
    virtual Module& module() = 0;
    virtual void onPrecisionChanged(int32_t oldCode, int32_t newCode) = 0;
    virtual bool isFloatSignal() const { return true; }
    virtual PropertyTemplateSet& settingTemplates() = 0;

    // The float type of a pin: the pending precision once the change began.
    PortType makeFloatType(int32_t dimension) const { return {1, precisionCode(precision.at(0)), dimension}; }
    // Settings 0 to 2; a change only calls onPrecisionChanged for float values.
    void setPrecision(int32_t setting);

    StagedSetting precision;
};

class ScalarModuleBase : public FloatModuleBase {
public:
    bool isFloatSignal() const override { return signalType.pending() == 0; }
    virtual void onSignalTypeChanged(int32_t oldKind, int32_t newKind) = 0;
    virtual int32_t setValueProperty(const PropertyRef&, const ScalarValue&, ScalarValue*) { return 0; }
    virtual bool getValueProperty(const PropertyRef&, ScalarValue&) { return false; }
    virtual int32_t valueStage() const { return 0; }

    // The type of a pin that follows the settings, each read at its stage.
    PortType makePortType(int32_t signalStage, int32_t precisionStage, int32_t dimension) const;
    // Settings 0 (Float) and 1 (Int).
    void setSignalType(int32_t setting);
    bool valuesAreFloat() const;

    StagedSetting signalType;
};

// The settings' properties, routed before the base's: "Signal Type" and
// scalar values (for a scalar interface), then "FP Precision".
template <class B, class Interface>
class ImplFloatModule : public B, public Interface {
public:
    using B::B;

    Module& module() override { return *this; }
    PropertyTemplateSet& settingTemplates() override { return this->propertyTemplates(); }

    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override
    {
        if constexpr (kScalar) {
            if (owns(ref, kSignalTypePropertyId)) {
                if (value < 0 || value > 1)
                    return 0;
                report(previous, this->signalType.pending());
                this->setSignalType(value);
                return 1;
            }
            if (ref.propertyTemplate->isScalarValue() != 0) {
                ScalarValue written, old;
                std::memcpy(written.bytes, &value, 4);
                const int32_t handled = this->setValueProperty(ref, written, &old);
                if (handled != 0 && previous != nullptr)
                    std::memcpy(previous, old.bytes, 4);
                return handled;
            }
        }
        if (owns(ref, kFPPrecisionPropertyId)) {
            if (value < 0 || value > 2)
                return 0;
            report(previous, this->precision.pending());
            this->setPrecision(value);
            return 1;
        }
        return B::setIntegerValue(ref, value, previous);
    }

    int32_t integerValue(const PropertyRef& ref) override
    {
        if constexpr (kScalar) {
            if (owns(ref, kSignalTypePropertyId))
                return this->signalType.pending();
            ScalarValue value;
            if (ref.propertyTemplate->isScalarValue() != 0 && this->getValueProperty(ref, value)) {
                int32_t first = 0;
                std::memcpy(&first, value.bytes, 4);
                return first;
            }
        }
        if (owns(ref, kFPPrecisionPropertyId))
            return this->precision.pending();
        return B::integerValue(ref);
    }

    int32_t setFloatValue(const PropertyRef& ref, double value, double* previous) override
    {
        if constexpr (kScalar) {
            if (ref.propertyTemplate->isScalarValue() != 0) {
                ScalarValue written, old;
                std::memcpy(written.bytes, &value, 8);
                const int32_t handled = this->setValueProperty(ref, written, &old);
                if (handled != 0 && previous != nullptr)
                    std::memcpy(previous, old.bytes, 8);
                return handled;
            }
        }
        return 0;
    }

    double floatValue(const PropertyRef& ref) override
    {
        if constexpr (kScalar) {
            ScalarValue value;
            if (ref.propertyTemplate->isScalarValue() != 0 && this->getValueProperty(ref, value)) {
                double read = 0.0;
                std::memcpy(&read, value.bytes, 8);
                return read;
            }
        }
        return 0.0;
    }

    ValueType valueType(const PropertyRef& ref) const override
    {
        if constexpr (kScalar)
            if (ref.propertyTemplate->isScalarValue() != 0)
                return this->valuesAreFloat() ? ValueType::kFloat : ValueType::kInteger;
        return B::valueType(ref);
    }

    EditorKind editorKind(const PropertyRef& ref) const override
    {
        if constexpr (kScalar)
            if (ref.propertyTemplate->isScalarValue() != 0)
                return this->valuesAreFloat() ? EditorKind::kNumber : EditorKind::kIntegerField;
        return B::editorKind(ref);
    }

    uint32_t propertyFlags(const PropertyRef& ref) override
    {
        if (owns(ref, kKeylessInputCountPropertyId))
            return 4;
        return B::propertyFlags(ref);
    }

private:
    static constexpr bool kScalar = std::is_base_of_v<ScalarModuleBase, Interface>;

    bool owns(const PropertyRef& ref, uint32_t id)
    {
        return ref.set == &this->propertyTemplates() && ref.propertyTemplate->id() == id;
    }
    static void report(int32_t* previous, int32_t value)
    {
        if (previous != nullptr)
            *previous = value;
    }
};

template <class B>
using ImplScalarModule = ImplFloatModule<B, ScalarModuleBase>;

// Ends a change of the pins' types: 7021, then the quick constants on the
// inputs take the type of the input they feed.
void finishPinTypeChange(Module& module);

// The standard reactions of a scalar module: the signal type's change in
// one stage, the precision stored without events.
template <class B>
class ImplAutoScalarModule : public ImplScalarModule<B> {
public:
    using ImplScalarModule<B>::ImplScalarModule;

    void onSignalTypeChanged(int32_t, int32_t) override
    {
        if (!this->isInternal())
            this->notifyModuleEvent(kPinTypesChanging);
        this->signalType.setPhase(1);
        finishPinTypeChange(*this);
    }
    void onPrecisionChanged(int32_t, int32_t) override { this->precision.setPhase(1); }
};

// The standard reaction of a float module: the precision's change in one stage.
template <class B>
class ImplAutoFloatModule : public ImplFloatModule<B, FloatModuleBase> {
public:
    using ImplFloatModule<B, FloatModuleBase>::ImplFloatModule;

    bool isFloatSignal() const override { return true; }
    void onPrecisionChanged(int32_t, int32_t) override
    {
        if (!this->isInternal())
            this->notifyModuleEvent(kPinTypesChanging);
        this->precision.setPhase(1);
        finishPinTypeChange(*this);
    }
};

using NormalScalarModule = ImplScalarModule<NormalModule>;
using NormalAutoScalarModule = ImplAutoScalarModule<NormalModule>;
using NormalFloatModule = ImplAutoFloatModule<NormalModule>;

// The inputs 1000, 1001, ... of a module with a variable count: a fresh
// module has two.
class GrowableInputs {
public:
    static constexpr uint32_t kFirstPinId = 1000;

    GrowableInputs() { resize(2); count = 2; }
    GrowableInputs(const GrowableInputs&) = delete;
    GrowableInputs& operator=(const GrowableInputs&) = delete;

    // The record of pin id p is element p - 1000; none outside the count.
    InputRecord* record(uint32_t pinId);
    // A fresh array of n records with the first min(count, n) moved over and
    // the references of the dropped ones given back; the caller sets the count
    // (lowered before shrinking, raised after growing).
    void resize(int32_t n);
    // For the module's destructor: gives back what the records hold.
    void releaseAll();

    int32_t count = 0;

private:
    std::unique_ptr<InputRecord[]> records_;
    int32_t size_ = 0;
};

} // namespace OV::SD

#pragma once
// The operation modules are data: each class names its pins (id, label, help
// text, type) and its icon and help text in a spec, and one of the templates
// here answers the pin queries from it. A fixed type stays; otherwise the
// pin follows the module's settings, each read at the pin's stage.
// Thread of the root.

#include "dsp/structure/catalogue/CatalogueText.h"
#include "dsp/structure/core/Structure.h"
#include "dsp/structure/impl/ScalarModules.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace OV::SD {

inline constexpr PortType kFloat32Pin{1, 2, -1};
inline constexpr PortType kIntPin{2, 0, -1};
inline constexpr PortType kBoolPin{6, 0, -1};
inline constexpr PortType kLayerPin{7, 0, -1};
inline constexpr PortType kMDERootPin{8, 0, -1};
inline constexpr PortType kAERootPin{9, 0, -1};
inline constexpr PortType kASRootPin{10, 0, -1};

// Locale-free: "%d", and "%.*g" or "%.*G" (`upper`), cut to the buffer.
void formatInteger(int32_t value, char* buffer, size_t size);
void formatGeneral(double value, int precision, bool upper, char* buffer, size_t size);

struct PinSpec {
    uint32_t id = 0;
    const char* label = "";
    int32_t help = 0;       // catalogue text; 0 none
    PortType fixed{};       // kind 0: follows the settings
    int32_t signalStage = 0;
    int32_t precisionStage = 0;
    int32_t dimension = -1;
};

constexpr PinSpec fixedPin(uint32_t id, PortType type, const char* label = "", int32_t help = 0)
{
    return {id, label, help, type, 0, 0, -1};
}
constexpr PinSpec settingsPin(uint32_t id, const char* label = "", int32_t help = 0, int32_t signalStage = 0,
                              int32_t precisionStage = 0, int32_t dimension = -1)
{
    return {id, label, help, {}, signalStage, precisionStage, dimension};
}

// The type of a pin that follows its module's settings.
template <class Base>
PortType settingsType(const Base& module, const PinSpec& pin)
{
    if (pin.fixed.kind != 0)
        return pin.fixed;
    if constexpr (std::is_base_of_v<ScalarModuleBase, Base>)
        return module.makePortType(pin.signalStage, pin.precisionStage, pin.dimension);
    else if constexpr (std::is_base_of_v<FloatModuleBase, Base>)
        return module.makeFloatType(pin.dimension);
    else
        return {};
}

template <size_t N>
const PinSpec* findPin(const std::array<PinSpec, N>& pins, uint32_t id)
{
    for (const PinSpec& pin : pins)
        if (pin.id == id)
            return &pin;
    return nullptr;
}

// A pin's label into a 24-byte buffer, left alone for an id without a pin.
template <size_t N>
void copyPinLabel(const std::array<PinSpec, N>& pins, uint32_t id, char* buffer)
{
    if (const PinSpec* pin = findPin(pins, id))
        copyCut(pin->label, buffer, 24);
}

template <size_t N>
const char* pinHelp(const std::array<PinSpec, N>& pins, uint32_t id)
{
    const PinSpec* pin = findPin(pins, id);
    return pin != nullptr && pin->help != 0 ? catalogueText(pin->help) : "";
}

// The outputs, icon and help text every operation module takes from its spec.
template <class Base, class Spec>
class SpecModule : public Base {
public:
    using Base::Base;

    int32_t iconResourceId() const override { return Spec::icon; }
    const char* description() const override { return Spec::help != 0 ? catalogueText(Spec::help) : Base::description(); }
    int32_t outputCount() const override { return static_cast<int32_t>(Spec::outputs.size()); }
    PinInfo outputPinInfo(int32_t index) const override
    {
        return {index >= 0 && index < outputCount() ? Spec::outputs[static_cast<size_t>(index)].id : 0};
    }
    void outputName(uint32_t pinId, char* buffer) const override { copyPinLabel(Spec::outputs, pinId, buffer); }
    const char* outputHelp(uint32_t pinId) const override { return pinHelp(Spec::outputs, pinId); }
    PortType outputType(uint32_t pinId) const override
    {
        const PinSpec* pin = findPin(Spec::outputs, pinId);
        return pin != nullptr ? pinType(*pin) : PortType{};
    }

    // What a pin of the spec reports now.
    virtual PortType pinType(const PinSpec& pin) const { return settingsType(*this, pin); }
};

// Fixed inputs, at most two, each with its record.
template <class Base, class Spec>
class FixedInputModule : public SpecModule<Base, Spec> {
public:
    static_assert(Spec::inputs.size() <= 2);
    using SpecModule<Base, Spec>::SpecModule;
    ~FixedInputModule() override
    {
        for (InputRecord& record : records_)
            Module::releaseHeldSource(record);
    }

    int32_t inputCount() const override { return static_cast<int32_t>(Spec::inputs.size()); }
    PinInfo inputPinInfo(int32_t index) const override
    {
        return {index >= 0 && index < inputCount() ? Spec::inputs[static_cast<size_t>(index)].id : 0};
    }
    InputRecord* inputRecord(uint32_t pinId) override
    {
        for (size_t index = 0; index < Spec::inputs.size(); ++index)
            if (Spec::inputs[index].id == pinId)
                return &records_[index];
        return nullptr;
    }
    void inputName(uint32_t pinId, char* buffer) const override { copyPinLabel(Spec::inputs, pinId, buffer); }
    const char* inputHelp(uint32_t pinId) const override { return pinHelp(Spec::inputs, pinId); }
    PortType inputType(uint32_t pinId) const override
    {
        const PinSpec* pin = findPin(Spec::inputs, pinId);
        return pin != nullptr ? this->pinType(*pin) : PortType{};
    }

private:
    InputRecord records_[2];
};

// Inputs 1000, 1001, ... of one type, their count a property of 2 to 16.
template <class Base, class Spec>
class GrowableInputModule : public SpecModule<Base, Spec> {
public:
    static constexpr int32_t kMinInputs = 2;
    static constexpr int32_t kMaxInputs = 16;
    using SpecModule<Base, Spec>::SpecModule;
    ~GrowableInputModule() override { inputs_.releaseAll(); }

    int32_t inputCount() const override { return inputs_.count; }
    PinInfo inputPinInfo(int32_t index) const override
    {
        return {GrowableInputs::kFirstPinId + static_cast<uint32_t>(index)};
    }
    bool hasInput(uint32_t pinId) const override
    {
        return pinId >= GrowableInputs::kFirstPinId &&
               pinId - GrowableInputs::kFirstPinId < static_cast<uint32_t>(inputs_.count);
    }
    InputRecord* inputRecord(uint32_t pinId) override { return inputs_.record(pinId); }
    void inputName(uint32_t pinId, char* buffer) const override
    {
        if (!Spec::numberedInputs)
            buffer[0] = '\0';
        else if (hasInput(pinId))
            formatInteger(static_cast<int32_t>(pinId - GrowableInputs::kFirstPinId + 1), buffer, 24);
    }
    PortType inputType(uint32_t pinId) const override
    {
        return hasInput(pinId) ? this->pinType(Spec::operand) : PortType{};
    }
    int64_t extraSize() const override { return Spec::recordBytes * static_cast<int64_t>(inputs_.count); }

    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override
    {
        if (!ownsCount(ref))
            return SpecModule<Base, Spec>::setIntegerValue(ref, value, previous);
        if (value < kMinInputs || value > kMaxInputs)
            return 0;
        if (previous != nullptr)
            *previous = inputs_.count;
        setCount(value);
        return 1;
    }
    int32_t integerValue(const PropertyRef& ref) override
    {
        return ownsCount(ref) ? inputs_.count : SpecModule<Base, Spec>::integerValue(ref);
    }

private:
    bool ownsCount(const PropertyRef& ref) { return ref.set == &this->propertyTemplates() && ref.propertyTemplate->id() == Spec::countPropertyId; }

    void setCount(int32_t n)
    {
        const int32_t c = inputs_.count;
        if (n > c) {
            inputs_.resize(n);
            for (int32_t at = c; at < n; ++at) {
                const uint32_t id = GrowableInputs::kFirstPinId + static_cast<uint32_t>(at);
                this->notifyPinEvent(kInputAdding, id);
                ++inputs_.count;
                this->notifyPinEvent(kInputAdded, id);
            }
        } else if (n < c) {
            for (int32_t at = c - 1; at >= n; --at) {
                const uint32_t id = GrowableInputs::kFirstPinId + static_cast<uint32_t>(at);
                this->notifyPinEvent(kInputRemoving, id);
                --inputs_.count;
                this->notifyPinEvent(kInputRemoved, id);
            }
            inputs_.resize(n);
        }
    }

    GrowableInputs inputs_;
};


// A change of a memory module's settings: no memory connection survives.
// Steps: n > 0 disconnects input n, 0 the users of output 2, -k sets phase k.
void changeMemoryModule(Module& module, StagedSetting& setting, std::initializer_list<int32_t> steps);

// 7018 to the property publisher and the module; 7019 the other way round.
void announcePropertyChanging(Module& module);
void announcePropertyChanged(Module& module);

} // namespace OV::SD

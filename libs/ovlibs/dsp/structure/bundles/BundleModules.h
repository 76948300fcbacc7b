#pragma once
// The modules that work on bundles: the packer and unpacker, whose pins are
// the fibers of the structure each owns, and Freeze, Merge and Split with
// fixed pins. Thread of the root.

#include "dsp/structure/bundles/FiberModules.h"
#include "dsp/structure/core/StructureKinds.h"

#include <cstdint>
#include <memory>

namespace OV::SD {

constexpr uint32_t kOverridingInputPropertyId = 0x8000000F;

// Owns a bundle structure and turns its fibers' notices into pin events.
class BundleOwnerModule : public NormalModule, public StructureOwner {
public:
    BundleOwnerModule(Structure* structure, int32_t bundleKind);
    // The fibers go first.
    ~BundleOwnerModule() override;

    bool ownsStructure() const override { return true; }
    Structure* innerStructure() const override { return inner_.get(); }
    int32_t guiLook() const override { return 3; }
    int64_t extraSize() const override { return inner_->memoryFootprint(); }

    bool isOwnerInserted() const override { return isInserted(); }
    const PropertyTemplateSet* innerTemplateSet() override { return &propertyTemplates(); }
    PropertiesImplementor& ownerProperties() override { return *this; }
    void onPinModuleEvent(int32_t code, Module* pin) override;

protected:
    // The fiber holding the pin id on the fibers' side (1 definitions, 2 pickups).
    BundleFiberModuleBase* fiberOf(uint32_t pinId) const;
    // Whether the fiber of that pin answers its own query.
    bool fiberQuery(uint32_t pinId);

private:
    int32_t fiberKind() const { return inner_->structureKind() == BundleStructure::kPacking ? 1 : 2; }

    std::unique_ptr<BundleStructure> inner_;
};

// One bundle input, pin 1, and its record.
template <class Base>
class OneBundleInput : public Base {
public:
    using Base::Base;
    ~OneBundleInput() override { Module::releaseHeldSource(input_); }

    int32_t inputCount() const override { return 1; }
    PinInfo inputPinInfo(int32_t) const override { return {1}; }
    void inputName(uint32_t, char* buffer) const override { buffer[0] = '\0'; }
    PortType inputType(uint32_t) const override { return {5, 0, -1}; }
    InputRecord* inputRecord(uint32_t) override { return &input_; }

private:
    InputRecord input_;
};

namespace IM {

// The packer: one input per fiber definition, one bundle output.
class BundleMUX final : public ImplModule<BundleMUX, 30000, 10082, BundleOwnerModule, 0, 2> {
public:
    explicit BundleMUX(Structure* structure) : ImplModule(structure, BundleStructure::kPacking) {}

    int32_t iconResourceId() const override { return 42; }
    const char* description() const override;
    int32_t inputCount() const override { return portModuleCount(*innerStructure(), 1); }
    PinInfo inputPinInfo(int32_t index) const override { return portPinInfo(*innerStructure(), 1, index); }
    void inputName(uint32_t pinId, char* buffer) const override;
    PortType inputType(uint32_t pinId) const override;
    // A packer's connections are held by its fibers.
    InputRecord* inputRecord(uint32_t pinId) override;
    bool inputPinQuery(uint32_t pinId) override { return fiberQuery(pinId); }
    int32_t outputCount() const override { return 1; }
    PinInfo outputPinInfo(int32_t) const override { return {1}; }
    void outputName(uint32_t, char* buffer) const override { buffer[0] = '\0'; }
    PortType outputType(uint32_t) const override { return {5, 0, -1}; }
};

// The unpacker: one bundle input, one output per fiber pickup.
class BundleDMX final : public ImplModule<BundleDMX, 30001, 10083, OneBundleInput<BundleOwnerModule>, 0, 2> {
public:
    explicit BundleDMX(Structure* structure) : ImplModule(structure, BundleStructure::kUnpacking) {}

    int32_t iconResourceId() const override { return 43; }
    const char* description() const override;
    int32_t outputCount() const override { return portModuleCount(*innerStructure(), 2); }
    PinInfo outputPinInfo(int32_t index) const override { return portPinInfo(*innerStructure(), 2, index); }
    void outputName(uint32_t pinId, char* buffer) const override;
    PortType outputType(uint32_t pinId) const override;
    bool outputPinQuery(uint32_t pinId) override { return fiberQuery(pinId); }
};

class BundleFreeze final : public ImplModule<BundleFreeze, 30002, 10084, OneBundleInput<NormalModule>, 0, 2> {
public:
    using ImplModule::ImplModule;

    int32_t iconResourceId() const override { return 44; }
    const char* description() const override;
    int32_t outputCount() const override { return 1; }
    PinInfo outputPinInfo(int32_t) const override { return {1}; }
    void outputName(uint32_t, char* buffer) const override { buffer[0] = '\0'; }
    PortType outputType(uint32_t) const override { return {5, 0, -1}; }
};

// Two bundle inputs, 1 and 2: their records and the types of fixed bundle pins.
class TwoBundleInputs : public NormalModule {
public:
    using NormalModule::NormalModule;
    ~TwoBundleInputs() override;

    int32_t inputCount() const override { return 2; }
    PinInfo inputPinInfo(int32_t index) const override { return {pairId(index)}; }
    InputRecord* inputRecord(uint32_t pinId) override;
    PortType inputType(uint32_t pinId) const override { return pinId == 1 || pinId == 2 ? PortType{5, 0, -1} : PortType{}; }

protected:
    static uint32_t pairId(int32_t index) { return index == 0 ? 1 : index == 1 ? 2 : 0; }

private:
    InputRecord inputs_[2];
};

class BundleMerge final : public ImplModule<BundleMerge, 30003, 10085, TwoBundleInputs, 0, 2> {
public:
    using ImplModule::ImplModule;

    int32_t iconResourceId() const override;
    int32_t pinAlignment() const override;
    const char* description() const override;
    void inputName(uint32_t, char* buffer) const override { buffer[0] = '\0'; }
    int32_t outputCount() const override { return 1; }
    PinInfo outputPinInfo(int32_t) const override { return {1}; }
    void outputName(uint32_t, char* buffer) const override { buffer[0] = '\0'; }
    PortType outputType(uint32_t pinId) const override { return pinId == 1 ? PortType{5, 0, -1} : PortType{}; }

    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;

private:
    int32_t overridingInput_ = 1; // 0 "Upper", 1 "None", 2 "Lower"
};

class BundleSplit final : public ImplModule<BundleSplit, 30004, 10086, TwoBundleInputs, 0, 2> {
public:
    using ImplModule::ImplModule;

    int32_t iconResourceId() const override { return 48; }
    const char* description() const override;
    void inputName(uint32_t pinId, char* buffer) const override;
    const char* inputHelp(uint32_t pinId) const override;
    int32_t outputCount() const override { return 2; }
    PinInfo outputPinInfo(int32_t index) const override { return {pairId(index)}; }
    void outputName(uint32_t pinId, char* buffer) const override;
    const char* outputHelp(uint32_t pinId) const override;
    PortType outputType(uint32_t pinId) const override { return pinId == 1 || pinId == 2 ? PortType{5, 0, -1} : PortType{}; }
};

} // namespace IM

} // namespace OV::SD

#pragma once
// The routing, merge, memory-cell, array and table modules. Memory pins carry
// one cell (dimension 0) or an array (1); a change of a memory module's
// settings breaks its memory connections in stages.

#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/operations/OperationModule.h"

#include <cstdint>

namespace OV::SD::IM {

constexpr uint32_t kMergeInputCountPropertyId = 1;
constexpr uint32_t kArraySizePropertyId = 1;
constexpr uint32_t kTablePropertyId = 2;
constexpr uint32_t kLatchConnectionTypePropertyId = 0x80000008;

struct RouterSpec {
    static constexpr std::array<PinSpec, 2> inputs{fixedPin(2, kBoolPin, "Ctl", 40039), settingsPin(1, "In", 40040)};
    static constexpr std::array<PinSpec, 2> outputs{settingsPin(1, "1", 40041), settingsPin(0, "0", 40042)};
    static constexpr int32_t icon = 24;
    static constexpr int32_t help = 40038;
};

struct MergeSpec {
    static constexpr PinSpec operand = settingsPin(0);
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(1)};
    static constexpr uint32_t countPropertyId = kMergeInputCountPropertyId;
    static constexpr bool numberedInputs = true;
    static constexpr int64_t recordBytes = 16;
    static constexpr int32_t icon = 22;
    static constexpr int32_t help = 40043;
};

struct EventMergeSpec : MergeSpec {
    static constexpr PinSpec operand = fixedPin(0, kFloat32Pin);
    static constexpr std::array<PinSpec, 1> outputs{fixedPin(1, kFloat32Pin)};
    static constexpr int32_t icon = 14;
    static constexpr int32_t help = 40044;
};

OV_SD_MODULE_CLASS(Router, 10, 10030, 0, 2, FixedInputModule<NormalAutoScalarModule, RouterSpec>)
OV_SD_MODULE_CLASS(Merge, 11, 10031, 0, 2, GrowableInputModule<NormalAutoScalarModule, MergeSpec>)
OV_SD_MODULE_CLASS(EventMerge, 41, 10064, 0, 2, GrowableInputModule<NormalModule, EventMergeSpec>)

struct LatchReadSpec {
    static constexpr std::array<PinSpec, 2> inputs{fixedPin(2, kFloat32Pin, "C", 40001),
                                                   settingsPin(3, "M", 40005, 0, 0, 0)};
    static constexpr std::array<PinSpec, 2> outputs{settingsPin(1, "", 40002, 2, 2, -1),
                                                    settingsPin(2, "S", 40006, 1, 1, 0)};
    static constexpr int32_t icon = 20;
    static constexpr int32_t help = 40000;
};

struct LatchWriteSpec {
    static constexpr std::array<PinSpec, 2> inputs{settingsPin(1, "", 40004, 2, 2, -1),
                                                   settingsPin(3, "M", 40005, 0, 0, 0)};
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(2, "S", 40006, 1, 1, 0)};
    static constexpr int32_t icon = 21;
    static constexpr int32_t help = 40003;
};

// A memory module's settings: each change runs its own steps.
template <class Spec, int... Steps>
class MemoryModule : public FixedInputModule<NormalScalarModule, Spec> {
public:
    using FixedInputModule<NormalScalarModule, Spec>::FixedInputModule;
    void onSignalTypeChanged(int32_t, int32_t) override { changeMemoryModule(*this, this->signalType, {Steps...}); }
    void onPrecisionChanged(int32_t, int32_t) override { changeMemoryModule(*this, this->precision, {Steps...}); }
};

OV_SD_MODULE_CLASS(LatchRead, 22, 10033, 0, 2, MemoryModule<LatchReadSpec, 3, -1, 0, -3>)
OV_SD_MODULE_CLASS(LatchWrite, 23, 10032, 0, 2, MemoryModule<LatchWriteSpec, 3, -1, 0, -3>)

// The memory pins whose dimension is the connection type take this one.
constexpr int32_t kConnectionDimension = -2;

struct LatchOrderSpec {
    static constexpr std::array<PinSpec, 2> inputs{settingsPin(1, "", 40008, 0, 0, 0),
                                                   settingsPin(3, "M", 40005, 1, 1, kConnectionDimension)};
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(2, "S", 40006, 2, 2, kConnectionDimension)};
    static constexpr int32_t icon = 19;
    static constexpr int32_t help = 40007;
};

class LatchOrder final : public ImplModule<LatchOrder, 46, 10069, MemoryModule<LatchOrderSpec, 1, -1, 3, -2, 0, -3>, 0, 2> {
public:
    using ImplModule::ImplModule;

    PortType pinType(const PinSpec& pin) const override;
    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;

private:
    StagedSetting connectionType_;
};

struct ArraySpec {
    static constexpr std::array<PinSpec, 0> inputs{};
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(2, "S", 40029, 0, 0, 1)};
    static constexpr int32_t icon = 3;
    static constexpr int32_t help = 40026;
};

class Array final : public ImplModule<Array, 44, 10067, MemoryModule<ArraySpec, 0, -1>, 0, 2> {
public:
    using ImplModule::ImplModule;

    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;

private:
    int32_t size_ = 1;
};

struct IndexSpec {
    static constexpr std::array<PinSpec, 2> inputs{fixedPin(1, kIntPin, "", 40031), settingsPin(3, "M", 40032, 0, 0, 1)};
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(2, "", 40033, 1, 1, 0)};
    static constexpr int32_t icon = 16;
    static constexpr int32_t help = 40030;
};

struct ArrayInfoSpec {
    static constexpr std::array<PinSpec, 1> inputs{settingsPin(3, "M", 0, 0, 0, 1)};
    static constexpr std::array<PinSpec, 1> outputs{fixedPin(1, kIntPin, "N")};
    static constexpr int32_t icon = 4;
    static constexpr int32_t help = 40028;
};

OV_SD_MODULE_CLASS(Index, 45, 10068, 0, 2, MemoryModule<IndexSpec, 3, -1, 0, -2>)
OV_SD_MODULE_CLASS(ArrayInfo, 47, 10070, 0, 2, MemoryModule<ArrayInfoSpec, 3, -1>)

struct InitArraySpec {
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(2, "", 40029, 0, 0, 1)};
    static constexpr int32_t icon = 17;
    static constexpr int32_t help = 40027;
};

// A read-only table: its data and the type of its elements.
class InitArray final
    : public ImplModule<InitArray, 50, 10073, SpecModule<ImplFloatModule<NormalModule, FloatModuleBase>, InitArraySpec>, 0, 2> {
public:
    explicit InitArray(Structure* structure);
    ~InitArray() override;

    PortType pinType(const PinSpec& pin) const override;
    void onPrecisionChanged(int32_t, int32_t) override { changeMemoryModule(*this, precision, {0, -1}); }
    void collectData(DataCollector& collector) override;
    // Handled for a table with data whose elements are plain scalars.
    int32_t setArrayValue(const PropertyRef& ref, SharedArray* value, PortType type, SharedArray** previous,
                          PortType* previousType) override;
    SharedArray* arrayValue(const PropertyRef& ref) override;
    PortType arrayElementType(const PropertyRef& ref) override;

private:
    bool ownsTable(const PropertyRef& ref) { return ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kTablePropertyId; }

    SharedArray* table_;
    PortType elementType_{1, 2, -1};
};

} // namespace OV::SD::IM

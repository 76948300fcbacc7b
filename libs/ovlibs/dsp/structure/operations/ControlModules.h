#pragma once
// The modules whose pins carry root and layer signals (MDE, AE, AS), the
// knob, the sample-rate clock and the Boolean control modules.

#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/operations/OperationModule.h"

#include <cstdint>

namespace OV::SD::IM {

constexpr uint32_t kLayerCountPropertyId = 1;
constexpr uint32_t kMaxEventsPropertyId = 1;
constexpr uint32_t kMDEDataModePropertyId = 0x80000006;
constexpr uint32_t kMDEEventModePropertyId = 0x80000007;
constexpr uint32_t kKnobNamePropertyId = 1;
constexpr uint32_t kKnobMinPropertyId = 2;
constexpr uint32_t kKnobMaxPropertyId = 3;
constexpr uint32_t kKnobPositionPropertyId = 4;

template <class In, class Out, int32_t Icon = 0, int32_t Help = 0>
struct Pins {
    static constexpr auto inputs = In::pins;
    static constexpr auto outputs = Out::pins;
    static constexpr int32_t icon = Icon;
    static constexpr int32_t help = Help;
};

#define OV_SD_PIN_LIST(Name, ...)                                                                              \
    struct Name {                                                                                              \
        static constexpr auto pins = std::to_array<PinSpec>({__VA_ARGS__});                                    \
    };

struct NoPins {
    static constexpr std::array<PinSpec, 0> pins{};
};
OV_SD_PIN_LIST(ScalarOut, settingsPin(1))
OV_SD_PIN_LIST(ScalarIn, settingsPin(1))
OV_SD_PIN_LIST(Float32Out, fixedPin(1, kFloat32Pin))
OV_SD_PIN_LIST(BoolOut, fixedPin(1, kBoolPin))
OV_SD_PIN_LIST(MDERootOut, fixedPin(1, kMDERootPin, "R"))
OV_SD_PIN_LIST(MDEIdxIn, fixedPin(2, kFloat32Pin, "C"), fixedPin(1, kMDERootPin, "R"))
OV_SD_PIN_LIST(IntOut, fixedPin(1, kIntPin))
OV_SD_PIN_LIST(ScalarOverMDERoot, settingsPin(2), fixedPin(1, kMDERootPin, "R"))
OV_SD_PIN_LIST(MDELSelIn, fixedPin(2, kIntPin), fixedPin(1, kMDERootPin, "R"))
OV_SD_PIN_LIST(LayerOut, fixedPin(1, kLayerPin, "L"))
OV_SD_PIN_LIST(MDEToLIn, settingsPin(1), fixedPin(2, kLayerPin, "L"))
OV_SD_PIN_LIST(AEGenOut, settingsPin(1000), fixedPin(1, kAERootPin, "R"))
OV_SD_PIN_LIST(AETermIn, settingsPin(1), fixedPin(2, kAERootPin, "R"))
OV_SD_PIN_LIST(IntIn, fixedPin(1, kIntPin))
OV_SD_PIN_LIST(ASGenOut, fixedPin(1000, kIntPin), fixedPin(1, kASRootPin, "R"))
OV_SD_PIN_LIST(ASTermIn, settingsPin(1), fixedPin(2, kASRootPin, "R"))
OV_SD_PIN_LIST(BoolIn, fixedPin(1, kBoolPin))
OV_SD_PIN_LIST(Float32In, fixedPin(1, kFloat32Pin))

#undef OV_SD_PIN_LIST

OV_SD_MODULE_CLASS(MDETerm, 34, 10057, 0, 2, FixedInputModule<NormalAutoScalarModule, Pins<ScalarOverMDERoot, ScalarOut>>)
OV_SD_MODULE_CLASS(MDELSel, 39, 10062, 0, 2, FixedInputModule<NormalModule, Pins<MDELSelIn, LayerOut>>)
OV_SD_MODULE_CLASS(MDEToL, 40, 10063, 0, 2, FixedInputModule<NormalAutoScalarModule, Pins<MDEToLIn, ScalarOut>>)
OV_SD_MODULE_CLASS(AEGen, 35, 10058, 0, 2, FixedInputModule<NormalAutoScalarModule, Pins<ScalarIn, AEGenOut>>)
OV_SD_MODULE_CLASS(AETerm, 36, 10059, 0, 2, FixedInputModule<NormalAutoScalarModule, Pins<AETermIn, ScalarOut>>)
OV_SD_MODULE_CLASS(ASTerm, 38, 10061, 0, 2, FixedInputModule<NormalAutoScalarModule, Pins<ASTermIn, ScalarOut>>)
OV_SD_MODULE_CLASS(SampleRateClock, 9, 10029, 0, 2, FixedInputModule<NormalModule, Pins<NoPins, Float32Out>>)
OV_SD_MODULE_CLASS(BoolCtlInvert, 43, 10066, 0, 2, FixedInputModule<NormalModule, Pins<BoolIn, BoolOut, 11, 40037>>)
OV_SD_MODULE_CLASS(EventSensitiveBoolCtl, 42, 10065, 0, 2, FixedInputModule<NormalModule, Pins<Float32In, BoolOut, 15, 40036>>)

// A count kept for the compiler, within 1 to 1024.
template <class Base>
class CountSettingModule : public Base {
public:
    using Base::Base;

    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override
    {
        if (!owns(ref))
            return Base::setIntegerValue(ref, value, previous);
        if (value < 1 || value > 1024)
            return 0;
        if (previous != nullptr)
            *previous = count_;
        count_ = value;
        return 1;
    }
    int32_t integerValue(const PropertyRef& ref) override { return owns(ref) ? count_ : Base::integerValue(ref); }

private:
    bool owns(const PropertyRef& ref) { return ref.set == &this->propertyTemplates() && ref.propertyTemplate->id() == 1; }

    int32_t count_ = 16;
};

OV_SD_MODULE_CLASS(MDERoot, 31, 10053, 0, 2, CountSettingModule<FixedInputModule<NormalModule, Pins<NoPins, MDERootOut>>>)
OV_SD_MODULE_CLASS(ASGen, 37, 10060, 0, 2, CountSettingModule<FixedInputModule<NormalModule, Pins<IntIn, ASGenOut>>>)

// The two MDE modes, shown as a three-letter code ("MDP" by default).
template <class Base>
class ImplMDEModeModule : public Base {
public:
    using Base::Base;

    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;

protected:
    // "M", then "D" (multiple data) or "E", then "S" (serial events) or "P".
    void copyCode(char* buffer) const;

private:
    uint8_t* modeOf(const PropertyRef& ref);

    uint8_t dataMode_ = 1;
    uint8_t eventMode_ = 0;
};

class MDEIdx final
    : public ImplModule<MDEIdx, 32, 10054, ImplMDEModeModule<FixedInputModule<NormalModule, Pins<MDEIdxIn, IntOut>>>, 0, 2> {
public:
    using ImplModule::ImplModule;
    void copyTypeName(char* buffer) const override;
};

class MDECvt final
    : public ImplModule<MDECvt, 33, 10056,
                        ImplMDEModeModule<FixedInputModule<NormalAutoScalarModule, Pins<ScalarOverMDERoot, ScalarOut>>>, 0,
                        2> {
public:
    using ImplModule::ImplModule;
    void copyTypeName(char* buffer) const override;
};

class Knob final : public ImplModule<Knob, 6, 10026, FixedInputModule<NormalModule, Pins<NoPins, Float32Out>>, 0, 2> {
public:
    static constexpr size_t kNameBytes = 32;

    explicit Knob(Structure* structure);

    void copyTypeName(char* buffer) const override { copyCut(name_, buffer, kNameBuffer); }
    int32_t setFloatValue(const PropertyRef& ref, double value, double* previous) override;
    double floatValue(const PropertyRef& ref) override;
    int32_t setTextValue(const PropertyRef& ref, TextEdit& edit) override;
    const char* textValue(const PropertyRef& ref) override;
    uint32_t propertyFlags(const PropertyRef& ref) override;

private:
    double* fieldOf(const PropertyRef& ref);
    bool owns(const PropertyRef& ref, uint32_t id) { return ref.set == &propertyTemplates() && ref.propertyTemplate->id() == id; }

    double minimum_ = 0.0;
    double maximum_ = 1.0;
    double position_ = 0.0;
    char name_[kNameBytes] = "Knob";
};

} // namespace OV::SD::IM

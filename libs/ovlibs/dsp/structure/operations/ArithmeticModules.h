#pragma once
// The constants, arithmetic, comparison, bit and approximation modules.

#include "dsp/structure/core/PinnedInternalModule.h"
#include "dsp/structure/factories/ImplModuleFactory.h"
#include "dsp/structure/operations/OperationModule.h"

#include <cstdint>

namespace OV::SD::IM {

constexpr uint32_t kConstValuePropertyId = 1;
constexpr uint32_t kCriterionPropertyId = 1;
constexpr uint32_t kApproxPrecisionPropertyId = 1;
constexpr uint32_t kApproxBasePropertyId = 2;

// Pin shapes: scalar pins follow the settings; float ones the precision.
struct UnaryShape {
    static constexpr std::array<PinSpec, 1> inputs{settingsPin(1)};
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(1)};
};
struct BinaryShape {
    static constexpr std::array<PinSpec, 2> inputs{settingsPin(1), settingsPin(2)};
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(1)};
};
struct NaryShape {
    static constexpr PinSpec operand = settingsPin(0);
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(1)};
    static constexpr uint32_t countPropertyId = 0x80000001;
    static constexpr bool numberedInputs = false;
    static constexpr int64_t recordBytes = 0;
};
struct UnaryIntShape {
    static constexpr std::array<PinSpec, 1> inputs{fixedPin(1, kIntPin)};
    static constexpr std::array<PinSpec, 1> outputs{fixedPin(1, kIntPin)};
};
struct ShiftShape {
    static constexpr std::array<PinSpec, 2> inputs{fixedPin(1, kIntPin, "", 40023), fixedPin(2, kIntPin, "N", 40024)};
    static constexpr std::array<PinSpec, 1> outputs{fixedPin(1, kIntPin, "", 40025)};
};
struct NaryIntShape : NaryShape {
    static constexpr PinSpec operand = fixedPin(0, kIntPin);
    static constexpr std::array<PinSpec, 1> outputs{fixedPin(1, kIntPin)};
};
struct PowerShape {
    static constexpr std::array<PinSpec, 2> inputs{settingsPin(1, "x"), settingsPin(2, "A")};
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(1)};
};
struct CompareShape {
    static constexpr std::array<PinSpec, 2> inputs{settingsPin(1), settingsPin(2)};
    static constexpr std::array<PinSpec, 1> outputs{fixedPin(1, kBoolPin)};
};
struct ApproxShape {
    static constexpr std::array<PinSpec, 1> inputs{fixedPin(1, kFloat32Pin)};
    static constexpr std::array<PinSpec, 1> outputs{fixedPin(1, kFloat32Pin)};
};

template <class Shape, int32_t Icon, int32_t Help>
struct Look : Shape {
    static constexpr int32_t icon = Icon;
    static constexpr int32_t help = Help; // 0: the type name
};

template <class Spec>
using ScalarOp = FixedInputModule<NormalAutoScalarModule, Spec>;
template <class Spec>
using NaryScalar = GrowableInputModule<NormalAutoScalarModule, Spec>;
template <class Spec>
using FloatOp = FixedInputModule<NormalFloatModule, Spec>;
template <class Spec>
using IntOp = FixedInputModule<NormalModule, Spec>;
template <class Spec>
using NaryInt = GrowableInputModule<NormalModule, Spec>;

OV_SD_MODULE_CLASS(Add, 2, 10025, 0, 2, NaryScalar<Look<NaryShape, 1, 40013>>)
OV_SD_MODULE_CLASS(Mult, 3, 10037, 0, 2, NaryScalar<Look<NaryShape, 23, 40015>>)
OV_SD_MODULE_CLASS(Sub, 4, 10038, 0, 2, ScalarOp<Look<BinaryShape, 25, 40014>>)
OV_SD_MODULE_CLASS(Div, 5, 10039, 0, 2, ScalarOp<Look<BinaryShape, 13, 40016>>)
OV_SD_MODULE_CLASS(InvertSign, 17, 10041, 0, 2, ScalarOp<Look<UnaryShape, 18, 40010>>)
OV_SD_MODULE_CLASS(Abs, 18, 10042, 0, 2, ScalarOp<Look<UnaryShape, 2, 40009>>)
OV_SD_MODULE_CLASS(SquareRoot, 19, 10043, 0, 2, FloatOp<Look<UnaryShape, 0, 0>>)
OV_SD_MODULE_CLASS(BinaryExp, 20, 10044, 0, 2, FloatOp<Look<PowerShape, 0, 0>>)
OV_SD_MODULE_CLASS(BinaryLog, 21, 10045, 0, 2, FloatOp<Look<PowerShape, 0, 0>>)
OV_SD_MODULE_CLASS(BitShiftLeft, 24, 10046, 0, 2, IntOp<Look<ShiftShape, 8, 40021>>)
OV_SD_MODULE_CLASS(BitShiftRight, 25, 10047, 0, 2, IntOp<Look<ShiftShape, 9, 40022>>)
OV_SD_MODULE_CLASS(BitNOT, 26, 10048, 0, 2, IntOp<Look<UnaryIntShape, 6, 40018>>)
OV_SD_MODULE_CLASS(BitAND, 27, 10049, 0, 2, NaryInt<Look<NaryIntShape, 5, 40017>>)
OV_SD_MODULE_CLASS(BitOR, 28, 10050, 0, 2, NaryInt<Look<NaryIntShape, 7, 40019>>)
OV_SD_MODULE_CLASS(BitXOR, 29, 10051, 0, 2, NaryInt<Look<NaryIntShape, 10, 40020>>)
OV_SD_MODULE_CLASS(DenormalCancel, 30, 10052, 0, 2, FloatOp<Look<UnaryShape, 12, 40046>>)

struct ConstSpec {
    static constexpr std::array<PinSpec, 1> outputs{settingsPin(1)};
    static constexpr int32_t icon = 0;
    static constexpr int32_t help = 40045;
};

// A constant value: a double while Float, an integer in the first four bytes while Int.
template <class B>
class ImplConst : public SpecModule<B, ConstSpec> {
public:
    explicit ImplConst(Structure* structure);

    // Its value as the shown name: "%g" or "%d", locale-free.
    void copyTypeName(char* buffer) const override;
    int32_t setValueProperty(const PropertyRef& ref, const ScalarValue& value, ScalarValue* previous) override;
    bool getValueProperty(const PropertyRef& ref, ScalarValue& out) override;
    void onSignalTypeChanged(int32_t oldKind, int32_t newKind) override;
    void onPrecisionChanged(int32_t, int32_t) override { this->precision.setPhase(1); }
    virtual void onValueChanged() {}

private:
    bool ownsValue(const PropertyRef& ref) { return ref.set == &this->propertyTemplates() && ref.propertyTemplate->id() == kConstValuePropertyId; }

    ScalarValue value_;
};

class Const final : public ImplModule<Const, 1, 10028, ImplConst<NormalScalarModule>, 0, 2> {
public:
    using ImplModule::ImplModule;
    // Its shown name displays the value.
    bool displayPropertyId(const PropertyTemplateSet* set, uint32_t& id) override;
};

// A constant wired straight into an input: internal, in place while used.
class QuickConst final
    : public ImplModule<QuickConst, 0x7FFF0010, 10028,
                        ImplConst<ImplScalarModule<ImplPinnedInternalModule<InternalNormalModule>>>, 0, 2> {
public:
    using ImplModule::ImplModule;

    int32_t constantQuery() const override { return 3; }
    int32_t connectionRole() const override { return 2; }
    uint32_t propertyFlags(const PropertyRef& ref) override { return ref.propertyTemplate->id() == kConstValuePropertyId ? 5 : 0; }
    void onValueChanged() override { structure()->notifyQuickConstantChanged(this); }
};

// A comparison: its criterion shows as its name and picks its icon.
using CompareBase = ScalarOp<Look<CompareShape, 0, 0>>;

template <int32_t FirstIcon, int32_t Criteria>
class ImplCompare : public CompareBase {
public:
    using CompareBase::CompareBase;

    int32_t iconResourceId() const override
    {
        return criterion_ >= 0 && criterion_ < Criteria ? FirstIcon + criterion_ : 0;
    }
    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;

protected:
    // The criterion's text from the class's template; "" outside its list.
    void copyCriterion(char* buffer, size_t size) const;

    int32_t criterion_ = Criteria - 1;
};

class Compare final : public ImplModule<Compare, 13, 10034, ImplCompare<26, 6>, 0, 2> {
public:
    using ImplModule::ImplModule;
    const char* description() const override { return catalogueText(40034); }
    void copyTypeName(char* buffer) const override { copyCriterion(buffer, kNameBuffer); }
};

class CompareSign final : public ImplModule<CompareSign, 16, 10035, ImplCompare<32, 4>, 0, 2> {
public:
    using ImplModule::ImplModule;
    const char* description() const override { return catalogueText(40035); }
    void copyTypeName(char* buffer) const override;
};

// The approximated exponent and logarithm: a base and a precision choice.
class ExpApproxBase : public FixedInputModule<NormalModule, Look<ApproxShape, 0, 0>> {
public:
    using FixedInputModule::FixedInputModule;

    int32_t setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous) override;
    int32_t integerValue(const PropertyRef& ref) override;
    int32_t setFloatValue(const PropertyRef& ref, double value, double* previous) override;
    double floatValue(const PropertyRef& ref) override;

protected:
    // The prefix and the base with four significant digits ("%.4G").
    void copyShownName(const char* prefix, char* buffer) const;

private:
    int32_t precisionChoice_ = 1022;
    double base_ = 2.0;
};

class ExpApprox final : public ImplModule<ExpApprox, 49, 10072, ExpApproxBase, 0, 2> {
public:
    using ImplModule::ImplModule;
    const char* description() const override { return catalogueText(40011); }
    void copyTypeName(char* buffer) const override { copyShownName("~exp", buffer); }
};

class LogApprox final : public ImplModule<LogApprox, 48, 10071, ExpApproxBase, 0, 2> {
public:
    using ImplModule::ImplModule;
    const char* description() const override { return catalogueText(40012); }
    void copyTypeName(char* buffer) const override { copyShownName("~log", buffer); }
};

} // namespace OV::SD::IM

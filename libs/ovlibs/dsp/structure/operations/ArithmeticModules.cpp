/*
 * Keeps the editable settings of constants, comparisons and exponential approximations and serves
 * them as properties. A constant stores raw bytes whose meaning depends on the signal type, so a
 * type change has to convert them in step with the phase that copyTypeName() looks at. Comparisons
 * and approximations pass refs that are not their own to their base class, while a constant
 * refuses them.
 */
#include "dsp/structure/operations/ArithmeticModules.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace OV::SD::IM {

namespace {

// The largest finite 32-bit float, held as a double.
constexpr double kFloatLimit = 3.4028234663852886e38;

int32_t readInteger(const ScalarValue& value)
{
    int32_t integer = 0;
    // Copying bytes avoids the alignment and aliasing trouble of a pointer cast. An integer uses
    // the first 4 bytes and a double the first 8, so reading with the wrong type gives a
    // meaningless number.
    std::memcpy(&integer, value.bytes, 4);
    return integer;
}

double readDouble(const ScalarValue& value)
{
    double real = 0.0;
    std::memcpy(&real, value.bytes, 8);
    return real;
}

ScalarValue fromInteger(int32_t integer)
{
    ScalarValue value;
    std::memcpy(value.bytes, &integer, 4);
    return value;
}

ScalarValue fromDouble(double real)
{
    ScalarValue value;
    std::memcpy(value.bytes, &real, 8);
    return value;
}

// Out of range, and NaN, go to the nearest end; ties to even.
int32_t toInteger(double real)
{
    if (real > 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    // The range tests come first because casting an out-of-range double to int32_t is undefined.
    // NaN fails both tests and ends at the minimum. In the default rounding mode 2.5 gives 2 and
    // 3.5 gives 4.
    if (real >= -2147483648.0)
        return static_cast<int32_t>(std::nearbyint(real));
    return std::numeric_limits<int32_t>::min();
}

} // namespace

// The value starts as the double 1.0 and must be read as a double until a type change converts it.
template <class B>
ImplConst<B>::ImplConst(Structure* structure) : SpecModule<B, ConstSpec>(structure), value_(fromDouble(1.0))
{
}

template <class B>
void ImplConst<B>::copyTypeName(char* buffer) const
{
    // The pending type once the value has been converted (phase 2).
    if (this->signalType.at(1) == 1)
        formatInteger(readInteger(value_), buffer, kNameBuffer);
    else
        formatGeneral(readDouble(value_), 6, false, buffer, kNameBuffer);
}

template <class B>
int32_t ImplConst<B>::setValueProperty(const PropertyRef& ref, const ScalarValue& value, ScalarValue* previous)
{
    if (!ownsValue(ref))
        return 0;
    announcePropertyChanging(*this);
    if (previous != nullptr)
        *previous = value_;
    // The bytes are stored as given, so they must already match the constant's current type.
    value_ = value;
    announcePropertyChanged(*this);
    // Runs last, when value_ is new and listeners have been told.
    onValueChanged();
    return 1;
}

template <class B>
bool ImplConst<B>::getValueProperty(const PropertyRef& ref, ScalarValue& out)
{
    if (!ownsValue(ref))
        return false;
    out = value_;
    return true;
}

// Moves the constant to a new type: pins first, then the value. Going from kind 1 to 2 turns the
// double 2.5 into the integer 2, and going back gives 2.0, as the fraction is lost. An unchanged
// kind keeps the value, and other changes of kind reset it.
template <class B>
void ImplConst<B>::onSignalTypeChanged(int32_t oldKind, int32_t newKind)
{
    if (!this->isInternal())
        this->notifyModuleEvent(kPinTypesChanging);
    this->signalType.setPhase(1);
    finishPinTypeChange(*this);
    announcePropertyChanging(*this);
    // From phase 2 on, at(1) returns the pending type, so copyTypeName() reads the bytes the new
    // way. The conversion must therefore be done before the next notice goes out.
    this->signalType.setPhase(2);
    if (oldKind == 1 && newKind == 2)
        value_ = fromInteger(toInteger(readDouble(value_)));
    else if (oldKind == 2 && newKind == 1)
        value_ = fromDouble(std::fmin(std::fmax(static_cast<double>(readInteger(value_)), -kFloatLimit), kFloatLimit));
    else if (oldKind != newKind)
        value_ = ScalarValue{};
    notifyProperty(*this, this->propertyTemplates(), kConstValuePropertyId, kPropertyEventC);
    notifyProperty(*this, this->propertyTemplates(), kConstValuePropertyId, kPropertyEventB);
    announcePropertyChanged(*this);
}

// The member templates are defined in this source file, so each variant used elsewhere needs an
// instantiation here or it will not link.
template class ImplConst<NormalScalarModule>;
template class ImplConst<ImplScalarModule<ImplPinnedInternalModule<InternalNormalModule>>>;

bool Const::displayPropertyId(const PropertyTemplateSet* set, uint32_t& id)
{
    if (set != &propertyTemplates())
        return false;
    id = kConstValuePropertyId;
    return true;
}

template <int32_t FirstIcon, int32_t Criteria>
int32_t ImplCompare<FirstIcon, Criteria>::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    if (ref.set != &propertyTemplates() || ref.propertyTemplate->id() != kCriterionPropertyId)
        return CompareBase::setIntegerValue(ref, value, previous);
    announcePropertyChanging(*this);
    if (previous != nullptr)
        *previous = criterion_;
    criterion_ = value;
    // Sent after the store, so a listener that asks for the icon now finds the new criterion.
    notifyModuleEvent(kIconChanged);
    announcePropertyChanged(*this);
    return 1;
}

template <int32_t FirstIcon, int32_t Criteria>
int32_t ImplCompare<FirstIcon, Criteria>::integerValue(const PropertyRef& ref)
{
    if (ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kCriterionPropertyId)
        return criterion_;
    return CompareBase::integerValue(ref);
}

// Looks up the criterion's text in the property's own item list, so the name and the property show
// the same words.
template <int32_t FirstIcon, int32_t Criteria>
void ImplCompare<FirstIcon, Criteria>::copyCriterion(char* buffer, size_t size) const
{
    auto& self = const_cast<ImplCompare&>(*this);
    const PropertyRef ref = self.propertyTemplates().findProperty(kCriterionPropertyId);
    // Starts empty so that a missing property yields an empty text instead of uninitialised bytes.
    char text[kItemTextBuffer] = "";
    if (ref.propertyTemplate != nullptr)
        ref.propertyTemplate->itemText(criterion_, text);
    copyCut(text, buffer, size);
}

template class ImplCompare<26, 6>;
template class ImplCompare<32, 4>;

void CompareSign::copyTypeName(char* buffer) const
{
    static constexpr char kPrefix[] = "Sign ";
    std::memcpy(buffer, kPrefix, sizeof kPrefix);
    // The prefix has 5 characters and sizeof counts 6 with the terminator. The criterion starts at
    // offset 5, over that terminator, and has kNameBuffer - 5 bytes left.
    copyCriterion(buffer + sizeof kPrefix - 1, kNameBuffer - (sizeof kPrefix - 1));
}

int32_t ExpApproxBase::setIntegerValue(const PropertyRef& ref, int32_t value, int32_t* previous)
{
    if (ref.set != &propertyTemplates() || ref.propertyTemplate->id() != kApproxPrecisionPropertyId)
        return FixedInputModule::setIntegerValue(ref, value, previous);
    if (previous != nullptr)
        *previous = precisionChoice_;
    // Stored without a property notice, unlike the base in setFloatValue().
    precisionChoice_ = value;
    return 1;
}

int32_t ExpApproxBase::integerValue(const PropertyRef& ref)
{
    if (ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kApproxPrecisionPropertyId)
        return precisionChoice_;
    return FixedInputModule::integerValue(ref);
}

int32_t ExpApproxBase::setFloatValue(const PropertyRef& ref, double value, double* previous)
{
    if (ref.set != &propertyTemplates() || ref.propertyTemplate->id() != kApproxBasePropertyId)
        return FixedInputModule::setFloatValue(ref, value, previous);
    // The base is part of the text built by copyShownName(), so listeners are told before and
    // after it changes.
    announcePropertyChanging(*this);
    if (previous != nullptr)
        *previous = base_;
    base_ = value;
    announcePropertyChanged(*this);
    return 1;
}

double ExpApproxBase::floatValue(const PropertyRef& ref)
{
    if (ref.set == &propertyTemplates() && ref.propertyTemplate->id() == kApproxBasePropertyId)
        return base_;
    return FixedInputModule::floatValue(ref);
}

// The prefix must be shorter than kNameBuffer: it is copied without a check, and a longer one
// would make the unsigned remaining size wrap to a huge number. Its terminator is not copied, as
// the number follows directly.
void ExpApproxBase::copyShownName(const char* prefix, char* buffer) const
{
    const size_t length = std::strlen(prefix);
    std::memcpy(buffer, prefix, length);
    formatGeneral(base_, 4, true, buffer + length, kNameBuffer - length);
}

} // namespace OV::SD::IM

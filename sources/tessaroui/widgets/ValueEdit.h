#pragma once
// A numeric field of the panels: a sub-form control that shows a value-edit
// sub-form (T) with a caption, a value edit and a stepping area, and passes
// the value's changes on to its listeners (100001, ValueEditEventInfo).
// While the user types in the value edit, changes from the program are
// ignored unless the sub-form's forceUpdates is set. UI thread only.

#include "tessaroui/widgets/ValueEditBase.h"

#include <cstdint>
#include <type_traits>

class BasicValueEditSubForm;
class ValueEditSubForm;

template <typename T> class ValueEdit : public ValueEditBase {
    static constexpr bool kExtended = std::is_same_v<T, ValueEditSubForm>;

public:
    void setEnabled(bool enabled) override;
    // Showing enables, hiding disables.
    void setVisible(bool visible) override;
    void attach(OV::VUX::ControlParent* parent) override;
    OV::VUX::Form* createForm() override;

    // Caption "<caption>: ", limits minimum ÷ divisor to maximum ÷ divisor
    // with as many decimals as the divisor needs, and a drag over 250 pixels
    // for the whole range.
    void SetRange(const char* captionText, int32_t minimum, int32_t maximum, int32_t divisorValue);
    void SetValueType(int32_t type);
    void SetValueTypeForced(int32_t type)
        requires std::is_same_v<T, ValueEditSubForm>;
    void SetLimits(double minimum, double maximum)
        requires std::is_same_v<T, ValueEditSubForm>;
    void SetFormat(const char* format)
        requires std::is_same_v<T, ValueEditSubForm>;
    int32_t GetParameterId() const
        requires std::is_same_v<T, ValueEditSubForm>;
    double GetValue() const;

    T* subForm = nullptr;

private:
    void applyValueType(int32_t type);
};

extern template class ValueEdit<BasicValueEditSubForm>;
extern template class ValueEdit<ValueEditSubForm>;

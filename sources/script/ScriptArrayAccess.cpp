// A script's integer and string arrays copied out for an array file and
// their values replaced from one; sort.

#include "script/BScriptParser.h"

#include "script/BScriptVariables.h"
#include "script/ScriptControlCodes.h"
#include "script/ScriptUIControls.h"

#include <algorithm>
#include <functional>

// A missing variable and one of the other array kind both give -1, so 0 is left to mean an array
// that exists but is empty. `strings` picks which kind counts: an integer array asked for with
// `strings` true also gives -1.
int32_t BScriptParser::GetArraySizeByName(std::string_view name, bool strings) const
{
    const VariableBase* variable = GetUserVariable(FindVariable(name));
    if (variable == nullptr)
        return -1;
    if (!strings && variable->kind == kKindIntArray)
        return static_cast<const VariableArray*>(variable)->elements.Size();
    if (strings && variable->kind == kKindStringArray)
        return static_cast<const VariableStringArray*>(variable)->elements.Size();
    return -1;
}

bool BScriptParser::CopyIntArrayOut(std::string_view name, std::vector<int32_t>& values) const
{
    const VariableBase* variable = GetUserVariable(FindVariable(name));
    if (variable == nullptr || variable->kind != kKindIntArray)
        return false;
    const auto& elements = static_cast<const VariableArray*>(variable)->elements;
    // The vector must already have exactly the array's element count, the number
    // GetArraySizeByName returns. With 8 elements and a vector of 5, nothing is copied and the
    // vector stays as it was.
    if (size_t(elements.Size()) != values.size())
        return false;
    std::copy(elements.begin(), elements.end(), values.begin());
    return true;
}

bool BScriptParser::CopyStringArrayOut(std::string_view name, std::vector<std::string>& values) const
{
    const VariableBase* variable = GetUserVariable(FindVariable(name));
    if (variable == nullptr || variable->kind != kKindStringArray)
        return false;
    const auto& elements = static_cast<const VariableStringArray*>(variable)->elements;
    if (size_t(elements.Size()) != values.size())
        return false;
    // Each element becomes a string of its own, ending at the first NUL because it is built from
    // `c_str()`.
    std::transform(elements.begin(), elements.end(), values.begin(),
                   [](const BPoolString& element) { return std::string(element.c_str()); });
    return true;
}

bool BScriptParser::ReplaceIntArrayValues(std::string_view name, const std::vector<int32_t>& values)
{
    VariableBase* variable = GetUserVariable(FindVariable(name));
    if (variable == nullptr || variable->kind != kKindIntArray)
        return false;
    auto& elements = static_cast<VariableArray*>(variable)->elements;
    // Unlike the copies out, a size mismatch is accepted and the shorter side sets the count. Five
    // values for an array of 8 replace elements 0 to 4 and keep 5 to 7; ten values lose their last
    // two. Both cases return true.
    const size_t count = std::min(size_t(elements.Size()), values.size());
    std::copy_n(values.begin(), count, elements.begin());
    ReportWatchedVariable(FindVariable(name));
    return true;
}

bool BScriptParser::ReplaceStringArrayValues(std::string_view name, const std::vector<std::string>& values)
{
    VariableBase* variable = GetUserVariable(FindVariable(name));
    if (variable == nullptr || variable->kind != kKindStringArray)
        return false;
    auto& elements = static_cast<VariableStringArray*>(variable)->elements;
    const int32_t count = std::min(elements.Size(), int32_t(values.size()));
    // Into the storage each text has: nothing is allocated while the audio thread stands.
    for (int32_t i = 0; i < count; ++i)
        StoreScriptText(elements[i], values[size_t(i)].c_str(), values[size_t(i)].size());
    // Comes after the loop, so the report is made once for the whole array, with the new texts
    // already in place.
    ReportWatchedVariable(FindVariable(name));
    return true;
}

namespace scriptarrayaccess {

// A table's variable carries this type code and its control's index.
constexpr int32_t kTableTypeCode = 16;

// `std::greater<>` takes its operand types from the elements, so one template serves integers,
// reals and table columns. An empty range is left alone.
template <typename Iterator>
void SortRange(Iterator first, Iterator last, bool descending)
{
    // In place, without allocating: sort runs on the audio thread.
    if (descending)
        std::sort(first, last, std::greater<>());
    else
        std::sort(first, last);
}

} // namespace scriptarrayaccess

// Direction 0 sorts ascending and any other value, negative ones included, descending: {3, 1, 2}
// with direction 1 becomes {3, 2, 1}. A kind without a branch here, such as a string array, is
// left unchanged.
void BScriptParser::SortArray(int32_t variableId, int32_t direction)
{
    using namespace scriptarrayaccess;
    VariableBase* variable = GetUserVariable(variableId);
    if (variable == nullptr)
        return;
    const bool descending = direction != 0;
    if (variable->kind == kKindIntArray) {
        auto& elements = static_cast<VariableArray*>(variable)->elements;
        SortRange(elements.begin(), elements.end(), descending);
    } else if (variable->kind == kKindRealArray) {
        auto& elements = static_cast<VariableRealArray*>(variable)->elements;
        SortRange(elements.begin(), elements.end(), descending);
    } else if (variable->kind == kTableTypeCode) {
        const int32_t kind = script_controls::DeclareTypeToUIControlKind(kTableTypeCode);
        // For a table, the variable's `value` is the control's index rather than data, so the
        // columns to sort have to be fetched through the control.
        UIControl* control = GetControl(kind, static_cast<Variable*>(variable)->value);
        if (control == nullptr)
            return;
        auto& table = static_cast<UITableControl&>(*control);
        // Only the columns in use are sorted. The clamp keeps the end iterator inside the column
        // storage: a size of -1 gives an empty range, one above kMaxColumns the full storage.
        SortRange(table.columns.begin(), table.columns.begin() + std::clamp(table.size, 0, UITableControl::kMaxColumns),
                  descending);
        MarkValuesChanged();
    }
}

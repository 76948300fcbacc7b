// A script's integer and string arrays copied out for an array file and
// their values replaced from one.

#include "script/BScriptParser.h"

#include "script/BScriptVariables.h"

#include <algorithm>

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
    const size_t count = std::min(size_t(elements.Size()), values.size());
    std::copy_n(values.begin(), count, elements.begin());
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
    return true;
}

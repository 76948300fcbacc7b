#include "script/BScriptParser.h"

#include "script/BScriptVariables.h"
#include "script/ScriptTree.h"

#include <fmt/format.h>

#include <charconv>
#include <cstring>
#include <iterator>

namespace persistence_text {

// Integers never need more; reals need room for the shortest exact form,
// which runs to 24 characters ("-2.2250738585072014e-308").
constexpr size_t kMaxIntegerToken = 19;
constexpr size_t kMaxRealToken = 32;

// An optional '+' goes; a sign after it makes the text bad.
bool StripPlus(std::string_view& text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+')
            return false;
    }
    return !text.empty();
}

// The whole text must be one decimal number that fits.
bool ReadStrictInteger(std::string_view text, int32_t& out)
{
    if (!StripPlus(text))
        return false;
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return false;
    out = value;
    return true;
}

// The whole text must be one real number; from_chars reads it the same way in
// every locale and gives back exactly what fmt wrote.
bool ReadStrictReal(std::string_view text, double& out)
{
    if (!StripPlus(text))
        return false;
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (error != std::errc() || stop != end)
        return false;
    out = value;
    return true;
}

// Blank-separated tokens into the elements. A bad or over-long token ends the
// reading: the elements from there on keep their values. Elements after the
// last token take its value (0 without any token).
template <typename T, typename Reader>
void ReadPersistentElements(std::string_view text, BScriptPoolArray<T>& elements, size_t maxToken, Reader read)
{
    T last{};
    int32_t index = 0;
    size_t position = 0;
    while (index < elements.Size()) {
        while (position < text.size() && text[position] == ' ')
            ++position;
        if (position >= text.size())
            break;
        size_t end = text.find(' ', position);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view token = text.substr(position, end - position);
        position = end;
        T value{};
        if (token.size() > maxToken || !read(token, value))
            return;
        last = value;
        elements[index++] = value;
    }
    for (; index < elements.Size(); ++index)
        elements[index] = last;
}

// Elements up to the start of the trailing run of equal values; a reader
// fills the rest from the last one.
template <typename T, typename Same>
int32_t PersistentElementsToWrite(const BScriptPoolArray<T>& elements, Same same)
{
    int32_t count = elements.Size();
    while (count > 1 && same(elements[count - 2], elements[count - 1]))
        --count;
    return count;
}

// Reals compare by their bits, so that -0.0 and NaN payloads come back too.
bool SameRealBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Script texts are never longer than what evaluation can hold.
void AssignPersistentText(BPoolString& target, std::string_view text)
{
    const std::string copy(text.substr(0, MPrsStringExpr::kMaxText));
    ReplaceScriptText(target, copy.c_str(), copy.size());
}

} // namespace persistence_text

void BScriptParser::WritePersistentLines(std::vector<std::string>& lines, bool skipInstrumentPersistent) const
{
    lines.clear();
    for (const std::unique_ptr<VariableBase>& owned : variables_) {
        const VariableBase& variable = *owned;
        if (variable.persistence == 0 || (skipInstrumentPersistent && variable.persistence == 1))
            continue;
        std::string line = variable.name.c_str();
        auto out = std::back_inserter(line);
        switch (variable.kind) {
        case kKindInteger:
            fmt::format_to(out, " {}", static_cast<const Variable&>(variable).value);
            break;
        case kKindReal:
            fmt::format_to(out, " {}", static_cast<const VariableReal&>(variable).value);
            break;
        case kKindIntArray: {
            const auto& elements = static_cast<const VariableArray&>(variable).elements;
            const int32_t count =
                persistence_text::PersistentElementsToWrite(elements, [](int32_t a, int32_t b) { return a == b; });
            for (int32_t index = 0; index < count; ++index)
                fmt::format_to(out, " {}", elements[index]);
            break;
        }
        case kKindRealArray: {
            const auto& elements = static_cast<const VariableRealArray&>(variable).elements;
            const int32_t count = persistence_text::PersistentElementsToWrite(elements, persistence_text::SameRealBits);
            for (int32_t index = 0; index < count; ++index)
                fmt::format_to(out, " {}", elements[index]);
            break;
        }
        case kKindString:
            line += ' ';
            line += static_cast<const VariableString&>(variable).text.c_str();
            break;
        case kKindStringArray:
            line += ' ';
            for (const BPoolString& element : static_cast<const VariableStringArray&>(variable).elements) {
                line += element.c_str();
                line += '\n';
            }
            break;
        default:
            // Controls keep their values in their records; other kinds hold none to keep.
            continue;
        }
        lines.push_back(std::move(line));
    }
}

void BScriptParser::RestorePersistentLine(std::string_view line)
{
    const size_t blank = line.find(' ');
    const std::string_view name = line.substr(0, blank);
    const std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (name.empty())
        return;
    const int32_t id = FindVariable(name);
    if (id < kFirstUserVariableId)
        return;
    if (VariableBase* variable = GetUserVariable(id)) {
        RestoreValue(*variable, value);
        MarkControlsEdited();
    }
}

void BScriptParser::RestoreValue(VariableBase& variable, std::string_view value)
{
    switch (variable.kind) {
    case kKindInteger:
        persistence_text::ReadStrictInteger(value, static_cast<Variable&>(variable).value);
        break;
    case kKindReal:
        persistence_text::ReadStrictReal(value, static_cast<VariableReal&>(variable).value);
        break;
    case kKindIntArray:
        persistence_text::ReadPersistentElements(value, static_cast<VariableArray&>(variable).elements,
                                                 persistence_text::kMaxIntegerToken,
                                                 persistence_text::ReadStrictInteger);
        break;
    case kKindRealArray:
        persistence_text::ReadPersistentElements(value, static_cast<VariableRealArray&>(variable).elements,
                                                 persistence_text::kMaxRealToken, persistence_text::ReadStrictReal);
        break;
    case kKindString: {
        auto& string = static_cast<VariableString&>(variable);
        persistence_text::AssignPersistentText(string.text, value);
        string.length = static_cast<int32_t>(std::strlen(string.text.c_str()));
        break;
    }
    case kKindStringArray: {
        auto& array = static_cast<VariableStringArray&>(variable);
        array.Clear();
        size_t position = 0;
        for (int32_t index = 0; index < array.elements.Size() && position < value.size(); ++index) {
            size_t end = value.find('\n', position);
            if (end == std::string_view::npos)
                end = value.size();
            persistence_text::AssignPersistentText(array.elements[index],
                                                   value.substr(position, end - position));
            position = end + 1;
        }
        break;
    }
    default:
        // Constants keep their declared values; controls come with their records.
        break;
    }
}

void BScriptParser::ApplyStoredValues()
{
    for (const std::string& line : storedValues_)
        RestorePersistentLine(line);
    storedValues_.clear();
}

void BScriptParser::ReadPersistentVar(const char* name)
{
    if (runKind_ != kInitCallback) {
        ReportRuntimeWarning("read_persistent_var() is not allowed in this callback type!");
        return;
    }
    const std::string_view wanted(name != nullptr ? name : "");
    if (FindVariable(wanted) < 0) {
        ReportRuntimeWarning(fmt::format("variable \"{}\" was not declared", wanted).c_str());
        return;
    }
    for (size_t index = 0; index < storedValues_.size(); ++index) {
        const std::string_view line = storedValues_[index];
        if (line.substr(0, line.find(' ')) != wanted)
            continue;
        RestorePersistentLine(line);
        // The last text takes the freed place.
        if (index + 1 != storedValues_.size())
            storedValues_[index] = std::move(storedValues_.back());
        storedValues_.pop_back();
        return;
    }
}

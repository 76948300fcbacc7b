#include "scrivo-common/data/Identifier.h"

#include <boost/algorithm/string/trim.hpp>

namespace ov::scrivo::data::traits {

namespace {

bool isLetter(char c, bool lowercaseOnly)
{
    return (c >= 'a' && c <= 'z') || (!lowercaseOnly && c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool followsIdentifierRule(std::string_view text, int32_t mode)
{
    if (text.empty())
        return false;
    const bool lowercaseOnly = mode == int32_t(IdentifierMode::LowercaseIdentifier);
    const bool digitFirst = mode != int32_t(IdentifierMode::Identifier) && !lowercaseOnly;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool allowed = isLetter(c, lowercaseOnly) || c == '_' || (isDigit(c) && (i > 0 || digitFirst));
        if (!allowed)
            return false;
    }
    return true;
}

std::optional<std::string> Identifier::validate(std::string value) const
{
    boost::algorithm::trim(value);
    if (!followsIdentifierRule(value, mode_))
        return std::nullopt;
    return value;
}

std::string Identifier::describe() const
{
    switch (mode_) {
    case int32_t(IdentifierMode::Identifier):
        return "'begins with a letter or underscore and can only contain letters (a-z, A-Z), underscore or numbers'";
    case int32_t(IdentifierMode::LowercaseIdentifier):
        return "'begins with a lowercase letter or underscore and can only contain lowercase letters (a-z), "
               "underscore or numbers'";
    default:
        return "'can only contain letters (a-z, A-Z), underscore or numbers'";
    }
}

} // namespace ov::scrivo::data::traits

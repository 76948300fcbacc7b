#include "formats/files/BPathElement.h"

#include "gp/StringPool.h"

#include <cstring>

const OV::GP::InternedString* BPathElement::EmptyName()
{
    static const OV::GP::InternedString* const empty = OV::GP::internString(std::string_view());
    return empty;
}

BPathElement::BPathElement() : name_(EmptyName()) {}

BPathElement::BPathElement(std::string_view name, uint16_t kind, uint16_t extra)
    : name_(EmptyName()), kind_(kind), extra_(extra)
{
    SetName(name);
}

void BPathElement::SetName(const char* name)
{
    SetName(name != nullptr ? std::string_view(name) : std::string_view());
}

void BPathElement::SetName(std::string_view name)
{
    // Names are C texts: anything after an embedded NUL is not part of them.
    const size_t nul = name.find('\0');
    if (nul != std::string_view::npos)
        name = name.substr(0, nul);
    name_ = name.empty() ? EmptyName() : OV::GP::internString(name);
}

const std::string& BPathElement::GetName() const
{
    return name_->text();
}

const char* BPathElement::GetNameC() const
{
    return name_->c_str();
}

uint32_t BPathElement::GetNameHash() const
{
    return static_cast<uint32_t>(name_->hash());
}

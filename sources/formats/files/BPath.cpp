#include "formats/files/BPath.h"

#include "engine/memory/BPoolString.h"
#include "gp/StringPool.h"
#include "gp/TextEncoding.h"
#include "platform/CaseMapping.h"

#include <algorithm>

namespace {

// Decodes one UTF-8 code point; invalid bytes come back one by one as themselves.
char32_t nextCodePoint(const std::string& text, size_t& at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length <= 1 || at + length > text.size()) {
        ++at;
        return lead;
    }
    char32_t value = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return lead;
        }
        value = (value << 6) | (next & 0x3F);
    }
    at += length;
    return value;
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (platform::toUpperCodePoint(nextCodePoint(a, i)) != platform::toUpperCodePoint(nextCodePoint(b, j)))
            return false;
    }
    return i == a.size() && j == b.size();
}

bool isPlaceholder(uint16_t kind)
{
    return kind == kPathLibrary || kind == kPathLibraryCoded || kind == kPathLibraryUnnumbered;
}

} // namespace

BPath::BPath() = default;

BPath::BPath(const BPath& other)
{
    *this = other;
}

BPath::BPath(BPath&& other) noexcept
    : hashValid_(other.hashValid_), hash_(other.hash_), elements_(std::move(other.elements_)),
      converter_(std::move(other.converter_))
{
    other.elements_.clear();
    other.Changed();
}

BPath::BPath(const char* name, bool folder)
{
    Changed();
    if (name != nullptr)
        elements_.emplace_back(name, folder ? kPathFolder : kPathFile);
}

BPath::BPath(const BPoolString& name, bool folder)
{
    Changed();
    if (!name.IsEmpty())
        elements_.emplace_back(OV::GP::convertToUTF8(name.GetData(), OV::GP::kNulTerminated, OV::GP::kSystemAnsi),
                               folder ? kPathFolder : kPathFile);
}

BPath::BPath(const BPath& source, int32_t first, int32_t last)
{
    if (source.converter_ != nullptr)
        converter_ = source.converter_->Clone();
    const int32_t count = static_cast<int32_t>(source.elements_.size());
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    for (int32_t i = first; i <= last; ++i)
        elements_.push_back(source.elements_[i]);
    Changed();
}

BPath::~BPath() = default;

BPath& BPath::operator=(const BPath& other)
{
    if (this == &other)
        return *this;
    Clear();
    if (other.converter_ != nullptr)
        converter_ = other.converter_->Clone();
    elements_.assign(other.elements_.begin(), other.elements_.end());
    hashValid_ = other.hashValid_;
    hash_ = other.hash_;
    return *this;
}

BPath& BPath::operator=(BPath&& other) noexcept
{
    if (this == &other)
        return *this;
    elements_ = std::move(other.elements_);
    converter_ = std::move(other.converter_);
    hashValid_ = other.hashValid_;
    hash_ = other.hash_;
    other.elements_.clear();
    other.Changed();
    return *this;
}

void BPath::Clear()
{
    elements_.clear();
    converter_.reset();
    Changed();
}

const BPathElement* BPath::GetElement(int32_t index) const
{
    if (converter_ != nullptr || index < 0 || index >= static_cast<int32_t>(elements_.size()))
        return nullptr;
    return &elements_[index];
}

const std::string& BPath::GetElementName(int32_t index) const
{
    const BPathElement* element = GetElement(index);
    return element != nullptr ? element->GetName() : BPathElement::EmptyName()->text();
}

void BPath::AddElement(const BPathElement& element)
{
    converter_.reset();
    elements_.push_back(element);
    Changed();
}

void BPath::AddElement(std::string_view name, uint16_t kind, uint16_t extra)
{
    AddElement(BPathElement(name, kind, extra));
}

bool BPath::SetElementKind(int32_t index, uint16_t kind)
{
    if (GetElement(index) == nullptr)
        return false;
    elements_[index].SetKind(kind);
    Changed();
    return true;
}

void BPath::SetConverter(std::unique_ptr<TConvertWrapper> converter)
{
    Clear();
    converter_ = std::move(converter);
}

uint32_t BPath::ComputeHash() const
{
    uint32_t sum = 0;
    for (const BPathElement& element : elements_)
        sum += element.GetNameHash();
    return sum;
}

uint32_t BPath::GetHash() const
{
    if (!hashValid_) {
        hash_ = ComputeHash();
        hashValid_ = true;
    }
    return hash_;
}

bool BPath::InvalidateHash()
{
    if (converter_ == nullptr)
        Changed();
    return false;
}

bool BPath::operator==(const BPath& other) const
{
    if (elements_.size() != other.elements_.size() || GetHash() != other.GetHash())
        return false;
    // From the last element: paths that differ usually differ at the end.
    for (size_t i = elements_.size(); i-- > 0;)
        if (elements_[i].GetInterned() != other.elements_[i].GetInterned())
            return false;
    return true;
}

bool BPath::IsEqual(const BPath& other, bool ignoreCase) const
{
    if (converter_ != nullptr || other.converter_ != nullptr) {
        if (converter_ == nullptr || other.converter_ == nullptr)
            return false;
        return converter_->IsEqual(*other.converter_, ignoreCase);
    }
    if (!ignoreCase && GetHash() != other.GetHash())
        return false;
    if (elements_.size() != other.elements_.size())
        return false;
    for (size_t i = 0; i < elements_.size(); ++i) {
        const BPathElement& a = elements_[i];
        const BPathElement& b = other.elements_[i];
        if (a.GetKind() != b.GetKind() || a.GetExtra() != b.GetExtra())
            return false;
        if (a.GetInterned() == b.GetInterned())
            continue;
        if (!ignoreCase || !equalIgnoringCase(a.GetName(), b.GetName()))
            return false;
    }
    return true;
}

int32_t BPath::GetType() const
{
    if (converter_ != nullptr)
        return kTypeConverter;
    if (elements_.empty())
        return kTypeEmpty;
    const uint16_t first = elements_.front().GetKind();
    if (isPlaceholder(first))
        return kTypeLibrary;
    if (first == kPathFactory)
        return kTypeFactory;
    for (const BPathElement& element : elements_) {
        if (element.GetKind() == kPathMonolith)
            return kTypeMonolith;
        if (element.GetKind() == kPathContainer)
            return kTypeContainer;
    }
    return kTypePlain;
}

bool BPath::IsFile() const
{
    if (converter_ != nullptr)
        return !converter_->IsFolder();
    return !elements_.empty() && elements_.back().GetKind() == kPathFile;
}

bool BPath::IsAbsolute() const
{
    if (converter_ != nullptr)
        return true;
    return !elements_.empty() && elements_.front().GetKind() == kPathRoot;
}

bool BPath::LastIsContainer() const
{
    if (converter_ != nullptr || elements_.empty())
        return false;
    const uint16_t kind = elements_.back().GetKind();
    return kind == kPathMonolith || kind == kPathContainer;
}

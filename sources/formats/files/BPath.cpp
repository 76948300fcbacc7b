/*
 * Implements paths as a list of elements, each with an interned name, a kind and an extra number,
 * or instead as a converter object that answers for an item without elements. Most operations test
 * for the converter first and then either pass the call on or refuse. The kind of the first
 * element and the first container element decide the type of the path, and with it how the path
 * splits into a container file and an inner path. The hash is cached in an atomic word, so code
 * that changes element names or their number has to drop the cache through Changed before the hash
 * is read again.
 */
#include "formats/files/BPath.h"

#include "gp/StringPool.h"
#include "gp/TextEncoding.h"
#include "memory/BPoolString.h"
#include "platform/CaseMapping.h"

#include <algorithm>

namespace {

// Decodes one UTF-8 code point; invalid bytes come back one by one as themselves.
char32_t nextCodePoint(const std::string& text, size_t& at)
{
    // The index must lie inside the text. The leading bits give the length, and the mask keeps the
    // payload: 0xC3 0xA9 has length 2, so 0xC3 & 0x1F = 3 and (3 << 6) | 0x29 = 0xE9.
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // Handles ASCII, stray continuation bytes and sequences cut off by the end of the text alike:
    // one byte is consumed, so callers always advance.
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

// Names of different byte length are unequal without being decoded. Both sides are decoded in
// step, each with its own index, because equal total lengths do not imply equal lengths per
// character.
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

// The factory kind is not among these; callers that treat it like a placeholder test for it
// separately.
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

// The atomic cache cannot be moved, so its value is loaded and passed on. The source is cleared
// explicitly and its cache dropped, which leaves it a proper empty path.
BPath::BPath(BPath&& other) noexcept
    : hashCache_(other.hashCache_.load(std::memory_order_relaxed)), elements_(std::move(other.elements_)),
      converter_(std::move(other.converter_))
{
    other.elements_.clear();
    other.Changed();
}

// The whole name becomes a single element and is not split at separators; null gives an empty
// path.
BPath::BPath(const char* name, bool folder)
{
    Changed();
    if (name != nullptr)
        elements_.emplace_back(name, folder ? kPathFolder : kPathFile);
}

// The pool string holds text in the system's ANSI code page, while element names are UTF-8, hence
// the conversion.
BPath::BPath(const BPoolString& name, bool folder)
{
    Changed();
    if (!name.IsEmpty())
        elements_.emplace_back(OV::GP::convertToUTF8(name.GetData(), OV::GP::kNulTerminated, OV::GP::kSystemAnsi),
                               folder ? kPathFolder : kPathFile);
}

// Both ends are inclusive and clamped: -2 to 99 on three elements copies 0 to 2, and a last index
// before the first copies none. A converter is cloned whole, whatever the range.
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
    // Needed because Clear would otherwise empty the source before it is copied.
    if (this == &other)
        return *this;
    Clear();
    if (other.converter_ != nullptr)
        converter_ = other.converter_->Clone();
    elements_.assign(other.elements_.begin(), other.elements_.end());
    // Has to come after Clear, which drops the cache. The elements are the same, so the hash of
    // the source is valid here too.
    hashCache_.store(other.hashCache_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
}

BPath& BPath::operator=(BPath&& other) noexcept
{
    if (this == &other)
        return *this;
    elements_ = std::move(other.elements_);
    converter_ = std::move(other.converter_);
    hashCache_.store(other.hashCache_.load(std::memory_order_relaxed), std::memory_order_relaxed);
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

// Null for a converter path as well as for an index out of range, so callers can use it as their
// only check.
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

// An element turns a converter path into an ordinary one: the converter is dropped, and the new
// element becomes the first.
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

// Clear comes first because it would also remove the new converter; it leaves no elements beside
// it.
void BPath::SetConverter(std::unique_ptr<TConvertWrapper> converter)
{
    Clear();
    converter_ = std::move(converter);
}

// A sum does not depend on order, so a/b and b/a have the same hash. Equal hashes therefore never
// prove equality, and the comparisons go on to the names.
uint32_t BPath::ComputeHash() const
{
    uint32_t sum = 0;
    for (const BPathElement& element : elements_)
        sum += element.GetNameHash();
    return sum;
}

uint32_t BPath::GetHash() const
{
    // Threads that share a path may fill the cache at once: both store the same word.
    const uint64_t cached = hashCache_.load(std::memory_order_relaxed);
    // The flag shares one word with the hash, so a computed hash of 0 differs from an empty cache,
    // and a single atomic load reads both together.
    if ((cached & kHashValid) != 0)
        return uint32_t(cached);
    const uint32_t hash = ComputeHash();
    hashCache_.store(kHashValid | hash, std::memory_order_relaxed);
    return hash;
}

bool BPath::InvalidateHash()
{
    if (converter_ == nullptr)
        Changed();
    return false;
}

bool BPath::operator==(const BPath& other) const
{
    // The sizes and hashes reject most unequal paths cheaply. After that only the interned names
    // count; IsEqual compares kinds and extras as well.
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
        // A converter path never equals a path made of elements.
        if (converter_ == nullptr || other.converter_ == nullptr)
            return false;
        return converter_->IsEqual(*other.converter_, ignoreCase);
    }
    // The hash is used only for the exact comparison, since names that differ in case may have
    // different hashes.
    if (!ignoreCase && GetHash() != other.GetHash())
        return false;
    if (elements_.size() != other.elements_.size())
        return false;
    for (size_t i = 0; i < elements_.size(); ++i) {
        const BPathElement& a = elements_[i];
        const BPathElement& b = other.elements_[i];
        if (a.GetKind() != b.GetKind() || a.GetExtra() != b.GetExtra())
            return false;
        // The same interned name needs no look at the text. Different ones end an exact comparison
        // and are folded only when case is ignored.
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
    // The first element outranks all later ones: a path that starts with a placeholder is a
    // library path even when a monolith element follows.
    if (isPlaceholder(first))
        return kTypeLibrary;
    if (first == kPathFactory)
        return kTypeFactory;
    // Of monolith and container elements, the one nearer the front decides the type.
    // GetContainerFilePath relies on this when it looks for the first element of that kind.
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
    // A converter path counts as absolute, so MakeAbsolute passes the call to the converter before
    // it asks this.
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

// --- Orderings ---------------------------------------------------------------

bool BPath::operator<(const BPath& other) const
{
    // Converter paths have no elements: without this, every two of them would
    // be one key, and a map keyed by paths would lose all but the first.
    if (converter_ != nullptr || other.converter_ != nullptr) {
        // Converter paths sort before all paths made of elements.
        if (converter_ == nullptr || other.converter_ == nullptr)
            return converter_ != nullptr;
        // The stored text names the item whole; std::string compares its bytes unsigned.
        return converter_->GetPersistentText() < other.converter_->GetPersistentText();
    }
    // This order serves as a key and not for display: length, then hash, then the addresses of the
    // interned names. It can differ from one run of the program to the next; LessByName compares
    // the text.
    if (elements_.size() != other.elements_.size())
        return elements_.size() < other.elements_.size();
    const uint32_t a = GetHash();
    const uint32_t b = other.GetHash();
    if (a != b)
        return a < b;
    for (size_t i = 0; i < elements_.size(); ++i) {
        const auto pa = reinterpret_cast<uintptr_t>(elements_[i].GetInterned());
        const auto pb = reinterpret_cast<uintptr_t>(other.elements_[i].GetInterned());
        if (pa != pb)
            return pa < pb;
    }
    return false;
}

// Compares the names byte by byte from the front. When one path is the beginning of the other, the
// shorter comes first.
bool BPath::LessByName(const BPath& other) const
{
    if (converter_ != nullptr)
        return false;
    const size_t count = std::min(elements_.size(), other.elements_.size());
    for (size_t i = 0; i < count; ++i) {
        const int order = elements_[i].GetName().compare(other.elements_[i].GetName());
        if (order != 0)
            return order < 0;
    }
    return other.elements_.size() > elements_.size();
}

bool BPath::StartsWith(const BPath& prefix, bool requireRoot) const
{
    if (converter_ != nullptr || prefix.converter_ != nullptr)
        return false;
    if (requireRoot && (!IsAbsolute() || !prefix.IsAbsolute()))
        return false;
    if (prefix.elements_.size() > elements_.size())
        return false;
    // Whole elements are compared, so root/ab does not start with root/a. The kind counts too: a
    // prefix that ends in a file element does not match a folder of the same name. An empty prefix
    // matches unless roots are required.
    for (size_t i = 0; i < prefix.elements_.size(); ++i) {
        const BPathElement& a = elements_[i];
        const BPathElement& b = prefix.elements_[i];
        if (a.GetKind() != b.GetKind() || a.GetExtra() != b.GetExtra() || a.GetInterned() != b.GetInterned())
            return false;
    }
    return true;
}

// --- Structure -----------------------------------------------------------------

void BPath::CopyRange(const BPath& source, size_t first, size_t end)
{
    // The source must be another object, because Clear runs before the copy. Clear has also
    // dropped the cached hash, and nothing reads it while the elements are added. An end beyond
    // the source is cut off.
    Clear();
    for (size_t i = first; i < end && i < source.elements_.size(); ++i)
        elements_.push_back(source.elements_[i]);
}

bool BPath::Append(const BPath& relative)
{
    if (converter_ != nullptr || relative.converter_ != nullptr)
        return false;
    // A rooted path cannot continue another one, and nothing can follow a file element. In both
    // cases the path stays as it was.
    if (!relative.elements_.empty() && relative.elements_.front().GetKind() == kPathRoot)
        return false;
    if (!elements_.empty() && elements_.back().GetKind() == kPathFile)
        return false;
    // Inserting a container's own range into itself is not allowed, since the insertion may move
    // the elements being read.
    if (&relative == this) {
        const BPath copy(relative);
        return Append(copy);
    }
    elements_.insert(elements_.end(), relative.elements_.begin(), relative.elements_.end());
    Changed();
    return true;
}

void BPath::Normalize()
{
    if (converter_ != nullptr) {
        // Passed on only when the converter has a source file; otherwise the path stays as it is.
        if (converter_->GetSourceFilePath() != nullptr)
            converter_->Normalize();
        return;
    }
    // Starts at the second element, since a leading parent element has nothing to cancel. Example:
    // root/a/b/../../c first loses b with one parent, then a with the other, and ends as root/c.
    size_t i = 1;
    while (i < elements_.size()) {
        if (elements_[i].GetKind() != kPathParent) {
            ++i;
            continue;
        }
        const uint16_t before = elements_[i - 1].GetKind();
        if (before == kPathParent) {
            // "../.." cannot be resolved without knowing the folder above.
            ++i;
        } else if (before == kPathRoot || before == kPathFactory || isPlaceholder(before)) {
            // There is nothing above a root or a placeholder, so the parent element is dropped.
            // The index stays, as the next element has moved into its place.
            elements_.erase(elements_.begin() + static_cast<ptrdiff_t>(i));
        } else {
            elements_.erase(elements_.begin() + static_cast<ptrdiff_t>(i - 1),
                            elements_.begin() + static_cast<ptrdiff_t>(i + 1));
            // Steps back to the element that followed the erased pair, which may be another parent
            // element, but never below 1 because the loop reads the element before it.
            i = std::max<size_t>(i - 1, 1);
        }
    }
    Changed();
}

void BPath::MakeAbsolute(const BPath& base)
{
    if (converter_ != nullptr) {
        converter_->MakeAbsolute(base);
        return;
    }
    if (IsAbsolute())
        return;
    BPath result(base);
    result.Append(*this);
    *this = std::move(result);
    Changed();
}

BPath BPath::ResolveAgainst(const BPath& path, const BPath& base)
{
    BPath result(path);
    result.MakeAbsolute(base);
    return result;
}

// Works only between absolute paths with the same root; otherwise the path stays absolute.
// Relative to root/a/c, the path root/a/b/f shares two elements, so one parent element is put in
// front and the result is ../b/f.
void BPath::MakeRelative(const BPath& base)
{
    if (converter_ != nullptr) {
        converter_->MakeRelative(base);
        return;
    }
    if (!IsAbsolute() || !base.IsAbsolute() || !GetRoot().IsEqual(base.GetRoot(), false))
        return;
    const size_t limit = std::min(elements_.size(), base.elements_.size());
    size_t common = 0;
    while (common < limit) {
        const BPathElement& a = elements_[common];
        const BPathElement& b = base.elements_[common];
        if (a.GetKind() != b.GetKind() || a.GetExtra() != b.GetExtra() || a.GetInterned() != b.GetInterned())
            break;
        ++common;
    }
    ElementVector result;
    for (size_t i = common; i < base.elements_.size(); ++i)
        result.emplace_back(std::string_view(), kPathParent);
    result.insert(result.end(), elements_.begin() + static_cast<ptrdiff_t>(common), elements_.end());
    elements_ = std::move(result);
    Changed();
}

namespace {

bool makeInnerPath(BPath& self, const BPath& file, const BPath& inner, uint16_t kind)
{
    if (file.IsEmpty())
        return false;
    if (&file != &self)
        self = file;
    // The kind has to change before Append, which refuses a path that ends in a file element. This
    // is also the mark by which GetType and the splitting functions recognise the container later.
    if (self.GetElementCount() > 0)
        self.SetElementKind(self.GetElementCount() - 1, kind);
    self.Append(inner);
    return true;
}

} // namespace

bool BPath::MakeMonolithPath(const BPath& monolithFile, const BPath& inner)
{
    const BPath innerCopy(inner); // inner may be this path
    return makeInnerPath(*this, monolithFile, innerCopy, kPathMonolith);
}

bool BPath::MakeContainerPath(const BPath& containerFile, const BPath& inner)
{
    const BPath innerCopy(inner);
    return makeInnerPath(*this, containerFile, innerCopy, kPathContainer);
}

// A path of any other type gives two empty outputs and a false answer.
bool BPath::SplitContainerPath(BPath& containerFile, BPath& inner) const
{
    BPath file = GetContainerFilePath();
    BPath rest = GetContainerInnerPath();
    containerFile = std::move(file);
    inner = std::move(rest);
    const int32_t type = GetType();
    return type == kTypeMonolith || type == kTypeContainer;
}

namespace {

size_t findContainerElement(const BPath::ElementVector& elements, int32_t type)
{
    const uint16_t wanted = type == BPath::kTypeMonolith ? kPathMonolith : kPathContainer;
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].GetKind() == wanted)
            return i;
    return elements.size();
}

} // namespace

BPath BPath::GetContainerFilePath() const
{
    BPath result;
    const int32_t type = GetType();
    if (type != kTypeMonolith && type != kTypeContainer)
        return result;
    // GetType has just found such an element, so the search succeeds and the copy holds at least
    // that element. Its kind is set back to file, because the result names the container file
    // itself.
    const size_t at = findContainerElement(elements_, type);
    result.CopyRange(*this, 0, at + 1);
    result.elements_.back().SetKind(kPathFile);
    return result;
}

BPath BPath::GetContainerInnerPath() const
{
    BPath result;
    const int32_t type = GetType();
    if (type != kTypeMonolith && type != kTypeContainer)
        return result;
    // Empty when the path ends at the container. Further container elements behind the first one
    // stay in the inner path with their kinds.
    result.CopyRange(*this, findContainerElement(elements_, type) + 1, elements_.size());
    return result;
}

BPath BPath::GetFileName() const
{
    BPath result;
    if (converter_ != nullptr) {
        result.SetFromString(converter_->GetItemName(), kStyleNative);
        return result;
    }
    if (elements_.empty() || elements_.back().GetKind() != kPathFile)
        return result;
    std::string_view name = elements_.back().GetName();
    // Only paths of the container type lose a leading '<', so "<a.wav" gives "a.wav". The length
    // check keeps a name that is just this character from becoming empty.
    if (GetType() == kTypeContainer && name.size() > 1 && name.front() == '<')
        name.remove_prefix(1);
    result.elements_.emplace_back(name, kPathFile);
    result.Changed();
    return result;
}

namespace {

// The extension's start in a name: after the last '.', the whole rest for a
// leading dot; npos without a dot.
size_t extensionStart(std::string_view name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? dot : dot + 1;
}

void upperAscii(std::string& text)
{
    // Touches ASCII letters only, which leaves the bytes of multi-byte UTF-8 characters intact and
    // does not depend on the locale.
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

} // namespace

// Without the dot: "a.tar.gz" gives "gz". Folders give an empty text even when their name contains
// a dot, as do names without a dot or with one at the end.
std::string BPath::GetExtension(bool upperCase) const
{
    if (converter_ != nullptr || elements_.empty() || elements_.back().GetKind() != kPathFile)
        return {};
    const std::string& name = elements_.back().GetName();
    const size_t start = extensionStart(name);
    if (start == std::string::npos)
        return {};
    std::string extension = name.substr(start);
    if (upperCase)
        upperAscii(extension);
    return extension;
}

// Takes the last element of any kind, so a folder "v1.2" gives "v1". A name whose only dot is the
// leading one is kept whole: ".cfg" stays ".cfg", although GetExtension answers "cfg" for it.
std::string BPath::GetBaseName() const
{
    std::string name;
    if (converter_ != nullptr) {
        AssignAnsiFromUtf8(name, converter_->GetItemName());
    } else if (!elements_.empty()) {
        name = elements_.back().GetName();
    }
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0)
        name.resize(dot);
    return name;
}

BPoolString BPath::GetExtensionAnsi() const
{
    if (converter_ != nullptr || elements_.empty() || elements_.back().GetKind() != kPathFile)
        return BPoolString();
    std::string ansi;
    AssignAnsiFromUtf8(ansi, elements_.back().GetName());
    // The position is searched in the converted text, because the same dot can have another byte
    // offset in the UTF-8 name.
    const size_t start = extensionStart(ansi);
    if (start == std::string::npos || start == ansi.size())
        return BPoolString();
    return BPoolString(ansi.c_str() + start);
}

BPoolString BPath::GetElementNameAnsi(int32_t index) const
{
    const BPathElement* element = GetElement(index);
    if (element == nullptr)
        return BPoolString();
    std::string ansi;
    AssignAnsiFromUtf8(ansi, element->GetName());
    return BPoolString(ansi.c_str());
}

bool BPath::AddExtension(std::string_view extension, int32_t maxLength)
{
    if (converter_ != nullptr || extension.empty() || elements_.empty() || elements_.back().GetKind() != kPathFile)
        return false;
    std::string name = elements_.back().GetName();
    if (maxLength > 0) {
        // The limit covers name, dot and extension. With 8 and "wav" the room is 5 and the name
        // may take 4, so "kick1" is cut to "kic", gets '~' and becomes "kic~.wav", exactly 8. When
        // not even one character of the name would fit, the path is left alone.
        const int64_t room = int64_t{maxLength} - static_cast<int64_t>(extension.size());
        if (room - 1 <= 0)
            return false;
        if (static_cast<int64_t>(name.size()) > room - 1) {
            name.resize(static_cast<size_t>(std::max<int64_t>(room - 2, 0)));
            name += '~';
        }
    }
    // The extension may be given with or without its dot; the name gets just one either way.
    if (extension.front() != '.')
        name += '.';
    name += extension;
    elements_.back().SetName(name);
    Changed();
    return true;
}

BPath BPath::WithoutExtension() const
{
    if (converter_ != nullptr)
        return BPath();
    BPath result(*this);
    if (!result.elements_.empty() && result.elements_.back().GetKind() == kPathFile) {
        result.elements_.back().RemoveExtension();
        result.Changed();
    }
    return result;
}

bool BPath::ReplaceExtension(std::string_view extension, int32_t maxLength)
{
    if (converter_ != nullptr)
        return false;
    *this = WithoutExtension();
    // The old extension is already gone at this point and stays gone when AddExtension refuses,
    // for example for an empty extension.
    return AddExtension(extension, maxLength);
}

void BPath::SanitizeFileName(bool alsoDots)
{
    if (converter_ != nullptr)
        return;
    for (BPathElement& element : elements_) {
        const uint16_t kind = element.GetKind();
        // Container, placeholder and parent elements keep their names.
        if (kind != kPathRoot && kind != kPathFolder && kind != kPathFile)
            continue;
        std::string ansi;
        AssignAnsiFromUtf8(ansi, element.GetName());
        // With alsoDots set, the dot before the extension is replaced as well: "a.wav" becomes
        // "a_wav".
        for (char& c : ansi)
            if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos || (alsoDots && c == '.'))
                c = '_';
        std::string utf8;
        AssignUtf8FromAnsi(utf8, ansi.c_str());
        element.SetName(utf8);
    }
    Changed();
}

void BPath::AddToLastName(const char* text, bool append)
{
    if (converter_ != nullptr || elements_.empty())
        return;
    std::string addition;
    // The text is given in ANSI. Appending puts it behind the extension, so "_1" turns "kick.wav"
    // into "kick.wav_1"; otherwise it goes in front of the name.
    AssignUtf8FromAnsi(addition, text);
    const std::string& name = elements_.back().GetName();
    elements_.back().SetName(append ? name + addition : addition + name);
    Changed();
}

// Changes every element, folders and root included, and not just the file name.
void BPath::MakeUpperCase()
{
    if (converter_ != nullptr)
        return;
    for (BPathElement& element : elements_) {
        std::string ansi;
        AssignAnsiFromUtf8(ansi, element.GetName());
        upperAscii(ansi); // the C locale's toupper
        std::string utf8;
        AssignUtf8FromAnsi(utf8, ansi.c_str());
        element.SetName(utf8);
    }
    Changed();
}

namespace {

bool isMarked(std::string_view name)
{
    // The minimum of 6 is what lets callers take size - 6 characters without wrapping; "<<<>>>"
    // gives an empty name.
    return name.size() >= 6 && name.starts_with("<<<") && name.ends_with(">>>");
}

} // namespace

void BPath::ResolveMonolithMarkers()
{
    for (BPathElement& element : elements_) {
        // A copy, because SetName receives a view into it while the element's own name is
        // replaced. "<<<Kit.qzs>>>" has 13 characters, of which the 7 from position 3 are kept:
        // "Kit.qzs".
        const std::string name = element.GetName();
        if (!isMarked(name))
            continue;
        element.SetName(std::string_view(name).substr(3, name.size() - 6));
        element.SetKind(kPathMonolith);
    }
    Changed();
}

// Like ResolveMonolithMarkers, but only for names with the extension qzx in any case; other marked
// names keep their markers. True when at least one element was changed.
bool BPath::ResolveQzxMarkers()
{
    bool changed = false;
    for (BPathElement& element : elements_) {
        const std::string name = element.GetName();
        if (!isMarked(name))
            continue;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot + 1 + 3 > name.size())
            continue;
        // The extension ends before the three closing marks. In "<<<Kit.qzx>>>" the dot is at 6,
        // so 13 - 3 - 7 = 3 characters are taken from position 7.
        std::string extension = name.substr(dot + 1, name.size() - 3 - (dot + 1));
        for (char& c : extension)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (extension != "qzx")
            continue;
        element.SetName(std::string_view(name).substr(3, name.size() - 6));
        element.SetKind(kPathMonolith);
        changed = true;
    }
    if (changed)
        Changed();
    return changed;
}

BPath BPath::GetPrefix(int32_t count) const
{
    if (converter_ != nullptr)
        return BPath();
    // A negative count means the whole path, as does one that reaches its length.
    // DropLeadingElements treats a negative count as 0 and gives an empty path when the count is
    // too large.
    if (count < 0 || static_cast<size_t>(count) >= elements_.size())
        return *this;
    BPath result;
    result.CopyRange(*this, 0, static_cast<size_t>(count));
    return result;
}

BPath BPath::DropLeadingElements(int32_t count) const
{
    BPath result;
    if (converter_ == nullptr)
        result.CopyRange(*this, static_cast<size_t>(std::max(count, 0)), elements_.size());
    return result;
}

BPath BPath::GetFolder() const
{
    if (converter_ != nullptr)
        return BPath();
    // A path that does not end in a file is taken as a folder already and is returned whole. For a
    // file directly inside a container, the result ends in the container element.
    if (elements_.empty() || elements_.back().GetKind() != kPathFile)
        return *this;
    BPath result;
    result.CopyRange(*this, 0, elements_.size() - 1);
    return result;
}

BPath BPath::GetRoot() const
{
    BPath result;
    if (converter_ == nullptr && !elements_.empty() && elements_.front().GetKind() == kPathRoot)
        result.CopyRange(*this, 0, 1);
    return result;
}

bool BPath::RemoveTrailingFolders(int32_t count)
{
    if (converter_ != nullptr || (!elements_.empty() && elements_.back().GetKind() == kPathFile))
        return false;
    // Limited to the elements there are: 5 on a path of three empties it, root included. A path
    // that ends in a file is refused rather than shortened.
    const size_t remove = std::min(static_cast<size_t>(std::max(count, 0)), elements_.size());
    elements_.erase(elements_.end() - static_cast<ptrdiff_t>(remove), elements_.end());
    Changed();
    return true;
}

void BPath::MakeFolder()
{
    if (converter_ == nullptr && !elements_.empty() && elements_.back().GetKind() == kPathFile) {
        elements_.back().SetKind(kPathFolder);
        Changed();
    }
}

// Turns the last element into a file whatever its kind was, while MakeFolder changes only a file
// element.
void BPath::MakeFile()
{
    if (converter_ == nullptr && !elements_.empty()) {
        elements_.back().SetKind(kPathFile);
        Changed();
    }
}

// --- Placeholders ----------------------------------------------------------------

namespace {

// Shared by all paths and not owned: whoever installs a provider has to keep it alive while paths
// are resolved. With none installed, placeholders stay unresolved.
const BPathFolderProvider* folderProvider = nullptr;

} // namespace

void BPath::SetFolderProvider(const BPathFolderProvider* provider)
{
    folderProvider = provider;
}

BPath BPath::ResolvePlaceholder(const BPath& base) const
{
    if (converter_ == nullptr && !elements_.empty()) {
        const uint16_t first = elements_.front().GetKind();
        // The placeholder is replaced only by a folder that exists. Otherwise the path comes back
        // unchanged, so callers can still recognise it by its first element.
        if ((isPlaceholder(first) || first == kPathFactory) && !base.IsEmpty() && base.Exists()) {
            BPath result(base);
            // The base may end in a file element, and further elements can follow only a folder.
            result.MakeFolder();
            // Skips the first element, the placeholder, whose place the base has taken.
            result.elements_.insert(result.elements_.end(), elements_.begin() + 1, elements_.end());
            result.Changed();
            return result;
        }
    }
    return *this;
}

BPath BPath::ResolveAgainstCommonFiles() const
{
    return ResolvePlaceholder(folderProvider != nullptr ? folderProvider->GetCommonFilesFolder() : BPath());
}

BPath BPath::ResolveAgainstLibrary(int32_t libraryId, int32_t secondKey) const
{
    return ResolvePlaceholder(folderProvider != nullptr ? folderProvider->GetLibraryFolder(libraryId, secondKey)
                                                        : BPath());
}

void BPath::ReplacePrefix(const BPath& base, BPath& out, bool mustExist) const
{
    const bool rooted = converter_ != nullptr || IsAbsolute();
    if (!rooted || converter_ != nullptr || !StartsWith(base, false) || (mustExist && (base.IsEmpty() || !base.Exists()))) {
        out = *this;
        return;
    }
    // Built apart from out, which may be this very path, and moved there only when the remaining
    // elements have been copied.
    BPath result;
    result.elements_.emplace_back(std::string_view(), kPathLibraryUnnumbered);
    result.elements_.insert(result.elements_.end(), elements_.begin() + static_cast<ptrdiff_t>(base.elements_.size()),
                            elements_.end());
    result.Changed();
    out = std::move(result);
}

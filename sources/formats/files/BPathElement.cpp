#include "formats/files/BPathElement.h"

#include "formats/files/LibraryFolders.h"

#include "gp/StringPool.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"

#include <algorithm>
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

void BPathElement::RemoveExtension()
{
    const std::string& name = GetName();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0)
        SetName(std::string_view(name).substr(0, dot));
}

// --- Code pages ----------------------------------------------------------------

void AssignUtf8FromAnsi(std::string& out, const char* text)
{
    out.clear();
    if (text == nullptr || text[0] == '\0')
        return;
    out = OV::GP::convertToUTF8(text, OV::GP::kNulTerminated, OV::GP::kSystemAnsi);
}

void AssignAnsiFromUtf8(std::string& out, std::string_view text)
{
    out.clear();
    size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++at;
            continue;
        }
        size_t length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        length = std::min(length, text.size() - at);
        bool replaced = false;
        const std::string piece = OV::GP::convertFromUTF8(text.data() + at, length, OV::GP::kSystemAnsi, &replaced);
        out += replaced || piece.empty() ? std::string("_") : piece;
        at += length;
    }
}

// --- Encoded text ------------------------------------------------------------------

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendHex(std::string& text, uint32_t value, size_t digits)
{
    for (size_t place = digits; place-- > 0;)
        text += place < 8 ? kHexDigits[(value >> (4 * place)) & 0xF] : '0';
}

bool hexValue(char c, uint16_t& value)
{
    if (c >= '0' && c <= '9')
        value = static_cast<uint16_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
        value = static_cast<uint16_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        value = static_cast<uint16_t>(c - 'A' + 10);
    else
        return false;
    return true;
}

// Exactly `digits` decimal digits at the text's start.
bool readDecimal(std::string_view text, size_t digits, size_t& value)
{
    if (text.size() < digits)
        return false;
    value = 0;
    for (size_t i = 0; i < digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<size_t>(text[i] - '0');
    }
    return true;
}

// Exactly `digits` hex digits, right-aligned into the value, which must fit.
bool readHex(std::string_view text, size_t digits, uint16_t& value)
{
    if (text.size() < digits)
        return false;
    uint32_t wide = 0;
    for (size_t i = 0; i < digits; ++i) {
        uint16_t nibble = 0;
        if (!hexValue(text[i], nibble))
            return false;
        wide = (wide << 4) | nibble;
        if (wide > 0xFFFF)
            return false;
    }
    value = static_cast<uint16_t>(wide);
    return true;
}

// A length field of `digits` digits. Where only a field that needs more than
// three is wider, it never starts with 0.
bool readLength(std::string_view text, size_t digits, bool fixed, size_t& value)
{
    if (!fixed && digits > 3 && (text.empty() || text[0] == '0'))
        return false;
    return readDecimal(text, digits, value);
}

// Zero-padded to at least `digits`; answers the digits written.
size_t appendLength(std::string& text, size_t length, size_t digits)
{
    const std::string number = std::to_string(length);
    if (number.size() < digits)
        text.append(digits - number.size(), '0');
    text += number;
    return std::max(digits, number.size());
}

bool hasName(uint16_t kind)
{
    return kind == kPathRoot || kind == kPathFolder || kind == kPathFile || kind == kPathMonolith ||
           kind == kPathContainer;
}

} // namespace

uint16_t ParseHex4(std::string_view text)
{
    uint16_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        uint16_t nibble = 0;
        if (i >= text.size() || !hexValue(text[i], nibble))
            return static_cast<uint16_t>(value << 4);
        value = static_cast<uint16_t>((value << 4) | nibble);
    }
    return value;
}

size_t EscapedNameLength(std::string_view name)
{
    size_t length = 0;
    for (const char16_t unit : OV::GP::utf8ToWide(std::string(name)))
        length += unit < 32 || unit >= 128 ? 5 : unit == u'%' ? 2 : 1;
    return length;
}

void AppendEscapedName(std::string& text, std::string_view name, bool append)
{
    if (!append)
        text.clear();
    for (const char16_t unit : OV::GP::utf8ToWide(std::string(name))) {
        if (unit < 32 || unit >= 128) {
            text += '%';
            appendHex(text, unit, 4);
        } else if (unit == u'%') {
            text += "%%";
        } else {
            text += static_cast<char>(unit);
        }
    }
}

bool DecodeTokenText(std::string& out, std::string_view coded, bool ansi)
{
    out.clear();
    if (ansi) {
        AssignUtf8FromAnsi(out, std::string(coded).c_str());
        return true;
    }
    std::u16string units;
    size_t at = 0;
    while (at < coded.size()) {
        if (coded[at] != '%') {
            units += static_cast<char16_t>(static_cast<unsigned char>(coded[at]));
            ++at;
        } else if (at + 1 < coded.size() && coded[at + 1] == '%') {
            units += u'%';
            at += 2;
        } else {
            // An escape cut by the token's end would take characters of the next token.
            if (at + 5 > coded.size())
                return false;
            units += static_cast<char16_t>(ParseHex4(coded.substr(at + 1, 4)));
            at += 5;
        }
    }
    out = OV::GP::toUTF8(units);
    return true;
}

size_t BPathElement::EscapedLength(std::string_view name)
{
    return EscapedNameLength(name);
}

size_t BPathElement::ToToken(std::string& text, size_t digits) const
{
    const std::string& name = GetName();
    switch (kind_) {
    case kPathRoot: text += 'v'; break;
    case kPathFolder: text += 'd'; break;
    case kPathParent: text += 'b'; return 3;
    case kPathFile: text += "F00000"; break;
    case kPathLibrary:
    case kPathLibraryCoded: {
        // The extra as it is, right-aligned: three hex digits, four from 0x1000.
        const size_t width = std::max<size_t>(digits, extra_ > 0xFFF ? 4 : 3);
        text += 'C';
        appendHex(text, extra_, width);
        return width;
    }
    case kPathFactory: text += 'k'; return 3;
    case kPathMonolith: text += 'm'; break;
    case kPathContainer: text += 'M'; break;
    case kPathLibraryUnnumbered: text += 'L'; return 3;
    default: return 3; // kind 7 and unknown kinds are not written
    }
    const size_t width = appendLength(text, EscapedNameLength(name), digits);
    if (kind_ == kPathFile)
        text += "000";
    AppendEscapedName(text, name, true);
    return width;
}

bool BPathElement::HasToken() const
{
    return kind_ >= kPathRoot && kind_ <= kPathLibraryUnnumbered && kind_ != kPathEmpty;
}

bool BPathElement::IsReadBackAs(const PathToken& read) const
{
    if (kind_ == kPathLibrary || kind_ == kPathLibraryCoded)
        return read.kind == kPathLibraryCoded && read.extra == extra_;
    return read.kind == kind_ && (!hasName(kind_) || read.name == GetName());
}

size_t ReadPathToken(std::string_view text, bool ansiNames, PathTokenReading reading, PathToken& token)
{
    if (text.empty())
        return 0;
    size_t at = 0;
    if (text[0] == 'x') {
        if (reading.fixed || text.size() < 7)
            return 0;
        at = 6;
    }
    const char code = text[at++];
    if (reading.fixed && std::string_view("vdFmMbkLC").find(code) == std::string_view::npos)
        return 0;
    const size_t numberDigits = reading.digits;
    const bool fixed = reading.fixed;
    // A name of `length` characters after `at`, then `skip` more.
    auto takeName = [&](size_t length, size_t skip, uint16_t kind) -> size_t {
        if (length > text.size() - at || skip > text.size() - at - length)
            return 0;
        std::string name;
        if (!DecodeTokenText(name, text.substr(at, length), ansiNames))
            return 0;
        token = {kind, 0, std::move(name)};
        return at + length + skip;
    };
    // Tokens without a wide number field exist in one width only.
    const bool wideField = code == 'v' || code == 'd' || code == 'g' || code == 's' || code == 'm' || code == 'M' ||
                           code == 'a' || code == 'f' || code == 'F' || code == 'C';
    if (!fixed && numberDigits != 3 && !wideField)
        return 0;
    size_t length = 0;
    size_t skip = 0;
    switch (code) {
    case 'v':
    case 'd':
    case 'g':
    case 's':
    case 'm':
    case 'M': {
        if (!readLength(text.substr(at), numberDigits, fixed, length))
            return 0;
        at += numberDigits;
        const uint16_t kind = code == 'v' ? kPathRoot : code == 'm' ? kPathMonolith : code == 'M' ? kPathContainer : kPathFolder;
        return takeName(length, 0, kind);
    }
    case 'a':
        if (at >= text.size() || !readLength(text.substr(at + 1), numberDigits, fixed, length))
            return 0;
        at += 1 + numberDigits;
        return takeName(length, 0, kPathFolder);
    case 'F':
        if (text.size() - at < 5)
            return 0;
        at += 5;
        [[fallthrough]];
    case 'f':
        if (!readLength(text.substr(at), numberDigits, fixed, length) ||
            !readDecimal(text.substr(at + numberDigits), 3, skip))
            return 0;
        at += numberDigits + 3;
        return takeName(length, skip, kPathFile);
    case 'b':
    case 'k':
    case 'L':
        token = {code == 'b' ? kPathParent : code == 'k' ? kPathFactory : kPathLibraryUnnumbered, 0, {}};
        return at;
    case 'c':
        if (!readDecimal(text.substr(at), 3, length))
            return 0;
        token = {kPathLibraryCoded, static_cast<uint16_t>(ToLibraryBcd(static_cast<uint32_t>(length))), {}};
        return at + 3;
    case 'C': {
        // Three hex digits, or four for a value from 0x1000 on; right-aligned,
        // as written.
        uint16_t value = 0;
        const bool width = fixed || numberDigits == 3 || (numberDigits == 4 && at < text.size() && text[at] != '0');
        if (!width || !readHex(text.substr(at), numberDigits, value))
            return 0;
        token = {kPathLibraryCoded, value, {}};
        return at + numberDigits;
    }
    default:
        if (reading.strict)
            return 0;
        // Unknown codes make an element without kind, as older readers did.
        token = {};
        return at;
    }
}

size_t BPathElement::ParsePersistent(std::string_view text, bool ansiNames, PathTokenReading reading)
{
    PathToken token;
    const size_t used = ReadPathToken(text, ansiNames, reading, token);
    if (used != 0)
        *this = BPathElement(token.name, token.kind, token.extra);
    return used;
}

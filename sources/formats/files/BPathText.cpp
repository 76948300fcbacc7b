// The text forms of a path: plain text in the separator styles, the stored text
// of patch files, the encoded text of settings and the binary stream form.
#include "formats/files/BPath.h"

#include "formats/files/LibraryFolders.h"

#include "gp/Stream.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Style 0, the style every caller uses unless it passes one, is this system's
// own: "/" on Linux where the Windows program writes "\\".
char separatorOf(int32_t style)
{
    switch (style) {
    case BPath::kStyleNative:
    case BPath::kStyleSlash: return '/';
    case BPath::kStyleColon: return ':';
    case BPath::kStyleWindows: return '\\';
    default: return '\0';
    }
}

void appendSeparator(std::string& out, char separator)
{
    if (separator != '\0')
        out += separator;
}

void formatElement(std::string& out, const BPathElement& element, int32_t style)
{
    const char separator = separatorOf(style);
    const std::string& name = element.GetName();
    switch (element.GetKind()) {
    case kPathRoot:
        if (style == BPath::kStyleNative) {
            if (!name.empty())
                out += name + ':';
            out += '/';
        } else if (style == BPath::kStyleWindows) {
            // The nameless root is this system's "/"; "\" reads back as it.
            if (!name.empty())
                out += (name.size() == 1 ? name : std::string("C")) + ':';
            out += '\\';
        } else if (style == BPath::kStyleColon) {
            out += name.empty() ? std::string("Macintosh HD") : name;
            out += ':';
        } else if (style == BPath::kStyleSlash) {
            out += '/';
            if (!name.empty())
                out += name + ":/";
        } else if (!name.empty()) {
            out += name + ':';
        }
        break;
    case kPathFolder:
        out += name;
        appendSeparator(out, separator);
        break;
    case kPathParent:
        if (style != BPath::kStyleColon)
            out += "..";
        appendSeparator(out, separator);
        break;
    case kPathFile: out += name; break;
    case kPathLibrary:
    case kPathLibraryCoded:
    case kPathLibraryUnnumbered:
        out += "<LIBRARY>";
        appendSeparator(out, separator);
        break;
    case kPathFactory:
        out += "<FACTORY>";
        appendSeparator(out, separator);
        break;
    case kPathMonolith:
    case kPathContainer:
        out += "<<<" + name + ">>>";
        appendSeparator(out, separator);
        break;
    default: break;
    }
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What a relative text begins with where it has to be told from another.
std::string_view relativeMarker(int32_t style)
{
    switch (style) {
    case BPath::kStyleNative:
    case BPath::kStyleSlash: return "./";
    case BPath::kStyleWindows: return ".\\";
    case BPath::kStyleColon: return ":";
    default: return {};
    }
}

bool isRelative(const BPath& path)
{
    return path.GetElementCount() > 0 && path.GetElement(0)->GetKind() != kPathRoot;
}

// A relative text goes without its marker unless it would read as another
// path: in the colon style a text without a leading colon begins with a
// volume; elsewhere a first name like "m:" reads as a drive, and an empty one
// as the root or a network path (the slash style reads it back as it is).
bool needsRelativeMarker(const BPath& path, int32_t style)
{
    if (!isRelative(path))
        return false;
    if (style == BPath::kStyleColon)
        return true;
    const BPathElement& first = *path.GetElement(0);
    if (first.GetKind() != kPathFolder && first.GetKind() != kPathFile)
        return false;
    const std::string& name = first.GetName();
    return (name.empty() && style != BPath::kStyleSlash) || (name.size() >= 2 && name[1] == ':');
}

} // namespace

void BPath::ParseText(const std::string& text, int32_t style)
{
    Clear();
    const char separator = separatorOf(style);
    size_t at = 0;
    const auto addRoot = [this](std::string_view name) { elements_.emplace_back(name, kPathRoot); };

    if (style == kStyleWindows) {
        if (text.starts_with("\\\\"))
            return; // network paths have no place here
        if (text.starts_with("\\")) {
            addRoot({});
            at = 1;
        } else if (text.starts_with(".\\")) {
            at = 2;
        } else if (text.size() >= 3 && text[1] == ':' && text[2] == '\\') {
            char drive = text[0];
            if (drive >= 'a' && drive <= 'z')
                drive = static_cast<char>(drive - 'a' + 'A');
            addRoot(std::string_view(&drive, 1));
            at = 3;
        }
    } else if (style == kStyleColon) {
        const size_t colon = text.find(':');
        if (colon == 0) {
            at = 1;
        } else if (colon == std::string::npos) {
            addRoot(text);
            Changed();
            return;
        } else {
            addRoot(std::string_view(text).substr(0, colon));
            at = colon + 1;
        }
    } else if (style == kStyleSlash || style == kStyleNative) {
        if (text.starts_with("./")) {
            at = 2;
        } else {
            const size_t letter = style == kStyleSlash && text.starts_with("/") ? 1 : 0;
            if (text.size() >= letter + 3 && isLetter(text[letter]) && text[letter + 1] == ':' && text[letter + 2] == '/') {
                addRoot(std::string_view(text).substr(letter, 1));
                at = letter + 3;
            } else if (text.starts_with("/")) {
                // This system's root. (The slash style of other systems makes
                // it a nameless first folder.)
                if (style == kStyleNative) {
                    addRoot({});
                    at = 1;
                }
            }
        }
    }

    while (at < text.size()) {
        if (style == kStyleColon) {
            if (text[at] == ':') {
                elements_.emplace_back(std::string_view(), kPathParent);
                ++at;
                continue;
            }
        } else if (separator != '\0' && text.compare(at, 3, std::string("..") + separator) == 0) {
            elements_.emplace_back(std::string_view(), kPathParent);
            at += 3;
            continue;
        }
        const size_t end = separator != '\0' ? text.find(separator, at) : std::string::npos;
        if (end == std::string::npos) {
            elements_.emplace_back(std::string_view(text).substr(at), kPathFile);
            break;
        }
        elements_.emplace_back(std::string_view(text).substr(at, end - at), kPathFolder);
        at = end + 1;
    }
    Changed();
}

void BPath::SetFromString(const char* text, int32_t style)
{
    if (text == nullptr || text[0] == '\0') {
        Clear();
        return;
    }
    ParseText(text, style);
}

void BPath::SetFromAnsiString(const char* text, int32_t style)
{
    std::string utf8;
    AssignUtf8FromAnsi(utf8, text);
    SetFromString(utf8, style);
}

void BPath::SetFromWideString(const std::u16string& text, int32_t style)
{
    SetFromString(OV::GP::toUTF8(text), style);
}

void BPath::SetFromWString(const std::wstring& text)
{
    // The general-purpose library's texts are UTF-8 here; wchar_t holds UTF-32.
    SetFromString(OV::GP::toUTF8(std::u32string(text.begin(), text.end())), kStyleNative);
}

namespace {

constexpr const char* kUnsupportedPath = "### unsupported path ###";

// Stored texts written on Windows use backslashes; in the native style they are
// read in their own form.
int32_t storedStyle(std::string_view text, int32_t style)
{
    if (style != BPath::kStyleNative || text.find('\\') == std::string_view::npos)
        return style;
    const bool drive = text.size() >= 3 && text[1] == ':' && text[2] == '\\';
    if (drive || text.front() == '\\' || text.find('/') == std::string_view::npos)
        return BPath::kStyleWindows;
    return style;
}

// The stored reader takes a text beginning with ":::" for a monolith path, a
// native text with a backslash for one written on Windows and a second
// character ':' for a drive, all in the ANSI code page; a relative text that
// would be taken so is marked as relative.
void markStoredRelativeText(std::string& ansi, const BPath& path, int32_t style)
{
    const std::string_view marker = relativeMarker(style);
    if (!isRelative(path) || marker.empty() || ansi.starts_with(marker))
        return;
    const bool drive = ansi.size() >= 2 && ansi[1] == ':';
    if (drive || ansi.starts_with(":::") || storedStyle(ansi, style) != style)
        ansi.insert(0, marker);
}

// Placeholder names at the start of a stored text become their kinds.
void resolvePlaceholderNames(BPath& path)
{
    const BPathElement* first = path.GetElement(0);
    if (first == nullptr || first->GetKind() != kPathFolder)
        return;
    if (first->GetName() == "<LIBRARY>")
        path.SetElementKind(0, kPathLibraryUnnumbered);
    else if (first->GetName() == "<FACTORY>")
        path.SetElementKind(0, kPathFactory);
    else
        return;
    BPath rest = path.DropLeadingElements(1);
    BPath result;
    result.AddElement(std::string_view(), path.GetElement(0)->GetKind());
    result.Append(rest);
    path = std::move(result);
}

} // namespace

bool BPath::SetFromStoredString(const BPoolString& stored, int32_t style)
{
    const std::string text = stored.c_str();
    if (text.empty())
        return false;
    if (!text.starts_with(":::")) {
        SetFromAnsiString(text.c_str(), storedStyle(text, style));
        resolvePlaceholderNames(*this);
        return true;
    }
    if (text.size() < 4)
        return false;
    switch (text[3]) {
    case 'd':
    case 'e':
    case 'g':
    case 'i':
    case 's':
        Clear();
        AddElement(kUnsupportedPath, kPathFile);
        return true;
    case 'm': break;
    default: return false;
    }
    // ":::m", three digits L, L characters of the monolith file, the inner path.
    size_t length = 0;
    for (size_t i = 4; i < 7; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;
        length = length * 10 + static_cast<size_t>(text[i] - '0');
    }
    if (length > text.size() - 7)
        return false;
    const std::string fileText = text.substr(7, length);
    const std::string innerText = text.substr(7 + length);
    BPath file;
    file.SetFromAnsiString(fileText.c_str(), storedStyle(fileText, style));
    resolvePlaceholderNames(file);
    file.Normalize();
    BPath inner;
    inner.SetFromAnsiString(innerText.c_str(), storedStyle(innerText, style));
    if (inner.GetElementCount() > 0 && inner.GetElement(0)->GetKind() == kPathRoot)
        inner = inner.DropLeadingElements(1);
    if (file.IsEmpty())
        return true;
    file.MakeFile();
    MakeMonolithPath(file, inner);
    return true;
}

std::string BPath::ToStoredString(int32_t style) const
{
    const auto storedText = [style](const BPath& path) {
        std::string text;
        path.Format(text, style);
        std::string ansi;
        AssignAnsiFromUtf8(ansi, text);
        markStoredRelativeText(ansi, path, style);
        return ansi;
    };
    if (GetType() != kTypeMonolith)
        return storedText(*this);
    BPath file;
    BPath inner;
    SplitContainerPath(file, inner);
    const std::string fileText = storedText(file);
    if (fileText.size() > 999)
        return {};
    const std::string digits = std::to_string(fileText.size());
    return ":::m" + std::string(3 - digits.size(), '0') + digits + fileText + storedText(inner);
}

void BPath::Format(std::string& out, int32_t style, bool reverse) const
{
    out.clear();
    if (converter_ != nullptr || elements_.empty())
        return;
    size_t room = 30;
    for (const BPathElement& element : elements_)
        room += element.GetName().size() + 1;
    out.reserve(room);
    if (reverse) {
        for (size_t i = elements_.size(); i-- > 0;)
            formatElement(out, elements_[i], style);
    } else {
        if (needsRelativeMarker(*this, style))
            out += relativeMarker(style);
        for (const BPathElement& element : elements_)
            formatElement(out, element, style);
    }
}

void BPath::FormatPlain(std::string& out, int32_t style) const
{
    if (converter_ == nullptr)
        Format(out, style);
}

std::string BPath::ToString(int32_t style) const
{
    if (converter_ != nullptr)
        return converter_->GetItemName();
    std::string out;
    Format(out, style);
    return out;
}

BPoolString BPath::ToAnsiString(int32_t style) const
{
    if (converter_ != nullptr)
        return BPoolString();
    std::string ansi;
    ToAnsiStdString(ansi, style);
    return BPoolString(ansi.c_str());
}

BPoolString BPath::ToAnsiStringEx(bool reverse, int32_t style) const
{
    std::string text;
    if (converter_ != nullptr)
        text = converter_->GetItemName();
    else
        Format(text, style, reverse);
    std::string ansi;
    AssignAnsiFromUtf8(ansi, text);
    return BPoolString(ansi.c_str());
}

void BPath::ToAnsiStdString(std::string& out, int32_t style) const
{
    out.clear();
    if (converter_ != nullptr)
        return;
    std::string text;
    Format(text, style);
    AssignAnsiFromUtf8(out, text);
}

void BPath::ToWideString(std::u16string& out, int32_t style) const
{
    out.clear();
    if (converter_ == nullptr)
        out = OV::GP::utf8ToWide(ToString(style));
}

namespace {

// The tokens after the "@", their widths tried as earlier builds wrote them;
// false when no reading reaches the end of the text.
bool SearchEncodedTokens(std::string_view text, bool ansiNames, bool strict, std::vector<PathToken>& tokens)
{
    constexpr size_t kMaxNumberDigits = 6;
    struct Choice {
        size_t at;
        size_t digits;
    };
    tokens.clear();
    // Positions from which no reading reaches the end, so that the search
    // visits each position once.
    std::vector<bool> dead(text.size() + 1, false);
    std::vector<Choice> choices;
    size_t at = 0;
    size_t digits = 3;
    while (at < text.size()) {
        PathToken token;
        size_t used = 0;
        for (; !dead[at] && digits <= kMaxNumberDigits; ++digits) {
            used = ReadPathToken(text.substr(at), ansiNames, {digits, strict, false}, token);
            if (used != 0 && !dead[at + used])
                break;
            used = 0;
        }
        if (used != 0) {
            choices.push_back({at, digits});
            tokens.push_back(std::move(token));
            at += used;
            digits = 3;
            continue;
        }
        dead[at] = true;
        if (choices.empty())
            return false;
        at = choices.back().at;
        digits = choices.back().digits + 1;
        choices.pop_back();
        tokens.pop_back();
    }
    return true;
}

} // namespace

BPoolString BPath::GetPersistentText() const
{
    if (converter_ != nullptr)
        return BPoolString(converter_->GetPersistentText().c_str());
    std::string text = "@";
    size_t digits = 3;
    for (const BPathElement& element : elements_)
        digits = std::max(digits, element.ToToken(text));
    // Earlier builds wrote a field only as wide as it needs and read the widths
    // back by trying them. Where that finds another path (a name beginning with
    // a digit, a library number followed by a parent step), the text gives one
    // width to every field instead; the other texts stay as they were written.
    if (digits > 3 && !ReadsBackAsWritten(text)) {
        text = "@" + std::string(1, kFixedWidthMark) + std::to_string(digits);
        for (const BPathElement& element : elements_)
            element.ToToken(text, digits);
    }
    return BPoolString(text.c_str());
}

bool BPath::ReadsBackAsWritten(const std::string& text) const
{
    // Unknown codes never match a written element, so the strict reading is
    // the one that can.
    std::vector<PathToken> tokens;
    if (!SearchEncodedTokens(std::string_view(text).substr(1), false, true, tokens))
        return false;
    size_t at = 0;
    for (const BPathElement& element : elements_) {
        if (!element.HasToken())
            continue;
        if (at == tokens.size() || !element.IsReadBackAs(tokens[at]))
            return false;
        ++at;
    }
    return at == tokens.size();
}

bool BPath::SetFromPersistentText(const BPoolString& text, bool ansiNames)
{
    return SetFromPersistentText(text.GetData(), ansiNames);
}

bool BPath::SetFromPersistentText(const char* text, bool ansiNames)
{
    Clear();
    if (text == nullptr)
        return false;
    const std::string_view view(text);
    if (view.starts_with("#")) {
        converter_ = TConvertWrapper::FromPersistentText(view.substr(1));
        return converter_ != nullptr;
    }
    if (!view.starts_with("@"))
        return false;
    const std::string_view tokens = view.substr(1);
    if (tokens.size() > 1 && tokens[0] == kFixedWidthMark && tokens[1] >= '0' && tokens[1] <= '9') {
        if (ParseFixedWidthTokens(tokens.substr(1), ansiNames)) {
            Changed();
            return true;
        }
        Clear();
        return false;
    }
    // A length of 1000 or more has four digits or more, and a name may begin
    // with a digit; so the width of a token's number shows only in whether the
    // rest of the text reads to its end. Known codes are tried first, then the
    // unknown ones that older readers took as empty elements.
    for (const bool strict : {true, false}) {
        if (ParseEncodedTokens(tokens, ansiNames, strict)) {
            Changed();
            return true;
        }
    }
    Clear();
    return false;
}

bool BPath::ParseFixedWidthTokens(std::string_view text, bool ansiNames)
{
    // The width, then the tokens; no token code is a digit.
    constexpr size_t kMaxDigits = 19;
    size_t digits = 0;
    size_t at = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        digits = digits * 10 + static_cast<size_t>(text[at] - '0');
        if (digits > kMaxDigits)
            return false;
    }
    if (digits <= 3)
        return false;
    elements_.clear();
    const PathTokenReading reading{digits, true, true};
    while (at < text.size()) {
        BPathElement element;
        const size_t used = element.ParsePersistent(text.substr(at), ansiNames, reading);
        if (used == 0)
            return false;
        elements_.push_back(element);
        at += used;
    }
    return true;
}

bool BPath::ParseEncodedTokens(std::string_view text, bool ansiNames, bool strict)
{
    std::vector<PathToken> tokens;
    elements_.clear();
    if (!SearchEncodedTokens(text, ansiNames, strict, tokens))
        return false;
    for (const PathToken& token : tokens)
        elements_.emplace_back(token.name, token.kind, token.extra);
    return true;
}

// --- Binary stream form ---------------------------------------------------------

namespace {

bool hasName(int32_t kind)
{
    return kind == kPathRoot || kind == kPathFolder || kind == kPathFile || kind == kPathMonolith || kind == kPathContainer;
}

} // namespace

bool BPath::Read(OV::GP::Stream& stream)
{
    Clear();
    const int32_t count = stream.readInt32();
    if (!stream.isGood())
        return false;
    if (count == -1) {
        const std::string text = stream.readString();
        if (!stream.isGood())
            return false;
        std::string_view view(text);
        if (view.starts_with("#"))
            view.remove_prefix(1);
        converter_ = TConvertWrapper::FromPersistentText(view);
        return converter_ != nullptr;
    }
    if (count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t kind = stream.readUInt8();
        if (!stream.isGood() || kind > kPathLibraryUnnumbered)
            return false;
        BPathElement element(std::string_view(), kind);
        if (hasName(kind)) {
            element.SetName(stream.readWString());
        } else if (kind == kPathLibrary || kind == kPathLibraryCoded) {
            const uint16_t number = stream.readUInt16();
            if (kind == kPathLibrary) {
                // A plain decimal library number; kept as binary-coded decimal.
                element.SetKind(kPathLibraryCoded);
                element.SetExtra(static_cast<uint16_t>(ToLibraryBcd(number)));
            } else {
                element.SetExtra(number);
            }
        }
        if (!stream.isGood())
            return false;
        elements_.push_back(element);
        Changed();
    }
    Changed();
    return stream.isGood();
}

bool BPath::Write(OV::GP::Stream& stream) const
{
    if (converter_ != nullptr) {
        stream.writeInt32(-1);
        stream.writeString(converter_->GetPersistentText());
        return stream.isGood();
    }
    stream.writeInt32(static_cast<int32_t>(elements_.size()));
    for (const BPathElement& element : elements_) {
        if (!stream.isGood())
            return false;
        const uint16_t kind = element.GetKind();
        stream.writeUInt8(static_cast<uint8_t>(kind));
        if (hasName(kind))
            stream.writeWString(element.GetName());
        else if (kind == kPathLibrary || kind == kPathLibraryCoded)
            stream.writeUInt16(element.GetExtra());
    }
    return stream.isGood();
}

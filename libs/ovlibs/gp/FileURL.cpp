/*
 * Converts absolute path texts to file URLs and back, and escapes other text for use in URLs.
 * Writing looks at the start of the path to choose the URL's form and then escapes byte by byte.
 * Reading splits off the host first, mends old drive forms and decodes last, so an escaped
 * separator cannot move the end of the host. The FilePath members and fileURLOfPathText are thin
 * layers over these two directions, and no state is kept between calls.
 */
#include "gp/FileURL.h"

#include "gp/FilePath.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"
#include "platform/PercentCoding.h"

#include <algorithm>

namespace OV::GP {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The byte is unsigned so that the shift gives an index of 0 to 15 for bytes of 128 or more too:
// 0xE9 appends "%E9".
void appendEscape(std::string& out, unsigned char byte)
{
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

// The colon must be followed by the end or by "/": "C:" and "C:/x" pass, "C:x" does not.
bool isDriveText(const std::string& text, size_t at)
{
    if (text.size() < at + 2 || text[at + 1] != ':')
        return false;
    const char c = text[at];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter && (text.size() == at + 2 || text[at + 2] == '/');
}

// "C|" is how early file URLs wrote a drive.
void mendOldDriveBar(std::string& text, size_t at)
{
    if (text.size() >= at + 2 && text[at + 1] == '|' && (text.size() == at + 2 || text[at + 2] == '/')) {
        text[at + 1] = ':';
        // The bar is replaced on trial and put back when no letter precedes it: "C|/x" becomes
        // "C:/x", "1|/x" stays.
        if (!isDriveText(text, at))
            text[at + 1] = '|';
    }
}

// The prefix must be given in lower case, since only the text's letters are folded.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Characters that a URL cannot carry as they are; "\" is left for toFileURLText.
bool needsEscapeInURL(unsigned char c)
{
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '%':
    case '{':
    case '}':
    case '|':
    case '^':
    case '`':
        return true;
    default:
        return c <= 0x20 || c >= 0x7F;
    }
}

// The characters the system's path-to-URL conversion escapes: the unsafe ones
// of a URL with "\", "&", "[" and "]", and "#" and "?", which would end a file
// URL's path. Other punctuation ("(", "+", "@", "~" ...) stays as it is.
std::string encodePath(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // "%" counts as unsafe, so a file named "50%" is written "50%25" and decodes to its own
        // name again.
        const bool escape = needsEscapeInURL(c) || c == '\\' || c == '#' || c == '?' || c == '&' || c == '[' || c == ']';
        if (escape)
            appendEscape(out, c);
        else
            out += ch;
    }
    return out;
}

} // namespace

std::string pathTextToFileURL(const std::string& path)
{
    if (path.empty())
        return {};
    // The server becomes the host; without a server name ("//", "///x") the host
    // stays empty and the whole text is the URL's path, or it would read back as
    // another path or none.
    if (path.size() >= 2 && path[0] == '/' && path[1] == '/')
        return (path.size() > 2 && path[2] != '/' ? "file:" : "file://") + encodePath(path);
    if (path[0] == '/')
        return "file://" + encodePath(path);
    if (isDriveText(path, 0))
        return "file:///" + path.substr(0, 2) + encodePath(path.substr(2));
    return {}; // a relative path has no URL
}

bool percentDecode(const std::string& text, std::string& out)
{
    return platform::percentDecode(text, out);
}

bool fileURLToPath(const std::string& url, std::string& path)
{
    if (!startsWithNoCase(url, "file:"))
        return false;
    std::string rest = url.substr(5);
    std::string prefix;
    // "file:/x" has no host part; it skips this block and keeps "/x" as its path.
    if (rest.rfind("//", 0) == 0) {
        const size_t hostEnd = rest.find('/', 2);
        std::string host = rest.substr(2, hostEnd == std::string::npos ? std::string::npos : hostEnd - 2);
        mendOldDriveBar(host, 0);
        rest = hostEnd == std::string::npos ? std::string() : rest.substr(hostEnd);
        // The length check keeps a server such as "localhost2" from passing as the local machine.
        const bool local = host.empty() || (host.size() == 9 && startsWithNoCase(host, "localhost"));
        if (isDriveText(host, 0))
            prefix = host; // an old form with the drive in the host's place
        else if (!local)
            prefix = "//" + host;
    }
    if (rest.empty() && prefix.empty())
        return false;
    // "/C|/x" becomes "/C:/x" here and loses its leading slash below, which leaves "C:/x".
    if (prefix.empty() && !rest.empty() && rest[0] == '/')
        mendOldDriveBar(rest, 1);
    std::string decoded;
    // A decoded zero byte is refused, as no path can contain one.
    if (!percentDecode(rest, decoded) || decoded.find('\0') != std::string::npos)
        return false;
    std::string decodedPrefix;
    if (!percentDecode(prefix, decodedPrefix) || decodedPrefix.find('\0') != std::string::npos)
        return false;
    if (decodedPrefix.empty()) {
        // "/C:/x": a drive-letter path written elsewhere keeps its drive.
        if (!decoded.empty() && decoded[0] == '/' && isDriveText(decoded, 1))
            decoded.erase(0, 1);
        else if (decoded.empty() || decoded[0] != '/')
            return false; // a file URL names an absolute path
    }
    std::string named = decodedPrefix + decoded;
    if (isDriveText(named, 0)) {
        // Written on Windows: "\" is a separator there, and an older writer
        // escaped Windows-1252 bytes rather than UTF-8 ones.
        std::replace(named.begin(), named.end(), '\\', '/');
        if (sanitizeUTF8(named) != named)
            named = convertToUTF8(named.data(), named.size(), kWindows1252);
    }
    // The result is stored only here, so each failure above leaves the caller's path as it was.
    path = std::move(named);
    return !path.empty();
}

// A "%" is left alone, so escapes already in the text are not escaped twice.
void percentEncodeNonASCII(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80)
            appendEscape(out, c);
        else
            out += ch == '\\' ? '/' : ch;
    }
    text = std::move(out);
}

bool toFileURLText(std::string& text)
{
    percentEncodeNonASCII(text);
    if (text.rfind("file:///", 0) == 0)
        text.insert(7, "localhost");
    return true;
}

std::string FilePath::toFileURL() const
{
    return pathTextToFileURL(fullPath_);
}

void FilePath::toFileURL(std::string& out) const
{
    out = pathTextToFileURL(fullPath_);
}

// When the URL cannot be read, the object keeps its present path.
bool FilePath::setFromFileURL(const std::string& url)
{
    std::string path;
    if (!fileURLToPath(url, path))
        return false;
    setPath(path);
    return true;
}

FilePath FilePath::fromEscapedFileURL(const std::string& url)
{
    std::string unescaped;
    std::string path;
    if (!percentDecode(url, unescaped) || !fileURLToPath(unescaped, path))
        return FilePath();
    return FilePath(path);
}

bool fileURLOfPathText(std::string& out, const FilePath& path)
{
    out.clear();
    std::string url = path.toFileURL();
    if (url.empty())
        return false;
    // The path's own backslashes are already "%5C" and its high bytes escaped, so this step can
    // only add the host.
    toFileURLText(url);
    out = std::move(url);
    return true;
}

bool escapeURL(std::string& out, const std::string& text, bool unescapeFirst)
{
    // The output is emptied before the text is read, so the two must not be the same string.
    out.clear();
    if (text.empty())
        return false;
    std::string bytes;
    // Decoding first keeps existing escapes from doubling: "a%20b" comes out unchanged, but
    // without it as "a%2520b".
    if (unescapeFirst) {
        if (!percentDecode(text, bytes))
            return false;
    } else {
        bytes = convertFromUTF8(text.data(), text.size(), kWindows1252);
        if (bytes.empty())
            return false;
    }
    std::string escaped;
    escaped.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (needsEscapeInURL(c))
            appendEscape(escaped, c);
        else
            escaped += ch;
    }
    // Backslashes passed the loop unescaped and become "/" here.
    toFileURLText(escaped);
    out = std::move(escaped);
    return true;
}

bool setURLText(std::string& target, const std::string& text)
{
    target = text;
    percentEncodeNonASCII(target);
    return target.find('\0') == std::string::npos;
}

// Decoding comes before the search, so "%2E%2E/x" is caught as well. A segment must be exactly
// "..": "a/../b" climbs, "..a/b" does not.
bool urlTextClimbsOut(const std::string& text)
{
    std::string decoded;
    if (!percentDecode(text, decoded))
        return true;
    size_t start = 0;
    while (start <= decoded.size()) {
        const size_t end = decoded.find_first_of("/\\", start);
        if (decoded.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

} // namespace OV::GP

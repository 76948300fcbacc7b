#pragma once
// File URLs of path texts and back: "file://" followed by the percent-encoded
// path, in the form the stored paths of Windows-made files have: spaces, the
// URL-unsafe characters, "#", "?" and bytes of 128 or more (UTF-8) are
// escaped; letters, digits, "/" and other punctuation stay as they are.

#include <string>

namespace OV::GP {

// The URL of an absolute path text (a network text "//server/share/..." gives
// the server as host, "//" without a server "file:////", a drive-letter text
// "C:/..." gives "file:///C:/..."); empty for a relative or empty text.
std::string pathTextToFileURL(const std::string& path);
// The path a file URL names ("localhost" or no host: a local path); false for a
// text that is not a file URL or whose escapes are broken. A drive-letter URL
// ("file:///C:/...", also "C|") is read as Windows wrote it: "\" separates,
// and escapes that are not UTF-8 are Windows-1252 bytes.
bool fileURLToPath(const std::string& url, std::string& path);

// Every byte of 128 or more becomes "%XX" (upper-case digits), then every "\"
// becomes "/".
void percentEncodeNonASCII(std::string& text);
// As percentEncodeNonASCII, then "file:///" becomes "file://localhost/".
bool toFileURLText(std::string& text);
// Decodes "%XX" escapes; false for a broken escape.
bool percentDecode(const std::string& text, std::string& out);
// True when the text, decoded, has a ".." segment (either separator), or a
// broken escape: a relative location that would leave its folder.
bool urlTextClimbsOut(const std::string& text);

} // namespace OV::GP

#pragma once
// File URLs of path texts and back: "file://" followed by the percent-encoded
// path; unreserved characters and "/" stay as they are.

#include <string>

namespace OV::GP {

// The URL of an absolute path text (a network text "//server/share/..." gives
// the server as host, "//" without a server "file:////", a drive-letter text
// "C:/..." gives "file:///C:/..."); empty for a relative or empty text.
std::string pathTextToFileURL(const std::string& path);
// The path a file URL names ("localhost" or no host: a local path); false for a
// text that is not a file URL or whose escapes are broken.
bool fileURLToPath(const std::string& url, std::string& path);

// Every byte of 128 or more becomes "%XX" (upper-case digits), then every "\"
// becomes "/".
void percentEncodeNonASCII(std::string& text);
// As percentEncodeNonASCII, then "file:///" becomes "file://localhost/".
bool toFileURLText(std::string& text);
// Decodes "%XX" escapes; false for a broken escape.
bool percentDecode(const std::string& text, std::string& out);

} // namespace OV::GP

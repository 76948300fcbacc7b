/*
 * Turns script arrays into text files and reads them back. A load starts in LoadScriptArrayFile,
 * which takes the text from a host resource or from a resolved file, and both routes end in the
 * same two parsers. The incoming vector's size is the array's capacity, so it must be set before
 * the call. Parsers fill a local vector and move it into the caller's only on success. Writers
 * build the whole text in memory before the file is opened.
 */
#include "script/ScriptArrayFile.h"

#include "script/ScriptHost.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <system_error>

namespace scriptarrayfile {

constexpr uintmax_t kMaxIntFileBytes = 16000000;

// The whole file, or false when it is missing, empty or above `limit` bytes.
bool ReadWhole(const std::filesystem::path& file, uintmax_t limit, std::string& text)
{
    // The `error_code` overloads report a file system failure through `error` instead of throwing,
    // so such a failure comes back as false.
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error))
        return false;
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0 || size > limit)
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    text.assign(size_t(size), '\0');
    in.read(text.data(), std::streamsize(size));
    // A file that shrank after its size was taken yields fewer bytes than asked for and is
    // refused. `text` has already been overwritten by then.
    return in.gcount() == std::streamsize(size);
}

bool HasArrayExtension(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    // Going through `unsigned char` matters: `toupper` is undefined for negative values, which a
    // plain `char` can hold for non-ASCII bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return extension == ".QZA";
}

bool WriteWhole(const std::filesystem::path& file, const std::string& text)
{
    // Has to precede the open, because `trunc` empties an existing file at once.
    if (!HasArrayExtension(file))
        return false;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    // A failed open or write leaves the stream in a failed state, so this one test covers opening,
    // writing and flushing.
    return bool(out.flush());
}

// The name's line and every element at its longest with a CR LF ending.
uintmax_t StringArrayFileLimit(const std::string& name, size_t elements)
{
    // For the name "abc" and 2 elements: 3 + 2 + 2 * (320 + 2) = 649 bytes.
    return uintmax_t(name.size() + 2) + uintmax_t(elements) * (kScriptStringElementBytes + 2);
}

// A tab is not a separator: it stays in its token, which then fails as a number or as the name.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\r' || c == '\n';
}

// A whole token as a signed 32-bit decimal, an optional sign first.
bool ParseInt(std::string_view token, int32_t& value)
{
    // `from_chars` takes a leading minus but no plus, so one plus is stripped here. The checks
    // around it refuse "+-5", "++5" and a lone "+".
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
        if (!token.empty() && token.front() == '-')
            return false;
    }
    if (token.empty() || token.front() == '+')
        return false;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // Both tests are needed: "12ab" converts to 12 without an error but stops before the end,
    // while 2147483648 is out of range.
    return error == std::errc() && end == token.data() + token.size();
}

} // namespace scriptarrayfile

using namespace scriptarrayfile;

bool ReadScriptIntArrayFile(const std::string& name, std::vector<int32_t>& values, const std::filesystem::path& file,
                            std::string* message)
{
    std::string text;
    if (!ReadWhole(file, kMaxIntFileBytes, text)) {
        // A file not made yet is no fault.
        std::error_code error;
        // `message` stays untouched when there is no regular file, so a caller sees false without
        // a complaint.
        if (std::filesystem::is_regular_file(file, error) && message != nullptr)
            *message = "The file seems to be empty!";
        return false;
    }
    return ParseScriptIntArrayText(name, values, text, message);
}

bool ParseScriptIntArrayText(const std::string& name, std::vector<int32_t>& values, const std::string& text,
                             std::string* message)
{
    const auto say = [&](const char* said) {
        if (message != nullptr)
            *message = said;
    };
    if (text.empty() || text.size() > kMaxIntFileBytes) {
        say("The file seems to be empty!");
        return false;
    }
    // Elements the file doesn't reach end up 0 and don't keep their old values: three numbers for
    // an array of 5 leave the last two at 0.
    std::vector<int32_t> read(values.size(), 0);
    size_t stored = 0;
    bool named = false;
    for (size_t at = 0; at < text.size();) {
        while (at < text.size() && IsSeparator(text[at]))
            ++at;
        const size_t end = std::find_if(text.begin() + std::ptrdiff_t(at), text.end(), IsSeparator) - text.begin();
        // Only trailing separators were left, as after the final line end.
        if (at == end)
            break;
        const std::string_view token(text.data() + at, end - at);
        at = end;
        if (!named) {
            if (token != name) {
                say("The array file is not compatible to the destination script array!");
                return false;
            }
            named = true;
            continue;
        }
        // More values than the array holds: the rest is left unread.
        if (stored == read.size()) {
            // Leaves the loop without failing, so the call can return true with a message set.
            // With 6 numbers for an array of 4, the fifth is neither parsed nor checked.
            say("The array you load is bigger than the destination array!");
            break;
        }
        if (!ParseInt(token, read[stored])) {
            say("The file has a wrong format!");
            return false;
        }
        ++stored;
    }
    if (stored == 0) {
        say("The file seems to be empty!");
        return false;
    }
    values = std::move(read);
    return true;
}

bool ReadScriptStringArrayFile(const std::string& name, std::vector<std::string>& values,
                               const std::filesystem::path& file, std::string* message)
{
    const auto say = [&](const char* text) {
        if (message != nullptr)
            *message = text;
    };
    const uintmax_t limit = StringArrayFileLimit(name, values.size());
    std::error_code error;
    // Measured before ReadWhole, whose plain false couldn't tell a file that is too long from an
    // empty one.
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (!error && size > limit) {
        say("The array you load is bigger than the destination array!");
        return false;
    }
    std::string text;
    if (!ReadWhole(file, limit, text)) {
        if (std::filesystem::is_regular_file(file, error))
            say("The file seems to be empty!");
        return false;
    }
    return ParseScriptStringArrayText(name, values, text, message);
}

bool ParseScriptStringArrayText(const std::string& name, std::vector<std::string>& values, const std::string& text,
                                std::string* message)
{
    const auto say = [&](const char* said) {
        if (message != nullptr)
            *message = said;
    };
    // Resource content arrives here without passing the file size check, so the limit is applied
    // again.
    if (text.size() > StringArrayFileLimit(name, values.size())) {
        say("The array you load is bigger than the destination array!");
        return false;
    }
    if (text.empty()) {
        say("The file seems to be empty!");
        return false;
    }
    std::vector<std::string> read(values.size());
    size_t piece = 0;
    size_t assigned = 0;
    for (size_t at = 0; at <= text.size() && assigned < read.size(); ++piece) {
        // Without a further line end the search gives `npos`, which `min` turns into the text's
        // length; `at` then passes the end and the loop stops. Once the array is full, remaining
        // lines are ignored without a message.
        const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view part(text.data() + at, end - at);
        at = end + 1;
        if (piece == 0) {
            if (part != name) {
                say("The array file is not compatible to the destination script array!");
                return false;
            }
            continue;
        }
        read[assigned++] = std::string(part);
    }
    // Reached when the text is the name with no line end after it, or when the array has no
    // elements.
    if (assigned == 0) {
        say("The file seems to be empty!");
        return false;
    }
    values = std::move(read);
    return true;
}

bool WriteScriptIntArrayFile(const std::string& name, const std::vector<int32_t>& values,
                             const std::filesystem::path& file)
{
    std::string text = name + '\n';
    for (int32_t value : values)
        text += std::to_string(value) + '\n';
    return WriteWhole(file, text);
}

bool WriteScriptStringArrayFile(const std::string& name, const std::vector<std::string>& values,
                                const std::filesystem::path& file)
{
    std::string text = name + '\n';
    // An empty element is written as one space. The string parser trims nothing, so it reads back
    // as " ".
    for (const std::string& value : values)
        text += (value.empty() ? std::string(" ") : value) + '\n';
    return WriteWhole(file, text);
}

bool LoadScriptArrayFile(ScriptHost& host, int32_t program, const std::string& name, int32_t mode, const char* path,
                         bool strings, std::vector<int32_t>& values, std::vector<std::string>& texts,
                         std::string* message)
{
    constexpr int32_t kResourceMode = 2;
    if (mode == kResourceMode) {
        std::string text;
        // When the host has no such resource, the vectors and `message` are left alone.
        if (!host.ReadScriptArrayResource(program, name.c_str(), text))
            return false;
        return strings ? ParseScriptStringArrayText(name, texts, text, message)
                       : ParseScriptIntArrayText(name, values, text, message);
    }
    const std::filesystem::path file = host.ResolveScriptArrayFile(program, name.c_str(), mode, path, false);
    if (file.empty())
        return false;
    // `strings` decides which vector is sized, filled and replaced; the other is never touched.
    return strings ? ReadScriptStringArrayFile(name, texts, file, message)
                   : ReadScriptIntArrayFile(name, values, file, message);
}

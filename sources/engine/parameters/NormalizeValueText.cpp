/*
 * Normalizes typed value text through one shared loop; the two overloads differ only in where its
 * callback puts each kept character, a caller's buffer or a growing string.
 */
#include "engine/parameters/NormalizeValueText.h"

#include <cctype>

namespace
{
constexpr std::size_t kMaxCharacters = kNormalizedValueTextCapacity - 1;

template <typename Emit>
void NormalizeInto(std::string_view text, std::size_t limit, Emit&& emit)
{
    std::size_t written = 0;
    for (char c : text)
    {
        // Only kept characters count, so dropped white space uses up none of the limit.
        if (written >= limit)
            break;
        // Passing a negative char to std::isspace would be undefined behaviour, hence the unsigned
        // value.
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u))
            continue;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == ',')
            c = '.';
        emit(c);
        ++written;
    }
}
} // namespace

std::size_t NormalizeValueText(const char* text, char* out, std::size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return 0;
    std::size_t length = 0;
    if (text != nullptr)
    {
        // One byte stays free for the terminator: an outSize of 8 keeps at most 7 characters.
        const std::size_t limit = outSize - 1 < kMaxCharacters ? outSize - 1 : kMaxCharacters;
        NormalizeInto(std::string_view(text), limit, [&](char c) { out[length++] = c; });
    }
    out[length] = '\0';
    return length;
}

std::string NormalizeValueText(std::string_view text)
{
    std::string result;
    NormalizeInto(text, kMaxCharacters, [&](char c) { result.push_back(c); });
    return result;
}

/*
 * Answers whether a word names a content type, plug-in kind or file type by a linear search
 * through short constant word lists.
 */
#include "tslibs/soundconverter/ContentVocabulary.h"

#include <algorithm>

namespace OV::DB {

namespace {

template <size_t N>
bool isOneOf(std::string_view text, const std::array<const char*, N>& words)
{
    // The string_view on the left makes this compare characters; two const char* would compare
    // addresses.
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return text == word; });
}

} // namespace

bool isKnownContentType(std::string_view text) { return isOneOf(text, AttributeVocabulary::kContentTypes); }

bool isPluginKind(std::string_view text)
{
    using namespace AttributeVocabulary;
    return isOneOf(text, std::array{kInstrument, kEffect, kMIDI});
}

bool isKnownFileType(std::string_view text)
{
    using namespace AttributeVocabulary;
    return isKnownContentType(text) || isOneOf(text, std::array{kVST, kAudioUnit, kInternal, kInvalidFile});
}

} // namespace OV::DB

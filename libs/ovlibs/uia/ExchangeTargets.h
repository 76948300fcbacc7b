#pragma once
// The formats as other programs on X exchange them, for the clipboard and for
// drags alike: text as UTF-8 text, file lists as file URIs
// ("text/uri-list"), every other format as its block under its registered name.

#include "uia/ClipBoardFormat.h"
#include "platform/Clipboard.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace OV::UIA {

namespace DETAIL {
class DirectDataObject;
}

inline constexpr const char* kUtf8Target = "UTF8_STRING";
inline constexpr const char* kUtf8MimeTarget = "text/plain;charset=utf-8";
inline constexpr const char* kUriListTarget = "text/uri-list";

// Adds the targets of a format's block; false for a format without a name.
bool addExchangeTargets(uint32_t formatId, const MemoryBlock& block, platform::clipboard::Content& content);

// The targets of every entry of a data object; false when it holds none, or
// one without a name.
bool exchangeContentOf(DETAIL::DirectDataObject& data, platform::clipboard::Content& content);

// Reads one target's bytes; false when it is not there.
using TargetReader = std::function<bool(std::string_view target, std::vector<uint8_t>& out)>;
// The block of a format from the targets another program gives.
bool blockFromExchangeTargets(uint32_t formatId, const TargetReader& read, MemoryBlock& block);

} // namespace OV::UIA

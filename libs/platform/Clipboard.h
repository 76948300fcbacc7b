#pragma once
// The system clipboard as named blocks of bytes: what this program copied
// (the text, file-list and private formats of the windowing layer, and the
// sample edits' "tessaro.sample" image), served to other programs as targets
// of the X CLIPBOARD selection under the same names, and what other programs
// copied, fetched from them on request. Without a display the blocks stay in
// the process. Any thread may call; every call copies.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::clipboard {

using Content = std::map<std::string, std::vector<uint8_t>, std::less<>>;

// Replaces everything the clipboard held with `content` and takes the
// clipboard from other programs. False when it cannot be taken: the
// clipboard then keeps what it held.
bool setContent(Content content);
// Adds or replaces one block of what this program holds (taking the clipboard
// when another program had it, which drops that program's data); an empty
// block counts as data.
void setData(std::string_view format, const void* bytes, size_t size);
// False (out emptied) when the clipboard holds nothing under that name.
bool getData(std::string_view format, std::vector<uint8_t>& out);
bool hasData(std::string_view format);
// One format of what this program holds, or every one with an empty name.
void clear(std::string_view format);
// Hands what this program holds to a running clipboard manager, so that it
// outlives the program; false when there is none or it did not take it.
bool flush();

} // namespace platform::clipboard

#pragma once
// The application's private clipboard formats ("tessaro.sample", "tessaro.zones",
// ...): byte blobs kept in the process, since the system clipboard of the
// windowing layer holds only text. Any thread may call; every call copies.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform::clipboard {

// Replaces what the format held; an empty blob counts as data.
void setData(std::string_view format, const void* bytes, size_t size);
// False (out emptied) when the format holds nothing.
bool getData(std::string_view format, std::vector<uint8_t>& out);
bool hasData(std::string_view format);
// One format, or every format with an empty name.
void clear(std::string_view format);

} // namespace platform::clipboard

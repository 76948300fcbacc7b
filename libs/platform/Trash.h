#pragma once
// The desktop's Trash (the freedesktop.org layout): a trashed entry moves into
// the "files" folder of a trash, and an info file of the same name in "info"
// records where it came from and when.

#include <string>

namespace platform {

// The home trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) for an entry
// on the home's file system, else the volume's ".Trash/<uid>" or ".Trash-<uid>",
// else the home trash by copy. The entry's whole path is recorded, however long.
// On success `trashedAs` (when given) is where the entry now is.
bool moveToTrash(const std::string& path, std::string* trashedAs = nullptr);

} // namespace platform

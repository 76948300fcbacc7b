#pragma once
// Moving a file or folder to another name, by rename, or by copy and removal
// where the two names lie on different file systems.

#include <string>

namespace platform {

// False when `to` exists or the move fails; a failed copy leaves `from` whole
// and removes what was copied.
bool moveEntry(const std::string& from, const std::string& to, bool acrossFileSystems);

} // namespace platform

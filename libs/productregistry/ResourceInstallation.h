#pragma once
// Bringing a resource folder into place: its content copied into a staging
// folder beside the target (folder names made safe, extensions lower-cased,
// old descriptors left out), the old target replaced, a fresh descriptor
// written. And the safe form of folder names.

#include "productregistry/ResourceDescriptor.h"

#include <string>
#include <string_view>

namespace OV::GP {
class FilePath;
}

namespace OV::VT3 {

// Only blanks, "+", "-", "_", digits and ASCII letters are kept; a changed
// name gets "_" and the MD5 of the text (its location separators read as
// "|") appended. Lower-cased.
std::string sanitizeFolderName(std::string_view text);
// Every element of a relative folder path made safe, each followed by "/";
// "\" and "/" both separate.
std::string sanitizeRelativePath(std::string_view path);

// False when the source is missing or a step fails; what was done stays.
bool installResourceFolder(const GP::FilePath& source, const GP::FilePath& target, const ResourceRecord& record);

} // namespace OV::VT3

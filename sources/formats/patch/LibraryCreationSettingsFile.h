#pragma once
// The library-creation page's settings file: the four settings of a packing
// as a small JSON text,
//     { "lib_creation_settings": { "library_name": "…",
//       "destination_path": { "value0": "…" }, "source_path": { "value0": "…" },
//       "monolith_name": "…" } }
// written with four blanks a level and the members in this order. A reader
// finds the members by name in any order and passes over others; in a path
// object it takes the first member whatever its name. A file that is refused
// changes none of the settings.

#include "formats/patch/BLibraryPacker.h"

#include <cstddef>
#include <string>

class BPath;

namespace packaging {

// Larger files are refused unread: a settings file is a few lines.
constexpr size_t kLibrarySettingsFileLimit = 64 * 1024;

// "<library name>_settings", or "settings" while the library has no name.
std::string LibraryCreationSettingsFileName(const std::string& libraryName);

std::string FormatLibraryCreationSettings(const LibraryCreationSettings& settings);
// All four settings from the text, or none: empty when read, else why the
// text was refused.
std::string ParseLibraryCreationSettings(const std::string& text, LibraryCreationSettings& settings);

// Written under a temporary name and renamed over `file`: empty when
// written, else what failed.
std::string WriteLibraryCreationSettings(const BPath& file, const LibraryCreationSettings& settings);
// Empty when read, else why the file was refused; `settings` stay as they
// were then.
std::string ReadLibraryCreationSettings(const BPath& file, LibraryCreationSettings& settings);

} // namespace packaging

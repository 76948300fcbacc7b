#pragma once
// The offline cache file: one compact JSON array of the payloads still queued
// at the last shut-down, read back into the queue by the next start.

#include "usagedata/UsageValue.h"

#include <string>

namespace ov::zelk {

// Throws std::invalid_argument for a missing file, std::runtime_error for
// one that cannot be read or holds no JSON.
Value readJsonFile(const std::string& path);
// Writes a file beside the target and renames it over the target, so a crash
// leaves the previous file. Throws std::invalid_argument for a path that is
// not absolute, std::runtime_error when the file cannot be written.
void writeJsonFile(const std::string& path, const Value& value);

} // namespace ov::zelk

#pragma once
// The module info view's previews, one small panel picture per module index.
#include <string>

// Writes PICTURE-<id>.png for every module index; false when one cannot be written.
bool writeModulePreviews(const std::string& folder);

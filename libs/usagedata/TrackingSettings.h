#pragma once
// The tracking client's settings under the current user's
// "Software\Orvelle\<area>" keys, and the process-wide application key:
// "Shared" outside a started client, the application's own key inside one.

#include <cstdint>
#include <string>

namespace ov::zelk {

std::string applicationKey();
void setApplicationKey(std::string key);

bool readSetting(const std::string& area, const char* name, std::string& out);
// Empty when the key or the value is missing.
std::string readSettingText(const std::string& area, const char* name);
bool readSettingNumber(const std::string& area, const char* name, uint32_t& out);
// The key is created when missing; false when it cannot be written.
bool writeSettingText(const std::string& area, const char* name, const std::string& text);
bool writeSettingNumber(const std::string& area, const char* name, uint32_t value);

} // namespace ov::zelk

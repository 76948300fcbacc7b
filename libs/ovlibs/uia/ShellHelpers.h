#pragma once
// Opening files and web links with the desktop's programs, starting another
// program, and reading a text from the settings store. Failures show in the
// result only.

#include <cstdint>
#include <string>

namespace OV::UIA {

// The file with the program the desktop associates with it (xdg-open).
bool openWith(const std::string& path);
// The desktop's file manager shows the file selected in its folder (the
// FileManager1 ShowItems call on the session bus, through dbus-send); false
// when no file manager answers. Waits at most two seconds for the answer.
bool showItemInFileManager(const std::string& file);
// Only http, https and mailto links; anything else is refused.
bool openUrl(const char* url);
// Starts the program with its parameters, split at blanks (none when null).
bool shellOpen(const char* program, const char* parameters);
// The maker's companion installer, where the settings name its program;
// false when none is registered or it does not start.
bool startCompanionApp(const char* parameters);

// A text value of the key below the root (Registry::KeyCurrentUser or
// KeyLocalMachine), looked up in the 64-bit view, then the 32-bit one; "" when
// neither has it.
std::string readRegistryString(uint32_t root, const std::string& subKey, const std::string& valueName);

} // namespace OV::UIA

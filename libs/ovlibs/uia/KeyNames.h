#pragma once
// Names of modifiers and keys for showing key values to the user, such as
// the shortcut text of a menu item ("Ctrl+Shift+S").

#include <cstdint>
#include <span>
#include <string>

namespace OV::UIA {

struct KeyName {
    uint32_t code = 0; // a modifier mask or a key code
    const char* english = "";
    std::string translated;
};

// In the order names are joined; built on first use, from any thread.
std::span<const KeyName> modifierNames();
std::span<const KeyName> keyNames();

// Modifier names, then the key's name (or its character); empty when the
// value has no key part.
std::string shortcutText(uint32_t shortcut);

} // namespace OV::UIA

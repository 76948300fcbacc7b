/*
 * Builds display text for a key value: the names of its set modifier bits in table order, then the
 * key's own name, or a character when the table has none. Both tables are function-local statics
 * that are not changed once built, so the spans handed out stay valid while the program runs.
 */
#include "uia/KeyNames.h"

#include "uia/KeyCodes.h"

#include "gp/TextEncoding.h"

#include <vector>

namespace OV::UIA {

namespace key_names_detail {

// No text catalogue of key names exists yet, so names stay English.
std::vector<KeyName> named(std::initializer_list<std::pair<uint32_t, const char*>> entries)
{
    // The english member keeps the bare pointer, so the texts passed in must outlive the table, as
    // string literals do.
    std::vector<KeyName> names;
    for (const auto& [code, english] : entries)
        names.push_back({code, english, english});
    return names;
}

std::vector<KeyName> buildKeyNames()
{
    std::vector<KeyName> names = named({{kKeyEsc, "Esc"}, {kKeyBackspace, "BkSp"}, {kKeyTab, "Tab"},
                                        {kKeyCapsLock, "CapsLock"}, {kKeyEnter, "Enter"}, {kKeyShiftKey, "Shift"},
                                        {kKeyCtrlKey, "Ctrl"}, {kKeyInsert, "Ins"}, {kKeyDelete, "Del"},
                                        {kKeyHome, "Home"}, {kKeyEnd, "End"}, {kKeyPageUp, "PgUp"},
                                        {kKeyPageDown, "PgDn"}, {kKeyUp, "Up"}, {kKeyDown, "Down"},
                                        {kKeyLeft, "Left"}, {kKeyRight, "Right"}, {kKeyNumLock, "NumLock"},
                                        {kKeySpace, "Space"}});
    static const char* const functionKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6",
                                               "F7", "F8", "F9", "F10", "F11", "F12"};
    // keyF counts from 1 and the array from 0: keyF(1), 0x10001, pairs with the first entry.
    for (int32_t n = 1; n <= 12; ++n)
        names.push_back({keyF(n), functionKeys[n - 1], functionKeys[n - 1]});
    return names;
}


} // namespace key_names_detail

std::span<const KeyName> modifierNames()
{
    // The keypad bit is handled as one more prefix, without a plus: 0x00800037 reads "Num 7". Caps
    // Lock has no entry, so its bit leaves no trace in the text.
    static const std::vector<KeyName> names = key_names_detail::named(
        {{kKeyCtrl, "Ctrl+"}, {kKeyAlt, "Alt+"}, {kKeyShift, "Shift+"}, {kKeyWin, "Win+"}, {kKeyNumericKeypad, "Num "}});
    return names;
}

std::span<const KeyName> keyNames()
{
    static const std::vector<KeyName> names = key_names_detail::buildKeyNames();
    return names;
}

std::string shortcutText(uint32_t shortcut)
{
    // A value with modifiers alone, such as Ctrl, has no key part and gives an empty text.
    const uint32_t key = shortcut & kKeyPartMask;
    if (key == 0)
        return {};
    std::string text;
    for (const KeyName& modifier : modifierNames())
        if (shortcut & modifier.code)
            text += modifier.translated;
    // For 0x30000053 the loop above has produced "Ctrl+Shift+"; 0x53 has no name here, so the
    // character S is appended below.
    for (const KeyName& name : keyNames()) {
        if (name.code == key) {
            text += name.translated;
            return text;
        }
    }
    // The low byte as a Latin-1 character.
    GP::appendCodePoint(text, shortcut & 0xFF);
    return text;
}

} // namespace OV::UIA

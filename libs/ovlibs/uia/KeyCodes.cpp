/*
 * Turns a platform scan code and the held modifiers into a key value and a position code, using
 * 256-entry tables kept in one function-local static. The layout table starts as a copy of the
 * pristine one, which holds just the fixed keys, and refreshLayout fills its gaps from the current
 * keyboard layout. A lookup tries keypad navigation first, then the table, then the platform
 * itself. The tables have no lock; the text-entry flag is atomic and separate from them.
 */
#include "uia/KeyCodes.h"

#include "platform/CaseMapping.h"
#include "platform/KeyUsage.h"

#include <array>
#include <atomic>

namespace OV::UIA {

namespace key_codes_detail {

namespace Usage = platform::KeyUsage;

constexpr size_t kTableSize = 256;
// Marks a layout entry without a code. It differs from 0, which is a usable answer: a key known to
// type nothing.
constexpr int32_t kNotFixed = -1;

// The two layout arrays are indexed by the platform's scan code, position by the set-1 code, so an
// index for one must not be used on the other. pristineLayout never receives layout characters,
// which lets a refresh start over from it.
struct KeyTables {
    bool built = false;
    std::array<int32_t, kTableSize> layout{};
    std::array<int32_t, kTableSize> pristineLayout{};
    std::array<int32_t, kTableSize> position{};
};

KeyTables& tables()
{
    static KeyTables keyTables;
    return keyTables;
}

std::atomic<bool> textEntryActive{false};

// The keypad bit keeps these apart from the same characters on the main keys: '7' is 0x37, the
// keypad's 7 is 0x00800037.
constexpr int32_t keypadValue(char character)
{
    return int32_t(kKeyNumericKeypad) | character;
}

// Sets the keys whose code does not depend on the keyboard layout. Everything left at kNotFixed is
// filled in later from the characters the layout gives.
void fillFixedLayout(std::array<int32_t, kTableSize>& layout)
{
    layout.fill(kNotFixed);
    layout[Usage::kBackspace] = kKeyBackspace;
    layout[Usage::kTab] = kKeyTab;
    layout[Usage::kReturn] = kKeyEnter;
    layout[Usage::kKeypadEnter] = kKeyEnter;
    layout[Usage::kEscape] = kKeyEsc;
    layout[Usage::kPageUp] = kKeyPageUp;
    layout[Usage::kPageDown] = kKeyPageDown;
    layout[Usage::kEnd] = kKeyEnd;
    layout[Usage::kHome] = kKeyHome;
    layout[Usage::kLeft] = kKeyLeft;
    layout[Usage::kUp] = kKeyUp;
    layout[Usage::kRight] = kKeyRight;
    layout[Usage::kDown] = kKeyDown;
    layout[Usage::kInsert] = kKeyInsert;
    layout[Usage::kDelete] = kKeyDelete;
    // Relies on the usages of keypad 1 to 9 being consecutive: digit 7 goes to kKeypad1 + 6. Zero
    // does not follow this rule here and is set by itself.
    for (int32_t digit = 1; digit <= 9; ++digit)
        layout[size_t(Usage::kKeypad1 + digit - 1)] = keypadValue(char('0' + digit));
    layout[Usage::kKeypad0] = keypadValue('0');
    layout[Usage::kKeypadMultiply] = keypadValue('*');
    layout[Usage::kKeypadPlus] = keypadValue('+');
    layout[Usage::kKeypadMinus] = keypadValue('-');
    // The decimal key is fixed as a comma, here and in the position table, whatever the layout
    // types for it.
    layout[Usage::kKeypadPeriod] = keypadValue(',');
    layout[Usage::kKeypadDivide] = keypadValue('/');
    for (int32_t n = 1; n <= 12; ++n)
        layout[size_t(Usage::kF1 + n - 1)] = int32_t(keyF(n));
    layout[Usage::kNumLock] = kKeyNumLock;
}

// Indexed by set-1 scan code, plus 0x80 for keypad keys.
void fillPositions(std::array<int32_t, kTableSize>& position)
{
    position.fill(-1);
    position[0x01] = kKeyEsc;
    const char digits[] = "1234567890-=";
    // Each string lists a row from left to right along consecutive scan codes: '1' lands at 0x02
    // and '=' at 0x0D. The loop bound leaves out the string's terminating zero.
    for (size_t i = 0; i < 12; ++i)
        position[0x02 + i] = digits[i];
    position[0x0E] = kKeyBackspace;
    position[0x0F] = kKeyTab;
    const char topRow[] = "QWERTYUIOP[]";
    for (size_t i = 0; i < 12; ++i)
        position[0x10 + i] = topRow[i];
    position[0x1C] = kKeyEnter;
    const char homeRow[] = "ASDFGHJKL;";
    for (size_t i = 0; i < 10; ++i)
        position[0x1E + i] = homeRow[i];
    position[0x28] = '"';
    position[0x29] = '~';
    position[0x2B] = '\\';
    const char bottomRow[] = "ZXCVBNM,./";
    for (size_t i = 0; i < 10; ++i)
        position[0x2C + i] = bottomRow[i];
    position[0x39] = ' ';
    // F1 to F10 fill 0x3B to 0x44; F11 and F12 lie apart from them and are set singly.
    for (int32_t n = 1; n <= 10; ++n)
        position[size_t(0x3B + n - 1)] = int32_t(keyF(n));
    position[0x57] = int32_t(keyF(11));
    position[0x58] = int32_t(keyF(12));
    position[0x47] = kKeyHome;
    position[0x48] = kKeyUp;
    position[0x49] = kKeyPageUp;
    position[0x4B] = kKeyLeft;
    position[0x4D] = kKeyRight;
    position[0x4F] = kKeyEnd;
    position[0x50] = kKeyDown;
    position[0x51] = kKeyPageDown;
    position[0x52] = kKeyInsert;
    position[0x53] = kKeyDelete;
    // From here on the index is the set-1 code plus 0x80. The offset separates keys that share a
    // code: 0x35 is the slash of the bottom row, 0xB5 the keypad's; 0x47 is Home, 0xC7 the
    // keypad's 7.
    position[0xB5] = keypadValue('/');
    position[0xB7] = keypadValue('*');
    position[0xC5] = kKeyNumLock;
    position[0xC7] = keypadValue('7');
    position[0xC8] = keypadValue('8');
    position[0xC9] = keypadValue('9');
    position[0xCA] = keypadValue('-');
    position[0xCB] = keypadValue('4');
    position[0xCC] = keypadValue('5');
    position[0xCD] = keypadValue('6');
    position[0xCE] = keypadValue('+');
    position[0xCF] = keypadValue('1');
    position[0xD0] = keypadValue('2');
    position[0xD1] = keypadValue('3');
    position[0xD2] = keypadValue('0');
    position[0xD3] = keypadValue(',');
}

// Upper case of what the key types alone; 0 when it types nothing a 16-bit
// key value can hold.
int32_t layoutCharacter(int32_t scancode)
{
    const char32_t typed = platform::keyCharacter(scancode);
    // A character from 0x10000 up would run into the function bit of the key value.
    if (typed == 0 || typed > 0xFFFF)
        return 0;
    const char32_t upper = platform::toUpperCodePoint(typed);
    // Should the upper case not fit in 16 bits, the character stays as typed.
    return int32_t(upper > 0xFFFF ? typed : upper);
}

// With Num Lock off the keypad's digits are its navigation keys.
bool keypadNavigation(int32_t scancode, int32_t& code)
{
    // The result says whether the key has a navigation meaning at all, separately from the code:
    // the centre key returns true with code 0, so its digit is not used instead. The operators
    // return false and go on to the table.
    switch (scancode) {
    case Usage::kKeypad1: code = kKeyEnd; return true;
    case Usage::kKeypad1 + 1: code = kKeyDown; return true;
    case Usage::kKeypad1 + 2: code = kKeyPageDown; return true;
    case Usage::kKeypad1 + 3: code = kKeyLeft; return true;
    case Usage::kKeypad1 + 4: code = 0; return true; // the keypad's centre has no code
    case Usage::kKeypad1 + 5: code = kKeyRight; return true;
    case Usage::kKeypad1 + 6: code = kKeyHome; return true;
    case Usage::kKeypad1 + 7: code = kKeyUp; return true;
    case Usage::kKeypad1 + 8: code = kKeyPageUp; return true;
    case Usage::kKeypad0: code = kKeyInsert; return true;
    case Usage::kKeypadPeriod: code = kKeyDelete; return true;
    default: return false;
    }
}

bool inTable(int32_t index)
{
    return index >= 0 && index < int32_t(kTableSize);
}

int32_t keyCode(KeyTables& keyTables, int32_t scancode, bool cache, bool numLock)
{
    int32_t code = 0;
    // This must come before the table, which holds digits for the same keys. The answer is not
    // cached, since it changes with Num Lock.
    if (platform::isKeypadUsage(scancode) && !numLock && keypadNavigation(scancode, code))
        return code;
    if (inTable(scancode) && keyTables.layout[size_t(scancode)] != kNotFixed)
        return keyTables.layout[size_t(scancode)];
    code = layoutCharacter(scancode);
    // A 0 is cached too, so a key that types nothing is not asked about again until the next
    // refresh. Scan codes outside 0 to 255 have no entry and go to the platform each time.
    if (cache && inTable(scancode))
        keyTables.layout[size_t(scancode)] = code;
    return code;
}

} // namespace key_codes_detail

void buildKeyTables()
{
    auto& keyTables = key_codes_detail::tables();
    key_codes_detail::fillFixedLayout(keyTables.pristineLayout);
    key_codes_detail::fillPositions(keyTables.position);
    // Set before refreshLayout, which calls back here while it is false; the other order would
    // recurse without end.
    keyTables.built = true;
    refreshLayout();
}

void refreshLayout()
{
    auto& keyTables = key_codes_detail::tables();
    if (!keyTables.built) {
        buildKeyTables();
        return;
    }
    // Copying the pristine table first drops the characters, and any cached 0, of the previous
    // layout.
    keyTables.layout = keyTables.pristineLayout;
    for (size_t scancode = 0; scancode < key_codes_detail::kTableSize; ++scancode) {
        if (keyTables.layout[scancode] != key_codes_detail::kNotFixed)
            continue;
        // A key that types nothing stays kNotFixed here, so a later lookup asks the platform
        // again.
        if (const int32_t character = key_codes_detail::layoutCharacter(int32_t(scancode)); character != 0)
            keyTables.layout[scancode] = character;
    }
}

TranslatedKey translateKey(int32_t scancode, bool cache)
{
    return translateKey(scancode, cache, platform::heldKeys());
}

TranslatedKey translateKey(int32_t scancode, bool cache, const platform::HeldKeys& held)
{
    auto& keyTables = key_codes_detail::tables();
    if (!keyTables.built)
        buildKeyTables();
    const bool keypad = platform::isKeypadUsage(scancode);
    const int32_t code = key_codes_detail::keyCode(keyTables, scancode, cache, held.numLock);
    TranslatedKey translated;
    // Navigation codes get their keypad bit only here; digits and operators already carry it.
    // Shift with the keypad's 7 and Num Lock off gives 0x1080000A: Shift, keypad, Home (10).
    translated.key = uint32_t(code) | (keypad ? kKeyNumericKeypad : 0) | modifierBits(held);
    // A key without a set-1 code keeps position -1. For a keypad key the code has to be below
    // 0x80, or the sum would pass the end of the table.
    if (const int32_t setOne = platform::setOneScanCode(scancode); setOne >= 0)
        translated.position = keyTables.position[size_t(setOne + (keypad ? 0x80 : 0))];
    return translated;
}

uint32_t modifierBits(const platform::HeldKeys& held)
{
    if (!held.shift && !held.ctrl && !held.alt && !held.capsLock)
        return 0;
    uint32_t bits = 0;
    if (held.shift)
        bits |= kKeyShift;
    if (held.ctrl)
        bits |= kKeyCtrl;
    if (held.alt)
        bits |= kKeyAlt;
    if (held.capsLock)
        bits |= kKeyCapsLockOn;
    // Reached only when another modifier or Caps Lock is active: Shift with Win gives 0x11000000,
    // Win alone 0.
    if (held.win)
        bits |= kKeyWin;
    return bits;
}

uint32_t currentModifiers()
{
    return modifierBits(platform::heldKeys());
}

uint32_t currentMouseButtons()
{
    return platform::heldMouseButtons();
}

void setTextEntryActive(bool active)
{
    // Relaxed order means the flag publishes nothing else; data written before it is not
    // guaranteed to be visible to a thread that reads it.
    key_codes_detail::textEntryActive.store(active, std::memory_order_relaxed);
}

bool isTextEntryActive()
{
    return key_codes_detail::textEntryActive.load(std::memory_order_relaxed);
}

} // namespace OV::UIA

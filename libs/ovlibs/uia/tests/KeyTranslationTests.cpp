// Keys whose values the tables fix (keypad, navigation, function keys) and
// the modifier bits; the layout's characters are tested on a real X server.

#include "uia/Accelerators.h"
#include "uia/KeyCodes.h"
#include "uia/KeyNames.h"

#include "platform/KeyUsage.h"

#include <gtest/gtest.h>

namespace key_translation_tests {

using namespace OV::UIA;
namespace Usage = platform::KeyUsage;

// Num Lock decides what a keypad digit means. With it on, keypad 1 translates to its digit code
// 0x800031 instead of a navigation key.
platform::HeldKeys numLockOn()
{
    platform::HeldKeys held;
    held.numLock = true;
    return held;
}

// The lock state may change a key's code but not its position: keypad 5 gives 0x800035 with Num
// Lock and the bare flag 0x800000 without, at position 0x800035 both times.
TEST(KeyTranslation, FixedKeysGiveTheirCodesAndUsPositions)
{
    struct Case {
        int32_t scancode;
        bool numLock;
        uint32_t key;
        // -1 means the key has no position. Keypad Enter has a code all the same, while a scancode
        // outside the table gives code 0 as well.
        int32_t position;
    };
    // A code is a flag plus a small number or a character: 0x800000 marks the keypad, so keypad 1
    // is 0x800000 + '1' (0x31), and 0x10000 marks a function key, so F11 is 0x10000 + 11 =
    // 0x1000B.
    const Case cases[] = {
        {Usage::kKeypad1 + 4, true, 0x800035, 0x800035},        // keypad 5: position 0xCC's entry
        {Usage::kKeypad1, true, 0x800031, 0x800031},
        {Usage::kKeypad0, true, 0x800030, 0x800030},
        {Usage::kKeypadPeriod, true, 0x80002C, 0x80002C},        // the keypad's decimal key is ','
        {Usage::kKeypadDivide, true, 0x80002F, 0x80002F},        // set-1 0x35 + 0x80
        {Usage::kKeypadMultiply, false, 0x80002A, 0x80002A},
        {Usage::kKeypad1 + 6, false, 0x800000 | 10, 0x800037},   // keypad 7 without Num Lock is Home
        {Usage::kKeypad1 + 4, false, 0x800000, 0x800035},        // keypad 5 without Num Lock: no code
        {Usage::kHome, false, 10, 10},                            // the main Home key has no keypad flag
        {Usage::kHome, true, 10, 10},
        {Usage::kUp, true, 14, 14},
        {Usage::kDelete, true, 9, 9},
        {Usage::kKeypadEnter, true, 0x800005, -1},
        {Usage::kReturn, true, 5, 5},
        {Usage::kNumLock, true, 0x800012, 18},
        {Usage::kF1, false, 0x10001, 0x10001},
        {Usage::kF1 + 10, false, 0x1000B, 0x1000B},               // F11: set-1 0x57
        {Usage::kF12, false, 0x1000C, 0x1000C},
        {Usage::kEscape, false, 1, 1},
        {Usage::kBackspace, false, 2, 2},
        {Usage::kTab, false, 3, 3},
        {-5, false, 0, -1},
        {100000, false, 0, -1},
    };
    buildKeyTables();
    for (const Case& c : cases) {
        platform::HeldKeys held;
        held.numLock = c.numLock;
        const TranslatedKey translated = translateKey(c.scancode, false, held);
        EXPECT_EQ(translated.key, c.key) << "scancode " << c.scancode << " numLock " << c.numLock;
        EXPECT_EQ(translated.position, c.position) << "scancode " << c.scancode;
    }
}

// Shift is 0x10000000, Ctrl 0x20000000, Alt 0x40000000, Caps Lock 0x02000000 and Win 0x01000000.
// Win counts only beside one of the others: alone it gives 0, with Ctrl 0x21000000.
TEST(KeyTranslation, ModifierBitsNeedShiftCtrlAltOrCapsLock)
{
    struct Case {
        bool shift, ctrl, alt, win, capsLock;
        uint32_t bits;
    };
    const Case cases[] = {
        {false, false, false, false, false, 0},
        {false, false, false, true, false, 0}, // Win alone
        {false, false, false, false, true, 0x02000000},
        {false, false, false, true, true, 0x03000000},
        {true, false, false, false, false, 0x10000000},
        {false, true, false, true, false, 0x21000000},
        {true, true, true, false, false, 0x70000000},
    };
    for (const Case& c : cases) {
        platform::HeldKeys held;
        held.shift = c.shift;
        held.ctrl = c.ctrl;
        held.alt = c.alt;
        held.win = c.win;
        held.capsLock = c.capsLock;
        held.numLock = true; // a toggle that never shows
        EXPECT_EQ(modifierBits(held), c.bits);
        // translateKey puts the same bits on top of the key code, so F1 with Shift is 0x10010001.
        // The two functions must agree or accelerators would miss.
        EXPECT_EQ(translateKey(Usage::kF1, false, held).key, 0x10001 | c.bits);
    }
}

// A lookup tries the exact code first and then the code without the keypad flag: 0x20800031
// becomes 0x20000031, which is Ctrl+1. The modifiers have to match in both tries, and 0 means no
// command.
TEST(Accelerators, KeypadKeyFallsBackToTheMainKeyboardsAccelerator)
{
    const auto accelerators = createAcceleratorManager();
    accelerators->set(0x20000031, 401); // Ctrl+1
    accelerators->set(0x10001, 402);    // F1
    platform::HeldKeys held = numLockOn();
    held.ctrl = true;
    const uint32_t ctrlKeypad1 = translateKey(Usage::kKeypad1, false, held).key;
    // Ctrl 0x20000000, keypad flag 0x800000 and the digit '1' 0x31. The lookups below mean nothing
    // if this value differs, hence the assertion that stops the test.
    ASSERT_EQ(ctrlKeypad1, 0x20800031u);
    EXPECT_EQ(accelerators->lookup(ctrlKeypad1), 401);
    EXPECT_EQ(accelerators->lookup(0x00800031), 0) << "keypad 1 without Ctrl";
    EXPECT_EQ(accelerators->lookup(0x10001), 402);
    EXPECT_EQ(accelerators->lookup(0x30000031), 0) << "Ctrl+Shift+1 is another key";

    // An exact registration of the keypad key wins over the fallback.
    accelerators->set(0x20800031, 403);
    EXPECT_EQ(accelerators->lookup(ctrlKeypad1), 403);
    // Setting a code again replaces its command.
    accelerators->set(0x20800031, 404);
    EXPECT_EQ(accelerators->lookup(ctrlKeypad1), 404);
    accelerators->clear();
    EXPECT_EQ(accelerators->lookup(0x20000031), 0);
}

// The order comes from the table and not from the bit values: 0x7100000D holds Shift, Ctrl, Alt
// and Win and reads Ctrl, Alt, Shift, Win. Without a key the text is empty even when modifiers are
// set, and menu items depend on that to leave out the tab.
TEST(KeyNames, ShortcutTextJoinsModifiersInTableOrderThenTheKey)
{
    struct Case {
        uint32_t shortcut;
        const char* text;
    };
    const Case cases[] = {
        {0x30000053, "Ctrl+Shift+S"},
        {0x20010005, "Ctrl+F5"},
        {0x7100000D, "Ctrl+Alt+Shift+Win+PgDn"},
        {0x00800031, "Num 1"},
        {0x20000020, "Ctrl+Space"},
        {0x1001000C, "Shift+F12"},
        {0x400000C4, "Alt+\xC3\x84"}, // a Latin-1 letter, as UTF-8
        {0x30000000, ""},             // modifiers only
        {0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortcutText(c.shortcut), c.text) << std::hex << c.shortcut;
}

// The flag outlives the test, so it has to be off again at the end. The first check likewise needs
// every earlier test in the process to have left it off.
TEST(TextEntry, FlagIsProcessWide)
{
    EXPECT_FALSE(isTextEntryActive());
    setTextEntryActive(true);
    EXPECT_TRUE(isTextEntryActive());
    setTextEntryActive(false);
    EXPECT_FALSE(isTextEntryActive());
}

} // namespace key_translation_tests

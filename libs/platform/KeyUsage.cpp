/*
 * Turns a key's USB usage into its PC set-1 scan code through a table built at compile time. A
 * list pairs usages with codes, buildTable spreads it over an array indexed by usage, and
 * setOneScanCode checks the range and reads one entry. The assertions tie the program's own usage
 * numbers to SDL's, because the list is written in SDL's names while callers pass plain numbers.
 * The table is constant, so a lookup needs no setup call and no lock.
 */
#include "platform/KeyUsage.h"

#include <SDL2/SDL_scancode.h>

#include <array>

namespace platform {

// The table is indexed by SDL's numbers but asked with KeyUsage's, so a difference between the two
// would return another key's code; here it stops the build instead.
static_assert(SDL_SCANCODE_A == KeyUsage::kA && SDL_SCANCODE_Y == KeyUsage::kY && SDL_SCANCODE_Z == KeyUsage::kZ);
// The digit row counts 1 to 9 and then 0, so 0 has the highest usage of the ten (39).
static_assert(SDL_SCANCODE_1 == KeyUsage::k1 && SDL_SCANCODE_0 == KeyUsage::k0);
static_assert(SDL_SCANCODE_RETURN == KeyUsage::kReturn && SDL_SCANCODE_SPACE == KeyUsage::kSpace);
static_assert(SDL_SCANCODE_F1 == KeyUsage::kF1 && SDL_SCANCODE_F12 == KeyUsage::kF12);
static_assert(SDL_SCANCODE_INSERT == KeyUsage::kInsert && SDL_SCANCODE_UP == KeyUsage::kUp);
static_assert(SDL_SCANCODE_NUMLOCKCLEAR == KeyUsage::kNumLock && SDL_SCANCODE_KP_ENTER == KeyUsage::kKeypadEnter);
static_assert(SDL_SCANCODE_KP_1 == KeyUsage::kKeypad1 && SDL_SCANCODE_KP_0 == KeyUsage::kKeypad0);
static_assert(SDL_SCANCODE_KP_PERIOD == KeyUsage::kKeypadPeriod);
static_assert(SDL_SCANCODE_HOME == KeyUsage::kHome && SDL_SCANCODE_DELETE == KeyUsage::kDelete);

namespace key_usage_detail {

struct UsageCode {
    SDL_Scancode usage;
    uint8_t code;
};

// Usages in the order of the PC keyboard's set-1 codes; the navigation block
// shares its codes with the keypad (the prefix tells them apart there).
constexpr UsageCode kSetOneCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_1, 0x02},           {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},            {SDL_SCANCODE_4, 0x05},           {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},            {SDL_SCANCODE_7, 0x08},           {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},            {SDL_SCANCODE_0, 0x0B},           {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},       {SDL_SCANCODE_BACKSPACE, 0x0E},   {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},            {SDL_SCANCODE_W, 0x11},           {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},            {SDL_SCANCODE_T, 0x14},           {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},            {SDL_SCANCODE_I, 0x17},           {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},            {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},       {SDL_SCANCODE_KP_ENTER, 0x1C},    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_RCTRL, 0x1D},        {SDL_SCANCODE_A, 0x1E},           {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},            {SDL_SCANCODE_F, 0x21},           {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},            {SDL_SCANCODE_J, 0x24},           {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},            {SDL_SCANCODE_SEMICOLON, 0x27},   {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},        {SDL_SCANCODE_LSHIFT, 0x2A},      {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},    {SDL_SCANCODE_Z, 0x2C},           {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},            {SDL_SCANCODE_V, 0x2F},           {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},            {SDL_SCANCODE_M, 0x32},           {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},       {SDL_SCANCODE_SLASH, 0x35},       {SDL_SCANCODE_KP_DIVIDE, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},       {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_PRINTSCREEN, 0x37},
    {SDL_SCANCODE_LALT, 0x38},         {SDL_SCANCODE_RALT, 0x38},        {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},     {SDL_SCANCODE_F1, 0x3B},          {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},           {SDL_SCANCODE_F4, 0x3E},          {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},           {SDL_SCANCODE_F7, 0x41},          {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},           {SDL_SCANCODE_F10, 0x44},         {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},   {SDL_SCANCODE_KP_7, 0x47},        {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},         {SDL_SCANCODE_UP, 0x48},          {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_PAGEUP, 0x49},       {SDL_SCANCODE_KP_MINUS, 0x4A},    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_LEFT, 0x4B},         {SDL_SCANCODE_KP_5, 0x4C},        {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_RIGHT, 0x4D},        {SDL_SCANCODE_KP_PLUS, 0x4E},     {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_END, 0x4F},          {SDL_SCANCODE_KP_2, 0x50},        {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},         {SDL_SCANCODE_PAGEDOWN, 0x51},    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_INSERT, 0x52},       {SDL_SCANCODE_KP_PERIOD, 0x53},   {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},       {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_LGUI, 0x5B},         {SDL_SCANCODE_RGUI, 0x5C},        {SDL_SCANCODE_APPLICATION, 0x5D},
};

// Evaluated by the compiler for kTable, where a listed usage of 256 or more would be an index out
// of range and so a build error, not a stray write. The highest one listed, SDL_SCANCODE_RGUI, is
// 231.
constexpr std::array<int16_t, 256> buildTable()
{
    std::array<int16_t, 256> table{};
    // A zero left from the initialiser would not read as "no code", so every slot starts at -1,
    // the answer for a usage the list leaves out. The int16_t entries hold both -1 and codes up to
    // 0xFF.
    for (auto& entry : table)
        entry = -1;
    // The index is the usage, so keys that share a code do not overwrite each other: Return (40)
    // and keypad Enter (88) both read back 0x1C.
    for (const UsageCode& entry : kSetOneCodes)
        table[size_t(entry.usage)] = entry.code;
    return table;
}

constexpr std::array<int16_t, 256> kTable = buildTable();

} // namespace key_usage_detail

int32_t setOneScanCode(int32_t usage)
{
    // Checked before the cast to size_t, which would turn a negative usage into a huge index.
    // Usages -1 and 256 both give -1, while 4 (the A key) gives 0x1E.
    if (usage < 0 || usage >= int32_t(key_usage_detail::kTable.size()))
        return -1;
    return key_usage_detail::kTable[size_t(usage)];
}

} // namespace platform

/*
 * Reads a picture's text by looking up fixed keys, so its lines may come in another order or stand
 * among unknown ones. ParsePicturePropertiesText walks a table of yes/no keys and then one of
 * number keys; for each it cuts out the value, converts it and hands it to a setter of the
 * properties. A missing key and an unreadable value both come back as an empty optional, which
 * ends the walk.
 */
#include "tessaroui/panels/PicturePropertiesText.h"

#include "uia/PictureProperties.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace {

// The value of a key: from behind the key's colon to the line end, which is
// looked for from the second character after the colon on.
std::optional<std::string_view> pictureTextValue(std::string_view text, std::string_view key)
{
    // The first occurrence counts, and case and spacing must match. The keys passed in end with
    // their colon, so the colon found below is the key's own.
    const size_t start = text.find(key);
    if (start == std::string_view::npos) return std::nullopt;
    const size_t colon = text.find(':', start);
    if (colon == std::string_view::npos) return std::nullopt;
    const size_t from = colon + 2;
    if (from > text.size()) return std::nullopt;
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.find('\r', from);
    // The last line needs a line end too, or its value does not read. With CR LF ends the value
    // keeps the CR, which does not disturb either reader.
    if (end == std::string_view::npos) return std::nullopt;
    return text.substr(colon + 1, end - colon - 1);
}

// The first y or n in either case decides, so blanks before it do not matter: "  no" gives false,
// "Yes" gives true.
std::optional<bool> pictureTextYesNo(std::string_view value)
{
    for (const char c : value) {
        if (c == 'Y' || c == 'y') return true;
        if (c == 'N' || c == 'n') return false;
    }
    return std::nullopt;
}

// Larger numbers than an int holds are taken as the largest: no picture has
// that many pixels or frames, and a wrapped value would be negative.
std::optional<int32_t> pictureTextNumber(std::string_view value)
{
    size_t i = 0;
    while (i < value.size() && (value[i] < '0' || value[i] > '9')) ++i;
    if (i == value.size()) return std::nullopt;
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    int64_t number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10 + (value[i] - '0');
        // Capping after each digit keeps the next step well within 64 bits: at most 2147483647 *
        // 10 + 9.
        if (number > kLargest) number = kLargest;
    }
    return static_cast<int32_t>(number);
}

} // namespace

bool ParsePicturePropertiesText(std::string_view text, OV::UIA::PictureProperties& properties)
{
    using Properties = OV::UIA::PictureProperties;
    struct YesNoKey {
        std::string_view key;
        void (*set)(Properties&, bool);
    };
    static constexpr YesNoKey kYesNoKeys[] = {
        {"Has Alpha Channel:", [](Properties& p, bool on) { p.setHasAlpha(on); }},
        {"Horizontal Animation:", [](Properties& p, bool on) { p.setFrameLayout(on ? 2 : 1); }},
        {"Vertical Resizable:", [](Properties& p, bool on) { p.setVerticalSlicing(on); }},
        {"Horizontal Resizable:", [](Properties& p, bool on) { p.setHorizontalSlicing(on); }},
    };
    struct NumberKey {
        std::string_view key;
        void (*set)(Properties&, int32_t);
    };
    static constexpr NumberKey kNumberKeys[] = {
        {"Number of Animations:", [](Properties& p, int32_t n) { p.setFrameCount(n); }},
        {"Fixed Top:", [](Properties& p, int32_t n) { p.setTopMargin(n); }},
        {"Fixed Bottom:", [](Properties& p, int32_t n) { p.setBottomMargin(n); }},
        {"Fixed Left:", [](Properties& p, int32_t n) { p.setLeftMargin(n); }},
        {"Fixed Right:", [](Properties& p, int32_t n) { p.setRightMargin(n); }},
    };
    // Values are set in table order, not text order: if "Fixed Left:" fails, the four yes/no
    // values, the frame count and the top and bottom margins are already set.
    for (const YesNoKey& key : kYesNoKeys) {
        const std::optional<std::string_view> value = pictureTextValue(text, key.key);
        const std::optional<bool> on = value ? pictureTextYesNo(*value) : std::nullopt;
        if (!on) return false;
        key.set(properties, *on);
    }
    for (const NumberKey& key : kNumberKeys) {
        const std::optional<std::string_view> value = pictureTextValue(text, key.key);
        const std::optional<int32_t> number = value ? pictureTextNumber(*value) : std::nullopt;
        if (!number) return false;
        key.set(properties, *number);
    }
    return true;
}

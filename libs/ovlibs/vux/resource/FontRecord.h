#pragma once
// The "FNT" font record (little-endian): a picture font in 48 bytes, a TrueType
// font in 64. UI thread only.

#include <cstdint>
#include <memory>

namespace OV::GP {
class Stream;
}

namespace OV::VUX {

class Font;
class FontManager;

inline constexpr uint32_t kFontRecordVersion = 3;

// Ends the process with a fatal report for a record newer than this build reads;
// false when the record is short.
bool readFontRecord(GP::Stream& stream, Font& font);
// Always the newest version.
bool writeFontRecord(GP::Stream& stream, const Font& font);

// The font of "FNT" id, created with the manager's pictures and faces; null
// without a picture manager, for a missing resource or a short record.
std::unique_ptr<Font> loadFontResource(FontManager& fonts, uint32_t id);

} // namespace OV::VUX

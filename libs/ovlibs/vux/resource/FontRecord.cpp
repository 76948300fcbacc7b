/*
 * Turns a font's settings into a binary record and back, and builds a font from a stored one.
 * Reader and writer go through the fields by position in the same order, so a change to one must
 * be matched in the other and in the version number. The loader opens the resource, fills a new
 * font through the reader and only then calls create on it.
 */
#include "vux/resource/FontRecord.h"

#include "gp/FatalError.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceManagerBase.h"

namespace OV::VUX {

namespace {

// The reference kind is written as 1 and not needed when read.
constexpr uint32_t kPictureReferenceKind = 1;

void writePictureReference(GP::Stream& stream, const Font::PictureRef& ref)
{
    stream.writeUInt32(kPictureReferenceKind);
    stream.writeUInt32(ref.id());
}

// Takes eight bytes, as the writer puts out; the first word must still be consumed, or the id
// would come from the wrong place. setId only names the picture, releasing one held under another
// id.
void readPictureReference(GP::Stream& stream, Font::PictureRef& ref)
{
    stream.readUInt32();
    ref.setId(stream.readUInt32());
}

} // namespace

bool readFontRecord(GP::Stream& stream, Font& font)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    if (version > kFontRecordVersion) GP::reportFatalError(__FILE__, __LINE__, "Invalid Font resource version!");
    font.kind = int32_t(stream.readUInt32());
    readPictureReference(stream, font.stripPicture);
    readPictureReference(stream, font.highlightStripPicture);
    readPictureReference(stream, font.cursorPicture);
    font.backgroundColour = stream.readUInt32();
    font.cursorColour = stream.readUInt32();
    // Version 1 ends after the colours, at 40 bytes; version 2 adds 16 for TrueType fonts, and
    // version 3 adds 8 for every kind. Fields an older record lacks keep the values the font came
    // with.
    if (version >= 2 && font.kind == Font::kTrueTypeFont) {
        font.fontDataId = stream.readUInt32();
        font.pixelSize = stream.readInt32();
        font.textColour = stream.readUInt32();
        font.highlightColour = stream.readUInt32();
    }
    if (version >= 3) {
        font.widthRounding = int32_t(stream.readUInt32());
        font.renderMode = int32_t(stream.readUInt32());
    }
    // The fields are checked only here, so on false the font may be partly filled;
    // loadFontResource drops it.
    return stream.isGood();
}

bool writeFontRecord(GP::Stream& stream, const Font& font)
{
    stream.writeUInt32(kFontRecordVersion);
    stream.writeUInt32(uint32_t(font.kind));
    writePictureReference(stream, font.stripPicture);
    writePictureReference(stream, font.highlightStripPicture);
    writePictureReference(stream, font.cursorPicture);
    stream.writeUInt32(font.backgroundColour);
    stream.writeUInt32(font.cursorColour);
    if (font.kind == Font::kTrueTypeFont) {
        stream.writeUInt32(font.fontDataId);
        stream.writeInt32(font.pixelSize);
        stream.writeUInt32(font.textColour);
        stream.writeUInt32(font.highlightColour);
    }
    stream.writeUInt32(uint32_t(font.widthRounding));
    stream.writeUInt32(uint32_t(font.renderMode));
    return stream.isGood();
}

std::unique_ptr<Font> loadFontResource(FontManager& fonts, uint32_t id)
{
    if (fonts.pictureManager == nullptr) return nullptr;
    auto font = std::make_unique<Font>();
    const auto stream = DETAIL::openToolkitResource(id, "FNT");
    if (stream == nullptr || !readFontRecord(*stream, *font)) return nullptr;
    // A font whose glyphs cannot be had still exists and draws nothing.
    font->create(fonts.pictureManager, &fonts);
    return font;
}

} // namespace OV::VUX

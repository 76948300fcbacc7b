/*
 * Turns a font's settings into up to two glyph sources and passes drawing and measuring on to
 * them. create() gives back what the font holds, then builds normalFont and highlightFont
 * according to the kind; setters that change the glyphs go through the same path by way of
 * recreate(). Sized faces are counted by the font manager, so each one acquired while building is
 * given back in releaseResources().
 */
#include "vux/resource/Font.h"

#include "uia/Picture.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureFont.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/SizedFontData.h"
#include "vux/resource/TrueTypeFont.h"

namespace OV::VUX {

// Faces are given back through fontManager, so that manager must still be alive when a font
// holding TrueType glyphs is destroyed.
Font::~Font()
{
    releaseResources();
}

std::unique_ptr<DETAIL::BasicFont> Font::makeTrueTypeFont(uint32_t dataId) const
{
    // A size of 0 or less has no face to render from.
    if (fontManager == nullptr || pixelSize <= 0) return nullptr;
    DETAIL::SizedFontData* sized =
        fontManager->sizedFontDataManager->acquire(DETAIL::SizedFontDataManager::key(dataId, pixelSize));
    if (sized == nullptr) return nullptr;
    auto font = std::make_unique<DETAIL::TrueTypeFont>();
    font->sizedData = sized;
    // Makes the glyph font ask for each character's own width instead of using cellWidth.
    font->fixedWidth = 0;
    font->pixelSize = pixelSize;
    font->lineHeight = sized->lineHeight();
    return font;
}

bool Font::create(PictureManager* pictures, FontManager* fonts)
{
    // Must be noted before the new manager is stored. After a failure a font that had none goes
    // back to none, while one that had a manager keeps the new one, so a later setter can build
    // again.
    const bool hadPictureManager = pictureManager != nullptr;
    // Has to come before the managers are replaced, so that a face returns to the manager it was
    // acquired from.
    releaseResources();
    pictureManager = pictures;
    fontManager = fonts;
    bool ok = true;
    switch (kind) {
    case kPictureFont:
        for (auto [ref, font] : {std::pair{&stripPicture, &normalFont}, std::pair{&highlightStripPicture, &highlightFont}}) {
            ref->resolve(pictureManager);
            // A missing strip is no failure: its glyph font stays null and create() can still
            // succeed.
            if (ref->get() == nullptr) continue;
            ref->get()->setAlphaMode(getDefaultAlphaMode());
            *font = std::make_unique<DETAIL::PictureFont>(*ref->get());
        }
        break;
    case kNoGlyphs: break;
    case kTrueTypeFont:
        // An id of 0 asks for no face and succeeds without glyphs; an id whose face cannot be made
        // fails.
        if (fontDataId != 0) {
            normalFont = makeTrueTypeFont(fontDataId);
            ok = normalFont != nullptr;
        }
        // A missing highlight face does not fail the font, because drawHighlightedText() falls
        // back to the normal one.
        if (ok && highlightFontDataId != 0) highlightFont = makeTrueTypeFont(highlightFontDataId);
        break;
    default: ok = false;
    }
    // Only a missing manager fails here. If the picture itself cannot be found, drawCursor() draws
    // a line instead.
    if (ok && cursorPicture.id() != 0 && cursorPicture.get() == nullptr) {
        ok = pictureManager != nullptr;
        cursorPicture.resolve(pictureManager);
    }
    if (!ok) {
        releaseResources();
        if (!hadPictureManager) pictureManager = nullptr;
        return false;
    }
    // New glyph fonts start with their own defaults, so without this step a rebuild would lose
    // settings such as kerning.
    for (DETAIL::BasicFont* font : {normalFont.get(), highlightFont.get()})
        if (font != nullptr) {
            font->widthRounding = widthRounding;
            font->renderMode = renderMode;
            font->kerning = kerning;
        }
    return true;
}

// May be called repeatedly: the glyph fonts are reset, so a second call finds no face to give back
// twice. The setters rely on this, since create() releases again after them.
void Font::releaseResources()
{
    stripPicture.release();
    highlightStripPicture.release();
    cursorPicture.release();
    for (auto* font : {&normalFont, &highlightFont}) {
        // Only TrueType glyph fonts hold a counted face; for a picture font or an empty pointer
        // the cast gives null.
        const auto* trueType = dynamic_cast<const DETAIL::TrueTypeFont*>(font->get());
        if (trueType != nullptr && trueType->sizedData != nullptr && fontManager != nullptr)
            fontManager->sizedFontDataManager->release(trueType->sizedData->key());
        font->reset();
    }
}

// The result is dropped: when the rebuild fails the font keeps its settings but has no glyphs, so
// it measures 0.
void Font::recreate()
{
    create(pictureManager, fontManager);
}

void Font::setKind(int32_t value)
{
    if (value == kind) return;
    releaseResources();
    kind = value;
    recreate();
}

void Font::setPixelSize(int32_t size)
{
    if (size == pixelSize) return;
    // The other kinds do not use the size, so it is only remembered for a later change of kind.
    if (kind != kTrueTypeFont) {
        pixelSize = size;
        return;
    }
    releaseResources();
    pixelSize = size;
    recreate();
}

void Font::setFontDataIds(uint32_t normal, uint32_t highlight)
{
    if (normal == fontDataId && highlight == highlightFontDataId) return;
    // Before create() has supplied a picture manager, or for another kind, the ids are only
    // stored.
    const bool again = kind == kTrueTypeFont && pictureManager != nullptr;
    if (again) releaseResources();
    fontDataId = normal;
    highlightFontDataId = highlight;
    if (again) recreate();
}

void Font::setStripPictureId(uint32_t id)
{
    if (stripPicture.set(id, pictureManager) && kind == kPictureFont && pictureManager != nullptr) recreate();
}

void Font::setHighlightStripPictureId(uint32_t id)
{
    if (highlightStripPicture.set(id, pictureManager) && kind == kPictureFont && pictureManager != nullptr)
        recreate();
}

void Font::setCursorPictureId(uint32_t id)
{
    if (cursorPicture.set(id, pictureManager) && kind == kPictureFont && pictureManager != nullptr) recreate();
}

// Written straight into the live glyph fonts, so no face or picture has to be fetched again.
void Font::setWidthRounding(int32_t mode)
{
    if (mode == widthRounding) return;
    widthRounding = mode;
    for (DETAIL::BasicFont* font : {normalFont.get(), highlightFont.get()})
        if (font != nullptr) font->widthRounding = mode;
}

void Font::setKerning(bool on)
{
    kerning = on;
    for (DETAIL::BasicFont* font : {normalFont.get(), highlightFont.get()})
        if (font != nullptr) font->kerning = on;
}

void Font::drawText(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                    std::string_view text) const
{
    if (normalFont != nullptr) normalFont->drawText(picture, x, y, width, height, textColour, text);
}

void Font::drawHighlightedText(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height,
                               std::string_view text) const
{
    // A highlight font of its own draws without filling the background, and always in
    // highlightColour.
    if (highlightFont != nullptr) {
        highlightFont->drawText(picture, x, y, width, height, highlightColour, text);
        return;
    }
    if (normalFont == nullptr) return;
    fillBackground(picture, x, y, width, height);
    // The top byte is the alpha. With the default highlightColour of 0 the text keeps textColour,
    // so untouched settings give black on the white background just filled.
    normalFont->drawText(picture, x, y, width, height, (highlightColour >> 24) != 0 ? highlightColour : textColour,
                         text);
}

void Font::fillBackground(UIA::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if ((backgroundColour >> 24) != 0) picture.fillRect(x, y, width, height, backgroundColour);
}

void Font::drawCursor(UIA::Picture& picture, int32_t x, int32_t y) const
{
    if (cursorPicture.get() != nullptr) {
        UIA::Picture::copyPicture(picture, x, y, *cursorPicture.get(), 0);
        return;
    }
    // Without glyph fonts the line height is 0, so the line has no length.
    picture.drawVLine(x, y, getLineHeight(), cursorColour);
}

int32_t Font::getTextWidth(std::string_view text, int32_t length) const
{
    return normalFont != nullptr ? normalFont->measure(text, length) : 0;
}

int32_t Font::getLineHeight() const
{
    return normalFont != nullptr ? normalFont->lineHeight : 0;
}

int32_t Font::fitText(std::string_view text, int32_t width, bool roundDown) const
{
    return normalFont != nullptr ? normalFont->fitText(text, width, roundDown) : 0;
}

int32_t Font::findPositionAtX(std::string_view text, int32_t x, bool roundDown) const
{
    return normalFont != nullptr ? normalFont->findPositionAtX(text, x, roundDown) : int32_t(text.size());
}

} // namespace OV::VUX

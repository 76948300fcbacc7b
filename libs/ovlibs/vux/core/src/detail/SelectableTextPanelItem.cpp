#include "vux/core/src/detail/SelectableTextPanelItem.h"

#include "uia/Picture.h"
#include "vux/core/src/detail/RecordIO.h"

namespace OV::VUX::DETAIL {

namespace {
constexpr uint32_t kSelectableItemRecordVersion = 1;
} // namespace

SelectableTextPanelItem::~SelectableTextPanelItem()
{
    releaseStateFonts();
}

bool SelectableTextPanelItem::load(GP::Stream& stream)
{
    if (!TextPanelItem::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    checkRecordVersion(version, kSelectableItemRecordVersion, "libs/ovlibs/vux/core/src/detail/SelectableTextPanelItem",
                       __LINE__, "Invalid SelTextPanel Item resource version!");
    if (version == 0) return true;
    const uint32_t highlightFont = readReference(stream);
    const uint32_t disabledFont = readReference(stream);
    const uint32_t highlightColour = stream.readUInt32();
    const uint32_t disabledColour = stream.readUInt32();
    const uint8_t highlightOnTop = stream.readUInt8();
    const uint8_t disabledOnTop = stream.readUInt8();
    if (!stream.isGood()) return false;
    highlightFont_.setId(highlightFont);
    disabledFont_.setId(disabledFont);
    highlightColour_ = highlightColour;
    disabledColour_ = disabledColour;
    highlightOnTop_ = highlightOnTop;
    disabledOnTop_ = disabledOnTop;
    return true;
}

bool SelectableTextPanelItem::save(GP::Stream& stream) const
{
    if (!TextPanelItem::save(stream)) return false;
    stream.writeUInt32(kSelectableItemRecordVersion);
    writeReference(stream, highlightFont_.id());
    writeReference(stream, disabledFont_.id());
    stream.writeUInt32(highlightColour_);
    stream.writeUInt32(disabledColour_);
    stream.writeUInt8(highlightOnTop_);
    stream.writeUInt8(disabledOnTop_);
    return stream.isGood();
}

Font* SelectableTextPanelItem::getFont() const
{
    if (highlighted_ && highlightFont_.get() != nullptr) return highlightFont_.get();
    if (disabled_ && disabledFont_.get() != nullptr) return disabledFont_.get();
    return TextPanelItem::getFont();
}

void SelectableTextPanelItem::resolveStateFonts(FontManager* manager)
{
    highlightFont_.resolve(manager);
    disabledFont_.resolve(manager);
}

void SelectableTextPanelItem::releaseStateFonts()
{
    highlightFont_.release();
    disabledFont_.release();
}

uint32_t SelectableTextPanelItem::pictureFrames() const
{
    const UIA::Picture* source = picture();
    return source != nullptr ? source->effectiveFrameCount() : 0;
}

void SelectableTextPanelItem::beginDraw(UIA::Picture& picture, const GP::Rect& rect, bool highlighted, bool disabled)
{
    disabled_ = disabled ? 1 : 0;
    highlighted_ = highlighted && !disabled ? 1 : 0;
    stateFrame_ = disabled_ ? 2 : (highlighted_ ? 1 : 0);
    savedFillMode_ = fillMode();
    // The state's colour stands in for the background, which must not paint over it.
    if (highlighted_ && !highlightOnTop_ && pictureFrames() == 0) {
        picture.fillRect(rect.left, rect.top, rect.width(), rect.height(), highlightColour_);
        setFillMode(kNoFill);
    }
    if (disabled_ && !disabledOnTop_ && pictureFrames() <= 1) {
        picture.fillRect(rect.left, rect.top, rect.width(), rect.height(), disabledColour_);
        setFillMode(kNoFill);
    }
}

void SelectableTextPanelItem::endDraw(UIA::Picture& picture, const GP::Rect& rect)
{
    setFillMode(savedFillMode_);
    if (highlighted_ && highlightOnTop_ && pictureFrames() == 0)
        picture.fillRect(rect.left, rect.top, rect.width(), rect.height(), highlightColour_);
    if (disabled_ && disabledOnTop_ && pictureFrames() <= 1)
        picture.fillRect(rect.left, rect.top, rect.width(), rect.height(), disabledColour_);
    highlighted_ = 0;
    disabled_ = 0;
    stateFrame_ = 0;
}

void SelectableTextPanelItem::drawCell(UIA::Picture& picture, const GP::Rect& rect, const std::string& text,
                                       bool highlighted, bool disabled)
{
    beginDraw(picture, rect, highlighted, disabled);
    draw(picture, rect, stateFrame_, rect, &text, false);
    endDraw(picture, rect);
}

} // namespace OV::VUX::DETAIL

/*
 * Keeps one background, made of a fill mode, a colour and a picture reference, and draws it into a
 * rectangle. The setters answer whether something changed, so an owner can lay out and repaint
 * only then. A loaded item knows just its picture's id; until the picture is acquired, the picture
 * modes draw nothing and count as transparent.
 */
#include "vux/core/src/detail/PanelItem.h"

#include "uia/Picture.h"
#include "vux/core/src/detail/RecordIO.h"

namespace OV::VUX::DETAIL {

namespace {
constexpr uint32_t kPanelItemRecordVersion = 1;
} // namespace

bool PanelItem::load(GP::Stream& stream)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    // A newer version ends the process here, while older numbers pass. The stream is tested first
    // so that a failed read is not taken for a version.
    checkRecordVersion(version, kPanelItemRecordVersion, "libs/ovlibs/vux/core/src/detail/PanelItem", __LINE__,
                       "Invalid Panel Item resource version!");
    const uint32_t mode = stream.readUInt32();
    const uint32_t colour = stream.readUInt32();
    const uint32_t pictureId = readReference(stream);
    if (!stream.isGood()) return false;
    // Stored only after the whole group was read, so a short record leaves the item as it was.
    fillMode_ = static_cast<int32_t>(mode);
    colour_ = colour;
    // An unchanged id keeps the picture already acquired.
    if (pictureId != picture_.id()) {
        picture_.release();
        picture_.setId(pictureId);
    }
    return true;
}

bool PanelItem::save(GP::Stream& stream) const
{
    stream.writeUInt32(kPanelItemRecordVersion);
    stream.writeUInt32(static_cast<uint32_t>(fillMode_));
    stream.writeUInt32(colour_);
    writeReference(stream, picture_.id());
    return stream.isGood();
}

bool PanelItem::setPictureId(uint32_t id, PictureManager* manager, bool alphaMode)
{
    const bool changed = picture_.set(id, manager);
    if (picture_.get() != nullptr) picture_.get()->setAlphaMode(alphaMode);
    return changed;
}

bool PanelItem::setFillMode(int32_t mode)
{
    if (mode == fillMode_) return false;
    fillMode_ = mode;
    return true;
}

bool PanelItem::setColour(uint32_t colour)
{
    if (colour == colour_) return false;
    colour_ = colour;
    return true;
}

// A colour covers only with full alpha: 0xFF102030 is opaque, 0x80102030 is not. Unknown modes
// draw nothing and so count as transparent.
bool PanelItem::isTransparent() const
{
    switch (fillMode_) {
    case kColourFill: return (colour_ >> 24) < 0xFF;
    case kPictureFill:
    case kStretchedPictureFill: return picture_.get() == nullptr || picture_.get()->hasAlpha();
    default: return true;
    }
}

void PanelItem::fitSize(int32_t& width, int32_t& height) const
{
    const UIA::Picture* source = picture_.get();
    if (source == nullptr) return;
    if (fillMode_ == kPictureFill) {
        width = source->getFrameWidth();
        height = source->getFrameHeight();
    } else if (fillMode_ == kStretchedPictureFill) {
        // An axis with slices can stretch and keeps the given size. A 24 by 16 picture sliced left
        // and right turns 100 by 10 into 100 by 16.
        if ((source->sliceFlags() & UIA::PictureProperties::kSliceLeftRight) == 0) width = source->getFrameWidth();
        if ((source->sliceFlags() & UIA::PictureProperties::kSliceTopBottom) == 0) height = source->getFrameHeight();
    }
}

void PanelItem::draw(UIA::Picture& picture, const GP::Rect& rect, int32_t frame, const GP::Rect& clip) const
{
    const UIA::Picture* source = picture_.get();
    switch (fillMode_) {
    // Fills the clip, not the rectangle, so the caller must pass a clip that lies inside it.
    case kColourFill: picture.fillRect(clip.left, clip.top, clip.width(), clip.height(), colour_); break;
    case kPictureFill:
        if (source != nullptr) {
            UIA::PictureStateGuard guard(picture, clip);
            UIA::Picture::copyPicture(picture, rect.left, rect.top, *source, frame);
        }
        break;
    case kStretchedPictureFill:
        if (source != nullptr) {
            // Frames out of range fall back to 0. The sign is tested before the cast, which would
            // turn -1 into a huge number.
            const bool inRange = frame >= 0 && static_cast<uint32_t>(frame) < source->effectiveFrameCount();
            UIA::Picture::drawPictureSliced(picture, rect, *source, inRange ? frame : 0, &clip);
        }
        break;
    default: break;
    }
}

} // namespace OV::VUX::DETAIL

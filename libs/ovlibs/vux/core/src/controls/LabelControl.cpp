/*
 * Keeps a label's panel item, rectangle and repaint state in step. Setters hand the value to the
 * item and, if it changed, go through changed(), which fits the rectangle and invalidates.
 * Pictures and fonts are resolved through the parent's managers on attach and released on detach
 * or destruction. LabelFrameAnimator drives the frame from outside through setFrame.
 */
#include "vux/core/src/controls/LabelControl.h"

#include "uia/Picture.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/core/src/detail/RecordIO.h"

namespace OV::VUX {

LabelControl::LabelControl()
{
    setTypeName(kTypeName);
    // Below kDefaultLayer (3), so labels lie under ordinary controls.
    layer_ = 0;
    item_.setFillMode(DETAIL::PanelItem::kColourFill);
    item_.setColour(DETAIL::PanelItem::kDefaultColour);
}

namespace {
constexpr uint32_t kLabelRecordVersion = 2;
} // namespace

bool LabelControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, kLabelRecordVersion, "libs/ovlibs/vux/core/src/controls/LabelControl",
                               __LINE__, "Invalid Label control resource version!");
    if (!item_.load(stream)) return false;
    // Version 1 records end before the frame, so it becomes 0. The value waits in a local: a
    // failed read keeps the old frame_, though the item has been read by then.
    const uint32_t frame = version >= 2 ? stream.readUInt32() : 0;
    if (!stream.isGood()) return false;
    frame_ = static_cast<int32_t>(frame);
    return true;
}

bool LabelControl::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    stream.writeUInt32(kLabelRecordVersion);
    if (!item_.save(stream)) return false;
    stream.writeUInt32(static_cast<uint32_t>(frame_));
    return stream.isGood();
}

LabelControl::~LabelControl()
{
    item_.releasePicture();
    item_.releaseFont();
}

void LabelControl::changed()
{
    fitToPanel();
    invalidate(0);
}

void LabelControl::fitToPanel()
{
    // The item adjusts width and height from the current size; the top left corner stays where it
    // is.
    int32_t width = rect_.width();
    int32_t height = rect_.height();
    item_.fitSize(width, height);
    setRect({rect_.left, rect_.top, rect_.left + width, rect_.top + height});
}

bool LabelControl::setText(const std::string& text)
{
    if (!item_.setText(text)) return false;
    changed();
    return true;
}

bool LabelControl::setTextCStr(const char* text)
{
    // Null becomes the empty text, because constructing a std::string from a null pointer is
    // undefined.
    return setText(text != nullptr ? std::string(text) : std::string());
}

void LabelControl::setBackgroundColor(uint32_t colour)
{
    if (item_.setColour(colour)) changed();
}

void LabelControl::setBackgroundMode(int32_t mode)
{
    if (item_.setFillMode(mode)) changed();
}

void LabelControl::setPictureId(uint32_t id)
{
    // Without a parent there is no manager to resolve the id; attach passes the stored id again
    // once there is one.
    if (item_.setPictureId(id, parent_ != nullptr ? parent_->getPictureManager() : nullptr, getDefaultAlphaMode()))
        changed();
}

bool LabelControl::setFontId(uint32_t id)
{
    if (!item_.setFontId(id, parent_ != nullptr ? parent_->getFontManager() : nullptr)) return false;
    changed();
    return true;
}

void LabelControl::setHorizontalAlignment(int32_t alignment)
{
    if (item_.setHorizontalAlignment(alignment)) changed();
}

void LabelControl::setVerticalAlignment(int32_t alignment)
{
    if (item_.setVerticalAlignment(alignment)) changed();
}

void LabelControl::setTextInsetRight(int32_t inset)
{
    if (inset == item_.insetRight()) return;
    item_.setInsetRight(inset);
    changed();
}

void LabelControl::setTextInsetTop(int32_t inset)
{
    if (inset == item_.insetTop()) return;
    item_.setInsetTop(inset);
    changed();
}

void LabelControl::setFrame(int32_t frame)
{
    if (frame == frame_) return;
    frame_ = frame;
    // A frame change repaints without fitting the rectangle again, as does the highlight below.
    invalidate(0);
}

void LabelControl::setHighlighted(bool highlighted)
{
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    invalidate(0);
}

void LabelControl::attach(ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    // Picture and font are resolved before the fit, so that it works on the resolved item.
    item_.setPictureId(item_.pictureId(), parent->getPictureManager(), getDefaultAlphaMode());
    item_.resolveFont(parent->getFontManager());
    fitToPanel();
}

void LabelControl::detach()
{
    // Released while the parent is still set; the base call then clears it.
    item_.releasePicture();
    item_.releaseFont();
    Control::detach();
}

void LabelControl::draw(UIA::Picture& picture)
{
    item_.draw(picture, rect_, frame_, rect_, nullptr, highlighted_);
}

bool LabelFrameAnimator::step()
{
    if (label_ == nullptr || !label_->isVisible()) return false;
    // The phase alternates 1, 0, 1, so the first call moves the frame and the second just returns
    // true.
    phase_ = (phase_ + 1) % 2;
    if (phase_ == 1) {
        const UIA::Picture* picture = label_->getPicture();
        // Without a picture there is one frame, and nothing to divide by zero.
        const auto count = static_cast<int32_t>(picture != nullptr ? picture->effectiveFrameCount() : 1);
        // Adding count - 1 steps back without going negative: with 4 frames, 0 goes to 3, then 2,
        // 1, 0. The remainder also brings an index left from a longer picture into range.
        frameIndex_ = (frameIndex_ + count - 1) % count;
        label_->setFrame(frameIndex_);
    }
    return true;
}

} // namespace OV::VUX

#include "vux/core/src/controls/SelectorControl.h"

#include "uia/Picture.h"
#include "vux/core/src/controls/DefaultAlphaMode.h"
#include "vux/core/src/detail/RecordIO.h"

#include <algorithm>
#include <cmath>

namespace OV::VUX {

namespace selector_detail {
// Moves smaller than this are not worth a repaint.
constexpr double kPositionEpsilon = 0.0001;
constexpr uint32_t kSelectorRecordVersion = 12;
constexpr uint32_t kOldestSelectorRecord = 7;
} // namespace selector_detail

SelectorControl::SelectorControl()
{
    setTypeName(kTypeName);
    canFocus_ = true;
}

void SelectorControl::setRange(double minimum, double maximum)
{
    const double value = getValue();
    minimum_ = minimum;
    maximum_ = maximum;
    setValue(value);
}

void SelectorControl::setValue(double value)
{
    const double span = maximum_ - minimum_;
    const double position = span != 0.0 ? (value - minimum_) / span : 0.0;
    if (std::fabs(position - position_) < selector_detail::kPositionEpsilon) return;
    position_ = position;
    invalidate(0);
}

void SelectorControl::draw(UIA::Picture& picture)
{
    picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), kTrackColour);
    const double shown = std::clamp(position_, 0.0, 1.0);
    const auto filled = static_cast<int32_t>(std::lround(shown * rect_.width()));
    if (filled > 0) picture.fillRect(rect_.left, rect_.top, filled, rect_.height(), kBarColour);
}

bool SelectorControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, selector_detail::kSelectorRecordVersion,
                               "libs/ovlibs/vux/core/src/controls/SelectorControl", __LINE__,
                               "Invalid Selector control resource version!");
    if (version < selector_detail::kOldestSelectorRecord) return false;
    vertical_ = true;
    dragMode_ = 0;
    resetMode_ = 0;
    switch (version) {
    case 7: return loadVersion7(stream);
    case 8: return loadVersion8(stream);
    case 9: return loadVersion9(stream);
    default: return loadFields(stream, version);
    }
}

bool SelectorControl::loadFields(GP::Stream& stream, uint32_t version)
{
    const uint32_t handleId = DETAIL::readReference(stream);
    if (version >= 11 && !track_.load(stream)) return false;
    const float minimum = stream.readFloat();
    const float maximum = stream.readFloat();
    const uint32_t steps = stream.readUInt32();
    const uint8_t fixedHandle = stream.readUInt8();
    const uint8_t vertical = stream.readUInt8();
    const uint8_t keyboard = stream.readUInt8();
    const uint8_t disabledFrame = stream.readUInt8();
    const uint32_t dragMode = stream.readUInt32();
    const float sensitivity = stream.readFloat();
    const uint32_t grabInset = stream.readUInt32();
    const int32_t rotaryX = stream.readInt32();
    const int32_t rotaryY = stream.readInt32();
    const uint8_t wrap = stream.readUInt8();
    if (version >= 12) {
        const float fineFactor = stream.readFloat();
        const float defaultValue = stream.readFloat();
        const uint32_t resetMode = stream.readUInt32();
        if (!stream.isGood()) return false;
        fineFactor_ = fineFactor;
        defaultValue_ = defaultValue;
        resetMode_ = static_cast<int32_t>(resetMode);
    }
    if (!stream.isGood()) return false;
    if (handleId != handle_.id()) {
        handle_.release();
        handle_.setId(handleId);
    }
    minimum_ = minimum;
    maximum_ = maximum;
    steps_ = static_cast<int32_t>(steps);
    fixedHandle_ = fixedHandle != 0;
    vertical_ = vertical != 0;
    keyboard_ = keyboard != 0;
    disabledFrame_ = disabledFrame != 0;
    dragMode_ = static_cast<int32_t>(dragMode);
    sensitivity_ = sensitivity;
    grabInset_ = static_cast<int32_t>(grabInset);
    rotaryOffsetX_ = rotaryX;
    rotaryOffsetY_ = rotaryY;
    wrap_ = wrap != 0;
    return true;
}

bool SelectorControl::loadVersion9(GP::Stream& stream)
{
    const float minimum = stream.readFloat();
    const float maximum = stream.readFloat();
    const uint32_t steps = stream.readUInt32();
    const uint32_t pictureId = stream.readUInt32();
    const uint8_t fixedHandle = stream.readUInt8();
    stream.readUInt32();
    const int32_t rotaryX = stream.readInt32();
    const int32_t rotaryY = stream.readInt32();
    const uint32_t combinedMode = stream.readUInt32();
    const uint8_t wrap = stream.readUInt8();
    const uint8_t vertical = stream.readUInt8();
    const uint8_t disabledFrame = stream.readUInt8();
    stream.readUInt32();
    const uint32_t grabInset = stream.readUInt32();
    const float sensitivity = stream.readFloat();
    if (!stream.isGood() || combinedMode > 4) return false;
    // Modes 0 to 3 pair direct or relative dragging with the direction; 4 is rotary.
    static constexpr int32_t kDragOfMode[] = {1, 1, 0, 0, 2};
    static constexpr bool kVerticalOfMode[] = {true, false, true, false, false};
    dragMode_ = kDragOfMode[combinedMode];
    vertical_ = combinedMode == 4 ? vertical != 0 : kVerticalOfMode[combinedMode];
    minimum_ = minimum;
    maximum_ = maximum;
    steps_ = static_cast<int32_t>(steps);
    fixedHandle_ = fixedHandle != 0;
    rotaryOffsetX_ = rotaryX;
    rotaryOffsetY_ = rotaryY;
    wrap_ = wrap != 0;
    disabledFrame_ = disabledFrame != 0;
    grabInset_ = static_cast<int32_t>(grabInset);
    sensitivity_ = sensitivity;
    setHandlePictureId(pictureId);
    return true;
}

bool SelectorControl::loadVersion8(GP::Stream& stream)
{
    const float minimum = stream.readFloat();
    const float maximum = stream.readFloat();
    const uint32_t steps = stream.readUInt32();
    const uint32_t pictureId = stream.readUInt32();
    const uint8_t fixedHandle = stream.readUInt8();
    stream.readUInt32();
    const int32_t rotaryX = stream.readInt32();
    const int32_t rotaryY = stream.readInt32();
    const uint8_t rotary = stream.readUInt8();
    const uint8_t wrap = stream.readUInt8();
    const uint8_t vertical = stream.readUInt8();
    const uint8_t disabledFrame = stream.readUInt8();
    stream.readUInt32();
    const uint32_t grabInset = stream.readUInt32();
    const uint8_t relative = stream.readUInt8();
    if (!stream.isGood()) return false;
    minimum_ = minimum;
    maximum_ = maximum;
    steps_ = static_cast<int32_t>(steps);
    fixedHandle_ = fixedHandle != 0;
    rotaryOffsetX_ = rotaryX;
    rotaryOffsetY_ = rotaryY;
    wrap_ = wrap != 0;
    vertical_ = vertical != 0;
    disabledFrame_ = disabledFrame != 0;
    grabInset_ = static_cast<int32_t>(grabInset);
    if (fixedHandle_) {
        vertical_ = true;
        if (rotary != 0) dragMode_ = 2;
    } else if (relative == 0) {
        dragMode_ = 1;
    }
    setHandlePictureId(pictureId);
    return true;
}

bool SelectorControl::loadVersion7(GP::Stream& stream)
{
    const uint32_t fixedHandle = stream.readUInt32();
    stream.readUInt32();
    const uint32_t pictureA = stream.readUInt32();
    stream.readUInt32();
    const uint32_t stepsA = stream.readUInt32();
    for (int i = 0; i < 3; ++i)
        stream.readUInt32();
    const int32_t rotaryX = stream.readInt32();
    const int32_t rotaryY = stream.readInt32();
    for (int i = 0; i < 5; ++i)
        stream.readUInt32();
    const uint32_t rotary = stream.readUInt32();
    const uint32_t wrap = stream.readUInt32();
    const uint32_t pictureB = stream.readUInt32();
    stream.readUInt32();
    const uint32_t vertical = stream.readUInt32();
    const uint32_t disabledFrame = stream.readUInt32();
    const uint32_t stepsB = stream.readUInt32();
    const uint32_t grabInset = stream.readUInt32();
    stream.readUInt32();
    const uint32_t flagB = stream.readUInt32();
    if (!stream.isGood()) return false;
    // This layout kept separate pictures and steps for the strip and the handle.
    fixedHandle_ = fixedHandle != 0;
    rotaryOffsetX_ = rotaryX;
    rotaryOffsetY_ = rotaryY;
    wrap_ = wrap != 0;
    vertical_ = vertical != 0;
    disabledFrame_ = disabledFrame != 0;
    grabInset_ = static_cast<int32_t>(grabInset);
    if (fixedHandle_) {
        steps_ = static_cast<int32_t>(stepsA);
        vertical_ = true;
        if (rotary != 0) dragMode_ = 2;
        setHandlePictureId(pictureA);
    } else {
        steps_ = static_cast<int32_t>(stepsB);
        if (flagB == 0) dragMode_ = 1;
        setHandlePictureId(pictureB);
    }
    return true;
}

void SelectorControl::setHandlePictureId(uint32_t id)
{
    PictureManager* pictures = parent_ != nullptr ? parent_->getPictureManager() : nullptr;
    handle_.set(id, pictures);
    if (handle_.get() != nullptr) handle_.get()->setAlphaMode(getDefaultAlphaMode());
}

bool SelectorControl::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    stream.writeUInt32(selector_detail::kSelectorRecordVersion);
    DETAIL::writeReference(stream, handle_.id());
    if (!track_.save(stream)) return false;
    stream.writeFloat(static_cast<float>(minimum_));
    stream.writeFloat(static_cast<float>(maximum_));
    stream.writeUInt32(static_cast<uint32_t>(steps_));
    stream.writeUInt8(fixedHandle_ ? 1 : 0);
    stream.writeUInt8(vertical_ ? 1 : 0);
    stream.writeUInt8(keyboard_ ? 1 : 0);
    stream.writeUInt8(disabledFrame_ ? 1 : 0);
    stream.writeUInt32(static_cast<uint32_t>(dragMode_));
    stream.writeFloat(sensitivity_);
    stream.writeUInt32(static_cast<uint32_t>(grabInset_));
    stream.writeInt32(rotaryOffsetX_);
    stream.writeInt32(rotaryOffsetY_);
    stream.writeUInt8(wrap_ ? 1 : 0);
    stream.writeFloat(fineFactor_);
    stream.writeFloat(defaultValue_);
    stream.writeUInt32(static_cast<uint32_t>(resetMode_));
    return stream.isGood();
}

} // namespace OV::VUX

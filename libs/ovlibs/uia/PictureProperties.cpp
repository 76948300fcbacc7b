/*
 * Changes the stored properties one at a time through setters, or all together through read, and
 * calls the propertiesChanged hook after the new values are in place. read and write share one
 * fixed field order, so a field added to one must be added at the same position in the other.
 */
#include "uia/PictureProperties.h"

#include "gp/Stream.h"

namespace OV::UIA {

void PictureProperties::setHasAlpha(bool hasAlpha)
{
    hasAlpha_ = hasAlpha;
    propertiesChanged();
}

void PictureProperties::setHorizontalFrames(bool horizontal)
{
    frameLayout_ = horizontal ? 2 : 1;
    propertiesChanged();
}

void PictureProperties::setFrameLayout(int32_t layout)
{
    // A negative layout wraps to a large unsigned value; nothing is range-checked here.
    frameLayout_ = static_cast<uint32_t>(layout);
    propertiesChanged();
}

void PictureProperties::setFrameCount(int32_t count)
{
    frameCount_ = static_cast<uint32_t>(count);
    propertiesChanged();
}

void PictureProperties::setVerticalSlicing(bool on)
{
    // Turning off masks with the other direction's bit: flags 3 become 2. That also clears bits
    // outside the two known ones, whereas turning on keeps them.
    sliceFlags_ = on ? (sliceFlags_ | kSliceTopBottom) : (sliceFlags_ & kSliceLeftRight);
    propertiesChanged();
}

void PictureProperties::setHorizontalSlicing(bool on)
{
    sliceFlags_ = on ? (sliceFlags_ | kSliceLeftRight) : (sliceFlags_ & kSliceTopBottom);
    propertiesChanged();
}

void PictureProperties::setTopMargin(int32_t rows)
{
    topMargin_ = rows;
    propertiesChanged();
}

void PictureProperties::setBottomMargin(int32_t rows)
{
    bottomMargin_ = rows;
    propertiesChanged();
}

void PictureProperties::setLeftMargin(int32_t columns)
{
    leftMargin_ = columns;
    propertiesChanged();
}

void PictureProperties::setRightMargin(int32_t columns)
{
    rightMargin_ = columns;
    propertiesChanged();
}

bool PictureProperties::read(GP::Stream& stream)
{
    stream.readUInt32(); // version: any value is accepted
    // The fields are assigned directly, so the hook runs once, after the last one, rather than
    // once per field.
    hasAlpha_ = stream.readUInt8() != 0;
    frameLayout_ = stream.readUInt32();
    frameCount_ = stream.readUInt32();
    sliceFlags_ = stream.readUInt32();
    topMargin_ = stream.readInt32();
    bottomMargin_ = stream.readInt32();
    leftMargin_ = stream.readInt32();
    rightMargin_ = stream.readInt32();
    propertiesChanged();
    return true;
}

bool PictureProperties::write(GP::Stream& stream) const
{
    stream.writeUInt32(1);
    stream.writeUInt8(hasAlpha_ ? 1 : 0);
    stream.writeUInt32(frameLayout_);
    stream.writeUInt32(frameCount_);
    stream.writeUInt32(sliceFlags_);
    stream.writeInt32(topMargin_);
    stream.writeInt32(bottomMargin_);
    stream.writeInt32(leftMargin_);
    stream.writeInt32(rightMargin_);
    return true;
}

} // namespace OV::UIA

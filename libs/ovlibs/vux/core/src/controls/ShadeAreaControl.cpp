/*
 * Fills the control's rectangle with one colour and keeps that colour in a versioned record,
 * written straight after the base control's own, so load and save must call Control first.
 */
#include "vux/core/src/controls/ShadeAreaControl.h"

#include "uia/Picture.h"
#include "vux/core/src/detail/RecordIO.h"

namespace OV::VUX {

void ShadeAreaControl::draw(UIA::Picture& picture)
{
    if (shown_) picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), colour_);
}


namespace {
constexpr uint32_t kShadeAreaRecordVersion = 1;
} // namespace

// An equal colour returns early, so setting it again causes no repaint.
void ShadeAreaControl::setColour(uint32_t colour)
{
    if (colour == colour_) return;
    colour_ = colour;
    invalidate(0);
}

bool ShadeAreaControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, kShadeAreaRecordVersion, "libs/ovlibs/vux/core/src/controls/ShadeAreaControl",
                               __LINE__, "Invalid ShadeArea control resource version!");
    if (version != kShadeAreaRecordVersion) return false;
    // Read into a local first: a stream that ends here fails the load and leaves the old colour in
    // place.
    const uint32_t colour = stream.readUInt32();
    if (!stream.isGood()) return false;
    colour_ = colour;
    return true;
}

bool ShadeAreaControl::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    stream.writeUInt32(kShadeAreaRecordVersion);
    stream.writeUInt32(colour_);
    return stream.isGood();
}

} // namespace OV::VUX

/*
 * Reads and writes a text panel's record, leaving the background and the text to the two base
 * classes and handling only the version and the insets here.
 */
#include "vux/core/src/detail/TextPanelItem.h"

#include "vux/core/src/detail/RecordIO.h"

namespace OV::VUX::DETAIL {

namespace {
constexpr uint32_t kTextPanelItemRecordVersion = 2;
} // namespace

bool TextPanelItem::load(GP::Stream& stream)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    checkRecordVersion(version, kTextPanelItemRecordVersion, "libs/ovlibs/vux/core/src/detail/TextPanelItem",
                       __LINE__, "Invalid TextPanel Item resource version!");
    // Nothing follows the number in version 0, so the item keeps what it had.
    if (version == 0) return true;
    if (!PanelItem::load(stream) || !TextItem::load(stream)) return false;
    // Version 1 ends after the text; the insets stay as they are.
    if (version >= 2) {
        // All four are read before one is stored, so a record cut among them leaves the old
        // insets.
        const int32_t left = readRecordCoordinate(stream);
        const int32_t right = readRecordCoordinate(stream);
        const int32_t top = readRecordCoordinate(stream);
        const int32_t bottom = readRecordCoordinate(stream);
        if (!stream.isGood()) return false;
        insetLeft_ = left;
        insetRight_ = right;
        insetTop_ = top;
        insetBottom_ = bottom;
    }
    return stream.isGood();
}

bool TextPanelItem::save(GP::Stream& stream) const
{
    stream.writeUInt32(kTextPanelItemRecordVersion);
    // The order must match load, as the parts carry no tags.
    if (!PanelItem::save(stream) || !TextItem::save(stream)) return false;
    stream.writeUInt32(static_cast<uint32_t>(insetLeft_));
    stream.writeUInt32(static_cast<uint32_t>(insetRight_));
    stream.writeUInt32(static_cast<uint32_t>(insetTop_));
    stream.writeUInt32(static_cast<uint32_t>(insetBottom_));
    return stream.isGood();
}

} // namespace OV::VUX::DETAIL

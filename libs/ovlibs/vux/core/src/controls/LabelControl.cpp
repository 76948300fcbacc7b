#include "vux/core/src/controls/LabelControl.h"

#include "uia/Picture.h"
#include "vux/core/src/detail/RecordIO.h"

namespace OV::VUX {

namespace {
constexpr uint32_t kLabelRecordVersion = 2;
} // namespace

LabelControl::LabelControl() { setTypeName(kTypeName); }

bool LabelControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, kLabelRecordVersion, "libs/ovlibs/vux/core/src/controls/LabelControl",
                               __LINE__, "Invalid Label control resource version!");
    if (!item_.load(stream)) return false;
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

void LabelControl::setText(const std::string& text)
{
    if (item_.setText(text)) invalidate(0);
}

void LabelControl::draw(UIA::Picture& picture)
{
    item_.draw(picture, rect_, frame_, rect_, nullptr, false);
}

} // namespace OV::VUX

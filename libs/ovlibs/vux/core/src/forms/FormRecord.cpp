#include "gp/ResourceStream.h"
#include "uia/AppModule.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/controls/Control.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/core/src/detail/RecordIO.h"
#include "vux/core/src/forms/Form.h"

#include <bit>
#include <memory>

namespace OV::VUX {

namespace form_record_detail {

constexpr uint32_t kFormRecordVersion = 6;
// Entries came with the controls' own rectangles.
constexpr uint32_t kFirstVersionWithEntries = 4;
// Resources are little-endian whatever the host.
constexpr int32_t kResourceByteOrder = std::endian::native == std::endian::little ? GP::Stream::kNativeOrder : 2;

} // namespace form_record_detail

bool Form::load(GP::Stream& stream)
{
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, form_record_detail::kFormRecordVersion,
                               "libs/ovlibs/vux/core/src/forms/Form", __LINE__, "Invalid Form resource version!");
    if (version == 1) {
        const uint32_t pictureId = stream.readUInt32();
        if (!stream.isGood()) return false;
        bool changed = background_.setFillMode(DETAIL::PanelItem::kPictureFill);
        changed |= background_.setPictureId(pictureId, getPictureManager(), getDefaultAlphaMode());
        if (changed) {
            initialize();
            invalidateAll();
        }
    } else if (version >= 2 && !background_.load(stream)) {
        return false;
    }
    if (version >= 3) {
        const int32_t width = stream.readInt32();
        const int32_t height = stream.readInt32();
        if (!stream.isGood()) return false;
        size_ = {width, height};
    }
    if (version >= 5) {
        const bool limited = stream.readUInt8() != 0;
        UIA::Size minimum = minimumSize_;
        if (limited) {
            minimum.width = stream.readInt32();
            minimum.height = stream.readInt32();
        }
        if (!stream.isGood()) return false;
        sizeLimited_ = limited;
        if (limited) {
            minimumSize_ = minimum;
            baseSize_ = size_;
        }
    }
    if (version >= 6) {
        std::string hint = DETAIL::readRecordText(stream);
        if (!stream.isGood()) return false;
        hint_ = std::move(hint);
    }
    const int32_t count = stream.readInt32();
    if (!stream.isGood()) return false;
    deleteAllControls();
    for (int32_t i = 0; i < count; ++i) {
        if (version < form_record_detail::kFirstVersionWithEntries) return false;
        if (!loadControlEntry(stream)) return false;
    }
    return stream.isGood();
}

bool Form::loadControlEntry(GP::Stream& stream)
{
    stream.readUInt32();
    const auto id = static_cast<int32_t>(stream.readUInt32());
    const std::string typeName = stream.readString();
    const std::string derivedName = stream.readString();
    if (!stream.isGood()) return false;
    std::unique_ptr<Control> control;
    if (!derivedName.empty()) control.reset(createControl(derivedName.c_str()));
    if (control == nullptr) control.reset(createControl(typeName.c_str()));
    if (control == nullptr) return false;
    if (!derivedName.empty()) control->setResourceTypeName(derivedName);
    // A control that could not read its record, or that the entry keeps out of
    // the form, goes with the entry.
    if (!control->load(stream)) return false;
    if (id == 0) return true;
    control->setId(id);
    addControl(control.release());
    return true;
}

bool Form::save(GP::Stream& stream)
{
    stream.writeUInt32(form_record_detail::kFormRecordVersion);
    if (!background_.save(stream)) return false;
    stream.writeInt32(size_.width);
    stream.writeInt32(size_.height);
    stream.writeUInt8(sizeLimited_ ? 1 : 0);
    if (sizeLimited_) {
        stream.writeInt32(minimumSize_.width);
        stream.writeInt32(minimumSize_.height);
    }
    stream.writeString(hint_);
    int32_t count = 0;
    for (const Control* control : controls_)
        if (control->getId() >= 0) ++count;
    stream.writeInt32(count);
    for (Control* control : controls_) {
        if (control->getId() < 0) continue;
        stream.writeUInt32(1);
        stream.writeUInt32(static_cast<uint32_t>(control->getId()));
        stream.writeString(control->getTypeName());
        stream.writeString(control->getResourceTypeName());
        if (!stream.isGood() || !control->save(stream)) return false;
    }
    return stream.isGood();
}

bool Form::loadFromResource(int32_t id)
{
    resourceId_ = -1;
    deleteAllControls();
    release();
    // The controls read now are new: the next initialisation attaches them.
    attachedOnce_ = false;
    std::unique_ptr<GP::ResourceStream> stream =
        UIA::openResourceStream(id, "FRM", form_record_detail::kResourceByteOrder);
    if (stream == nullptr) return false;
    resourceId_ = id;
    const bool loaded = load(*stream);
    stream->close();
    initialize();
    return loaded;
}

} // namespace OV::VUX

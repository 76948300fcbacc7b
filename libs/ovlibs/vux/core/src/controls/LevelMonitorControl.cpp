/*
 * Maps a level and a peak to frames of one picture strip and draws them on top of each other.
 * attach resolves the strip, splits it into level and peak frames and sizes the control to one
 * frame. The value setters then go through computeFrames and invalidate when a chosen frame
 * differs. load and save carry the picture id, range and peak frame count, while the level frame
 * count is derived from the strip.
 */
#include "vux/core/src/controls/LevelMonitorControl.h"

#include "uia/Picture.h"
#include "vux/resource/DefaultAlphaMode.h"
#include "vux/core/src/detail/RecordIO.h"

#include <algorithm>

namespace OV::VUX {

namespace level_monitor_detail {

// In unsigned arithmetic, so a negative level selects the last frame; a range
// of 0 shows the first frame instead of dividing by zero.
int32_t frameFor(int32_t frames, int32_t value, int32_t range)
{
    if (frames <= 0 || range <= 0) return 0;
    // The 64-bit product cannot overflow. With 10 frames and range 255, level 128 gives 1280 / 255
    // = 5; level 255 gives 10, which the next line caps to 9.
    const uint64_t scaled = uint64_t(uint32_t(frames)) * uint64_t(uint32_t(value)) / uint64_t(uint32_t(range));
    return static_cast<int32_t>(std::min<uint64_t>(scaled, uint64_t(frames - 1)));
}

} // namespace level_monitor_detail

bool LevelMonitorControl::computeFrames()
{
    const int32_t level = level_monitor_detail::frameFor(levelFrames_, level_, range_);
    const int32_t peak = level_monitor_detail::frameFor(peakFrames_, peak_, range_);
    // Compared before the fields are overwritten, as the callers repaint on this result.
    const bool changed = level != levelFrame_ || peak != peakFrame_;
    levelFrame_ = level;
    peakFrame_ = peak;
    return changed;
}

void LevelMonitorControl::attach(ControlParent* parent)
{
    Control::attach(parent);
    if (parent == nullptr) return;
    picture_.resolve(parent->getPictureManager());
    const UIA::Picture* picture = picture_.get();
    if (picture == nullptr) {
        levelFrames_ = 0;
        peakFrames_ = 0;
    } else {
        // The local pointer is to const, so the mode is set through the reference.
        picture_.get()->setAlphaMode(getDefaultAlphaMode());
        const auto frames = static_cast<int32_t>(picture->effectiveFrameCount());
        // Needs the uncapped peakFrames_, so it comes before the cap. A strip of 12 with 2 peak
        // frames leaves 10 level frames; with 20 asked for, it leaves 0 and the peak count becomes
        // 12.
        levelFrames_ = frames > peakFrames_ ? frames - peakFrames_ : 0;
        peakFrames_ = std::min(peakFrames_, frames);
    }
    computeFrames();
    if (picture != nullptr)
        setRect({rect_.left, rect_.top, rect_.left + picture->getFrameWidth(), rect_.top + picture->getFrameHeight()});
}

void LevelMonitorControl::detach()
{
    picture_.release();
    Control::detach();
}

void LevelMonitorControl::draw(UIA::Picture& picture)
{
    const UIA::Picture* strip = picture_.get();
    if (strip == nullptr) return;
    if (levelFrames_ > 0) UIA::Picture::copyPicture(picture, rect_.left, rect_.top, *strip, levelFrame_);
    // Peak frames follow the level frames in the strip: with 10 level frames, peak frame 1 is
    // strip frame 11. Drawn second, it lies over the level.
    if (peakFrames_ > 0) UIA::Picture::copyPicture(picture, rect_.left, rect_.top, *strip, levelFrames_ + peakFrame_);
}

void LevelMonitorControl::setLevel(int32_t level)
{
    if (level == level_) return;
    level_ = level;
    // Levels 128 and 130 both give frame 5 of 10 at range 255, so moving between them paints
    // nothing.
    if (computeFrames()) invalidate(0);
}

void LevelMonitorControl::setPeak(int32_t peak)
{
    if (peak == peak_) return;
    peak_ = peak;
    if (computeFrames()) invalidate(0);
}

void LevelMonitorControl::setPictureId(uint32_t id)
{
    if (id == picture_.id()) return;
    if (picture_.set(id, parent_ != nullptr ? parent_->getPictureManager() : nullptr)) invalidate(0);
}

void LevelMonitorControl::setRange(int32_t range)
{
    if (range == range_) return;
    range_ = range;
    // A range of 0 or less puts both level and peak on their first frame.
    if (computeFrames()) invalidate(0);
}


namespace {
constexpr uint32_t kLevelMonitorRecordVersion = 3;
} // namespace

bool LevelMonitorControl::load(GP::Stream& stream)
{
    if (!Control::load(stream)) return false;
    const uint32_t version = stream.readUInt32();
    if (!stream.isGood()) return false;
    DETAIL::checkRecordVersion(version, kLevelMonitorRecordVersion,
                               "libs/ovlibs/vux/core/src/controls/LevelMonitorControl", __LINE__,
                               "Invalid LevelMonitor control resource version!");
    if (version < 2) return false;
    uint32_t pictureId = 0;
    uint32_t range = 0;
    uint32_t peakFrames = 0;
    if (version == 3) {
        pictureId = DETAIL::readReference(stream);
        range = stream.readUInt32();
        peakFrames = stream.readUInt32();
    } else {
        // Version 2 holds eight words, of which the second is the picture id, the sixth the peak
        // frame count and the seventh the range. The others are read just to keep the stream in
        // position.
        stream.readUInt32();
        pictureId = stream.readUInt32();
        for (int i = 0; i < 3; ++i)
            stream.readUInt32();
        peakFrames = stream.readUInt32();
        range = stream.readUInt32();
        stream.readUInt32();
    }
    // The values sit in locals until here, so a short record leaves this class's fields unchanged.
    if (!stream.isGood()) return false;
    range_ = static_cast<int32_t>(range);
    peakFrames_ = static_cast<int32_t>(peakFrames);
    if (version == 3) {
        if (pictureId != picture_.id()) {
            // The picture held under the old id is released before the new id is stored; attach
            // resolves the new one.
            picture_.release();
            picture_.setId(pictureId);
        }
    } else if (picture_.set(pictureId, parent_ != nullptr ? parent_->getPictureManager() : nullptr)) {
        invalidate(0);
    }
    computeFrames();
    return true;
}

bool LevelMonitorControl::save(GP::Stream& stream)
{
    if (!Control::save(stream)) return false;
    // Written in the version 3 layout whatever version was loaded; the order must match load.
    stream.writeUInt32(kLevelMonitorRecordVersion);
    DETAIL::writeReference(stream, picture_.id());
    stream.writeUInt32(static_cast<uint32_t>(range_));
    stream.writeUInt32(static_cast<uint32_t>(peakFrames_));
    return stream.isGood();
}

} // namespace OV::VUX

/*
 * Reads a level monitor's properties until the line ends, checking numbers before they are stored
 * and leaving unknown names to the shared control reader.
 */
#include "ControlProperties.h"

#include "vux/core/src/controls/LevelMonitorControl.h"

namespace OV::RESC {

// picture <id>, range <n>, peakFrames <n>
void readLevelMonitorProperties(VUX::Control& control, RescLine& words)
{
    auto& monitor = dynamic_cast<VUX::LevelMonitorControl&>(control);
    while (!words.atEnd()) {
        const std::string property = words.word("property");
        if (property == "picture") {
            monitor.setPictureId(words.id("picture id"));
        } else if (property == "range") {
            const int32_t range = words.int32("range");
            // Checked before the setter runs, so a refused value never reaches the monitor: 1 is
            // the least accepted.
            if (range < 1) throw RescFailure{"range must be positive"};
            monitor.setRange(range);
        } else if (property == "peakFrames") {
            const int32_t frames = words.int32("peak frames");
            // Unlike the range, zero is allowed here.
            if (frames < 0) throw RescFailure{"peak frames must not be negative"};
            monitor.setPeakFrames(frames);
        } else {
            readControlProperty(control, property, words);
        }
    }
}

} // namespace OV::RESC

#pragma once
// An invisible script panel area that takes files dragged onto it (MIDI
// files, script arrays, audio files, each up to a count the script sets) and
// can report a drag entering and leaving it.

#include "tessaroui/widgets/ScriptEventInfo.h"

#include "vux/core/src/controls/Control.h"

#include <cstdint>
#include <map>

namespace OV::UIA {
struct Event;
}

class ScriptMouseArea : public OV::VUX::Control {
public:
    // Drag categories.
    static constexpr int32_t kMidiFiles = 2;
    static constexpr int32_t kScriptArrays = 3;
    static constexpr int32_t kAudioFiles = 4;

    ScriptMouseArea();

    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    void SetAcceptedCount(int32_t category, int32_t maximum);
    void SetReceiveDragEvents(bool on) { receiveDragEvents = on ? 1 : 0; }

    // What the drag carries, by category; a category with more items than
    // it accepts stays empty.
    DropEventInfo::ItemMap CollectItems(const OV::UIA::Event& drag) const;

    uint8_t receiveDragEvents = 0;
    std::map<int32_t, int32_t> acceptedKinds;
    uint8_t dragInside = 0;

private:
    bool onDragOver(OV::UIA::Event& drag);
    bool onDrop(OV::UIA::Event& drag);
    void onDragLeave(void* record);
    void notifyDrag(void* record, DropEventInfo::ItemMap items, int32_t kind, uint8_t inside);
};

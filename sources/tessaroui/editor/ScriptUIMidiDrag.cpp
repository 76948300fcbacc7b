// Labels a script makes drag sources: pressed, then moved inside, they drag
// the instrument's script MIDI export area out as a standard MIDI file.
#include "tessaroui/editor/ScriptUIModule.h"

#include "engine/face/BEngineOperations.h"
#include "formats/files/BPath.h"
#include "tessaroui/editor/MidiDragFile.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/Control.h"

#include <algorithm>
#include <string>

namespace script_ui_midi_drag {

// The panel's property codes of the label's drag-and-drop behaviour and
// MIDI export area index.
constexpr int32_t kDragBehaviourCode = 75;
constexpr int32_t kExportAreaCode = 102;

// The right and bottom edges are outside, so a point on the border of two touching controls
// belongs to one of them. A hidden control contains no point.
bool Contains(const OV::VUX::Control& control, int32_t x, int32_t y)
{
    const OV::GP::Rect& r = control.getRect();
    return control.isVisible() && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace script_ui_midi_drag

using namespace script_ui_midi_drag;

// Every visible drag label under the pointer is armed, overlapping ones included. The result tells
// onEvent to keep the press to itself.
bool ScriptUIModule::armMidiDrags(const OV::UIA::MouseButtonRecord& press)
{
    if (press.click != OV::UIA::kButtonDown || press.button != OV::UIA::kLeftButton || programIndex_ < 0)
        return false;
    bool armed = false;
    for (const Widget& w : widgets_) {
        if (w.kind != kLabel || w.control == nullptr || !Contains(*w.control, press.x, press.y) ||
            readInt(w.kind, w.index, kDragBehaviourCode) == 0)
            continue;
        // A label pressed again before it was dragged keeps its one entry, so it cannot start two
        // drags.
        if (std::find(armedLabels_.begin(), armedLabels_.end(), w.index) == armedLabels_.end())
            armedLabels_.push_back(w.index);
        armed = true;
    }
    return armed;
}

void ScriptUIModule::startArmedMidiDrag(const OV::UIA::MouseMoveRecord& move)
{
    for (auto armed = armedLabels_.begin(); armed != armedLabels_.end(); ++armed) {
        const OV::VUX::Control* label = GetWidget(kLabel, *armed);
        if (label == nullptr || !Contains(*label, move.x, move.y))
            continue;
        // The area is read before the erase, which invalidates the iterator; for the same reason
        // the loop ends here. One move therefore starts one drag at most.
        const int32_t area = readInt(kLabel, *armed, kExportAreaCode);
        armedLabels_.erase(armed);
        DragMidiExportArea(area);
        return;
    }
}

// The path returned is empty when there is no engine, no instrument, no folder, or the export
// could not be written.
std::filesystem::path ScriptUIModule::DragMidiExportArea(int32_t area)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || programIndex_ < 0)
        return {};
    const std::filesystem::path folder = midi_drag_file::Folder();
    if (folder.empty())
        return {};
    const std::string name =
        midi_drag_file::FileNameOf(engine->GetScriptMidiExportAreaName(programIndex_, area), "Untitled");
    const std::filesystem::path file = folder / (name + ".mid");
    if (!engine->WriteScriptMidiExport(programIndex_, BPath::FromFileSystemPath(file), area))
        return {};
    // Offered only after the file is written, since the drop target receives a path to it.
    midi_drag_file::OfferForDrop(file);
    return file;
}

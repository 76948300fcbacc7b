#pragma once
// The wave editor's sync and slice page: the selected zone's length in bars,
// beats and ticks, its group switched to a tempo-following source mode, and
// "Drag Midi to Host", which writes the zone's slices as a MIDI file (a note
// a slice on keys of their own), drags the file out and maps each slice to
// its key as a zone. The slice grid's row below it belongs to the tab area
// (SliceGridControls). UI thread only.

#include "tessaroui/editor/SESubFormBase.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class SampleEditorModule;

class SETempoSync : public SESubFormBase {
public:
    static constexpr const char* kTypeName = "SETempoSync";
    static constexpr int32_t kFormId = 202;
    static constexpr int32_t kBarsEditId = 12;
    static constexpr int32_t kBeatsEditId = 13;
    static constexpr int32_t kTicksEditId = 14;
    static constexpr int32_t kDuvuSwitchId = 80;
    static constexpr int32_t kBeatMachineSwitchId = 84;
    static constexpr int32_t kDragMidiId = 2;
    static constexpr int32_t kFadeEditId = 69;
    static constexpr int32_t kBaseKeyEditId = 65;
    static constexpr int32_t kFindFreeKeysId = 85;
    // A mode switch's font while on, and while off.
    static constexpr uint32_t kOnFont = 67;
    static constexpr uint32_t kOffFont = 15;

    // The wave editor's sensitivity overlay, a control of the panel's form:
    // shown over the waveform view (below its time scale) while the zone's
    // grid is automatic, at the zone's sensitivity. A drag cuts the grid
    // again as it goes, one undo step at the release.
    static constexpr int32_t kSliceSensOverlayId = 26;
    static constexpr int32_t kWaveViewId = 66;
    static constexpr int32_t kTimeScaleHeight = 19;
    static void UpdateSliceSensOverlay(SampleEditorModule& panel);
    // The overlay's notice; true when it was one.
    static bool OnSliceSensOverlay(SampleEditorModule& panel, const void* notice);

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void RefreshFromEngine() override;
    // The button's work for the selected zone; the written file's path, empty
    // when nothing was written (a message said why).
    std::filesystem::path DragMidiToHost();

private:
    // "Drag Midi to Host" acts only while it has the focus: the click began on it.
    void onDragMidiPressed();
    void applyLength(int32_t controlId);
    void setSyncMode(int32_t mode);
    // One key a slice into `keys`; false (a question or message said why)
    // when there is no room for them.
    bool findSliceKeys(std::vector<int16_t>& keys);

    int32_t bars_ = 0;
    int32_t beats_ = 0;
    int32_t ticks_ = 0;
};

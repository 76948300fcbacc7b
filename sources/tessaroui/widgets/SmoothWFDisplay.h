#pragma once
// A zone's sample drawn as a density picture (how often the signal passes
// each pixel), with the zone's slice markers, a bar per slice whose value
// the user drags, a play cursor, and an icon that drags the slices out as a
// MIDI file. The zone is named by its id; each use looks it up afresh, so a
// zone removed meanwhile shows only the background.

#include "engine/face/BEngineOperations.h"
#include "engine/face/BPanelQueries.h"
#include "vux/core/src/controls/Control.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

#include <array>
#include <cstdint>
#include <vector>

namespace OV::UIA {
struct MouseButtonRecord;
struct MouseMoveRecord;
}

// The payload of the display's value notice: the press (1000) or drag
// (1002) that set table value `index` to `value`; or, with the event
// kMidiDragNotice (index -1), the pointer moving off the pressed MIDI icon,
// for the owner to drag the slices out.
struct WaveTableNotice {
    int32_t event = 0;
    void* record = nullptr;
    int32_t index = -1;
    float value = 0.0f;
};

class SmoothWFDisplay : public OV::VUX::Control {
public:
    enum Flags : int32_t { kSlices = 1, kTable = 2, kBipolar = 4, kMidiDrag = 8 };
    static constexpr int32_t kTableSize = 256;
    static constexpr uint32_t kTableLineColour = 0xFFFFFFFF;
    static constexpr uint32_t kMidiDragPictureId = 95;
    static constexpr int32_t kMidiDragIconSize = 13;
    static constexpr int32_t kMidiDragNotice = 2000;

    SmoothWFDisplay()
    {
        setTypeName("SmoothWFDisplay");
        midiDragPicture_.setId(kMidiDragPictureId);
    }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;
    bool isTransparent() const override { return true; }

    void SetTarget(BEngineOperations* engine, int32_t slot, int32_t zoneId, int32_t displayFlags);
    // Microseconds of sample time; negative: none.
    void SetCursor(int32_t microseconds);
    void SetHighlightIndex(int32_t index);
    void SetTableValue(int32_t index, float value);
    float GetTableValue(int32_t index) const { return tableValues_[size_t(index)]; }
    void SetMidiDragStartNote(int32_t note) { midiDragStartNote_ = note; }
    int32_t GetMidiDragStartNote() const { return midiDragStartNote_; }
    // The MIDI icon's square at the top-right corner (with kSlices and kMidiDrag).
    OV::GP::Rect MidiDragRect() const;
    void SetWaveColour(uint32_t rgb);
    void SetBackgroundColour(uint32_t argb);
    void SetCursorColour(uint32_t rgb);
    void SetSliceMarkerColour(uint32_t rgb);
    void SetTableColour(uint32_t rgb) { tableColour_ = rgb; }
    void SetDensityMode(int32_t mode);
    // The next paint asks the engine again.
    void ResetDensityCache();

    int32_t GetZoneId() const { return zoneId_; }
    int32_t GetFlags() const { return displayFlags_; }
    int32_t GetCursor() const { return cursorMicroseconds_; }
    int32_t GetSelectedIndex() const { return selectedIndex_; }
    // The play cursor's x, or -1 when none is drawn.
    int32_t CursorX() const;

private:
    bool readZone(BPanelQueries::ZoneDisplayInfo& info) const;
    bool showsMidiDrag() const;
    // Region boundary i's x from the control's left.
    static int32_t BoundaryX(const BPanelQueries::ZoneDisplayInfo& info, size_t i, double scale);
    int32_t indexAt(const BPanelQueries::ZoneDisplayInfo& info, int32_t x) const;
    void drawDensity(OV::UIA::Picture& picture, const BPanelQueries::ZoneDisplayInfo& info);
    void drawTable(OV::UIA::Picture& picture, const BPanelQueries::ZoneDisplayInfo& info) const;
    void drawSliceMarkers(OV::UIA::Picture& picture, const BPanelQueries::ZoneDisplayInfo& info) const;
    bool onPress(const OV::UIA::MouseButtonRecord& mouse, void* record);
    void onDrag(const OV::UIA::MouseMoveRecord& move, void* record);
    void notifyValue(int32_t event, void* record);

    BEngineOperations* engine_ = nullptr;
    int32_t slot_ = -1;
    int32_t zoneId_ = -1;
    int32_t displayFlags_ = 0;
    int32_t cursorMicroseconds_ = -1;
    uint32_t tableColour_ = 0x3690FF;
    int32_t highlightIndex_ = -1;
    std::array<float, kTableSize> tableValues_{};
    int32_t selectedIndex_ = -1;
    int32_t pressY_ = 0;
    float valueAtPress_ = 0.0f;
    int32_t midiDragStartNote_ = 60;
    bool midiDragArmed_ = false;
    OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager> midiDragPicture_;
    struct DensityCache {
        int32_t zoneIndex = -1;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<float> values;
    } densityCache_;
    uint32_t waveColour_ = 0xFFFFFF;
    uint32_t backgroundColour_ = 0xFF1C1C1C;
    // Transparent until the script sets a colour.
    uint32_t cursorColour_ = 0xFFFFFF;
    uint32_t sliceMarkerColour_ = 0xFFFFFF;
    int32_t densityMode_ = 0;
};

#pragma once
// The browser's automation tab: the MIDI controllers (or host automation
// parameters) with what each drives, the assignments of the chosen one, and
// their range and soft takeover. A source row dragged onto a knob or fader
// assigns it there. UI thread only; the engine's assignments are read on each
// fill and changed only through its edit operations.

#include "tessaroui/browser/BrowserView.h"

#include <memory>
#include <utility>
#include <vector>

class BasicValueEdit;
class DragDropDataAutomation;
class FileList;
class MultiStateSwitch;

namespace OV::VUX {
class SwitchControl;
}

class BrowserViewAutomation : public BrowserView {
public:
    static const char* TypeName() { return "BrowserViewAutomation"; }
    static constexpr int32_t kFormId = 130;
    static constexpr int32_t kSourceListId = 1;
    static constexpr int32_t kAssignmentListId = 2;
    static constexpr int32_t kRemoveId = 11;
    static constexpr int32_t kHostTabId = 18;
    static constexpr int32_t kMidiTabId = 19;
    static constexpr int32_t kSoftTakeoverId = 20;
    static constexpr int32_t kFromEditId = 67;
    static constexpr int32_t kToEditId = 68;
    static constexpr int32_t kControllerRows = 128;
    static constexpr int32_t kHostRows = 512;
    // The form's height in its resource.
    static constexpr int32_t kDesignHeight = 536;

    // What names one assignment for the engine's edit operations, and what
    // its row shows; a copy, as the engine's records move when edited.
    struct Assignment {
        int32_t programIndex = -1;
        int32_t groupIndex = -1;
        int32_t slot = -1;
        int32_t genericIndex = -1;
        int32_t parameterId = 0;
        int32_t kind = 0;
        int32_t number = 0;
        float rangeStart = 0.0f;
        float rangeEnd = 1.0f;
        bool softTakeover = false;
        bool transient = false;
    };

    void initialize() override;
    void release() override;
    void setSize(OV::UIA::Size size) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void RefreshFromEngine() override;
    void OnNotification(const ModuleNotification& notification, int32_t pass) override;
    // Stores the column widths.
    void Relayout() override;

    bool IsMidiMode() const;
    // The payload of the last drag started; null before any.
    const DragDropDataAutomation* GetDragData() const { return dragData_.get(); }

private:
    void PlaceForHeight(int32_t height);
    void UpdateSourceHeader();
    void FillSourceList();
    void FillAssignmentList(int32_t number);
    void UpdateDetailControls();
    void ApplyToSelection(int32_t controlId);
    bool StartDrag();
    void PollActivity();
    void SetMode(bool midi);
    // The source row's second column: the first assignment's target, and
    // " ... (and others)" when more than one target is driven.
    std::string DescribeSource(int32_t kind, int32_t number) const;
    std::string TargetName(const Assignment& assignment) const;
    std::vector<int32_t> SelectedAssignments() const;
    void ShowSoftTakeoverFont();

    MultiStateSwitch* hostTab_ = nullptr;
    MultiStateSwitch* midiTab_ = nullptr;
    FileList* sourceList_ = nullptr;
    FileList* assignmentList_ = nullptr;
    OV::VUX::SwitchControl* softTakeoverSwitch_ = nullptr;
    OV::VUX::SwitchControl* removeSwitch_ = nullptr;
    BasicValueEdit* fromEdit_ = nullptr;
    BasicValueEdit* toEdit_ = nullptr;
    std::vector<OV::VUX::Control*> covers_;
    // Where the resource places the controls that follow the tab's height:
    // the bottom ones keep to the bottom edge, the source list takes the rest.
    std::vector<std::pair<OV::VUX::Control*, OV::GP::Rect>> designRects_;
    int32_t selectedSource_ = -1;
    bool listShowsMidi_ = true;
    std::vector<Assignment> assignments_;
    std::shared_ptr<DragDropDataAutomation> dragData_;
};

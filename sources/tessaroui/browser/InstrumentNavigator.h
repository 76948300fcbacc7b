#pragma once
// The instrument navigator below the browser's lists: the instruments of the
// rack page that is shown, each with its solo and mute cell, the four page
// switches (shown only while a slot beyond the first page is used), a click
// to select or open an instrument, and files dropped on it loaded into the
// page's free slots. It keeps no engine object. UI thread only.

#include "tessaroui/panels/Module.h"
#include "tessaroui/widgets/List2ControlEx.h"

#include "vux/core/src/containers/SubFormControl.h"

#include <functional>

namespace OV::UIA {
struct Event;
}
namespace OV::VUX {
class LabelControl;
class SwitchControl;
} // namespace OV::VUX

// The navigator's list: the solo and mute columns draw the frame of their
// picture source (a switch of the panel) for the cell's state.
class InstNavList : public List2ControlEx {
public:
    static const char* TypeName() { return "InstNavList"; }
    static constexpr int32_t kNameColumn = 0;
    static constexpr int32_t kSoloColumn = 1;
    static constexpr int32_t kMuteColumn = 2;

    void paintCell(OV::UIA::Picture& picture, int32_t row, int32_t column, const OV::GP::Rect& rect) override;
    void SetPictureSources(OV::VUX::SwitchControl* solo, OV::VUX::SwitchControl* mute);

private:
    OV::VUX::SwitchControl* soloSource = nullptr;
    OV::VUX::SwitchControl* muteSource = nullptr;
};

class InstrumentNavigator : public Module {
public:
    static constexpr const char* kTypeName = "InstrumentNavigator";
    static constexpr int32_t kFormId = 222;
    static constexpr int32_t kListId = 1;
    static constexpr int32_t kFirstPageButtonId = 2;
    static constexpr int32_t kCloseId = 6;
    static constexpr int32_t kTitleId = 7;
    static constexpr int32_t kSoloSourceId = 8;
    static constexpr int32_t kTitleBarId = 10;
    static constexpr int32_t kMuteSourceId = 9;
    static constexpr int32_t kPageCount = 4;
    static constexpr int32_t kRowHeight = 17;
    // The page switches' text: the current page's, the others'.
    static constexpr uint32_t kCurrentPageFont = 67;
    static constexpr uint32_t kOtherPageFont = 62;

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void RefreshFromEngine() override;
    // A change told to the panels shows at once, not only at the tab's next refresh.
    void OnNotification(const ModuleNotification& entry, int32_t pass) override;

    void Refresh();
    void SelectPage(int32_t page);
    void Relayout();
    void PlaceList();
    // Loads what the drag carries into the shown page's free slots; with
    // checkOnly only says whether anything there could be loaded.
    bool HandleDrop(const OV::UIA::Event& event, bool checkOnly);
    // The first free slot of the shown page as its program index; -1 after
    // telling the user that there is none.
    int32_t FindFreeSlotOrWarn();

    // Called by the close button instead of marking the close request.
    void SetCloseCallback(std::function<void()> callback) { closeCallback = std::move(callback); }
    bool IsCloseRequested() const { return closeRequested; }
    void ClearCloseRequest() { closeRequested = false; }
    int32_t GetPage() const { return page; }
    bool IsOnlyFirstPageUsed() const { return onlyFirstPageUsed; }
    InstNavList* GetList() const { return list; }
    // The program index a row stands for; -1 for a row that is not there.
    int32_t GetRowProgram(int32_t row) const;

private:
    bool onListPress(int32_t row, int32_t column, const OV::UIA::MouseButtonRecord& mouse);
    void tellEveryone();

    int32_t page = 0;
    bool closeRequested = false;
    bool onlyFirstPageUsed = true;
    OV::VUX::SwitchControl* pageButtons[kPageCount] = {};
    OV::VUX::SwitchControl* closeButton = nullptr;
    OV::VUX::LabelControl* titleLabel = nullptr;
    InstNavList* list = nullptr;
    int32_t listTop = 0;
    int32_t listRightMargin = 0;
    int32_t listBottomMargin = 0;
    std::function<void()> closeCallback;
};

// Hosts the navigator in a browser tab; hidden, it is disabled and forgets a
// close request.
class InstrumentNavigatorSFCtrl : public OV::VUX::SubFormControl {
public:
    static const char* TypeName() { return "InstrumentNavigatorSFCtrl"; }
    OV::VUX::Form* createForm() override;
    void setRect(const OV::GP::Rect& rect) override;
    void setVisible(bool visible) override;
    InstrumentNavigator* GetNavigator() const { return navigator; }

private:
    InstrumentNavigator* navigator = nullptr;
};

#pragma once
// The multi rack inside the rack frame: the header strip, four list pages of
// 16 slots, the edit view of the edited instrument and the multi-script
// panel. It follows the engine's edited program between the list and the
// edit view, reacts first and last to every change broadcast, and loads the
// files dropped onto a slot. It reads the engine's rack record every time and
// keeps no engine object. UI thread only.

#include "formats/files/BPath.h"
#include "tessaroui/panels/Module.h"
#include "uia/Geometry.h"

#include <cstdint>
#include <vector>

class InstEdit;
class InstEditSubFormControl;
class InstList;
class InstTableSubForm;
class MultiControlsEditForm;
class MultiControlsNonEditForm;
class ScriptModule;
class MultiScriptSubFormControl;

namespace OV::UIA {
struct Event;
}
namespace OV::VUX {
class Control;
class SubFormControl;
} // namespace OV::VUX

class Multi : public Module {
public:
    static constexpr const char* kTypeName = "Multi";
    static constexpr int32_t kPageCount = 4;
    static constexpr int32_t kSlotsPerPage = 16;
    static constexpr int32_t kPageHostIds[kPageCount] = {5, 7, 13, 19};
    static constexpr int32_t kEditViewHostId = 20;
    static constexpr int32_t kPlaceholderId = 21;
    // The note that tells how to load an instrument while no slot holds one.
    static constexpr int32_t kEmptyRackNoteId = 22;
    // The engine's change flags for the rack: the whole multi, every slot.
    static constexpr int32_t kMultiChangedFlag = 504;
    static constexpr int32_t kSlotsChangedFlag = 485;

    ~Multi() override;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setSize(OV::UIA::Size size) override;
    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
    // The form manager's broadcast, phases 0 and 7.
    void OnNotification(const ModuleNotification& entry, int32_t phase) override;

    void SetEditMode(bool on);
    void SetPage(int32_t page);
    void SetMinimisedView(bool on);
    // Every used slot of the current page gets small headers, or full ones
    // again, and the page is rebuilt.
    void ShowSmallHeaders(bool on);
    // Every used slot of the current page shows its aux-send strip, or none.
    void ShowAuxSends(bool on);
    // The multi script's panel over the rack, or not.
    void ShowMultiScript(bool on);
    // The edit view moves to the previous or next slot's instrument (round
    // the rack), taking the editor pages that were open along.
    void EditNeighbourInstrument(bool forward);
    void UpdateInstLists();
    void Layout();
    int32_t ContentHeight();

    // The point in the multi's coordinates; slot -1 over empty space of the
    // page, false outside the page's view.
    bool SlotAtPoint(OV::UIA::Point point, int32_t& slot);
    bool ClassifyDrop(const OV::UIA::Event& event, bool testOnly, bool targetEmpty);
    void LoadDroppedFiles();

    bool IsEditMode() const { return editMode_; }
    bool IsMinimisedView() const { return minimisedView_; }
    bool IsMultiScriptShown() const { return multiScriptShown_; }
    // The multi's script slot panel; null when the form has none.
    ScriptModule* GetMultiScriptPanel() const;
    int32_t GetPage() const { return page_; }
    InstList* GetList(int32_t page) const;
    // The edit view, built on first request.
    InstEdit* GetEditView();
    void SetDropTargetSlot(int32_t slot) { dropTarget_ = slot; }

private:
    // The edit view when it is built, else null.
    InstEdit* editView() const;
    void buildEditView();
    // The program index the edit view follows, -1 without an engine.
    int32_t editedProgram() const;
    bool instrumentView() const;
    // The list view's header strip; null without its form.
    MultiControlsNonEditForm* listStrip() const;
    MultiControlsEditForm* editStrip() const;
    void showEmptyRackNote();
    // A drag over or drop: the target slot and whether it is empty; false
    // when the drop is refused.
    bool findDropTarget(const OV::UIA::Event& event, int32_t& slot, bool& targetEmpty);
    // The entry table of the expanded bank under the pointer, when it is open.
    InstTableSubForm* openBankTableAt(const OV::UIA::Event& event);
    bool onDragOver(OV::UIA::Event& event);
    bool onDrop(OV::UIA::Event& event);
    void loadDroppedSnapshot(int32_t slot);
    void queueRackChanges();

    std::vector<BPath> samples_;
    std::vector<BPath> banks_;
    std::vector<BPath> instruments_;
    BPath snapshotPath_;
    BPath multiPath_;
    int32_t dropTarget_ = -1;
    bool minimisedView_ = false;
    bool multiScriptShown_ = false;
    bool returnToMinimised_ = false;
    int32_t page_ = 0;
    MultiScriptSubFormControl* multiScript_ = nullptr;
    OV::VUX::Control* headerLine_ = nullptr;
    OV::VUX::Control* scriptFrame_ = nullptr;
    InstEditSubFormControl* editHost_ = nullptr;
    OV::VUX::SubFormControl* pageHosts_[kPageCount] = {};
    OV::VUX::Control* listFrame_ = nullptr;
    OV::VUX::Control* placeholder_ = nullptr;
    OV::VUX::Control* emptyRackNote_ = nullptr;
    OV::VUX::SubFormControl* listHeader_ = nullptr;
    OV::VUX::SubFormControl* editHeader_ = nullptr;
    bool editMode_ = false;
    int32_t notificationDepth_ = 0;
    bool inLayout_ = false;
};

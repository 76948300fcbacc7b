#pragma once
// The libraries tab's scrolling list: one box per installed library the user
// has not hidden, in the user's own order or alphabetically. A box dragged by
// the pointer to another place moves there with animated gaps, and the new
// order is kept in the library records. Files chosen in a box load from here.

#include "uia/Geometry.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>
#include <vector>

class BPath;
class BrowserViewLibraries;
class LibraryItemSFC;

namespace OV::VUX {
class LabelControl;
}

class BrowserLibraries : public OV::VUX::ScrollableForm, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "BrowserLibraries";
    static constexpr int32_t kFormId = 58;
    static constexpr int32_t kFirstBoxId = 600000;
    static constexpr int32_t kMarkerId = 9999;
    static constexpr uint32_t kPaneColour = 0xff1a1a1a;
    // Pixels the pointer moves after a press before a box lifts.
    static constexpr int32_t kDragThreshold = 5;

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
    int32_t getVerticalLineStep() override { return 30; }

    void Rebuild();
    void LayoutItems();
    void ClearItems();
    bool LoadLibraryFile(const BPath& path);

    // The reorder steps, also driven by the pointer handling below.
    bool StartDrag(int32_t index);
    void BeginAnimation(int32_t mode);
    void DragOver(OV::UIA::Point content);
    void DropAtInsertionPoint();
    // The drag ended: dropped on the list, or elsewhere (the box goes back).
    void DragFinished(bool droppedOnList);
    void FinishMove();
    void ResetDrag();
    // One step of a running animation; the tick handler calls it.
    void AnimationStep();

    void SetOwnerTab(BrowserViewLibraries* tab) { ownerTab = tab; }
    BrowserViewLibraries* GetOwnerTab() const { return ownerTab; }
    void SetOrderMode(int32_t mode) { orderMode = mode; }
    int32_t GetOrderMode() const { return orderMode; }
    void SetReorderAllowed(bool allowed) { reorderAllowed = allowed; }
    bool IsReorderAllowed() const { return reorderAllowed; }
    bool IsAnimating() const { return animationTarget >= 0; }
    bool IsDragging() const { return dragging; }
    std::vector<LibraryItemSFC*>& GetAllBoxes() { return allBoxes; }
    std::vector<LibraryItemSFC*>& GetShownBoxes() { return shownBoxes; }
    OV::VUX::LabelControl* GetMarker() const { return marker; }
    int32_t GetInsertionIndex() const { return insertionIndex; }
    int32_t GetLiftedIndex() const { return liftedIndex; }
    // The visible top and bottom of the content (content coordinates).
    int32_t VisibleTop() const;
    int32_t VisibleBottom() const;

    static bool CompareLibrariesByUserIndex(const LibraryItemSFC* a, const LibraryItemSFC* b);
    static bool CompareLibrariesByName(const LibraryItemSFC* a, const LibraryItemSFC* b);

private:
    void sortShown();
    bool handlePointer(int32_t event, void* record);

    std::vector<LibraryItemSFC*> allBoxes;
    std::vector<LibraryItemSFC*> shownBoxes;
    BrowserViewLibraries* ownerTab = nullptr;
    int32_t pressedIndex = -1;
    int32_t liftedIndex = -1;
    int32_t insertionIndex = -1;
    int32_t pressX = -1;
    int32_t pressY = -1;
    OV::VUX::LabelControl* marker = nullptr;
    LibraryItemSFC* liftedBox = nullptr;
    bool dragging = false;
    int32_t animationTarget = -1;
    int32_t animationMode = 0;
    int32_t animationTicks = 0;
    int32_t lastDragX = 0;
    int32_t lastDragY = 0;
    int32_t orderMode = 0;
    bool reorderAllowed = true;
};

class BrowserLibrariesSFC : public OV::VUX::SubFormControl {
public:
    static const char* TypeName() { return "BrowserLibrariesSFC"; }
    OV::VUX::Form* createForm() override;
    BrowserLibraries* listForm = nullptr;
};

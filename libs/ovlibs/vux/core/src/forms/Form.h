#pragma once
// A rectangle with a background and an ordered list of controls, placed in a
// form container. The form routes the events its container hands it to its
// controls, keeps the pointer state (capture, hover, cursor owner), ticks its
// timer clients, collects dirty areas and paints itself layer by layer. What
// concerns more than one form goes to the container. UI thread only.

#include "gp/Region.h"
#include "platform/Rect.h"
#include "uia/EventTarget.h"
#include "uia/Geometry.h"
#include "vux/core/src/controls/ControlParent.h"
#include "vux/core/src/detail/PanelItem.h"
#include "vux/core/src/forms/FormTimerList.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace OV::GP {
class Stream;
}
namespace OV::UIA {
class Picture;
}

namespace OV::VUX {

class Control;
class FontManager;
class FormContainer;
class PictureManager;
class ResourceManager;
class WindowingFrame;

class Form : public UIA::EventTarget, public ControlParent {
public:
    // How opaque controls spare what lies under them from being painted.
    enum OpaqueMode : int32_t { kOpaqueNone = 0, kOpaqueUnion = 1, kOpaquePerLayer = 2 };
    static constexpr int32_t kLayerCount = 7;

    Form();
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    virtual void setSize(UIA::Size size);
    virtual void setActive(bool active);
    // Hiding drops the form's keyboard focus, hover and capture.
    virtual void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    virtual UIA::Size getSize() const { return size_; }
    virtual void setViewSize(UIA::Size size) { setSize(size); }
    virtual UIA::Size getPreferredSize() const { return preferredSize_; }
    virtual void setPreferredSize(UIA::Size size) { preferredSize_ = size; }
    // The size before the last layout, the content size of scrolled forms.
    virtual UIA::Size getBaseSize() const { return baseSize_; }
    virtual void setBaseSize(UIA::Size size) { baseSize_ = size; }
    virtual bool isTransparent() const { return backgroundTransparent_; }
    // In form coordinates; answers whether the region is not empty.
    virtual bool getOpaqueRegion(GP::Region& region);
    virtual void setResourceManager(ResourceManager* manager) { resourceManager_ = manager; }
    virtual void setOwner(FormContainer* owner) { owner_ = owner; }
    virtual void initialize();
    virtual void release();

    // The form record with one entry per control. A failed load keeps the
    // controls made so far; the caller treats the form as not loaded.
    virtual bool load(GP::Stream& stream);
    // Only controls whose id is not negative are written.
    virtual bool save(GP::Stream& stream);
    // Empties the form and reads the "FRM" resource with that id through the
    // windowing layer, then initialises. False when there is none or it fails.
    bool loadFromResource(int32_t id);

    virtual void invalidateAll() { wholeFormDirty_ = true; }
    void invalidateRegion(const GP::Region& region) override;
    void invalidateRect(const GP::Rect& rect) override;
    // Takes the controls' dirty bits; answers whether anything is dirty.
    virtual bool collectDirtyRegion(GP::Region& region);
    virtual void validate();

    // The form owns the control from here on.
    virtual void addControl(Control* control);
    void bringControlToFront(Control* control) override;
    // The caller owns the control that is answered; null when no control has the id.
    virtual Control* removeControl(int32_t id);
    virtual void deleteControl(int32_t id);
    virtual void deleteAllControls();

    void controlLayerChanged(Control* control) override;
    void controlEnabledChanged(Control* control) override;
    void controlVisibilityChanged(Control* control) override;
    void controlMoved(Control* control) override;
    void setControlFocus(Control* control, bool canFocus) override;
    virtual void setKeyboardControl(Control* control, bool takes);
    virtual void endKeyboardInput(Control* control, bool takes);
    void setCursorOwner(Control* control, int32_t cursor) override;
    virtual void clearCursorOwner();
    virtual void setHintControl(Control* control, int32_t value);
    void clearHintControl() override;
    virtual void notifyFormPlaced();

    Control* getCaptureControl() const override { return captureControl_; }
    // Null ends the capture; the container hears of every change.
    void setCaptureControl(Control* control) override;
    void releaseCapture() { setCaptureControl(nullptr); }

    void addTimer(UIA::EventTarget* target, int32_t timerId, int32_t skip) override;
    void removeTimer(UIA::EventTarget* target, int32_t timerId) override;

    // The background, then the visible controls that meet the region, bottom up.
    virtual bool paint(UIA::Picture& picture, const GP::Region& region);

    // In place from form coordinates; nothing without an owner.
    virtual void formPointToScreen(GP::Point& point);
    void formPointToWindow(GP::Point& point) override;
    virtual void formRectToScreen(GP::Rect& rect);
    virtual void formRectToWindow(GP::Rect& rect);
    virtual void formPointToPopup(GP::Point& point);
    virtual void formRectToPopup(GP::Rect& rect);
    virtual void formRectToContainer(GP::Rect& rect);
    virtual void formPointToContainer(GP::Point& point);

    virtual Control* findMarkedControlAt(GP::Point point, int32_t* marker);
    virtual Control* findControlByMarker(int32_t marker);
    virtual bool routeMouseEvent(int32_t code, void* record);
    // Moves the controls by their anchors for the change from the old size.
    virtual void layoutControls(UIA::Size oldSize);
    virtual void drawBackground(UIA::Picture& picture, const GP::Rect& full, const GP::Rect& clip);
    virtual void paintBackground(UIA::Picture& picture, const GP::Region& region);

    // Topmost first.
    Control* findControl(int32_t id) const;
    Control* findControlByTypeName(std::string_view typeName) const;
    // Null unless the factory made the control under that type name.
    Control* findControlOfType(int32_t id, std::string_view typeName) const;
    // The control with the id only when the factory made it under T's type
    // name; otherwise out is null.
    template <class T>
    bool getControlAs(T*& out, int32_t id) const
    {
        out = static_cast<T*>(findControlOfType(id, T::kTypeName));
        return out != nullptr;
    }
    PictureManager* getPictureManager() const override;
    FontManager* getFontManager() const override;
    WindowingFrame* getWindowingFrame() const;
    // All controls, shown or not; empty without controls.
    GP::Rect getControlsBounds() const;
    // The first control in list order; out stays as it is when none has the id.
    void getControlRect(int32_t id, GP::Rect& out) const;
    void setBackgroundMode(int32_t mode);
    void setBackgroundColor(uint32_t colour);
    void setBackgroundPictureId(uint32_t id);
    void setAllControlsEnabled(bool enabled);
    // With limits off the minimum becomes the current size.
    void setMinimumSize(bool limited, UIA::Size minimum);
    void setMultiHover(bool multiHover);
    void moveControls(GP::Point offset);
    // What the opaque controls spare changes with the mode: a see-through form tells its owner.
    void setOpaqueMode(int32_t mode);

    bool isInitialised() const { return initialised_; }
    int32_t getResourceId() const { return resourceId_; }
    // Forms made in code take the id of the resource form they stand for.
    void setResourceId(int32_t id) { resourceId_ = id; }
    const std::string& getHint() const { return hint_; }
    void setHint(std::string hint) { hint_ = std::move(hint); }
    UIA::Size getMinimumSize() const { return minimumSize_; }
    bool isSizeLimited() const { return sizeLimited_; }
    bool isActive() const { return active_; }
    const DETAIL::PanelItem& background() const { return background_; }
    ResourceManager* getResourceManager() const { return resourceManager_; }
    FormContainer* getOwner() const { return owner_; }
    // Back to front.
    const std::vector<Control*>& controls() const { return controls_; }
    bool isPointerInside() const { return pointerInside_; }
    Control* getHoverControl() const { return hoverControl_; }
    Control* getLastHitControl() const { return lastHitControl_; }
    Control* getCursorOwner() const { return cursorOwner_; }
    Control* getHintControl() const { return hintControl_; }
    int32_t getOpaqueMode() const { return opaqueMode_; }
    bool isMultiHover() const { return multiHover_; }
    const std::vector<Control*>& hoveredControls() const { return hoveredControls_; }

    // Ends the text input of a control on this form or on a form nested in
    // it: called before the form goes, so the window keeps no pointer to it.
    void endKeyboardInputWithin();

protected:
    // (0, 0) to the larger of the size and the shown size in each direction.
    GP::Rect contentRect() const;
    // Tells the owner that what lies under a see-through form changed.
    void contentChanged();
    void markLayerRegionsStale();
    // Region k covers the opaque areas of the visible controls of layers k..6.
    void rebuildLayerRegions();
    // Sends 1005 to whoever has the hover and forgets it.
    void leaveHovered(void* record);
    // Capture, hover, last hit, hint and cursor owner, without telling the owner.
    void forgetPointerState();
    // Keyboard, hover, capture and focus go: the form is hidden or released.
    void dropInputState();

    bool initialised_ = false;
    bool attachedOnce_ = false;
    int32_t resourceId_ = -1;
    bool visible_ = true;
    std::string hint_;
    UIA::Size size_{300, 200};
    UIA::Size minimumSize_;
    UIA::Size preferredSize_;
    UIA::Size baseSize_;
    DETAIL::PanelItem background_;
    bool active_ = false;
    bool sizeLimited_ = false;
    bool backgroundTransparent_ = false;
    ResourceManager* resourceManager_ = nullptr;
    FormContainer* owner_ = nullptr;
    std::vector<Control*> controls_;
    // findControl's index: the frontmost control of each id. Rebuilt on the next
    // look-up after the list changed or any control's id did.
    mutable std::unordered_map<int32_t, Control*> idIndex_;
    mutable bool idIndexStale_ = true;
    mutable uint32_t idIndexChangeCount_ = 0;
    bool pointerInside_ = false;
    Control* captureControl_ = nullptr;
    Control* hoverControl_ = nullptr;
    Control* lastHitControl_ = nullptr;
    Control* cursorOwner_ = nullptr;
    Control* hintControl_ = nullptr;
    int32_t opaqueMode_ = kOpaquePerLayer;
    std::array<GP::Region, kLayerCount> layerRegions_;
    bool layerRegionsStale_ = true;
    bool wholeFormDirty_ = true;
    GP::Region dirtyRegion_;
    FormTimerList timers_;

    struct DispatchFrame {
        // The control the walk visits next; null when the walk ends after this call.
        Control* next;
        bool listChanged;
    };
    std::vector<DispatchFrame> dispatchStack_;
    std::vector<Control*> hoveredControls_;
    bool multiHover_ = false;

private:
    // Sends the event to the controls from the top down, safe against changes
    // of the list made by the handlers. The filter picks who is offered it;
    // the walk stops at the first that handles it when asked to.
    template <typename Filter> bool offerTopDown(int32_t code, void* record, intptr_t extra, bool stopAtFirst,
                                                  Filter filter);
    void listChanged();
    bool loadControlEntry(GP::Stream& stream);
    bool holdsControl(const Control* control) const;
    // In list order, bottom first.
    Control* firstControlWithId(int32_t id) const;
    size_t insertionIndex(int32_t layer) const;
    void unlinkControl(Control* control);
    // Capture, hover, cursor and hint of a control that may no longer be pointed at.
    void dropPointerStateOf(Control* control);
    // Also a control of a form nested in one of this form's controls.
    bool holdsControlWithin(const Control* control) const;
    // Only to a control still on the form.
    bool sendToControl(Control* control, int32_t code, void* record);
};

} // namespace OV::VUX

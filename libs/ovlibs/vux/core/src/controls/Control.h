#pragma once
// The root of every control: a rectangle on its form with an id, a layer,
// focus, enable and show states, a marker, dirty bits and listeners. Events
// reach it through handleEvent; it reports to its listeners and asks its
// parent form for anything beyond itself. Nothing draws at once: invalidate
// records bits, and the form calls paint on its next pass.

#include "gp/Region.h"
#include "platform/Rect.h"
#include "uia/EventTarget.h"
#include "uia/Geometry.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/ControlParent.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace OV::GP {
class Stream;
}
namespace OV::UIA {
class Picture;
}

namespace OV::VUX {

class FormContainer;

class Control : public UIA::EventTarget {
public:
    static constexpr int32_t kDefaultLayer = 3;
    static constexpr int32_t kTopLayer = 7;
    // Where a layer out of range goes.
    static constexpr int32_t kFallbackLayer = 6;
    static constexpr uint32_t kAllDirty = 0xFFFF;

    // Draws over a marked control after its body; none is installed by default.
    using MarkerOverlayPainter = void (*)(UIA::Picture& picture, Control& control);
    static void setMarkerOverlayPainter(MarkerOverlayPainter painter);

    Control() = default;
    ~Control() override;

    // Every event reaches a control here, on the UI thread. What the text
    // operations throw on text they cannot read (std::out_of_range) ends here:
    // it is logged on the "+Toolkit" channel and counted, the control gives up
    // the mouse capture and keeps what it had set (its text among it), and the
    // event counts as handled.
    bool handleEvent(int32_t event, void* record = nullptr, intptr_t extra = 0) override;
    static uint32_t failedEventCount() { return failedEvents_.load(std::memory_order_relaxed); }
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    virtual void setId(int32_t id);
    // Counts every change of any control's id, so that an index by id knows when it is stale.
    static uint32_t idChangeCount() { return idChanges_.load(std::memory_order_relaxed); }
    virtual void setLayer(int32_t layer);
    virtual void bringToFront();
    virtual void setRect(const GP::Rect& rect);
    void setAnchors(int32_t anchors) { anchors_ = anchors; }
    void setTransparent(bool transparent) { transparent_ = transparent; }
    void setHint(std::string hint) { hint_ = std::move(hint); }
    virtual bool isTransparent() const { return transparent_; }
    virtual bool getOpaqueRegion(GP::Region& region) const;
    virtual void setEnabled(bool enabled);
    virtual void setVisible(bool visible);

    virtual bool hasMarkers() const { return getMarker(0) >= 0; }
    virtual int32_t getMarker(int32_t part) const { return part == 0 ? marker_ : -1; }
    virtual int32_t getMarkerAt(GP::Point point) const;
    virtual bool ownsMarker(int32_t marker) const;
    virtual void setMarker(int32_t marker);
    virtual void setMarkerHighlight(int32_t highlight);
    virtual int32_t getMarkerHighlight() const { return markerHighlight_; }

    // 0 stands for every part.
    virtual void invalidate(uint32_t bits);
    virtual bool getDirtyRegion(GP::Region& region, uint32_t bits) const;
    virtual void validate() { dirtyFlags_ = 0; }

    virtual void attach(ControlParent* parent) { parent_ = parent; }
    virtual void detach() { parent_ = nullptr; }
    virtual void formPlaced() {}
    // The body, in form coordinates; the picture is clipped to what is painted.
    virtual void draw(UIA::Picture& picture);
    virtual bool paint(UIA::Picture& picture, const GP::Region& region);
    virtual void stopEditing() {}

    // The control's resource record; a subclass reads and writes its base's
    // record first. A failed load leaves the fields read so far.
    virtual bool load(GP::Stream& stream);
    virtual bool save(GP::Stream& stream);

    virtual void addListener(ControlListener* listener);
    virtual void removeListener(ControlListener* listener);

    virtual FormContainer* getFormContainer() { return nullptr; }
    virtual bool notifyListeners(int32_t code, void* data, bool stopAtFirst);
    virtual void notifyChange(int32_t kind, int64_t value);
    virtual void paintMarkerOverlay(UIA::Picture& picture, const GP::Region& region);

    void setFocused(bool focused);
    bool hasCapture() const;
    void captureMouse();
    void releaseMouse();

    void beginGesture(int32_t code, void* record);
    void endGesture(int32_t code, void* record);
    void cancelGesture(int32_t code, void* record);
    uint32_t gestureDepth() const { return gestureDepth_; }

    // The parent form ticks the control on every (period + 1)-th tick.
    void startTimer(int32_t timerId, int32_t period);
    void cancelTimer(int32_t timerId);
    void pointToWindow(GP::Point& point) const;
    void hideHint();
    // Counted by the parent form's picture manager, in the toolkit's alpha mode;
    // null without a parent or for an unknown id.
    UIA::Picture* getPicture(uint32_t id) const;
    void releasePicture(uint32_t id) const;

    // Follows the parent form's change of size by the anchor modes.
    void applyAnchors(const UIA::Size& oldSize, const UIA::Size& newSize);

    const std::string& getTypeName() const { return typeName_; }
    void setTypeName(std::string name) { typeName_ = std::move(name); }
    // The application's class name a form resource asked for, or empty.
    const std::string& getResourceTypeName() const { return resourceTypeName_; }
    void setResourceTypeName(std::string name) { resourceTypeName_ = std::move(name); }
    const GP::Rect& getRect() const { return rect_; }
    int32_t getId() const { return id_; }
    const std::string& getHint() const { return hint_; }
    int32_t getLayer() const { return layer_; }
    int32_t getAnchors() const { return anchors_; }
    bool canFocus() const { return canFocus_; }
    void setCanFocus(bool canFocus) { canFocus_ = canFocus; }
    bool isFocused() const { return focused_; }
    uint32_t dirtyFlags() const { return dirtyFlags_; }
    bool isEnabled() const { return enabled_; }
    bool isVisible() const { return visible_; }
    ControlParent* getParent() const { return parent_; }

protected:
    std::string typeName_;
    std::string resourceTypeName_;
    GP::Rect rect_;
    int32_t id_ = 0;
    std::string hint_;
    int32_t layer_ = kDefaultLayer;
    bool transparent_ = true;
    int32_t anchors_ = 0;
    bool canFocus_ = false;
    bool focused_ = false;
    uint32_t dirtyFlags_ = 0;
    bool enabled_ = false;
    bool visible_ = false;
    int32_t marker_ = -1;
    int32_t markerHighlight_ = 0;
    uint32_t gestureDepth_ = 0;
    ControlParent* parent_ = nullptr;

private:
    // Learns whether the control is deleted while a call on it runs; nests.
    class DeletionWatch;

    static std::atomic<uint32_t> idChanges_;
    static std::atomic<uint32_t> failedEvents_;
    // A listener may add or remove listeners, or delete the control, while
    // hearing it: removed entries are blanked until the outermost walk ends.
    std::vector<ControlListener*> listeners_;
    int32_t notifyDepth_ = 0;
    bool* destroyed_ = nullptr;
};

} // namespace OV::VUX

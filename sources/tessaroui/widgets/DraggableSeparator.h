#pragma once
// A separator the user drags with the left button: it tells its listeners
// when a drag starts, each movement (the delta since the previous point, on
// the axes of its mode) and when it ends. The owner resizes what it separates.

#include "vux/core/src/controls/Control.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>

// The payload of the separator's 100001.
struct SeparatorNotice {
    OV::VUX::NoticeTrigger trigger;
    int32_t kind = 0;
};

class DraggableSeparator : public OV::VUX::Control {
public:
    enum Mode : int32_t { kHorizontal = 0, kVertical = 1, kBoth = 2 };
    enum NoticeKind : int32_t { kDragStarted = 1, kMoved = 2, kDragEnded = 3 };

    DraggableSeparator() { setTypeName("DraggableSeparator"); }
    ~DraggableSeparator() override { picture_.release(); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void setRect(const OV::GP::Rect& rect) override;
    void setVisible(bool visible) override;
    void draw(OV::UIA::Picture& picture) override;

    // Keeps left and top; does nothing when the size is the current one.
    virtual void setSize(int32_t width, int32_t height);

    // The picture resolves at once while attached, else on attach.
    void SetPicture(uint32_t id);
    // The vertical movement of the running drag; 0 without one.
    int32_t GetDeltaY() const { return dragging() ? deltaY : 0; }
    bool dragging() const { return lastX >= 0 || lastY >= 0; }

    uint32_t pictureId = 0;
    int32_t lastX = -1;
    int32_t lastY = -1;
    int32_t mode = kVertical;
    int32_t deltaX = 0;
    int32_t deltaY = 0;

private:
    void resetDrag();
    void stepDelta(int32_t x, int32_t y);
    void notify(int32_t code, void* record, int32_t kind);

    OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager> picture_;
};

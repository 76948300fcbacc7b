#pragma once
// A column of check boxes drawn from one picture whose frames are the box
// looks; the owner writes the count and each row's state. A click on a drawn
// box tells the listeners the row. Without its picture it draws nothing and
// takes no clicks.

#include "vux/core/src/controls/Control.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/ResourceRef.h"

#include <cstdint>
#include <vector>

// The payload of the array's 100001.
struct CheckBoxArrayNotice {
    OV::VUX::NoticeTrigger trigger;
    int32_t row = 0;
};

class CheckBoxArray : public OV::VUX::Control {
public:
    CheckBoxArray() { setTypeName("CheckBoxArray"); }
    ~CheckBoxArray() override { picture_.release(); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;

    // Resolved at once while attached, else on attach.
    void setPictureId(uint32_t id);
    uint32_t getPictureId() const { return picture_.id(); }
    // New rows start at state 0; a negative count is none.
    void setCount(int32_t rows);
    int32_t getCount() const { return static_cast<int32_t>(states_.size()); }
    // Out-of-range rows are ignored (and read as 0).
    void setRowState(int32_t row, int32_t state);
    int32_t getRowState(int32_t row) const;

    int32_t rowPitch = 16;
    uint8_t hideFirst = 0;

private:
    // Top of the row's frame.
    int32_t rowTop(int32_t row, int32_t frameHeight) const;
    // The drawn row under the point, or -1.
    int32_t rowAt(int32_t x, int32_t y) const;

    OV::VUX::DETAIL::ResourceRef<OV::UIA::Picture, OV::VUX::PictureManager> picture_;
    std::vector<int32_t> states_;
};

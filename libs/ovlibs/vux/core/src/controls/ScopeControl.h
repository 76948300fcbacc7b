#pragma once
// A trace of one value per pixel column over a background: a curve, bars,
// or both. The owner writes the values and invalidates the scope.

#include "vux/core/src/controls/Control.h"
#include "vux/core/src/detail/PanelItem.h"

#include <vector>

namespace OV::VUX {

class ScopeControl : public Control {
public:
    static constexpr const char* kTypeName = "Scope";
    // A column without a value.
    static constexpr int32_t kNoSample = -1;
    enum Mode : int32_t { kCurve = 0, kBars = 1, kBarsAndCurve = 2, kCentredBarsAndCurve = 3 };

    ScopeControl() { setTypeName(kTypeName); }
    ~ScopeControl() override { background_.releasePicture(); }

    bool load(GP::Stream& stream) override;
    bool save(GP::Stream& stream) override;
    bool isTransparent() const override { return background_.isTransparent(); }
    // A fresh trace for the width at this moment, every column on the zero line.
    void attach(ControlParent* parent) override;
    void detach() override;
    void draw(UIA::Picture& picture) override;

    // Heights in pixels above the bottom edge, one per column from the left.
    std::vector<int32_t>& getValues() { return values_; }
    DETAIL::PanelItem& getBackground() { return background_; }
    // Each repaints on change.
    void setFirstColour(uint32_t colour);
    void setSecondColour(uint32_t colour);
    void setMode(int32_t mode);
    uint32_t getFirstColour() const { return colour1_; }
    uint32_t getSecondColour() const { return colour2_; }
    int32_t getMode() const { return mode_; }

protected:
    void drawCurve(UIA::Picture& picture, uint32_t colour) const;
    void drawBars(UIA::Picture& picture) const;
    void drawCentredBars(UIA::Picture& picture) const;

    DETAIL::PanelItem background_;
    uint32_t colour1_ = 0xFFFFFFFF;
    uint32_t colour2_ = 0xFFFFFFFF;
    std::vector<int32_t> values_;
    int32_t mode_ = kCurve;
};

} // namespace OV::VUX

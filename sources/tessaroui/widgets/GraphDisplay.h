#pragma once
// A curve display: its owner writes five values per pixel column (fractions
// of the height, 0 at the bottom), the display draws them as an optional
// filled area (from the bottom, or from the centre line when bipolar) and an
// antialiased curve stamped on a 5 x 5 sub-pixel grid. A resize or attach
// clears the values: the owner writes them again. It takes no input. UI
// thread only.

#include "vux/core/src/controls/Control.h"

#include <array>
#include <cstdint>
#include <vector>

class GraphDisplay : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "GraphDisplay";
    static const char* TypeName() { return kTypeName; }
    static constexpr uint32_t kDefaultFillColour = 0xFF494949;
    static constexpr uint32_t kDefaultLineColour = 0xFFE2A31C;
    // Sub-samples per pixel column, and sub-pixels per pixel on each axis.
    static constexpr int32_t kSubSamples = 5;

    GraphDisplay() { setTypeName(kTypeName); }

    void setRect(const OV::GP::Rect& rect) override;
    bool isTransparent() const override { return true; }
    void setVisible(bool visible) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void draw(OV::UIA::Picture& picture) override;

    // Frees and allocates the buffers for the control's size, the values 0.
    virtual void allocateBuffers();

    // Nothing for an index outside the columns' values; the value is scaled
    // (unipolar) or scaled and moved up (bipolar) before it is stored.
    void SetValue(int32_t index, float value, bool invalidateNow);
    int32_t ValueCount() const { return static_cast<int32_t>(values_.size()); }
    float StoredValue(int32_t index) const { return values_[size_t(index)]; }

    // The filled area shows only when this colour's alpha is not 0.
    uint32_t fillColour = kDefaultFillColour;
    uint32_t lineColour = kDefaultLineColour;
    bool bipolar = false;
    // Moves the drawing down by whole pixels.
    int32_t verticalOffset = 0;
    float unipolarScale = 0.98f;
    float bipolarScale = 0.46f;
    float bipolarOffset = 0.52f;

protected:
    // What SetValue stores for a value.
    float Scaled(float value) const { return bipolar ? value * bipolarScale + bipolarOffset : value * unipolarScale; }
    // The values without scaling: for the editors that fill the whole buffer.
    std::vector<float>& Values() { return values_; }
    const OV::GP::Rect& GraphRect() const { return graphRect_; }
    // For the editors that draw the curve in part of their rectangle; the
    // values stay one column per pixel of the control.
    void SetGraphRect(const OV::GP::Rect& rect) { graphRect_ = rect; }

private:
    void drawFill(OV::UIA::Picture& picture, int32_t from, int32_t to) const;
    void drawCurve(OV::UIA::Picture& picture, int32_t from, int32_t to);
    void stamp(int32_t subColumn, int32_t subRow);
    void drawCoverage(OV::UIA::Picture& picture, int32_t x, const uint8_t* coverage) const;

    std::vector<float> values_;
    // Three columns of 5 x 5 sub-pixels per row, rotated as the curve moves
    // right: the current one, and the two its stamps spill into.
    std::array<std::vector<uint8_t>, 3> coverage_;
    std::array<uint8_t*, 3> rotation_{};
    OV::GP::Rect graphRect_;
};

// The same display under the name the crossfade panels place it by.
class XFadeGraph : public GraphDisplay {
public:
    static constexpr const char* kTypeName = "XFadeGraph";
    static const char* TypeName() { return kTypeName; }
    XFadeGraph() { setTypeName(kTypeName); }
};

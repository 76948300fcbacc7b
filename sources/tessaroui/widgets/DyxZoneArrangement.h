#pragma once
// The layers of a dynamic morph side by side: each layer's column labelled
// in a header strip, its crossfade curve over the layer area, a bevel strip
// below, and the morph position marked against the selected layer's centre.
// The morph panel copies the engine's state in on every tick and
// invalidates; the display takes no input. UI thread only.

#include "vux/core/src/controls/Control.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceRef.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

class BEngineOperations;

// One layer of the morph: its id (-1 none) and its crossfade as fractions of
// the width: rising from x0, half at x1 (the column's left edge), full at
// x2, half again at x3 (the right edge), gone at x4. x2 below 0: full level
// from x0 to x4 without fades.
struct DynamicMorphLayerRecord {
    float unusedLevel = 1.0f;
    int32_t unusedIndex = -1;
    int32_t id = -1;
    float x[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

class DyxZoneArrangement : public OV::VUX::Control {
public:
    static constexpr const char* kTypeName = "DyxZoneArrangement";
    static const char* TypeName() { return kTypeName; }
    static constexpr int32_t kMaxLayers = 128;
    static constexpr uint32_t kSelectedColour = 0xFFEFA915;
    static constexpr uint32_t kHeaderColour = 0xFF464545;
    static constexpr uint32_t kAreaColour = 0xFF2F2F2F;

    enum FontRole : int32_t { kEvenFont = 0, kOddFont = 1, kSelectedFont = 2 };

    DyxZoneArrangement() { setTypeName(kTypeName); }
    ~DyxZoneArrangement() override;

    bool isTransparent() const override { return true; }
    void setVisible(bool visible) override;
    void attach(OV::VUX::ControlParent* parent) override;
    void detach() override;
    void draw(OV::UIA::Picture& picture) override;

    // Resolved at once while attached, else on attach.
    void SetFontId(FontRole role, uint32_t id);
    // The label a layer shows in a column that wide; empty when not even one
    // character and "~" fit.
    std::string LabelOf(int32_t layer, int32_t columnWidth) const;
    // The x range of a layer's column.
    void ColumnOf(int32_t layer, int32_t& from, int32_t& to) const;

    // For the layers' names; set by the owner.
    BEngineOperations* engine = nullptr;
    int32_t programIndex = -1;
    std::array<DynamicMorphLayerRecord, kMaxLayers> layers{};
    int32_t layerCount = 0;
    int32_t selectedLayer = -1;
    // The morph position, a fraction of the width.
    float position = 0.0f;

private:
    int32_t count() const { return std::clamp(layerCount, 0, kMaxLayers); }
    const OV::VUX::Font* fontOf(int32_t layer) const;
    std::string nameOf(int32_t layer) const;
    void drawHeader(OV::UIA::Picture& picture) const;
    void drawCurve(OV::UIA::Picture& picture, int32_t layer) const;
    void drawBevel(OV::UIA::Picture& picture, int32_t from, int32_t to) const;
    void drawMarker(OV::UIA::Picture& picture) const;

    std::array<OV::VUX::DETAIL::ResourceRef<OV::VUX::Font, OV::VUX::FontManager>, 3> fonts_;
};

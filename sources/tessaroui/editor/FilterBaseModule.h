#pragma once
// What every filter panel shares on top of the effect frame: the filter type
// menu over all subtypes in seven categories, the curve of the slot's
// response, the title with the subtype's short name and the preset folders
// by category. A type chosen goes to the engine; the rack then replaces the
// panel with the one of the new subtype's family. UI thread only.

#include "tessaroui/editor/EffectBaseModule.h"

#include <cstdint>

class GraphDisplay;

class FilterBaseModule : public EffectBaseModule {
public:
    static constexpr int32_t kTypeMenuId = 19;
    static constexpr int32_t kCurveId = 18;
    static constexpr int32_t kSubtypeParameter = 558;
    static constexpr int32_t kEqualiserSubtype = 91;
    static constexpr int32_t kEqualiserEffectType = 27;
    static constexpr int32_t kCategoryCount = 7;

    // Effect type 8 for the filters, 27 for the console equaliser.
    using EffectBaseModule::EffectBaseModule;

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    // Draws the slot's response into the curve display.
    void RefreshDisplay();
    // "Filters"/<category> of the shown subtype, or "Filters" itself.
    BPath GetPresetSubfolder() override;

    // The type code of a filter subtype: kind 4, class 8.
    static int32_t TypeCode(int32_t subtype) { return 0x40800 | subtype; }
    // The type menu's value written as parameter 558.
    static int32_t SubtypeOfTypeCode(int32_t code);
    // A response magnitude as a height in the display: 1 at the centre, the
    // span 1/64..64 over 0..1 (ln 64 / 0.5 per unit), nothing below 1/64.
    static float ResponseHeight(double magnitude);
    // The category folder holding a subtype's presets; empty for none.
    static const char* PresetCategoryOf(int32_t subtype);
    // The shown subtype: the equaliser's for type 27, -1 without a slot.
    int32_t ShownSubtype() const;

protected:
    GraphDisplay* curve_ = nullptr;
    ButtonMenuControlWrapper* typeMenu_ = nullptr;

    // Filter presets of every category.
    bool AcceptsPresetKey(int32_t key) const override;

private:
    void fillTypeMenu();
    bool filterParameterChanged() const;
};

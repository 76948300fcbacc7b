#pragma once
// The filter family panels and the console equaliser's: the filter frame
// plus the knobs and switches of the family's form, re-read while the slot's
// subtype stays in the family. What differs between the families is a row
// of their layout table; registered under the class names the panel table
// asks for. UI thread only.

#include "tessaroui/editor/FilterBaseModule.h"

#include <cstdint>

struct FilterFamilyLayout;

class FilterControlsModule : public FilterBaseModule {
public:
    FilterControlsModule(const FilterFamilyLayout& layout, bool instrumentLevel);

    void initialize() override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void UpdateAppearance() override;

protected:
    bool ShowsSlot(const BParFX& slot) const override;

private:
    void applyResonanceRule(int32_t subtype);

    const FilterFamilyLayout& layout_;
};

// The Group and Inst classes of every family with a layout.
void RegisterFilterPanelTypes();

#pragma once
// The instruments' icon strip of the options' infos page: one switch per
// built-in icon in a row that scrolls sideways; a click makes that icon the
// instrument's, the instrument's own icon is the one lit. UI thread only.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>

class BEngine;

class ZurIconListSubForm : public OV::VUX::ScrollableForm, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "ZurIconListSubForm";
    static constexpr int32_t kFormId = 132;
    static constexpr uint32_t kBackgroundColour = 0xFF1A1A1A;
    static constexpr int32_t kIconCount = 29;
    // Icons 0 to 27 have the even ids from 2, the last one 57.
    static constexpr int32_t IconSwitchId(int32_t icon) { return icon < kIconCount - 1 ? 2 + 2 * icon : 57; }

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void SetInstrument(BEngine* engine, int32_t programIndex);
    // Every switch off but the instrument's icon; none for an icon outside the set.
    void ShowSelectedIcon();
    // The chosen icon starts at the strip's left edge when its left edge lies
    // beyond the middle of the view; otherwise the strip keeps its place.
    void ScrollToSelectedIcon();
    // The right edge of the last icon: where the strip's content ends.
    int32_t ContentWidth() const;

private:
    int32_t SelectedIcon() const;

    BEngine* engine_ = nullptr;
    int32_t programIndex_ = -1;
};

class ZurIconListSubFormControl : public OV::VUX::SubFormControl {
public:
    static constexpr const char* kTypeName = "ZurIconListSubFormControl";

    OV::VUX::Form* createForm() override;
    // Also to the strip it holds.
    void SetInstrument(BEngine* engine, int32_t programIndex);
    ZurIconListSubForm* GetStrip() const { return dynamic_cast<ZurIconListSubForm*>(getSubForm()); }

private:
    BEngine* engine_ = nullptr;
    int32_t programIndex_ = -1;
};

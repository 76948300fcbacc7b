#pragma once
// An instrument's performance view under its rack header: the scripted panel
// of the script slot the instrument shows as its view and, when several
// slots have one, a row of tabs along the bottom to choose between them.
// Made only once a script of the instrument provides a view. UI thread only.

#include "tessaroui/editor/ScriptUIModule.h"

#include <array>
#include <cstdint>

namespace OV::VUX {
class SwitchControl;
}

class PerfViewModule : public ScriptUIModule {
public:
    static constexpr const char* kTypeName = "PerfViewModule";
    static constexpr int32_t kFormId = 190;
    static constexpr int32_t kTabBarId = 1;
    static constexpr std::array<int32_t, 5> kTabIds = {21, 22, 23, 25, 27};
    static constexpr int32_t kTabRowHeight = 25;

    // scriptSlot -1: the slot the instrument shows as its view.
    void SetProgram(int32_t programIndex, int32_t scriptSlot = -1);
    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The tick: a view chosen anew or a script asking for a new layout
    // rebuilds the panel, other changes refresh its values.
    void RefreshFromEngine() override;
    // The tab row stays along the bottom edge, whatever height the script gives.
    void setSize(OV::UIA::Size size) override;

    // The slots and tabs as the instrument is now, and the script panel
    // again: in full when the view was chosen anew or the script asks for a
    // new layout, else as far as the script's properties changed.
    void Rebuild();
    // The script slots with a view, in order, -1 past them.
    int32_t GetListedSlot(int32_t entry) const { return slots_[static_cast<size_t>(entry)]; }
    OV::VUX::SwitchControl* GetTab(int32_t entry) const { return tabs_[static_cast<size_t>(entry)]; }
    int32_t GetFullRebuildCount() const { return fullRebuilds_; }
    // Over the header's banner, which shows the instrument's picture, the
    // view draws neither its colour nor the picture again.
    void SetUnderBanner(bool under);
    bool IsUnderBanner() const { return underBanner_; }
    void drawBackground(OV::UIA::Picture& picture, const OV::GP::Rect& full, const OV::GP::Rect& clip) override;

private:
    // The slots and tabs as the instrument is now; then the panel again in
    // full when the view was chosen anew or the script asks for it.
    void rebuildView(bool viewChanged);
    int32_t shownTabCount() const;

    std::array<int32_t, 8> slots_{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<OV::VUX::SwitchControl*, 5> tabs_{};
    OV::VUX::SwitchControl* tabBar_ = nullptr;
    int32_t fullRebuilds_ = 0;
    bool underBanner_ = false;
};

#pragma once
// The toolkit's template pane: no host behind it, the defaults of a new pane,
// unchanged after start-up. Lists and trees copy its look into their panes.

#include "vux/core/src/detail/ScrollablePane.h"

namespace OV::VUX::DETAIL {

class StaticScrollablePaneInitializer : public ScrollablePane {
public:
    StaticScrollablePaneInitializer() : ScrollablePane(&kNoHost) {}

    void captureMouse() override {}
    bool hasCapture() const override { return false; }
    void releaseMouse() override {}
    void addTimer(int32_t /*timerId*/, int32_t /*skip*/) override {}
    void cancelTimer(int32_t /*timerId*/) override {}
    void getContentSize(int32_t& width, int32_t& height) override { width = height = 0; }
    void invalidatePane() override {}
    // There is no picture manager to resolve through.
    bool setPartPicture(PanelItem& item, uint32_t pictureId) override
    {
        return item.setPictureId(pictureId, nullptr, false);
    }

private:
    static constexpr GP::Rect kNoHost{};
};

} // namespace OV::VUX::DETAIL

namespace OV::VUX {

extern DETAIL::StaticScrollablePaneInitializer staticScrollablePane;

} // namespace OV::VUX

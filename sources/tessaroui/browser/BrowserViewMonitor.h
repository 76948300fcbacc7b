#pragma once
// The browser's expert tab. Of its pages only the library-creation page is
// here; it is offered while the authors' hidden feature switch is on, and
// the tab shows the empty view otherwise.

#include "tessaroui/browser/BrowserView.h"

class BrowserCreateLib;

class BrowserViewMonitor : public BrowserView {
public:
    static const char* TypeName() { return "BrowserViewMonitor"; }
    static constexpr int32_t kCreateLibPageId = 5;
    static constexpr int32_t kCreateLibButtonId = 28;
    // The hidden feature switch that offers the library-creation page.
    static constexpr int32_t kCreateLibSwitch = 2;

    void initialize() override;
    void Relayout() override {}
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
    int32_t GetViewFormId() const override { return kMonitorForm; }

    // Null while the page is not offered.
    BrowserCreateLib* GetCreateLibPage() const;
};

#pragma once
// The browser's tab views: the header row laid out by design widths, the
// split positions kept as percentages of the view's height per form, and
// the pointer hooks. BrowserViewFilesAndDB adds the two separators, the
// panes between them and the preview bar below.

#include "tessaroui/panels/Module.h"

#include "vux/core/src/containers/SubFormControl.h"

#include <vector>

class BrowserView;
class ModuleHost;
class BrowserPreviewSubForm;
class InstrumentNavigator;
class InstrumentNavigatorSFCtrl;

// Hosts one view; made by the form factory from the control's form type name.
class BrowserViewSubFormControl : public OV::VUX::SubFormControl {
public:
    static const char* TypeName() { return "BrowserViewSubFormControl"; }
    OV::VUX::Form* createForm() override;
    void setEnabled(bool enabled) override;
    BrowserView* GetView() const { return view; }
    // A view of a deferred type is the empty background until this builds
    // it from its form: start-up does not pay for a tab never shown. The
    // view adopts the host the other views were made with.
    void BuildDeferredView(ModuleHost* host);
    static void DeferViewType(const std::string& typeName, int32_t formId);

private:
    BrowserView* view = nullptr;
    bool deferredBuilt = false;
};

class BrowserView : public Module {
public:
    // The forms whose split positions are stored.
    static constexpr int32_t kFilesForm = 51;
    static constexpr int32_t kDatabaseForm = 122;
    static constexpr int32_t kLibrariesForm = 125;
    static constexpr int32_t kMonitorForm = 93;
    static constexpr int32_t kHeaderLabelId = 1000;

    void initialize() override;
    void release() override;
    void setSize(OV::UIA::Size size) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    virtual void Activate();
    virtual void Relayout() = 0;
    virtual void OnEnabledChanged(bool /*enabled*/) {}
    virtual OV::VUX::Control* GetSeparator1() { return nullptr; }
    virtual OV::VUX::Control* GetSeparator2() { return nullptr; }
    virtual bool OnHoverMove(OV::UIA::Point, bool, bool) { return false; }
    virtual bool OnMouseDown(OV::UIA::Point, bool, bool) { return false; }
    virtual bool OnMouseUp(OV::UIA::Point, bool, bool) { return false; }

    void CaptureRowLayout();
    void RestoreSeparators();
    void SaveSeparators();
    void SetHostControl(BrowserViewSubFormControl* host) { hostControl = host; }
    BrowserViewSubFormControl* GetHostControl() const { return hostControl; }
    // The form id that selects the stored split positions.
    virtual int32_t GetViewFormId() const { return 0; }

protected:
    // Whether the main window is built; views are laid out only then.
    virtual bool IsFrameReady() const;
    // A view squeezed to nothing (the rack's mini view) is not laid out:
    // its separators keep their places for its next real size.
    bool HasLayoutSize() const { return getSize().width > 0 && getSize().height > 0; }

    OV::VUX::Control* headerLabel = nullptr;
    int32_t headerRightMargin = 0;
    std::vector<OV::VUX::Control*> topRow;
    std::vector<int32_t> topRowWidths;
    std::vector<OV::VUX::Control*> bottomRow;
    std::vector<int32_t> bottomRowWidths;
    bool bottomRowEqual = false;
    OV::VUX::Control* trailingControl = nullptr;
    int32_t rowDesignWidth = 0;
    int32_t topRowLeft = 0;
    int32_t topRowRightMargin = 0;
    int32_t bottomRowLeft = 0;
    int32_t bottomRowRightMargin = 0;
    BrowserViewSubFormControl* hostControl = nullptr;
    // The height the separators were last placed for, and each separator's
    // place then with its fraction of the height.
    int32_t laidOutHeight = 0;
    struct SeparatorScale {
        int32_t placedTop = -1;
        double fraction = -1;
    };
    SeparatorScale separatorScales[2];
};

class BrowserViewFilesAndDB : public BrowserView {
public:
    static constexpr int32_t kSeparator1Id = 6;
    static constexpr int32_t kSeparator2Id = 19;
    static constexpr int32_t kPreviewControlId = 7;
    static constexpr int32_t kNavigatorControlId = 1;
    // The navigator follows the rack every fifth tick.
    static constexpr int32_t kNavigatorRefreshTicks = 5;

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    OV::VUX::Control* GetSeparator1() override { return separator1; }
    OV::VUX::Control* GetSeparator2() override { return separator2; }
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    virtual bool IsNavigatorShown() const;
    virtual void OnSeparator1Dragged(int32_t /*delta*/) {}
    virtual void OnSeparator2Dragged(int32_t /*delta*/) {}
    virtual void ComputePaneArea() = 0;
    BrowserPreviewSubForm* GetPreview() const;
    InstrumentNavigator* GetNavigator() const;
    InstrumentNavigatorSFCtrl* GetNavigatorControl() const { return navigatorControl; }

protected:
    int32_t paneAreaLeft = 0;
    int32_t paneAreaTop = 0;
    int32_t paneAreaRight = 0;
    int32_t paneAreaBottom = 0;
    int32_t paneTop = 0;
    int32_t bottomMargin = 0;
    OV::VUX::Control* separator1 = nullptr;
    OV::VUX::Control* separator2 = nullptr;
    OV::VUX::Control* upperBackground = nullptr;
    OV::VUX::Control* middleBackground = nullptr;
    OV::VUX::SubFormControl* previewControl = nullptr;
    InstrumentNavigatorSFCtrl* navigatorControl = nullptr;
    int32_t navigatorRefreshCountdown = 0;
};

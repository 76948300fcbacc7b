/*
 * Gives the browser's tabs their common behaviour: a host control that can put off building its
 * view, layout on resize, stored separator positions and mouse routing. initialize() and
 * CaptureRowLayout record the design measures, and setSize scales the rows from those and not from
 * its last result, so rounding does not pile up. Activate brings the separators back from the
 * settings and release() stores them. The class at the end adds the navigator, the preview and the
 * dragging of separators.
 */
#include "tessaroui/browser/BrowserView.h"

#include "formats/files/BAppSettings.h"
#include "tessaroui/browser/BrowserPreviewSubForm.h"
#include "tessaroui/browser/FileInfoRecord.h"
#include "tessaroui/browser/InstrumentNavigator.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/panels/PanelFormServices.h"
#include "tessaroui/widgets/DraggableSeparator.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/ControlFactory.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

constexpr uint32_t kEmptyViewColour = 0xFF24272B;

// The stored percentages of a form's two separators; null where none is stored.
void browserSeparatorSettings(int32_t formId, int32_t*& first, int32_t*& second)
{
    // The pointers lead into the settings object itself, so what SaveSeparators writes through
    // them changes the stored setting.
    BAppSettings& settings = BAppSettings::Get();
    first = nullptr;
    second = nullptr;
    switch (formId) {
    case BrowserView::kFilesForm:
        first = &settings.browserViewFiles_Sep1PosY;
        second = &settings.browserViewFiles_Sep2PosY;
        break;
    case BrowserView::kDatabaseForm:
        first = &settings.browserViewDB_Sep1PosY;
        second = &settings.browserViewDB_Sep2PosY;
        break;
    // This form and the next store one position only, so second stays null and callers test each
    // pointer.
    case BrowserView::kLibrariesForm: first = &settings.browserViewLibs_Sep1PosY; break;
    case BrowserView::kMonitorForm: first = &settings.browserViewMonitor_Sep1PosY; break;
    default: break;
    }
}

void browserMoveTop(OV::VUX::Control* control, int32_t top)
{
    if (control == nullptr) return;
    OV::GP::Rect rect = control->getRect();
    // The height is taken before top changes, as it follows from the rect. A control from 100 to
    // 150 moved to 200 ends at 250.
    const int32_t height = rect.height();
    rect.top = top;
    rect.bottom = top + height;
    control->setRect(rect);
}

} // namespace

namespace {

std::map<std::string, int32_t>& deferredViewTypes()
{
    // Built on first use, so a DeferViewType call during static initialisation finds the map
    // ready.
    static std::map<std::string, int32_t> types;
    return types;
}

} // namespace

void BrowserViewSubFormControl::DeferViewType(const std::string& typeName, int32_t formId)
{
    // The last id given for a type wins. createForm looks the name up when it runs, so the call
    // has to come before the host makes its form.
    deferredViewTypes()[typeName] = formId;
}

void BrowserViewSubFormControl::BuildDeferredView(ModuleHost* host)
{
    const auto deferred = deferredViewTypes().find(getFormTypeName());
    if (deferredBuilt || deferred == deferredViewTypes().end()) return;
    // Set before setFormId, so that createForm gets past its deferred check and makes the real
    // view. It also limits the build to once per control.
    deferredBuilt = true;
    view = nullptr;
    if (host != nullptr) host->BeginModuleCreation();
    setFormId(deferred->second);
    if (host != nullptr) host->EndModuleCreation();
}

OV::VUX::Form* BrowserViewSubFormControl::createForm()
{
    // While the view is put off, view stays null and setEnabled has nobody to notify.
    if (!deferredBuilt && deferredViewTypes().count(getFormTypeName()) != 0) {
        auto* empty = new OV::VUX::Form();
        empty->setBackgroundMode(1);
        empty->setBackgroundColor(kEmptyViewColour);
        return empty;
    }
    OV::VUX::Form* form = getFormTypeName().empty() ? nullptr : OV::VUX::createRegisteredForm(getFormTypeName());
    // A registered form of another kind is still returned and shown; it just gets no host pointer
    // and no enabled notices.
    view = dynamic_cast<BrowserView*>(form);
    if (view != nullptr) view->SetHostControl(this);
    if (form != nullptr) return form;
    // A view that is not built yet shows the browser's empty background.
    auto* empty = new OV::VUX::Form();
    empty->setBackgroundMode(1);
    empty->setBackgroundColor(kEmptyViewColour);
    return empty;
}

void BrowserViewSubFormControl::setEnabled(bool enabled)
{
    SubFormControl::setEnabled(enabled);
    if (view != nullptr) view->OnEnabledChanged(enabled);
}

bool BrowserView::IsFrameReady() const
{
    const PanelFormServices* forms = GetFormServices();
    // Without form services there is no frame to wait for, so the view lays itself out at once.
    return forms == nullptr || forms->IsMainFrameBuilt();
}

void BrowserView::initialize()
{
    if (isInitialised()) return;
    Module::initialize();
    headerLabel = findControl(kHeaderLabelId);
    // The gap to the right edge is kept from the design: at width 300 a label ending at 290 leaves
    // 10, so at width 400 setSize ends it at 390.
    if (headerLabel != nullptr) headerRightMargin = getSize().width - headerLabel->getRect().right;
}

// Call this once the rows and the trailing control are set and before they are scaled. setSize
// indexes the width lists by position in the row, so a control added to a row later needs a new
// capture.
void BrowserView::CaptureRowLayout()
{
    topRowWidths.clear();
    bottomRowWidths.clear();
    for (OV::VUX::Control* control : topRow) topRowWidths.push_back(control->getRect().width());
    for (OV::VUX::Control* control : bottomRow) bottomRowWidths.push_back(control->getRect().width());
    rowDesignWidth = getSize().width;
    if (!topRow.empty()) {
        topRowLeft = topRow.front()->getRect().left;
        // The margin holds the trailing control and 4 more: a width of 20 gives 24.
        topRowRightMargin = trailingControl != nullptr ? trailingControl->getRect().width() + 4 : 3;
    }
    if (!bottomRow.empty()) {
        bottomRowLeft = bottomRow.front()->getRect().left;
        bottomRowRightMargin = rowDesignWidth - bottomRow.back()->getRect().right;
    }
}

void BrowserView::Activate()
{
    RestoreSeparators();
    Relayout();
}

void BrowserView::release()
{
    Module::release();
    SaveSeparators();
}

void BrowserView::RestoreSeparators()
{
    const int32_t height = getSize().height;
    int32_t* first = nullptr;
    int32_t* second = nullptr;
    browserSeparatorSettings(GetViewFormId(), first, second);
    // Rounds to the nearest pixel: 25 percent of 410 is 102.5 and gives 103.
    const auto toPixels = [height](int32_t percent) {
        return static_cast<int32_t>(static_cast<float>(percent * 0.01) * static_cast<float>(height) + 0.5f);
    };
    int32_t y1 = -1;
    if (OV::VUX::Control* separator = GetSeparator1()) {
        // A stored value outside 1 to 99 counts as none, and the separator goes to 30 percent of
        // the height.
        y1 = first != nullptr && *first >= 1 && *first <= 99 ? toPixels(*first) : -1;
        if (y1 < 0) y1 = static_cast<int32_t>(height * 0.3);
        browserMoveTop(separator, y1);
    }
    if (OV::VUX::Control* separator = GetSeparator2()) {
        int32_t y2 = second != nullptr && *second >= 1 && *second <= 99 ? toPixels(*second) : -1;
        // The second separator keeps 64 pixels from the first and from the bottom, or falls back
        // to 60 percent. With height 500 and y1 at 165, a stored 40 percent gives 200, which is
        // less than 229, so it goes to 300. A missing value is -1 and fails the same test.
        if (y2 < y1 + 64 || y2 > height - 64) y2 = static_cast<int32_t>(height * 0.6);
        browserMoveTop(separator, y2);
    }
}

void BrowserView::SaveSeparators()
{
    const int32_t height = getSize().height;
    // A view never laid out has no positions to keep.
    if (height <= 0) return;
    int32_t* first = nullptr;
    int32_t* second = nullptr;
    browserSeparatorSettings(GetViewFormId(), first, second);
    // Whole percents are stored, so a position can shift a little on its way back: 168 of 500 is
    // stored as 34 and restored as 170.
    const auto toPercent = [height](const OV::VUX::Control* separator) {
        return static_cast<int32_t>(static_cast<double>(separator->getRect().top) / height * 100.0 + 0.5);
    };
    if (GetSeparator1() != nullptr && first != nullptr) *first = toPercent(GetSeparator1());
    if (GetSeparator2() != nullptr && second != nullptr) *second = toPercent(GetSeparator2());
}

void BrowserView::setSize(OV::UIA::Size size)
{
    // Until the main frame is built only the base takes the size; laidOutHeight and the fractions
    // stay untouched.
    if (!IsFrameReady()) {
        Module::setSize(size);
        return;
    }
    // An empty size skips the layout, which would otherwise put both separators at 0 and give the
    // rows negative widths.
    if (size.width <= 0 || size.height <= 0) {
        Module::setSize(size);
        return;
    }
    // Read before the base call below changes getSize(), which serves only while no layout has
    // been recorded.
    const int32_t oldHeight = laidOutHeight > 0 ? laidOutHeight : getSize().height;
    laidOutHeight = size.height;
    // A separator still where the last resize put it keeps its fraction, so
    // that growing and shrinking back returns it to the same pixel.
    const auto fractionOf = [oldHeight](OV::VUX::Control* separator, SeparatorScale& scale) {
        if (separator == nullptr || oldHeight <= 0) return -1.0;
        const int32_t top = separator->getRect().top;
        // A separator at 165 of 500 has the fraction 0.33. Shrinking to 401 places it at 132, and
        // growing back gives 165 from the kept 0.33, where 132 / 401 would give 164. A top other
        // than placedTop means that something else moved it, so the fraction is taken anew.
        if (top != scale.placedTop || scale.fraction < 0) scale.fraction = static_cast<double>(top) / oldHeight;
        return scale.fraction;
    };
    const double fraction1 = fractionOf(GetSeparator1(), separatorScales[0]);
    const double fraction2 = fractionOf(GetSeparator2(), separatorScales[1]);
    Module::setSize(size);
    const int32_t width = size.width;
    if (headerLabel != nullptr) {
        OV::GP::Rect rect = headerLabel->getRect();
        rect.right = width - headerRightMargin;
        headerLabel->setRect(rect);
    }
    if (!topRow.empty()) {
        const auto n = static_cast<int32_t>(topRow.size());
        // The part of the width that does not scale: a gap of 1 between neighbours and both
        // margins. Three controls with margins 5 and 3 give 10, so going from a design width of
        // 300 to 590 scales by 580 / 290 = 2.
        const int32_t fixed = (n - 1) + topRowLeft + topRowRightMargin;
        const double denominator = rowDesignWidth - fixed;
        // When nothing is left to scale, the controls keep their design widths.
        const double scale = denominator != 0 ? (width - fixed) / denominator : 1.0;
        int32_t x = topRowLeft;
        double f = x;
        for (int32_t i = 0; i < n; ++i) {
            f += topRowWidths[static_cast<size_t>(i)] * scale;
            OV::GP::Rect rect = topRow[static_cast<size_t>(i)]->getRect();
            rect.left = x;
            // f carries the unrounded sum, so rounding errors do not add up along the row. The
            // last control ends at the margin and takes what remains.
            rect.right = i == n - 1 ? width - topRowRightMargin : static_cast<int32_t>(f + 0.5);
            topRow[static_cast<size_t>(i)]->setRect(rect);
            x = rect.right + 1;
        }
        // x is now one past the row's end. At width 300 with a trailing control 20 wide, the row
        // ends at 276 and the control goes from 277 to 297, its width unchanged.
        if (trailingControl != nullptr && trailingControl->getRect().left != x) {
            OV::GP::Rect rect = trailingControl->getRect();
            const int32_t keep = rect.width();
            rect.left = x;
            rect.right = x + keep;
            trailingControl->setRect(rect);
        }
    }
    if (!bottomRow.empty()) {
        const auto n = static_cast<int32_t>(bottomRow.size());
        const int32_t margins = bottomRowLeft + bottomRowRightMargin;
        int32_t x = bottomRow.front()->getRect().left;
        double f = x;
        for (int32_t i = 0; i < n; ++i) {
            const double denominator = rowDesignWidth - (n - 1) - margins;
            // Equal shares use whole pixels: width 300 with margins of 10 and three controls gives
            // 96 each, and the last one takes the rest. Otherwise the design widths are scaled, or
            // kept when the denominator is 0.
            const double share = bottomRowEqual ? static_cast<double>((width - margins) / n)
                                 : denominator != 0
                                     ? bottomRowWidths[static_cast<size_t>(i)] * (width - (n - 1) - margins) / denominator
                                     : bottomRowWidths[static_cast<size_t>(i)];
            f += share;
            OV::GP::Rect rect = bottomRow[static_cast<size_t>(i)]->getRect();
            rect.left = x;
            rect.right = i == n - 1 ? width - bottomRowRightMargin : static_cast<int32_t>(f + 0.5);
            bottomRow[static_cast<size_t>(i)]->setRect(rect);
            x = rect.right + 1;
        }
    }
    const auto place = [&size](OV::VUX::Control* separator, double fraction, SeparatorScale& scale) {
        // Negative means there is no separator or no old height to measure it by.
        if (fraction < 0) return;
        // The truncated position is remembered, so that the next resize can tell a separator left
        // alone from one that was moved.
        scale.placedTop = static_cast<int32_t>(fraction * size.height);
        browserMoveTop(separator, scale.placedTop);
    };
    place(GetSeparator1(), fraction1, separatorScales[0]);
    place(GetSeparator2(), fraction2, separatorScales[1]);
}

bool BrowserView::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The hooks below get only the events that the base class did not take, and only while the
    // view is visible.
    if (Module::onEvent(event, record, extra)) return true;
    if (!isVisible()) return false;
    if (event == OV::UIA::WindowEvent::kMouseButton) {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonRecord*>(record);
        if (mouse->button != OV::UIA::kLeftButton) return false;
        const bool shift = (mouse->modifiers & 0x10000000) != 0;
        const bool ctrl = (mouse->modifiers & 0x20000000) != 0;
        const OV::UIA::Point point{mouse->x, mouse->y};
        // Whatever is not a button up goes to OnMouseDown, whichever other click value it has.
        return mouse->click == OV::UIA::kButtonUp ? OnMouseUp(point, shift, ctrl) : OnMouseDown(point, shift, ctrl);
    }
    if (event == OV::UIA::WindowEvent::kMouseMove) {
        const auto* move = static_cast<const OV::UIA::MouseMoveRecord*>(record);
        return OnHoverMove({move->x, move->y}, (move->modifiers & 0x10000000) != 0,
                           (move->modifiers & 0x20000000) != 0);
    }
    return false;
}

void BrowserViewFilesAndDB::initialize()
{
    if (isInitialised()) return;
    BrowserView::initialize();
    // Only the navigator's own host control counts as the navigator.
    navigatorControl = dynamic_cast<InstrumentNavigatorSFCtrl*>(findControl(kNavigatorControlId));
    if (navigatorControl != nullptr) navigatorControl->addListener(this);
    // The info bar starts by saying nothing is selected, not blank.
    if (PanelFormServices* forms = GetFormServices()) {
        FileInfoRecord nothing;
        forms->ShowFileInfo(nothing);
    }
    separator1 = findControl(kSeparator1Id);
    separator2 = findControl(kSeparator2Id);
    for (OV::VUX::Control* separator : {separator1, separator2})
        if (separator != nullptr) separator->addListener(this);
    middleBackground = findControl(5);
    upperBackground = findControl(4);
    previewControl = dynamic_cast<OV::VUX::SubFormControl*>(findControl(kPreviewControlId));
    if (previewControl != nullptr) previewControl->addListener(this);
    paneTop = upperBackground != nullptr ? upperBackground->getRect().top : 0;
    // The space kept free at the bottom is 6 plus the preview's height when there is one: a
    // preview 60 high gives 66.
    bottomMargin = 6;
    if (BrowserPreviewSubForm* preview = GetPreview()) preview->ShowEngineVolume();
    if (previewControl != nullptr) bottomMargin += previewControl->getRect().height();
}

InstrumentNavigator* BrowserViewFilesAndDB::GetNavigator() const
{
    return navigatorControl != nullptr ? navigatorControl->GetNavigator() : nullptr;
}

bool BrowserViewFilesAndDB::IsNavigatorShown() const
{
    return navigatorControl != nullptr && navigatorControl->isVisible();
}

bool BrowserViewFilesAndDB::onEvent(int32_t event, void* record, intptr_t extra)
{
    // The countdown comes last in the condition, so it runs only on ticks while both the tab and
    // the navigator are visible. At zero it starts over and the navigator refreshes.
    if (event == OV::VUX::ToolkitEvent::kTick && isVisible() && IsNavigatorShown() && --navigatorRefreshCountdown <= 0) {
        navigatorRefreshCountdown = kNavigatorRefreshTicks;
        if (InstrumentNavigator* navigator = GetNavigator()) navigator->RefreshFromEngine();
    }
    // A refresh does not use up the tick; the base still receives it.
    return BrowserView::onEvent(event, record, extra);
}

BrowserPreviewSubForm* BrowserViewFilesAndDB::GetPreview() const
{
    return previewControl != nullptr ? dynamic_cast<BrowserPreviewSubForm*>(previewControl->getSubForm()) : nullptr;
}

void BrowserViewFilesAndDB::setSize(OV::UIA::Size size)
{
    BrowserView::setSize(size);
    // The panes are worked out after the base has placed the separators. Before the frame is ready
    // the base skips that step, so this is skipped as well.
    if (!IsFrameReady()) return;
    ComputePaneArea();
    Relayout();
}

bool BrowserViewFilesAndDB::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    if (code == 100004 || code == 100005) return false;
    if (controlId != kSeparator1Id && controlId != kSeparator2Id) return false;
    auto* separator = dynamic_cast<DraggableSeparator*>(findControl(controlId));
    // A control that is not a DraggableSeparator counts as a delta of 0: nothing moves, but the
    // notice is still reported as handled.
    const int32_t delta = separator != nullptr ? separator->GetDeltaY() : 0;
    if (delta != 0) {
        if (controlId == kSeparator1Id) OnSeparator1Dragged(delta);
        else OnSeparator2Dragged(delta);
    }
    return true;
}

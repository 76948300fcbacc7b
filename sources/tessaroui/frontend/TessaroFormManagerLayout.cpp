// The main frame: the view settings, the window size they give and the
// placement of the header, browser, rack, info bar and status bar. UI thread.

#include "tessaroui/browser/QuickLoadTree.h"
#include "tessaroui/frontend/QuickLoadViews.h"
#include "vux/core/src/containers/SubFormControl.h"
#include "tessaroui/browser/BrowserContainerForm.h"
#include "tessaroui/frontend/TessaroFormManager.h"

#include "engine/face/BEngineOperations.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "gp/Registry.h"
#include "tessaroui/frontend/Header.h"
#include "tessaroui/frontend/HeaderControls.h"
#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/StatusBar.h"
#include "uia/Window.h"
#include "uia/WindowEvents.h"
#include "uia/WindowImpl.h"
#include "usagedata/UsageTimeTracker.h"
#include "vux/core/src/frames/WindowingFrame.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/ResourceManager.h"

#include <algorithm>
#include <array>

namespace {

// The registry value names, paired by index with the pointers from layoutViewFlags. The two lists
// must keep the same order, or one flag would be stored under another's name; a renamed entry no
// longer finds the value a user has stored.
constexpr std::array<const char*, 7> kViewFlagNames = {"outputsVisible", "insertsVisible", "masterVisible",
                                                       "keyboardVisible", "quickloadVisible", "showBrowser",
                                                       "showInfoBar"};
// Slots are numbered through the pages: page 2 holds slots 32 to 47.
constexpr int32_t kSlotsPerPage = 16;
constexpr int32_t kPageCount = 4;
constexpr int32_t kMinWindowWidth = 664;
constexpr int32_t kMaxWindowWidth = 1600;
constexpr int32_t kMaxWindowHeight = 1200;
// The usage tracker's setting key for the wide-slot flag.
constexpr int32_t kWideSlotsUsageKey = 4;

int32_t layoutClampBrowserWidth(int32_t width)
{
    if (width < TessaroFormManager::kMinBrowserWidth) return TessaroFormManager::kMinBrowserWidth;
    if (width > TessaroFormManager::kMaxBrowserWidth) return TessaroFormManager::kMaxBrowserWidth;
    return width;
}

// Pointers into the manager itself, so one loop can read or write the flags. They are valid only
// as long as the manager is.
std::array<uint8_t*, 7> layoutViewFlags(TessaroFormManager& manager)
{
    return {&manager.outputsVisible,   &manager.insertsVisible, &manager.masterVisible, &manager.keyboardVisible,
            &manager.quickloadVisible, &manager.showBrowser,    &manager.showInfoBar};
}

bool layoutSlotOccupied(const BBank& rack, int32_t slot)
{
    const BProgramContainer* container = rack.GetSlot(slot);
    return container != nullptr && container->IsInUse();
}

} // namespace

// This and the three getters below cast without a check, which holds because BuildMainFrame stores
// exactly these types. They give null until the form has been made.
Header* TessaroFormManager::GetHeader() const
{
    return static_cast<Header*>(mainForms_.header);
}

RackContainerForm* TessaroFormManager::GetRackContainer() const
{
    return static_cast<RackContainerForm*>(mainForms_.rack);
}

InfoBar* TessaroFormManager::GetInfoBar() const
{
    return static_cast<InfoBar*>(mainForms_.infoBar);
}

StatusBar* TessaroFormManager::GetStatusBar() const
{
    return static_cast<StatusBar*>(mainForms_.statusBar);
}

// Sets the defaults first and then overwrites those found in the registry, so a missing key or a
// missing value leaves its default standing.
void TessaroFormManager::ReadViewSettings()
{
    outputsVisible = 0;
    insertsVisible = 1;
    masterVisible = 0;
    keyboardVisible = 0;
    quickloadVisible = 0;
    showBrowser = 1;
    showInfoBar = 1;
    browserWidth_ = kMinBrowserWidth;
    totalGuiHeight_ = kDefaultGuiHeight;
    OV::GP::Registry key;
    if (key.open(kViewSettingsKey, OV::GP::Registry::KeyRead | OV::GP::Registry::KeyCurrentUser)) {
        const std::array<uint8_t*, 7> flags = layoutViewFlags(*this);
        for (size_t i = 0; i < flags.size(); ++i) {
            uint32_t value = 0;
            if (key.readDWord(kViewFlagNames[i], value)) *flags[i] = value != 0 ? 1 : 0;
        }
        uint32_t value = 0;
        // The limit keeps the cast from turning negative: 0xFFFFFFFF is read as 2147483647 and the
        // clamp at the end brings it down to kMaxBrowserWidth. The height has no such clamp here;
        // ComputeWindowSize limits it.
        if (key.readDWord("browserWidth", value)) browserWidth_ = static_cast<int32_t>(std::min<uint32_t>(value, 0x7FFFFFFF));
        if (key.readDWord("totalGUIHeight", value)) totalGuiHeight_ = static_cast<int32_t>(std::min<uint32_t>(value, 0x7FFFFFFF));
    }
    browserWidth_ = layoutClampBrowserWidth(browserWidth_);
}

// Stores the same values ReadViewSettings reads, creating the key if needed. If the key cannot be
// opened, nothing is written and no error is reported.
void TessaroFormManager::WriteViewSettings()
{
    OV::GP::Registry key;
    if (!key.open(kViewSettingsKey,
                  OV::GP::Registry::KeyRead | OV::GP::Registry::KeyWrite | OV::GP::Registry::KeyCreate |
                      OV::GP::Registry::KeyCurrentUser))
        return;
    const std::array<uint8_t*, 7> flags = layoutViewFlags(*this);
    for (size_t i = 0; i < flags.size(); ++i) key.writeDWord(kViewFlagNames[i], *flags[i] != 0 ? 1u : 0u);
    key.writeDWord("browserWidth", static_cast<uint32_t>(browserWidth_));
    key.writeDWord("totalGUIHeight", static_cast<uint32_t>(totalGuiHeight_));
}

void TessaroFormManager::ResetViewSizes()
{
    totalGuiHeight_ = kDefaultGuiHeight;
    browserWidth_ = kMinBrowserWidth;
}

// Turns a client size into the two values the user can change, the browser's width and the total
// height. The width is in the low 32 bits and the height in the high 32 bits, as FitFrameToWindow
// packs them.
int32_t TessaroFormManager::SetSizesFromWindow(uint64_t packedSize)
{
    const auto width = static_cast<int32_t>(static_cast<uint32_t>(packedSize));
    const auto height = static_cast<int32_t>(static_cast<uint32_t>(packedSize >> 32));
    // The rack's width follows from its content, so the browser takes what is left: a window of
    // 1000 with a rack area of 700 gives 300 before the clamp.
    browserWidth_ = layoutClampBrowserWidth(width - GetRackAreaWidth());
    totalGuiHeight_ = height;
    return height;
}

// The width comes from the performance view shown by the slot's first program and is at least
// kSlotWidth. Empty slots, other slot kinds and programs with no view shown count as kSlotWidth.
int32_t TessaroFormManager::GetSlotWidth(int32_t slot) const
{
    const BEngineOperations* engine = GetEngine();
    const BProgramContainer* container = engine != nullptr ? engine->GetRack()->GetSlot(slot) : nullptr;
    if (container == nullptr || container->slotKind != BProgramContainer::kKindInstrument) return kSlotWidth;
    const BProgram* program = container->GetProgram(0);
    if (program == nullptr) return kSlotWidth;
    const int32_t shown = program->GetPerfViewScriptIndex();
    // The index must be checked before it reaches perfViewWidths; a negative one means there is no
    // view to measure.
    if (shown < 0 || shown >= BProgram::kScriptSlots) return kSlotWidth;
    return std::max<int32_t>(kSlotWidth, program->perfViewWidths[shown]);
}

int32_t TessaroFormManager::GetPageWidth() const
{
    const BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return kSlotWidth;
    // rackPage is clamped so that the loop below stays within slots 0 to 63.
    const int32_t page = std::clamp(engine->GetRack()->rackPage, 0, kPageCount - 1);
    int32_t widest = kSlotWidth;
    for (int32_t slot = page * kSlotsPerPage; slot < (page + 1) * kSlotsPerPage; ++slot)
        widest = std::max(widest, GetSlotWidth(slot));
    return widest;
}

// Measures the rack from its content: the single slot in mini view, or the widest slot of the page
// otherwise. With wideSlots_ set outside mini view, content stays at kSlotWidth and the slots' own
// widths do not count.
int32_t TessaroFormManager::GetRackAreaWidth() const
{
    const BEngineOperations* engine = GetEngine();
    if (engine == nullptr) return kSlotWidth;
    int32_t content = kSlotWidth;
    if (miniView_ != 0)
        content = GetSlotWidth(engine->GetRack()->singleViewSlot);
    else if (wideSlots_ == 0)
        content = GetPageWidth();
    // Before the rack exists its minimum is the bare slot.
    const int32_t rackMinimum = GetRackContainer() != nullptr ? GetRackContainer()->getMinimumSize().width : kSlotWidth;
    // The rack's minimum already includes one plain slot, so only the excess is added. A minimum
    // of 650 with content 100 wider than kSlotWidth gives 765, or 750 in mini view, where the 15
    // is left out.
    return rackMinimum + content - kSlotWidth + (miniView_ != 0 ? 0 : 15);
}

// Sets windowWidth_ and windowHeight_, which Relayout, layoutForms and the size limits work from.
// The first two cases take the rack's preferred size and leave totalGuiHeight_ alone, so the full
// rack view finds its height again on return.
void TessaroFormManager::ComputeWindowSize()
{
    if (viewMode_ != 1 && mainFrameBuilt_ != 0 && GetRackContainer() != nullptr) {
        const OV::UIA::Size preferred = GetRackContainer()->GetPreferredSize(false);
        windowWidth_ = preferred.width;
        windowHeight_ = preferred.height;
        return;
    }
    if (miniView_ != 0 && mainFrameBuilt_ != 0 && GetRackContainer() != nullptr) {
        const OV::UIA::Size preferred = GetRackContainer()->GetPreferredSize(true);
        windowWidth_ = preferred.width;
        windowHeight_ = preferred.height + (GetHeader() != nullptr ? GetHeader()->getSize().height : 0);
        return;
    }
    // A rack area of 700 and a browser of 300 give 1000. The clamp can cut the sum short, and then
    // layoutForms gives the browser what remains beside the rack.
    windowWidth_ = std::clamp(GetRackAreaWidth() + (showBrowser != 0 ? browserWidth_ : 0), kMinWindowWidth, kMaxWindowWidth);
    // The screen limit is applied last and so wins over the panels. With panels of 852, a wanted
    // height of 1000 and room for 900, the result is 900, provided kDefaultGuiHeight is not above
    // that. It is stored back, so later calls start from the limited height.
    const int32_t height = std::min(std::max({panelsHeight(), kDefaultGuiHeight, totalGuiHeight_}), maxFrameHeight());
    totalGuiHeight_ = height;
    windowHeight_ = height;
}

// The height the shown panels need. Outputs and inserts with master, keyboard and info bar come to
// 652 + 60 + 90 + 50 = 852. Inserts count only while the outputs are visible; without those the
// base stays 212.
int32_t TessaroFormManager::panelsHeight() const
{
    int32_t height = 212;
    if (outputsVisible != 0) height = insertsVisible != 0 ? 652 : 382;
    if (masterVisible != 0) height += 60;
    if (keyboardVisible != 0) height += 90;
    if (showInfoBar != 0) height += 50;
    return height;
}

// The greatest height the frame may take on the current screen, without borders and menu bar.
int32_t TessaroFormManager::maxFrameHeight()
{
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    const OV::UIA::WindowBase* window = frame != nullptr && !frame->isWindowClosed() ? frame->getWindowOf() : nullptr;
    const OV::UIA::Rect area = window != nullptr ? window->workArea() : OV::UIA::Rect{};
    // Without an open window or a known work area there is no screen to measure, so the fixed
    // maximum applies.
    if (area.isEmpty()) return kMaxWindowHeight;
    // A maximised window is the window manager's to size: its borders change
    // as it maximises, and a limit from the ones before would hold it short.
    if (window->impl() != nullptr && window->impl()->isMaximised()) return kMaxWindowHeight;
    // The window's borders and menu bar take their share of the screen.
    const int32_t around = window->getSize(false).height - window->getSize(true).height + frame->menuBarHeight();
    // A work area of 1040 with 60 around the frame leaves 980, and one of 1400 is cut to 1200. The
    // lower bound keeps a usable height on a very small screen, even if the window then does not
    // fit.
    return std::clamp(area.height() - around, kDefaultGuiHeight / 2, kMaxWindowHeight);
}

// Starts with the least and greatest size both equal to the computed one, which holds the window
// at a fixed size. Only the full rack view widens that range.
void TessaroFormManager::FillSizeLimits(OV::UIA::SizeLimitsRecord& limits)
{
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    const int32_t menuBar = frame != nullptr ? frame->menuBarHeight() : 0;
    OV::UIA::Size least = GetComputedWindowSize();
    OV::UIA::Size most = least;
    if (miniView_ == 0 && viewMode_ == 1) {
        const int32_t area = GetRackAreaWidth();
        // The width may vary just as far as the browser's width can. With the browser hidden both
        // limits are the same and the width is fixed.
        least.width = std::clamp(area + (showBrowser != 0 ? kMinBrowserWidth : 0), kMinWindowWidth, kMaxWindowWidth);
        most.width = std::clamp(area + (showBrowser != 0 ? kMaxBrowserWidth : 0), kMinWindowWidth, kMaxWindowWidth);
        most.height = maxFrameHeight();
        // Capped by the greatest height, so that on a low screen the minimum cannot end up above
        // the maximum.
        least.height = std::min(std::max(panelsHeight(), kDefaultGuiHeight), most.height);
    }
    limits.flags = OV::UIA::SizeLimitsRecord::kMinimumGiven | OV::UIA::SizeLimitsRecord::kMaximumGiven;
    limits.minWidth = least.width;
    // The computed sizes leave out the menu bar, while the limits count it, so it is added to both
    // heights.
    limits.minHeight = least.height + menuBar;
    limits.maxWidth = most.width;
    limits.maxHeight = most.height + menuBar;
}

// Has the window take up new limits, but only when they differ from the last ones applied, as
// Relayout comes through here on each run.
void TessaroFormManager::updateWindowSizeLimits()
{
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    OV::UIA::WindowBase* window = frame != nullptr && !frame->isWindowClosed() ? frame->getWindowOf() : nullptr;
    if (window == nullptr) return;
    OV::UIA::SizeLimitsRecord limits;
    FillSizeLimits(limits);
    const std::array<int32_t, 4> now{limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight};
    if (now == appliedSizeLimits_) return;
    // Stored before the window is told, so a call arriving here again with the same limits returns
    // at once.
    appliedSizeLimits_ = now;
    window->updateSizeLimits();
}

// Takes over a size the window has been given from outside: the new client size becomes browser
// width and total height, and the forms are laid out to match.
void TessaroFormManager::FitFrameToWindow()
{
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    if (mainFrameBuilt_ == 0 || relayoutRunning_ != 0 || frame == nullptr || frame->isWindowClosed()) return;
    // The size now, not the event's: a resize of our own may have followed it.
    const OV::UIA::Size client = frame->getClientSize();
    // A size equal to the computed one is the result of a layout already done. Returning here
    // keeps a resize from causing a relayout that causes a resize again.
    if (client.width <= 0 || client.height <= 0 || client == GetComputedWindowSize()) return;
    // The other views keep their one size.
    if (miniView_ == 0 && viewMode_ == 1)
        SetSizesFromWindow(static_cast<uint64_t>(static_cast<uint32_t>(client.height)) << 32 |
                           static_cast<uint32_t>(client.width));
    // While this is set, RequestRelayout, ServeRelayoutRequest and this method itself return
    // early, so the resize made by Relayout does not start another one.
    relayoutRunning_ = 1;
    Relayout(true);
    // Tells ServeRelayoutRequest that this width is already laid out; otherwise it would take the
    // browser as moved and run once more.
    appliedBrowserWidth_ = browserWidth_;
    relayoutRunning_ = 0;
}

// Brings forms and window in line with the view flags: visibility, size, limits, placement, then
// the window itself. Without force the placement is skipped when the window already has the
// computed size, so callers that move forms within an unchanged window must pass true.
void TessaroFormManager::Relayout(bool force)
{
    const bool rackView = miniView_ == 0 && viewMode_ == 1;
    const bool browserShown = showBrowser != 0 && rackView;
    // Visibility comes first because layoutForms decides by the active forms, not by the flags.
    showForm(mainForms_.browser, browserShown);
    if (GetInfoBar() != nullptr) GetInfoBar()->SetBrowserShown(browserShown);
    showForm(GetStatusBar(), rackView);
    showForm(GetInfoBar(), showInfoBar != 0 && rackView);
    showForm(GetHeader(), viewMode_ == 1);
    if (GetHeader() != nullptr) HeaderControls::SetInfoChecked(GetHeader()->GetFullStrip(), isFormShown(GetInfoBar()));
    ComputeWindowSize();
    // Stays true under force, so placement and window size are then done without a comparison.
    bool sizeChanged = true;
    if (!force) {
        OV::VUX::WindowingFrame* frame = getWindowingFrame();
        const OV::UIA::Size current =
            frame != nullptr && !frame->isWindowClosed() ? frame->getClientSize() : OV::UIA::Size{};
        sizeChanged = current != GetComputedWindowSize();
    }
    // Before the size, or the old limits could hold the window from it; after
    // reading the size, as new limits may already have moved the window to it.
    updateWindowSizeLimits();
    if (sizeChanged) {
        // The forms are placed from the computed size and need not wait for the window to reach
        // it.
        layoutForms(nullptr);
        ApplyWindowSize(GetComputedWindowSize());
    }
    redrawFrameForms();
}

void TessaroFormManager::ApplyWindowSize(OV::UIA::Size size)
{
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    if (frame == nullptr || frame->isWindowClosed()) return;
    // The new size limits may have sized the window already.
    if (frame->getClientSize() != size) frame->setClientSize(size);
    // Called even when the size was already right, since the window may have grown over the edge
    // of the screen by its new limits.
    keepOnScreen(size);
}

void TessaroFormManager::KeepWindowOnScreen()
{
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    if (frame != nullptr && !frame->isWindowClosed()) keepOnScreen(frame->getClientSize());
}

// Expects an open frame; both callers check that first. Does nothing when there is no window or
// the work area is unknown.
void TessaroFormManager::keepOnScreen(OV::UIA::Size client)
{
    OV::VUX::WindowingFrame* frame = getWindowingFrame();
    OV::UIA::WindowBase* window = frame->getWindowOf();
    const OV::UIA::Rect area = window != nullptr ? window->workArea() : OV::UIA::Rect{};
    if (area.isEmpty()) return;
    const OV::UIA::Point at = window->getPosition(false);
    // The borders and the menu bar around the frame.
    const OV::UIA::Size now = window->getSize(false);
    const OV::UIA::Size current = frame->getClientSize();
    // The borders are the difference between outer and client size: an outer width of 816 around a
    // client of 800 makes a client of 1000 need 1016. On a screen from 0 to 1920, a window at 1200
    // then moves to 904.
    const OV::UIA::Size size{client.width + now.width - current.width, client.height + now.height - current.height};
    // Up and left as far as the size needs, never past the top left.
    const OV::UIA::Point kept{std::max(std::min(at.x, area.right - size.width), area.left),
                              std::max(std::min(at.y, area.bottom - size.height), area.top)};
    if (kept.x == at.x && kept.y == at.y) return;
    window->setPosition(kept, false);
    // What the server moved along may be a paint of the old size.
    window->invalidate();
}

bool TessaroFormManager::isFormShown(const OV::VUX::Form* form) const
{
    return form != nullptr && form->isActive();
}

// Acts only on a real change, so repeated layouts do not activate or deactivate a form that is
// already as wanted.
void TessaroFormManager::showForm(OV::VUX::Form* form, bool shown)
{
    if (form != nullptr && form->isActive() != shown) setFormActive(form, shown);
}

// Records the form's rectangle in its entry and resizes the form only if its size differs or
// alwaysSize is given. A form that was not added has no entry and is left alone.
void TessaroFormManager::placeForm(OV::VUX::Form* form, OV::UIA::Size size, OV::UIA::Point position, bool alwaysSize)
{
    Entry* entry = findEntry(form);
    if (entry == nullptr) return;
    const OV::UIA::Rect placed{position.x, position.y, position.x + size.width, position.y + size.height};
    // An unchanged rectangle costs nothing, not even a redraw, unless alwaysSize asks for the
    // sizing anyway.
    if (entry->rect == placed && !alwaysSize) return;
    const bool resized = alwaysSize || form->getSize() != size;
    entry->rect = placed;
    if (resized) form->setViewSize(size);
    form->invalidateAll();
}

// Places the forms within windowWidth_ and windowHeight_, so ComputeWindowSize must have run
// before. Null means the whole frame; for a single form the bars and the browser are still
// checked, but the rack is placed only if it is that form.
void TessaroFormManager::layoutForms(OV::VUX::Form* form)
{
    // Sizing a form can report a layout change and lead back here; the flag ends such a nested
    // call.
    if (mainFrameBuilt_ == 0 || layoutRunning_) return;
    layoutRunning_ = true;
    const int32_t width = windowWidth_;
    const int32_t height = windowHeight_;
    const int32_t area = GetRackAreaWidth();
    const bool all = form == nullptr;
    const bool headerShown = isFormShown(GetHeader());
    const bool infoShown = isFormShown(GetInfoBar());
    const bool statusShown = isFormShown(GetStatusBar());
    const int32_t headerHeight = GetHeader() != nullptr ? GetHeader()->getSize().height : 0;
    const int32_t infoHeight = GetInfoBar() != nullptr ? GetInfoBar()->getSize().height : 0;
    const int32_t statusHeight = GetStatusBar() != nullptr ? GetStatusBar()->getSize().height : 0;
    // The header keeps the position in its entry and is only given a new size.
    const OV::UIA::Point headerAt = GetHeader() != nullptr && findEntry(GetHeader()) != nullptr
                                        ? OV::UIA::Point{findEntry(GetHeader())->rect.left, findEntry(GetHeader())->rect.top}
                                        : OV::UIA::Point{};
    const bool browserShown = isFormShown(mainForms_.browser);
    if (browserShown) {
        // The browser fills the left side between header and bottom bars. At 1000 by 800, with a
        // rack area of 700, a header of 60, an info bar of 50 and a status bar of 20, it is 300
        // wide and 670 high.
        placeForm(mainForms_.browser,
                  {width - area, height - statusHeight - headerHeight - (infoShown ? infoHeight : 0)},
                  {0, headerHeight}, false);
        if (GetHeader() != nullptr) {
            placeForm(GetHeader(), {width, headerHeight}, headerAt, false);
            GetHeader()->UpdateLogos(false);
            // The second argument is how far the rack area exceeds kMinWindowWidth: 36 for an area
            // of 700.
            GetHeader()->LayoutStrips(browserWidth_ + 101, area - kMinWindowWidth);
        }
        if (all || form == mainForms_.browser) mainForms_.browser->invalidateAll();
    } else if (viewMode_ == 1 && GetHeader() != nullptr) {
        // With the browser hidden the header spans the rack area alone. This also covers mini
        // view, as long as the view mode is 1.
        placeForm(GetHeader(), {area, headerHeight}, headerAt, false);
        GetHeader()->UpdateLogos(true);
        GetHeader()->LayoutStrips(101, area - kMinWindowWidth);
    }
    if (infoShown) {
        // The bars are stacked from the bottom: the info bar moves down to the window's edge when
        // the status bar is hidden.
        placeForm(GetInfoBar(), {width, infoHeight}, {0, height - infoHeight - (statusShown ? statusHeight : 0)}, false);
        if (all || form == GetInfoBar()) GetInfoBar()->invalidateAll();
    }
    if (statusShown) {
        placeForm(GetStatusBar(), {width, statusHeight}, {0, height - statusHeight}, true);
        if (all || form == GetStatusBar()) GetStatusBar()->invalidateAll();
    }
    if (isFormShown(GetRackContainer()) && (all || form == GetRackContainer())) {
        // The rack takes the height the shown bars leave over and starts to the right of the
        // browser, or at 0 without it.
        const int32_t rackHeight = height - (statusShown ? statusHeight : 0) - (infoShown ? infoHeight : 0) -
                                   (headerShown ? headerHeight : 0);
        placeForm(GetRackContainer(), {area, rackHeight}, {browserShown ? width - area : 0, headerShown ? headerHeight : 0}, false);
    }
    // There must be no return between setting this flag and here, or later layouts would all be
    // refused.
    layoutRunning_ = false;
}

void TessaroFormManager::arrangeForms(OV::VUX::Form* from)
{
    // Until the frame is built the base class arranges the forms, because layoutForms does nothing
    // then.
    if (mainFrameBuilt_ == 0) {
        FormManager::arrangeForms(from);
        return;
    }
    layoutForms(from);
}

void TessaroFormManager::layoutChanged(OV::VUX::Form* form)
{
    updateLayout(form);
}

void TessaroFormManager::updateLayout(OV::VUX::Form* form)
{
    // The qualified call reaches the base class; an unqualified one would go through the override
    // above and back here without end.
    FormManager::layoutChanged(form);
    if (mainFrameBuilt_ != 0) redrawFrameForms();
}

void TessaroFormManager::redrawFrameForms()
{
    for (OV::VUX::Form* form : {static_cast<OV::VUX::Form*>(GetStatusBar()), static_cast<OV::VUX::Form*>(GetInfoBar()),
                                static_cast<OV::VUX::Form*>(GetHeader()), mainForms_.browser, static_cast<OV::VUX::Form*>(GetRackContainer())})
        if (form != nullptr) form->invalidateAll();
}

void TessaroFormManager::SetInfoBarShown(bool shown)
{
    // Hints and help tags follow the flag that results, not the argument: without an info bar or
    // in mini view, a request to show it gives 0.
    showInfoBar = shown && GetInfoBar() != nullptr && miniView_ == 0 ? 1 : 0;
    setHintsEnabled(showInfoBar != 0);
    setHelpTagsEnabled(showInfoBar != 0);
    // Forced, because the window height may not change: if it already exceeds what the panels
    // need, the info bar takes its 50 pixels from the rack and the forms still have to move.
    Relayout(true);
}

void TessaroFormManager::ShowBrowser()
{
    showBrowser = 1;
    Relayout(false);
}

// Switches the forms over without touching showBrowser or showInfoBar, so leaving mini view brings
// back what was shown before. It does not look at the view mode; the Relayout after it settles
// that.
void TessaroFormManager::applyMiniViewToForms()
{
    const bool mini = miniView_ != 0;
    showForm(mainForms_.browser, showBrowser != 0 && !mini);
    if (GetInfoBar() != nullptr) GetInfoBar()->SetBrowserShown(showBrowser != 0 && !mini);
    showForm(GetStatusBar(), !mini);
    showForm(GetInfoBar(), showInfoBar != 0 && !mini);
    if (GetRackContainer() != nullptr) GetRackContainer()->SetMinimisedView(mini);
    if (GetHeader() != nullptr) GetHeader()->SetMiniMode(mini);
}

// Returns whether the view changed; asking for the current state does nothing.
bool TessaroFormManager::SetMiniView(bool mini)
{
    if ((miniView_ != 0) == mini) return false;
    miniView_ = mini ? 1 : 0;
    applyMiniViewToForms();
    Relayout(false);
    // A second pass reads the rack's preferred size and the header's height again, now that the
    // first has laid the forms out.
    ComputeWindowSize();
    ApplyWindowSize(GetComputedWindowSize());
    return true;
}

// The rack's own layout is updated between the two relayouts, so in mini view the second one works
// with the preferred size the rack has after its update.
void TessaroFormManager::UpdateAfterRackChange(bool a, bool b)
{
    if (!a && !b) return;
    Relayout(false);
    if (GetRackContainer() != nullptr) GetRackContainer()->UpdateLayout();
    if (a && miniView_ != 0 && relayoutRunning_ == 0) Relayout(false);
}

void TessaroFormManager::SetWideSlots(bool wide)
{
    const uint8_t flag = wide ? 1 : 0;
    const bool changed = flag != wideSlots_;
    wideSlots_ = flag;
    // Reported even when the flag stays the same, unlike the relayout, which needs a change.
    // During a running relayout the flag is stored but no further run is started.
    UsageTimeTracker::instance().reportSettingChange(kWideSlotsUsageKey, flag);
    if (changed && relayoutRunning_ == 0) Relayout(false);
}

// Modes other than 1 end the editing and look for a lone occupied slot to show. The result is true
// in each case.
bool TessaroFormManager::SetViewMode(int32_t mode)
{
    viewMode_ = mode;
    if (mode != 1) {
        if (BEngineOperations* engine = GetEngine()) {
            engine->SetEditedProgram(-1);
            BBank& rack = *engine->GetRack();
            int32_t occupied = 0;
            // Holds the last occupied slot found, which is the wanted one only when the count is
            // 1; it is not used otherwise.
            int32_t only = -1;
            for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
                if (layoutSlotOccupied(rack, slot)) {
                    ++occupied;
                    only = slot;
                }
            // An empty rack also counts as several: 0 occupied slots give 1, one gives 0, three
            // give 1. singleViewSlot then keeps its earlier value.
            severalInstruments_ = occupied != 1 ? 1 : 0;
            if (occupied == 1) rack.singleViewSlot = only;
        }
    }
    if (GetRackContainer() != nullptr) GetRackContainer()->OnViewModeChanged();
    Relayout(true);
    ComputeWindowSize();
    ApplyWindowSize(GetComputedWindowSize());
    return true;
}

// Outside view mode 1, moves rackPage to the nearest page with an occupied slot, counting forward
// from the current one. If the whole rack is empty, nothing changes.
void TessaroFormManager::SelectFirstOccupiedPage()
{
    BEngineOperations* engine = GetEngine();
    if (viewMode_ == 1 || engine == nullptr) return;
    BBank& rack = *engine->GetRack();
    const int32_t start = std::clamp(rack.rackPage, 0, kPageCount - 1);
    for (int32_t step = 0; step < kPageCount; ++step) {
        // Wraps around, so from page 2 the order is 2, 3, 0, 1 and the current page is kept if it
        // has something to show.
        const int32_t page = (start + step) % kPageCount;
        int32_t occupied = 0;
        int32_t only = -1;
        for (int32_t slot = page * kSlotsPerPage; slot < (page + 1) * kSlotsPerPage; ++slot)
            if (layoutSlotOccupied(rack, slot)) {
                ++occupied;
                only = slot;
            }
        if (occupied == 0) continue;
        rack.rackPage = page;
        severalInstruments_ = occupied > 1 ? 1 : 0;
        // A lone instrument on the page becomes the single view's slot and is taken out of its
        // small form.
        if (occupied == 1) {
            rack.singleViewSlot = only;
            rack.GetSlot(only)->smallRackUnit = 0;
        }
        return;
    }
}

// Either lays out at once or leaves a mark for ServeRelayoutRequest. A request made while a
// relayout runs is dropped, not kept for later.
void TessaroFormManager::RequestRelayout(bool now)
{
    if (relayoutRunning_ != 0) return;
    if (now)
        Relayout(false);
    else
        relayoutRequested_ = 1;
}

void TessaroFormManager::ServeRelayoutRequest()
{
    // Outside the full rack view the request is not cleared here; it waits until that view is
    // back.
    if (mainFrameBuilt_ == 0 || miniView_ != 0 || viewMode_ != 1 || relayoutRunning_ != 0) return;
    const bool browserMoved = showBrowser != 0 && browserWidth_ != appliedBrowserWidth_;
    // Besides a request, a changed browser width or total height starts a relayout. Both settle
    // afterwards: ComputeWindowSize makes the two heights equal, and the applied width is recorded
    // below.
    if (relayoutRequested_ == 0 && !browserMoved && windowHeight_ == totalGuiHeight_) return;
    relayoutRunning_ = 1;
    relayoutRequested_ = 0;
    Relayout(false);
    appliedBrowserWidth_ = browserWidth_;
    relayoutRunning_ = 0;
}

void TessaroFormManager::setUpFrameFonts()
{
    // Gives back fonts from an earlier call first, so that each acquire stays matched by one
    // release.
    releaseFrameFonts();
    OV::VUX::FontManager* fonts = frameResources_ != nullptr ? frameResources_->getFontManager() : nullptr;
    if (fonts == nullptr) return;
    // The colours are text, highlight and background, in that order. For entries without truetype
    // only the third is used.
    struct FrameFont {
        uint32_t id;
        bool truetype;
        std::array<uint32_t, 3> colours;
    };
    // The status and info texts (49, 26) are TrueType at 12 pixels; 15 and 54 only change their background.
    static constexpr std::array<FrameFont, 4> kFrameFonts = {{{49, true, {0xFF181818, 0xFF181818, 0xFFF8F8F8}},
                                                              {26, true, {0xFFFFFFFF, 0xFF000000, 0}},
                                                              {15, false, {0, 0, 0xFFFAFAFA}},
                                                              {54, false, {0, 0, 0xFFFAFAFA}}}};
    for (const FrameFont& setting : kFrameFonts) {
        OV::VUX::Font* font = fonts->acquire(setting.id);
        if (font == nullptr) continue;
        // Only fonts that were really acquired are noted, as releaseFrameFonts releases exactly
        // this list.
        frameFonts_.push_back(setting.id);
        if (setting.truetype) {
            font->setWidthRounding(3);
            font->renderMode = 0;
            font->setKind(OV::VUX::Font::kTrueTypeFont);
            font->setFontDataIds(1, 0);
            font->setPixelSize(12);
            font->textColour = setting.colours[0];
            font->highlightColour = setting.colours[1];
        }
        font->backgroundColour = setting.colours[2];
    }
}

void TessaroFormManager::releaseFrameFonts()
{
    OV::VUX::FontManager* fonts = frameResources_ != nullptr ? frameResources_->getFontManager() : nullptr;
    if (fonts != nullptr)
        for (const uint32_t id : frameFonts_) fonts->release(id);
    // Cleared even without a font manager, so a second call has nothing left to release.
    frameFonts_.clear();
}

// Makes the five forms once. A further call reports true without doing anything, and a call
// without resources reports false.
bool TessaroFormManager::BuildMainFrame()
{
    if (mainFrameBuilt_ != 0 || frameResources_ == nullptr) return mainFrameBuilt_ != 0;
    BEngineOperations* engine = GetEngine();
    if (engine != nullptr) engine->SetEngineBusy(true);
    setUpFrameFonts();
    // There is no rack yet, so this first size rests on the plain slot width and the stored view
    // settings. The Relayout further down replaces it with the measured one.
    ComputeWindowSize();
    ApplyWindowSize(GetComputedWindowSize());
    if (engine != nullptr) engine->SetEngineBusy(false);

    bool loaded = true;
    {
        host_.BeginModuleCreation();
        setOwnsForms(true);
        // Placed as the layout below puts them; the container owns them from here on.
        const auto add = [&](auto* form, int32_t id) {
            form->setResourceManager(frameResources_);
            // The load stands before the && so that it runs even after an earlier form has failed;
            // one failure still makes the result false.
            loaded = form->loadFromResource(id) && loaded;
            // Uses the size the resource has just given, so it must come after the load. The
            // position at 0, 0 is provisional.
            addForm(form, {0, 0, form->getSize().width, form->getSize().height}, true);
            return form;
        };
        mainForms_.header = add(new Header(), kHeaderFormId);
        // Before the browser: its views fill the info bar as they start.
        mainForms_.infoBar = add(new InfoBar(), kInfoBarFormId);
        mainForms_.browser = add(new BrowserContainerForm(), kBrowserFormId);
        mainForms_.rack = add(new RackContainerForm(), kRackFormId);
        mainForms_.statusBar = add(new StatusBar(), kStatusBarFormId);
        host_.EndModuleCreation();
    }
    // The window follows the computed size, not the forms' bounds.
    setFitWindowToForms(false);
    // Set once the five forms exist. Until then layoutForms and FitFrameToWindow return at once,
    // and arrangeForms stays with the base class.
    mainFrameBuilt_ = 1;
    // Runs once per set of views, which keeps the acquire here paired with the release in
    // EndMainFrame.
    if (!quickLoadViews_) {
        QL::acquireQuickLoadData();
        quickLoadViews_ = std::make_unique<QuickLoadViews>();
        quickLoadViews_->buildPopups();
        RefreshQuickLoadPanel();
    }
    // The stored mini view is applied to the forms directly and not through SetMiniView, which
    // returns early when the state already matches.
    miniView_ = BAppSettings::Get().ts2PMiniView ? 1 : 0;
    applyMiniViewToForms();
    Relayout(true);
    // Places the forms once more, now that Relayout has brought the window to its size.
    layoutForms(nullptr);
    valueOverlay_.setFontId(kValueHintFont);
    valueOverlay_.setBackgroundMode(OV::VUX::DETAIL::PanelItem::kStretchedPictureFill);
    valueOverlay_.setPictureId(kValueHintPicture);
    valueOverlay_.setHorizontalAlignment(1);
    valueOverlay_.setVerticalAlignment(1);
    setHintsEnabled(true);
    setHelpTagsEnabled(true);
    // False if a form failed to load, although the frame counts as built and stays in use.
    return loaded;
}

// Undoes BuildMainFrame's acquisitions and saves the view settings.
void TessaroFormManager::EndMainFrame()
{
    // Only a manager that showed the frame has view settings the user could change.
    if (mainFrameBuilt_ == 0) return;
    // The popup goes before the views, and the views go before the data acquired for them is
    // released.
    CloseQuickLoadPopup();
    quickLoadPopup_.reset();
    if (quickLoadViews_) {
        quickLoadViews_.reset();
        QL::releaseQuickLoadData();
    }
    WriteViewSettings();
    // Mini view is kept in the application settings and not among the registry values, and
    // BuildMainFrame reads it from there.
    BAppSettings::Get().ts2PMiniView = miniView_ != 0;
    releaseFrameFonts();
}

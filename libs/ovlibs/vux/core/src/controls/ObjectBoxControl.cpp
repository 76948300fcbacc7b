/*
 * Adds a drop-down of matching object names to a text field. A changed text or a mouse release
 * leads to updateSuggestions, which closes the list, computes matches_, opens the drop-down and
 * fits it into the window. Opening sends a notice back to onControlEvent, where fillLevel turns
 * the matches into rows. Row numbers are therefore indices into matches_, and currentMatch_ is one
 * of them, shared by keys, hovering and activation. A choice ends in commit, while leaving the
 * field ends the edit but keeps the typed text.
 */
#include "vux/core/src/controls/ObjectBoxControl.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/menus/MenuEntry.h"
#include "vux/core/src/menus/MenuHost.h"
#include "vux/core/src/menus/StandardMenuControl.h"

#include <algorithm>
#include <memory>

namespace OV::VUX {

namespace {

constexpr uint32_t kObjectBoxColour = 0xFFB0B0B0;
constexpr size_t kReservedMatches = 1024;

bool objectBoxIsKey(int32_t event)
{
    return event >= UIA::WindowEvent::kKeyDown && event <= 1199;
}

} // namespace

// Keys are left unhandled here, because the field's own handleKey moves the highlight, commits and
// closes.
bool ObjectBoxControl::tDropDown::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (objectBoxIsKey(event)) return false;
    return PopupMenuControl::onEvent(event, record, extra);
}

void ObjectBoxControl::tDropDown::activateEntry(const DETAIL::MenuPath& path)
{
    if (path.empty() || entryKind(path) != DETAIL::MenuEntry::kCommon) {
        PopupMenuControl::activateEntry(path);
        return;
    }
    // The first path element is the row, hence the index into matches_. It must be set before
    // commit runs.
    objectBox.currentMatch_ = path.front();
    // The commit's notice closes the drop-down.
    objectBox.commit(0, nullptr);
}

ObjectBoxControl::ObjectBoxControl()
{
    layer_ = 0;
    textItem_.setFillMode(DETAIL::PanelItem::kColourFill);
    textItem_.setColour(kObjectBoxColour);
    notifyOnlyWhenEditing_ = false;
    matches_.reserve(kReservedMatches);
    // The box hears its own notices and the drop-down's through the same onControlEvent, which
    // separates them by control id.
    addListener(this);
    dropDown_.addListener(this);
}

// The box stops listening before the dismissal, so the notices of closing do not call back into an
// object being destroyed.
ObjectBoxControl::~ObjectBoxControl()
{
    // The popup layer must not keep the embedded drop-down.
    dropDown_.removeListener(this);
    dropDown_.dismiss();
    removeListener(this);
}

void ObjectBoxControl::attach(ControlParent* parent)
{
    TextEditControl::attach(parent);
    // The suggestions read as the field does.
    dropDown_.setFontId(static_cast<int32_t>(textItem_.fontId()));
}

void ObjectBoxControl::detach()
{
    closeDropDown();
    TextEditControl::detach();
}

void ObjectBoxControl::setObjectList(const std::vector<std::string>* names, bool sorted)
{
    listProvider_.setList(names);
    listProvider_.setSorted(sorted);
    // Replaces whatever provider was in use. Matches already computed stay until the next
    // updateSuggestions.
    provider_ = &listProvider_;
}

void ObjectBoxControl::setMatchAnywhere(bool on, size_t minimumLength)
{
    rules_.matchAnywhere = on;
    rules_.minAnywhereLength = minimumLength;
}

bool ObjectBoxControl::isDropDownOpen()
{
    // A drop-down that has a level but no entries counts as closed. closeDropDown tests the level
    // alone, so it dismisses such an empty one too.
    return dropDown_.levelCount() > 0 && dropDown_.entryCount(dropDownPath_) > 0;
}

void ObjectBoxControl::closeDropDown()
{
    if (dropDown_.levelCount() > 0) dropDown_.dismiss();
}

void ObjectBoxControl::computeMatches()
{
    forceUpdate_ = false;
    currentMatch_ = -1;
    matches_.clear();
    const int32_t count = provider_ != nullptr ? provider_->getObjectCount() : 0;
    // An empty text yields no suggestions unless preset matches are waiting; without objects the
    // presets are dropped as well.
    if (count <= 0 || (text().empty() && presetMatches_.empty())) {
        presetMatches_.clear();
        return;
    }
    // Presets take precedence over the text and serve once. With 5 objects, presets 2, 7 and -1
    // leave the single match 2, at index 0.
    if (!presetMatches_.empty()) {
        // Indices the provider does not hold would name nothing.
        std::erase_if(presetMatches_, [count](int32_t object) { return object < 0 || object >= count; });
        matches_.assign(presetMatches_.begin(), presetMatches_.end());
        presetMatches_.clear();
        // Lets the next key refresh the list by a search even if it leaves the text unchanged.
        forceUpdate_ = true;
        currentMatch_ = matches_.empty() ? -1 : 0;
        return;
    }
    terms_ = splitSearchTerms(text());
    findObjectMatches(*provider_, terms_, rules_, matches_, currentMatch_);
}

void ObjectBoxControl::updateSuggestions()
{
    // Closed before matches_ is rebuilt, so that rows on show never stand for a different set of
    // matches.
    closeDropDown();
    computeMatches();
    if (currentMatch_ < 0) return;
    auto* form = dynamic_cast<Form*>(parent_);
    FormManager* manager = DETAIL::formManagerOf(form);
    if (manager == nullptr) return;
    GP::Point below{rect_.left + dropDownOffset_.x, rect_.bottom + dropDownOffset_.y};
    form->formPointToPopup(below);
    // The matches must be ready by now, since opening asks for the rows through the level notice.
    // Fitting and highlighting come after, as they need the level's page.
    dropDown_.openAt(below, manager);
    fitDropDown(below, *manager);
    highlightCurrentMatch();
}

void ObjectBoxControl::fitDropDown(GP::Point below, FormManager& manager)
{
    DETAIL::StandardMenuControl* page = dropDown_.levelPage(0);
    if (page == nullptr) return;
    const UIA::Size area = manager.getPopupForm().getSize();
    const GP::Rect shown = dropDown_.getRect();
    int32_t left = below.x;
    int32_t top = below.y;
    int32_t width = shown.width();
    int32_t height = shown.height();
    // Moved left to end at the window's edge, or cut there when it is wider.
    const auto fitAcross = [&] {
        if (area.width - left >= width) return;
        // In a window 800 wide, a list of 150 at 700 moves to 650. One of 900 cannot move far
        // enough, so it stays at 700 and is cut to 100.
        if (area.width - width > 0) left = area.width - width;
        else width = area.width - left;
    };
    fitAcross();
    // The field's top: a list that fits neither below nor above takes the roomier side.
    const int32_t fieldTop = below.y - rect_.height();
    // With a window 600 high, below.y 500 and a field 20 high, a list of 200 does not fit in the
    // 100 below and goes to 480 - 200 = 280. One of 490 starts at 0, cut to 480.
    if (area.height - below.y < height) {
        if (fieldTop < area.height - below.y) {
            height = area.height - below.y;
        } else if (fieldTop - height > 0) {
            top = fieldTop - height;
        } else {
            top = 0;
            height = fieldTop;
        }
    }
    height = std::max(height, 1);
    const auto place = [&] {
        width = std::max(width, 1);
        dropDown_.setRect({left, top, left + width, top + height});
        page->setRect({0, 0, width, height});
    };
    // The rectangle is already right, so neither the popup nor its page is touched.
    if (GP::Rect{left, top, left + std::max(width, 1), top + height} == shown) return;
    const auto bar = [page] {
        return page->isVerticalShown() ? page->part(DETAIL::ScrollablePane::kVerticalTrack).rect.width() : 0;
    };
    const int32_t barBefore = bar();
    place();
    // A shorter list may need its bar now: the labels keep their room beside it.
    const int32_t barChange = bar() - barBefore;
    if (barChange == 0) return;
    // The wider list may pass the right edge again: at 650 with width 150 in a window of 800, a
    // bar of 12 makes it 162 and moves it to 638.
    width += barChange;
    fitAcross();
    place();
}

void ObjectBoxControl::highlightCurrentMatch()
{
    DETAIL::StandardMenuControl* page = dropDown_.levelPage(0);
    if (page == nullptr || currentMatch_ < 0) return;
    page->storeRowSelected(currentMatch_, true);
    page->ensureRowVisible(currentMatch_);
    page->invalidate(kAllDirty);
}

void ObjectBoxControl::endEditKeepingText(void* event)
{
    if (state_ == 0) return;
    // Copied first and set again afterwards, so whatever cancelEdit does to the text, the typed
    // one remains. Nothing is committed here.
    const std::string typed = text();
    cancelEdit(event);
    setText(typed);
}

void ObjectBoxControl::stopEditing()
{
    // While the list is open the edit goes on, as a choice from it may still follow.
    if (!isDropDownOpen()) endEditKeepingText(nullptr);
}

bool ObjectBoxControl::handleKey(int32_t code, void* record)
{
    if (code == UIA::WindowEvent::kKeyDown && record != nullptr) {
        // The mask leaves the key itself for the comparison. These four keys count as handled even
        // while the list is closed.
        switch (static_cast<const UIA::KeyRecord*>(record)->key & UIA::kKeyPartMask) {
        case UIA::kKeyEsc:
            endEditKeepingText(record);
            closeDropDown();
            return true;
        case UIA::kKeyEnter:
            // Closing clears the menu entries but leaves matches_ and currentMatch_ alone, so the
            // highlighted match is still there for commit.
            closeDropDown();
            commit(0, nullptr);
            return true;
        case UIA::kKeyUp:
            // The highlight stops at both ends and does not wrap: with 3 matches it stays within 0
            // to 2.
            if (isDropDownOpen() && currentMatch_ > 0) {
                --currentMatch_;
                highlightCurrentMatch();
            }
            return true;
        case UIA::kKeyDown:
            if (isDropDownOpen() && currentMatch_ + 1 < static_cast<int32_t>(matches_.size())) {
                ++currentMatch_;
                highlightCurrentMatch();
            }
            return true;
        default: break;
        }
    }
    const std::string before = text();
    const bool handled = TextEditControl::handleKey(code, record);
    if (code == UIA::WindowEvent::kKeyUp) return handled;
    // The record is a character string for text input alone; other codes carry other records and
    // must not be read this way.
    const auto* typed = code == UIA::WindowEvent::kTextInput ? static_cast<const char*>(record) : nullptr;
    const bool lineBreak = typed != nullptr && (typed[0] == '\r' || typed[0] == '\n');
    // A line break that leaves the text unchanged does not reopen the list on a pending forced
    // update.
    if (text() != before || (forceUpdate_ && !lineBreak)) updateSuggestions();
    return handled;
}

bool ObjectBoxControl::handleMouse(int32_t code, void* record)
{
    const bool handled = TextEditControl::handleMouse(code, record);
    if (code != UIA::WindowEvent::kMouseButton || record == nullptr) return handled;
    const auto* mouse = static_cast<const UIA::MouseButtonRecord*>(record);
    if (mouse->click != UIA::kButtonUp) return handled;
    // A click drops waiting presets, so the suggestions below come from the text.
    presetMatches_.clear();
    const bool inside = mouse->x >= rect_.left && mouse->x < rect_.right && mouse->y >= rect_.top &&
                        mouse->y < rect_.bottom;
    // An unhandled release outside the field ends the edit. Otherwise a running edit gets fresh
    // suggestions, so clicking into the text reopens the list.
    if (!handled && !inside) endEditKeepingText(nullptr);
    else if (state_ != 0) updateSuggestions();
    return handled;
}

void ObjectBoxControl::fillLevel(const MenuPathNoticeRecord& notice)
{
    // Emptied first, or opening again would add the names a second time. One entry per match in
    // order keeps row and match index equal.
    dropDown_.clearMenu();
    if (provider_ == nullptr) return;
    for (const int32_t object : matches_)
        dropDown_.addMenuEntry(dropDownPath_,
                               std::make_unique<DETAIL::CommonMenuEntry>(provider_->getObjectName(object)));
    if (notice.level == nullptr) return;
    for (size_t row = 0; row < matches_.size(); ++row) {
        notice.level->setRowIconA(static_cast<int32_t>(row), provider_->getObjectIcon1(matches_[row]));
        notice.level->setRowIconB(static_cast<int32_t>(row), provider_->getObjectIcon2(matches_[row]));
    }
}

bool ObjectBoxControl::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // The sender is settled before data is cast, because the drop-down and the field send
    // different records.
    if (controlId == dropDown_.getId() && controlId != getId()) {
        const auto* notice = static_cast<const MenuPathNoticeRecord*>(data);
        const bool onRow = notice != nullptr && notice->path != nullptr && !notice->path->empty();
        switch (code) {
        case MenuControlNotice::kLevelOpening:
            if (notice != nullptr) fillLevel(*notice);
            return true;
        case MenuControlNotice::kLevelDestroyed: dropDown_.clearMenu(); return true;
        case MenuControlNotice::kHovered:
            // Hovering moves the current match, so the arrow keys and Enter carry on from the row
            // under the mouse.
            if (onRow) currentMatch_ = notice->path->front();
            return true;
        case MenuControlNotice::kActivated:
            if (onRow) currentMatch_ = notice->path->front();
            closeDropDown();
            return true;
        default: return false;
        }
    }
    // A commit from any source reports a changed value here, and the suggestions are then out of
    // date.
    if (code == ControlNotice::kValueChanged && isDropDownOpen()) closeDropDown();
    if (code == ControlNotice::kFocus) {
        const auto* focus = static_cast<const FocusNoticeRecord*>(data);
        // A focus that went to the drop-down keeps the edit.
        if (focus != nullptr && focus->focused == 0 && !isDropDownOpen()) endEditKeepingText(nullptr);
    }
    return false;
}

} // namespace OV::VUX

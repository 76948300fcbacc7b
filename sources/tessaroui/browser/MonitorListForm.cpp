/*
 * Builds the list and the search bar around it, and keeps both in step with the search mode, the
 * typed text and the form's size. Initialisation swaps the placeholder for the real list and
 * records the margins and tops that UpdateLayout works from later. Typed text goes through
 * TakeSearchText, which stores it upper-cased and rebuilds the list; the list in turn asks
 * MatchesFilter about names. The layingOut_ flag stops a layout from starting another one.
 */
#include "tessaroui/browser/MonitorListForm.h"

#include "gp/MemoryStream.h"
#include "gp/TextConversion.h"
#include "tessaroui/browser/MonitorListGroups.h"
#include "tessaroui/browser/MonitorListParameters.h"
#include "tessaroui/browser/MonitorListZones.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/controls/TextEditControl.h"

#include <algorithm>
#include <new>

namespace monitor_list_form {

// The controls stretched with the form, in the order of the right margins.
constexpr std::array<int32_t, 6> kStretched{MonitorListForm::kListId,         MonitorListForm::kSearchFieldId,
                                            MonitorListForm::kShowSearchId,    MonitorListForm::kHideSearchId,
                                            MonitorListForm::kListBackgroundId, MonitorListForm::kSearchBarId};

} // namespace monitor_list_form

using namespace monitor_list_form;

// The nothrow form yields null when memory runs out; the form tests list_ before using it and goes
// on without a list.
MonitorListBase* MonitorListFormGroups::createList() { return new (std::nothrow) MonitorListGroups(); }
MonitorListBase* MonitorListFormZones::createList() { return new (std::nothrow) MonitorListZones(); }
MonitorListBase* MonitorListFormParameters::createList() { return new (std::nothrow) MonitorListParameters(); }

void MonitorListForm::initialize()
{
    if (isInitialised()) return;
    Form::initialize();
    list_ = createList();
    if (list_ != nullptr) {
        // This must precede addControl: it deletes the control with the list's id, which until
        // then is the placeholder.
        TakePlaceholderLook(*list_);
        list_->SetForm(this);
        list_->setVisible(true);
        addControl(list_);
        list_->addListener(this);
    }
    listBackground_ = findControl(kListBackgroundId);
    searchBar_ = findControl(kSearchBarId);
    showSearch_ = findControl(kShowSearchId);
    hideSearch_ = findControl(kHideSearchId);
    searchField_ = dynamic_cast<OV::VUX::TextEditControl*>(findControl(kSearchFieldId));
    for (OV::VUX::Control* control : {showSearch_, hideSearch_, static_cast<OV::VUX::Control*>(searchField_)})
        if (control != nullptr) control->addListener(this);
    const int32_t width = getSize().width;
    // Margins are measured at the designed size: in a form 400 wide, a control ending at 380 has a
    // margin of 20. The list is already in place, so its id finds the new control.
    for (size_t i = 0; i < kStretched.size(); ++i)
        if (const OV::VUX::Control* control = findControl(kStretched[i]))
            rightMargins_[i] = width - control->getRect().right;
    const std::array<OV::VUX::Control*, 3> moved{listBackground_, list_, showSearch_};
    const int32_t barTop = listBackground_ != nullptr ? listBackground_->getRect().top : 0;
    const int32_t fieldTop = searchField_ != nullptr ? searchField_->getRect().top : 0;
    for (size_t i = 0; i < moved.size(); ++i) {
        searchTops_[i] = moved[i] != nullptr ? moved[i]->getRect().top : 0;
        // Moves each top up by the distance from the field to the background. With the field at 5,
        // the background at 30 and the list at 32, the plain tops are 5 and 7.
        plainTops_[i] = searchTops_[i] - barTop + fieldTop;
    }
    UpdateLayout();
}

void MonitorListForm::TakePlaceholderLook(MonitorListBase& list)
{
    OV::VUX::Control* placeholder = findControl(kListId);
    if (placeholder == nullptr) return;
    OV::GP::MemoryStream stream;
    // The look is carried over by saving the placeholder and loading that record into the list. If
    // saving fails the list keeps its own look, but still takes over the id and the placeholder is
    // still removed.
    if (stream.open(3, 256, 2.0f) && placeholder->save(stream)) {
        const auto size = static_cast<size_t>(stream.storage()->tell());
        OV::GP::MemoryStream record;
        // Only the bytes written are read back. The record reads from the first stream's memory,
        // so that stream has to outlive the load.
        if (record.openConstBuffer(stream.memory().data(), size)) list.load(record);
    }
    list.setId(kListId);
    deleteControl(kListId);
}

void MonitorListForm::setSize(OV::UIA::Size size)
{
    if (layingOut_) return;
    // A size arriving while a layout runs is ignored. The flag is cleared before UpdateLayout,
    // which would otherwise return at once.
    layingOut_ = true;
    Form::setSize(size);
    layingOut_ = false;
    UpdateLayout();
}

void MonitorListForm::RefreshList()
{
    if (list_ != nullptr) list_->Rebuild();
    UpdateLayout();
}

bool MonitorListForm::IsFilterActive() const
{
    // The stored text is upper-cased, so kPromptText has to stay in capitals for this comparison
    // to recognise it.
    return searchMode_ && !searchText_.empty() && searchText_ != kPromptText;
}

bool MonitorListForm::MatchesFilter(const std::string& name) const
{
    if (!IsFilterActive()) return true;
    std::string upper = name;
    OV::GP::toUpperUTF8(upper);
    // Matches anywhere in the name, whatever the case: "pad" is stored as "PAD" and found in "WARM
    // PAD".
    return upper.find(searchText_) != std::string::npos;
}

bool MonitorListForm::onEvent(int32_t event, void* record, intptr_t extra)
{
    // Checking on ticks lets the filter follow the field without a change notice. Unchanged text
    // costs no rebuild, as TakeSearchText returns early.
    if (event == OV::VUX::ToolkitEvent::kTick && searchMode_) TakeSearchText();
    return Form::onEvent(event, record, extra);
}

bool MonitorListForm::onControlEvent(int32_t controlId, int32_t code, void* /*data*/)
{
    // These two codes are declined before the ids are looked at, so neither changes the search
    // mode when it comes from a switch.
    if (code == 100004 || code == 100005) return false;
    if (controlId == kSearchFieldId && code == OV::VUX::ControlNotice::kValueChanged) {
        TakeSearchText();
        return true;
    }
    if (controlId == kShowSearchId) {
        SetSearchMode(!searchMode_);
        return true;
    }
    if (controlId == kHideSearchId) {
        SetSearchMode(false);
        return true;
    }
    return false;
}

void MonitorListForm::SetSearchMode(bool on)
{
    searchMode_ = on;
    // The layout reads the new mode and makes the field visible and enabled, so it has to run
    // before editing starts.
    UpdateLayout();
    if (on && searchField_ != nullptr) searchField_->startEditing();
    TakeSearchText();
    // TakeSearchText rebuilds on changed text alone, but the mode itself turns the filter on or
    // off: leaving the search with "PAD" still in the field must bring the other rows back.
    if (list_ != nullptr) list_->Rebuild();
}

void MonitorListForm::TakeSearchText()
{
    std::string text = searchField_ != nullptr ? searchField_->getText() : std::string();
    OV::GP::toUpperUTF8(text);
    if (text == searchText_) return;
    // Stored before the rebuild, because the rebuild filters by this member.
    searchText_ = text;
    if (list_ != nullptr) list_->Rebuild();
}

void MonitorListForm::UpdateLayout()
{
    if (layingOut_) return;
    layingOut_ = true;
    const int32_t width = getSize().width;
    for (size_t i = 0; i < kStretched.size(); ++i) {
        OV::VUX::Control* control = findControl(kStretched[i]);
        if (control == nullptr) continue;
        OV::GP::Rect rect = control->getRect();
        // With a margin of 20, a form widened to 500 puts the right edge at 480; a switch that
        // spanned 360 to 380 then spans 460 to 480.
        const int32_t right = std::max(width - rightMargins_[i], 0);
        // The switches keep their width at the right edge; the rest stretch.
        if (kStretched[i] == kShowSearchId || kStretched[i] == kHideSearchId) rect.left += right - rect.right;
        // Written after the switches' left edge has been shifted, since that shift needs the old
        // right edge. The lower bound keeps the width from turning negative in a narrow form.
        rect.right = std::max(right, rect.left);
        control->setRect(rect);
    }
    // Same order as in initialize, because the saved tops are matched by index.
    const std::array<OV::VUX::Control*, 3> moved{listBackground_, list_, showSearch_};
    for (size_t i = 0; i < moved.size(); ++i) {
        if (moved[i] == nullptr) continue;
        OV::GP::Rect rect = moved[i]->getRect();
        rect.top = searchMode_ ? searchTops_[i] : plainTops_[i];
        // The background and the list reach down to the form's lower edge; the switch keeps its
        // height, taken from the control because rect already has the new top.
        if (moved[i] != showSearch_) rect.bottom = std::max(rect.top, getSize().height);
        else rect.bottom = rect.top + moved[i]->getRect().height();
        moved[i]->setRect(rect);
    }
    // The hide switch can end the mode too, so the show switch's state is set from the mode here.
    if (auto* toggle = dynamic_cast<OV::VUX::SwitchControl*>(showSearch_)) toggle->setState(searchMode_ ? 1 : 0);
    if (!searchMode_ && searchField_ != nullptr && searchField_->isFocused()) searchField_->stopEditing();
    for (OV::VUX::Control* control : {static_cast<OV::VUX::Control*>(searchField_), hideSearch_, searchBar_}) {
        if (control == nullptr) continue;
        control->setVisible(searchMode_);
        control->setEnabled(searchMode_);
    }
    // An early return added between setting and clearing the flag would block later layouts and
    // size changes.
    layingOut_ = false;
}

// Null when no form is hosted or it is of another kind; both callers below test for that.
MonitorListForm* MonitorListSubFormCtrl::GetForm() const { return dynamic_cast<MonitorListForm*>(getSubForm()); }

void MonitorListSubFormCtrl::setRect(const OV::GP::Rect& rect)
{
    SubFormControl::setRect(rect);
    // The form receives the size alone; the position stays with this control.
    if (MonitorListForm* form = GetForm()) form->setSize({rect.width(), rect.height()});
}

void MonitorListSubFormCtrl::Refresh()
{
    MonitorListForm* form = GetForm();
    MonitorListBase* list = form != nullptr ? form->getList() : nullptr;
    // Nothing happens until the hosted form has made its list in initialize.
    if (list == nullptr) return;
    list->FitColumns();
    list->Rebuild();
    form->RefreshList();
}

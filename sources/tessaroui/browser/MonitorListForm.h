#pragma once
// The form around each list of the expert tab: the list, made in place of
// the resource's placeholder and taking its look, with a search bar above
// it. The bar's field shows only in search mode, whose upper-cased text
// then filters the list by name; out of it the list moves up over the bar.
// UI thread only.

#include "vux/core/src/containers/SubFormControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <array>
#include <string>

class BrowserViewMonitor;
class MonitorListBase;

namespace OV::VUX {
class TextEditControl;
}

class MonitorListForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kFormId = 215;
    static constexpr int32_t kListId = 1;
    static constexpr int32_t kSearchFieldId = 2;
    static constexpr int32_t kShowSearchId = 5;
    static constexpr int32_t kHideSearchId = 6;
    static constexpr int32_t kListBackgroundId = 7;
    static constexpr int32_t kSearchBarId = 14;
    // The field's text before anything is typed filters nothing.
    static constexpr const char* kPromptText = "ENTER SEARCH";

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    MonitorListBase* getList() const { return list_; }
    void SetOwner(BrowserViewMonitor* owner) { owner_ = owner; }
    BrowserViewMonitor* GetOwner() const { return owner_; }
    // Rebuilds the list, then lays the form out.
    void RefreshList();
    bool IsSearchMode() const { return searchMode_; }
    bool IsFilterActive() const;
    bool MatchesFilter(const std::string& name) const;

protected:
    // Each kind of list form makes its own list.
    virtual MonitorListBase* createList() = 0;

private:
    void TakePlaceholderLook(MonitorListBase& list);
    void SetSearchMode(bool on);
    void TakeSearchText();
    void UpdateLayout();

    BrowserViewMonitor* owner_ = nullptr;
    MonitorListBase* list_ = nullptr;
    OV::VUX::TextEditControl* searchField_ = nullptr;
    OV::VUX::Control* showSearch_ = nullptr;
    OV::VUX::Control* hideSearch_ = nullptr;
    OV::VUX::Control* listBackground_ = nullptr;
    OV::VUX::Control* searchBar_ = nullptr;
    bool searchMode_ = false;
    std::string searchText_;
    bool layingOut_ = false;
    // Tops of the list's background, the list and the show-search switch:
    // as designed with the bar shown, and moved up over it without.
    std::array<int32_t, 3> searchTops_{};
    std::array<int32_t, 3> plainTops_{};
    // Right margins kept as the form widens.
    std::array<int32_t, 6> rightMargins_{};
};

class MonitorListFormGroups : public MonitorListForm {
public:
    static constexpr const char* kTypeName = "MonitorListFormGroups";

protected:
    MonitorListBase* createList() override;
};

class MonitorListFormZones : public MonitorListForm {
public:
    static constexpr const char* kTypeName = "MonitorListFormZones";

protected:
    MonitorListBase* createList() override;
};

class MonitorListFormParameters : public MonitorListForm {
public:
    static constexpr const char* kTypeName = "MonitorListFormParameters";

protected:
    MonitorListBase* createList() override;
};

// Hosts a list form in the expert tab and hands it its size.
class MonitorListSubFormCtrl : public OV::VUX::SubFormControl {
public:
    void setRect(const OV::GP::Rect& rect) override;
    MonitorListForm* GetForm() const;
    // Fits the columns, rebuilds the rows and lays the form out.
    void Refresh();
};

class MonitorListSFCGroups : public MonitorListSubFormCtrl {
public:
    static const char* TypeName() { return "MonitorListSFCGroups"; }
};

class MonitorListSFCZones : public MonitorListSubFormCtrl {
public:
    static const char* TypeName() { return "MonitorListSFCZones"; }
};

class MonitorListSFCParameters : public MonitorListSubFormCtrl {
public:
    static const char* TypeName() { return "MonitorListSFCParameters"; }
};

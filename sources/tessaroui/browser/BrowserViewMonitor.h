#pragma once
// The browser's expert tab: the selected instrument's groups and zones, the
// last touched parameter's values, the engine's figures, and the
// library-creation page while the authors' hidden feature switch is on. One page is shown at a time; the
// shown list is rebuilt on every fifth timer tick and, for the zones,
// whenever the engine's parameters change. A right click over the groups
// or zones list offers the group or zone commands. UI thread only.

#include "tessaroui/browser/BrowserView.h"

#include <array>
#include <string>

class BrowserCreateLib;
class BrowserEngine;
class ButtonMenuControl2;
class BEngineOperations;
class BZone;
class MonitorListBase;
class MonitorListSubFormCtrl;
class MultiStateSwitch;

class BrowserViewMonitor : public BrowserView {
public:
    static const char* TypeName() { return "BrowserViewMonitor"; }
    enum Page : int32_t { kGroupsPage, kZonesPage, kParameterPage, kEnginePage, kCreateLibPage, kPageCount };
    static constexpr int32_t kGroupsButtonId = 25;
    static constexpr int32_t kZonesButtonId = 26;
    static constexpr int32_t kParameterButtonId = 24;
    static constexpr int32_t kEngineButtonId = 27;
    static constexpr int32_t kCreateLibButtonId = 28;
    static constexpr int32_t kGroupsListId = 8;
    static constexpr int32_t kZonesListId = 9;
    static constexpr int32_t kParameterListId = 10;
    static constexpr int32_t kGroupsMenuId = 4;
    static constexpr int32_t kZonesMenuId = 2;
    // The menu opens this far up and left of the pointer.
    static constexpr int32_t kMenuOffset = 4;
    static constexpr int32_t kEnginePageId = 3;
    static constexpr int32_t kCreateLibPageId = 5;
    static constexpr int32_t kEditFlagSwitchId = 11;
    static constexpr int32_t kPlayingSwitchId = 12;
    // The hidden feature switch that offers the library-creation page.
    static constexpr int32_t kCreateLibSwitch = 2;
    static constexpr int32_t kRefreshTicks = 5;
    static constexpr int32_t kGroupVolumeId = 411;
    static constexpr int32_t kGroupPanId = 412;
    static constexpr int32_t kGroupTuneId = 413;
    // The info bar's group picture.
    static constexpr int32_t kGroupInfoIcon = 1;

    void initialize() override;
    void setSize(OV::UIA::Size size) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void RefreshFromEngine() override;
    void Relayout() override;
    int32_t GetViewFormId() const override { return kMonitorForm; }
    // The groups' or zones' commands at the point, over the groups or zones
    // list with a row selected; false (no menu) anywhere else.
    virtual bool ShowContextMenu(OV::GP::Point point);

    // A page outside the pages offered shows nothing.
    void SelectPage(int32_t page);
    int32_t GetPage() const { return page_; }
    MonitorListBase* GetList(int32_t page) const;
    MonitorListSubFormCtrl* GetListHost(int32_t page) const;
    // Null while the page is not offered.
    BrowserCreateLib* GetCreateLibPage() const;
    BrowserEngine* GetEnginePage() const;

    // The info bar tells of the zone chosen in the zones list, and is
    // emptied when it is no longer chosen.
    void ShowZoneInfo(const BZone& zone);
    void ClearInfoBar();
    // The info bar sums up the group that became current, and the
    // instrument's panels follow it.
    void OnCurrentGroupChanged(int32_t programIndex, int32_t group);
    // The summary's lines: zone count, volume, panning and tune.
    static std::array<std::string, 6> GroupInfoLines(BEngineOperations* engine, int32_t programIndex, int32_t group);
    // The info bar's lines of a zone: volume in dB of its factor with its
    // panning, tune in semitones of its ratio.
    static std::array<std::string, 6> ZoneInfoLines(const BZone& zone);

private:
    void UpdatePageButtons();
    void RefreshShownList();
    void RunGroupsMenuCommand(void* data);
    // The zone command for the selected instrument and its current group.
    void RunZonesMenuCommand(void* data);
    // The entry a menu holder's choice names; -1 for none.
    static int32_t ChosenEntry(ButtonMenuControl2* holder, void* data);
    // An Alt-click raises the engine page's overview level, a plain click clears it.
    bool OnEngineButton(void* data);

    std::array<MultiStateSwitch*, kPageCount> buttons_{};
    std::array<OV::VUX::Control*, kPageCount> pages_{};
    ButtonMenuControl2* groupsMenu_ = nullptr;
    ButtonMenuControl2* zonesMenu_ = nullptr;
    int32_t page_ = kGroupsPage;
    int32_t refreshCountdown_ = 0;
    bool createLibOffered_ = false;
    // Where the resource puts each page's top: they fill the view below it.
    std::array<int32_t, kPageCount> pageTops_{};
};

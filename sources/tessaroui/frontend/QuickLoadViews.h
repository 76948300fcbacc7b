#pragma once
// The three quick-load popup menus the form manager holds, through which the
// header and the multi header load straight from the quick-load lists:
// 0 the multis with the instruments as a submenu, 1 the instrument banks,
// 2 the instruments. A choice reaches the attached listener under the
// popup's control id. They follow the trees themselves: the trees' reading
// and edits build them anew, with the quick-load panel shown or not. UI thread.

#include "formats/files/BPath.h"
#include "tessaroui/browser/QuickLoadTree.h"
#include "tessaroui/widgets/EasyPopupMenuControl.h"

#include <array>
#include <cstdint>

namespace OV::VUX {
class ControlListener;
class FormManager;
struct MenuPathNoticeRecord;
} // namespace OV::VUX

class QuickLoadViews : public QL::TreeListener {
public:
    static constexpr int32_t kMultisPopup = 0;
    static constexpr int32_t kBanksPopup = 1;
    static constexpr int32_t kInstrumentsPopup = 2;
    static constexpr std::array<int32_t, 3> kPopupIds = {110002, 110001, 110000};
    static constexpr const char* kInstrumentsFolder = "Quickload Instruments";

    QuickLoadViews();
    ~QuickLoadViews() override;
    QuickLoadViews(const QuickLoadViews&) = delete;
    QuickLoadViews& operator=(const QuickLoadViews&) = delete;

    // Fills the popups from the quick-load trees (again). A popup shown
    // meanwhile stays open as it is and is filled at its next showing.
    void buildPopups();
    EasyPopupMenuControl* getPopup(int32_t index);
    // The listener that alone hears the popup's choices.
    void attachListener(int32_t index, OV::VUX::ControlListener* listener);
    // The point in the host's popup-layer coordinates.
    void showPopup(int32_t index, OV::GP::Point point, OV::VUX::FormManager* host);
    // The file of the leaf the event chose; empty for a folder, "loading...",
    // another popup or one shown since before the lists changed.
    BPath getChosenLeaf(int32_t index, const OV::VUX::MenuPathNoticeRecord& event);

    void loadComplete() override { buildPopups(); }
    void itemAdded(const QL::Node& /*parent*/, const QL::Item& /*item*/) override { buildPopups(); }
    void itemRemoved(const QL::Node& /*parent*/, const QL::Item& /*item*/) override { buildPopups(); }
    void itemRenamed(const QL::Node& /*parent*/, const QL::Item& /*item*/) override { buildPopups(); }
    void treeDestroyed(const QL::Tree& tree) override;

private:
    std::array<QL::Tree*, 3> trees_{};
    std::array<EasyPopupMenuControl, 3> popups_;
    std::array<OV::VUX::ControlListener*, 3> listeners_{};
    std::array<bool, 3> stale_{};
};

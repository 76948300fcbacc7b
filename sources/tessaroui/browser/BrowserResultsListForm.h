#pragma once
// The page of the database tab's results area that holds the result list:
// the column chooser on its header, its item menu (edit, load, delete from the database, delete the files,
// open the containing folder), select-all, and files dropped on it, which
// join the database. UI thread.

#include "tessaroui/widgets/EasyPopupMenuControl.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"

#include <cstdint>
#include <string>

namespace OV::UIA {
struct Event;
}

namespace BRWS {

class BrowserResultsActions;
class BrowserResultsList;
class DatabaseQueryResult;

class BrowserResultsListForm : public OV::VUX::Form, public OV::VUX::ControlListener {
public:
    static constexpr int32_t kListId = 3;
    static constexpr int32_t kColumnMenuId = 100;
    static constexpr int32_t kItemMenuId = 101;
    enum Command : int32_t { kEdit = 102, kLoad = 103, kDeleteFiles = 104, kDeleteFromDatabase = 105, kOpenFolder = 106 };

    BrowserResultsListForm();
    ~BrowserResultsListForm() override;

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    void Wire(DatabaseQueryResult* query, BrowserResultsActions* owner);
    BrowserResultsList* GetList() const { return list; }

    // After the user agreed: the selected items leave the database, and with
    // `deleteFiles` their local files go to the Trash.
    void DeleteSelected(bool deleteFiles);
    void RunCommand(int32_t command);

private:
    bool openItemMenu(OV::GP::Point at);
    void openColumnMenu(OV::GP::Point at);
    void showMenu(int32_t id, OV::GP::Point at);
    // False when the drag is not for the results.
    bool onDrag(int32_t event, OV::UIA::Event& drag);
    void openContainingFolder();

    BrowserResultsList* list = nullptr;
    DatabaseQueryResult* queryResult = nullptr;
    BrowserResultsActions* actions = nullptr;
    EasyPopupMenuControl menu;
};

} // namespace BRWS

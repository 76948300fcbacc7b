#pragma once
// What a panel below the main frame asks of the form manager that shows it:
// the toolkit's form manager for dialogs and commands, the value hint, the
// rack page and the written file, the info bar's file line and the quick-load
// panel and popups. The application's form manager implements it; a panel
// reaches it through its host. UI thread only.

#include "uia/Geometry.h"

#include <array>
#include <cstdint>
#include <string>

class BPath;
class TessaroFormManager;
struct FileInfoRecord;

namespace OV::VUX {
class FormManager;
class SubFormControl;
} // namespace OV::VUX

class PanelFormServices {
public:
    // The view settings' registry key.
    static constexpr const char* kViewSettingsKey = "Software\\Orvelle\\Tessaro Application";
    // The menu bar's commands (event 1200) a panel posts: both open the
    // "Options" dialog; the menu bar's item sends the second.
    static constexpr int32_t kOptionsCommand = 30001;
    static constexpr int32_t kOptionsMenuCommand = 31001;

    // The toolkit's form manager behind the services: the dialogs' parent
    // frame, the commands posted to the main window.
    virtual OV::VUX::FormManager& Forms() = 0;
    // The application's form manager behind the services, for the main
    // frame's panels, which see it whole.
    virtual TessaroFormManager* OwnerFormManager() = 0;

    // Nothing while a popup menu is open or for a null text.
    virtual void ShowValueOverlay(OV::UIA::Point point, OV::UIA::Size minimum, const char* text) = 0;
    virtual void HideValueOverlay() = 0;

    virtual bool IsMainFrameBuilt() const = 0;
    // The rack page (16 slots) that loads without a slot fill; the rack sets it.
    virtual int32_t GetRackPage() const = 0;
    // A save wrote the file: the browser's file list shows it as it is now.
    virtual void FileWritten(const BPath& file) = 0;
    // The info bar's file line; nothing without an info bar.
    virtual void ShowFileInfo(FileInfoRecord& record) = 0;
    // The info bar's title, six lines and icon kind (InfoBar::SetIcon), as
    // the expert tab tells of a zone; nothing without an info bar.
    virtual void ShowInfoLines(const std::string& title, const std::array<std::string, 6>& lines, int32_t icon) = 0;

    // The side panel hidden and the rack laid out without it.
    virtual void HideQuickLoadPanel() = 0;
    // The control the quick-load popup over a slot header lives in; made at
    // the first call, its panel at its first showing.
    virtual OV::VUX::SubFormControl* GetQuickLoadPopup() = 0;
    // Shows it at the window point, kept inside the window.
    virtual bool ShowQuickLoadPopup(OV::GP::Point at) = 0;
    virtual void CloseQuickLoadPopup() = 0;

protected:
    ~PanelFormServices() = default;
};

#pragma once
// The two-line strip above the status bar: the selected file's information
// under the browser, the help text of the control under the pointer under the
// rack. Only the help text shows while the browser is hidden. UI thread only.

#include "tessaroui/panels/Module.h"

#include <string>

struct FileInfoRecord;
class InfoBarFileInfo;

namespace OV::VUX {
class Control;
class LabelControl;
class TextEditControl;
} // namespace OV::VUX

class InfoBar : public Module {
public:
    static constexpr const char* kTypeName = "InfoBar";
    static constexpr int32_t kFileInfoId = 1;
    static constexpr int32_t kHelpTextId = 3;
    static constexpr int32_t kIconId = 20;
    static constexpr const char* kFileInfoTypeName = "InfoBarFileInfoCtrl";
    static constexpr int32_t kNothingPicture = 147;
    static constexpr int32_t kGroupPicture = 127;
    static constexpr int32_t kSamplePicture = 146;

    void initialize() override;
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
    // Each tick: a script control's help that became current since the last
    // shows in the help text; other hints keep it until then.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    void setSize(OV::UIA::Size size) override;

    // Set by the form manager's layout; the parts follow at the next size.
    void SetBrowserShown(bool shown);
    bool IsBrowserShown() const { return browserShown_; }
    void SetHelpText(const std::string& text);
    OV::VUX::TextEditControl* GetHelpText() const { return helpText_; }
    OV::VUX::LabelControl* GetIcon() const { return icon_; }
    // Fills the title and lines for the record's kind and sets the icon;
    // the icon kind chosen is written back into the record.
    void ShowFileInfo(FileInfoRecord& record);
    // 0 nothing, 1 a group, 2 a sample, from 1000 on an instrument with the
    // icon index kind - 1000; other kinds leave the icon as it is.
    void SetIcon(int32_t kind);
    InfoBarFileInfo* GetFileInfo() const;
    // The texts the lines show, exposed for the file view's own use.
    static std::string FormatLength(int64_t frames, int32_t rate);
    static std::string FormatSize(double bytes);
    static std::string FormatCount(int64_t count);

private:
    void placeParts();

    OV::VUX::Control* fileInfo_ = nullptr;
    OV::VUX::TextEditControl* helpText_ = nullptr;
    OV::VUX::LabelControl* icon_ = nullptr;
    bool browserShown_ = true;
    int32_t rackAreaWidth_ = 0;
    uint64_t shownScriptHelp_ = 0;
};

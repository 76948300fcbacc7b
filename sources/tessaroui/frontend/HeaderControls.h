#pragma once
// The header's two control strips: the full one of the rack view and the
// narrower one of the mini view. Each carries the workspace menu that shows
// and hides the side panels, the options and restart buttons and the meters
// of voices, sample memory, processor and disk load; the full strip also
// owns the main window's shortcuts. A strip hidden by the header is
// suspended. UI thread only.

#include "tessaroui/panels/Module.h"

#include <span>
#include <string>

class ButtonMenuControl2;

namespace OV::VUX {
class ButtonMenuControl;
class LabelControl;
class SubFormControl;
} // namespace OV::VUX

class HeaderControls : public Module {
public:
    static constexpr const char* kTypeName = "HeaderControls";
    static constexpr const char* kHostTypeName = "HeaderControlsSubFormCtrl";
    static constexpr int32_t kFormId = 54;
    static constexpr int32_t kWorkspaceMenuId = 25;
    static constexpr int32_t kInfoItem = 2;
    static constexpr int32_t kFileMenuId = 1;

    static constexpr int32_t kOptionsButtonId = 3;
    static constexpr int32_t kRestartButtonId = 10;
    static constexpr int32_t kVoicesLabelId = 24;
    static constexpr int32_t kMemoryLabelId = 49;
    static constexpr int32_t kCpuLabelId = 26;
    static constexpr int32_t kDiskLabelId = 27;
    static constexpr uint32_t kWarningFont = 23;
    // The memory, processor and disk meters refresh on every fourth tick.
    static constexpr int32_t kSlowPeriod = 4;

    void initialize() override;
    // The workspace menu: its checks and greyed entries when it opens, a
    // choice applied; the options and restart buttons.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The tick's meters, and the shortcuts of the key events no control used.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    // Key: the low 17 bits of the key code. True when the key was used.
    virtual bool HandleShortcut(int32_t key, bool shift, bool ctrl);
    // The load/save button's menu from the engine's state, just before it opens.
    virtual void BuildFileMenu();
    // The chosen entry's command (FileMenu's ids); false for none.
    virtual bool RunFileCommand(int32_t id);
    ButtonMenuControl2* GetFileMenuButton() const { return fileMenu_; }
    // "%.2f GB", "%.2f MB", "%.2f kB" or the byte count.
    static std::string FormatByteSize(double bytes);

    // The check of the workspace menu's Info item; nothing when the strip has no form or menu.
    static void SetInfoChecked(OV::VUX::SubFormControl* strip, bool visible);
    static void SetSuspended(OV::VUX::SubFormControl* strip, bool suspended);
    // The width the strip's form has in its resource; 0 without a strip form.
    static int32_t GetResourceWidth(const OV::VUX::SubFormControl* strip);

    bool IsSuspended() const { return suspended_; }
    OV::VUX::ButtonMenuControl* GetWorkspaceMenu() const { return workspaceMenu_; }
    OV::VUX::LabelControl* GetVoicesLabel() const { return voicesLabel_; }
    OV::VUX::LabelControl* GetMemoryLabel() const { return memoryLabel_; }
    OV::VUX::LabelControl* GetCpuLabel() const { return cpuLabel_; }
    OV::VUX::LabelControl* GetDiskLabel() const { return diskLabel_; }

protected:
    // What an entry of the workspace menu shows and hides.
    enum class ViewChoice { kBrowser, kMaster, kInfo, kOutputs, kKeyboard, kQuickLoad };
    struct WorkspaceEntry {
        const char* word;
        const char* key;
        ViewChoice choice;
    };
    // The menu's entries, in command-id order.
    virtual std::span<const WorkspaceEntry> workspaceEntries() const;
    virtual int32_t workspaceMenuId() const { return kWorkspaceMenuId; }
    virtual int32_t fileMenuId() const { return kFileMenuId; }
    struct MeterIds {
        int32_t options, restart, voices, memory, cpu, disk;
    };
    virtual MeterIds meterIds() const { return {kOptionsButtonId, kRestartButtonId, kVoicesLabelId, kMemoryLabelId, kCpuLabelId, kDiskLabelId}; }
    // The full strip writes processor and disk on every slow refresh, the mini one on a change.
    virtual bool writesUnchangedLoads() const { return true; }
    void refreshMeters();
    void layoutAfterViewChange();
    bool isMiniStrip() const { return workspaceMenuId() != kWorkspaceMenuId; }
    void fillWorkspaceMenu();
    // Checks from the view flags; an entry whose panel the rack lacks is greyed.
    void refreshWorkspaceMenu();
    void applyViewChoice(ViewChoice choice, bool checked);

    OV::VUX::ButtonMenuControl* workspaceMenu_ = nullptr;
    ButtonMenuControl2* fileMenu_ = nullptr;
    OV::VUX::LabelControl* voicesLabel_ = nullptr;
    OV::VUX::LabelControl* memoryLabel_ = nullptr;
    OV::VUX::LabelControl* cpuLabel_ = nullptr;
    OV::VUX::LabelControl* diskLabel_ = nullptr;
    uint32_t cpuFont_ = 0;
    uint32_t diskFont_ = 0;
    int32_t shownVoices_ = -1;
    double shownMemory_ = -1.0;
    int32_t shownCpu_ = -1;
    int32_t shownDisk_ = -1;
    bool diskWarningShown_ = true;
    bool cpuWarningShown_ = true;
    int32_t slowCountdown_ = 0;
    bool suspended_ = false;
    int32_t resourceWidth_ = 0;
};

class HeaderControlsMini : public HeaderControls {
public:
    static constexpr const char* kTypeName = "HeaderControlsMini";
    static constexpr const char* kHostTypeName = "HeaderControlsMiniSubFormCtrl";
    static constexpr int32_t kFormId = 191;
    static constexpr int32_t kMiniWorkspaceMenuId = 27;
    static constexpr int32_t kPreviousButtonId = 5;
    static constexpr int32_t kNextButtonId = 4;
    static constexpr int32_t kMiniFileMenuId = 7;

    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // The mini strip's own keys: Ctrl+F and F3.
    bool HandleShortcut(int32_t key, bool shift, bool ctrl) override;
    // The single-instrument view's saves, or "Load..." without an instrument there.
    void BuildFileMenu() override;
    bool RunFileCommand(int32_t id) override;

protected:
    int32_t fileMenuId() const override { return kMiniFileMenuId; }
    std::span<const WorkspaceEntry> workspaceEntries() const override;
    int32_t workspaceMenuId() const override { return kMiniWorkspaceMenuId; }
    MeterIds meterIds() const override { return {6, 1, 24, 49, 25, 26}; }
    bool writesUnchangedLoads() const override { return false; }
};

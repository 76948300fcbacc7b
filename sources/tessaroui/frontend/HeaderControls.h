#pragma once
// The header's two control strips: the full one of the rack view and the
// narrower one of the mini view. Each carries the workspace menu that shows
// and hides the side panels; a strip hidden by the header is suspended.
// UI thread only.

#include "tessaroui/frontend/Module.h"

#include <span>

namespace OV::VUX {
class ButtonMenuControl;
class SubFormControl;
} // namespace OV::VUX

class HeaderControls : public Module {
public:
    static constexpr const char* kTypeName = "HeaderControls";
    static constexpr const char* kHostTypeName = "HeaderControlsSubFormCtrl";
    static constexpr int32_t kFormId = 54;
    static constexpr int32_t kWorkspaceMenuId = 25;
    static constexpr int32_t kInfoItem = 2;

    void initialize() override;
    // The workspace menu: its checks and greyed entries when it opens, a choice applied.
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;

    // The check of the workspace menu's Info item; nothing when the strip has no form or menu.
    static void SetInfoChecked(OV::VUX::SubFormControl* strip, bool visible);
    static void SetSuspended(OV::VUX::SubFormControl* strip, bool suspended);
    // The width the strip's form has in its resource; 0 without a strip form.
    static int32_t GetResourceWidth(const OV::VUX::SubFormControl* strip);

    bool IsSuspended() const { return suspended_; }
    OV::VUX::ButtonMenuControl* GetWorkspaceMenu() const { return workspaceMenu_; }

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
    void fillWorkspaceMenu();
    // Checks from the view flags; an entry whose panel the rack lacks is greyed.
    void refreshWorkspaceMenu();
    void applyViewChoice(ViewChoice choice, bool checked);

    OV::VUX::ButtonMenuControl* workspaceMenu_ = nullptr;
    bool suspended_ = false;
    int32_t resourceWidth_ = 0;
};

class HeaderControlsMini : public HeaderControls {
public:
    static constexpr const char* kTypeName = "HeaderControlsMini";
    static constexpr const char* kHostTypeName = "HeaderControlsMiniSubFormCtrl";
    static constexpr int32_t kFormId = 191;
    static constexpr int32_t kMiniWorkspaceMenuId = 27;

protected:
    std::span<const WorkspaceEntry> workspaceEntries() const override;
    int32_t workspaceMenuId() const override { return kMiniWorkspaceMenuId; }
};

#pragma once
// An editor panel of the edited instrument in a window of its own, owned by
// the main window: the same panel as in the edit view, built from its form
// in the window's own form manager, prepared for the window, ticked with the
// rack; its hints show in the main window's info bar. The window's size menu
// offers three sizes from the settings and remembers the choice. Closing the
// window hides it and tells its owner. The mapping and the wave editor
// windows differ only in their `Kind`. UI thread.

#include "uia/Window.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/frames/Window.h"

#include <array>
#include <cstdint>
#include <memory>

class ButtonMenuControlWrapper;
class InstEditSubFormCtrl;
class ModuleHost;

namespace OV::VUX {
class Form;
class FormManager;
class ResourceManager;
} // namespace OV::VUX

class EditorPopup : private OV::VUX::ControlListener {
public:
    static constexpr int32_t kPanelHostId = 1;
    using CloseCallback = void (*)(void* user);
    // What tells the two windows apart.
    struct Kind {
        const char* title;
        int32_t formId;
        int32_t sizeMenuId;
        OV::UIA::Size smallest;
        // Sizes A, B and C from the settings.
        std::array<OV::UIA::Size, 3> (*sizes)();
        // The remembered size's setting, 0 A to 2 C.
        int32_t& (*rememberedSize)();
    };

    // The main form manager shows the window's hints; it must outlive the window.
    EditorPopup(const Kind& kind, OV::VUX::ResourceManager* resources, OV::UIA::WindowBase* parent, ModuleHost* host,
                OV::VUX::FormManager* mainFormManager);
    virtual ~EditorPopup();
    EditorPopup(const EditorPopup&) = delete;
    EditorPopup& operator=(const EditorPopup&) = delete;

    // Called when the window's own close box hides it.
    void SetCloseCallback(CloseCallback callback, void* user);
    // The window is made on the first showing.
    void Show(bool shown);
    bool IsShown() const;
    // The rack's tick, for the panel's hint and its refreshes.
    void Tick();
    OV::UIA::WindowBase* GetWindow() const;
    ButtonMenuControlWrapper* GetSizeMenu() const { return sizeMenu_; }
    // The window's client size set to the remembered size (0 A, 1 B, 2 C).
    void ApplyViewSize();

protected:
    // The hosted panel, null before the first showing.
    OV::VUX::Form* panelForm() const;

private:
    class Frame;
    // The panel hides what only makes sense in the edit view.
    virtual void preparePanel() = 0;
    virtual void refreshPanel() = 0;
    void closedByUser();
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void fillSizeMenu();
    OV::UIA::Size viewSize(int32_t index) const;

    const Kind& kind_;
    OV::VUX::ResourceManager* resources_;
    OV::UIA::WindowBase* parent_;
    ModuleHost* host_;
    OV::VUX::FormManager* mainFormManager_;
    std::unique_ptr<Frame> frame_;
    OV::VUX::Form* root_ = nullptr;
    InstEditSubFormCtrl* panelHost_ = nullptr;
    ButtonMenuControlWrapper* sizeMenu_ = nullptr;
    CloseCallback onClose_ = nullptr;
    void* closeUser_ = nullptr;
};

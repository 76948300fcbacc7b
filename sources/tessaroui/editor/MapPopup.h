#pragma once
// The mapping editor of the edited instrument in a window of its own: the
// same panel as in the edit view, built from its form in the window's own
// form manager, prepared for the window (no detach or close switch), ticked
// with the rack; its hints show in the main window's info bar. The window's
// size menu offers three sizes from the settings and remembers the choice;
// the editor grows with the window. Closing the window hides it and tells
// its owner. UI thread.

#include "uia/Window.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/frames/Window.h"

#include <cstdint>
#include <memory>

class ButtonMenuControlWrapper;
class InstEditSubFormCtrl;
class MapEditorModule;
class ModuleHost;

namespace OV::VUX {
class Form;
class FormManager;
class ResourceManager;
} // namespace OV::VUX

class MapPopup : private OV::VUX::ControlListener {
public:
    static constexpr const char* kTitle = "Mapping Editor";
    static constexpr int32_t kFormId = 177;
    static constexpr int32_t kPanelHostId = 1;
    static constexpr int32_t kSizeMenuId = 28;
    using CloseCallback = void (*)(void* user);

    // The main form manager shows the window's hints; it must outlive the window.
    MapPopup(OV::VUX::ResourceManager* resources, OV::UIA::WindowBase* parent, ModuleHost* host,
             OV::VUX::FormManager* mainFormManager);
    ~MapPopup();
    MapPopup(const MapPopup&) = delete;
    MapPopup& operator=(const MapPopup&) = delete;

    // Called when the window's own close box hides it.
    void SetCloseCallback(CloseCallback callback, void* user);
    // The window is made on the first showing.
    void Show(bool shown);
    bool IsShown() const;
    // The rack's tick, for the panel's hint, MIDI following and the map.
    void Tick();
    MapEditorModule* GetPanel() const;
    OV::UIA::WindowBase* GetWindow() const;
    ButtonMenuControlWrapper* GetSizeMenu() const { return sizeMenu_; }
    // The window's client size set to the remembered size (0 A, 1 B, 2 C).
    void ApplyViewSize();

private:
    class Frame;
    void closedByUser();
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void fillSizeMenu();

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

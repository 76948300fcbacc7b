#pragma once
// The mapping editor of the edited instrument in a window of its own,
// without its detach and close switches; the editor grows with the window.
// UI thread.

#include "tessaroui/editor/EditorPopup.h"

class MapEditorModule;

class MapPopup : public EditorPopup {
public:
    static constexpr const char* kTitle = "Mapping Editor";
    static constexpr int32_t kFormId = 177;
    static constexpr int32_t kSizeMenuId = 28;

    MapPopup(OV::VUX::ResourceManager* resources, OV::UIA::WindowBase* parent, ModuleHost* host,
             OV::VUX::FormManager* mainFormManager);
    MapEditorModule* GetPanel() const;

private:
    void preparePanel() override;
    void refreshPanel() override;
};

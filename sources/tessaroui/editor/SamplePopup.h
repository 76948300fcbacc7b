#pragma once
// The wave editor of the edited instrument in a window of its own, without
// its detach and close switches. UI thread.

#include "tessaroui/editor/EditorPopup.h"

class SampleEditorModule;

class SamplePopup : public EditorPopup {
public:
    static constexpr const char* kTitle = "Wave Editor";
    static constexpr int32_t kFormId = 84;
    static constexpr int32_t kSizeMenuId = 32;

    SamplePopup(OV::VUX::ResourceManager* resources, OV::UIA::WindowBase* parent, ModuleHost* host,
                OV::VUX::FormManager* mainFormManager);
    SampleEditorModule* GetPanel() const;

private:
    void preparePanel() override;
    void refreshPanel() override;
};

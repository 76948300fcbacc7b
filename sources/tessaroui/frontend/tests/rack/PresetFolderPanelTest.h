#pragma once
// The editor panels over the preset folders of the test's home, registered
// as the program registers them, and no save dialog left behind.

#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/panels/PresetFolders.h"

namespace editor_panel_test {

class PresetFolderPanelTest : public EditorPanelTest {
protected:
    void SetUp() override
    {
        EditorPanelTest::SetUp();
        ClearPresetFolders();
        RegisterEffectPresetFolders();
    }
    void TearDown() override
    {
        Module::presetSaveDialog = {};
        ClearPresetFolders();
        EditorPanelTest::TearDown();
    }
};

} // namespace editor_panel_test

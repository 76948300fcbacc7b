#pragma once
// The rack's instrument in the wave editor, opened by the tab bar's switch
// with its loops switched off by "All Loops", so that a note plays the
// sample once.

#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/frontend/tests/rack/RackEditorTestSetUp.h"
#include "tessaroui/frontend/tests/rack/SampleEditorTabArea.h"

#include <gtest/gtest.h>

namespace rack_test {

class WaveEditorTest : public RackEditorTest {
protected:
    void OpenWaveEditorLoopsOff()
    {
        InstEditSubFormCtrl* editorHost = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenEditorTab(InstEdit::kWaveEditorSwitchId, &BProgram::editorOpenSample,
                                              &InstEdit::GetWaveEditorHost, editorHost));
        panel = dynamic_cast<SampleEditorModule*>(editorHost->getSubForm());
        ASSERT_NE(panel, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickControl(TabArea(*panel), LoopEditSubForm::kAllLoopsId));
    }

    SampleEditorModule* panel = nullptr;
};

} // namespace rack_test

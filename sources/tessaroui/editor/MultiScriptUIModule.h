#pragma once
// The scripted panel of one of the multi's script slots: the instrument
// panel's widgets and header over the multi's scripts (program index -1),
// its grid from x 66. The multi's scripts have no resources, automation or
// undo steps of their own. UI thread only.

#include "tessaroui/editor/ScriptUIModule.h"

class MultiScriptUIModule : public ScriptUIModule {
public:
    static constexpr const char* kTypeName = "MultiScriptUIModule";
    static constexpr int32_t kFormId = 161;

    MultiScriptUIModule() : ScriptUIModule(true) {}
};

#pragma once
// The rack's edit view of the edited instrument: a scrolling column under
// the instrument's large header. The editor panels below the header come
// with the instrument editor. UI thread only.

#include "vux/core/src/forms/ScrollableForm.h"

#include <cstdint>

class InstHeaderBigSFC;
class Multi;
class ScriptUIModule;
class ScriptUIModuleSFC;

class InstEdit : public OV::VUX::ScrollableForm {
public:
    static constexpr const char* kTypeName = "InstEdit";
    static constexpr int32_t kHeaderId = 5;
    static constexpr int32_t kScriptPanelId = 6;
    // The script slot whose panel shows under the header.
    static constexpr int32_t kShownScriptSlot = 0;
    static constexpr uint32_t kBackgroundColour = 0xff000000;
    static constexpr uint32_t kScrollBarColour = 0xff1a1a1a;

    void initialize() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // Tells the header and the scripted panel the edited program.
    void UpdateHeader();
    void Layout();
    // -1 without an owner or an edited instrument.
    int32_t GetEditedProgram() const;

    void SetOwner(Multi* owner) { owner_ = owner; }
    void SetViewEnabled(bool enabled) { enabled_ = enabled; }
    InstHeaderBigSFC* GetHeader() const { return header_; }
    // Null until the edited instrument's script declares a control.
    ScriptUIModule* GetScriptPanel() const;

private:
    bool enabled_ = true;
    Multi* owner_ = nullptr;
    InstHeaderBigSFC* header_ = nullptr;
    ScriptUIModuleSFC* script_ = nullptr;
    void updateScriptPanel();
};

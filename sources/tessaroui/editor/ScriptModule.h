#pragma once
// The script slot panel of an instrument, or of the multi (form 129, whose
// scripted panel is the multi's): five tabs, one per script slot, the
// scripted panel of the chosen slot at the height its script asks for and,
// while that slot's editor is open, the script editor below it. It lays
// itself out at each refresh. UI thread only.

#include "tessaroui/panels/Module.h"

#include <array>
#include <cstdint>
#include <string>

class BParScript;
class ScriptEditModule;
class ScriptEditSubFormCtrl;
class ScriptUIModule;
class ScriptUIModuleSFC;

namespace OV::VUX {
class SwitchControl;
}

class ScriptModule : public Module {
public:
    static constexpr const char* kTypeName = "ScriptModule";
    static constexpr int32_t kFormId = 45;
    static constexpr int32_t kMultiFormId = 129;
    static constexpr int32_t kEditorHostId = 1;
    static constexpr int32_t kScriptedHostId = 2;
    // The tabs of script slots 0 to 4, left to right.
    static constexpr std::array<int32_t, 5> kTabIds = {3, 5, 6, 7, 4};
    static constexpr const char* kEmptyTab = "<empty>";
    static constexpr const char* kEditedTab = "<edited>";

    void SetProgramIndex(int32_t programIndex);
    int32_t GetProgramIndex() const override { return programIndex_; }
    int32_t GetShownScriptSlot() const { return shownSlot_; }

    void initialize() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void RefreshFromEngine() override;

    // What a slot's tab shows: its title, else whether it holds a source.
    static std::string TabText(const BParScript& slot);
    // The bottom of the last element shown, after the last refresh.
    int32_t GetPanelHeight() const { return height_; }
    // Stacks the scripted panel and the editor at their present heights: a
    // scripted panel that grew on its own tick pushes the editor down.
    void PlaceParts();
    ScriptUIModule* GetScriptedPanel() const;
    ScriptEditModule* GetEditor() const;
    // Whether the editor is open under the slot's panel (its host shown).
    bool IsEditorShown() const;
    OV::VUX::SwitchControl* GetTab(int32_t scriptSlot) const;
    bool ShowsMultiScripts() const;

private:
    // The shown slots' program: an instrument that is there, or the multi.
    bool showsScripts() const;
    int32_t programIndex_ = -1;
    int32_t shownSlot_ = 0;
    int32_t height_ = 0;
    std::array<OV::VUX::SwitchControl*, 5> tabs_{};
    ScriptUIModuleSFC* scriptedHost_ = nullptr;
    ScriptEditSubFormCtrl* editorHost_ = nullptr;
};

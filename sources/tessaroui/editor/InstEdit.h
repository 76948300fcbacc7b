#pragma once
// The rack's edit view of the edited instrument: a scrolling column under
// the instrument's large header with the group source panel, the
// instrument's sections under their title bars and the effect panels of the
// selected slots, made and replaced by the panel factories whenever the
// instrument changes. UI thread only.

#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/ScrollableForm.h"

#include "tessaroui/editor/EffectPanelTable.h"

#include <cstdint>
#include <memory>
#include <vector>

class InstEditModule;
class InstEditSubFormCtrl;
class EditorPopup;
class MapPopup;
class SamplePopup;
class EditViewHeader;
class Module;
class BProgram;
class ScriptModule;
class ScriptSubFormCtrl;
class ScriptUIModule;

namespace OV::VUX {
class SubFormControl;
}

class InstEdit : public OV::VUX::ScrollableForm, public OV::VUX::ControlListener {
public:
    static constexpr const char* kTypeName = "InstEdit";
    static constexpr int32_t kHeaderId = 5;
    // The usage data's number of the edit view ("Panel:Edit").
    static constexpr int kUsagePanel = 4;
    // The type the form makes the header control under: the rack's full header.
    static constexpr const char* kHeaderTypeName = "InstHeaderBigSFC";
    static constexpr int32_t kSourceHostId = 7;
    static constexpr int32_t kTabBarId = 9;
    static constexpr int32_t kMappingEditorSwitchId = 1;
    static constexpr int32_t kMappingEditorHostId = 18;
    static constexpr int32_t kWaveEditorSwitchId = 2;
    static constexpr int32_t kWaveEditorHostId = 23;
    static constexpr int32_t kScriptEditorSwitchId = 17;
    static constexpr int32_t kGroupEditorHostId = 35;
    static constexpr int32_t kGroupChainHostId = 19;
    static constexpr int32_t kGroupAmpHostId = 20;
    static constexpr int32_t kInsertChainHostId = 29;
    static constexpr int32_t kSendChainHostId = 22;
    static constexpr int32_t kMainChainHostId = 34;
    // The title bars of the sections: buses, insert, send and main effects,
    // modulation.
    static constexpr int32_t kBusSeparatorId = 24;
    static constexpr int32_t kInsertSeparatorId = 30;
    static constexpr int32_t kSendSeparatorId = 25;
    static constexpr int32_t kMainSeparatorId = 33;
    static constexpr int32_t kModulationSeparatorId = 26;
    static constexpr int32_t kBottomPlateId = 27;
    // The bus menu's panel and the chosen bus's chain.
    static constexpr int32_t kBusSectionHostId = 32;
    static constexpr int32_t kBusChainHostId = 21;
    static constexpr int32_t kBusAmpHostId = 31;
    static constexpr int32_t kBusEffectId = 125000;
    static constexpr int32_t kGroupEffectId = 10000;
    static constexpr int32_t kInsertEffectId = 130000;
    static constexpr int32_t kSendEffectId = 140000;
    static constexpr int32_t kMainEffectId = 145000;
    static constexpr int32_t kUpDownMixId = 150000;
    // The source forms: sampler and DFD, and the machines.
    static constexpr int32_t kCompactSourceForm = 13;
    static constexpr int32_t kMachineSourceForm = 27;
    static constexpr int32_t kScriptPanelId = 6;
    // Modulator slot i's panel is control 20000 + i.
    static constexpr int32_t kModulatorPanelBaseId = 20000;
    static constexpr uint32_t kBackgroundColour = 0xff000000;
    static constexpr uint32_t kScrollBarColour = 0xff1a1a1a;

    InstEdit();
    ~InstEdit() override;
    void initialize() override;
    void release() override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    // Stored in the instrument, then a notice for it; nothing without one.
    void SetMappingEditorShown(bool shown);
    // The same for the wave editor.
    void SetWaveEditorShown(bool shown);
    // The group and the script editor: stored and noticed only on a change.
    void SetGroupEditorShown(bool shown);
    void SetScriptEditorShown(bool shown);
    // The mapping editor in its own window, or back in the view; a notice
    // for the instrument follows. The window's own close box ends it too.
    void SetMappingEditorDetached(bool detached);
    bool IsMappingEditorDetached() const { return mapDetached_; }
    MapPopup* GetMapPopup() const { return mapPopup_.get(); }
    // The same for the wave editor.
    void SetWaveEditorDetached(bool detached);
    bool IsWaveEditorDetached() const { return waveDetached_; }
    SamplePopup* GetSamplePopup() const { return samplePopup_.get(); }
    // The editor switches show the instrument's flags; the editors follow.
    void UpdateEditorToggles();

    // Tells the header and the scripted panel the edited program.
    void UpdateHeader();
    // Brings every editor panel in step with the engine; twice with nothing
    // changed, the second call creates and removes nothing.
    void RebuildEditorPanels();
    void UpdateGroupEffectPanel();
    void UpdateBusEffectPanel();
    void UpdateInsertEffectPanel();
    void UpdateSendEffectPanel();
    void UpdateMainEffectPanel();
    // The group's channel routing, while the amplifier's switch shows it.
    void UpdateUpDownMixPanel();
    // A panel per modulator of the selected group with a target, while the
    // modulation section is open (InstEditModulatorPanels.cpp).
    void UpdateModulatorPanels();
    InstEditModule* GetModulatorPanel(int32_t slot) const;
    // The modulation rows, each category ending in its add row: 0 the
    // source's, 1 the group effect's, 2 the amplifier's, 3 + i modulator i's.
    static constexpr int32_t kRoutingCategories = 3 + 16;
    void UpdateRoutingPanels();
    const std::vector<InstEditModule*>& GetRoutingPanels(int32_t category) const { return routing_[category]; }
    // When the view is left.
    void RemoveEditorPanels();

    // Moves the view to a place; the scroll follows over the next ticks.
    enum NavigationKind : int32_t {
        kNavigateStop = 0, kNavigateMappingEditor = 1, kNavigateModulator = 2, kNavigateBack = 3,
        kNavigateTarget = 4
    };
    void NavigateTo(int32_t kind, int32_t parameterId = -1, int32_t value = -1, int32_t modulatorIndex = -1,
                    bool zoneEnvelope = false);
    // One tick's step of the scroll towards the navigation's target.
    void StepNavigationScroll();
    // 0 idle, else the kind of the navigation still scrolling.
    int32_t GetNavigationState() const { return navigation_.state; }
    void Layout();
    // -1 without an owner or an edited instrument.
    int32_t GetEditedProgram() const;

    // The panel the view reaches the engine and the host through.
    void SetOwner(Module* owner) { owner_ = owner; }
    void SetViewEnabled(bool enabled) { enabled_ = enabled; }
    OV::VUX::SubFormControl* GetHeader() const { return header_; }
    InstEditSubFormCtrl* GetSourceHost() const { return sourceHost_; }
    InstEditSubFormCtrl* GetMappingEditorHost() const { return mapHost_; }
    InstEditSubFormCtrl* GetWaveEditorHost() const { return waveHost_; }
    InstEditSubFormCtrl* GetGroupEditorHost() const { return groupEditorHost_; }
    InstEditSubFormCtrl* GetGroupChainHost() const { return groupChainHost_; }
    InstEditSubFormCtrl* GetGroupAmpHost() const { return groupAmpHost_; }
    InstEditSubFormCtrl* GetInsertChainHost() const { return insertChainHost_; }
    InstEditSubFormCtrl* GetSendChainHost() const { return sendChainHost_; }
    InstEditSubFormCtrl* GetMainChainHost() const { return mainChainHost_; }
    InstEditSubFormCtrl* GetBusSectionHost() const { return busSectionHost_; }
    InstEditSubFormCtrl* GetBusChainHost() const { return busChainHost_; }
    InstEditSubFormCtrl* GetBusAmpHost() const { return busAmpHost_; }
    // The title bar of a section by its kind, 1 buses to 5 modulation.
    InstEditSubFormCtrl* GetSeparator(int32_t kind) const;
    InstEditModule* GetBusEffectPanel() const { return busEffect_; }
    InstEditModule* GetGroupEffectPanel() const { return groupEffect_; }
    InstEditModule* GetInsertEffectPanel() const { return insertEffect_; }
    InstEditModule* GetSendEffectPanel() const { return sendEffect_; }
    InstEditModule* GetMainEffectPanel() const { return mainEffect_; }
    InstEditModule* GetUpDownMixPanel() const { return upDownMix_; }
    // Null until the edited instrument's script declares a control.
    ScriptUIModule* GetScriptPanel() const;
    // The script slots' tabs over that panel, with the script editor.
    ScriptModule* GetScriptSlotPanel() const;

private:
    bool wheelOverScriptEditor(const void* record);
    // One chain's effect panel: the chain's selected slot and whether its
    // editor is open.
    struct EffectPlace {
        EffectPanelHost host;
        int32_t controlId;
        int32_t locationKind;
        int32_t slot;
        int32_t effectType;
        int32_t filterType;
        bool wanted;
    };
    void updateEffectPanel(InstEditModule*& panel, const EffectPlace& place);
    void removePanel(InstEditModule*& panel);
    void updateRoutingCategory(int32_t category, bool shown, int32_t slotFilter);
    void removeRoutingPanels(int32_t category);
    int32_t sendEffectCount() const;

    struct Navigation {
        int32_t state = kNavigateStop;
        int32_t parameterId = -1;
        int32_t value = -1;
        int32_t modulatorIndex = -1;
        bool zoneEnvelope = false;
        int32_t targetId = -1;
        int32_t secondaryId = -1;
        bool atModulator = false;
    };
    void endNavigation();
    // Sets one of the instrument's view flags, broadcasting when it changed.
    bool setViewFlag(uint8_t BProgram::*flag);
    bool selectZoneEnvelope(int32_t envelope);
    InstEditSubFormCtrl* revealTarget(int32_t parameterId);
    // The group source's and the group effects' parameter ids.
    static constexpr int32_t kFirstSourceParameter = 6;
    static constexpr int32_t kLastSourceParameter = 18;
    static constexpr int32_t kFirstEffectParameter = 26;
    static constexpr int32_t kLastEffectParameter = 128;

    Navigation navigation_;
    bool enabled_ = true;
    // Null while the header has no panel.
    EditViewHeader* headerPanel() const;

    Module* owner_ = nullptr;
    OV::VUX::SubFormControl* header_ = nullptr;
    InstEditSubFormCtrl* sourceHost_ = nullptr;
    InstEditSubFormCtrl* mapHost_ = nullptr;
    InstEditSubFormCtrl* waveHost_ = nullptr;
    InstEditSubFormCtrl* groupEditorHost_ = nullptr;
    InstEditSubFormCtrl* groupChainHost_ = nullptr;
    InstEditSubFormCtrl* groupAmpHost_ = nullptr;
    std::vector<InstEditModule*> routing_[kRoutingCategories];
    InstEditSubFormCtrl* insertChainHost_ = nullptr;
    InstEditSubFormCtrl* sendChainHost_ = nullptr;
    InstEditSubFormCtrl* mainChainHost_ = nullptr;
    InstEditSubFormCtrl* busSectionHost_ = nullptr;
    InstEditSubFormCtrl* busChainHost_ = nullptr;
    InstEditSubFormCtrl* busAmpHost_ = nullptr;
    InstEditSubFormCtrl* separators_[5] = {};
    InstEditModule* busEffect_ = nullptr;
    InstEditModule* groupEffect_ = nullptr;
    InstEditModule* insertEffect_ = nullptr;
    InstEditModule* sendEffect_ = nullptr;
    InstEditModule* mainEffect_ = nullptr;
    InstEditModule* upDownMix_ = nullptr;
    InstEditModule* modulators_[16] = {};
    ScriptSubFormCtrl* script_ = nullptr;
    std::unique_ptr<MapPopup> mapPopup_;
    bool mapDetached_ = false;
    std::unique_ptr<SamplePopup> samplePopup_;
    bool waveDetached_ = false;
    // Makes the window on the first detaching; false without an owner.
    template <typename Popup>
    bool makePopup(std::unique_ptr<Popup>& popup, void (*onClose)(void*));
    void showDetached(EditorPopup* popup, bool& detachedFlag, bool detached);
    // The editor keys F5 to F8; false for any other key.
    bool onEditorKey(uint32_t key);
    void updateScriptPanel();
    // The script slot panel follows the instrument's script editor flag.
    void showScriptEditor(bool shown);
    // Stores one of the editor flags, then a notice for the instrument.
    void setEditorShown(uint8_t BProgram::*flag, bool shown);
    // The same, only when the flag changes.
    void setEditorShownOnChange(uint8_t BProgram::*flag, bool shown);
    // Whether the instrument's section of that kind is open.
    bool isSectionOpen(int32_t kind) const;
};

#pragma once
// The output section under the rack: one strip per output channel of the
// engine's output configuration, the buttons that add and delete channels,
// show the insert slots and the insert editor, and the presets menu with its
// batch functions. It holds no configuration of its own: every edit goes to
// the engine and the strips are rebuilt from it. UI thread only.

#include "tessaroui/panels/Module.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class BEngine;
class ButtonMenuControlWrapper;
class InstEditModule;
class OutputChannel;
class Outputs;
struct CreateOutputsSettings;

class OutputModule : public Module {
public:
    static constexpr const char* kTypeName = "OutputModule";
    static constexpr int32_t kFormId = 140;
    static constexpr int32_t kStripAreaId = 1;
    static constexpr int32_t kFrameId = 3;
    static constexpr int32_t kFillerId = 4;
    static constexpr int32_t kSeparatorId = 5;
    static constexpr int32_t kPresetsMenuId = 24;
    static constexpr int32_t kAddId = 31;
    static constexpr int32_t kDeleteId = 33;
    static constexpr int32_t kInsertsId = 37;
    static constexpr int32_t kInsertEditorId = 40;

    // Menu command ids. Presets are numbered from kFirstPresetId up, one id
    // per file, whichever sub-menu lists it.
    static constexpr int32_t kSavePresetAs = 1001;
    static constexpr int32_t kSaveDefaultMenu = 1002;
    static constexpr int32_t kDefaultAllFormats = 1003;
    static constexpr int32_t kDefaultStandalone = 1004;
    static constexpr int32_t kDefaultAu = 1005;
    static constexpr int32_t kDefaultVst = 1006;
    static constexpr int32_t kDefaultAax = 1007;
    static constexpr int32_t kDeleteMenu = 1008;
    static constexpr int32_t kBatchMenu = 1009;
    static constexpr int32_t kChannelPerInstrument = 1010;
    static constexpr int32_t kRenameChannels = 1011;
    static constexpr int32_t kSplitFirstChannel = 1012;
    static constexpr int32_t kResetSection = 1013;
    static constexpr int32_t kFirstPresetId = 100000;
    // The same preset in the delete sub-menu.
    static constexpr int32_t kFirstDeleteId = 200000;

    static constexpr const char* kTooManyChannels =
        "This operation would create more channels than supported and is therefore not performable!";
    static constexpr const char* kMergeQuestion =
        "The rack contains instruments which use multiple output channels. Do you want to merge these individual "
        "group outputs onto the instrument's default channel and proceed ?";
    static constexpr const char* kDeleteQuestion =
        "The selected preset will be deleted permanently. Do you wish to proceed?";
    static constexpr const char* kSavedAsDefault = "Output configuration was saved as default";
    static constexpr const char* kFolderWarning = "Please select a folder under\n%s";

    // Stand-ins for the add-channels and channel dialogs and the save
    // dialog; each returns false for cancel. Tests and the program's start
    // install them.
    using CreateOutputsChooser = std::function<bool(BEngine&, CreateOutputsSettings&)>;
    using ChannelDialogRunner = std::function<void(BEngine&, int32_t output)>;
    using SavePathChooser = std::function<bool(const BPath& folder, const std::string& proposed, BPath& chosen)>;
    static CreateOutputsChooser createOutputsChooser;
    static ChannelDialogRunner channelDialogRunner;
    static SavePathChooser savePathChooser;

    OutputModule();
    ~OutputModule() override;

    void initialize() override;
    void RefreshFromEngine() override;
    void OnNotification(const ModuleNotification& entry, int32_t pass) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    Outputs* GetOutputs() const;
    OutputChannel* GetStrip(int32_t output) const;
    BEngine* GetEngineObject() const;
    int32_t DeviceOutputCount() const;
    bool InsertsVisible() const;

    // The insert slot chosen for editing: channel << 8 | slot, or -1. The
    // rack keeps it, so that module presets and the slot's panel find it.
    int32_t InsertSelection() const;
    void SetInsertSelection(int32_t selection);
    uint8_t insertEditor = 0;

    // The panel of the selected insert slot; true when one was made.
    bool UpdateInsertPanel();
    InstEditModule* GetInsertPanel() const { return insertPanel_; }
    static constexpr int32_t kInsertPanelId = 10000;
    // Entries 0x2000 | channel name an output channel's panel.
    static constexpr int32_t kOutputEntryBase = 0x2000;

    // --- Channel operations of the buttons.
    void AddChannels();
    // The first marked strip's channel; nothing without one.
    void DeleteMarkedChannel();
    void RefreshAll();

    // --- Batch functions.
    struct PlanEntry {
        int32_t channels = -1;
        float level = 1.0f;
        bool slots[64] = {};
    };
    using Plan = std::vector<PlanEntry>;
    // Checks the limit and asks about group outputs before anything is
    // deleted; true when the function may go ahead (the engine unchanged
    // otherwise). Splitting then deletes the channels left without an
    // instrument.
    bool PlanReroute(Plan& plan, bool allInstruments);
    void ChannelPerInstrument();
    void RenameChannelsAfterInstruments(int32_t first, int32_t end);
    void SplitFirstChannel();
    bool MergeGroupOutputs(bool merge);
    void RelocateInstruments();

    // --- Presets (OutputSectionPresets.cpp).
    static BPath GetPresetsFolder();
    void BuildPresetsMenu(OV::VUX::PopupMenu& menu);
    // A command id of the menu, whichever sub-menu it came from.
    void HandlePresetsCommand(int32_t id);
    void SaveDefault(int32_t id);
    void SavePresetAs();
    // A failed read shows its message once the engine runs again.
    bool LoadPreset(const BPath& path);
    void DeletePreset(const BPath& path);
    void ResetSection();
    const std::vector<BPath>& PresetPaths() const { return presetPaths_; }
    // The default files a command id writes.
    static std::vector<std::string> DefaultFileNames(int32_t id);

private:
    void layoutModule();
    void updateButtons();
    void removeInsertPanel();

    std::vector<BPath> presetPaths_;
    ButtonMenuControlWrapper* presetsMenu_ = nullptr;
    InstEditModule* insertPanel_ = nullptr;
    // The form as designed, without a panel: the panel grows it upwards.
    int32_t designedHeight_ = 0;
    OV::GP::Rect designedArea_;
    OV::GP::Rect designedFrame_;
};

// The engine held whole for a scope; nested holds are counted by the engine.
class WholeEngineSuspension {
public:
    explicit WholeEngineSuspension(BEngineOperations* engine);
    ~WholeEngineSuspension();
    WholeEngineSuspension(const WholeEngineSuspension&) = delete;
    WholeEngineSuspension& operator=(const WholeEngineSuspension&) = delete;

private:
    BEngineOperations* engine_;
};

// What the outputs' strips need registered: the form types "OutputModule",
// "Outputs", "OutputChannel" and the control types of their hosts.
void RegisterOutputSectionTypes();

#pragma once
// The mapping editor of the edited instrument: the zone map, the exact key
// and velocity ranges, root key, volume, pan and tune of the selected zones
// (mixed values shown as such), the editor's flags and its Edit menu of zone
// commands. Zones are read from the instrument on the UI thread and changed
// only through the engine's zone edits. UI thread only.

#include "tessaroui/editor/InstEditModule.h"

#include "platform/Rect.h"

#include <array>
#include <cstdint>
#include <string>

class BEngineOperations;
class BProgram;
class BZone;
class ButtonMenuControl2;
class ZoneList;
class ZoneMapForm;

namespace OV::VUX {
class PopupMenuControl;
}

class MapEditorModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "MapEditorModule";
    static constexpr int32_t kFormId = 33;
    static constexpr int32_t kEditMenuId = 22;
    static constexpr int32_t kZoneMapHostId = 60;
    static constexpr int32_t kLowKeyEditId = 61;
    static constexpr int32_t kHighKeyEditId = 62;
    static constexpr int32_t kLowVelocityEditId = 63;
    static constexpr int32_t kHighVelocityEditId = 64;
    static constexpr int32_t kRootKeyEditId = 65;
    static constexpr int32_t kVolumeEditId = 66;
    static constexpr int32_t kPanEditId = 67;
    static constexpr int32_t kTuneEditId = 68;
    static constexpr int32_t kSampleLabelId = 8;
    static constexpr int32_t kSoloZoneId = 5;
    static constexpr int32_t kSelectZoneViaMidiId = 6;
    static constexpr int32_t kVelocityRangesViaMidiId = 34;
    static constexpr int32_t kKeyRangesViaMidiId = 35;
    static constexpr int32_t kPreviousSampleId = 40;
    static constexpr int32_t kNextSampleId = 41;
    static constexpr int32_t kSelectedGroupsOnlyId = 17;
    static constexpr int32_t kAutoSelectGroupId = 19;
    static constexpr int32_t kLockZonesId = 36;
    static constexpr int32_t kCloseId = 44;
    static constexpr int32_t kListViewId = 4;
    static constexpr int32_t kZoneListId = 16;
    static constexpr int32_t kListBackingId = 52;
    static constexpr int32_t kDetachId = 53;
    // The tool switches of the bottom row.
    static constexpr int32_t kSpreadKeysId = 3;
    static constexpr int32_t kSpreadVelocitiesId = 45;
    static constexpr int32_t kSpreadRootKeysId = 54;
    static constexpr int32_t kAutoMapId = 55;
    static constexpr int32_t kResolveKeysId = 56;
    static constexpr int32_t kResolveVelocitiesId = 57;
    // The narrowest its own window makes it.
    static constexpr int32_t kPopupMinimumWidth = 619;
    // The lowest its own window makes it: the window's least height less the
    // window's size strip; the map gives up the room.
    static constexpr int32_t kPopupMinimumHeight = 326;
    // The rows of the list view, and the map's in its row mode.
    static constexpr int32_t kListRowHeight = 11;
    // Ticks the pointer rests on the sample name before its path shows.
    static constexpr int32_t kHintShown = 15;

    // Commands of the Edit menu besides the shared zone commands (ZoneCommand).
    enum EditCommand : int32_t {
        kSwitchToCompressedSamples = 6,
        kAddVolumeEnvelope = 9,
        kAddPanEnvelope = 10,
        kAddLastTouchedEnvelope = 11,
        kShowSampleNames = 22,
        kAutoMoveRootKey = 23,
        kMapModeMenu = 24,
        kFirstMapMode = 25,
        kAutoMapFunctionsMenu = 30,
        kAutoMapSelected = 31,
        kAutoMapSetup = 32,
        kAutoSpreadKeyRanges = 33,
        kAutoSpreadKeyRangesViaRootKeys = 34,
        kAutoSpreadVelocityRanges = 35,
        kResolveKeyOverlaps = 36,
        kResolveVelocityOverlaps = 37,
        kCreateMorphLayer = 38,
        kEditMorphMaps = 39,
        kAddAutoVelocityMorph = 40,
    };

    void initialize() override;
    // In its own window the editor grows with it: the map takes the room.
    void layoutControls(OV::UIA::Size oldSize) override;
    void RefreshFromEngine() override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The value edits, the sample label and what may be edited, from the
    // selected zones.
    void UpdateZoneEdits();
    // The edit's value to every selected zone.
    void ApplyValueEdit(int32_t controlId, bool final);
    void BuildEditMenu();
    void RefreshEditMenu();
    void OnEditMenuCommand(int32_t commandId);
    // The mapping editor's "Create OMT morph layer": the selected zones become a
    // new morph layer, which is analysed.
    void CreateMorphLayer();
    // "Open OMT morph map editor": the instrument's maps and layers edited in
    // the map editor, a layer re-analysed from it; OK writes them back.
    void EditMorphMaps();
    // What the zone map reported (ZoneMap::NoticeKind).
    void OnZoneMapEvent(int32_t kind);
    void ShowRootKey(int32_t key);
    // The editor's keys while the zone map has the keyboard: Delete and
    // Backspace remove the selected zones, + and - zoom, Ctrl with A, C, D,
    // V, X, T, E or R the zone commands (Shift with E and R the velocity
    // tools); the arrows move the selected zones a key or a velocity step,
    // with Shift an octave; Ctrl with Shift resizes them at their upper
    // edge; Alt steps the selection to the neighbouring zone (Shift adds it).
    // True when the key was the editor's.
    bool HandleShortcut(uint32_t key, bool shift, bool ctrl);
    // The selected zones' keys and velocities moved by the deltas as one
    // undo step (the root key along when "Auto move root key" is on), or
    // none of them when one would leave the keyboard; with `upperEdgeOnly`
    // only their high key and velocity, each zone within its limits.
    // Whether any zone changed.
    bool StepSelectedZones(int32_t keyDelta, int32_t velocityDelta, bool upperEdgeOnly);
    // The range tools on the selected zones, each one undo step "zone(s)
    // auto-spread".
    void AutoSpreadKeyRanges();
    void AutoSpreadKeyRangesViaRootKeys();
    void AutoSpreadVelocityRanges();
    bool ResolveKeyOverlaps();
    bool ResolveVelocityOverlaps();
    // Auto-mapping from file names: the setup dialog for the current zone's
    // file (the template) names what each of its last six name tokens
    // means; the selected zones then take keys, root keys, velocities and
    // groups from the same tokens of their own file names, one undo step.
    // The status bar says which of these changed and which the zones kept.
    // With no meaning chosen yet the setup opens instead. False without a
    // current zone, or when the setup it opened applied nothing.
    bool AutoMapSelectedZones();
    // The setup dialog; true when its Apply mapped zones.
    bool OpenAutoMapSetup();
    // The template's name tokens, its last first; their count (at most six).
    int32_t TokenizeTemplateName();
    const std::string& GetToken(int32_t slot) const { return tokens_[size_t(slot)]; }
    static constexpr int32_t kTokenSlots = 6;
    // With "Selected Groups Only" only zones of the current or a marked group.
    bool IsZoneVisibleForTools(int32_t zoneIndex) const;
    ZoneMapForm* GetZoneMapForm() const { return zoneMapForm_; }
    ZoneList* GetZoneList() const { return zoneList_; }
    // The zone map scrolled: the list follows, and the view shown keeps
    // the position for when it shows again.
    void OnZoneMapScrolled(OV::GP::Point offset);
    // Whether the instrument shows the list view.
    bool IsListView() const;
    // For the editor's own window: the detach and close switches go (the
    // form has no frame to give up on the left).
    void PrepareForPopup();
    bool IsInPopup() const { return inPopup_; }
    // 0 idle, 1 to 14 while the pointer rests on the sample name, 15 with
    // the current zone's path shown.
    int32_t GetHintCountdown() const { return hintCountdown_; }
    OV::VUX::PopupMenuControl* GetEditMenu() const;
    // The mixed state of a value edit.
    bool IsEditMixed(int32_t controlId) const;

private:
    BProgram* program() const;
    void notifyOwnInstrument();
    void listenForMidi(int32_t mode);
    // What the instrument's notes asked of the editor since the last tick:
    // a captured key or velocity range, or the zone of a newly pressed key.
    void FollowMidi();
    bool TakeCapturedRange();
    bool SelectZoneOfPlayedKeys();
    void SetMidiSwitches(const BProgram& program);
    bool HandleArrowKey(uint32_t code, bool shift, bool ctrl, bool alt);
    // The list and the map side by side in list view, the map alone else.
    void LayoutListView(bool listView);
    void StepHint();
    void PointerMoved(OV::GP::Point point);
    void HideHint();
    enum class RangeTool { kSpreadKeys, kSpreadKeysViaRootKeys, kSpreadVelocities, kResolveKeys, kResolveVelocities };
    bool RunRangeTool(RangeTool tool);
    // The group a zone's group token names: the zone's own when it names
    // the current group, a new group like the current one when none has
    // the name; -1 without a name.
    int32_t AutoMapTargetGroup(int32_t zoneIndex, const std::string& name);
    // Each selected zone placed by its file name's tokens.
    // The status bar's account of what changed.
    std::string mapZonesByName(BEngineOperations* e, BProgram* p, int32_t index);

    ZoneMapForm* zoneMapForm_ = nullptr;
    ZoneList* zoneList_ = nullptr;
    // The zone map's host as the form placed it: the map view's place.
    OV::GP::Rect mapPlace_;
    int32_t shownListView_ = -1;
    int32_t hintCountdown_ = 0;
    bool inPopup_ = false;
    ButtonMenuControl2* editMenu_ = nullptr;
    bool dirty_ = true;
    // The MIDI input's note-on counts at the last tick, for the selection by MIDI.
    uint32_t keyPresses_[128] = {};
    std::array<std::string, kTokenSlots> tokens_;
    int32_t tokenCount_ = -1;
    bool setupOpen_ = false;
};

// The zone's sample path, or "Empty User Zone" without a sample.
std::string GetZoneSamplePathText(const BZone& zone);

// Takes the last token off a file name (delimiters space _ , ; - ( ) { } [ ]);
// false once nothing is left.
bool SplitLastNameToken(std::string& name, std::string& token);
// The key a note name gives ("C#3", "Db3", "Cis3", any case; C-2 is 0), else
// the number's; the number 0 to 127 written as the token, else 0.
int32_t ParseNoteToken(const std::string& token);
int32_t ParseNumberToken(const std::string& token);

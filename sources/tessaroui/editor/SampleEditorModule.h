#pragma once
// The wave editor of the edited instrument: it shows the instrument's
// selected zone (its sample's name, format and length), edits where the
// zone starts and ends in the sample, and auditions it through the engine's
// preview voice, the whole zone once or its current loop looped. UI thread
// only; the preview plays in the engine.

#include "tessaroui/editor/InstEditModule.h"
#include "tessaroui/editor/LabelHoverHint.h"

#include <cstdint>
#include <memory>

class BEngineOperations;
class BLoop;
class BProgram;
class BZone;
class ExternalWaveEditor;
class LoopEditSubForm;
class LoopEditSubFormCtrl;
class SESampleLoop;
class SETempoSync;
class SEWaveEdit;
class SEZoneEnvelopes;
class SelectionCtrl;
class WaveFormForm;

class SampleEditorModule : public InstEditModule {
public:
    static constexpr const char* kTypeName = "SampleEditorModule";
    static constexpr int32_t kFormId = 34;
    static constexpr int32_t kPlayId = 37;
    static constexpr int32_t kLoopId = 38;
    static constexpr int32_t kStopId = 39;
    static constexpr int32_t kCloseId = 40;
    // Shows the editor in its own window.
    static constexpr int32_t kDetachId = 41;
    static constexpr int32_t kSampleNameLabelId = 24;
    static constexpr int32_t kBitDepthLabelId = 19;
    static constexpr int32_t kSampleRateLabelId = 16;
    static constexpr int32_t kLengthLabelId = 15;
    static constexpr int32_t kSampleStartEditId = 95;
    static constexpr int32_t kStartModRangeEditId = 96;
    static constexpr int32_t kSampleEndEditId = 119;
    // The tabs, the grid's switches and the chosen tab's form (LoopEditSubForm).
    static constexpr int32_t kTabAreaId = 1;
    // The waveform view, the selection over it, and plain drags zooming.
    static constexpr int32_t kWaveViewId = 66;
    static constexpr int32_t kSelectionId = 32;
    static constexpr int32_t kZoomSwitchId = 2;
    // The view follows the audition (one flag for every wave editor);
    // picking a selection, loop or slice in the view auditions it.
    static constexpr int32_t kFollowPlaybackId = 35;
    static constexpr int32_t kAutoPrelistenId = 36;
    // The tool row under the waveform: the zone's neighbouring sample files,
    // the view taken to the sample's or the current loop's ends or onto the
    // loop, the waveform's height zoom, the snap menu and the command menu.
    static constexpr int32_t kPreviousSampleId = 43;
    static constexpr int32_t kNextSampleId = 46;
    static constexpr int32_t kJumpToZoneStartId = 4;
    static constexpr int32_t kJumpToZoneEndId = 10;
    static constexpr int32_t kJumpToLoopStartId = 44;
    static constexpr int32_t kJumpToLoopEndId = 8;
    static constexpr int32_t kZoomOnLoopId = 9;
    static constexpr int32_t kVerticalZoomOutId = 47;
    static constexpr int32_t kVerticalZoomInId = 48;
    static constexpr int32_t kSnapMenuId = 45;
    static constexpr int32_t kCommandMenuId = 42;

    // The entries of the snap and command menus.
    enum MenuCommand : int32_t {
        kNoZoneEntry = -1,
        kSnapZeroCrossing = 9,
        kSnapValueCrossing = 10,
        kFindLoopEndShort = 11,
        kFindLoopEndLong = 12,
        kRestoreLoops = 13,
        kAllSelectedZonesMenu = 17,
        kRemoveDC = 18,
        kCopyLoopSettings = 19,
        kCopySampleStart = 20,
        kCopyStartModRange = 21,
        kRestoreSelectedLoops = 22,
        kLoopEndsEarlier = 24,
        kLoopEndsLater = 25,
        kLoopStartsEarlier = 26,
        kLoopStartsLater = 27,
    };
    // The external editor and the command menu refuse a zone in edit mode.
    static constexpr const char* kNotInEditMode = "Not possible in edit mode!";
    // Where NavigateView takes the view.
    enum ViewTarget : int32_t {
        kViewSampleStart = 0,
        kViewSampleEnd = 1,
        kViewLoopStart = 2,
        kViewLoopEnd = 3,
        kViewOntoLoop = 4,
    };

    // What StartPreview is asked for: stop; the zone once; the current loop
    // (in the loop tab) or the selection, looped; the selection once; a slice
    // once or looped.
    enum Request : int32_t {
        kStop = 0,
        kWholeZone = 1,
        kLooped = 2,
        kLoopedToo = 3,
        kSelectionOnce = 4,
        kSelectionOnceToo = 5,
        kSlice = 6,
        kSliceLooped = 7,
    };
    // The zone's editor tabs; on the loop tab the play button plays the
    // current loop.
    static constexpr int32_t kSampleLoopTab = 0;
    static constexpr int32_t kSyncSliceTab = 1;
    static constexpr int32_t kZoneEnvelopesTab = 2;
    // The zone is in edit mode while this tab shows.
    static constexpr int32_t kSampleEditTab = 3;

    SampleEditorModule();
    ~SampleEditorModule() override;
    void initialize() override;
    void RefreshFromEngine() override;
    // In its own window the detach and close switches have no use.
    void PrepareForPopup();
    bool IsInPopup() const { return inPopup_; }
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    bool onEvent(int32_t event, void* record, intptr_t extra) override;

    // The panel's one entry for starting or stopping an audition of the
    // selected zone; `index` is the slice of the slice requests.
    void StartPreview(int32_t request, int32_t index);
    // The play switch shows whether the audition plays, the waveform where.
    void UpdatePlayCursor();
    // With auto-prelisten on: a loop picked or dragged in the waveform plays
    // looped, a finished drag stops it, a picked slice plays (looped with
    // Loop on); `code` is the loops display's or the slice grid's notice.
    void PrelistenFromView(int32_t code);
    // With auto-prelisten on, a finished selection plays once, or from the
    // cursor without one.
    void PrelistenSelection();
    bool IsSwitchOn(int32_t id) const;
    // Ticks the pointer has rested on the sample's name; at kHintTicks its
    // full path shows as a hint.
    static constexpr int32_t kHintTicks = LabelHoverHint::kShownAt;
    int32_t GetHoverTicks() const { return hoverHint_.Ticks(); }
    // The sample start, end (a frame position) and start-modulation range
    // of the zone, each edit but `excluded` (the one being dragged); "???"
    // without a zone.
    void UpdateSampleRangeEdits(int32_t excluded);

    // The loop page's operations on the selected zone's loops, each one undo
    // step. ActivateLoop makes a loop current and switches it on (a loop
    // without length takes the zone's whole range, a loop without mode plays
    // until the end); with a number outside 0..7 it switches every loop that
    // holds one back on, the lowest current, or else loop 0. DeactivateLoop
    // switches a loop off; with -1 every loop, and those already off are
    // cleared. SetCurrentLoopStart
    // moves the current loop's start, keeping its end, at most to 4 frames
    // before it; deferred while a drag goes on. SetLoopMode on the current
    // loop with mode 0 leaves the zone without current loop.
    void ActivateLoop(int32_t loop);
    void DeactivateLoop(int32_t loop);
    void SetCurrentLoopStart(int32_t start, bool grid, bool deferred);
    // The current loop's end, at least 4 frames after its start; deferred
    // while a drag goes on. The loop page and the wave view's drag share it.
    void SetCurrentLoopEnd(int64_t end, bool grid, bool deferred);
    void SetLoopMode(int32_t loop, int32_t mode, bool alternate);
    // The waveform view's splice of the current loop on or off; only for a
    // loop that plays until the end or the release. Switching tabs ends it.
    void ToggleLoopEditView();
    bool IsLoopEditViewOn() const;
    // The wave view's loop transport: the loop, made current, auditioned
    // looped, or the audition stopped; the loop switched off and deselected.
    void ToggleLoopPreview(int32_t loop);
    void RemoveLoop(int32_t loop);
    // The wave view's slice transport: the slice auditioned once, or the
    // audition stopped; the slice removed, or its lock toggled, through the
    // view's slice grid.
    void ToggleSlicePreview(int32_t slice);
    void RemoveSlice(int32_t slice);
    void ToggleSliceLock(int32_t slice);
    // The sample editor page's edits of the selected zone's sample, in edit
    // mode only. Those over the selection say "Nothing selected!" without
    // one; cut and delete refuse to take the whole sample. Each edit is a
    // step of the zone's edit history, which StepEditHistory walks (negative
    // back, positive forward).
    void CutOrCopySelection(bool cut);
    void PasteIntoSelection();
    void DeleteSelection();
    void CropSelection();
    void DuplicateSelection();
    // The transform of the page's button (fade in, fade out, silence,
    // reverse, DC removal, normalize).
    void TransformSelection(int32_t buttonId);
    void StepEditHistory(int32_t step);
    // The selected zone's sample in the external wave editor of the options,
    // refused in edit mode and for a sample without a file of its own. The
    // engine plays on; the ticks watch the editor, and when it is done the
    // zone reads its file again if it changed.
    void EditWithExternalEditor();
    bool IsExternalEditorRunning() const;
    // The snap menu's entries for the zone's snap mode; the command menu's
    // loop tools, empty in edit mode.
    void BuildSnapMenu();
    void BuildCommandMenu();
    // A snap entry chosen: that snap mode, or none when it was the zone's.
    void ChooseSnapMode(int32_t entry);
    // A command menu entry on the selected zone, or on every selected zone
    // for those of the sub-menu; each one undo step.
    void RunCommand(int32_t entry);
    // The view centred on the target; onto the loop it zooms to show the
    // current loop from the left edge. The loop targets need a playing loop.
    void NavigateView(int32_t target);
    // Null without the tab area in the form.
    LoopEditSubForm* GetTabArea() const;
    // Null while another tab shows.
    SESampleLoop* GetLoopPage() const;
    SEZoneEnvelopes* GetEnvelopePage() const;
    SETempoSync* GetSyncPage() const;
    SEWaveEdit* GetEditPage() const;
    // The loop tab until the tab area shows one.
    int32_t GetShownTab() const;
    // The selected zone's slice grid off, fixed or automatic; 0 when the
    // zone took the mode, -1 otherwise. A grid switched on takes the mode
    // it had last (fixed at first).
    int32_t SetGridMode(int32_t mode);
    int32_t GetLastGridMode() const { return lastGridMode_; }
    // Tells the form manager the instrument changed.
    void NotifyProgramChanged();
    // Null without the view in the form.
    WaveFormForm* GetWaveView() const { return waveView_; }
    SelectionCtrl* GetSelectionOverlay() const { return selection_; }
    // The selection shows the frames the view shows.
    void SyncSelectionOverlay();
    bool IsZoomModeOn() const;
    // A double click on the waveform: the mapping editor in place of this one.
    void SwitchToMappingEditor();

    BProgram* program() const;
    // The instrument's selected zone, null without one; its index in `zoneIndex`.
    BZone* selectedZone(int32_t* zoneIndex = nullptr) const;

private:
    bool inPopup_ = false;
    void showSample();
    // The edit's value to the zone: one undo step for a gesture.
    void applyRangeEdit(int32_t controlId, bool final);
    void followPointer(const void* moveRecord);
    void countHover();
    // Enabled unless the zone is a script's.
    void updateToolRow();

    LabelHoverHint hoverHint_;
    void attachWaveView();
    void refreshWaveView();
    void applyZoomMode();
    // The selected zone of a sample edit, -1 when the edit may not run (the
    // user told why); `whole`: the selection may cover the whole sample.
    struct SelectionEdit {
        int32_t zoneIndex = -1;
    };
    SelectionEdit prepareSelectionEdit(bool whole) const;
    // After an edit: the view fits the new sample.
    void showEditedSample();

    LoopEditSubFormCtrl* tabArea_ = nullptr;
    int32_t lastGridMode_ = 1;
    // The external wave editor's session and the zone it edits.
    std::unique_ptr<ExternalWaveEditor> externalEditor_;
    int32_t externalEditZone_ = -1;
    void watchExternalEditor();
    bool onMenuControl(int32_t controlId, int32_t code, void* data);
    // The loop of the zone's editors when it plays; null otherwise.
    const BLoop* playingCurrentLoop(const BZone& zone) const;
    void copyRangeValueToSelectedZones(int32_t controlId);
    WaveFormForm* waveView_ = nullptr;
    SelectionCtrl* selection_ = nullptr;
    // Where the loop started when a drag of its start began; -1 between drags.
    int64_t loopStartAnchor_ = -1;
    // Where the loop ended when a drag of its end began; -1 between drags.
    int64_t loopEndAnchor_ = -1;
};

#pragma once
// The scripted panel of an instrument's script slot: one widget per control
// the script declares, laid out on the script grid or at its pixel position,
// following the script's values and texts, and telling the engine what the
// user did so that the control's ui_control callback runs. UI thread only.

#include "tessaroui/panels/Module.h"
#include "tessaroui/editor/ScriptPictureLookup.h"
#include "tessaroui/editor/ScriptUIGrid.h"

#include "tessaroui/editor/EffectMeterSubscription.h"

#include "formats/files/BPath.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BParScript;
class SmoothWFDisplay;

namespace OV::VUX {
class Control;
class LabelControl;
}
namespace OV::UIA {
class Picture;
struct MouseButtonRecord;
struct MouseMoveRecord;
}
namespace QL {
class QLFoldersSubFormControl;
class Tree;
}

class ScriptUIModule : public Module {
public:
    static constexpr const char* kTypeName = "ScriptUIModule";
    // Out of line: the file selectors own trees this header only names.
    ScriptUIModule();
    ~ScriptUIModule() override;
    static constexpr int32_t kWidth = 633;
    // The multi's panel has no instrument column: its grid starts at 66.
    static constexpr int32_t kGridOriginX = 72;
    static constexpr int32_t kMultiGridOriginX = 66;
    static constexpr int32_t kGridOriginY = 6;
    static constexpr int32_t kPixelOriginX = 6;
    static constexpr int32_t kPixelOriginY = 4;
    static constexpr uint32_t kBackgroundColour = 0xFF3A3E42;
    // The sub-forms of the script knob, value edit and slider.
    static constexpr int32_t kKnobFormId = 115;
    static constexpr int32_t kValueEditFormId = 85;
    static constexpr int32_t kSliderFormId = 164;
    // Behind a label that names no picture, and behind value edits, tables
    // and waveforms that name none.
    static constexpr int32_t kDefaultLabelPicture = 349;
    static constexpr int32_t kDefaultBackgroundPicture = 72;

    // The header: the editor's switch, the lock lamp, the bypass switch and
    // the slot's preset menu.
    static constexpr int32_t kHeaderWidth = 66;
    static constexpr int32_t kEditButtonId = 9;
    static constexpr int32_t kLockIndicatorId = 1;
    static constexpr int32_t kBypassId = 11;
    static constexpr int32_t kPresetMenuId = 16;
    static constexpr const char* kInvalidPassword = "invalid password";

    // Front-end kinds of the controls the panel shows.
    enum Kind : int32_t {
        kButton = 1, kKnob = 2, kMenu = 3, kValueEdit = 4, kLabel = 5, kTable = 6, kWaveForm = 7, kWaveTable = 8, kSlider = 9,
        kTextEdit = 10, kFileSelector = 11,
        kSwitch = 12, kXYPad = 13, kLevelMeter = 14, kMouseArea = 15, kPanel = 16
    };

    void SetScript(int32_t programIndex, int32_t scriptSlot);
    int32_t GetProgramIndex() const override { return programIndex_; }
    // A panel of the multi's scripts, which program index -1 names.
    bool ShowsMultiScripts() const { return multi_; }
    int32_t GetScriptSlot() const { return scriptSlot_; }
    // Presets address the shown script slot.
    int32_t GetSlotIndex() const override { return scriptSlot_; }
    // An instrument script preset, or the multi's, which the rack holds.
    int32_t GetPresetType() override;
    int32_t GetPresetProgramIndex() override;

    void initialize() override;
    void release() override;
    // The tick rebuilds after a layout change and refreshes after a value change.
    bool onEvent(int32_t event, void* record, intptr_t extra) override;
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override;
    void RefreshFromEngine() override;
    // The panel's colour, then the instrument's wallpaper moved up by the
    // script's skin offset.
    void drawBackground(OV::UIA::Picture& picture, const OV::GP::Rect& full, const OV::GP::Rect& clip) override;

    // Whether the slot's source may be shown: true without a lock or once
    // unlocked, else after the right password (a wrong one is refused).
    bool RequestUnlock();
    // The header's switches: the editor opened (asking for a locked slot's
    // password) or closed, the script bypassed.
    void OnEditButton(bool on);
    void OnBypassSwitch(bool on);

    // rebuild: new widgets from the declarations; else layout and values again.
    void RebuildScriptUI(bool rebuild);
    // The height the script asks for: its pixel height, or its rows of 42.
    int32_t GetPanelHeight() const;
    // What that height comes from: the grid rows the layout uses, and the
    // script's own height in pixels (4 or less: none).
    int32_t GetRowCount() const { return rowCount_; }
    int32_t GetPixelHeight() const { return pixelHeight_; }
    // A pixel height of 4 or less is none: then rows x 42 + 11.
    static int32_t PanelHeightFor(int32_t rows, int32_t pixels);
    // The colour the instrument's scripts gave the panel, else its own.
    uint32_t PanelColour() const;
    // The widget of a control; null when the panel made none.
    OV::VUX::Control* GetWidget(int32_t kind, int32_t index) const;
    const ScriptUIGrid& GetGrid() const { return grid_; }
    // The form font a script font type names: 1 to 25 the form's fonts, 6789
    // and up the fonts the script made from its pictures; 69 for the rest.
    uint32_t ResolveFontType(int32_t fontType) const;
    // A picture of the instrument's resources by the name the script gave;
    // -1 when there is none (a multi script has no resources).
    int32_t FindScriptPicture(const std::string& name);
    bool HasWidgets() const { return !widgets_.empty(); }

    // Widget ids: kind x 1000 + index + 1, unique on the panel; file
    // selectors 985 + script slot x 3 + index.
    static int32_t WidgetId(int32_t kind, int32_t index) { return kind * 1000 + index + 1; }
    static constexpr int32_t kFileSelectorIdBase = 985;
    // What automation knows a knob, slider, switch or XY pad by; -1 for
    // other kinds and indices of 512 and above.
    static int32_t AutomationId(int32_t kind, int32_t scriptSlot, int32_t index);
    // Three file selectors of each of the five shown script slots; they
    // outlive rebuilds while their declaration stays.
    static constexpr int32_t kFileSelectorEntries = 15;
    QL::QLFoldersSubFormControl* GetFileSelector(int32_t scriptSlot, int32_t index) const;

    // Writes the instrument's script MIDI export area to the MIDI drag
    // folder, named after the area, and drags that file out; the file, empty
    // when nothing was written.
    std::filesystem::path DragMidiExportArea(int32_t area);

protected:
    // The multi's panel: program index -1 addresses the multi's scripts.
    explicit ScriptUIModule(bool multi);
    // The script the panel addresses, for the rebuild that follows.
    void ChooseScript(int32_t programIndex, int32_t scriptSlot)
    {
        programIndex_ = programIndex;
        scriptSlot_ = scriptSlot;
    }

private:
    // Whether the panel addresses scripts: an instrument's or the multi's.
    bool showsScripts() const { return programIndex_ >= 0 || multi_; }
    struct Widget {
        int32_t kind = 0;
        int32_t index = 0;
        OV::VUX::Control* control = nullptr;
        // Behind labels, value edits, tables and waveforms: the picture the
        // script names for them, else the panel's own.
        OV::VUX::LabelControl* background = nullptr;
    };
    // The header as the slot is: editor open, locked, bypassed.
    void refreshHeader();
    // The slot the header works on; null while the panel addresses none.
    BParScript* headerSlot() const;
    bool onHeaderEvent(int32_t controlId, int32_t code);
    void selectHelpAt(const OV::UIA::MouseMoveRecord& move);
    // A press arms the drag-source labels under it; a later move inside one
    // drags its export area. True when the press armed one.
    bool armMidiDrags(const OV::UIA::MouseButtonRecord& press);
    void startArmedMidiDrag(const OV::UIA::MouseMoveRecord& move);
    // keepFileSelectors: a rebuild, which keeps those still declared.
    void destroyWidgets(bool keepFileSelectors);
    void createFileSelectors();
    void removeFileSelector(int32_t entry);
    void pickFile(int32_t entry, const BPath& file);
    // A text as the project's code page can hold it: what it cannot map
    // becomes "?", the rest is kept.
    static std::string ThroughCodePage(const std::string& text);
    void stepFileSelectors();
    int32_t tagOf(const Widget& widget) const;
    void createWidgets();
    // The script's fonts, each made from its picture; the old ones go back first.
    void makeScriptFonts();
    void releaseScriptFonts();
    // The picture the script names for the control (its id in `id`); null
    // when there is none.
    const OV::UIA::Picture* namedPicture(const Widget& widget, int32_t& id);
    // A label's text in its band and its background over the whole area.
    void placeLabel(const Widget& widget, const OV::GP::Rect& area);
    void applySliderPicture(const Widget& widget);
    // Each background shown with its widget unless the script hides it;
    // those of value edits, tables and waveforms frame their widgets.
    void placeBackgrounds();
    // Draws the widgets in the order of the panel tree, each panel's
    // children by layer; all then share one toolkit layer.
    void orderWidgets();
    // The wallpaper's picture and the skin offset, read at each refresh.
    void readWallpaper();
    void layoutGrid();
    void placeWidgets();
    void placeWidget(const Widget& widget, int32_t x, int32_t y, bool grid);
    // Moves each widget by the offsets of the panels it sits in and hides
    // those of hidden panels.
    void applyPanels();
    void refreshValues();
    void refreshMenu(const Widget& widget);
    void refreshValueEdit(const Widget& widget);
    void refreshSlider(const Widget& widget);
    void refreshTextEdit(const Widget& widget);
    bool onValueEditEvent(const Widget& widget, const void* data);
    bool onTextEditEvent(const Widget& widget);
    void refreshTable(const Widget& widget);
    void refreshWaveForm(const Widget& widget);
    void refreshWaveTable(const Widget& widget);
    bool onWaveFormEvent(const Widget& widget, const void* data);
    // The zone's slices as notes from the script's start note, in a MIDI file
    // named after the zone's sample, dragged out for another program.
    void dragWaveFormMidi(const SmoothWFDisplay& display);
    void refreshXYPad(const Widget& widget);
    void refreshMouseArea(const Widget& widget);
    void refreshLevelMeter(const Widget& widget);
    // Each tick: the shown meters take their sources' levels.
    void feedLevelMeters();
    // The effect slot a meter reads, as the meter requests name it; program
    // -1 when the meter reads a bus or names no effect slot.
    EffectMeterSubscription::Place meterPlace(int32_t meterIndex) const;
    void releaseMeterSubscriptions();
    bool onXYPadEvent(const Widget& widget);
    void onSwitchEvent(const Widget& widget);
    bool onTableEvent(const Widget& widget, const void* data);
    bool onMouseAreaEvent(const Widget& widget, const void* data);
    const Widget* findWidget(int32_t controlId) const;
    int32_t readInt(int32_t kind, int32_t index, int32_t code, int32_t element = -1) const;
    double readReal(int32_t kind, int32_t index, int32_t code, int32_t element) const;
    std::string readText(int32_t kind, int32_t index, int32_t code, int32_t element = -1) const;
    // merge: a drag's move, whose callback may join one that still waits.
    void sendValue(int32_t kind, int32_t index, int32_t value, bool merge = false);
    // The modifier keys of the user's change, which the script reads with the
    // control's key parameters; stored before the callback is queued.
    void storeModifiers(int32_t kind, int32_t index, uint32_t modifiers);
    // Parameter 708 for a gesture on a knob, slider, switch or XY pad.
    void noticeAutomation(const Widget& widget, float value, bool last, bool first);
    void queueCallback(int32_t kind, int32_t index, int32_t mouseEventType = 0, int32_t mouseOver = 0,
                       bool merge = false);

    const bool multi_ = false;
    const int32_t gridOriginX_ = kGridOriginX;
    int32_t programIndex_ = -1;
    int32_t scriptSlot_ = 0;
    int32_t rowCount_ = 1;
    // Rows the last automatic layout counted; 0 before the first.
    int32_t laidOutRows_ = 0;
    int32_t pixelHeight_ = 0;
    // Label indices a press armed as drag sources.
    std::vector<int32_t> armedLabels_;
    uint32_t backgroundColour_ = kBackgroundColour;
    int32_t wallpaperId_ = -1;
    int32_t skinOffset_ = 0;
    bool built_ = false;
    std::vector<Widget> widgets_;
    // By level meter index: what each meter on an effect slot asked for.
    std::vector<std::unique_ptr<EffectMeterSubscription>> meterSubscriptions_;
    ScriptUIGrid grid_;
    ScriptPictureLookup pictures_;
    // Font type 6789 + n -> the pool's font for the script's font n.
    std::map<int32_t, uint32_t> scriptFonts_;
    struct FileSelector {
        QL::QLFoldersSubFormControl* widget = nullptr;
        std::unique_ptr<QL::Tree> tree;
        std::string base;
        int32_t fileType = 0;
        int32_t columnWidth = 0;
    };
    std::vector<FileSelector> fileSelectors_;
};

/*
 * Builds the controls a script declares, lays them out and sends the user's edits back to the
 * script. The engine holds the values: on a tick, RefreshFromEngine either rebuilds all controls
 * or places and fills the existing ones again from the script's properties. widgets_ ties each
 * control to its script kind and index, and ids, grid tags and property reads follow from that
 * pair. In the other direction onControlEvent finds the widget by id, stores the value, queues the
 * script's callback and, for knobs, sliders, switches and XY pads, reports the change as
 * automation.
 */
#include "tessaroui/editor/ScriptUIModule.h"

#include "engine/face/BBusSection.h"
#include "engine/face/BEngineOperations.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BProcessingLocks.h"
#include "gp/TextConversion.h"
#include "gp/TextEncoding.h"
#include "tessaroui/panels/DynamicFontPool.h"
#include "tessaroui/panels/DynamicPictureRegistry.h"
#include "tessaroui/browser/QLFoldersForm.h"
#include "tessaroui/editor/MidiDragFile.h"
#include "tessaroui/widgets/ButtonMenuControl2.h"
#include "tessaroui/widgets/KnobEventInfo.h"
#include "tessaroui/widgets/ScriptButton.h"
#include "tessaroui/widgets/ScriptLevelMeter.h"
#include "tessaroui/widgets/ScriptMenu.h"
#include "tessaroui/widgets/ScriptMouseArea.h"
#include "tessaroui/widgets/ScriptPlainWidgets.h"
#include "tessaroui/widgets/ScriptSlider.h"
#include "tessaroui/widgets/ScriptSliderSubForm.h"
#include "tessaroui/widgets/ScriptTable.h"
#include "tessaroui/widgets/ScriptXYPad.h"
#include "tessaroui/widgets/ValueEditEventInfo.h"
#include "uia/Event.h"
#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/ValueEditControl.h"
#include "vux/resource/PictureManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <cmath>

namespace script_ui_module {

namespace VUX = OV::VUX;

// The front end's property codes.
constexpr int32_t kName = 0;
// Its form depends on the kind: a text for labels, a real number for each coordinate of an XY pad,
// one integer for each column of a table, and a single integer for knobs, sliders, switches,
// buttons, menus and value edits.
constexpr int32_t kValue = 1;
// Counted from 0. A negative column or row is no request, so the control goes to the first free
// area in the second layout pass.
constexpr int32_t kGridX = 2;
constexpr int32_t kGridY = 3;
constexpr int32_t kPosX = 4;
constexpr int32_t kPosY = 5;
// Non-zero takes the control out of the grid: it reserves no cells and stands at kPosX and kPosY.
constexpr int32_t kPixelMode = 6;
constexpr int32_t kHidden = 7;
constexpr int32_t kHideFlags = 8;
// Hide flag 1 hides a control's background.
constexpr int32_t kHideBackground = 1;
constexpr int32_t kGridWidth = 9;
constexpr int32_t kGridHeight = 10;
// Not kWidth: inside the panel's members that name is the panel's own width.
constexpr int32_t kWidthCode = 11;
constexpr int32_t kHeight = 12;
constexpr int32_t kPictureCode = 13;
constexpr int32_t kDefault = 16;
constexpr int32_t kItemCount = 17;
// Read with the item's index as element, like kItemVisible.
constexpr int32_t kItemText = 18;
constexpr int32_t kItemVisible = 20;
constexpr int32_t kMinimum = 21;
constexpr int32_t kMaximum = 22;
constexpr int32_t kDisplayRatio = 23;
constexpr int32_t kShowArrows = 24;
constexpr int32_t kTableRange = 26;
constexpr int32_t kActiveIndex = 30;
constexpr int32_t kPictureState = 51;
constexpr int32_t kFontType = 52;
constexpr int32_t kTextPositionY = 59;
constexpr int32_t kTextAlignment = 60;
constexpr int32_t kZoneId = 27;
constexpr int32_t kWaveFlags = 28;
constexpr int32_t kPlayCursor = 29;
constexpr int32_t kItemValue = 31;
constexpr int32_t kDragStartNote = 32;
constexpr int32_t kWaveColour = 33;
constexpr int32_t kWaveVisMode = 34;
constexpr int32_t kWaveCursorColour = 47;
// A wavetable's look: its display mode, the projection of its stack, and
// its four gradient ends (the stack's first and last frame, the shown
// frame's start and end), each colour with its alpha code after it.
constexpr int32_t kWaveTableMode = 36;
constexpr int32_t kWaveTableZone = 35;
constexpr int32_t kParallaxX = 45;
constexpr int32_t kParallaxY = 46;
constexpr int32_t kStackFirstColour = 37;
constexpr int32_t kStackLastColour = 39;
constexpr int32_t kCurrentStartColour = 41;
constexpr int32_t kCurrentEndColour = 43;
constexpr int32_t kSliceMarkerColour = 48;
// Must stay one above kBackgroundColourCode: the wavetable reads a colour's alpha at its code plus
// one, while the waveform uses this name.
constexpr int32_t kBackgroundAlpha = 63;
constexpr int32_t kBarColour = 64;
// The waveform's slice values count millionths.
constexpr float kSliceUnit = 0.000001f;
constexpr int32_t kAcceptAudio = 96;
constexpr int32_t kAcceptMidi = 97;
constexpr int32_t kAcceptArrays = 98;
constexpr int32_t kReceiveDragEvents = 99;
// Not kBackgroundColour: inside the panel's members that is the panel's own colour.
constexpr int32_t kBackgroundColourCode = 62;
// These four say what a level meter shows. Group and slot both at -1 mean an output level;
// otherwise they lead to an effect whose reduction is shown.
constexpr int32_t kSourceGroup = 77;
constexpr int32_t kSourceSlot = 78;
constexpr int32_t kSourceBus = 79;
constexpr int32_t kSourceChannel = 80;
constexpr int32_t kVertical = 81;
constexpr int32_t kRangeMinimum = 82;
constexpr int32_t kRangeMaximum = 83;
constexpr int32_t kOnColour = 84;
constexpr int32_t kOffColour = 85;
constexpr int32_t kPeakColour = 86;
constexpr int32_t kOverloadColour = 87;
// The script's level meter ranges count millionths of full scale.
constexpr float kRangeUnit = 0.000001f;
// The main output's generic index, as attach_level_meter stores it.
constexpr int32_t kMainOutput = 20;
// An XY coordinate's flag that hides its cursor.
constexpr int32_t kHideCursor = 0x20;
// An XY pad's mouse mode and its pointer travels in thousandths.
constexpr int32_t kXYMouseMode = 89;
constexpr int32_t kXYMouseBehaviourX = 90;
constexpr int32_t kXYMouseBehaviourY = 91;
// The control parameter that names a cursor's picture (not a picture id).
constexpr int32_t kXYCursorPictureParameter = 94;
// Below one thousandth the pad follows the pointer one to one.
constexpr double XYSensitivity(int32_t thousandths)
{
    // 1500 gives 1.5 and 1 gives 0.001, while 0 and negative numbers give 1.0.
    return thousandths < 1 ? 1.0 : double(thousandths) / 1000.0;
}
// A mouse area's drop lists, each filled whole after a drop.
constexpr int32_t kDropListSize = 512;
constexpr int32_t kZLayer = 95;
constexpr int32_t kPanelId = 100;
constexpr int32_t kParentPanel = 101;
// The largest int32_t, so it has to be compared before 3 is added to a layer; the sum would
// overflow.
constexpr int32_t kLayerNotSet = 2147483647;
// A script declares at most 999 controls of a kind.
constexpr int32_t kMaxWidgetsPerKind = 999;

// Tag bases of the grid cells, by kind.
constexpr int32_t TagBase(int32_t kind)
{
    // The bases lie at least 1000 apart and a kind has at most 999 controls, so the tags of two
    // kinds placed in the grid cannot meet. A tag identifies its control without a second table:
    // button 4 has 1004. A new grid kind needs a base of its own, since 0 marks a free cell.
    switch (kind) {
    case ScriptUIModule::kButton: return 1000;
    case ScriptUIModule::kValueEdit: return 2000;
    case ScriptUIModule::kMenu: return 3000;
    case ScriptUIModule::kLabel: return 4000;
    case ScriptUIModule::kKnob: return 5000;
    case ScriptUIModule::kTable: return 6000;
    case ScriptUIModule::kSlider: return 7000;
    case ScriptUIModule::kSwitch: return 8000;
    case ScriptUIModule::kWaveForm: return 9000;
    case ScriptUIModule::kFileSelector: return 12000;
    case ScriptUIModule::kTextEdit: return 10000;
    case ScriptUIModule::kXYPad: return 13000;
    case ScriptUIModule::kLevelMeter: return 11000;
    case ScriptUIModule::kWaveTable: return 14000;
    default: return 0;
    }
}

// The kinds in the order the grid takes their requests and auto-placements;
// mouse areas always stand at their pixel positions.
constexpr int32_t kLayoutOrder[] = {ScriptUIModule::kLabel,     ScriptUIModule::kFileSelector,
                                    ScriptUIModule::kTable,     ScriptUIModule::kWaveForm,
                                    ScriptUIModule::kWaveTable,
                                    ScriptUIModule::kButton,    ScriptUIModule::kMenu,    ScriptUIModule::kValueEdit,
                                    ScriptUIModule::kKnob,      ScriptUIModule::kSlider,  ScriptUIModule::kSwitch,
                                    ScriptUIModule::kLevelMeter, ScriptUIModule::kTextEdit, ScriptUIModule::kXYPad};

// Fonts of the script widgets: 56 the on face, 69 the off face and texts.
constexpr uint32_t kTextFont = 69;
// A label's text keeps at least this much of its height.
constexpr int32_t kLabelBandHeight = 15;
// The scroll bars of a label of several lines.
constexpr uint32_t kLabelPaneColour = 0xFFA0A0A0;
// Background labels: their widget's id above this.
constexpr int32_t kBackgroundIdBase = 20000;
// The font type of the script's first own font (get_font_id).
constexpr int32_t kFirstScriptFontType = 6789;
// Given to buttons and switches together with the lit colour as the two faces of ScriptButton.
constexpr uint32_t kButtonColour = 0xFF50565C;
// An on button is lit, for the dark text of the on state.
constexpr uint32_t kButtonOnColour = 0xFFC8CCD0;

// The kinds that take the grid size the script gives them. A level meter
// reserves all the cells it is drawn over, so it never covers another control.
bool IsMultiCell(int32_t kind)
{
    // For a kind not listed here layoutGrid reserves one cell, or two rows for a knob, whatever
    // size the script gives. placeWidgets asks the same question when it clears cells, so both
    // must agree.
    return kind == ScriptUIModule::kLabel || kind == ScriptUIModule::kTable || kind == ScriptUIModule::kXYPad ||
           kind == ScriptUIModule::kLevelMeter ||
           kind == ScriptUIModule::kWaveForm || kind == ScriptUIModule::kWaveTable ||
           kind == ScriptUIModule::kFileSelector ||
           kind == ScriptUIModule::kMouseArea || kind == ScriptUIModule::kTextEdit;
}

// The value edit's and the slider's empty height and width in the grid.
constexpr int32_t kValueEditHeight = 18;
// One column of 92 less the gap of 5.
constexpr int32_t kPlainWidth = 87;


// Halves go away from zero: 2.5 sends 3, -2.5 sends -3.
int32_t RoundedValue(float value)
{
    return static_cast<int32_t>(std::lround(value));
}

} // namespace script_ui_module

using namespace script_ui_module;

void ScriptUIModule::SetScript(int32_t programIndex, int32_t scriptSlot)
{
    // The same script again is left alone only once it was built, so a repeated call can still
    // bring up a panel that has no widgets yet.
    if (programIndex == programIndex_ && scriptSlot == scriptSlot_ && built_)
        return;
    ChooseScript(programIndex, scriptSlot);
    // Before initialisation only the choice is kept; initialize() then does the first build.
    if (isInitialised())
        RebuildScriptUI(true);
}

void ScriptUIModule::initialize()
{
    Module::initialize();
    // A colour change initialises the form again: it finds the colour set.
    backgroundColour_ = PanelColour();
    setBackgroundColor(backgroundColour_);
    // Any of these may be missing from the form, so each is tested. They report to onControlEvent,
    // which hands them to onHeaderEvent.
    for (int32_t id : {kEditButtonId, kBypassId, kPresetMenuId})
        if (VUX::Control* control = findControl(id)) control->addListener(this);
    // The lamp only shows the lock, so it takes no clicks.
    if (VUX::Control* lamp = findControl(kLockIndicatorId)) lamp->setEnabled(false);
    if (showsScripts())
        RebuildScriptUI(true);
}

void ScriptUIModule::release()
{
    armedLabels_.clear();
    // File selectors go too, unlike in a rebuild. The widgets are removed before the script's
    // fonts are given back, because they still use those font ids, and all of this comes before
    // the base class releases the form.
    destroyWidgets(false);
    releaseScriptFonts();
    Module::release();
}

bool ScriptUIModule::onEvent(int32_t event, void* record, intptr_t extra)
{
    if (event == OV::UIA::WindowEvent::kMouseMove && record != nullptr) {
        selectHelpAt(*static_cast<const OV::UIA::MouseMoveRecord*>(record));
        startArmedMidiDrag(*static_cast<const OV::UIA::MouseMoveRecord*>(record));
    }
    // A press that arms a label ends here and is not passed to the base class. Moves are passed on
    // after the help and the drag have seen them.
    if (event == OV::UIA::WindowEvent::kMouseButton && record != nullptr &&
        armMidiDrags(*static_cast<const OV::UIA::MouseButtonRecord*>(record)))
        return true;
    // Only the tick goes to Form directly, past Module's own handling.
    if (event != OV::VUX::ToolkitEvent::kTick)
        return Module::onEvent(event, record, extra);
    // The script's flags, not the parameter marks, say what to refresh.
    const bool handled = OV::VUX::Form::onEvent(event, record, extra);
    // Comes after the form's own tick, because it may delete and recreate the controls the form
    // holds.
    RefreshFromEngine();
    return handled;
}

// The info bar shows the help of the control under the pointer at its next
// tick; one without help keeps what was shown.
void ScriptUIModule::selectHelpAt(const OV::UIA::MouseMoveRecord& move)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr || !showsScripts()) return;
    // The first visible match in creation order decides, so overlapping controls ask for one help
    // text. The right and bottom edges count as outside.
    for (const Widget& w : widgets_) {
        const OV::GP::Rect& rect = w.control->getRect();
        if (!w.control->isVisible() || move.x < rect.left || move.x >= rect.right || move.y < rect.top ||
            move.y >= rect.bottom)
            continue;
        engine->ShowScriptControlHelp(programIndex_, scriptSlot_, w.kind, w.index);
        return;
    }
}

void ScriptUIModule::RefreshFromEngine()
{
    BEngineOperations* engine = GetEngine();
    // While CanRefreshNow() says no, the engine's flags are not taken, so a change made in the
    // meantime is still found at a later tick.
    if (engine == nullptr || !showsScripts() || !CanRefreshNow())
        return;
    if (const uint32_t colour = PanelColour(); colour != backgroundColour_) {
        backgroundColour_ = colour;
        setBackgroundColor(colour);
    }
    // A full rebuild already places and fills everything, so the tick ends with it and the meters
    // are fed at the next one.
    if (!built_ || engine->IsScriptUIRebuildNeeded(programIndex_, scriptSlot_)) {
        RebuildScriptUI(true);
        return;
    }
    // Changed properties keep the existing controls and only repeat their layout and values; that
    // also covers moved, hidden or resized controls.
    if (engine->TakeScriptPropertiesChanged(programIndex_, scriptSlot_))
        RebuildScriptUI(false);
    feedLevelMeters();
}

// With rebuild false the controls stay and only the second half runs. Its order matters:
// layoutGrid fills the grid placeWidgets reads, applyPanels shifts the rectangles placeWidgets has
// just set, and placeBackgrounds needs the final rectangles and visibility. Running applyPanels
// twice without placeWidgets in between would shift the controls twice.
void ScriptUIModule::RebuildScriptUI(bool rebuild)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr)
        return;
    // Pictures saved into the folder since are read again at their next use.
    if (programIndex_ >= 0 && pictures_.Follow(engine->GetInstrumentResourcesFolder(programIndex_)))
        if (DynamicPictureRegistry* registry = DynamicPictureRegistry::installed())
            registry->markAllForReload();
    if (rebuild) {
        // Cleared first: a layout change while this runs asks again.
        engine->ClearScriptUIRebuildPending(programIndex_, scriptSlot_);
        engine->ClearScriptUIChanged(programIndex_, scriptSlot_);
        // File selectors outlive a rebuild. createWidgets only looks them up, so
        // createFileSelectors has to run before it, and the fonts are made first so that font
        // types resolve when the values are filled in.
        destroyWidgets(true);
        makeScriptFonts();
        createFileSelectors();
        createWidgets();
        orderWidgets();
        built_ = true;
    }
    layoutGrid();
    placeWidgets();
    applyPanels();
    refreshHeader();
    placeBackgrounds();
    readWallpaper();
    refreshValues();
    invalidateAll();
}

std::string ScriptUIModule::ThroughCodePage(const std::string& typed)
{
    // A round trip from UTF-8 to the system's ANSI code page and back. A character the code page
    // lacks does not come back as it was typed, so the script gets text its code page can hold.
    const std::string ansi = OV::GP::convertFromUTF8(typed.c_str(), typed.size(), OV::GP::kSystemAnsi);
    return OV::GP::convertToUTF8(ansi.c_str(), ansi.size(), OV::GP::kSystemAnsi);
}

uint32_t ScriptUIModule::ResolveFontType(int32_t fontType) const
{
    // The script's fonts count up from 6789 in the order they were asked for: 6790 is the second.
    // A type whose picture was not found is absent from the map and uses font 69.
    if (fontType >= kFirstScriptFontType) {
        const auto made = scriptFonts_.find(fontType);
        return made != scriptFonts_.end() ? made->second : kTextFont;
    }
    // By font type 1 to 25; 0 and the rest use the standard face.
    static constexpr uint32_t kFonts[26] = {69,  95,  96,  97,  106, 103, 107, 104, 105, 110, 108, 109, 38,
                                            111, 112, 115, 113, 114, 116, 117, 118, 119, 120, 121, 122, 123};
    // Type 4 gives font 106. Negative types and those from 26 up to the first script font give 69.
    return fontType >= 0 && fontType < 26 ? kFonts[fontType] : kTextFont;
}

int32_t ScriptUIModule::FindScriptPicture(const std::string& name)
{
    DynamicPictureRegistry* registry = DynamicPictureRegistry::installed();
    OV::VUX::PictureManager* manager = getPictureManager();
    BEngineOperations* engine = GetEngine();
    // An empty name means that no picture is set, so it returns -1 without a message.
    if (registry == nullptr || manager == nullptr || engine == nullptr || name.empty())
        return -1;
    const auto report = [&](const std::string& text) { engine->ReportScriptPanelMessage(programIndex_, text); };
    if (programIndex_ < 0) {
        // The multi's scripts have no library: the user's pictures.
        const int32_t id = ScriptPictureLookup::IsPlainName(name) ? registry->loadPictureByName(*manager, name, 0) : -1;
        if (id < 0)
            report(fmt::format("Picture with name \"{}\" could not be found!", name));
        return id;
    }
    // An instrument with a resource folder looks there and nowhere else in this method; the
    // library lookup below serves those without one.
    if (pictures_.HasFolder())
        return pictures_.Find(*manager, *registry, name, report);
    // Without resources of its own: the pictures of its library, or the user's.
    const BProgram* program = engine->GetProgram(programIndex_);
    // The name is checked before the lookup, as in the multi's branch, so a name that is not plain
    // does not reach the registry here.
    if (program == nullptr || !ScriptPictureLookup::IsPlainName(name))
        return -1;
    return registry->loadPictureByName(*manager, name, program->libraryID);
}

void ScriptUIModule::releaseScriptFonts()
{
    DynamicFontPool* pool = DynamicFontPool::instance(getFontManager(), getPictureManager());
    if (pool == nullptr)
        return;
    // Each entry stands for one acquireFont call. The map is emptied afterwards, so a second call
    // does not give the same font back again.
    for (const auto& [type, font] : scriptFonts_)
        pool->releaseFont(font);
    scriptFonts_.clear();
}

void ScriptUIModule::makeScriptFonts()
{
    BEngineOperations* engine = GetEngine();
    DynamicFontPool* pool = DynamicFontPool::instance(getFontManager(), getPictureManager());
    if (engine == nullptr || pool == nullptr)
        return;
    // The old fonts go first; assigning over their entries would lose the ids and leave them held
    // in the pool.
    releaseScriptFonts();
    // A font whose picture is missing leaves its type to the standard face.
    for (int32_t n = 0, count = engine->GetScriptFontCount(programIndex_, scriptSlot_); n < count; ++n) {
        const int32_t picture = FindScriptPicture(engine->GetScriptFontPictureName(programIndex_, scriptSlot_, n));
        // The type follows the font's position in the script, not the number of fonts made. If
        // font 0 has no picture, font 1 is still type 6790.
        if (picture >= 0)
            scriptFonts_[kFirstScriptFontType + n] = pool->acquireFont(picture);
    }
}

// Gives two answers: id is the picture's id or -1, and the result is its resource. The result can
// be null with a valid id, when the manager has no entry or resource for it, so code that needs
// frame sizes tests the pointer.
const OV::UIA::Picture* ScriptUIModule::namedPicture(const Widget& w, int32_t& id)
{
    id = FindScriptPicture(readText(w.kind, w.index, kPictureCode));
    const OV::VUX::PictureManager* manager = getPictureManager();
    const auto* entry = id >= 0 && manager != nullptr ? manager->findEntry(uint32_t(id)) : nullptr;
    return entry != nullptr ? entry->resource() : nullptr;
}

// Splits a label into its text control and its background, each with a rectangle of its own. There
// are three outcomes: a scrolling pane for a tall label without a picture, a text on the default
// picture, or a text on the script's picture. A label moves between them when its properties
// change, so each branch sets what another may have left.
void ScriptUIModule::placeLabel(const Widget& w, const OV::GP::Rect& area)
{
    auto* label = static_cast<ScriptLabelControl*>(w.control);
    VUX::LabelControl* background = w.background;
    // The text takes the part below its position, but never less than a line.
    const int32_t textTop = readInt(w.kind, w.index, kTextPositionY);
    // In an area 39 high a text position of 10 leaves 29, and the text starts 10 below the top. A
    // position of 30 would leave 9, less than 15, so the text takes the bottom 15 instead.
    const OV::GP::Rect band{area.left,
                            area.height() - textTop < kLabelBandHeight ? area.bottom - kLabelBandHeight
                                                                       : area.top + textTop,
                            area.right, area.bottom};
    background->setRect(area);
    int32_t id = -1;
    const OV::UIA::Picture* picture = namedPicture(w, id);
    const int32_t alignment = readInt(w.kind, w.index, kTextAlignment);
    // An alignment outside 0 to 2 is brought to the nearer end, while the rectangle further down
    // tests the value as the script gave it.
    label->setHorizontalAlignment(std::clamp(alignment, 0, 2));
    // Decided by the grid height even for a label placed by pixels, so its pixel height alone does
    // not make it multi-line.
    const bool tall = readInt(w.kind, w.index, kGridHeight) > 1;
    label->setMultiLine(tall);
    if (tall && picture == nullptr) {
        // A text of several lines scrolls in a quiet pane; the background
        // keeps the picture it had.
        label->setRect({band.left + 4, band.top + 3, band.right - 4, band.bottom - 3});
        label->setColor(kLabelPaneColour);
        label->setHorizontalBarColor(kLabelPaneColour);
        label->setVerticalBarColor(kLabelPaneColour);
        label->setVerticalScrollBarMode(1);
        label->setHorizontalScrollBarMode(1);
        return;
    }
    // The label may have been a scrolling pane at the last refresh, so the bars are switched off
    // again.
    label->setVerticalScrollBarMode(0);
    label->setHorizontalScrollBarMode(0);
    // With alignment 0 the text may run 5 past the area's right edge; with any other it ends 5
    // before it.
    label->setRect({band.left + 7, band.top, alignment != 0 ? area.right - 5 : band.right + 5, band.bottom - 2});
    // Without a picture of its own the background goes back to the default one, stretched over the
    // whole area, in case an earlier picture had shrunk it.
    if (picture == nullptr) {
        background->setPictureId(uint32_t(kDefaultLabelPicture));
        background->setBackgroundMode(3);
        background->setFrame(0);
        background->setRect(area);
        return;
    }
    // A picture that cannot stretch sets the background's size in that direction.
    const bool wide = (picture->sliceFlags() & OV::UIA::PictureProperties::kSliceLeftRight) != 0;
    const bool high = (picture->sliceFlags() & OV::UIA::PictureProperties::kSliceTopBottom) != 0;
    // A picture 60 wide that stretches only from top to bottom stays 60 wide from the left edge
    // and takes the area's full height.
    background->setRect({area.left, area.top, wide ? area.right : area.left + picture->getFrameWidth(),
                         high ? area.bottom : area.top + picture->getFrameHeight()});
    background->setPictureId(uint32_t(id));
    // Mode 3 goes with a picture that stretches in at least one direction, mode 2 with one shown
    // at its own size.
    background->setBackgroundMode(wide || high ? 3 : 2);
    background->setFrame(readInt(w.kind, w.index, kPictureState));
}

// Runs after applyPanels, since it copies the widgets' final visibility and rectangles. A label's
// background was already sized by placeLabel, so only its visibility is set here.
void ScriptUIModule::placeBackgrounds()
{
    for (const Widget& w : widgets_) {
        if (w.background == nullptr)
            continue;
        // Either reason hides the background: a hidden widget or the script's hide flag. Testing
        // the bit leaves the other flags without effect here.
        const bool shown = w.control->isVisible() && (readInt(w.kind, w.index, kHideFlags) & kHideBackground) == 0;
        w.background->setVisible(shown);
        w.background->setEnabled(shown);
        if (!shown || w.kind == kLabel)
            continue;
        int32_t id = -1;
        const OV::UIA::Picture* picture = namedPicture(w, id);
        // The picture frames its widget by 3 on every side.
        constexpr int32_t inset = 3;
        const OV::GP::Rect& rect = w.control->getRect();
        w.background->setPictureId(uint32_t(picture != nullptr ? id : kDefaultBackgroundPicture));
        w.background->setBackgroundMode(picture == nullptr || picture->sliceFlags() != 0 ? 3 : 2);
        // The picture state picks the frame of the script's picture only; the default one stays at
        // frame 0.
        w.background->setFrame(picture != nullptr ? readInt(w.kind, w.index, kPictureState) : 0);
        // For value edits and waveforms this gives back the 3 that placeWidget took off each side.
        // A value edit without a width of its own thus gets a frame of 87 by 18.
        w.background->setRect({rect.left - inset, rect.top - inset, rect.right + inset, rect.bottom + inset});
    }
}

void ScriptUIModule::applySliderPicture(const Widget& w)
{
    auto* slider = static_cast<ScriptSlider*>(w.control);
    const int32_t id = FindScriptPicture(readText(w.kind, w.index, kPictureCode));
    // A refresh that names the same picture stops here, so the slider is not set up again each
    // time. When no picture is found the slider keeps what it shows.
    if (id < 0 || id == slider->GetPictureId() || slider->selector() == nullptr)
        return;
    // A slider with a picture is a picture knob: its frames show the value,
    // with no groove behind them.
    slider->selector()->setFixedHandle(true);
    slider->SetPicture(uint32_t(id));
    if (ScriptSliderSubForm* form = slider->subForm())
        if (VUX::Control* groove = form->findControl(ScriptSliderSubForm::kGrooveId))
            groove->setVisible(false);
}

uint32_t ScriptUIModule::PanelColour() const
{
    BEngineOperations* engine = GetEngine();
    // A colour of 0 stands for none set and gives the default, as do the multi and a missing
    // engine. initialize() and the tick both use this, so they agree on what counts as a change.
    const uint32_t colour = engine != nullptr && programIndex_ >= 0 ? engine->GetInstrumentPanelColour(programIndex_) : 0;
    return colour != 0 ? colour : kBackgroundColour;
}

int32_t ScriptUIModule::GetPanelHeight() const
{
    return PanelHeightFor(rowCount_, pixelHeight_);
}

int32_t ScriptUIModule::PanelHeightFor(int32_t rows, int32_t pixels)
{
    // A few pixels are no height the script meant: the rows decide then.
    if (pixels > 4)
        return pixels;
    // Three UI rows give 3 * 2 * 21 + 11 = 137. A pixel height of 5 or more takes precedence over
    // the rows.
    return rows * 2 * ScriptUIGrid::kRowHeight + 11;
}

OV::VUX::Control* ScriptUIModule::GetWidget(int32_t kind, int32_t index) const
{
    // File selectors are kept per script slot and are not looked up by widget id, so they need the
    // slot as well.
    if (kind == kFileSelector)
        return GetFileSelector(scriptSlot_, index);
    return findControl(WidgetId(kind, index));
}

int32_t ScriptUIModule::tagOf(const Widget& w) const
{
    // Each script slot has three numbers for its file selectors: slot 2, index 1 gives 12000 + 6 +
    // 1 = 12007. createWidgets takes no more than three per slot, so two slots do not share a tag.
    return TagBase(w.kind) + (w.kind == kFileSelector ? 3 * scriptSlot_ : 0) + w.index;
}

const ScriptUIModule::Widget* ScriptUIModule::findWidget(int32_t controlId) const
{
    // Only a widget's own control is compared, not its background, so an event is not put down to
    // the label behind it.
    for (const Widget& widget : widgets_)
        if (widget.control != nullptr && widget.control->getId() == controlId)
            return &widget;
    return nullptr;
}

// The three read methods ask for the same property and pick its integer, real or text form.
// element selects a table column, menu item, waveform slice or pad coordinate. Without an engine
// they give 0, 0.0 or an empty text, which callers handle like any other value. Each call goes to
// the engine, nothing is cached.
int32_t ScriptUIModule::readInt(int32_t kind, int32_t index, int32_t code, int32_t element) const
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr)
        return 0;
    return engine->GetScriptControlProperty(programIndex_, scriptSlot_, kind, index, code, element).integer;
}

double ScriptUIModule::readReal(int32_t kind, int32_t index, int32_t code, int32_t element) const
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr)
        return 0.0;
    return engine->GetScriptControlProperty(programIndex_, scriptSlot_, kind, index, code, element).real;
}

std::string ScriptUIModule::readText(int32_t kind, int32_t index, int32_t code, int32_t element) const
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr)
        return {};
    return engine->GetScriptControlProperty(programIndex_, scriptSlot_, kind, index, code, element).text;
}

void ScriptUIModule::destroyWidgets(bool keepFileSelectors)
{
    // The subscriptions belong to the meters by index, so they end together with the widgets and
    // are made anew with them.
    releaseMeterSubscriptions();
    for (const Widget& widget : widgets_) {
        if (widget.background != nullptr)
            deleteControl(widget.background->getId());
        // A file selector is not deleted like the others: it is either kept for the next build or
        // removed by its entry below.
        if (widget.control != nullptr && widget.kind != kFileSelector)
            deleteControl(widget.control->getId());
    }
    // Emptied before anything else runs, because the pointers in it are now invalid. Code that
    // keeps a Widget pointer or reference must not hold it across this call.
    widgets_.clear();
    if (!keepFileSelectors)
        for (int32_t entry = 0; entry < kFileSelectorEntries; ++entry)
            removeFileSelector(entry);
}

// Makes one control for each one the script declares, hidden and with a provisional size;
// layoutGrid and placeWidgets decide later where and whether it shows. The engine is not tested
// again, so callers have to make sure there is one, as RebuildScriptUI does.
void ScriptUIModule::createWidgets()
{
    BEngineOperations* engine = GetEngine();
    const auto count = [&](int32_t kind) {
        return std::min(engine->GetScriptControlCount(programIndex_, scriptSlot_, kind), kMaxWidgetsPerKind);
    };
    const auto add = [&](VUX::Control* control, int32_t kind, int32_t index) {
        // The id follows from kind and index alone, so GetWidget finds a control through the form
        // without searching widgets_.
        control->setId(WidgetId(kind, index));
        control->setRect({0, 0, 87, 18});
        // A set z-layer puts the control 3 above the panel's own layer.
        const int32_t layer = readInt(kind, index, kZLayer);
        control->setLayer(layer != kLayerNotSet ? layer + 3 : 3);
        control->setVisible(false);
        VUX::LabelControl* background = nullptr;
        // Only these four kinds get a separate label as background. For the others the member
        // stays null, which placeBackgrounds and destroyWidgets test.
        if (kind == kLabel || kind == kValueEdit || kind == kTable || kind == kWaveForm) {
            background = new VUX::LabelControl();
            // Offset by the base so that the label's id differs from that of its widget;
            // destroyWidgets deletes each by its own id.
            background->setId(kBackgroundIdBase + WidgetId(kind, index));
            background->setPictureId(uint32_t(kDefaultBackgroundPicture));
            background->setBackgroundMode(3);
            background->setLayer(control->getLayer());
            background->setVisible(false);
            background->setEnabled(false);
            addControl(background);
        }
        addControl(control);
        control->addListener(this);
        // Controls of a kind are added with rising index, and the layout walks this list in order,
        // so the lower index wins when two of a kind ask for the same cell.
        widgets_.push_back({kind, index, control, background});
    };
    // Another script slot's selectors stay hidden.
    for (const FileSelector& selector : fileSelectors_)
        if (selector.widget != nullptr) {
            selector.widget->setVisible(false);
            selector.widget->setEnabled(false);
        }
    // The shown script's file selectors, made before: layer and panel only.
    for (int32_t i = 0, n = std::min(count(kFileSelector), 3); i < n; ++i) {
        QL::QLFoldersSubFormControl* selector = GetFileSelector(scriptSlot_, i);
        if (selector == nullptr)
            continue;
        const int32_t layer = readInt(kFileSelector, i, kZLayer);
        if (layer != kLayerNotSet)
            selector->setLayer(layer + 3);
        // The selector stands in the list like the new widgets, so it takes part in layout and
        // values, but it was not made here and is not deleted through this list.
        widgets_.push_back({kFileSelector, i, selector});
    }
    for (int32_t i = 0, n = count(kLabel); i < n; ++i) {
        auto* label = new ScriptLabelControl();
        label->setEditMode(1);
        label->setFontId(kTextFont);
        label->setBackgroundMode(0);
        add(label, kLabel, i);
    }
    for (int32_t i = 0, n = count(kKnob); i < n; ++i) {
        auto* knob = new ScriptKnob();
        knob->setFormTypeName("ComboKnobSubForm");
        knob->setFormId(kKnobFormId);
        knob->learnable = 0;
        add(knob, kKnob, i);
    }
    for (int32_t i = 0, n = count(kSlider); i < n; ++i) {
        auto* slider = new ScriptSlider();
        slider->setFormTypeName("ScriptSliderSubForm");
        slider->setFormId(kSliderFormId);
        slider->learnable = 0;
        add(slider, kSlider, i);
    }
    for (int32_t i = 0, n = count(kSwitch); i < n; ++i) {
        auto* button = new ScriptButton(ScriptStateFont::kSwitchKind);
        button->setToggles(true);
        button->setBackgroundMode(1);
        button->setTextAlignment(1);
        add(button, kSwitch, i);
        button->SetFaceColours(kButtonColour, kButtonOnColour);
        // The function holds this module's pointer, so the button must not outlive the module. It
        // looks the type up when it is called, so it finds the fonts present at that time and not
        // those at binding.
        button->BindFont(engine, programIndex_, scriptSlot_, i, [this](int32_t type) { return ResolveFontType(type); });
    }
    for (int32_t i = 0, n = count(kButton); i < n; ++i) {
        auto* button = new ScriptButton();
        button->setToggles(true);
        button->setBackgroundMode(1);
        button->setTextAlignment(1);
        add(button, kButton, i);
        // The same two faces as a switch, so the two kinds look alike when on and off.
        button->SetFaceColours(kButtonColour, kButtonOnColour);
        button->BindFont(engine, programIndex_, scriptSlot_, i, [this](int32_t type) { return ResolveFontType(type); });
    }
    for (int32_t i = 0, n = count(kValueEdit); i < n; ++i) {
        auto* edit = new ScriptValueEdit();
        edit->setFormTypeName("ValueEditSubForm");
        edit->setFormId(kValueEditFormId);
        add(edit, kValueEdit, i);
        // The text sits a little up and left in its well, as its font needs.
        if (ValueEditSubForm* form = edit->subForm) {
            form->insetLeft = -1;
            // relayout() has to follow, since the insets are plain fields that move nothing by
            // themselves.
            form->insetTop = -2;
            form->relayout();
        }
    }
    for (int32_t i = 0, n = count(kMenu); i < n; ++i) {
        auto* menu = new ScriptMenu();
        add(menu, kMenu, i);
        menu->BindFont(engine, programIndex_, scriptSlot_, i, [this](int32_t type) { return ResolveFontType(type); });
    }
    for (int32_t i = 0, n = count(kWaveForm); i < n; ++i)
        add(new ScriptWaveFormDisplay(), kWaveForm, i);
    for (int32_t i = 0, n = count(kWaveTable); i < n; ++i)
        add(new ScriptWaveTableDisplay(), kWaveTable, i);
    for (int32_t i = 0, n = count(kTable); i < n; ++i)
        add(new ScriptTable(), kTable, i);
    for (int32_t i = 0, n = count(kXYPad); i < n; ++i)
        add(new ScriptXYPad(), kXYPad, i);
    for (int32_t i = 0, n = count(kMouseArea); i < n; ++i)
        add(new ScriptMouseArea(), kMouseArea, i);
    // Meters show; they take no input.
    for (int32_t i = 0, n = count(kLevelMeter); i < n; ++i) {
        auto* meter = new ScriptLevelMeter();
        meter->setEnabled(false);
        add(meter, kLevelMeter, i);
        // Pushed once per meter in index order, so entry i belongs to level meter i.
        // feedLevelMeters relies on this.
        meterSubscriptions_.push_back(std::make_unique<EffectMeterSubscription>());
    }
    for (int32_t i = 0, n = count(kTextEdit); i < n; ++i) {
        auto* edit = new ScriptTextEdit();
        edit->setEditMode(0);
        edit->setFontId(kTextFont);
        edit->setBackgroundMode(3);
        add(edit, kTextEdit, i);
    }
}

// Turns the tree of panels and layers into one flat stacking order. Panels have no control of
// their own here, so their contents are gathered recursively from the root and brought to the
// front one after another. A widget that no panel of the tree holds is left as createWidgets set
// it.
void ScriptUIModule::orderWidgets()
{
    BEngineOperations* engine = GetEngine();
    // The order in which controls join their panels: panels, then by kind.
    static constexpr int32_t kAttachOrder[] = {kFileSelector, kWaveForm, kWaveTable, kLevelMeter, kLabel, kKnob,
                                               kSlider,       kSwitch,   kButton,     kValueEdit, kMenu,
                                               kTable,        kXYPad,    kMouseArea,  kTextEdit};
    struct Child {
        int32_t layer = 3;
        int32_t panel = -1;
        VUX::Control* control = nullptr;
    };
    const int32_t panelCount =
        std::clamp(engine->GetScriptControlCount(programIndex_, scriptSlot_, kPanel), 0, kMaxWidgetsPerKind);
    std::vector<int32_t> ids(size_t(panelCount), -1);
    std::vector<std::vector<Child>> children(static_cast<size_t>(panelCount));
    // A panel joins a panel of a lower index only; the root (index 0) none.
    const auto panelOf = [&](int32_t id, int32_t before) {
        for (int32_t p = 0; p < before; ++p)
            if (ids[size_t(p)] == id)
                return p;
        return -1;
    };
    for (int32_t i = 0; i < panelCount; ++i) {
        const int32_t z = readInt(kPanel, i, kZLayer);
        // Script layers -3 to 4 become 0 to 7. One outside that range, such as 5, becomes 6, and
        // an unset one 3.
        const int32_t layer = z == kLayerNotSet ? 3 : (z + 3 >= 0 && z + 3 <= 7 ? z + 3 : 6);
        // Passing i as the limit lets a panel join only one already read. That rules out cycles,
        // without which the recursion in collect would not end.
        const int32_t parent = i > 0 ? panelOf(readInt(kPanel, i, kParentPanel), i) : -1;
        if (parent >= 0)
            children[size_t(parent)].push_back({layer, i, nullptr});
        ids[size_t(i)] = readInt(kPanel, i, kPanelId);
    }
    // Children are pushed kind by kind after the child panels, and collect keeps this order within
    // a layer. So on the same layer child panels lie lowest and text edits highest.
    for (const int32_t kind : kAttachOrder)
        for (const Widget& w : widgets_) {
            if (w.kind != kind)
                continue;
            const int32_t parent = panelOf(readInt(w.kind, w.index, kParentPanel), panelCount);
            if (parent >= 0)
                children[size_t(parent)].push_back({w.control->getLayer(), -1, w.control});
        }
    std::vector<VUX::Control*> order;
    // Layer by layer, a child panel adds its whole contents at its own place. A control on layer 7
    // inside a panel of layer 4 therefore still lies below a control on layer 5 beside that panel.
    // A std::function is used because the lambda calls itself.
    const std::function<void(int32_t)> collect = [&](int32_t panel) {
        for (int32_t layer = 0; layer <= 7; ++layer)
            for (const Child& child : children[size_t(panel)]) {
                if (child.layer != layer)
                    continue;
                if (child.control != nullptr)
                    order.push_back(child.control);
                else
                    collect(child.panel);
            }
    };
    // The root is the panel with id 0. Without it there is no tree to follow, and the stacking
    // stays as it was.
    const int32_t root = panelOf(0, panelCount);
    if (root < 0)
        return;
    collect(root);
    // The order holds bare controls, so this map leads from each back to its background.
    std::unordered_map<const VUX::Control*, VUX::LabelControl*> backgrounds;
    for (const Widget& w : widgets_)
        if (w.background != nullptr)
            backgrounds.emplace(w.control, w.background);
    // Each call puts its control above the ones before it, so the end of the list is on top. The
    // layers are already worked into the order; all controls get layer 3 now, since differing
    // layers would cut across the order of the panels.
    for (VUX::Control* control : order) {
        // A background comes right below its widget.
        if (const auto found = backgrounds.find(control); found != backgrounds.end()) {
            found->second->setLayer(3);
            bringControlToFront(found->second);
        }
        control->setLayer(3);
        bringControlToFront(control);
    }
}

// Assigns grid cells and hides what does not fit; the controls are moved only later by
// placeWidgets. It also settles rowCount_, which gives the panel its height when the script sets
// no usable pixel height.
void ScriptUIModule::layoutGrid()
{
    BEngineOperations* engine = GetEngine();
    // The last argument chooses between the height in rows and the height in pixels.
    const int32_t rowSetting = engine->GetScriptUIHeight(programIndex_, scriptSlot_, true);
    pixelHeight_ = engine->GetScriptUIHeight(programIndex_, scriptSlot_, false);
    grid_.Reset(rowSetting);
    // The number of cells to reserve. A knob takes one column and two rows; other kinds outside
    // IsMultiCell take a single cell.
    const auto footprint = [&](const Widget& w, int32_t& width, int32_t& height) {
        width = IsMultiCell(w.kind) ? readInt(w.kind, w.index, kGridWidth) : 1;
        height = IsMultiCell(w.kind) ? readInt(w.kind, w.index, kGridHeight) : (w.kind == kKnob ? 2 : 1);
    };
    const auto hide = [](const Widget& w) {
        w.control->setVisible(false);
        w.control->setEnabled(false);
    };
    // Requested positions first, then the first free area for the rest.
    for (const bool automatic : {false, true}) {
        for (const int32_t kind : kLayoutOrder) {
            for (const Widget& w : widgets_) {
                if (w.kind != kind)
                    continue;
                // A hidden control reserves no cells, so controls placed automatically can move
                // into its space.
                if (readInt(kind, w.index, kHidden) != 0) {
                    hide(w);
                    continue;
                }
                if (readInt(kind, w.index, kPixelMode) != 0)
                    continue;
                const int32_t tag = tagOf(w);
                int32_t column = readInt(kind, w.index, kGridX);
                int32_t row = readInt(kind, w.index, kGridY);
                int32_t width = 1;
                int32_t height = 1;
                footprint(w, width, height);
                // A knob needs two rows, so one asked for in the last row moves up: with 6 rows,
                // row 5 or beyond becomes 4.
                if (kind == kKnob && row >= grid_.GetRows() - 1)
                    row = grid_.GetRows() - 2;
                if (!automatic) {
                    // A request that is taken, outside the grid or negative changes nothing here
                    // and is left to the second pass. Placing it now could take a cell that a
                    // later control asks for.
                    if (column >= 0 && row >= 0 && grid_.IsAreaFree(column, row, width, height))
                        grid_.Fill(column, row, width, height, tag);
                    continue;
                }
                // The cell it asked for holds its own tag, so the first pass has already placed
                // it.
                if (grid_.GetTag(column, row) == tag)
                    continue;
                // FindFreeArea overwrites column and row with the place it found, so Fill marks
                // that place and not the requested one. With no area left the control is hidden.
                if (grid_.FindFreeArea(width, height, column, row))
                    grid_.Fill(column, row, width, height, tag);
                else
                    hide(w);
            }
        }
    }
    // A height set by the script stands as it is, whether the rows are used or not. Only without
    // one does the panel follow its contents.
    if (rowSetting >= 1) {
        rowCount_ = std::min(rowSetting, ScriptUIGrid::kMaxRows / 2);
        return;
    }
    const int32_t rows = grid_.UsedUIRows();
    // The panel grew or shrank: the slot panel and the rack around it take
    // the new height only from a rebuild and a fresh layout of the rack.
    if (laidOutRows_ > 0 && rows != laidOutRows_) {
        engine->InvalidateScriptPanel(programIndex_, scriptSlot_);
        const ModuleNotification everyone{-1, 0};
        NotifyFormManager(&everyone, true);
    }
    rowCount_ = rows;
    // Kept so that the rebuild asked for above finds the same number and does not ask for another.
    laidOutRows_ = rows;
}

void ScriptUIModule::placeWidgets()
{
    const auto byTag = [&](int32_t tag) -> const Widget* {
        for (const Widget& w : widgets_)
            if (tagOf(w) == tag)
                return &w;
        return nullptr;
    };
    // Each grid control once, at its first cell.
    ScriptUIGrid cells = grid_;
    for (int32_t column = 0; column < ScriptUIGrid::kColumns; ++column) {
        for (int32_t row = 0; row < cells.GetRows(); ++row) {
            // Columns and rows are walked upwards, so a control of several cells is met first at
            // its top left cell. Clearing its whole footprint then keeps its other cells from
            // placing it again.
            const Widget* w = byTag(cells.GetTag(column, row));
            if (w == nullptr)
                continue;
            // Column 2, row 3 lies 184 to the right of the grid's origin and 63 below it.
            placeWidget(*w, gridOriginX_ + column * ScriptUIGrid::kColumnWidth,
                        kGridOriginY + row * ScriptUIGrid::kRowHeight, true);
            const int32_t width = IsMultiCell(w->kind) ? readInt(w->kind, w->index, kGridWidth) : 1;
            const int32_t height = IsMultiCell(w->kind) ? readInt(w->kind, w->index, kGridHeight)
                                                        : (w->kind == kKnob ? 2 : 1);
            cells.Clear(column, row, width, height);
        }
    }
    for (const Widget& w : widgets_) {
        // Mouse areas come here whatever their pixel mode says, since they take no part in the
        // grid. A hidden control is skipped, as placeWidget would show it.
        if ((w.kind != kMouseArea && readInt(w.kind, w.index, kPixelMode) == 0) || readInt(w.kind, w.index, kHidden) != 0)
            continue;
        placeWidget(w, kPixelOriginX + readInt(w.kind, w.index, kPosX), kPixelOriginY + readInt(w.kind, w.index, kPosY),
                    false);
    }
}

// Moves the controls inside panels by the panels' offsets and hides those whose panel is hidden.
// It adds to the rectangles placeWidgets has set, so it has to run exactly once after it.
void ScriptUIModule::applyPanels()
{
    BEngineOperations* engine = GetEngine();
    struct Panel {
        int32_t id = 0;
        int32_t x = 0;
        int32_t y = 0;
        bool visible = true;
        bool attached = false;
    };
    std::vector<Panel> panels(static_cast<size_t>(
        std::clamp(engine->GetScriptControlCount(programIndex_, scriptSlot_, kPanel), 0, kMaxWidgetsPerKind)));
    // Offsets add up down the tree; a panel's parent must come before it.
    const auto find = [&](int32_t id, size_t before) -> const Panel* {
        // Only attached panels count, so a panel below an unattached one stays unattached too,
        // along with its controls.
        for (size_t j = 0; j < before; ++j)
            if (panels[j].attached && panels[j].id == id)
                return &panels[j];
        return nullptr;
    };
    for (size_t i = 0; i < panels.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        Panel& panel = panels[i];
        panel.id = readInt(kPanel, index, kPanelId);
        panel.x = readInt(kPanel, index, kPosX);
        panel.y = readInt(kPanel, index, kPosY);
        panel.visible = readInt(kPanel, index, kHidden) == 0;
        const int32_t parent = readInt(kPanel, index, kParentPanel);
        // Id 0 is the root: a panel directly in it keeps its own position as offset.
        if (parent == 0) {
            panel.attached = true;
        } else if (const Panel* up = find(parent, i)) {
            panel.attached = true;
            // The parent comes earlier and already holds its summed offset. A panel at x 5 inside
            // one at x 10 thus ends at 15, and it is shown only if its parent is.
            panel.x += up->x;
            panel.y += up->y;
            panel.visible = panel.visible && up->visible;
        }
    }
    for (const Widget& w : widgets_) {
        const int32_t parent = readInt(w.kind, w.index, kParentPanel);
        // Controls directly in the root are already where they belong.
        if (parent == 0)
            continue;
        const Panel* panel = find(parent, panels.size());
        const auto shift = [&](VUX::Control* control) {
            const OV::GP::Rect& rect = control->getRect();
            control->setRect({rect.left + panel->x, rect.top + panel->y, rect.right + panel->x, rect.bottom + panel->y});
        };
        if (panel != nullptr) {
            shift(w.control);
            // A label's background was placed with it; the others follow their widgets later.
            if (w.kind == kLabel)
                shift(w.background);
        }
        // Outside every panel the tree reaches, or in a hidden one: not shown.
        if (panel == nullptr || !panel->visible) {
            w.control->setVisible(false);
            w.control->setEnabled(false);
        }
    }
}

// Computes the final rectangle for one control, then shows and enables it, which undoes an earlier
// hide. x and y are the top left corner in the form; grid tells whether the size comes from cells
// or from the script's pixel size.
void ScriptUIModule::placeWidget(const Widget& w, int32_t x, int32_t y, bool grid)
{
    // At least 1, so that a missing size still gives one whole cell.
    const int32_t gridWidth = std::max(readInt(w.kind, w.index, kGridWidth), 1);
    const int32_t gridHeight = std::max(readInt(w.kind, w.index, kGridHeight), 1);
    // The grid rectangle leaves a gap of 5 to the right and 3 below.
    OV::GP::Rect area = grid ? OV::GP::Rect{x, y, x + ScriptUIGrid::kColumnWidth * gridWidth - 5,
                                            y + ScriptUIGrid::kRowHeight * gridHeight - 3}
                             : OV::GP::Rect{x, y, x + readInt(w.kind, w.index, kWidthCode),
                                            y + readInt(w.kind, w.index, kHeight)};
    switch (w.kind) {
    case kButton:
        area = {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
        break;
    case kMenu:
        // In the grid a menu keeps the size of one cell, whatever grid size the script gives.
        if (grid)
            area = {x, y, x + 87, y + 18};
        area = {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
        break;
    case kSwitch:
        area = {area.left + 1, area.top + 1, area.right, area.bottom};
        break;
    case kKnob: {
        // The knob keeps the size of its form.
        const OV::GP::Rect& now = w.control->getRect();
        area = {x, y, x + now.width(), y + now.height()};
        break;
    }
    case kValueEdit: {
        const int32_t width = readInt(w.kind, w.index, kWidthCode);
        // The script's width, or 87 if it gives none, less 3 on each side for the background.
        // Without a width the field is 81 wide and 12 high; its height is fixed.
        area = {x + 3, y + 3, x + (width >= 1 ? width : kPlainWidth) - 3, y + kValueEditHeight - 3};
        break;
    }
    case kWaveForm:
        // Leaves room for the background, which placeBackgrounds draws 3 outside the control.
        area = {area.left + 3, area.top + 3, area.right - 3, area.bottom - 3};
        break;
    case kSlider: {
        // As large as its picture, or a cell without one.
        applySliderPicture(w);
        const auto* slider = static_cast<const ScriptSlider*>(w.control);
        const int32_t width = slider->GetPictureWidth() > 0 ? slider->GetPictureWidth() : kPlainWidth;
        const int32_t height = slider->GetPictureHeight() > 0 ? slider->GetPictureHeight() : kValueEditHeight;
        // In the grid a slider starts one pixel lower than its cell; a pixel position is taken
        // exactly.
        const int32_t top = grid ? y + 1 : y;
        area = {x, top, x + width, top + height};
        break;
    }
    default:
        break;
    }
    w.control->setRect(area);
    w.control->setVisible(true);
    w.control->setEnabled(w.kind != kLevelMeter);
    // Comes after setRect because it gives the label a text rectangle of its own, derived from the
    // same area.
    if (w.kind == kLabel)
        placeLabel(w, area);
}

// Copies the script's values, texts, ranges and fonts into the existing controls. It runs after
// every layout, so it must not disturb an edit in progress: the value edit, text edit, waveform
// and XY pad each hold back for one in their own method.
void ScriptUIModule::refreshValues()
{
    stepFileSelectors();
    const BEngineOperations* engine = GetEngine();
    for (const Widget& w : widgets_) {
        // The script's help text is the control's hint: the info bar shows it
        // while the pointer rests on the control.
        std::string help;
        // Cleared when nothing is found, so a help text the script has removed does not stay as a
        // hint.
        if (engine == nullptr || !engine->FindScriptControlHelp(programIndex_, scriptSlot_, w.index, w.kind, help))
            help.clear();
        w.control->setHint(help);
        switch (w.kind) {
        case kLabel: {
            // The label's own text first, and its name if that is empty.
            std::string text = readText(w.kind, w.index, kValue);
            if (text.empty())
                text = readText(w.kind, w.index, kName);
            auto* label = static_cast<ScriptLabelControl*>(w.control);
            label->setText(text);
            label->setScrollPosition({0, 0}, false);
            // A negative type keeps the current font. Type 0 is a real choice here and sets the
            // standard face.
            if (const int32_t fontType = readInt(w.kind, w.index, kFontType); fontType >= 0)
                label->setFontId(ResolveFontType(fontType));
            break;
        }
        case kKnob: {
            auto* knob = static_cast<ScriptKnob*>(w.control);
            int32_t low = readInt(w.kind, w.index, kMinimum);
            int32_t high = readInt(w.kind, w.index, kMaximum);
            // A script may give the limits the wrong way round; swapping them keeps the span from
            // being negative.
            if (high < low)
                std::swap(low, high);
            const int32_t ratio = std::max(readInt(w.kind, w.index, kDisplayRatio), 1);
            // The range and its ratio are set before the value, as the value is given in the
            // range's scale. A ratio below 1 counts as 1.
            knob->SetRange(readText(w.kind, w.index, kName).c_str(), low, high, ratio);
            knob->SetScaledValue(static_cast<float>(readInt(w.kind, w.index, kValue)));
            // An empty range has its default at its one value.
            const int32_t span = high - low;
            // The default is handed over as a fraction of the range: with 20 to 120, a default of
            // 45 gives 25 / 100 = 0.25.
            knob->SetDefaultValue(span != 0 ? float(readInt(w.kind, w.index, kDefault) - low) / float(span) : 0.0f);
            break;
        }
        case kButton:
        case kSwitch: {
            auto* button = static_cast<ScriptButton*>(w.control);
            button->setText(readText(w.kind, w.index, kName));
            button->setState(readInt(w.kind, w.index, kValue) > 0 ? 1 : 0);
            // Comes after setState, because the font depends on whether the button is on.
            button->ApplyStateFont();
            button->invalidate(0);
            break;
        }
        case kMenu:
            refreshMenu(w);
            break;
        case kValueEdit:
            refreshValueEdit(w);
            break;
        case kSlider:
            refreshSlider(w);
            break;
        case kTextEdit:
            refreshTextEdit(w);
            break;
        case kTable:
            refreshTable(w);
            break;
        case kWaveForm:
            refreshWaveForm(w);
            break;
        case kWaveTable:
            refreshWaveTable(w);
            break;
        case kXYPad:
            refreshXYPad(w);
            break;
        case kMouseArea:
            refreshMouseArea(w);
            break;
        case kLevelMeter:
            refreshLevelMeter(w);
            break;
        default:
            break;
        }
    }
}

void ScriptUIModule::refreshLevelMeter(const Widget& w)
{
    auto* meter = static_cast<ScriptLevelMeter*>(w.control);
    // Group, slot, bus and channel go in together; meterPlace and feedLevelMeters read them back
    // from the meter later.
    meter->SetSource(readInt(w.kind, w.index, kSourceGroup), readInt(w.kind, w.index, kSourceSlot),
                     readInt(w.kind, w.index, kSourceBus), readInt(w.kind, w.index, kSourceChannel));
    // The script's colours may leave the alpha out: meters draw opaque.
    const auto colour = [&](int32_t code) { return uint32_t(readInt(w.kind, w.index, code)) | 0xFF000000u; };
    meter->backgroundColor = colour(kBackgroundColourCode);
    meter->trackColor = colour(kOffColour);
    meter->barColor = colour(kOnColour);
    meter->peakColor = colour(kPeakColour);
    meter->overloadColor = colour(kOverloadColour);
    // The colours above are plain fields, so this call follows once all five are set.
    meter->UpdateColors();
    meter->vertical = readInt(w.kind, w.index, kVertical) > 0 ? 1 : 0;
    // The script's 1000000 gives 1.0, full scale.
    meter->zeroLevel = float(readInt(w.kind, w.index, kRangeMinimum)) * kRangeUnit;
    meter->fullLevel = float(readInt(w.kind, w.index, kRangeMaximum)) * kRangeUnit;
    meter->invalidate(0);
}

// Translates a meter's source into the effect slot to follow. An empty Place means that there is
// none: no such meter, a slot outside 0 to 7, a group below -1, the multi, or an index that names
// no chain.
EffectMeterSubscription::Place ScriptUIModule::meterPlace(int32_t meterIndex) const
{
    const auto* meter = dynamic_cast<const ScriptLevelMeter*>(GetWidget(kLevelMeter, meterIndex));
    if (meter == nullptr || meter->slot < 0 || meter->slot > 7 || meter->group < -1 || programIndex_ < 0)
        return {};
    // A group's own chain, or by the generic index the instrument's insert
    // chain, a bus's chain or the main output's second chain.
    int32_t chain = effect_chain_code::kInsert;
    // Without a group the generic index decides: 0 to 15 a bus, 20 the second chain, -1 the insert
    // chain set above, and anything else no place. With a group the chain is the insert chain.
    if (meter->group < 0) {
        if (meter->genericIndex >= 0 && meter->genericIndex < 16)
            chain = effect_chain_code::kFirstBus + meter->genericIndex;
        else if (meter->genericIndex == kMainOutput)
            chain = effect_chain_code::kSecond;
        else if (meter->genericIndex != -1)
            return {};
    }
    return {programIndex_, meter->group, chain, meter->slot};
}

void ScriptUIModule::releaseMeterSubscriptions()
{
    // Each subscription is given back to the engine before it is destroyed. Without an engine
    // there is nobody to tell, and they are only dropped.
    if (auto* engine = GetEngine())
        for (const auto& subscription : meterSubscriptions_)
            subscription->Release(*engine);
    meterSubscriptions_.clear();
}

// Runs at each tick, apart from the property refresh, because levels change without the script
// changing anything. A hidden meter is not fed.
void ScriptUIModule::feedLevelMeters()
{
    auto* engine = GetEngine();
    if (engine == nullptr)
        return;
    for (const Widget& w : widgets_) {
        if (w.kind != kLevelMeter || !w.control->isVisible())
            continue;
        auto* meter = static_cast<ScriptLevelMeter*>(w.control);
        float level = 0.0f;
        float levels[BProgram::kMetersPerRow] = {};
        // The main output has its own number in the script, but the level query knows it as -1,
        // like the instrument's output.
        const int32_t bus = meter->genericIndex == kMainOutput ? -1 : meter->genericIndex;
        // Null when there is no entry for this index, so the branches below test it.
        EffectMeterSubscription* subscription = size_t(w.index) < meterSubscriptions_.size()
                                                    ? meterSubscriptions_[size_t(w.index)].get()
                                                    : nullptr;
        // The two kinds of source exclude each other. An output meter gives up any effect it
        // followed before, as the script can change the source at run time.
        if (meter->group == -1 && meter->slot == -1) {
            // A bus, or with -1 or the main output the instrument's own output.
            if (subscription != nullptr) subscription->Release(*engine);
            // The channel is checked before it indexes the array. When the query yields nothing
            // the level stays 0, so the bar falls and does not freeze.
            if (meter->channel >= 0 && meter->channel < BProgram::kMetersPerRow && bus >= -1 &&
                engine->BusSection().GetBusLevels(programIndex_, bus, levels) > 0)
                level = levels[meter->channel];
        } else if (subscription != nullptr) {
            // Asked again each tick: the effect may come into the slot later.
            const EffectMeterSubscription::Place place = meterPlace(w.index);
            if (place.program >= 0)
                subscription->Follow(*engine, place);
            else
                subscription->Release(*engine);
            level = subscription->Reduction(*engine);
        }
        meter->Feed(level);
        // Redrawn only while something still moves: the bar has not reached its target or the peak
        // mark stands apart from it. A meter at rest costs no drawing.
        if (meter->shown != meter->target || meter->peak != meter->shown)
            meter->invalidate(0);
    }
}

void ScriptUIModule::refreshValueEdit(const Widget& w)
{
    auto* edit = static_cast<ScriptValueEdit*>(w.control);
    ValueEditSubForm* form = edit->subForm;
    // A locked form is left entirely as it is, range and title included. The edit is caught up by
    // a later refresh.
    if (form == nullptr || form->valueEdit == nullptr || form->isLocked())
        return;
    int32_t low = readInt(w.kind, w.index, kMinimum);
    int32_t high = readInt(w.kind, w.index, kMaximum);
    if (high < low)
        std::swap(low, high);
    const std::string title = readText(w.kind, w.index, kName);
    const int32_t ratio = readInt(w.kind, w.index, kDisplayRatio);
    // With a display ratio the value is shown divided, and the range goes through SetRange.
    // Without one the limits are set afterwards on a plain range with divisor 1, so shown and
    // stored numbers are the same.
    if (ratio > 0) {
        edit->SetRange(title.c_str(), low, high, ratio);
    } else {
        // Whole numbers, kept inside the declared range.
        edit->SetRange(title.c_str(), 0, 127, 1);
        edit->SetLimits(low, high);
    }
    if (const int32_t fontType = readInt(w.kind, w.index, kFontType); fontType >= 0)
        form->SetEnabledFont(int32_t(ResolveFontType(fontType)));
    form->arrowsEnabled = readInt(w.kind, w.index, kShowArrows) > 0 ? 1 : 0;
    // Uses the divisor in force after SetRange: a stored 250 with a divisor of 100 shows 2.5.
    // onValueEditEvent multiplies by the same divisor on the way back, so both have to change
    // together.
    const double shown = double(readInt(w.kind, w.index, kValue)) / double(edit->divisor);
    form->valueEdit->setValue(OV::VUX::AlphaNumericalValue::fromDouble(shown), false, 0, nullptr, false);
}

void ScriptUIModule::refreshSlider(const Widget& w)
{
    auto* slider = static_cast<ScriptSlider*>(w.control);
    int32_t low = readInt(w.kind, w.index, kMinimum);
    int32_t high = readInt(w.kind, w.index, kMaximum);
    if (high < low)
        std::swap(low, high);
    slider->SetRange(low, high);
    slider->SetScaledValue(static_cast<float>(readInt(w.kind, w.index, kValue)));
    // An empty range has its default at its one value.
    const int32_t span = high - low;
    // The same fraction as for a knob: a default in the middle of the range gives 0.5.
    slider->SetDefaultValue(span != 0 ? float(readInt(w.kind, w.index, kDefault) - low) / float(span) : 0.0f);
}

void ScriptUIModule::refreshTextEdit(const Widget& w)
{
    auto* edit = static_cast<ScriptTextEdit*>(w.control);
    // What the user is typing stays until it is handed over.
    if (edit->state() != 0)
        return;
    const std::string text = readText(w.kind, w.index, kName);
    // An unchanged text is not set again, so a refresh for some other property leaves the field
    // alone.
    if (edit->getText() != text)
        edit->setText(text);
    // Unlike for labels and value edits, type 0 also leaves the font as it is.
    if (const int32_t fontType = readInt(w.kind, w.index, kFontType); fontType > 0)
        edit->setFontId(ResolveFontType(fontType));
}

void ScriptUIModule::refreshTable(const Widget& w)
{
    // A script that asks for 200 columns gets 128, and a negative count gives an empty table.
    const int32_t shown = std::clamp(readInt(w.kind, w.index, kItemCount), 0, 128);
    std::vector<int32_t> values(static_cast<size_t>(shown));
    for (int32_t column = 0; column < shown; ++column)
        values[static_cast<size_t>(column)] = readInt(w.kind, w.index, kValue, column);
    static_cast<ScriptTable*>(w.control)
        ->SetColumns(std::move(values), readInt(w.kind, w.index, kTableRange), readInt(w.kind, w.index, kActiveIndex));
}

void ScriptUIModule::refreshWaveForm(const Widget& w)
{
    auto* display = static_cast<ScriptWaveFormDisplay*>(w.control);
    // The display gets the engine itself along with the zone, so it can read the sample's data on
    // its own.
    display->SetTarget(GetEngine(), programIndex_, readInt(w.kind, w.index, kZoneId),
                       readInt(w.kind, w.index, kWaveFlags));
    display->SetCursor(readInt(w.kind, w.index, kPlayCursor));
    display->SetHighlightIndex(readInt(w.kind, w.index, kActiveIndex));
    display->SetMidiDragStartNote(readInt(w.kind, w.index, kDragStartNote));
    display->SetWaveColour(uint32_t(readInt(w.kind, w.index, kWaveColour)));
    // The alpha arrives as a code of its own and moves into the top byte; the mask in the next
    // line removes whatever the colour had there. Alpha 0x80 with 0x3366CC gives 0x803366CC.
    const uint32_t alpha = uint32_t(readInt(w.kind, w.index, kBackgroundAlpha)) << 24;
    display->SetBackgroundColour(alpha | (uint32_t(readInt(w.kind, w.index, kBackgroundColourCode)) & 0xFFFFFFu));
    display->SetCursorColour(uint32_t(readInt(w.kind, w.index, kWaveCursorColour)));
    display->SetSliceMarkerColour(uint32_t(readInt(w.kind, w.index, kSliceMarkerColour)));
    // A drag in progress keeps its own value.
    for (int32_t slice = 0; slice < SmoothWFDisplay::kTableSize; ++slice)
        if (slice != display->GetSelectedIndex())
            display->SetTableValue(slice, float(readInt(w.kind, w.index, kItemValue, slice)) * kSliceUnit);
    display->SetTableColour(uint32_t(readInt(w.kind, w.index, kBarColour)));
    display->SetDensityMode(readInt(w.kind, w.index, kWaveVisMode));
}

void ScriptUIModule::refreshWaveTable(const Widget& w)
{
    auto* display = static_cast<ScriptWaveTableDisplay*>(w.control);
    display->SetZone(GetEngine(), programIndex_, scriptSlot_, readInt(w.kind, w.index, kWaveTableZone));
    display->SetDisplayMode(readInt(w.kind, w.index, kWaveTableMode));
    display->SetSkewX(readInt(w.kind, w.index, kParallaxX));
    display->SetSkewY(readInt(w.kind, w.index, kParallaxY));
    // The colour codes read opaque; the code after each gives its alpha.
    const auto colour = [&](int32_t code) {
        // Joins each colour with the alpha at the next code: 37 is read with 38, and the
        // background's 62 with 63. A code passed in here therefore needs its alpha right after it.
        return (uint32_t(readInt(w.kind, w.index, code)) & 0xFFFFFFu) |
               (uint32_t(readInt(w.kind, w.index, code + 1)) << 24);
    };
    display->SetStackColorFirst(colour(kStackFirstColour));
    display->SetStackColorLast(colour(kStackLastColour));
    display->SetCurrentColorStart(colour(kCurrentStartColour));
    display->SetCurrentColorEnd(colour(kCurrentEndColour));
    display->SetBackgroundColor(colour(kBackgroundColourCode));
}

void ScriptUIModule::refreshXYPad(const Widget& w)
{
    auto* pad = static_cast<ScriptXYPad*>(w.control);
    // Coordinates pair up into cursors: 2c is a cursor's x, 2c + 1 its y.
    const int32_t coordinates = std::clamp(readInt(w.kind, w.index, kItemCount), 0, ScriptXYPad::kMaxValues);
    if (coordinates != pad->GetValueCount())
        pad->SetValueCount(coordinates);
    for (int32_t value = 0; value < coordinates; ++value) {
        pad->SetValue(readReal(w.kind, w.index, kValue, value), value);
        // Visibility and picture belong to a cursor, not to a coordinate. They are read at its
        // even x index only and passed on under that index.
        if (value % 2 != 0)
            continue;
        pad->SetCursorVisible(value, (readInt(w.kind, w.index, kHideFlags, value) & kHideCursor) == 0);
        pad->SetCursorPicture(FindScriptPicture(readText(w.kind, w.index, kXYCursorPictureParameter, value)), value);
    }
    int32_t field = -1;
    // Only the id is wanted here. It stays -1 without a picture, and the resource returned is not
    // needed.
    namedPicture(w, field);
    pad->SetBackground(field, readInt(w.kind, w.index, kPictureState));
    pad->SetBackgroundVisible((readInt(w.kind, w.index, kHideFlags) & kHideBackground) == 0);
    pad->SetMouseMode(readInt(w.kind, w.index, kXYMouseMode));
    pad->SetSensitivityX(XYSensitivity(readInt(w.kind, w.index, kXYMouseBehaviourX)));
    pad->SetSensitivityY(XYSensitivity(readInt(w.kind, w.index, kXYMouseBehaviourY)));
    // While the user drags, the grabbed cursor stays selected even if the script names another
    // one.
    if (!pad->IsDragging())
        pad->SelectCursor(readInt(w.kind, w.index, kActiveIndex));
}

void ScriptUIModule::refreshMouseArea(const Widget& w)
{
    auto* area = static_cast<ScriptMouseArea*>(w.control);
    // The three accepted counts are separate, so an area can take one type of item and not
    // another.
    area->SetAcceptedCount(ScriptMouseArea::kAudioFiles, readInt(w.kind, w.index, kAcceptAudio));
    area->SetAcceptedCount(ScriptMouseArea::kMidiFiles, readInt(w.kind, w.index, kAcceptMidi));
    area->SetAcceptedCount(ScriptMouseArea::kScriptArrays, readInt(w.kind, w.index, kAcceptArrays));
    area->SetReceiveDragEvents(readInt(w.kind, w.index, kReceiveDragEvents) != 0);
}

void ScriptUIModule::refreshMenu(const Widget& w)
{
    auto* menu = static_cast<ScriptMenu*>(w.control);
    OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
    const int32_t count = readInt(w.kind, w.index, kItemCount);
    // An empty menu selects nothing.
    const int32_t selected = count > 0 ? std::clamp(readInt(w.kind, w.index, kValue), 0, count - 1) : -1;
    std::vector<std::pair<int32_t, std::string>> entries;
    int32_t position = -1;
    for (int32_t item = 0; item < count; ++item) {
        // Hidden items are left out, except the selected one, which has to stay so that the menu
        // can show its text.
        if (readInt(w.kind, w.index, kItemVisible, item) == 0 && item != selected)
            continue;
        // The popup's position and the script's item index differ once an item is hidden. With
        // items 0 to 3, item 1 hidden and value 2, the entries are 0, 2 and 3 and the position is
        // 1.
        if (item == selected)
            position = static_cast<int32_t>(entries.size());
        entries.emplace_back(item, readText(w.kind, w.index, kItemText, item));
    }
    // The popup is refilled only when a text or an id differs, so an ordinary refresh does not
    // empty it. The ids have to match as well, because another item with the same text means
    // another value.
    bool same = popup.itemCount() == static_cast<int32_t>(entries.size());
    for (int32_t i = 0; same && i < popup.itemCount(); ++i)
        same = popup.getItem(i)->label == entries[static_cast<size_t>(i)].second &&
               popup.getItem(i)->id == entries[static_cast<size_t>(i)].first;
    if (!same) {
        popup.clear();
        for (const auto& [item, text] : entries)
            popup.addItem(text, "", item);
    }
    // SetValue takes the position in the popup, not the script's item index.
    if (position >= 0)
        menu->SetValue(position);
    else
        menu->SyncFromMenu();
    menu->ApplyStateFont();
}

void ScriptUIModule::sendValue(int32_t kind, int32_t index, int32_t value, bool merge)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr)
        return;
    // The value is stored before the callback is queued, so the callback finds the new value. The
    // callers store the modifier keys before this for the same reason.
    engine->SetScriptControlValue(programIndex_, scriptSlot_, kind, index, value);
    queueCallback(kind, index, 0, 0, merge);
}

void ScriptUIModule::storeModifiers(int32_t kind, int32_t index, uint32_t modifiers)
{
    // Keeps the keys held during an edit with the control, as the callback runs later, when they
    // may have been let go.
    if (BEngineOperations* engine = GetEngine())
        engine->SetScriptControlState(programIndex_, scriptSlot_, kind, index, modifiers);
}

void ScriptUIModule::queueCallback(int32_t kind, int32_t index, int32_t mouseEventType, int32_t mouseOver,
                                   bool merge)
{
    // The two mouse fields carry meaning for mouse areas only; the other kinds pass 0.
    if (BEngineOperations* engine = GetEngine())
        engine->QueueScriptControlCallback(programIndex_, scriptSlot_, kind, index, mouseEventType, mouseOver, merge);
}

bool ScriptUIModule::onXYPadEvent(const Widget& w)
{
    BEngineOperations* engine = GetEngine();
    auto* pad = static_cast<ScriptXYPad*>(w.control);
    int32_t x = -1;
    // Fills in x with the index of the cursor's x coordinate; its y follows at x + 1. With no
    // change there is nothing to send, and the event is reported as unhandled.
    const ScriptXYPad::SelectionChange change = pad->TakeSelectionChange(x);
    if (engine == nullptr || change == ScriptXYPad::kUnchanged)
        return false;
    const double valueX = pad->GetValue(x);
    const double valueY = pad->GetValue(x + 1);
    // The cursor and both coordinates are in place before the callback is queued, so the script
    // sees one consistent position and gets one callback for the pair.
    engine->SetScriptControlCursor(programIndex_, scriptSlot_, kXYPad, w.index, x, true);
    engine->SetScriptControlRealValue(programIndex_, scriptSlot_, kXYPad, w.index, x, valueX, false);
    engine->SetScriptControlRealValue(programIndex_, scriptSlot_, kXYPad, w.index, x + 1, valueY, false);
    storeModifiers(kXYPad, w.index, OV::UIA::currentModifiers());
    queueCallback(kXYPad, w.index, 0, 0, true);
    // Both coordinates of the grabbed cursor, under the pad's one id.
    const bool last = change == ScriptXYPad::kLetGo;
    // Grabbing opens the automation gesture and letting go closes it. Moves in between carry
    // neither mark.
    const bool first = change == ScriptXYPad::kGrabbed;
    noticeAutomation(w, float(valueX), last, first);
    noticeAutomation(w, float(valueY), last, first);
    return true;
}

void ScriptUIModule::onSwitchEvent(const Widget& w)
{
    auto* button = static_cast<ScriptButton*>(w.control);
    const int32_t value = button->getState() > 0 ? 1 : 0;
    storeModifiers(kSwitch, w.index, OV::UIA::currentModifiers());
    sendValue(kSwitch, w.index, value);
    // A click is a whole gesture; the script's value closes it, so a value
    // the engine did not take is what the switch shows and the host hears.
    noticeAutomation(w, float(value), false, true);
    // Read back from the engine, so the result of the click is known. If on was clicked but the
    // engine still holds 0, the switch goes back to off, and the automation gets 1 and then 0.
    const int32_t held = readInt(kSwitch, w.index, kValue) > 0 ? 1 : 0;
    if (held != value) {
        button->setState(held);
        button->ApplyStateFont();
        button->invalidate(0);
    }
    noticeAutomation(w, float(held), true, false);
}

bool ScriptUIModule::onValueEditEvent(const Widget& w, const void* data)
{
    const auto* info = static_cast<const ValueEditEventInfo*>(data);
    auto* edit = static_cast<ScriptValueEdit*>(w.control);
    // The reverse of refreshValueEdit: 1.25 with a divisor of 100 is stored as 125. Rounding keeps
    // a product such as 124.9999 from ending at 124.
    const int32_t value = static_cast<int32_t>(std::lround(edit->GetValue() * double(edit->divisor)));
    // A press that starts typing reports the value it found: no callback.
    if (value == readInt(kValueEdit, w.index, kValue))
        return true;
    // Changes during the gesture may be merged into one callback; the final one is queued on its
    // own, so the script does hear the end value.
    sendValue(kValueEdit, w.index, value, info == nullptr || info->final == 0);
    return true;
}

bool ScriptUIModule::onTextEditEvent(const Widget& w)
{
    BEngineOperations* engine = GetEngine();
    if (engine == nullptr)
        return false;
    // Passed through the code page before it is stored, so the script reads the converted text and
    // not the raw input.
    const std::string text = ThroughCodePage(static_cast<ScriptTextEdit*>(w.control)->getText());
    engine->SetScriptControlText(programIndex_, scriptSlot_, kTextEdit, w.index, text.c_str());
    queueCallback(kTextEdit, w.index);
    return true;
}

bool ScriptUIModule::onWaveFormEvent(const Widget& w, const void* data)
{
    BEngineOperations* engine = GetEngine();
    const auto* notice = static_cast<const WaveTableNotice*>(data);
    if (engine == nullptr || notice == nullptr)
        return false;
    const auto* display = static_cast<const ScriptWaveFormDisplay*>(w.control);
    // A drag out of the display changes no slice, so it stores no values and queues no callback.
    if (notice->event == SmoothWFDisplay::kMidiDragNotice) {
        dragWaveFormMidi(*display);
        return true;
    }
    // All slices are written, not only the one that moved, in millionths: 0.25 is stored as
    // 250000. refreshWaveForm multiplies by kSliceUnit to get it back.
    for (int32_t slice = 0; slice < SmoothWFDisplay::kTableSize; ++slice)
        engine->SetScriptControlValue(programIndex_, scriptSlot_, kWaveForm, w.index,
                                      int32_t(double(display->GetTableValue(slice)) * 1000000.0), slice);
    // The element just past the last slice carries the index of the slice that was touched.
    engine->SetScriptControlValue(programIndex_, scriptSlot_, kWaveForm, w.index, notice->index,
                                  SmoothWFDisplay::kTableSize);
    storeModifiers(kWaveForm, w.index, OV::UIA::currentModifiers());
    queueCallback(kWaveForm, w.index, 0, 0, true);
    return true;
}

// Writes the sample's slices as a MIDI file and offers it for a drop. It ends silently if the
// zone, its sample or the folder is missing, or if the file cannot be written.
void ScriptUIModule::dragWaveFormMidi(const SmoothWFDisplay& display)
{
    BEngineOperations* engine = GetEngine();
    BPanelQueries::ZoneDisplayInfo info;
    if (engine == nullptr || !engine->PanelQueries().GetZoneDisplayInfo(programIndex_, display.GetZoneId(), info))
        return;
    std::string sampleName;
    {
        // The guard covers only the look into the program, and the name is copied out. It is
        // released at the end of the block, so the processing is not held up while the file is
        // written.
        BProcessingLocks::SlotGuard guard(engine->GetProcessingLocks(), BProcessingLocks::GuardedSlotOf(programIndex_));
        const BProgram* program = engine->GetProgram(programIndex_);
        const BZone* zone = program != nullptr ? program->GetZone(info.zoneIndex) : nullptr;
        if (zone == nullptr || zone->GetSample() == nullptr) return;
        sampleName = zone->GetSample()->path.GetBaseName();
    }
    const std::filesystem::path folder = midi_drag_file::Folder();
    if (folder.empty()) return;
    const std::string name = midi_drag_file::FileNameOf(sampleName, "midi");
    const std::filesystem::path path = folder / (name + ".mid");
    std::vector<int16_t> keys;
    // Slices take successive keys from the start note on and stay at 127 once they reach it: with
    // start note 120, slice 10 would be 130 and becomes 127. Adding in 64 bits keeps a large start
    // note from overflowing before the clamp.
    for (size_t slice = 0; slice < info.regions.size(); ++slice)
        keys.push_back(int16_t(std::clamp<int64_t>(display.GetMidiDragStartNote() + int64_t(slice), 0, 127)));
    if (midi_drag_file::WriteZoneSlices(*engine, programIndex_, info.zoneIndex, path, name, keys))
        midi_drag_file::OfferForDrop(path);
}

bool ScriptUIModule::onTableEvent(const Widget& w, const void* data)
{
    BEngineOperations* engine = GetEngine();
    const auto* notice = static_cast<const TableNotice*>(data);
    if (engine == nullptr || notice == nullptr)
        return false;
    const std::vector<int32_t>& values = static_cast<ScriptTable*>(w.control)->GetColumns();
    // Only the columns the gesture touched are sent, first and last included. The table's own size
    // limits the range as well, so a notice that reaches further reads nothing outside it.
    for (int32_t column = notice->first; column <= notice->last && column < int32_t(values.size()); ++column)
        engine->SetScriptControlValue(programIndex_, scriptSlot_, kTable, w.index, values[size_t(column)], column);
    // The last column touched becomes the table's cursor, which tells the script where the edit
    // took place.
    engine->SetScriptControlCursor(programIndex_, scriptSlot_, kTable, w.index, notice->last, true);
    storeModifiers(kTable, w.index, OV::UIA::currentModifiers());
    queueCallback(kTable, w.index, 0, 0, true);
    return true;
}

bool ScriptUIModule::onMouseAreaEvent(const Widget& w, const void* data)
{
    BEngineOperations* engine = GetEngine();
    const auto* info = static_cast<const DropEventInfo*>(data);
    if (engine == nullptr || info == nullptr)
        return false;
    // Only a drop stores items and a position. Other drag events go straight to the callback with
    // their type and whether the pointer is inside.
    if (info->Kind() == DropEventInfo::kDropped) {
        // Each list whole: the dropped items first, then empty entries.
        for (const int32_t list : {ScriptMouseArea::kMidiFiles, ScriptMouseArea::kScriptArrays,
                                   ScriptMouseArea::kAudioFiles}) {
            const auto found = info->items.find(list);
            const size_t count = found != info->items.end() ? found->second.size() : 0;
            // All 512 entries are written each time, so nothing is left of a longer drop before
            // this one. Three dropped files fill entries 0 to 2, and the rest get null.
            for (int32_t item = 0; item < kDropListSize; ++item) {
                const std::string path = size_t(item) < count ? found->second[size_t(item)].ToString() : std::string();
                engine->SetMouseAreaDropItem(programIndex_, scriptSlot_, kMouseArea, w.index, list, item,
                                             size_t(item) < count ? path.c_str() : nullptr);
            }
        }
        const auto* drag = static_cast<const OV::UIA::Event*>(info->sourceEvent);
        const OV::GP::Rect& rect = w.control->getRect();
        // Measured from the area's top left corner: a drop at x 130 in an area that starts at 100
        // gives 30. Without a source event the position is 0, 0.
        engine->SetScriptControlPosition(programIndex_, scriptSlot_, kMouseArea, w.index,
                                         drag != nullptr ? drag->x - rect.left : 0,
                                         drag != nullptr ? drag->y - rect.top : 0);
    }
    queueCallback(kMouseArea, w.index, info->Kind(), info->Inside());
    return true;
}

// Gives each automated control one fixed id: a base per kind, 512 for each script slot, then the
// index. Slider 3 of slot 2 has 3274 + 1024 + 3 = 4301. Five slots of 512 take 2560 ids, which fit
// below the next kind's base, so the ranges do not overlap. Kinds without automation and indexes
// from 512 on give -1.
int32_t ScriptUIModule::AutomationId(int32_t kind, int32_t scriptSlot, int32_t index)
{
    int32_t base = 0;
    switch (kind) {
    case kKnob: base = 712; break;
    case kSlider: base = 3274; break;
    case kSwitch: base = 5836; break;
    case kXYPad: base = 8398; break;
    default: return -1;
    }
    if (index < 0 || index >= 512)
        return -1;
    return (scriptSlot >= 0 && scriptSlot < 5 ? base + 512 * scriptSlot : 0) + index;
}

void ScriptUIModule::noticeAutomation(const Widget& w, float value, bool last, bool first)
{
    // The multi's scripts are not automated.
    const int32_t id = AutomationId(w.kind, scriptSlot_, w.index);
    if (programIndex_ < 0 || id < 0)
        return;
    sendTouch(id, value, last, first);
}

bool ScriptUIModule::onControlEvent(int32_t controlId, int32_t code, void* data)
{
    // The header's controls are no script widgets and findWidget does not know them, so they are
    // dealt with first.
    if (onHeaderEvent(controlId, code))
        return true;
    const Widget* w = findWidget(controlId);
    if (w == nullptr || code != OV::VUX::ControlNotice::kValueChanged)
        return false;
    switch (w->kind) {
    case kKnob: {
        const auto* event = static_cast<const KnobEventInfo*>(data);
        // Only a knob's value change is meant for the script; its other events are reported as
        // unhandled.
        if (event != nullptr && event->kind != KnobEventInfo::kValueChanged)
            return false;
        const float value = static_cast<ScriptKnob*>(w->control)->GetScaledValue();
        // The keys come from the event that moved the knob, if there is one, because the current
        // state may already differ.
        storeModifiers(w->kind, w->index,
                       event != nullptr ? KnobSourceEvent::Read(event->sourceCode, event->sourceEvent).modifiers
                                        : OV::UIA::currentModifiers());
        // The script gets the rounded number, while automation gets the exact value. All callbacks
        // of a knob may be merged, the last one included.
        sendValue(w->kind, w->index, RoundedValue(value), true);
        if (event != nullptr)
            noticeAutomation(*w, value, event->released != 0, event->fromButton != 0);
        return true;
    }
    case kSlider: {
        const auto* event = static_cast<const ScriptControlEventInfo*>(data);
        const float value = static_cast<ScriptSlider*>(w->control)->GetScaledValue();
        storeModifiers(w->kind, w->index,
                       event != nullptr ? KnobSourceEvent::Read(event->sourceCode, event->sourceEvent).modifiers
                                        : OV::UIA::currentModifiers());
        // Merged only while the slider is held, so the release has a callback of its own.
        sendValue(w->kind, w->index, RoundedValue(value), event == nullptr || event->released == 0);
        // Without event data there is no telling where a gesture begins or ends, so no automation
        // is sent.
        if (event != nullptr)
            noticeAutomation(*w, value, event->released != 0, event->fromButton != 0);
        return true;
    }
    case kValueEdit:
        return onValueEditEvent(*w, data);
    case kTextEdit:
        return onTextEditEvent(*w);
    case kButton:
        storeModifiers(w->kind, w->index, OV::UIA::currentModifiers());
        // The button toggles by itself, so its new state is what is sent. Unlike a switch it is
        // not read back and not automated.
        sendValue(w->kind, w->index, static_cast<ScriptButton*>(w->control)->getState() > 0 ? 1 : 0);
        return true;
    case kSwitch:
        onSwitchEvent(*w);
        return true;
    case kMenu: {
        auto* menu = static_cast<ScriptMenu*>(w->control);
        const OV::VUX::PopupMenu& popup = menu->GetPopupMenu();
        const OV::VUX::PopupMenu::Item* item = popup.getItem(popup.selectedIndex());
        // Nothing may be selected in the popup, and then there is no value to send.
        if (item == nullptr)
            return false;
        // The entry's id is the script's item index, hidden items or not.
        storeModifiers(w->kind, w->index, OV::UIA::currentModifiers());
        sendValue(w->kind, w->index, static_cast<int32_t>(item->id));
        menu->setState(0);
        return true;
    }
    case kXYPad:
        return onXYPadEvent(*w);
    case kTable:
        return onTableEvent(*w, data);
    case kWaveForm:
        return onWaveFormEvent(*w, data);
    case kMouseArea:
        return onMouseAreaEvent(*w, data);
    // Kinds without a case here, such as labels and level meters, send nothing to the script.
    default:
        return false;
    }
}

#pragma once
// The scripts' user-interface side: their controls as the panels show and
// work them, help texts, file selectors and the performance view's layout.

#include "engine/face/BScriptReads.h"
#include "engine/face/BScriptSlotWrites.h"
#include "engine/core/BScriptControlProperty.h"

#include <cstdint>
#include <filesystem>
#include <string>

class BPath;


class BScriptPanelOperations {
public:
    // Script controls of an instrument (0..8191) or the multi (-1), script
    // slots 0..4, kinds 1..16 as the panels number them.
    virtual int32_t GetScriptControlCount(int32_t programIndex, int32_t scriptSlot, int32_t kind) = 0;
    // The help text a script gave the control (set_control_help); false when none.
    virtual bool FindScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t index, int32_t kind,
                                       std::string& text) const = 0;
    // The panels make the help of the control under the pointer the shown
    // one; a control without help leaves it as it is.
    virtual void ShowScriptControlHelp(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index) = 0;
    // The shown help's text and a number that changes whenever another help
    // is shown or its text changes; false while none is shown.
    virtual bool GetScriptControlHelpText(std::string& text, uint64_t& serial) const = 0;
    // By the panels' property code (element: a menu item, table column or XY
    // entry, -1 none); kind none for a missing control or a code naming nothing.
    virtual BScriptControlProperty GetScriptControlProperty(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                                            int32_t index, int32_t code, int32_t element = -1) = 0;
    // What the user set; a table takes the column in `element`.
    virtual void SetScriptControlValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                       int32_t value, int32_t element = -1) = 0;
    // A file selector's text `field`: 0 the path, 1 the name, 2 the name
    // without its extension.
    virtual void SetScriptControlText(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                      const char* text, int32_t field = 0) = 0;
    // A file selector's moves the script asked for, taken: above 0 the next
    // entry, below 0 the previous one, 0 none.
    virtual int32_t TakeFileSelectorRequest(int32_t programIndex, int32_t scriptSlot, int32_t selector) = 0;
    // Whether the selector was declared or its folder written since the
    // last call (the same folder again included); cleared.
    virtual bool TakeFileSelectorChanged(int32_t programIndex, int32_t scriptSlot, int32_t selector) = 0;
    // Whether the script wrote one of its selectors' files since the last
    // call, so that a kept list shows that file again; cleared.
    virtual bool TakeFileSelectorsReselect(int32_t programIndex, int32_t scriptSlot) = 0;
    // The folder a file selector of the instrument's scripts may list, with
    // its links and ".." resolved; empty, with the reason on the status line,
    // when it is no folder of the instrument's own.
    virtual std::filesystem::path ResolveScriptSelectorFolder(int32_t programIndex, const std::string& folder) = 0;
    // An XY pad's coordinate `cursor` (0..1); with `notify` the panel hears of it too.
    virtual void SetScriptControlRealValue(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                           int32_t cursor, double value, bool notify) = 0;
    // The control's panel state word (the pointer's modifier keys).
    virtual void SetScriptControlState(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                       uint32_t state) = 0;
    // A table's (6) or XY pad's (13) active index; `both`: also the one the pointer is on.
    virtual void SetScriptControlCursor(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                        int32_t cursor, bool both) = 0;
    // An XY pad's event value (first), or a mouse area's drop point.
    virtual void SetScriptControlPosition(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                          int32_t first, int32_t second) = 0;
    // Entry 0..511 of a mouse area's (15) drop list 2 MIDI, 3 arrays, 4 audio; null clears it.
    virtual void SetMouseAreaDropItem(int32_t programIndex, int32_t scriptSlot, int32_t kind, int32_t index,
                                      int32_t list, int32_t item, const char* path) = 0;
    // The panel builds that script's controls again (and the performance view).
    virtual void InvalidateScriptPanel(int32_t programIndex, int32_t scriptSlot) = 0;
    // Rows (-1 none set) or pixels (0 none) the script asked for.
    virtual int32_t GetScriptUIHeight(int32_t programIndex, int32_t scriptSlot, bool rows) = 0;
    // The script slot panel's and editor's writes to a slot 0..4, under the
    // slot's guard; false for a slot or an instrument that is not there.
    // The slot's source, title, bypass, linked file and password.
    virtual BScriptSlotWrites& ScriptSlotEdits() = 0;
    // A running script's variables and control parameters by name.
    virtual BScriptReads& ScriptReads() = 0;
    // A linked script's text, ending in a line break; false when the slot
    // links nothing or the file cannot be read.
    virtual bool ReadLinkedScriptSource(int32_t programIndex, int32_t scriptSlot, std::string& text) const = 0;
    // The skin offset the script set (0 none, or no script).
    virtual int32_t GetScriptSkinOffset(int32_t programIndex, int32_t scriptSlot) = 0;
    // The colour an instrument's scripts gave its panels (0xFFRRGGBB); 0 none.
    virtual uint32_t GetInstrumentPanelColour(int32_t programIndex) = 0;
    // The folder of the instrument's own resources (its pictures and their
    // property texts among them); empty when it has none.
    virtual std::filesystem::path GetInstrumentResourcesFolder(int32_t programIndex) = 0;
    // The fonts a script registers (get_font_id), each named by the picture
    // it is drawn from; font n is the script's font type 6789 + n.
    virtual int32_t GetScriptFontCount(int32_t programIndex, int32_t scriptSlot) = 0;
    virtual std::string GetScriptFontPictureName(int32_t programIndex, int32_t scriptSlot, int32_t index) = 0;
    // A warning of an instrument's (0..8191) or the multi's (-1) scripted
    // panel, for the authoring tool only: dropped while it is not connected.
    virtual void ReportScriptPanelMessage(int32_t programIndex, const std::string& text) = 0;
    // The name of the instrument's script MIDI export area; empty for none.
    virtual std::string GetScriptMidiExportAreaName(int32_t programIndex, int32_t area) = 0;
    // That area of the instrument's script MIDI data written as a standard
    // MIDI file at `path`; false when there is none or it cannot be written.
    virtual bool WriteScriptMidiExport(int32_t programIndex, const BPath& path, int32_t area) = 0;
    // The control's ui_control callback runs at the start of the block after
    // the next block end. False for labels, level meters, panels, a missing
    // control, or when all 16 pending requests wait. `merge`: a drag's move,
    // which joins a request of the control that still waits.
    virtual bool QueueScriptControlCallback(int32_t programIndex, int32_t scriptSlot, int32_t kind,
                                            int32_t index, int32_t mouseEventType = 0, int32_t mouseOver = 0,
                                            bool merge = false) = 0;
    // The values-changed flag, taken; the layout flag, read and cleared once
    // the panel is rebuilt.
    virtual bool TakeScriptPropertiesChanged(int32_t programIndex, int32_t scriptSlot) = 0;
    virtual void ClearScriptUIChanged(int32_t programIndex, int32_t scriptSlot) = 0;
    virtual bool IsScriptUIRebuildNeeded(int32_t programIndex, int32_t scriptSlot) = 0;
    virtual void ClearScriptUIRebuildPending(int32_t programIndex, int32_t scriptSlot) = 0;

protected:
    ~BScriptPanelOperations() = default;
};

// What the panel hands a script's controls besides their values: the state
// word, the active indexes, the drop point and the dropped files. The engine
// calls these under the slot's guard and the script-control lock, so they
// never meet a running callback.

#include "script/BScriptParser.h"
#include "script/ScriptUIControls.h"

#include <initializer_list>

namespace script_control_hand_over {

constexpr int32_t kTableKind = 6;
constexpr int32_t kXYKind = 13;
constexpr int32_t kMouseAreaKind = 15;

// The kinds whose state word the panel writes.
bool KeepsPanelState(int32_t kind)
{
    for (const int32_t k : {1, 2, 3, 4, 6, 7, 9, 10, 11, 12, 13})
        if (k == kind)
            return true;
    return false;
}

// Built-in array number -> drop list (2 MIDI, 3 arrays, 4 audio).
int32_t DropListOf(int32_t number)
{
    switch (number) {
    case 56: return 4;
    case 57: return 2;
    case 58: return 3;
    default: return 0;
    }
}

} // namespace script_control_hand_over

void BScriptParser::SetControlStateFromUI(int32_t kind, int32_t index, uint32_t state)
{
    UIControl* c = script_control_hand_over::KeepsPanelState(kind) ? GetControl(kind, index) : nullptr;
    if (c != nullptr)
        c->modifiers = state;
}

void BScriptParser::SetControlCursorFromUI(int32_t kind, int32_t index, int32_t cursor, bool both)
{
    UIControl* c = GetControl(kind, index);
    if (c == nullptr)
        return;
    if (kind == script_control_hand_over::kTableKind) {
        auto& table = static_cast<UITableControl&>(*c);
        const int32_t column = cursor >= 0 && cursor < table.size ? cursor : 0;
        table.pointerIndex = column;
        if (both)
            table.activeIndex = column;
    } else if (kind == script_control_hand_over::kXYKind) {
        auto& pad = static_cast<UIXYControl&>(*c);
        pad.pointerIndex = cursor;
        if (both)
            pad.activeIndex = cursor;
    }
}

void BScriptParser::SetControlPositionFromUI(int32_t kind, int32_t index, int32_t first, int32_t second)
{
    UIControl* c = GetControl(kind, index);
    if (c == nullptr)
        return;
    if (kind == script_control_hand_over::kXYKind) {
        static_cast<UIXYControl&>(*c).eventValue = first;
    } else if (kind == script_control_hand_over::kMouseAreaKind) {
        auto& area = static_cast<UIMouseArea&>(*c);
        area.eventValues[0] = first;
        area.eventValues[1] = second;
    }
}

void BScriptParser::SetMouseAreaDropItemFromUI(int32_t index, int32_t list, int32_t item, const char* text)
{
    UIControl* c = GetControl(script_control_hand_over::kMouseAreaKind, index);
    const int32_t at = list - UIMouseArea::kFirstDropList;
    if (c == nullptr || at < 0 || at >= UIMouseArea::kDropLists || item < 0 || item >= UIMouseArea::kDropListSize)
        return;
    std::vector<std::string>& items = static_cast<UIMouseArea&>(*c).dropItems[static_cast<size_t>(at)];
    // Made full on the interface thread: the callback only reads.
    if (items.empty())
        items.resize(UIMouseArea::kDropListSize);
    items[static_cast<size_t>(item)] = text != nullptr ? text : "";
}

const std::vector<std::string>* BScriptParser::RunningDropList(int32_t number)
{
    const int32_t list = script_control_hand_over::DropListOf(number);
    if (list == 0 || !IsMouseAreaEvent())
        return nullptr;
    int32_t kind = 0;
    const UIControl* c = FindControl(runEvent_->data1, &kind);
    if (c == nullptr || kind != script_control_hand_over::kMouseAreaKind)
        return nullptr;
    return &static_cast<const UIMouseArea&>(*c).dropItems[static_cast<size_t>(list - UIMouseArea::kFirstDropList)];
}

// Declaring user-interface controls: the parse-time builder, the records'
// defaults, the declaration's arguments when init runs, and what assigning
// to a control's variable does.
#include "script/BScriptParser.h"

#include "script/BScriptVariables.h"
#include "script/ScriptControlCodes.h"
#include "script/ScriptTree.h"
#include "script/ScriptUIControls.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace script_ui_declarations {

// Declaration type codes of the control variables.
constexpr int32_t kButton = 10;
constexpr int32_t kWaveForm = 11;
constexpr int32_t kWaveTable = 12;
constexpr int32_t kMenu = 13;
constexpr int32_t kKnob = 14;
constexpr int32_t kValueEdit = 15;
constexpr int32_t kTable = 16;
constexpr int32_t kSlider = 17;
constexpr int32_t kSwitch = 18;
constexpr int32_t kTextEdit = 19;
constexpr int32_t kFileSelector = 20;
constexpr int32_t kXY = 21;
constexpr int32_t kPanel = 23;
constexpr int32_t kLabel = 25;
constexpr int32_t kMaxFileSelectors = 3;

// Case matters: 't' gives a wave table and 'T' a table, 's' a slider and 'S' a switch. An unknown
// letter gives 0, on which DeclareUIControl drops the declaration without reporting an error.
int32_t TypeOfLetter(char letter)
{
    switch (letter) {
    case 'b': return kButton;
    case 'w': return kWaveForm;
    case 't': return kWaveTable;
    case 'm': return kMenu;
    case 'k': return kKnob;
    case 'v': return kValueEdit;
    case 'T': return kTable;
    case 's': return kSlider;
    case 'S': return kSwitch;
    case 'e': return kTextEdit;
    case 'f': return kFileSelector;
    case 'x': return kXY;
    case 'a': return 22;
    case 'p': return kPanel;
    case 'l': return kLabel;
    case 'L': return 26;
    default: return 0;
    }
}

// A text a running script may rewrite: its longest length is taken now.
void ReserveControlText(BPoolString& text, BPoolMem* pool)
{
    text.SetPool(pool);
    ReserveScriptText(text);
}

void SetControlText(BPoolString& text, const char* value)
{
    StoreScriptText(text, value, std::strlen(value));
}

} // namespace script_ui_declarations

// Callbacks, variables and controls are cleared together, because a control variable stores an
// index into these lists and would lead to the wrong record if it outlived them.
void BScriptParser::ResetUIControls()
{
    uiControlCount_ = 0;
    FreeCallbacks();
    ClearVariables();
    errorText_.clear();
    errorLine_ = 0;
    uiHeightRows_ = -1;
    uiHeightPixels_ = 0;
    skinOffset_ = 0;
    customFonts_.clear();
    listenerValues_.fill(0);
    if (controls_ == nullptr)
        controls_ = std::make_unique<UIControlLists>();
    controls_->Clear();
    // The root panel must be the first append after the clear, since FindControl expects it at
    // index 0. The 16 is a list kind, not a declaration code: kTable is also 16, but tables live
    // in the list of kind 6.
    const int32_t root = controls_->Append(16);
    UIControl& panel = *controls_->At(16, root);
    panel.uiId = 0;
    panel.name = "OV_ROOT_PANEL";
    panel.pixelPlacement = true;
    panel.x = panel.y = panel.gridX = panel.gridY = 0;
    MarkLayoutChanged();
}

int32_t BScriptParser::GetControlCount(int32_t kind) const
{
    return controls_ != nullptr ? controls_->Count(kind) : 0;
}

BScriptParser::UIControl* BScriptParser::GetControl(int32_t kind, int32_t index)
{
    return controls_ != nullptr ? controls_->At(kind, index) : nullptr;
}

const BScriptParser::UIControl* BScriptParser::GetControl(int32_t kind, int32_t index) const
{
    return controls_ != nullptr ? controls_->At(kind, index) : nullptr;
}

// Goes from id to record in two steps: the variable's declaration code picks the list, and the
// variable's value is the index in it. An id without a user variable, or a variable that is no
// control, gives null and leaves kind as it was.
BScriptParser::UIControl* BScriptParser::FindControl(int32_t uiId, int32_t* kind)
{
    if (uiId == 0) {
        if (kind != nullptr)
            *kind = 16;
        return GetControl(16, 0);
    }
    VariableBase* variable = GetUserVariable(uiId);
    if (variable == nullptr)
        return nullptr;
    const int32_t frontEndKind = script_controls::DeclareTypeToUIControlKind(variable->kind);
    if (frontEndKind == 0)
        return nullptr;
    if (kind != nullptr)
        *kind = frontEndKind;
    return GetControl(frontEndKind, static_cast<Variable*>(variable)->value);
}

// Takes over the four expressions. The size is evaluated at once, because the record is created
// now; a1 to a3 move unevaluated into the returned statement, for RunControlDeclaration to
// evaluate. When null is returned, the expressions have been discarded.
MPrsStatement* BScriptParser::DeclareUIControl(const char* name, MPrsExpression* size, char letter,
                                               MPrsExpression* a1, MPrsExpression* a2, MPrsExpression* a3)
{
    using namespace script_ui_declarations;
    const auto drop = [&] {
        DiscardNode(size);
        DiscardNode(a1);
        DiscardNode(a2);
        DiscardNode(a3);
        return nullptr;
    };
    if (checkOnly_)
        return drop();
    if (currentCallbackType_ != kInitCallback) {
        ReportCompileError("UI controls may only be declared inside an init callback!");
        return drop();
    }
    // The control's own name leaves out the first character, so at least one more must follow it.
    if (name == nullptr || std::strlen(name) < 2)
        return drop();
    const int32_t sizeValue = size != nullptr ? EvalInt(size) : 0;
    DiscardNode(size);
    // drop captures by reference, so clearing the pointer keeps a later failure from discarding
    // the same node twice.
    size = nullptr;
    const int32_t type = TypeOfLetter(letter);
    if (type == 0)
        return drop();
    UIControl* control = CreateUIControl(name, type, sizeValue);
    if (control == nullptr)
        return drop();
    auto* node = NewNode<MPrsStatement>();
    node->kind = ScriptKind::kControlDeclaration;
    node->var = control->uiId;
    node->e[0] = a1;
    node->e[1] = a2;
    node->e[2] = a3;
    return node;
}

// Creates a variable and a record tied by index. Every refusal comes before Append, so a refused
// declaration leaves no record behind and is not counted.
BScriptParser::UIControl* BScriptParser::CreateUIControl(const char* name, int32_t typeCode, int32_t size)
{
    using namespace script_ui_declarations;
    const int32_t kind = script_controls::DeclareTypeToUIControlKind(typeCode);
    if (kind == 0)
        return nullptr;
    if (controls_ == nullptr)
        ResetUIControls();
    if (GetControlCount(kind) >= kMaxControlsPerKind) {
        ReportCompileError("too many controls of this type!");
        return nullptr;
    }
    if (typeCode == kFileSelector && GetControlCount(kind) >= kMaxFileSelectors) {
        ReportCompileError("Only up to three ui_file_selector control are allowed per script!");
        return nullptr;
    }
    std::string variableName = name;
    // Only the variable gets underscores: "$a/b" declares the variable "$a_b", while the control
    // is named "a/b". Names that differ only in this way become the same variable name.
    std::replace(variableName.begin(), variableName.end(), '/', '_');
    if (!CheckDeclaration(variableName.c_str()))
        return nullptr;
    // The count before the append is the index the new record will get: with two records in the
    // list, the variable stores 2 and the record lands at 2. Nothing may be appended to this list
    // in between.
    const int32_t index = controls_->Count(kind);
    const int32_t id = DeclareVariable(variableName.c_str(), typeCode, index);
    if (id < 0)
        return nullptr;
    controls_->Append(kind);
    UIControl& control = *controls_->At(kind, index);
    BPoolMem* pool = scriptPool_;
    ReserveControlText(control.name, pool);
    switch (typeCode) {
    case kMenu: {
        auto& menu = static_cast<UIMenuControl&>(control);
        menu.placeholder = true;
        // One item of value 0 gives a new menu something to select: control.value is set to 0
        // below, so reading the menu at this stage finds this item and returns 0.
        UIMenuControl::Item item;
        item.text.SetPool(pool);
        item.text = "<empty>";
        item.value = 0;
        menu.items.push_back(std::move(item));
        break;
    }
    case kTable: {
        auto& table = static_cast<UITableControl&>(control);
        // A bad size is pulled to the nearest bound with a warning, and the declaration goes on. A
        // missing size arrives as 0 and becomes 2 columns. Later index checks rely on table.size.
        int32_t columns = size;
        if (columns < 2) {
            ReportCompileWarning("UI table size must be >= 2 !!");
            columns = 2;
        } else if (columns > UITableControl::kMaxColumns) {
            ReportCompileWarning("UI table size must be <= 128 !!");
            columns = UITableControl::kMaxColumns;
        }
        table.size = table.shownColumns = columns;
        break;
    }
    case kXY: {
        auto& pad = static_cast<UIXYControl&>(control);
        // A bad count is replaced by 2, not pulled to the nearest bound: 0 and kMaxValues + 1 both
        // give 2.
        int32_t count = size;
        if (count < 1 || count > UIXYControl::kMaxValues) {
            ReportCompileWarning("The maximum size of the XY-Pad array is 32 !!");
            count = 2;
        }
        pad.valueCount = count;
        pad.gridHeight = 2;
        break;
    }
    case kLabel:
        ReserveControlText(static_cast<UILabelControl&>(control).text, pool);
        break;
    case kTextEdit:
        ReserveControlText(static_cast<UITextEditControl&>(control).text, pool);
        SetControlText(static_cast<UITextEditControl&>(control).text, name);
        break;
    case kKnob:
        ReserveControlText(static_cast<UIKnobControl&>(control).label, pool);
        break;
    case kPanel:
        control.pixelPlacement = true;
        control.x = control.y = 0;
        break;
    default:
        break;
    }
    control.uiId = id;
    SetControlText(control.name, name + 1);
    control.value = 0;
    ++uiControlCount_;
    return &control;
}

// Missing arguments count as 0. The others are evaluated even for kinds whose arguments
// InitUIControl ignores, so their side effects still happen.
void BScriptParser::RunControlDeclaration(const MPrsStatement& statement)
{
    const int32_t a = statement.e[0] != nullptr ? EvalInt(statement.e[0]) : 0;
    const int32_t b = statement.e[1] != nullptr ? EvalInt(statement.e[1]) : 0;
    const int32_t c = statement.e[2] != nullptr ? EvalInt(statement.e[2]) : 0;
    InitUIControl(statement.var, a, b, c);
}

// Chooses by list kind, not by declaration code. Sliders and kinds 5 and 7 use only a and b; kinds
// without a case use none, yet the layout is marked as changed for them too.
void BScriptParser::InitUIControl(int32_t uiId, int32_t a, int32_t b, int32_t c)
{
    using namespace script_ui_declarations;
    int32_t kind = 0;
    UIControl* control = FindControl(uiId, &kind);
    if (control == nullptr)
        return;
    MarkLayoutChanged();
    switch (kind) {
    case 2: static_cast<UIKnobControl&>(*control).SetKnobRange(a, b, c); break;
    case 9: static_cast<UISliderControl&>(*control).SetSliderRange(a, b); break;
    case 4: static_cast<UIValueEditControl&>(*control).SetValueEditRange(a, b, c); break;
    case 6: static_cast<UITableControl&>(*control).SetTableGridSize(a, b, c); break;
    case 5:
    case 7: control->SetLabelGridSize(a, b); break;
    default:
        break;
    }
}

// index is what the control's variable stores, and element matters for tables only. A missing
// control, an element outside the table or a menu without a valid selection reads as 0, with no
// warning.
int32_t BScriptParser::ReadControlValue(int32_t typeCode, int32_t index, int32_t element)
{
    const int32_t kind = script_controls::DeclareTypeToUIControlKind(typeCode);
    const UIControl* control = GetControl(kind, index);
    if (control == nullptr)
        return 0;
    if (kind == 6) {
        const auto& table = static_cast<const UITableControl&>(*control);
        return element >= 0 && element < table.size ? table.columns[static_cast<size_t>(element)] : 0;
    }
    if (kind == 3) {
        // A menu reads as the value of its selected item.
        const auto& menu = static_cast<const UIMenuControl&>(*control);
        // menu.value is a position, the result is the item's own value: with items valued 10, 20
        // and 30 and menu.value 1, the script reads 20.
        if (menu.value >= 0 && menu.value < static_cast<int32_t>(menu.items.size()))
            return menu.items[static_cast<size_t>(menu.value)].value;
        return 0;
    }
    return control->value;
}

// A delta of 0 means a plain assignment, any other a relative change. For a table, first is the
// column and second the new value; for other kinds first is the value and second is unused. Paths
// that refuse the assignment return before MarkValuesChanged.
void BScriptParser::AssignControl(int32_t typeCode, int32_t index, int32_t first, int32_t second, int32_t delta)
{
    using namespace script_ui_declarations;
    const int32_t kind = script_controls::DeclareTypeToUIControlKind(typeCode);
    UIControl* control = GetControl(kind, index);
    if (control == nullptr)
        return;
    int32_t value = first;
    if (typeCode == kTable) {
        auto& table = static_cast<UITableControl&>(*control);
        if (first < 0 || first >= table.size) {
            ArrayIndexWarning(table.name.c_str(), table.size, first, false);
            return;
        }
        int32_t& cell = table.columns[static_cast<size_t>(first)];
        const int32_t target = delta == 0 ? second : cell + delta;
        // A negative range makes the table two-sided: 100 allows 0 to 100, while -100 allows -100
        // to 100.
        const int32_t low = table.range >= 0 ? 0 : table.range;
        const int32_t high = table.range >= 0 ? table.range : -table.range;
        if (target < low || target > high)
            ReportRuntimeWarning("invalid table value (clipped to min value)! ");
        cell = std::clamp(target, low, high);
        MarkValuesChanged();
        return;
    }
    const auto clampRange = [&](int32_t low, int32_t high, const char* what, bool bothMin) {
        const int32_t target = delta == 0 ? value : control->value + delta;
        // The bounds work in either order: with low 100 and high 0, an assignment of 150 still
        // stores 100.
        const int32_t lower = std::min(low, high);
        const int32_t upper = std::max(low, high);
        if (target < lower) {
            ReportRuntimeWarning(fmt::format("invalid {} value (clipped to min value)! ", what).c_str());
            control->value = lower;
        } else if (target > upper) {
            ReportRuntimeWarning(
                fmt::format("invalid {} value (clipped to {} value)! ", what, bothMin ? "min" : "max").c_str());
            control->value = upper;
        } else {
            control->value = target;
        }
    };
    switch (typeCode) {
    case kButton:
    case kSwitch:
    case kWaveForm:
    case kWaveTable:
        // Only 0 or 1 is stored: assigning 5 gives 1. A delta ignores the current state, so a
        // positive one switches on and a negative one off.
        control->value = delta != 0 ? (delta > 0 ? 1 : 0) : (value != 0 ? 1 : 0);
        break;
    case kMenu: {
        auto& menu = static_cast<UIMenuControl&>(*control);
        if (menu.items.empty())
            return;
        // The search is by item value, and a delta is added to the selected item's value, not to
        // its position. With items 10, 20 and 30 and 10 selected, a delta of 10 looks for 20 and
        // selects position 1; a delta of 5 finds nothing and changes nothing. Among equal values
        // the first item wins.
        const int32_t wanted = delta == 0 ? value : ReadControlValue(typeCode, index, 0) + delta;
        const auto found = std::find_if(menu.items.begin(), menu.items.end(),
                                        [&](const UIMenuControl::Item& item) { return item.value == wanted; });
        if (found == menu.items.end()) {
            ReportRuntimeWarning("invalid menu value (assignment has no effect)! ");
            return;
        }
        menu.value = static_cast<int32_t>(found - menu.items.begin());
        break;
    }
    case kKnob: {
        const auto& knob = static_cast<UIKnobControl&>(*control);
        clampRange(knob.minimum, knob.maximum, "knob", false);
        break;
    }
    case kValueEdit: {
        const auto& edit = static_cast<UIValueEditControl&>(*control);
        clampRange(edit.minimum, edit.maximum, "value_edit", false);
        break;
    }
    case kSlider: {
        const auto& slider = static_cast<UISliderControl&>(*control);
        clampRange(slider.minimum, slider.maximum, "slider", true);
        break;
    }
    default:
        return;
    }
    MarkValuesChanged();
}

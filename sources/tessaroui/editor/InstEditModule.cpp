/*
 * Works out which engine object an editing panel belongs to and dresses the panel's controls in
 * the look of that place. The getters go back to the engine on every call, so their answers follow
 * the edited program, its active group, its selected bus or the selected output slot as these
 * change. GetProgramIndex carries the group and bus lookups and the test in OnNotification. The
 * style helpers are pure functions of their arguments, and ApplyLocationStyle runs the form's
 * controls through them.
 */
#include "tessaroui/editor/InstEditModule.h"

#include "engine/face/BEngineOperations.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ModuleNotification.h"

#include "vux/core/src/controls/LabelControl.h"
#include "vux/core/src/controls/SwitchControl.h"

namespace {

constexpr int32_t kGroupTitleFont = 73;
constexpr int32_t kInstrumentTitleFont = 74;
constexpr int32_t kGroupSwitchFont = 26;
constexpr int32_t kInstrumentSwitchFont = 70;
constexpr int32_t kOutputStyle = 5;
constexpr int32_t kGroupUnipolarKnob = 1;
constexpr int32_t kGroupBipolarKnob = 9;
constexpr int32_t kInstrumentKnob = 194;
constexpr int32_t kOutputKnob = 111;
// Pictures no style changes.
constexpr uint32_t kKeptPictureA = 790;
constexpr uint32_t kKeptPictureB = 792;
constexpr int32_t kOutputShift = 7;

} // namespace

// Folds a missing engine, a missing bank and any negative target into -1, so callers need a single
// sign test before they take the value apart.
int32_t InstEditModule::GetOutputSelection() const
{
    const BEngineOperations* engine = GetEngine();
    const BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    return rack != nullptr && rack->outputEffectTarget >= 0 ? rack->outputEffectTarget : -1;
}

int32_t InstEditModule::GetProgramIndex() const
{
    // The raw field is tested here, not GetLocationKind(): that method calls GetProgramIndex()
    // when the panel follows the selected bus, and the two would call each other without end.
    if (locationKind_ == kOutputChain) {
        const int32_t selection = GetOutputSelection();
        // A selection of 0x0302 is channel 3, slot 2: this gives 8192 | 3 = 8195, and GetSlotIndex
        // gives 2.
        return selection < 0 ? -1 : (kOutputProgramBase | (selection >> 8));
    }
    const BEngineOperations* engine = GetEngine();
    return engine != nullptr ? engine->GetEditedProgram() : -1;
}

int32_t InstEditModule::GetSlotIndex() const
{
    if (locationKind_ != kOutputChain) return slotIndex_;
    const int32_t selection = GetOutputSelection();
    // The sign test has to come before the mask, since -1 & 0xFF is 255 and would pass for a real
    // slot.
    return selection < 0 ? -1 : (selection & 0xFF);
}

int32_t InstEditModule::GetGroupIndex() const
{
    // Output effects belong to no group; the negative answer is also what lets StyleOfLocation get
    // past its group test.
    if (locationKind_ == kOutputChain) return -1;
    const BEngineOperations* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    if (engine == nullptr || program < 0 || !engine->IsProgramSlotUsed(program)) return 0;
    const BProgram* edited = engine->GetProgram(program);
    return edited != nullptr ? edited->activeGroupIdx : 0;
}

int32_t InstEditModule::GetLocationKind() const
{
    if (!followsSelectedBus_) return locationKind_;
    const BEngineOperations* engine = GetEngine();
    const int32_t program = GetProgramIndex();
    const BProgram* edited = engine != nullptr && program >= 0 ? engine->GetProgram(program) : nullptr;
    // Bus 4 gives kind 7, and sixteen buses fill 3 to 18, below kMainChain. Without a program the
    // answer is the first bus. The field locationKind_ is not consulted while the follow flag is
    // set.
    return kFirstBusChain + (edited != nullptr ? edited->selectedBus : 0);
}

void InstEditModule::OnNotification(const ModuleNotification& entry, int32_t /*pass*/)
{
    // The index is asked anew for each notice, so a panel reacts for the program being edited now,
    // not the one it was made for.
    const int32_t program = GetProgramIndex();
    if (program >= 0 && program == entry.id) RefreshFromEngine();
}

int32_t InstEditModule::StyleOfLocation(int32_t groupIndex, int32_t locationKind)
{
    // A group index of zero or more wins over the location kind: (0, kMainChain) gives 0, while
    // (-1, kMainChain) gives 4 and (-1, 7), a bus, gives 1.
    if (groupIndex >= 0) return 0;
    switch (locationKind) {
    case kSendChain: return 3;
    case kInsertChain: return 2;
    case kOutputChain: return kOutputStyle;
    case kMainChain: return 4;
    default: return 1;
    }
}

uint32_t InstEditModule::StyleBackground(int32_t style)
{
    constexpr uint32_t colours[] = {0xff8e807c, 0xffbcae9e, 0xffc1bbab, 0xffcec2a4, 0xffb9b9b9, 0xff747474};
    // The table is indexed by style number and ends at kOutputStyle, so a new style needs both an
    // entry and a wider bound. Numbers outside the range take the bus colour.
    return style >= 0 && style <= kOutputStyle ? colours[style] : colours[1];
}

void InstEditModule::ApplyDefaultLocationStyle()
{
    // Both getters are virtual, so a subclass decides its look by what it answers. With the group
    // getter of this class, an output panel gets style 5 and a panel with a group index of zero or
    // more gets style 0.
    ApplyLocationStyle(StyleOfLocation(GetGroupIndex(), GetLocationKind()));
}

int32_t InstEditModule::StyledKnobForm(int32_t formId, int32_t style)
{
    // Form 2 is accepted as bipolar but not handed out: in style 0 it becomes 9, in style 5 it
    // becomes 111, in the others 194. Form 194 is not recognised as input, so a knob that has it
    // keeps it whatever style follows.
    const bool bipolar = formId == 2 || formId == kGroupBipolarKnob || formId == kOutputKnob;
    if (formId != kGroupUnipolarKnob && !bipolar) return formId;
    if (style == 0) return bipolar ? kGroupBipolarKnob : kGroupUnipolarKnob;
    return style == kOutputStyle ? kOutputKnob : kInstrumentKnob;
}

uint32_t InstEditModule::StyledPicture(uint32_t picture, bool isMenu, bool toGroup)
{
    // (group, instrument)
    constexpr uint32_t switches[][2] = {{891, 892}, {896, 895}, {897, 898}};
    // The lookup goes by the column being left: menu picture 893 becomes 894 with toGroup false,
    // and 894 becomes 893 with it true. A picture already in the wanted set finds no match and is
    // returned as it is, which makes repeated styling harmless.
    constexpr uint32_t menus[][2] = {{893, 894}, {303, 948}, {833, 973}};
    for (const auto& pair : isMenu ? menus : switches)
        if (picture == pair[toGroup ? 1 : 0]) return pair[toGroup ? 0 : 1];
    return picture;
}

void InstEditModule::ApplyLocationStyle(int32_t style)
{
    setBackgroundColor(StyleBackground(style));
    auto* title = dynamic_cast<OV::VUX::LabelControl*>(findControl(kTitleLabelId));
    // Comparing the type name as well as casting keeps labels of derived classes out, since the
    // cast alone would accept them.
    if (title != nullptr && title->getTypeName() == OV::VUX::LabelControl::kTypeName && style != kOutputStyle)
        title->setFontId(style == 0 ? kGroupTitleFont : kInstrumentTitleFont);
    const bool groupLook = style == 0 || style == kOutputStyle;
    for (OV::VUX::Control* control : controls()) {
        const std::string& type = control->getTypeName();
        if (auto* knob = dynamic_cast<ComboKnob*>(control); knob != nullptr && type == ComboKnob::TypeName()) {
            const int32_t form = StyledKnobForm(knob->getFormId(), style);
            if (form != knob->getFormId()) knob->ChangeForm(form);
            continue;
        }
        const bool isMenu = type == "ButtonMenu" || type == "ButtonMenu2";
        auto* button = dynamic_cast<OV::VUX::SwitchControl*>(control);
        if (button == nullptr || (!isMenu && type != "Switch")) continue;
        // These two pictures leave the button out altogether: its font and insets stay too, not
        // just its picture.
        if (button->getPictureId() == kKeptPictureA || button->getPictureId() == kKeptPictureB) continue;
        button->setFontId(groupLook ? kGroupSwitchFont : kInstrumentSwitchFont);
        button->setTextInsetTop(groupLook ? -1 : 1);
        button->setTextInsetLeft(5);
        button->setTextInsetRight(0);
        if (!isMenu) button->setOnTextHighlight(groupLook);
        if (style != kOutputStyle && button->getPictureId() != 0)
            button->setPictureId(StyledPicture(button->getPictureId(), isMenu, style == 0));
    }
    if (style != kOutputStyle) return;
    for (OV::VUX::Control* control : controls()) {
        OV::GP::Rect rect = control->getRect();
        rect.left -= kOutputShift;
        rect.right -= kOutputShift;
        control->setRect(rect);
        const std::string& type = control->getTypeName();
        auto* button = dynamic_cast<OV::VUX::SwitchControl*>(control);
        if (button != nullptr && (type == "Switch" || type == ButtonMenuControlWrapper::kTypeName) &&
            button->getFontId() == kGroupSwitchFont)
            button->setTextInsetTop(-1);
    }
}

void InstEditModule::SetCaptionHighlight(bool on)
{
    SetHighlightVariant(on);
}

void InstEditModule::SetLabelText(int32_t labelId, const std::string& text)
{
    auto* label = dynamic_cast<OV::VUX::LabelControl*>(findControl(labelId));
    if (label != nullptr && label->getText() != text) label->setText(text);
}

void InstEditModule::ShowControl(OV::VUX::Control& control, bool shown)
{
    control.setVisible(shown);
    control.setEnabled(shown);
}

void InstEditModule::ShowControl(int32_t controlId, bool shown)
{
    // An id the form does not have is ignored, so callers may name controls that exist on some
    // forms and not on others.
    if (OV::VUX::Control* control = findControl(controlId)) ShowControl(*control, shown);
}

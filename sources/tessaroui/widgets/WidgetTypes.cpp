/*
 * Registers the widget controls and sub-forms with the toolkit's control factory, pairing each
 * type name with a function that creates the object. Two small templates supply those functions,
 * one for controls and one for forms, so a class needs no creation code of its own.
 * RegisterWidgetTypes() creates no widget itself; it hands over function addresses, and the
 * objects come into being when the factory calls them. A new widget needs its header included
 * above and one registration line in the function below.
 */
#include "tessaroui/widgets/WidgetTypes.h"

#include "tessaroui/widgets/BasicValueEdit.h"
#include "tessaroui/widgets/ButtonMenuControlWrapper.h"
#include "tessaroui/widgets/CheckBoxArray.h"
#include "tessaroui/widgets/ComboFader.h"
#include "tessaroui/widgets/ComboFaderSubForm.h"
#include "tessaroui/widgets/ComboKnob.h"
#include "tessaroui/widgets/ComboKnobSubForm.h"
#include "tessaroui/widgets/CursorShapeValueEdit.h"
#include "tessaroui/widgets/DraggableSeparator.h"
#include "tessaroui/widgets/FileList.h"
#include "tessaroui/widgets/FileTree.h"
#include "tessaroui/widgets/LibraryList.h"
#include "tessaroui/widgets/HValueGauge.h"
#include "tessaroui/widgets/LevelMeter2.h"
#include "tessaroui/widgets/LevelMeter3.h"
#include "tessaroui/widgets/MultiLineTextEdit.h"
#include "tessaroui/widgets/MultiStateSwitch.h"
#include "tessaroui/widgets/ProgressBar.h"
#include "tessaroui/widgets/BrowserMultisaveList.h"
#include "tessaroui/widgets/BrowserResultsList.h"
#include "tessaroui/widgets/RangeControl.h"
#include "tessaroui/widgets/StepEditor.h"
#include "tessaroui/widgets/ScriptSlider.h"
#include "tessaroui/widgets/SimpleWaveFormDisplay.h"
#include "tessaroui/widgets/SliceGrid.h"
#include "tessaroui/widgets/SliceSensOverlay.h"
#include "tessaroui/widgets/RubberBandZoom.h"
#include "tessaroui/widgets/SampleBoundary.h"
#include "tessaroui/widgets/SampleLoopsControl.h"
#include "tessaroui/widgets/SampleTimeScale.h"
#include "tessaroui/widgets/SelectionCtrl.h"
#include "tessaroui/widgets/WaveFormDisplay.h"
#include "tessaroui/widgets/SmoothWFDisplay.h"
#include "tessaroui/widgets/ZLEnvEditor.h"
#include "tessaroui/widgets/ZoneEnvTransport.h"
#include "tessaroui/widgets/CurveEditor.h"
#include "tessaroui/widgets/DyxZoneArrangement.h"
#include "tessaroui/widgets/GraphDisplay.h"
#include "tessaroui/widgets/IREnvelope.h"
#include "tessaroui/widgets/SurroundEditor.h"
#include "tessaroui/widgets/LogFreqGrid.h"
#include "tessaroui/widgets/ZQ3EnvelopeControl.h"
#include "tessaroui/widgets/ScriptSliderSubForm.h"
#include "tessaroui/widgets/ScriptSwitch.h"
#include "tessaroui/widgets/ScriptSwitchForm.h"
#include "tessaroui/widgets/ValueEditBarsBeats.h"
#include "tessaroui/widgets/ValueEditBarsBeatsSFC.h"
#include "tessaroui/widgets/ValueEditEx.h"
#include "tessaroui/widgets/ZoneList.h"
#include "tessaroui/widgets/ZoneMap.h"

#include "vux/core/src/ControlFactory.h"

#include <new>

namespace {

// Null when the allocation fails: the form goes without the control.
template <typename T> OV::VUX::Control* makeWidgetControl()
{
    // Each T gets its own instance of this function, and its plain address is what the factory
    // receives. T therefore needs a constructor without arguments and has to convert to a Control
    // pointer. The nothrow form covers a failed allocation; an exception thrown by T's constructor
    // would still pass through.
    return new (std::nothrow) T();
}

// Kept apart from the control version because the return type is part of a function pointer's
// type: registerFormType is given functions that return a Form pointer. Allocation failure gives
// null here too.
template <typename T> OV::VUX::Form* makeWidgetForm()
{
    return new (std::nothrow) T();
}

// The button menu is registered through its type-name function, as the class reports it.
const char* buttonMenu2TypeName()
{
    // Returns the class's own constant, so the registered name and the one held by the class
    // cannot drift apart.
    return ButtonMenuControl2::kTypeName;
}

} // namespace

void RegisterWidgetTypes()
{
    // In the order of the front end's registry: widgets, browser lists, zone
    // map, value edits, sample editor, property pages, the wrapper last.
    OV::VUX::registerControlClass(&buttonMenu2TypeName, &makeWidgetControl<ButtonMenuControl2>);
    // registerControlClass takes the address of the class's name function, not the name. The
    // spelling therefore lives in the class, and renaming the type there needs no change here.
    OV::VUX::registerControlClass(&ComboKnob::TypeName, &makeWidgetControl<ComboKnob>);
    OV::VUX::registerControlClass(&ScriptSlider::TypeName, &makeWidgetControl<ScriptSlider>);
    OV::VUX::registerControlClass(&ScriptSwitch::TypeName, &makeWidgetControl<ScriptSwitch>);
    // registerControlType takes the name itself. A literal like this one is not tied to the class
    // by the compiler: renaming the C++ class leaves the string as it is, and a form resource has
    // to use exactly this spelling to get the control.
    OV::VUX::registerControlType("ComboFader", &makeWidgetControl<ComboFader>);
    OV::VUX::registerControlType("LevelMeter2", &makeWidgetControl<LevelMeter2>);
    OV::VUX::registerControlType("LevelMeter3", &makeWidgetControl<LevelMeter3>);
    OV::VUX::registerControlClass(&ProgressBar::TypeName, &makeWidgetControl<ProgressBar>);
    OV::VUX::registerControlType("HValueGauge", &makeWidgetControl<HValueGauge>);
    OV::VUX::registerControlType("RangeControl", &makeWidgetControl<RangeControl>);
    OV::VUX::registerControlClass(&SimpleWaveFormDisplay::TypeName, &makeWidgetControl<SimpleWaveFormDisplay>);
    OV::VUX::registerControlClass(&ZLEnvEditor::TypeName, &makeWidgetControl<ZLEnvEditor>);
    OV::VUX::registerControlClass(&GraphDisplay::TypeName, &makeWidgetControl<GraphDisplay>);
    // XFadeGraph has no include line of its own above; its declaration arrives with one of the
    // other widget headers. The same is true of LogFreqGridNoHorz and DialogList, so removing a
    // header that looks unused can break these lines.
    OV::VUX::registerControlClass(&XFadeGraph::TypeName, &makeWidgetControl<XFadeGraph>);
    OV::VUX::registerControlClass(&LogFreqGrid::TypeName, &makeWidgetControl<LogFreqGrid>);
    OV::VUX::registerControlClass(&LogFreqGridNoHorz::TypeName, &makeWidgetControl<LogFreqGridNoHorz>);
    OV::VUX::registerControlClass(&DyxZoneArrangement::TypeName, &makeWidgetControl<DyxZoneArrangement>);
    OV::VUX::registerControlClass(&CurveEditor::TypeName, &makeWidgetControl<CurveEditor>);
    OV::VUX::registerControlClass(&IREnvelope::TypeName, &makeWidgetControl<IREnvelope>);
    OV::VUX::registerControlClass(&SurroundEditor::TypeName, &makeWidgetControl<SurroundEditor>);
    OV::VUX::registerControlType("MultiStateSwitch", &makeWidgetControl<MultiStateSwitch>);
    OV::VUX::registerControlClass(&ZQ3EnvelopeControl::TypeName, &makeWidgetControl<ZQ3EnvelopeControl>);
    // Forms go through registerFormType with makeWidgetForm. Pairing one with makeWidgetControl
    // would change the pointer type that the factory function returns.
    OV::VUX::registerFormType("ComboKnobSubForm", &makeWidgetForm<ComboKnobSubForm>);
    OV::VUX::registerFormType("ScriptSliderSubForm", &makeWidgetForm<ScriptSliderSubForm>);
    OV::VUX::registerFormType("ScriptSwitchForm", &makeWidgetForm<ScriptSwitchForm>);
    // The fader has two sub-forms, each registered under its own name, so a resource chooses
    // between them by name and not by a setting.
    OV::VUX::registerFormType("ComboFaderSubFormUni", &makeWidgetForm<ComboFaderSubFormUni>);
    OV::VUX::registerFormType("ComboFaderSubFormBi", &makeWidgetForm<ComboFaderSubFormBi>);
    OV::VUX::registerControlType("DraggableSeparator", &makeWidgetControl<DraggableSeparator>);
    OV::VUX::registerControlClass(&FileList::TypeName, &makeWidgetControl<FileList>);
    OV::VUX::registerControlClass(&FileTree::TypeName, &makeWidgetControl<FileTree>);
    OV::VUX::registerControlClass(&LibraryList::TypeName, &makeWidgetControl<LibraryList>);
    OV::VUX::registerControlClass(&DialogList::TypeName, &makeWidgetControl<DialogList>);
    // Here the name is a constant of the class, passed as a value. It gives the same protection
    // against a mismatched spelling as a name function, without a call.
    OV::VUX::registerControlType(ZoneMap::kTypeName, &makeWidgetControl<ZoneMap>);
    OV::VUX::registerControlType(StepEditor::kTypeName, &makeWidgetControl<StepEditor>);
    OV::VUX::registerControlType(ZoneList::kTypeName, &makeWidgetControl<ZoneList>);
    OV::VUX::registerControlType(ZoneEnvTransport::kTypeName, &makeWidgetControl<ZoneEnvTransport>);
    OV::VUX::registerControlType(SliceGrid::kTypeName, &makeWidgetControl<SliceGrid>);
    OV::VUX::registerControlType(SliceSensOverlay::kTypeName, &makeWidgetControl<SliceSensOverlay>);
    OV::VUX::registerControlType(RubberBandZoom::kTypeName, &makeWidgetControl<RubberBandZoom>);
    OV::VUX::registerControlType(SampleBoundary::kTypeName, &makeWidgetControl<SampleBoundary>);
    OV::VUX::registerControlType(SampleLoopsControl::kTypeName, &makeWidgetControl<SampleLoopsControl>);
    OV::VUX::registerControlType(WaveFormDisplay::kTypeName, &makeWidgetControl<WaveFormDisplay>);
    OV::VUX::registerControlType(SampleTimeScale::kTypeName, &makeWidgetControl<SampleTimeScale>);
    OV::VUX::registerControlType(SelectionCtrl::kTypeName, &makeWidgetControl<SelectionCtrl>);
    OV::VUX::registerControlType("SmoothWFDisplay", &makeWidgetControl<SmoothWFDisplay>);
    OV::VUX::registerControlType("ValueEditEx", &makeWidgetControl<ValueEditEx>);
    OV::VUX::registerControlType("BasicValueEdit", &makeWidgetControl<BasicValueEdit>);
    // The names are close but the kinds differ: ValueEditBarsBeatsSFC is a control, while
    // ValueEditBarsBeats, registered a few lines further down, is a form and uses the other
    // factory function.
    OV::VUX::registerControlType("ValueEditBarsBeatsSFC", &makeWidgetControl<ValueEditBarsBeatsSFC>);
    OV::VUX::registerFormType("ValueEditSubForm", &makeWidgetForm<ValueEditSubForm>);
    OV::VUX::registerFormType("BasicValueEditSubForm", &makeWidgetForm<BasicValueEditSubForm>);
    OV::VUX::registerFormType("ValueEditBarsBeats", &makeWidgetForm<ValueEditBarsBeats>);
    OV::VUX::registerControlType("CursorShapeValueEdit", &makeWidgetControl<CursorShapeValueEdit>);
    OV::VUX::registerControlType("CheckBoxArray", &makeWidgetControl<CheckBoxArray>);
    OV::VUX::registerControlType(ButtonMenuControlWrapper::kTypeName, &makeWidgetControl<ButtonMenuControlWrapper>);
    // The browser lists sit in their own namespace and call their name function getTypeName. It is
    // passed by address like the TypeName functions above.
    OV::VUX::registerControlClass(&BRWS::BrowserResultsList::getTypeName, &makeWidgetControl<BRWS::BrowserResultsList>);
    OV::VUX::registerControlClass(&BRWS::BrowserMultisaveList::getTypeName, &makeWidgetControl<BRWS::BrowserMultisaveList>);
    OV::VUX::registerControlType(MultiLineTextEdit::kTypeName, &makeWidgetControl<MultiLineTextEdit>);
}

/*
 * Ties type names to functions that create the rack's forms and controls, so that an object can be
 * made from its name. Small templates supply these functions: one for a form, one for an effect
 * chain panel with a fixed chain, one for a control. RegisterRackTypes hands their addresses to
 * the toolkit and also calls the registration functions that some panels bring themselves. Passing
 * an address creates no panel; that happens when the maker is called. A name must be registered
 * before something asks for it.
 */
#include "tessaroui/frontend/RackTypes.h"

#include "tessaroui/editor/EffectControlsModule.h"
#include "tessaroui/editor/FilterControlsModule.h"
#include "tessaroui/editor/GroupEditorModule.h"
#include "tessaroui/editor/SendEffectModule.h"
#include "tessaroui/editor/SurPanModule.h"
#include "tessaroui/editor/GroupAmpModule.h"
#include "tessaroui/editor/GroupRouterAddModule.h"
#include "tessaroui/editor/GroupRouterModule.h"
#include "tessaroui/editor/GroupSourceModule.h"
#include "tessaroui/editor/GroupEnvelopeModules.h"
#include "tessaroui/editor/GroupGlideModule.h"
#include "tessaroui/editor/GroupLFOModule.h"
#include "tessaroui/editor/GroupStepModModule.h"
#include "tessaroui/editor/GroupZQ3Module.h"
#include "tessaroui/editor/MapEditorModule.h"
#include "tessaroui/editor/SampleEditorModule.h"
#include "tessaroui/editor/WaveFormForm.h"
#include "tessaroui/editor/SampleLoopTransport.h"
#include "tessaroui/editor/SampleSliceTransport.h"
#include "tessaroui/editor/SESampleLoop.h"
#include "tessaroui/editor/SETempoSync.h"
#include "tessaroui/editor/SEZoneEnvelopes.h"
#include "tessaroui/editor/SEWaveEdit.h"
#include "tessaroui/editor/LoopEditSubForm.h"
#include "tessaroui/editor/SESubFormBaseCtrl.h"
#include "tessaroui/editor/ZoneMapForm.h"
#include "tessaroui/editor/IFXChainModule.h"
#include "tessaroui/editor/IFXIcon.h"
#include "tessaroui/editor/SendLevelsModule.h"
#include "tessaroui/editor/InstBusAmpModule.h"
#include "tessaroui/editor/InstBusSectionModule.h"
#include "tessaroui/editor/InstEdit.h"
#include "tessaroui/editor/InstEditSubFormCtrl.h"
#include "tessaroui/editor/InstSeparatorModule.h"
#include "tessaroui/editor/ScriptSubFormCtrls.h"
#include "tessaroui/editor/ScriptUIModuleSFC.h"
#include "tessaroui/editor/UpDownMixModule.h"
#include "tessaroui/frontend/DeferredSubFormControl.h"
#include "tessaroui/frontend/InstList.h"
#include "tessaroui/frontend/Multi.h"
#include "tessaroui/frontend/MultiControlsEditForm.h"
#include "tessaroui/frontend/MultiControlsNonEditForm.h"
#include "tessaroui/frontend/OutputSection.h"
#include "tessaroui/browser/QLFolderListControl.h"
#include "tessaroui/browser/QLFoldersForm.h"
#include "tessaroui/browser/QuickLoadModule.h"
#include "tessaroui/frontend/RackContainerForm.h"
#include "tessaroui/frontend/RackSubFormControls.h"
#include "vux/core/src/ControlFactory.h"

namespace {

// Each class gets a plain function of its own, whose address can be registered. T must derive from
// Form and have a constructor callable without arguments. The result is a bare new object; nothing
// here keeps or deletes it.
template <class T> OV::VUX::Form* rackMakeForm()
{
    return new T();
}

// The chain is a template argument because the maker itself takes none: each value of C gives a
// separate function. The one for Chain::Bus, for example, runs new IFXChainModule(Chain::Bus) on
// every call.
template <IFXChainModule::Chain C> OV::VUX::Form* rackMakeChain()
{
    return new IFXChainModule(C);
}

// T must derive from Control here, and again needs a constructor callable without arguments.
template <class T> OV::VUX::Control* rackMakeControl()
{
    return new T();
}

} // namespace

// To add a type, include its header and register it with its own name constant, so that the string
// is spelled in one place. Forms and controls go to different registration functions: a panel and
// the control that hosts it need an entry each when both are made by name.
void RegisterRackTypes()
{
    OV::VUX::registerFormType(RackContainerForm::kTypeName, &rackMakeForm<RackContainerForm>);
    OV::VUX::registerFormType(Multi::kTypeName, &rackMakeForm<Multi>);
    OV::VUX::registerFormType(MultiControlsNonEditForm::kTypeName, &rackMakeForm<MultiControlsNonEditForm>);
    OV::VUX::registerFormType(MultiControlsEditForm::kTypeName, &rackMakeForm<MultiControlsEditForm>);
    OV::VUX::registerFormType(InstList::kTypeName, &rackMakeForm<InstList>);
    OV::VUX::registerFormType(InstEdit::kTypeName, &rackMakeForm<InstEdit>);
    OV::VUX::registerFormType(GroupSourceModule::kTypeName, &rackMakeForm<GroupSourceModule>);
    // The group modulators' panels, which the edit view makes by these names.
    OV::VUX::registerFormType(GroupAHDSRModule::kTypeName, &rackMakeForm<GroupAHDSRModule>);
    OV::VUX::registerFormType(GroupDBDModule::kTypeName, &rackMakeForm<GroupDBDModule>);
    OV::VUX::registerFormType(GroupEnvFModule::kTypeName, &rackMakeForm<GroupEnvFModule>);
    OV::VUX::registerFormType(GroupZQ3Module::kTypeName, &rackMakeForm<GroupZQ3Module>);
    OV::VUX::registerFormType(GroupLFOModule::kTypeName, &rackMakeForm<GroupLFOModule>);
    OV::VUX::registerFormType(GroupLFOMultiModule::kTypeName, &rackMakeForm<GroupLFOMultiModule>);
    OV::VUX::registerFormType(GroupStepModModule::kTypeName, &rackMakeForm<GroupStepModModule>);
    OV::VUX::registerFormType(GroupGlideModule::kTypeName, &rackMakeForm<GroupGlideModule>);
    // No chain is passed here, so the constructor's default applies, while the bus, main and send
    // entries use rackMakeChain. This function registers the one class under five names.
    OV::VUX::registerFormType(IFXChainModule::kTypeName, &rackMakeForm<IFXChainModule>);
    // The instrument's chain is the same panel; its host gives it location kind 1.
    OV::VUX::registerFormType(IFXChainModule::kInstrumentTypeName, &rackMakeForm<IFXChainModule>);
    OV::VUX::registerFormType(IFXChainModule::kBusTypeName, &rackMakeChain<IFXChainModule::Chain::Bus>);
    OV::VUX::registerFormType(InstBusSectionModule::kTypeName, &rackMakeForm<InstBusSectionModule>);
    OV::VUX::registerFormType(InstBusAmpModule::kTypeName, &rackMakeForm<InstBusAmpModule>);
    OV::VUX::registerFormType(GroupAmpModule::kTypeName, &rackMakeForm<GroupAmpModule>);
    OV::VUX::registerFormType(GroupRouterModule::kTypeName, &rackMakeForm<GroupRouterModule>);
    OV::VUX::registerFormType(GroupRouterAddModuleSource::kTypeName, &rackMakeForm<GroupRouterAddModuleSource>);
    OV::VUX::registerFormType(GroupRouterAddModuleFX::kTypeName, &rackMakeForm<GroupRouterAddModuleFX>);
    OV::VUX::registerFormType(GroupRouterAddModuleAmp::kTypeName, &rackMakeForm<GroupRouterAddModuleAmp>);
    OV::VUX::registerFormType(GroupRouterAddModuleIntMod::kTypeName, &rackMakeForm<GroupRouterAddModuleIntMod>);
    OV::VUX::registerFormType(InstSeparatorModule::kTypeName, &rackMakeForm<InstSeparatorModule>);
    // The template argument alone separates these panels from the bus one: a wrong value would
    // still compile and give the right name a panel for the wrong chain.
    OV::VUX::registerFormType(IFXChainModule::kMainTypeName, &rackMakeChain<IFXChainModule::Chain::Main>);
    OV::VUX::registerFormType(IFXChainModule::kSendTypeName, &rackMakeChain<IFXChainModule::Chain::Send>);
    // This host and the two after it add a type name to SubFormControl and no behaviour.
    OV::VUX::registerControlType(MultiSubFormControl::kTypeName, &rackMakeControl<MultiSubFormControl>);
    OV::VUX::registerControlType(MultiControlsEdit::kTypeName, &rackMakeControl<MultiControlsEdit>);
    OV::VUX::registerControlType(MultiControlsNonEdit::kTypeName, &rackMakeControl<MultiControlsNonEdit>);
    OV::VUX::registerControlType(InstListSubFormControl::kTypeName, &rackMakeControl<InstListSubFormControl>);
    OV::VUX::registerControlType(InstEditSubFormControl::kTypeName, &rackMakeControl<InstEditSubFormControl>);
    // Only the host is needed here for the script slots: its createForm makes the ScriptModule
    // with new, not by name. ScriptUIModuleSFC below does the same with ScriptUIModule.
    OV::VUX::registerControlType(MultiScriptSubFormControl::kTypeName, &rackMakeControl<MultiScriptSubFormControl>);
    // Not the InstEditSubFormControl registered above: a separate class with an entry of its own,
    // despite the similar name.
    OV::VUX::registerControlType(InstEditSubFormCtrl::kTypeName, &rackMakeControl<InstEditSubFormCtrl>);
    OV::VUX::registerControlType(ScriptSubFormCtrl::kTypeName, &rackMakeControl<ScriptSubFormCtrl>);
    OV::VUX::registerControlType(ScriptUIModuleSFC::kTypeName, &rackMakeControl<ScriptUIModuleSFC>);
    OV::VUX::registerControlType(MultiScriptUISubFormCtrl::kTypeName, &rackMakeControl<MultiScriptUISubFormCtrl>);
    OV::VUX::registerControlType(ScriptEditSubFormCtrl::kTypeName, &rackMakeControl<ScriptEditSubFormCtrl>);
    // These panels have registration functions of their own, so a type belonging to one of them is
    // added there rather than in this list.
    RegisterSendLevelsPanelTypes();
    RegisterOutputSectionTypes();
    RegisterEffectPanelTypes();
    RegisterFilterPanelTypes();
    RegisterGroupPanelTypes();
    RegisterSendEffectPanelTypes();
    RegisterSurroundPannerPanelTypes();
    RegisterUpDownMixPanelTypes();
    RegisterEffectSlotIconTypes();
    OV::VUX::registerFormType(MapEditorModule::kTypeName, &rackMakeForm<MapEditorModule>);
    OV::VUX::registerFormType(ZoneMapForm::kTypeName, &rackMakeForm<ZoneMapForm>);
    OV::VUX::registerFormType(SESampleLoop::kTypeName, &rackMakeForm<SESampleLoop>);
    // This class has two bases, Form and ControlListener; the maker's return type selects the Form
    // part.
    OV::VUX::registerFormType(SEZoneEnvelopes::kTypeName, &rackMakeForm<SEZoneEnvelopes>);
    OV::VUX::registerFormType(SEWaveEdit::kTypeName, &rackMakeForm<SEWaveEdit>);
    OV::VUX::registerFormType(SETempoSync::kTypeName, &rackMakeForm<SETempoSync>);
    OV::VUX::registerFormType(LoopEditSubForm::kTypeName, &rackMakeForm<LoopEditSubForm>);
    OV::VUX::registerControlType(SESubFormBaseCtrl::kTypeName, &rackMakeControl<SESubFormBaseCtrl>);
    OV::VUX::registerControlType(LoopEditSubFormCtrl::kTypeName, &rackMakeControl<LoopEditSubFormCtrl>);
    OV::VUX::registerFormType(SampleEditorModule::kTypeName, &rackMakeForm<SampleEditorModule>);
    OV::VUX::registerFormType(WaveFormForm::kTypeName, &rackMakeForm<WaveFormForm>);
    OV::VUX::registerFormType(SampleLoopTransport::kTypeName, &rackMakeForm<SampleLoopTransport>);
    OV::VUX::registerFormType(SampleSliceTransport::kTypeName, &rackMakeForm<SampleSliceTransport>);
    OV::VUX::registerControlType(SampleSliceTransportSFC::kTypeName, &rackMakeControl<SampleSliceTransportSFC>);
    // The quick-load panel has two names: this one makes the panel itself, the host name below
    // makes a DeferredSubFormControl to hold it.
    OV::VUX::registerFormType(QuickLoadModule::kTypeName, &rackMakeForm<QuickLoadModule>);
    // The side panel is made when the rack first shows it.
    OV::VUX::registerControlType(QuickLoadModule::kHostTypeName, &rackMakeControl<DeferredSubFormControl>);
    OV::VUX::registerFormType(QL::QLFoldersForm::kTypeName, &rackMakeForm<QL::QLFoldersForm>);
    // The QL controls give their name through a static function instead of a constant, hence the
    // call.
    OV::VUX::registerControlType(QL::QLFoldersSubFormControl::TypeName(), &rackMakeControl<QL::QLFoldersSubFormControl>);
    OV::VUX::registerControlType(QL::QLFolderListControl::TypeName(), &rackMakeControl<QL::QLFolderListControl>);
}

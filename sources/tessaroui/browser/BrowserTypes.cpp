/*
 * Pairs the type names of the browser's forms and controls with functions that create them, and
 * hands the pairs to the toolkit's control factory. Two templates supply these functions, one for
 * controls and one for forms. BrowserViewSubFormControl::createForm is one place that later asks
 * for a form by its registered name, and it shows an empty background when it gets none.
 * RegisterBrowserTypes therefore has to run before the first browser view is created.
 */
#include "tessaroui/browser/BrowserTypes.h"

#include "tessaroui/browser/BrowserAttributeClassForm.h"
#include "tessaroui/browser/BrowserAttributeClassList.h"
#include "tessaroui/browser/BrowserAttributesForm.h"
#include "tessaroui/browser/BrowserAttributesListControl.h"
#include "tessaroui/browser/BrowserCreateLib.h"
#include "tessaroui/browser/BrowserEngine.h"
#include "tessaroui/browser/BrowserModuleInfo.h"
#include "tessaroui/browser/BrowserMultilistForm.h"
#include "tessaroui/browser/BrowserPreviewSubForm.h"
#include "tessaroui/browser/BrowserResultsListStackForm.h"
#include "tessaroui/browser/BrowserSaveAttributesForm.h"
#include "tessaroui/browser/BrowserSingleSaveForm.h"
#include "tessaroui/browser/BrowserView.h"
#include "tessaroui/browser/BrowserViewFiles.h"
#include "tessaroui/browser/BrowserLibraries.h"
#include "tessaroui/browser/BrowserViewDatabase.h"
#include "tessaroui/browser/BrowserViewLibraries.h"
#include "tessaroui/browser/BrowserViewAutomation.h"
#include "tessaroui/browser/BrowserViewMonitor.h"
#include "tessaroui/browser/InstrumentNavigator.h"
#include "tessaroui/browser/LibraryItem.h"
#include "tessaroui/browser/MonitorListForm.h"

#include "vux/core/src/ControlFactory.h"

#include <new>

namespace {

// Instantiated once per control type, which gives each a plain function address to register. T
// needs a default constructor. When memory runs out the nothrow new returns null, so callers have
// to expect that; an exception from the constructor itself still passes through. Nothing here
// keeps the pointer.
template <typename T> OV::VUX::Control* makeBrowserControl()
{
    return new (std::nothrow) T();
}

// The return type is Form* and not T*, so the conversion to the base happens here. That matters
// for a class with several bases, such as BrowserSingleSaveForm, which is a ControlListener as
// well: casting the function's type instead would skip the pointer adjustment.
template <typename T> OV::VUX::Form* makeBrowserForm()
{
    return new (std::nothrow) T();
}

} // namespace

void RegisterBrowserTypes()
{
    // registerControlClass gets the address of the TypeName function, while registerFormType and
    // registerControlType get the name itself. A new class has to use the call that suits how it
    // exposes its name.
    OV::VUX::registerControlClass(&BrowserViewSubFormControl::TypeName, &makeBrowserControl<BrowserViewSubFormControl>);
    OV::VUX::registerControlClass(&BrowserPreviewSubFormControl::TypeName,
                                  &makeBrowserControl<BrowserPreviewSubFormControl>);
    OV::VUX::registerFormType(BrowserViewFiles::TypeName(), &makeBrowserForm<BrowserViewFiles>);
    // The name is spelled out here and not taken from the class, so the compiler does not notice
    // if the two drift apart.
    OV::VUX::registerFormType("BrowserPreviewSubForm", &makeBrowserForm<BrowserPreviewSubForm>);
    OV::VUX::registerFormType(BrowserViewLibraries::TypeName(), &makeBrowserForm<BrowserViewLibraries>);
    OV::VUX::registerFormType(BrowserLibraries::kTypeName, &makeBrowserForm<BrowserLibraries>);
    OV::VUX::registerFormType(LibraryItem::kTypeName, &makeBrowserForm<LibraryItem>);
    OV::VUX::registerControlClass(&BrowserLibrariesSFC::TypeName, &makeBrowserControl<BrowserLibrariesSFC>);
    OV::VUX::registerControlClass(&LibraryItemSFC::TypeName, &makeBrowserControl<LibraryItemSFC>);
    OV::VUX::registerFormType(InstrumentNavigator::kTypeName, &makeBrowserForm<InstrumentNavigator>);
    OV::VUX::registerControlClass(&InstNavList::TypeName, &makeBrowserControl<InstNavList>);
    OV::VUX::registerControlClass(&InstrumentNavigatorSFCtrl::TypeName, &makeBrowserControl<InstrumentNavigatorSFCtrl>);
    OV::VUX::registerFormType(BrowserViewMonitor::TypeName(), &makeBrowserForm<BrowserViewMonitor>);
    OV::VUX::registerFormType(BrowserCreateLib::kTypeName, &makeBrowserForm<BrowserCreateLib>);
    OV::VUX::registerFormType(BrowserEngine::kTypeName, &makeBrowserForm<BrowserEngine>);
    OV::VUX::registerFormType(BrowserViewAutomation::TypeName(), &makeBrowserForm<BrowserViewAutomation>);
    // The registered names carry no namespace: this one is plain "BrowserResultsListStackForm", so
    // a class of the same name outside BRWS would collide with it.
    OV::VUX::registerFormType(BRWS::BrowserResultsListStackForm::kTypeName,
                              &makeBrowserForm<BRWS::BrowserResultsListStackForm>);
    OV::VUX::registerFormType(BRWS::SingleEditScrollForm::kTypeName, &makeBrowserForm<BRWS::SingleEditScrollForm>);
    OV::VUX::registerFormType(BRWS::BrowserSingleSaveForm::kTypeName, &makeBrowserForm<BRWS::BrowserSingleSaveForm>);
    OV::VUX::registerFormType(BrowserViewDatabase::TypeName(), &makeBrowserForm<BrowserViewDatabase>);
    OV::VUX::registerFormType(BRWS::BrowserAttributesForm::TypeName(), &makeBrowserForm<BRWS::BrowserAttributesForm>);
    OV::VUX::registerFormType(BRWS::BrowserMultilistForm::TypeName(), &makeBrowserForm<BRWS::BrowserMultilistForm>);
    OV::VUX::registerControlType(BRWS::BrowserAttributesListControl::getTypeName(),
                                 &makeBrowserControl<BRWS::BrowserAttributesListControl>);
    // These three nest: the BG form looks for the editing form in its control 4, which looks for
    // the class form in its control 5. Each checks what it finds with dynamic_cast, so a name
    // paired with the wrong maker still compiles and shows up only as a null pointer there.
    OV::VUX::registerFormType(BRWS::BrowserSaveAttributesBGForm::TypeName(),
                              &makeBrowserForm<BRWS::BrowserSaveAttributesBGForm>);
    OV::VUX::registerFormType(BRWS::BrowserSaveAttributesForm::TypeName(),
                              &makeBrowserForm<BRWS::BrowserSaveAttributesForm>);
    OV::VUX::registerFormType(BRWS::BrowserAttributeClassForm::TypeName(),
                              &makeBrowserForm<BRWS::BrowserAttributeClassForm>);
    OV::VUX::registerControlType(BRWS::BrowserAttributeClassList::getTypeName(),
                                 &makeBrowserControl<BRWS::BrowserAttributeClassList>);
    // Groups, zones and parameters take two entries each, a form here and a control below; a
    // further list of this kind needs both.
    OV::VUX::registerFormType(MonitorListFormGroups::kTypeName, &makeBrowserForm<MonitorListFormGroups>);
    OV::VUX::registerFormType(MonitorListFormZones::kTypeName, &makeBrowserForm<MonitorListFormZones>);
    OV::VUX::registerFormType(MonitorListFormParameters::kTypeName, &makeBrowserForm<MonitorListFormParameters>);
    OV::VUX::registerControlClass(&MonitorListSFCGroups::TypeName, &makeBrowserControl<MonitorListSFCGroups>);
    OV::VUX::registerControlClass(&MonitorListSFCZones::TypeName, &makeBrowserControl<MonitorListSFCZones>);
    OV::VUX::registerControlClass(&MonitorListSFCParameters::TypeName, &makeBrowserControl<MonitorListSFCParameters>);
    OV::VUX::registerFormType(BrowserModuleInfo::kTypeName, &makeBrowserForm<BrowserModuleInfo>);
    OV::VUX::registerControlClass(&BrowserModuleInfoCtrl::TypeName, &makeBrowserControl<BrowserModuleInfoCtrl>);
}

/*
 * Registers the main frame's form and control types with the toolkit's factory, so that each can
 * be made from its name alone. Every entry pairs a name constant of the class with a pointer to an
 * instance of one of two small templates, which makes the object on request. No object is made
 * here and no state is kept. Forms and controls go through separate calls, so a panel with its own
 * host name needs two entries, one for the form and one for the host.
 */
#include "tessaroui/frontend/MainFrameTypes.h"

#include "tessaroui/frontend/DeferredSubFormControl.h"
#include "tessaroui/frontend/Header.h"
#include "tessaroui/frontend/HeaderControls.h"
#include "tessaroui/frontend/InfoBar.h"
#include "tessaroui/frontend/InfoBarFileInfo.h"
#include "tessaroui/frontend/KeyboardModule.h"
#include "tessaroui/frontend/MasterModule.h"
#include "tessaroui/frontend/StatusBar.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/SubFormControl.h"

namespace {

// Each instance is a plain function whose address fits the factory's table, so T needs a default
// constructor. The caller gets a bare pointer from new, and nothing here keeps a copy to delete.
template <typename T> OV::VUX::Form* makeMainFrameForm()
{
    return new T();
}

template <typename T> OV::VUX::Control* makeMainFrameControl()
{
    return new T();
}

} // namespace

// Has to run before the first form that names one of these types is made.
void RegisterMainFrameTypes()
{
    OV::VUX::registerFormType(Header::kTypeName, &makeMainFrameForm<Header>);
    OV::VUX::registerFormType(HeaderControls::kTypeName, &makeMainFrameForm<HeaderControls>);
    OV::VUX::registerFormType(HeaderControlsMini::kTypeName, &makeMainFrameForm<HeaderControlsMini>);
    OV::VUX::registerFormType(InfoBar::kTypeName, &makeMainFrameForm<InfoBar>);
    OV::VUX::registerFormType(InfoBarFileInfo::kTypeName, &makeMainFrameForm<InfoBarFileInfo>);
    OV::VUX::registerFormType(StatusBar::kTypeName, &makeMainFrameForm<StatusBar>);
    // The strip hosts are plain sub-form controls under their own names.
    OV::VUX::registerControlType(HeaderControls::kHostTypeName, &makeMainFrameControl<OV::VUX::SubFormControl>);
    OV::VUX::registerControlType(HeaderControlsMini::kHostTypeName, &makeMainFrameControl<OV::VUX::SubFormControl>);
    OV::VUX::registerControlType(InfoBar::kFileInfoTypeName, &makeMainFrameControl<OV::VUX::SubFormControl>);
    OV::VUX::registerControlType(StatusBar::ResizeControl::kTypeName, &makeMainFrameControl<StatusBar::ResizeControl>);
    // The rack's master panel and keyboard, each with the host the rack looks
    // for, which makes the panel when the rack first shows it.
    OV::VUX::registerFormType(MasterModule::kTypeName, &makeMainFrameForm<MasterModule>);
    OV::VUX::registerFormType(KeyboardModule::kTypeName, &makeMainFrameForm<KeyboardModule>);
    OV::VUX::registerControlType(MasterModule::kHostTypeName, &makeMainFrameControl<DeferredSubFormControl>);
    OV::VUX::registerControlType(KeyboardModule::kHostTypeName, &makeMainFrameControl<DeferredSubFormControl>);
}

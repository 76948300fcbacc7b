/*
 * Keeps the one interface pointer that the embedded pages share, and ties two control type names
 * to functions that make the page controls. A control reads the pointer when it creates its form,
 * so a later change does not reach pages already made.
 */
#include "abframework/ui/EmbeddedSubFormControl.h"

#include "abframework/ui/ImpHAFMidiForm.h"
#include "abframework/ui/ImpHAFSoundCardForm.h"
#include "vux/core/src/ControlFactory.h"

namespace OV::AB {

namespace embedded_pages_detail {

InterfaceHAF* pagesInterface = nullptr;

template <class Page> VUX::Control* makeEmbeddedPage()
{
    return new EmbeddedSubFormControl<Page>();
}

} // namespace embedded_pages_detail

void setEmbeddedPagesInterface(InterfaceHAF* host)
{
    embedded_pages_detail::pagesInterface = host;
}

InterfaceHAF* getEmbeddedPagesInterface()
{
    return embedded_pages_detail::pagesInterface;
}

void registerEmbeddedPageControls()
{
    using namespace embedded_pages_detail;
    VUX::registerControlType("ABAudioConfigSF", makeEmbeddedPage<ImpHAFSoundCardForm>);
    VUX::registerControlType("ABMidiConfigSF", makeEmbeddedPage<ImpHAFMidiForm>);
}

} // namespace OV::AB

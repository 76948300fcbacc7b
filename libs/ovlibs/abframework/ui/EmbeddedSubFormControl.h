#pragma once
// A settings page of the host shown inside another form, as the options
// dialog shows the Audio and MIDI pages: a sub-form control that loads the
// page's own form and makes the page on the application's interface. The
// control types "ABAudioConfigSF" and "ABMidiConfigSF". UI thread.

#include "vux/core/src/containers/SubFormControl.h"

#include <type_traits>

namespace OV::AB {

class InterfaceHAF;

// The interface the embedded pages work on: the application's, set when it
// is made and cleared before it goes. Without one the control shows an empty form.
void setEmbeddedPagesInterface(InterfaceHAF* host);
InterfaceHAF* getEmbeddedPagesInterface();

// Registers "ABAudioConfigSF" and "ABMidiConfigSF" with the control factory.
void registerEmbeddedPageControls();

template <class Page> class EmbeddedSubFormControl : public VUX::SubFormControl {
public:
    VUX::Form* createForm() override
    {
        InterfaceHAF* host = getEmbeddedPagesInterface();
        if (host == nullptr) return nullptr;
        formId_ = Page::kFormId;
        // The MIDI page takes page flags; embedded, none are set.
        if constexpr (std::is_constructible_v<Page, InterfaceHAF&, uint32_t>)
            return new Page(*host, 0);
        else
            return new Page(*host);
    }
};

} // namespace OV::AB

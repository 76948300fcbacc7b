#include "tessaroui/dialogs/OptAudioPages.h"

#include "abframework/InterfaceHAF.h"
#include "abframework/ui/EmbeddedSubFormControl.h"
#include "engine/face/BEngineOperations.h"
#include "vux/core/src/lists/ListControl2.h"

namespace {

// The host's forms are made on the interface of the instrument rack the
// dialog belongs to; without one what is published stays.
void PublishContextInterface(const OptSubForm& page)
{
    const BEngineOperations* context = page.GetContext();
    if (context == nullptr) return;
    if (auto* host = dynamic_cast<OV::AB::InterfaceHAF*>(context->GetHostInterface()))
        OV::AB::setEmbeddedPagesInterface(host);
}

} // namespace

void OptAudioForm::initialize()
{
    PublishContextInterface(*this);
    if (isInitialised()) return;
    OptSubForm::initialize();
    AddResultFlags(kApplySampleRate);
}

void OptMIDIForm::initialize()
{
    PublishContextInterface(*this);
    if (isInitialised()) return;
    OptSubForm::initialize();
    // The port list's two columns fill its width; each keeps its spacing
    // after it, or a horizontal scroll bar would show.
    auto* embedded = dynamic_cast<OV::VUX::SubFormControl*>(findControl(kEmbeddedId));
    OV::VUX::Form* hostForm = embedded != nullptr ? embedded->getSubForm() : nullptr;
    auto* list = hostForm != nullptr ? dynamic_cast<OV::VUX::ListControl2*>(hostForm->findControl(kPortListId)) : nullptr;
    if (list != nullptr) {
        const OV::GP::Rect view = list->getView();
        list->setColumnWidth(1, view.right - view.left - list->getColumnWidth(0) - 2 * list->getColumnSpacing());
    }
    AddResultFlags(kApplySampleRate);
}

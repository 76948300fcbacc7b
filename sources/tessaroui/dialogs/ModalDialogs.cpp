#include "tessaroui/dialogs/ModalDialogs.h"

#include "uia/WindowProperties.h"
#include "vux/core/src/frames/Dialog.h"

int32_t ModalDialogCount = 0;

int32_t RunDialogModal(OV::VUX::Dialog& dialog, const OV::UIA::WindowProperties& properties)
{
    return dialog.runModal(properties);
}

int32_t RunDialogModalCounted(OV::VUX::Dialog& dialog, const OV::UIA::WindowProperties& properties)
{
    const ModalDialogCounter counted;
    return RunDialogModal(dialog, properties);
}

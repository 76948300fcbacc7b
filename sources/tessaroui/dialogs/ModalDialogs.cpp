#include "tessaroui/dialogs/ModalDialogs.h"

#include "tessaroui/widgets/ListScrollBars.h"

#include "uia/WindowProperties.h"
#include "vux/core/src/frames/Dialog.h"
#include "vux/core/src/lists/ListControlDefImpl.h"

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

void PrepareDialogList(OV::VUX::DETAIL::ListControlDefImpl& list, uint32_t colour)
{
    SetupListScrollBars(list, colour);
    list.setScrollPosition({0, 0}, true);
}

void SetUpDialogList(OV::VUX::DETAIL::ListControlDefImpl* list, bool takesFocus, uint32_t backgroundColour)
{
    if (list == nullptr)
        return;
    list->setCanFocus(takesFocus);
    list->setBackgroundColor(backgroundColour);
    PrepareDialogList(*list, backgroundColour);
    list->setHorizontalScrollBarMode(1);
    list->setVerticalScrollBarMode(1);
}

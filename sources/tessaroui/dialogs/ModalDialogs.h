#pragma once
// The one way the front end's small dialogs run modally, and the count of
// those open, which keeps drops off the main window behind them. UI thread.

#include <cstdint>

namespace OV::UIA {
struct WindowProperties;
}
namespace OV::VUX {
class Dialog;
namespace DETAIL {
class ListControlDefImpl;
}
} // namespace OV::VUX

// Modal dialogs open now; only the UI thread touches it.
extern int32_t ModalDialogCount;

// The dialog's result; -1 when its window could not be made.
int32_t RunDialogModal(OV::VUX::Dialog& dialog, const OV::UIA::WindowProperties& properties);
// The same, counted in ModalDialogCount for as long as it runs, also when the
// run ends by an exception.
int32_t RunDialogModalCounted(OV::VUX::Dialog& dialog, const OV::UIA::WindowProperties& properties);

// Counts one modal run for the lifetime of the object.
class ModalDialogCounter {
public:
    ModalDialogCounter() { ++ModalDialogCount; }
    ~ModalDialogCounter() { --ModalDialogCount; }
    ModalDialogCounter(const ModalDialogCounter&) = delete;
    ModalDialogCounter& operator=(const ModalDialogCounter&) = delete;
};

// The browser's scroll-pane look in the colour (0: the default), scrolled to
// the top: what a dialog's list starts from. A list's content is its rows.
void PrepareDialogList(OV::VUX::DETAIL::ListControlDefImpl& list, uint32_t colour);
// The dialogs' list look: whether a click gives the list the keyboard focus,
// its background colour, the browser's scroll-pane look in that colour, and
// both scroll bars shown only when needed. Nothing for a null list.
void SetUpDialogList(OV::VUX::DETAIL::ListControlDefImpl* list, bool takesFocus, uint32_t backgroundColour);

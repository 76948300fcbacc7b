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

// The dialogs' list look: whether a click gives the list the keyboard focus,
// its background colour, and both scroll bars shown only when needed. Nothing
// for a null list.
void SetUpDialogList(OV::VUX::DETAIL::ListControlDefImpl* list, bool takesFocus, uint32_t backgroundColour);

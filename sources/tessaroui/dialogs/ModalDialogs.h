#pragma once
// The one way the front end's small dialogs run modally, and the count of
// those open, which keeps drops off the main window behind them. UI thread.

#include <cstdint>

namespace OV::UIA {
struct WindowProperties;
}
namespace OV::VUX {
class Dialog;
}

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

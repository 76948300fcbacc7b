#pragma once
// The accelerator table the windows look keys up in: the application's,
// installed by whoever owns it (none: keys fire no accelerators).

namespace OV::UIA {

class AcceleratorManagerImpl;

// UI thread.
AcceleratorManagerImpl* windowAccelerators();
void setWindowAccelerators(AcceleratorManagerImpl* accelerators);

} // namespace OV::UIA

#include "uia/WindowAccelerators.h"

namespace OV::UIA {

namespace window_accelerators_detail {
AcceleratorManagerImpl*& installed()
{
    static AcceleratorManagerImpl* accelerators = nullptr;
    return accelerators;
}
} // namespace window_accelerators_detail

AcceleratorManagerImpl* windowAccelerators() { return window_accelerators_detail::installed(); }

void setWindowAccelerators(AcceleratorManagerImpl* accelerators)
{
    window_accelerators_detail::installed() = accelerators;
}

} // namespace OV::UIA

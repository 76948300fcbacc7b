/*
 * Stores the menu bar and rebuilds the accelerator table from it.
 */
#include "uia/Application.h"

namespace OV::UIA {

void Application::setMenuBar(const HMenuBar& menuBar)
{
    menuBar_ = menuBar;
    registerMenuAccelerators(menuBar_, *accelerators_);
}

} // namespace OV::UIA

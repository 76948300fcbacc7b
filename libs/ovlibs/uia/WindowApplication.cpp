#include "uia/WindowApplication.h"

namespace OV::UIA {

namespace window_application_detail {
WindowApplication*& installed()
{
    static WindowApplication* application = nullptr;
    return application;
}
} // namespace window_application_detail

WindowApplication* windowApplication() { return window_application_detail::installed(); }

void setWindowApplication(WindowApplication* application) { window_application_detail::installed() = application; }

} // namespace OV::UIA
